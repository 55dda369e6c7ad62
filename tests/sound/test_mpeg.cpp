// MPEG playback: generated movies reach the screen in their colour and place, the loop stops on
// Escape, quit and the frame function, and files that cannot play are refused without harm.
#include "SoundTest.h"
#include <SDL_mixer.h>
#include <cstdlib>
#include <vector>

namespace {

// Y, Cb, Cr of the test movie and the RGB it should show (full-range conversion), with a tolerance
// wide enough for the decoder's and SDL's own rounding.
const int kY = 120, kCb = 100, kCr = 170;
const int kR = 179, kG = 99, kB = 70, kTolerance = 20;

struct Seen {
  int calls = 0;
  std::vector<int> keys;
  SDL_Rect area = {0, 0, 0, 0};
  Uint32 centre = 0;
  int stopAfter = 0;   // 0: never stop
};
Seen seen;

int Watch(int key, SDL_Surface* frame, SDL_Rect* area) {
  seen.calls++;
  seen.keys.push_back(key);
  seen.area = *area;
  if (frame && frame->w > 0 && frame->h > 0 && SDL_LockSurface(frame) == 0) {
    Uint8* row = (Uint8*)frame->pixels + (frame->h / 2) * frame->pitch;
    seen.centre = *(Uint32*)(row + (frame->w / 2) * 4);
    SDL_UnlockSurface(frame);
  }
  return seen.stopAfter && seen.calls >= seen.stopAfter ? 0 : 1;
}

int PlayAgainInside(int, SDL_Surface*, SDL_Rect*) {
  seen.calls++;
  seen.keys.push_back(IVideo->PlayMPEG("movie.mpg", 0, 0));
  return 0;
}

class MpegTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    seen = Seen();
    StartLibrary("dummy");
    OpenScreen(640, 400);
    Save("movie.mpg", ydxsnd::MpegSystem(320, 240, 12, kY, kCb, kCr));
  }
  Uint32 ScreenPixel(int x, int y) {
    SDL_Surface* s = Yandorix.screen;
    SDL_LockSurface(s);
    Uint32 v = *(Uint32*)((Uint8*)s->pixels + y * s->pitch + x * 4);
    SDL_UnlockSurface(s);
    return v;
  }
  static void ExpectMovieColour(Uint32 pixel, SDL_PixelFormat* format) {
    Uint8 r, g, b;
    SDL_GetRGB(pixel, format, &r, &g, &b);
    EXPECT_NEAR(r, kR, kTolerance);
    EXPECT_NEAR(g, kG, kTolerance);
    EXPECT_NEAR(b, kB, kTolerance);
  }
};

}  // namespace

TEST_F(MpegTest, GeneratedMovieShowsItsColourCentredOnTheScreen) {
  IVideo->SetPosition(-1, -1);
  IVideo->SetScale(0, 0);
  IVideo->SetFunction(Watch);
  ASSERT_EQ(IVideo->PlayMPEG("movie.mpg", 0, 0), 1);
  ASSERT_GE(seen.calls, 1);   // SMPEG drops frames by timing: at least one, never an exact count
  EXPECT_EQ(seen.area.x, 160);
  EXPECT_EQ(seen.area.y, 80);
  EXPECT_EQ(seen.area.w, 320);
  EXPECT_EQ(seen.area.h, 240);
  ExpectMovieColour(seen.centre, Yandorix.screen->format);
  ExpectMovieColour(ScreenPixel(320, 200), Yandorix.screen->format);
  ExpectMovieColour(ScreenPixel(161, 81), Yandorix.screen->format);
  EXPECT_EQ(ScreenPixel(100, 50), SDL_MapRGB(Yandorix.screen->format, 0, 0, 0));   // outside the movie
  EXPECT_TRUE(Logged(" . [IVideo->Play()] Info: 320x240 video resolution.\n"));
  EXPECT_TRUE(Logged("system audio.\n"));
  EXPECT_FALSE(Logged("without showing a single frame"));
}

