// The library's own decoding: every source rate, channel count and sample format comes out at the open
// mixer's rate to the resampler's rounding, plays its length and pitch through the disk driver, and
// hostile or damaged files are refused with their reason or cost what their audio holds.
#include "SoundTest.h"
#include "62_SoundStream.h"
#include <SDL_mixer.h>
#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace {

class DecodeTest : public SoundTest {
 protected:
  // The frames of the chunk a loaded sound plays; -1 when it did not load.
  static long LoadedFrames(int sound, int frameBytes) {
    int channel = ISoundFX->SoundPlay(-1, sound, 0);
    long frames = channel >= 0 ? (long)(Mix_GetChunk(channel)->alen / frameBytes) : -1;
    ISoundFX->ChannelStop(channel);
    ISoundFX->SoundFree(sound);
    return frames;
  }
  static size_t OutputSize() {
    struct stat st;
    return stat("out.raw", &st) == 0 ? (size_t)st.st_size : 0;
  }
};

// The resampler gives the nearest whole number of frames, halves rounded up.
long Resampled(long frames, long rate, long mixerRate) { return (frames * mixerRate * 2 + rate) / (rate * 2); }

std::string Samples(int bytesPerSample, int channels, int frames) {
  std::string data;
  for (int i = 0; i < frames * channels * bytesPerSample; i++) data += (char)(i * 37);
  return data;
}

std::string SourceFile(int kind, int channels, int rate, int frames) {
  ydxsnd::WavFields f;
  f.channels = channels;
  f.rate = rate;
  switch (kind) {
    case 0: return ydxsnd::Wav(8, channels, rate, frames);
    case 1: return ydxsnd::Wav(16, channels, rate, frames);
    case 2:
      f.bits = 24;
      f.blockAlign = 3 * channels;
      return ydxsnd::WavOf(f, Samples(3, channels, frames));
    case 3:
      f.encoding = 3;
      f.bits = 32;
      f.blockAlign = 4 * channels;
      return ydxsnd::WavOf(f, std::string((size_t)(4 * channels * frames), '\0'));
    case 4: return ydxsnd::Aiff(16, channels, rate, frames);
    case 5: return ydxsnd::Voc16(channels, rate, frames);
    default:   // libvorbisenc's own 5.1 set-up leaks, so surround Ogg Vorbis is 7.1 here
      return ydxsnd::OggVorbis(channels == 6 ? 8 : channels, rate, (frames + 0.5) / rate);
  }
}

}  // namespace

TEST_F(DecodeTest, EveryRateChannelCountAndFormatComesOutAtTheMixersRate) {
  StartLibrary("dummy");
  const char* kinds[] = {"u8.wav", "s16.wav", "s24.wav", "f32.wav", "s16.aiff", "s16.voc", "vorbis.ogg"};
  const int rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000}, channels[] = {1, 2, 6};
  struct Mixer {
    int rate;
    Uint16 format;
    int channels;
  } mixers[] = {{22050, AUDIO_S16LSB, 2}, {44100, AUDIO_S16LSB, 2}, {48000, AUDIO_S16LSB, 2},
                {44100, AUDIO_S8, 6}, {22050, AUDIO_U16MSB, 1}};
  int row = 0;
  for (int rate : rates)
    for (int kind = 0; kind < 7; kind++, row++) {
      int frames = rate / 20 + 7, sourceChannels = channels[row % 3];
      Save(std::to_string(row) + kinds[kind], SourceFile(kind, sourceChannels, rate, frames));
    }
  for (const Mixer& m : mixers) {
    ASSERT_EQ(ISoundFX->Init(m.rate, m.format, m.channels, 512), 1);
    const int frameBytes = m.channels * ((m.format & 0xFF) / 8);
    row = 0;
    for (int rate : rates)
      for (int kind = 0; kind < 7; kind++, row++) {
        std::string name = std::to_string(row) + kinds[kind];
        SCOPED_TRACE(name + " at " + std::to_string(rate) + " Hz on a mixer of " + std::to_string(m.rate) + " Hz");
        EXPECT_EQ(LoadedFrames(ISoundFX->SoundLoad(name.c_str()), frameBytes), Resampled(rate / 20 + 7, rate, m.rate));
      }
    ISoundFX->Quit();
  }
}

