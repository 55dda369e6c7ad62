// What a movie file is, from its first bytes. SMPEG searches a whole file for anything that looks like an
// MPEG header and plays what follows: MP4 files turn into an endless picture of noise, DVD streams crash
// its reading thread. Only files that open as MPEG-1 reach it; anything else is named for the log.
#include "61_Video.h"
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ydxvideo {

namespace {

const size_t kLook = 65536;   // enough for the headers at a stream's start and its first video packet

bool StartCode(const uint8_t* b, size_t n, size_t at, int code) {
  return at + 4 <= n && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 && (code < 0 || b[at + 3] == code);
}

// An MPEG-1 pack header: '0010' and the marker bits of its clock and rate fields, and right after its 12
// bytes the next start code (the system header, a packet, another pack or the end).
bool Mpeg1Pack(const uint8_t* b, size_t n) {
  return StartCode(b, n, 0, 0xBA) && n >= 16 && (b[4] & 0xF1) == 0x21 && (b[6] & 1) && (b[8] & 1) &&
         (b[9] & 0x80) && (b[11] & 1) && StartCode(b, n, 12, -1) && b[15] >= 0xB9;
}

// A video sequence header whose fields an MPEG-1 decoder takes (a size, a known aspect and picture rate,
// the marker bit); `end` is where the next start code may begin, after the quantiser matrices it loads.
bool SequenceHeader(const uint8_t* b, size_t n, size_t at, size_t* end) {
  if (!StartCode(b, n, at, 0xB3) || at + 12 > n) return false;
  const uint8_t* h = b + at;
  unsigned width = h[4] << 4 | h[5] >> 4, height = (h[5] & 0x0F) << 8 | h[6];
  unsigned aspect = h[7] >> 4, rate = h[7] & 0x0F;
  if (!width || !height || aspect == 0 || aspect == 15 || rate == 0 || rate > 8 || !(h[10] & 0x20)) return false;
  bool intraMatrix = h[11] & 0x02;
  if (intraMatrix && at + 76 > n) return false;
  bool otherMatrix = intraMatrix ? h[75] & 1 : h[11] & 1;
  *end = at + 12 + (intraMatrix ? 64 : 0) + (otherMatrix ? 64 : 0);
  return true;
}

// MPEG-2 video follows its sequence header with a sequence extension at once (zero stuffing aside).
bool SequenceExtensionAt(const uint8_t* b, size_t n, size_t at) {
  while (at < n && at < kLook && b[at] == 0 && !StartCode(b, n, at, -1)) at++;
  return StartCode(b, n, at, 0xB5) && at + 4 < n && (b[at + 4] >> 4) == 1;
}

// MPEG-2 video inside an MPEG-1 system stream: its first sequence header, within the bytes looked at.
bool CarriesMpeg2Video(const uint8_t* b, size_t n) {
  for (size_t at = 0; at + 4 <= n; at++) {
    size_t end = 0;
    if (StartCode(b, n, at, 0xB3) && SequenceHeader(b, n, at, &end)) return SequenceExtensionAt(b, n, end);
  }
  return false;
}

// MP4 and QuickTime files are boxes: a 32-bit size (1: a 64-bit size follows, 0: to the end of the file)
// and a four-letter type. Known top-level types may come in any order (`free` or `mdat` before `ftyp`).
bool Mp4Boxes(ydxsound::ByteSource& bytes, std::string* names) {
  static const char* const kTopLevel[] = {"ftyp", "free", "skip", "wide", "mdat", "moov", "pnot", "uuid", "junk",
                                          "pdin", "moof", "mfra", "meta", "styp", "sidx", "PICT", "prfl"};
  uint64_t at = 0, size = bytes.Size();
  for (int box = 0; box < 8 && at + 8 <= size; box++) {
    uint8_t h[16] = {};
    size_t got = bytes.ReadAt(at, h, sizeof h);
    uint64_t length = (uint64_t)h[0] << 24 | h[1] << 16 | h[2] << 8 | h[3];
    if (length == 1 && got >= 16) {
      length = 0;
      for (int i = 8; i < 16; i++) length = length << 8 | h[i];
    }
    bool known = false;
    for (const char* type : kTopLevel) known = known || memcmp(h + 4, type, 4) == 0;
    if (!known || (length != 0 && length < 8)) break;
    *names += std::string(box ? ", '" : "'") + std::string((const char*)h + 4, 4) + "'";
    if (length == 0 || length > size - at) break;
    at += length;
  }
  return !names->empty();
}

std::string FirstBytes(const uint8_t* b, size_t n) {
  std::string text;
  for (size_t i = 0; i < n && i < 8; i++) {
    char hex[4];
    snprintf(hex, sizeof hex, i ? " %02X" : "%02X", b[i]);
    text += hex;
  }
  return text;
}

// What bytes that are not MPEG-1 are, as far as their start tells.
std::string KindOf(ydxsound::ByteSource& bytes, const uint8_t* b, size_t n) {
  std::string boxes;
  if (n == 0) return "empty";
  if (Mp4Boxes(bytes, &boxes)) return "an MP4 or QuickTime file (boxes " + boxes + ")";
  if (StartCode(b, n, 0, 0xBA) && n > 4 && (b[4] & 0xC0) == 0x40) return "an MPEG-2 program stream (a DVD or VOB file)";
  size_t end = 0;
  if (SequenceHeader(b, n, 0, &end) && SequenceExtensionAt(b, n, end)) return "MPEG-2 video (an .m2v stream)";
  for (size_t lead : {0, 4}) {   // 188-byte packets, or 192 with a 4-byte time stamp ahead of each
    size_t packet = 188 + lead;
    if (n > lead + 2 * packet && b[lead] == 0x47 && b[lead + packet] == 0x47 && b[lead + 2 * packet] == 0x47)
      return "an MPEG transport stream";
  }
  if (StartCode(b, n, 0, -1)) return "an MPEG stream that does not open with a system stream's pack header or a "
                                     "video sequence header (it begins " + FirstBytes(b, n) + ")";
  if (n >= 3 && memcmp(b, "ID3", 3) == 0) return "an MP3 file (it begins with an ID3 tag)";
  if (n >= 2 && b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && (b[1] & 0x06)) return "MPEG audio alone (an MP2 or MP3 file)";
  if (n >= 4 && memcmp(b, "RIFF", 4) == 0) return "a RIFF file (AVI or WAV)";
  if (n >= 4 && memcmp(b, "OggS", 4) == 0) return "an Ogg file";
  if (n >= 4 && memcmp(b, "\x1A\x45\xDF\xA3", 4) == 0) return "a Matroska or WebM file";
  if (n >= 4 && memcmp(b, "\x30\x26\xB2\x75", 4) == 0) return "an ASF or Windows Media file";
  if (n >= 3 && memcmp(b, "FLV", 3) == 0) return "a Flash video file";
  return "not MPEG (it begins " + FirstBytes(b, n) + ")";
}

}  // namespace

bool IsMpeg1(ydxsound::ByteSource& bytes, std::string* found) {
  std::string head((size_t)std::min<uint64_t>(bytes.Size(), kLook), '\0');
  head.resize(bytes.ReadAt(0, &head[0], head.size()));
  const uint8_t* start = (const uint8_t*)head.data();
  size_t stuffing = 0;   // zero bytes may come before any start code
  while (stuffing + 3 < head.size() && start[stuffing] == 0 && !StartCode(start, head.size(), stuffing, -1)) stuffing++;
  if (!StartCode(start, head.size(), stuffing, -1)) stuffing = 0;
  const uint8_t* b = start + stuffing;
  const size_t n = head.size() - stuffing;
  size_t end = 0;
  if (Mpeg1Pack(b, n)) {
    if (!CarriesMpeg2Video(b, n)) return true;
    *found = "an MPEG-1 system stream of MPEG-2 video";
    return false;
  }
  if (SequenceHeader(b, n, 0, &end) && !SequenceExtensionAt(b, n, end)) return true;
  *found = KindOf(bytes, b, n);
  return false;
}

}  // namespace ydxvideo