TEST_F(MpegTest, EscapeQuitAndTheFrameFunctionStopThePlayback) {
  IVideo->SetFunction(Watch);
  SDL_Event escape;
  memset(&escape, 0, sizeof escape);
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  ASSERT_EQ(SDL_PushEvent(&escape), 0);
  EXPECT_EQ(IVideo->PlayMPEG("movie.mpg", 0, 0), 1);
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.keys[0], 27);

  seen = Seen();
  SDL_Event quit;
  memset(&quit, 0, sizeof quit);
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 0);
  EXPECT_EQ(IVideo->PlayMPEG("movie.mpg", 0, 0), 1);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.keys[0], 0);
  ASSERT_EQ(SDL_PollEvent(&quit), 1);   // the window close is the game's once the movie returns
  EXPECT_EQ(quit.type, SDL_QUIT);

  seen = Seen();
  seen.stopAfter = 1;
  EXPECT_EQ(IVideo->PlayMPEG("movie.mpg", 0, 0), 1);
  EXPECT_EQ(seen.calls, 1);
}

TEST_F(MpegTest, SizeAndPlaceSurvivePlaybacksUnclipped) {
  IVideo->SetScale(-5, 100);   // width 0: the movie's own
  IVideo->SetPosition(600, 350);
  IVideo->SetFunction(Watch);
  for (int round = 0; round < 2; round++) {
    seen = Seen();
    seen.stopAfter = 1;
    ASSERT_EQ(IVideo->PlayMPEG("movie.mpg", 0, 0), 1);
    EXPECT_EQ(seen.area.x, 600);
    EXPECT_EQ(seen.area.y, 350);
    EXPECT_EQ(seen.area.w, 320);
    EXPECT_EQ(seen.area.h, 100);
  }
  ExpectMovieColour(ScreenPixel(639, 399), Yandorix.screen->format);
}

TEST_F(MpegTest, EffectsFilterAndPlainVideoStreams) {
  struct Case {
    const char* file;
    int effect;
    char filter;
    int r, g, b;
  } cases[] = {
      {"movie.mpg", 5, 0, kR, kG, kB},                   // 5 shows frames unchanged
      {"movie.mpg", 6, 0, 255 - kR, 255 - kG, 255 - kB},  // negative
      {"movie.mpg", 0, 1, kR, kG, kB},                   // smoothing a flat picture keeps its colour
      {"video.m1v", 0, 0, kR, kG, kB},
  };
  Save("video.m1v", ydxsnd::MpegVideo(320, 240, 6, kY, kCb, kCr));
  IVideo->SetFunction(Watch);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " effect " + std::to_string(c.effect));
    seen = Seen();
    IVideo->SetFX(c.effect);
    IVideo->SetScale(0, 0);
    ASSERT_EQ(IVideo->PlayMPEG(c.file, 0, c.filter), 1);
    ASSERT_GE(seen.calls, 1);
    Uint8 r, g, b;
    SDL_GetRGB(seen.centre, Yandorix.screen->format, &r, &g, &b);
    EXPECT_NEAR(r, c.r, kTolerance);
    EXPECT_NEAR(g, c.g, kTolerance);
    EXPECT_NEAR(b, c.b, kTolerance);
  }
}