namespace {

std::string WithGranule(const std::string& ogg, uint64_t granule) {
  std::vector<std::string> pages = ydxsnd::OggPages(ogg);
  for (int i = 0; i < 8; i++) pages.back()[6 + i] = (char)(granule >> (8 * i));
  return ydxsnd::ResealOggPages(pages);
}

std::string WithVendorLength(const std::string& ogg, uint32_t length) {
  std::vector<std::string> pages = ydxsnd::OggPages(ogg);
  size_t at = pages[1].find("\x03vorbis") + 7;
  for (int i = 0; i < 4; i++) pages[1][at + i] = (char)(length >> (8 * i));
  return ydxsnd::ResealOggPages(pages);
}

std::string Repeated(const std::string& bytes, int times) {
  std::string out;
  for (int i = 0; i < times; i++) out += bytes;
  return out;
}

// The last `count` pages with a checksum that no longer holds.
std::string WithDamagedTail(const std::string& ogg, size_t count) {
  std::vector<std::string> pages = ydxsnd::OggPages(ogg);
  std::string out;
  for (size_t i = 0; i < pages.size(); i++) {
    if (i + count >= pages.size()) pages[i][22] ^= 0x5A;
    out += pages[i];
  }
  return out;
}

long Granule(const std::string& page) {
  long granule = 0;
  for (int i = 7; i >= 0; i--) granule = granule << 8 | (uint8_t)page[6 + i];
  return granule;
}

// Frames of the pages before the last `count`: what a decoder keeps of a damaged tail.
long FramesBeforeTail(const std::string& ogg, size_t count) {
  std::vector<std::string> pages = ydxsnd::OggPages(ogg);
  return Granule(pages[pages.size() - 1 - count]);
}

// The last page's header with an empty body and a checksum that does not hold, `count` times: a long
// damaged tail of pages that each claim to end the stream.
std::string DamagedEmptyPages(const std::string& ogg, int count) {
  std::string page = ydxsnd::OggPages(ogg).back().substr(0, 27) + '\0';
  page[26] = 1;
  return Repeated(page, count);
}

// The page in the middle damaged: the frames it held are lost.
std::string WithDamagedMiddle(const std::string& ogg, long* framesLost) {
  std::vector<std::string> pages = ydxsnd::OggPages(ogg);
  size_t middle = pages.size() / 2;
  pages[middle][22] ^= 0x5A;
  *framesLost = Granule(pages[middle]) - Granule(pages[middle - 1]);
  std::string out;
  for (const std::string& page : pages) out += page;
  return out;
}

// 8000 Hz mono 8-bit sound followed by `blocks` silences of 65536 frames each.
std::string VocWithSilences(int blocks) {
  std::string voc = ydxsnd::Voc8(8000, 10);
  voc.pop_back();   // the terminator
  for (int i = 0; i < blocks; i++) voc += std::string("\x03\x03\0\0\xff\xff\x83", 7);
  return voc + '\0';
}

// 8000 Hz mono 8-bit sound of 10 frames and then `blocks` one-frame continuation blocks, a pause of 100
// frames after every thousandth: the decoder walks what the header check walked.
std::string VocOfManyBlocks(int blocks) {
  std::string voc = ydxsnd::Voc8(8000, 10);
  voc.pop_back();   // the terminator
  for (int i = 1; i <= blocks; i++) voc += std::string(i % 1000 ? "\x02\x01\0\0\x90" : "\x03\x03\0\0\x63\0\x83", i % 1000 ? 5 : 7);
  return voc + '\0';
}

std::string Junk(size_t bytes) {
  std::string junk;
  uint32_t seed = 12345;
  for (size_t i = 0; i < bytes; i++) junk += (char)((seed = seed * 1103515245 + 12345) >> 24 | 1);
  return junk;
}

}  // namespace

