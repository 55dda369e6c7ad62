// Internals of MPEG playback: what a movie file is, told from its first bytes before SMPEG reads it.
#pragma once
#include "60_SoundFX.h"
#include <string>

namespace ydxvideo {

// True when the bytes open as MPEG-1 the way SMPEG reads it: an MPEG-1 system stream's pack header, or
// an MPEG-1 video sequence header, at the very start. Otherwise `found` names what they are instead
// ("an MP4 or QuickTime file (boxes 'free', 'ftyp', 'mdat')", "an MPEG-2 program stream ...", "empty").
bool IsMpeg1(ydxsound::ByteSource& bytes, std::string* found);

}  // namespace ydxvideo