TEST_F(MpegTest, FilesThatCannotPlayAreRefusedCleanly) {
  Save("audio.mpg", ydxsnd::MpegAudioOnly(10));
  Save("headers.m1v", ydxsnd::MpegVideo(320, 240, 0, kY, kCb, kCr));
  Save("garbage.mpg", std::string(4000, '\x5A'));
  Save("empty.mpg", "");
  IVideo->SetFunction(Watch);
  // Files that play but show nothing say so; with smoothing asked for there is no filter to replace.
  struct Blank {
    const char* file;
    const char* why;
    int maxCalls;   // the turn that saw SMPEG stop may run the frame function
  } blank[] = {{"audio.mpg", "the file holds no video stream", 0},
               {"headers.m1v", "SMPEG decoded no picture from it", 1}};
  for (const Blank& row : blank) {
    seen = Seen();
    EXPECT_EQ(IVideo->PlayMPEG(row.file, 0, 1), 1);
    EXPECT_TRUE(Logged(std::string(" . [IVideo->Play(") + row.file + ",0,1)] Warning: the movie ended without "
                       "showing a single frame (" + row.why + ").\n"));
    EXPECT_LE(seen.calls, row.maxCalls);
  }
  // Kinds SMPEG crashes on or plays forever are known by their first bytes and never reach it.
  std::string ts;
  for (int i = 0; i < 3; i++) ts += '\x47' + std::string(187, '\0');
  Save("dvd.vob", std::string("\0\0\1\xBA\x44\0\4\0\4\1", 10) + std::string(2038, '\xFF'));
  Save("clip.ts", ts);
  Save("clip.mp4", std::string("\0\0\0\x18" "ftypisom", 12) + std::string(500, '\0'));
  for (const char* file : {"dvd.vob", "clip.ts", "clip.mp4"}) {
    EXPECT_EQ(IVideo->PlayMPEG(file, 0, 1), 0);
    EXPECT_TRUE(Logged(std::string(" . [IVideo->Play(") + file + ",0,1)] Error: the file is ")) << file;
  }
  seen = Seen();
  for (const char* file : {"garbage.mpg", "empty.mpg", "missing.mpg"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(IVideo->PlayMPEG(file, 0, 1), 0);
    EXPECT_TRUE(Logged(std::string(" . [IVideo->Play(") + file + ",0,1)] Error: "));
  }
  // Whether SMPEG's text for a file without a stream is there yet or not, each line says what failed.
  for (const char* file : {"garbage.mpg", "empty.mpg"}) {
    std::string log = ydxtest::LogText(), lead = std::string(" . [IVideo->Play(") + file + ",0,1)] Error: ";
    size_t at = log.find(lead);
    ASSERT_NE(at, std::string::npos) << file;
    std::string text = log.substr(at + lead.size(), log.find('\n', at) - at - lead.size());
    EXPECT_GT(text.size(), 1u) << file;
    EXPECT_EQ(text.back(), '.') << file;
  }
  EXPECT_EQ(IVideo->PlayMPEG(NULL, 0, 0), 0);
  EXPECT_TRUE(Logged(" . [IVideo->Play((null),0,0)] Error: no file was given.\n"));
  EXPECT_EQ(seen.calls, 0);
}

namespace {

std::string Box(const char* type, const std::string& body) {
  uint32_t size = (uint32_t)body.size() + 8;
  std::string box = {(char)(size >> 24), (char)(size >> 16), (char)(size >> 8), (char)size};
  return box + type + body;
}

}  // namespace

// Only what opens as MPEG-1 reaches SMPEG, which searches a whole file for anything that looks like a
// header: everything else is refused with one line naming what it is, MPEG bytes inside it or not.
TEST_F(MpegTest, OnlyMpeg1ReachesSMPEGAndEveryOtherKindIsNamed) {
  std::string mpeg1 = ydxsnd::MpegSystem(320, 240, 6, kY, kCb, kCr);
  std::string ftyp = Box("ftyp", std::string("isom\0\0\2\0isomiso2mp41", 20));
  std::string moov = Box("moov", Box("mvhd", std::string(100, '\0')));
  std::string ts, m2ts;
  for (int i = 0; i < 4; i++) ts += '\x47' + std::string(187, '\x10');
  for (int i = 0; i < 4; i++) m2ts += std::string(4, '\0') + '\x47' + std::string(187, '\x10');
  // MPEG-2 video announces itself with a sequence extension right after the sequence header.
  std::string m2v = ydxsnd::MpegVideo(320, 240, 2, kY, kCb, kCr);
  const std::string extension("\0\0\1\xB5\x14\x8A\0\1\0\0", 10);
  m2v.insert(12, extension);
  std::string m2vInSystem = mpeg1;
  m2vInSystem.insert(m2vInSystem.find(std::string("\0\0\1\xB3", 4)) + 12, extension);
  struct Case {
    const char* file;
    std::string bytes;
    const char* found;
  } cases[] = {
      {"clip.mp4", ftyp + Box("mdat", mpeg1) + moov, "an MP4 or QuickTime file (boxes 'ftyp', 'mdat', 'moov')"},
      {"free.mp4", Box("free", "") + ftyp + Box("mdat", mpeg1) + moov,
       "an MP4 or QuickTime file (boxes 'free', 'ftyp', 'mdat', 'moov')"},
      {"clip.mov", Box("wide", "") + Box("mdat", mpeg1) + moov,
       "an MP4 or QuickTime file (boxes 'wide', 'mdat', 'moov')"},
      {"dvd.vob", std::string("\0\0\1\xBA\x44\0\4\0\4\1\x01\x89\xC3\xF8", 14) + mpeg1.substr(12),
       "an MPEG-2 program stream (a DVD or VOB file)"},
      {"clip.ts", ts, "an MPEG transport stream"},
      {"clip.m2ts", m2ts, "an MPEG transport stream"},
      {"clip.m2v", m2v, "MPEG-2 video (an .m2v stream)"},
      {"m2v.mpg", m2vInSystem, "an MPEG-1 system stream of MPEG-2 video"},
      {"tone.mp2", ydxsnd::Mp2Tone(44100, 2, 0.2, 300), "MPEG audio alone (an MP2 or MP3 file)"},
      {"clip.avi", "RIFF\x10\0\0\0AVI LIST" + mpeg1, "a RIFF file (AVI or WAV)"},
      {"cut.m1v", ydxsnd::MpegVideo(320, 240, 6, kY, kCb, kCr).substr(12),   // from its group of pictures on
       "an MPEG stream that does not open with a system stream's pack header or a video sequence header (it "
       "begins 00 00 01 B8 00 08 00 40)"},
      {"garbage.mpg", std::string(4000, '\x5A'), "not MPEG (it begins 5A 5A 5A 5A 5A 5A 5A 5A)"},
      {"empty.mpg", "", "empty"},
  };
  IVideo->SetFunction(Watch);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Save(c.file, c.bytes);
    EXPECT_EQ(IVideo->PlayMPEG(c.file, 0, 0), 0);
    std::string lead = std::string(" . [IVideo->Play(") + c.file + ",0,0)] ", log = ydxtest::LogText();
    EXPECT_TRUE(Logged(lead + "Error: the file is " + c.found + "; SMPEG plays MPEG-1 files only.\n"));
    EXPECT_EQ(log.find(lead), log.rfind(lead));   // one line, and nothing from SMPEG
  }
  EXPECT_EQ(IVideo->PlayMPEG("missing.mpg", 0, 0), 0);
  EXPECT_TRUE(Logged(" . [IVideo->Play(missing.mpg,0,0)] Error: the file is missing, unreadable or not a regular "
                     "file.\n"));
  EXPECT_EQ(seen.calls, 0);
  Save("movie.m1v", ydxsnd::MpegVideo(320, 240, 6, kY, kCb, kCr));
  Save("stuffed.mpg", std::string(100, '\0') + mpeg1);
  for (const char* file : {"movie.mpg", "movie.m1v", "stuffed.mpg"}) EXPECT_EQ(IVideo->PlayMPEG(file, 0, 0), 1) << file;
}