// A second of 48000 Hz sound, and of 48000 Hz Ogg music, played on a 44100 Hz mixer: the disk driver's
// output holds 44100 frames of it, with the tone's zero crossings (1500 Hz square, 440 Hz sine). So does
// music loaded while the mixer was open at another rate and channel count. Music whose last page claims
// a minute plays what decodes, as the sound of the same file holds, and ends there. Music played with
// loops 2 plays three times over, one pass right after the other.
TEST_F(DecodeTest, A48000HzSecondPlaysOneSecondAtItsPitchOnA44100HzMixer) {
  StartLibrary("disk");
  Save("square.wav", ydxsnd::Wav(16, 2, 48000, 48000));
  Save("sine.ogg", ydxsnd::OggVorbis(2, 48000, 1.0));
  Save("claims-a-minute.ogg", WithGranule(ydxsnd::OggVorbis(2, 48000, 1.0), 48000 * 60));
  const struct {
    bool music;
    const char* file;
    int hertz;
    int loadedAt;   // the rate of the mono mixer open at load; 0: the mixer it plays on
    long frames;    // 0: as many as the file's sound decodes to
    int loops, passes;
  } cases[] = {{false, "square.wav", 1500, 0, 44100, 0, 1},
               {true, "sine.ogg", 440, 0, 44100, 0, 1},
               {true, "sine.ogg", 440, 22050, 44100, 0, 1},
               {true, "claims-a-minute.ogg", 440, 0, 0, 0, 1},
               {true, "sine.ogg", 440, 0, 44100, 2, 3}};
  ASSERT_EQ(ISoundFX->Init(44100, AUDIO_S16LSB, 2, 1024), 1);
  static std::atomic<size_t> endedAt;   // the output written when music ended, which the mixer says as it ends it (on its thread)
  Mix_HookMusicFinished([] { endedAt = OutputSize(); });
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " loaded at " + std::to_string(c.loadedAt));
    auto load = [&] { return c.music ? ISoundFX->MusicLoad(c.file) : ISoundFX->SoundLoad(c.file); };
    int handle = -1;
    const long frames = (c.frames ? c.frames : LoadedFrames(ISoundFX->SoundLoad(c.file), 4)) * c.passes;
    ISoundFX->Quit();   // a new output file, without what played before
    if (c.loadedAt) {
      ASSERT_EQ(ISoundFX->Init(c.loadedAt, AUDIO_S16LSB, 1, 1024), 1);
      handle = load();
      ISoundFX->Quit();
    }
    ASSERT_EQ(ISoundFX->Init(44100, AUDIO_S16LSB, 2, 1024), 1);
    if (!c.loadedAt) handle = load();
    ASSERT_GE(handle, 0);
    SDL_LockAudio();   // nothing is mixed between measuring the output and starting to play
    size_t start = OutputSize();
    endedAt = 0;
    int played = c.music ? ISoundFX->MusicPlay(handle, c.loops) : ISoundFX->SoundPlay(-1, handle, 0);
    SDL_UnlockAudio();
    ASSERT_GE(played, 0);
    EXPECT_TRUE(ydxtest::WaitUntil([&] { return c.music ? !ISoundFX->IsPlaying() : !ISoundFX->IsPlaying(-1); }));
    size_t end = OutputSize();
    if (c.music) {
      EXPECT_TRUE(ydxtest::WaitUntil([&] { return endedAt != 0; }));
      EXPECT_LT(endedAt - start, (size_t)(frames + 4096) * 4);
    }
    EXPECT_TRUE(ydxtest::WaitUntil([&] { return OutputSize() >= end + 16384; }));   // the last buffers written
    std::string out = ydxtest::ReadFile("out.raw").substr(start);
    std::vector<int16_t> left;
    for (size_t i = 0; i + 4 <= out.size(); i += 4) left.push_back((int16_t)((uint8_t)out[i] | (uint8_t)out[i + 1] << 8));
    size_t first = 0, last = left.size();
    while (first < last && left[first] == 0) first++;
    while (last > first && left[last - 1] == 0) last--;
    EXPECT_NEAR((double)(last - first), frames, 441.0);
    int crossings = 0;
    for (size_t i = first + 1, previous = first; i < last; i++) {
      if (left[i] == 0) continue;
      crossings += (left[i] > 0) != (left[previous] > 0);
      previous = i;
    }
    EXPECT_NEAR(crossings, 2.0 * c.hertz * frames / 44100, 3);
    if (c.music) ISoundFX->MusicFree(handle);
    else ISoundFX->SoundFree(handle);
  }
}