TEST_F(MpegTest, NoScreenAndPlaybackInsideAPlaybackAreRefused) {
  IVideo->SetFunction(PlayAgainInside);
  ASSERT_EQ(IVideo->PlayMPEG("movie.mpg", 0, 0), 1);
  ASSERT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.keys[0], 0);
  EXPECT_TRUE(Logged(" . [IVideo->Play(movie.mpg,0,0)] Error: a movie is already playing.\n"));
  SDL_Surface* screen = Yandorix.screen;
  Yandorix.screen = NULL;
  EXPECT_EQ(IVideo->PlayMPEG("movie.mpg", 0, 0), 0);
  Yandorix.screen = screen;
  EXPECT_TRUE(Logged(" . [IVideo->Play(movie.mpg,0,0)] Error: there is no screen to play on.\n"));
}

namespace {
int hookSeen = 0;
int WatchHook(int key, SDL_Surface* frame, SDL_Rect* area) {
  if (Mix_GetMusicHookData()) hookSeen++;
  return Watch(key, frame, area);
}
}  // namespace

TEST_F(MpegTest, SoundGoesThroughTheMixersHookAndSMPEGOpensTheDeviceWithoutIt) {
  hookSeen = 0;
  IVideo->SetFunction(WatchHook);
  OpenMixer(16);
  ASSERT_EQ(IVideo->PlayMPEG("movie.mpg", 1, 0), 1);
  EXPECT_GE(seen.calls, 1);
  EXPECT_EQ(hookSeen, seen.calls);            // the movie's sound replaced the music while it played
  EXPECT_EQ(Mix_GetMusicHookData(), nullptr);   // and the hook is gone afterwards
  EXPECT_EQ(ISoundFX->Initialized(), 1);
  EXPECT_EQ(IVideo->PlayMPEG("missing.mpg", 1, 0), 0);   // SMPEG was asked for no sound of its own
  EXPECT_TRUE(Logged(" . [IVideo->Play(missing.mpg,0,0)] Error: "));

  // 8-bit mixers take the movie's sound too; unsigned 16-bit samples SMPEG cannot write.
  ISoundFX->Quit();
  OpenMixer(8);
  seen = Seen();
  hookSeen = 0;
  ASSERT_EQ(IVideo->PlayMPEG("movie.mpg", 1, 0), 1);
  EXPECT_GE(seen.calls, 1);
  EXPECT_EQ(hookSeen, seen.calls);
  EXPECT_FALSE(Logged("without sound"));
  ISoundFX->Quit();
  ASSERT_EQ(ISoundFX->Init(22050, AUDIO_U16LSB, 2, 1024), 1);
  seen = Seen();
  hookSeen = 0;
  ASSERT_EQ(IVideo->PlayMPEG("movie.mpg", 1, 0), 1);
  EXPECT_GE(seen.calls, 1);
  EXPECT_EQ(hookSeen, 0);
  EXPECT_TRUE(Logged(" . [IVideo->Play(movie.mpg,1,0)] Warning: the mixer plays unsigned 16-bit samples, which "
                     "SMPEG cannot hand out; the movie plays without sound.\n"));

  // With the mixer closed SMPEG opens the device itself.
  ISoundFX->Quit();
  seen = Seen();
  ASSERT_EQ(IVideo->PlayMPEG("movie.mpg", 1, 0), 1);
  EXPECT_GE(seen.calls, 1);
}

namespace {

// What the disk driver recorded of a tone: the frames that carry it (stretches of sound; a gap where the
// mixer found nothing queued splits them but loses nothing) and its pitch from the zero crossings inside
// each stretch, per mixer channel.
struct Heard {
  double frames = 0, hertz = 0;
};

std::vector<Heard> ListenTo(const std::string& pcm, Uint16 format, int channels, int rate) {
  const int width = (format & 0xFF) / 8;
  const size_t frames = pcm.size() / (size_t)(width * channels);
  const int kGap = 8;   // quieter frames than this in a row are not the tone (a sine is near 0 only briefly)
  std::vector<Heard> heard((size_t)channels);
  for (int c = 0; c < channels; c++) {
    auto sample = [&](size_t f) {
      const uint8_t* p = (const uint8_t*)pcm.data() + (f * channels + c) * width;
      if (width == 2) return (int16_t)(p[0] | p[1] << 8) / 32768.0;
      return format == AUDIO_U8 ? (p[0] - 128) / 128.0 : (int8_t)p[0] / 128.0;
    };
    double toneFrames = 0, halfPeriods = 0, spanned = 0;
    for (size_t f = 0; f < frames;) {
      if (std::abs(sample(f)) <= 0.01) {
        f++;
        continue;
      }
      size_t start = f, last = f, quiet = 0;
      std::vector<size_t> crossings;
      for (; f < frames && quiet < kGap; f++) {
        quiet = std::abs(sample(f)) <= 0.01 ? quiet + 1 : 0;
        if (!quiet) last = f;
        if (f > start && (sample(f) < 0) != (sample(f - 1) < 0)) crossings.push_back(f);
      }
      toneFrames += (double)(last - start + 1);
      // Pitch from the stretch's middle: the decoder's filters ring as the tone starts and ends.
      size_t margin = (size_t)rate / 50, first = 0, count = 0, lastCrossing = 0;
      for (size_t at : crossings)
        if (at >= start + margin && at + margin <= last) {
          if (!count++) first = at;
          lastCrossing = at;
        }
      if (count > 1) {
        halfPeriods += (double)(count - 1);
        spanned += (double)(lastCrossing - first);
      }
    }
    heard[(size_t)c].frames = toneFrames;
    heard[(size_t)c].hertz = spanned > 0 ? halfPeriods / 2 / (spanned / rate) : 0;
  }
  return heard;
}

}  // namespace