TEST_F(DecodeTest, HostileAndDamagedFilesAreRefusedWithTheirReasonOrCostWhatTheyHold) {
  StartLibrary("dummy");
  ASSERT_EQ(ISoundFX->Init(22050, AUDIO_S16LSB, 2, 512), 1);
  const std::string half = ydxsnd::OggVorbis(2, 22050, 0.5), eight = ydxsnd::OggVorbis(2, 22050, 8.0);
  // A 9-byte chunk and its pad byte ahead of the format chunk; the RIFF size grows by 18.
  std::string junkChunk = ydxsnd::Wav(16, 2, 22050, 100);
  junkChunk.insert(12, std::string("JUNK\x09\0\0\0" "123456789\0", 18));
  junkChunk[4] = (char)(junkChunk[4] + 18);
  const std::string kLimit = "sound refused before decoding (longer than the decoding limit of 3600 s of audio)";
  const std::string kIgnored = "Warning: the Ogg stream ends before the file does; the last ";
  long holeFrames = 0;
  const std::string hole = WithDamagedMiddle(eight, &holeFrames);
  const struct {
    const char* name;
    std::string bytes;
    long frames;           // at 22050 Hz when it loads; -1: refused
    std::string logged;    // the Error line's reason or the Warning
  } cases[] = {
      {"claims-500m-frames.ogg", WithGranule(eight, 500000000), -1, kLimit},
      {"granule-near-2-63.ogg", WithGranule(eight, 0x7FFFFFFFFFFFFF00ull), -1, kLimit},
      {"vendor-4gb.ogg", WithVendorLength(half, 0xFFFFFFFFu), -1, "(damaged Ogg Vorbis headers)"},
      {"two-hours-of-silence.voc", VocWithSilences(440), -1, kLimit},
      {"half-a-minute-of-silence.voc", VocWithSilences(4), Resampled(10 + 4 * 65536, 8000, 22050), ""},
      {"many-blocks.voc", VocOfManyBlocks(100000), Resampled(10 + 99900 + 100 * 100, 8000, 22050), ""},
      {"junk-after.ogg", half + Junk(1 << 20), 11025, kIgnored + "1048576 bytes"},
      {"damaged-tail.ogg", WithDamagedTail(eight, 2), FramesBeforeTail(eight, 2), kIgnored},
      {"long-damaged-tail.ogg", WithDamagedTail(eight, 1) + DamagedEmptyPages(eight, 2000), FramesBeforeTail(eight, 1),
       kIgnored},
      {"damaged-middle.ogg", hole, 8 * 22050 - holeFrames, "Warning: the audio data is damaged in places; "},
      {"end-page-copies.ogg", half + Repeated(ydxsnd::OggPages(half).back(), 100), 11025, kIgnored},
      {"twice.ogg", half + half, 11025, kIgnored + std::to_string(half.size()) + " bytes"},
      {"empty-first-link.ogg", ydxsnd::OggVorbis(2, 22050, 0) + ydxsnd::OggVorbis(1, 22050, 0.5, 0, 7), 11025, ""},
      {"six-channels.aiff", ydxsnd::Aiff(16, 6, 22050, 1000), 1000, ""},
      {"junk-chunk-and-pad.wav", junkChunk, 100, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Save(c.name, c.bytes);
    sAudioType info;
    EXPECT_EQ(ISoundFX->SoundInfo(0, C(c.name), &info), c.frames >= 0 ? 1 : 0);
    EXPECT_EQ(LoadedFrames(ISoundFX->SoundLoad(c.name), 4), c.frames);
    if (!c.logged.empty()) {
      EXPECT_TRUE(Logged(std::string("[ISoundFX->SoundLoad('") + c.name + "')] ") && Logged(c.logged));
    }
  }
  // The bound is one setting: lowered, a two-second sound is refused by it, and so is music.
  ydxsound::SetDecodeLimitSeconds(1);
  Save("two-seconds.wav", ydxsnd::Wav(16, 2, 22050, 44100));
  Save("two-seconds.ogg", ydxsnd::OggVorbis(1, 22050, 2.0));
  EXPECT_EQ(ISoundFX->SoundLoad("two-seconds.wav"), -1);
  EXPECT_TRUE(Logged("[ISoundFX->SoundLoad('two-seconds.wav')] Error: sound refused before decoding (longer than "
                     "the decoding limit of 1 s of audio).\n"));
  EXPECT_EQ(ISoundFX->MusicLoad("two-seconds.ogg"), -1);
  EXPECT_TRUE(Logged("('longer than the decoding limit of 1 s of audio')"));
  ydxsound::SetDecodeLimitSeconds(3600);
}

namespace {

std::string WithByte(std::string bytes, size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

std::string WavOfEncoding(int encoding) {
  ydxsnd::WavFields f;
  f.encoding = encoding;
  f.bits = 0;
  f.blockAlign = 1;
  return ydxsnd::WavOf(f, std::string(64, '\x40'));
}

std::string WavAfterEmptyChunks(int chunks) {
  std::string wav = ydxsnd::Wav(16, 1, 22050, 100);
  wav.insert(12, Repeated(std::string("JUNK\0\0\0\0", 8), chunks));
  return wav;
}

}  // namespace

// One table of files that were decoded wrong, decoded at a cost their audio does not justify, or refused
// though good: each plays its length (and, for companded or delta-coded samples, no louder than the
// quiet codes it holds), or is refused with its reason, or gets its Warning, at 22050 Hz.
TEST_F(DecodeTest, EveryFileDecodesRightOrIsRefusedWithItsReason) {
  StartLibrary("dummy");
  ASSERT_EQ(ISoundFX->Init(22050, AUDIO_S16LSB, 2, 512), 1);
  const std::string two = ydxsnd::OggVorbis(2, 22050, 2.0), eight = ydxsnd::OggVorbis(2, 22050, 8.0);
  const std::string one = ydxsnd::OggVorbis(2, 22050, 1.0), aiff = ydxsnd::Aiff(8, 1, 22050, 40);
  const size_t middle = ydxsnd::OggPages(eight).size() / 2, kAfterComm = 12 + 8 + 18;
  const long kept = Granule(ydxsnd::OggPages(eight)[middle - 1]);
  char keptText[32];
  snprintf(keptText, sizeof keptText, "%.3f s kept", kept / 22050.0);
  const std::string kRefused = "Error: sound refused before decoding (";
  // A stream that starts late plays all its packets' audio (the encoder's lead-in that a stream from zero
  // leaves out too): two hours late as a few thousand frames late, about the two seconds either way.
  Save("late.ogg", ydxsnd::StartingLate(two, 10000));
  const long lateFrames = LoadedFrames(ISoundFX->SoundLoad("late.ogg"), 4);
  EXPECT_NEAR(lateFrames, 44100, 2048);
  const struct {
    const char* name;
    std::string bytes;
    long frames;          // played at 22050 Hz; -1: refused
    int loudest;          // -1: not checked
    int rate;             // the rate SoundInfo gives; 0: not checked
    std::string logged;   // the SoundLoad line's text after the call
  } cases[] = {
      {"starts-two-hours-late.ogg", ydxsnd::StartingLate(two, 7200ull * 22050), lateFrames, -1, 22050, ""},
      {"page-claims-too-much.ogg", ydxsnd::ClaimingTooMuch(eight, middle), kept, -1, 0,
       "Warning: an Ogg page header at byte "},
      {"page-claims-too-much-kept.ogg", ydxsnd::ClaimingTooMuch(eight, middle), kept, -1, 0, keptText},
      {"megabyte-of-fake-page-headers.ogg", ydxsnd::WithFakeHeaders(eight, 1 << 20), 8 * 22050, -1, 0, ""},
      {"fake-page-headers-among-headers.ogg", ydxsnd::WithFakeHeaders(two, 1 << 16), 44100, -1, 0, ""},
      {"no-end-page-then-same-serial.ogg", ydxsnd::WithoutEndOfStream(two) + one, 44100, -1, 0,
       "Warning: the Ogg stream ends before the file does; the last " + std::to_string(one.size()) +
           " bytes of the file (further pages, damaged pages or other data) were ignored, 2.000 s of audio kept."},
      {"theora-first.ogg", ydxsnd::AfterTheoraVideo(two), 44100, -1, 22050, ""},
      {"opus.ogg", ydxsnd::OpusOnly(), -1, -1, 0,
       kRefused + "an Ogg file without a Vorbis stream (its first stream holds Opus audio))."},
      {"a-law.voc", ydxsnd::VocCoded(6, 8, 1, 8000, std::string(800, '\xd5')), Resampled(800, 8000, 22050), 16, 8000, ""},
      {"mu-law.voc", ydxsnd::VocCoded(7, 8, 1, 8000, std::string(800, '\xff')), Resampled(800, 8000, 22050), 0, 8000, ""},
      {"creative-adpcm.voc", ydxsnd::VocCoded(1, 4, 1, 8000, std::string(400, '\0')), -1, -1, 0,
       kRefused + "VOC samples in Creative 4-bit ADPCM, which the decoder does not read)."},
      {"packed-8-bit.voc", WithByte(ydxsnd::Voc8(8000, 100), 31, 2), -1, -1, 0,
       kRefused + "VOC samples in Creative 2.6-bit ADPCM, which the decoder does not read)."},
      {"sox-stereo-22050.voc", ydxsnd::Voc8Stereo(22050, 100), 100, -1, 22050, ""},
      {"texts-after-sound.voc", ydxsnd::VocWithTexts(70000, false), Resampled(100, 8000, 22050), -1, 8000,
       "Warning: the sound ends after 65636 VOC blocks without audio, more than a sound file needs; the last "
       "21821 bytes of the file were ignored."},
      {"texts-before-sound.voc", ydxsnd::VocWithTexts(70000, true), -1, -1, 0,
       kRefused + "more VOC blocks without audio than a sound file needs)."},
      {"fibonacci-delta.8svx", ydxsnd::Svx8Coded(8000, 1, std::string(2, '\0') + std::string(400, '\x88')),
       Resampled(800, 8000, 22050), 0, 8000, ""},
      {"exponential-delta.8svx", ydxsnd::Svx8Coded(8000, 2, std::string(402, '\x88')), -1, -1, 0,
       kRefused + "an 8SVX compression other than none or Fibonacci-delta)."},
      {"ima-adpcm-fact.wav", ydxsnd::WithFact(ydxsnd::WavAdpcm(false, 1, 22050, 2), 600), 600, -1, 22050, ""},
      {"ms-adpcm-fact.wav", ydxsnd::WithFact(ydxsnd::WavAdpcm(true, 1, 22050, 2), 600), 600, -1, 22050, ""},
      {"mp3.wav", WavOfEncoding(0x55), -1, -1, 0,
       kRefused + "WAV data in MPEG Layer 3 (MP3), which the decoder does not read)."},
      {"empty-chunks.wav", WavAfterEmptyChunks(70000), -1, -1, 0,
       kRefused + "more chunks ahead of the sound than a sound file needs)."},
      {"empty-name.aiff", aiff.substr(0, kAfterComm) + std::string("NAME\0\0\0\0", 8) + aiff.substr(kAfterComm), 40,
       -1, 22050, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Save(c.name, c.bytes);
    sAudioType info = sAudioType();
    EXPECT_EQ(ISoundFX->SoundInfo(0, C(c.name), &info), c.frames >= 0 ? 1 : 0);
    if (c.rate) {
      EXPECT_EQ(info.frequency, c.rate);
    }
    int sound = ISoundFX->SoundLoad(c.name), channel = ISoundFX->SoundPlay(-1, sound, 0);
    Mix_Chunk* chunk = channel >= 0 ? Mix_GetChunk(channel) : NULL;
    EXPECT_EQ(chunk ? (long)(chunk->alen / 4) : -1, c.frames);
    int loudest = 0;
    for (Uint32 i = 0; chunk && i + 2 <= chunk->alen; i += 2)
      loudest = std::max(loudest, std::abs((int)(int16_t)(chunk->abuf[i] | chunk->abuf[i + 1] << 8)));
    if (c.loudest >= 0) {
      EXPECT_LE(loudest, c.loudest);
    }
    ISoundFX->ChannelStop(channel);
    ISoundFX->SoundFree(sound);
    if (!c.logged.empty()) {
      std::string log = ydxtest::LogText(), lead = std::string("[ISoundFX->SoundLoad('") + c.name + "')] ";
      size_t line = log.find(lead);
      std::string text = line == std::string::npos ? "" : log.substr(line, log.find('\n', line) - line);
      EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    }
  }
}

// A game's sound calls take the mixer's lock; music decodes on a thread of its own, so the calls return
// while the music's decoding is held mid-work (here by the test's hook, in a file of fake page headers),
// and the mixer goes on mixing meanwhile. Once let go, the music plays to its end.
TEST_F(DecodeTest, SoundCallsDoNotWaitBehindMusicDecoding) {
  StartLibrary("disk");
  ASSERT_EQ(ISoundFX->Init(22050, AUDIO_S16LSB, 2, 512), 1);
  Save("beep.wav", ydxsnd::Wav(16, 2, 22050, 2205));
  Save("hostile.ogg", ydxsnd::WithFakeHeaders(ydxsnd::OggVorbis(2, 22050, 2.0), 1 << 20));
  std::mutex mutex;
  std::condition_variable changed;
  int steps = 0;
  bool released = false;
  ydxsound::SetDecodeHook([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (++steps != 2) return;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  });
  int beep = ISoundFX->SoundLoad("beep.wav"), music = ISoundFX->MusicLoad("hostile.ogg");
  ASSERT_GE(music, 0);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(60), [&] { return steps == 2; }));
  }
  ASSERT_EQ(ISoundFX->MusicPlay(music, 0), 0);
  size_t before = OutputSize();
  EXPECT_GE(ISoundFX->SoundPlay(-1, beep, 0), 0);
  EXPECT_EQ(ISoundFX->ChannelVolume(-1, 100), 128);
  EXPECT_EQ(ISoundFX->MusicVolume(64), 128);
  ISoundFX->MusicPause();
  ISoundFX->MusicResume();
  EXPECT_EQ(ISoundFX->IsPlaying(), 1);
  EXPECT_TRUE(ydxtest::WaitUntil([&] { return OutputSize() >= before + 65536; }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(steps, 2);   // all of it while the decoding was held
    released = true;
  }
  changed.notify_all();
  EXPECT_TRUE(ydxtest::WaitUntil([&] { return !ISoundFX->IsPlaying(); }));
  ISoundFX->MusicFree(music);
  ISoundFX->SoundFree(beep);
  ydxsound::SetDecodeHook(nullptr);
}