// A movie's sound keeps its length and pitch on any mixer: SMPEG's samples at the movie's own rate go
// through the resampler, whatever the mixer's rate, channels and sample format.
TEST_F(MpegTest, MovieSoundKeepsItsLengthAndPitchOnEveryMixer) {
  struct Case {
    int movieRate, movieChannels, mixerRate;
    Uint16 format;
    int channels;
  } cases[] = {
      {44100, 1, 11025, AUDIO_S16LSB, 1},   // the library's default mixer
      {48000, 2, 44100, AUDIO_S16LSB, 2},
      {32000, 1, 48000, AUDIO_S16LSB, 2},
      {32000, 2, 8000, AUDIO_U8, 1},
      {44100, 2, 96000, AUDIO_S16LSB, 2},
      {48000, 1, 22050, AUDIO_S8, 2},
      {44100, 2, 44100, AUDIO_S16LSB, 2},   // the same rate: nothing to resample
  };
  const double kSeconds = 1.0, kTone = 300;
  IVideo->SetFunction(Watch);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.movieRate) + " Hz x" + std::to_string(c.movieChannels) + " on " +
                 std::to_string(c.mixerRate) + " Hz x" + std::to_string(c.channels) + " format " +
                 std::to_string(c.format));
    // The disk driver writes a buffer per delay: about real time, as a sound card plays.
    const int buffer = c.mixerRate >= 88200 ? 2048 : 1024;
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIODELAY", std::to_string(std::max(1, buffer * 1000 / c.mixerRate)).c_str(), 1);
    remove("out.raw");
    ASSERT_EQ(ISoundFX->Init(c.mixerRate, c.format, c.channels, buffer), 1);
    Save("tone.mpg", ydxsnd::MpegTone(c.movieRate, c.movieChannels, kSeconds, kTone));
    seen = Seen();
    ASSERT_EQ(IVideo->PlayMPEG("tone.mpg", 1, 0), 1);
    EXPECT_GE(seen.calls, 1);
    ISoundFX->Quit();   // the disk driver's file is whole once the device is closed
    // SMPEG leaves a stream's last two audio frames out; its filters start quietly.
    double expected = (ydxsnd::ToneFrames(c.movieRate, kSeconds) - 2) * 1152.0 * c.mixerRate / c.movieRate;
    for (const Heard& h : ListenTo(ydxtest::ReadFile("out.raw"), c.format, c.channels, c.mixerRate)) {
      EXPECT_NEAR(h.frames, expected, expected * 0.015);
      EXPECT_NEAR(h.hertz, kTone, kTone * 0.01);
    }
  }
  EXPECT_FALSE(Logged("without sound"));
  EXPECT_FALSE(Logged("could not be converted"));
}
