// MPEG-1 playback: SMPEG decodes into a private surface on its own threads; the display function shows
// each frame (through a screen effect when one is set) and the caller's thread runs a blocking loop of
// events, the application's frame function and the time system until the movie ends or is stopped.
#include "01_Main.h"
#include "61_Video.h"
#include "62_SoundStream.h"
#include <SDL_mixer.h>
#include <SDL_thread.h>
#include <smpeg.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Playback settings and state: one set per process, like the screen they draw on.
struct VideoState {
  int effect;
  int (*callback)(int, SDL_Surface*, SDL_Rect*);
  SDL_Rect area;
  std::atomic<int> frameCount;   // written by SMPEG's video thread, read by the loop
  int framesSeen;
  SDL_Surface* video;
  SDL_Surface* fx;
  SDL_Surface* current;
  bool playing;
};

VideoState state;

void ResetSettings() {
  state.effect = 0;
  state.callback = NULL;
  memset(&state.area, 0, sizeof state.area);
  state.frameCount = 0;
  state.framesSeen = 0;
}

// SMPEG's display callback, on its video thread, with the playback's surface lock held.
void DisplayFrame(SDL_Surface*, int, int, unsigned int, unsigned int) {
  SDL_Surface* screen = Yandorix.screen;
  if (!screen) return;
  if (state.area.x < 0) state.area.x = (Sint16)(screen->w / 2 - state.area.w / 2);
  if (state.area.y < 0) state.area.y = (Sint16)(screen->h / 2 - state.area.h / 2);
  state.current = state.video;
  if (state.effect != 0 && state.effect != 5 && IScreenFX) {
    IScreenFX->RenderFX(state.video, state.fx, state.effect);
    state.current = state.fx;
  }
  if (!Yandorix.IsGL()) {
    SDL_Rect target = state.area;   // the blit clips its rectangle; the stored area must stay as set
    SDL_UpperBlit(state.current, NULL, screen, &target);
  }
  SDL_Flip(screen);
  state.frameCount++;
}

// The movie's sound on the mixer route. SMPEG hands out its samples only at the movie's own rate and
// channels, so they go through the sound service's resampler like every sound: a feeder thread takes
// them from SMPEG as the mixer plays, converts them to the mixer's rate, channels and format, and queues
// one mixer buffer (at least 100 ms) ahead. The mixer's music hook (the movie's sound replaces the
// music while it plays) only copies from that queue: it never waits for SMPEG's decoder, so game sound
// calls never do either. SMPEG's clock, which the picture follows, advances as the feeder takes the
// sound (see Prime).
class MovieSound {
 public:
  ~MovieSound() { Stop(); }
  // Before SMPEG_play: tells SMPEG to hand out its own format, starts the feeder and installs the hook
  // (for a movie without sound too: the music pauses for every movie). False with the reason when the
  // sound cannot reach this mixer; nothing is installed then.
  bool Prepare(SMPEG* player, const ydxsound::MixerSpec& spec, bool hasAudio, std::string* why);
  // After SMPEG_play: the feeder may take the movie's sound (before it, SMPEG would give none).
  void Begin() {
    began = true;
    if (wake) SDL_SemPost(wake);
  }
  // At the movie's own end: lets the mixer play what is queued (bounded by a generous deadline).
  void Drain();
  // Stops the feeder and removes the hook.
  void Stop();

 private:
  static void Hook(void* self, Uint8* stream, int length);
  static int FeedThread(void* self) { return static_cast<MovieSound*>(self)->Feed(); }
  static size_t Pull(void* self, int16_t* frames, size_t count);
  size_t TakeFromSMPEG(int16_t* frames, size_t count);
  void Prime(size_t aheadBytes);
  int Feed();
  void Queue(const uint8_t* bytes, size_t length);
  void Discard();

  SMPEG* mpeg = NULL;
  ydxsound::MixerSpec mixer;
  std::unique_ptr<ydxsound::SampleFeed> feed;
  size_t movieFrameBytes = 0, mixerFrameBytes = 0;
  uint32_t movieRate = 0;
  uint8_t mixerSilence = 0;           // the byte of silence in the mixer's format
  size_t pullHint = 0;                // movie frames the feeder's current block needs (feeder thread only)
  std::vector<int16_t> primed;        // SMPEG's first two hand-outs, on their way to the resampler
  size_t primedAt = 0;
  bool primeDone = false;
  size_t heldBytes = 0;               // what the resampler holds back on the way, in the mixer's format
  std::vector<uint8_t> ring;          // mixer-format bytes; positions count up, the ring wraps them
  std::atomic<size_t> written{0}, played{0};
  std::atomic<size_t> hookBytes{0};   // the mixer's buffer, as its last call asked for
  std::atomic<bool> quit{false}, began{false}, ended{false}, hooked{false};
  SDL_sem* wake = NULL;               // the hook took bytes, or the feeder should stop
  SDL_Thread* feeder = NULL;
};

// The mixer frames a resampler between these rates holds back once it runs: what silence run through
// one leaves behind.
size_t HeldByResampler(uint32_t movieRate, int channels, const ydxsound::MixerSpec& mixer) {
  struct Silence {
    int channels;
    size_t given;
  } silence = {channels, 0};
  auto pull = [](void* self, int16_t* frames, size_t count) {
    Silence* s = static_cast<Silence*>(self);
    count = std::min<size_t>(count, 256);
    memset(frames, 0, count * 2 * (size_t)s->channels);
    s->given += count;
    return count;
  };
  ydxsound::SampleFeed probe(movieRate, channels, mixer, pull, &silence);
  std::vector<uint8_t> out(4096 * (size_t)(mixer.format & 0xFF) / 8 * (size_t)mixer.channels);
  if (probe.Produce(out.data(), 4096) != 4096) return 0;
  double taken = (double)silence.given * mixer.rate / movieRate;
  return taken > 4096 ? (size_t)(taken - 4096) : 0;
}

bool MovieSound::Prepare(SMPEG* player, const ydxsound::MixerSpec& spec, bool hasAudio, std::string* why) {
  mpeg = player;
  mixer = spec;
  mixerSilence = mixer.format == AUDIO_U8 ? 0x80 : 0;
  mixerFrameBytes = (size_t)(mixer.format & 0xFF) / 8 * (size_t)std::max(mixer.channels, 0);
  if (!mixerFrameBytes || !mixer.rate) {
    *why = "the mixer's format could not be read";
    return false;
  }
  if (!hasAudio) {
    Mix_HookMusic(Hook, this);
    hooked = true;
    return true;
  }
  SDL_AudioSpec movie;
  memset(&movie, 0, sizeof movie);
  if (!SMPEG_wantedSpec(mpeg, &movie) || movie.freq <= 0 || movie.channels < 1 || movie.channels > 2) {
    *why = "SMPEG gives no sound format for the movie";
    return false;
  }
  // SMPEG writes its samples with SDL_MixAudio in the mixer's format, which handles signed and 8-bit
  // unsigned samples only; onto silence at full volume that writes SMPEG's own bytes unchanged.
  if ((mixer.format & 0xFF) != 8 && !(mixer.format & 0x8000)) {
    *why = "the mixer plays unsigned 16-bit samples, which SMPEG cannot hand out";
    return false;
  }
  movie.format = AUDIO_S16SYS;   // what SMPEG decodes to; its own rate and channels, nothing converted
  SMPEG_actualSpec(mpeg, &movie);
  movieRate = (uint32_t)movie.freq;
  movieFrameBytes = 2 * (size_t)movie.channels;
  heldBytes = HeldByResampler(movieRate, movie.channels, mixer) * mixerFrameBytes;
  feed.reset(new ydxsound::SampleFeed(movieRate, movie.channels, mixer, Pull, this));
  uint8_t none[1];
  if (feed->Produce(none, 0) < 0) {   // sets the resampler up now, so a failure is known before playing
    *why = feed->Failure();
    return false;
  }
  ring.assign(65536 * mixerFrameBytes, mixerSilence);   // the largest buffer SDL asks for, once over
  wake = SDL_CreateSemaphore(0);
  feeder = wake ? SDL_CreateThread(FeedThread, this) : NULL;
  if (!feeder) {
    *why = SDL_GetError();
    Stop();
    return false;
  }
  Mix_HookMusic(Hook, this);
  hooked = true;
  return true;
}

void MovieSound::Hook(void* self, Uint8* stream, int length) {
  MovieSound* s = static_cast<MovieSound*>(self);
  size_t wanted = (size_t)std::max(length, 0) / s->mixerFrameBytes * s->mixerFrameBytes;
  size_t from = s->played.load(std::memory_order_relaxed);
  size_t have = s->ring.empty() ? 0 : std::min(s->written.load(std::memory_order_acquire) - from, wanted);
  for (size_t done = 0; done < have;) {
    size_t at = (from + done) % s->ring.size(), n = std::min(have - done, s->ring.size() - at);
    memcpy(stream + done, &s->ring[at], n);
    done += n;
  }
  memset(stream + have, s->mixerSilence, (size_t)std::max(length, 0) - have);   // late samples: a gap, not a loss
  s->played.store(from + have, std::memory_order_release);
  s->hookBytes.store(wanted, std::memory_order_relaxed);
  if (s->wake) SDL_SemPost(s->wake);
}

size_t MovieSound::TakeFromSMPEG(int16_t* frames, size_t count) {
  size_t bytes = count * movieFrameBytes;
  memset(frames, mixerSilence, bytes);   // SDL_MixAudio adds onto what is there
  int got = SMPEG_playAudio(mpeg, (Uint8*)frames, (int)bytes);
  return got > 0 ? (size_t)got / movieFrameBytes : 0;
}

// SMPEG's clock, which the picture follows, counts every hand-out of samples but the first two: it takes
// those to be what the sound device holds and has not played yet. Here that is more: what the resampler
// holds back, the queue and the mixer's buffer. So the first two hand-outs are made that size together,
// and the picture shows what is being heard.
void MovieSound::Prime(size_t aheadBytes) {
  size_t half = (size_t)((uint64_t)aheadBytes / mixerFrameBytes * movieRate / mixer.rate / 2) + 1;
  size_t channels = movieFrameBytes / 2;
  primed.resize(2 * half * channels);
  size_t first = TakeFromSMPEG(primed.data(), half);
  size_t second = first ? TakeFromSMPEG(primed.data() + first * channels, half) : 0;
  primed.resize((first + second) * channels);
  primeDone = true;
}

// SMPEG's samples for the resampler: the first two hand-outs, then what the block being made needs, in
// small steps, so that no more is taken than is queued (SMPEG's clock counts whatever it hands out).
size_t MovieSound::Pull(void* self, int16_t* frames, size_t count) {
  MovieSound* s = static_cast<MovieSound*>(self);
  size_t channels = s->movieFrameBytes / 2;
  if (s->primedAt < s->primed.size()) {
    size_t n = std::min(count, (s->primed.size() - s->primedAt) / channels);
    memcpy(frames, &s->primed[s->primedAt], n * s->movieFrameBytes);
    s->primedAt += n * channels;
    return n;
  }
  size_t taken = s->TakeFromSMPEG(frames, std::min(count, std::min<size_t>(std::max<size_t>(s->pullHint, 64), 256)));
  s->pullHint -= std::min(s->pullHint, taken);
  return taken;
}

void MovieSound::Queue(const uint8_t* bytes, size_t length) {
  size_t at = written.load(std::memory_order_relaxed);
  for (size_t done = 0; done < length;) {
    size_t slot = (at + done) % ring.size(), n = std::min(length - done, ring.size() - slot);
    memcpy(&ring[slot], bytes + done, n);
    done += n;
  }
  written.store(at + length, std::memory_order_release);
}

// Tops the queue up each time the hook takes from it, until SMPEG's sound ends: to one mixer buffer, and
// at least 100 ms, so that a feeder scheduled late on a busy machine still finds the queue not yet empty
// (the picture keeps time with what is heard however much is queued).
int MovieSound::Feed() {
  std::vector<uint8_t> block;
  const size_t leastAhead = mixer.rate / 10 * mixerFrameBytes;
  while (!quit) {
    size_t queued = written.load(std::memory_order_acquire) - played.load(std::memory_order_acquire);
    size_t buffer = hookBytes.load(std::memory_order_relaxed);
    size_t target = std::min(buffer ? std::max(buffer, leastAhead) : 0, ring.size());
    if (!began || ended || queued >= target) {
      SDL_SemWaitTimeout(wake, 50);
      continue;
    }
    // What is taken ahead of what is heard: held in the resampler, queued, and in the mixer's buffer.
    if (!primeDone) Prime(heldBytes + target + buffer);
    size_t frames = (target - queued) / mixerFrameBytes;
    pullHint = (size_t)((uint64_t)frames * movieRate / mixer.rate) + 1;
    block.resize(frames * mixerFrameBytes);
    long made = feed->Produce(block.data(), frames);
    if (made < 0) {
      ILogSystem.Msg(0, " . [IVideo->Play()] Error: the movie's sound could not be converted (%s); the rest of "
                        "it is not heard.\n", feed->Failure());
      Discard();
      break;
    }
    Queue(block.data(), (size_t)made * mixerFrameBytes);
    if ((size_t)made < frames) ended = true;   // SMPEG's sound is over; the resampler's tail is queued
  }
  ended = true;
  return 0;
}

// Takes SMPEG's samples unheard as the mixer plays, so the movie still ends with its sound.
void MovieSound::Discard() {
  std::vector<uint8_t> scratch;
  while (!quit) {
    size_t bytes = (size_t)((uint64_t)hookBytes.load() / mixerFrameBytes * movieRate / mixer.rate) * movieFrameBytes;
    scratch.assign(std::max<size_t>(bytes, movieFrameBytes), 0);
    if (SMPEG_playAudio(mpeg, scratch.data(), (int)scratch.size()) <= 0) return;
    SDL_SemWaitTimeout(wake, 50);
  }
}

void MovieSound::Drain() {
  if (!feeder) return;
  // The queue holds at most one mixer buffer (65535 frames at 8000 Hz is about 8 s): the bound only
  // keeps a mixer that stopped calling from holding the game.
  for (int waited = 0; !(ended && written.load() == played.load()) && waited < 10000; waited += 5) SDL_Delay(5);
}

void MovieSound::Stop() {
  quit = true;   // SMPEG is stopped first, so the feeder is not left waiting inside SMPEG_playAudio
  if (wake) SDL_SemPost(wake);
  if (feeder) SDL_WaitThread(feeder, NULL);
  feeder = NULL;
  if (hooked) Mix_HookMusic(NULL, NULL);
  hooked = false;
  if (wake) SDL_DestroySemaphore(wake);
  wake = NULL;
}

SDL_Surface* PlaybackSurface(SDL_Surface* screen) {
  const SDL_PixelFormat* f = screen->format;
  return SDL_CreateRGBSurface(SDL_SWSURFACE, state.area.w, state.area.h, f->BitsPerPixel, f->Rmask, f->Gmask,
                              f->Bmask, 0);
}

void FreeSurfaces() {
  SDL_FreeSurface(state.video);
  SDL_FreeSurface(state.fx);
  state.video = state.fx = state.current = NULL;
}

// One turn's events: the last key pressed, and whether Escape or a quit event asks to stop. The window
// close is kept for the game.
int PollEvents(bool* stop, Yandorix_QuitKeeper* quit) {
  int key = 0;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_KEYDOWN) {
      key = event.key.keysym.sym;
      if (key == SDLK_ESCAPE) *stop = true;
    } else if (event.type == SDL_QUIT) {
      quit->Note(event);
      *stop = true;
    }
  }
  return key;
}

}  // namespace

struct sVideoPrivate {
  int unused;
};

Yandorix_IVideo::Yandorix_IVideo() {
  p = new sVideoPrivate();
  ResetSettings();
  ILogSystem.Msg(5, " . [IVideo] Interfaz created.\n");
}

Yandorix_IVideo::~Yandorix_IVideo() {
  ResetSettings();
  delete p;
  ILogSystem.Msg(5, " . [IVideo] Interfaz deleted.\n");
}

void Yandorix_IVideo::SetScale(int width, int height) {
  if (state.video) return;
  state.area.w = (Uint16)(width > 0 ? width : 0);
  state.area.h = (Uint16)(height > 0 ? height : 0);
}

void Yandorix_IVideo::SetPosition(int x, int y) {
  state.area.x = (Sint16)x;
  state.area.y = (Sint16)y;
}

void Yandorix_IVideo::SetFX(int effect) { state.effect = effect; }

void Yandorix_IVideo::SetFunction(int (*callback)(int, SDL_Surface*, SDL_Rect*)) { state.callback = callback; }

int Yandorix_IVideo::PlayMPEG(const char* file, char sound, char filter) {
  const char* name = file ? file : "(null)";
  if (state.playing) {
    ILogSystem.Msg(0, " . [IVideo->Play(%s,%d,%d)] Error: a movie is already playing.\n", name, sound, filter);
    return 0;
  }
  SDL_Surface* screen = Yandorix.screen;
  if (!file || !screen) {
    ILogSystem.Msg(0, " . [IVideo->Play(%s,%d,%d)] Error: %s.\n", name, sound, filter,
                   file ? "there is no screen to play on" : "no file was given");
    return 0;
  }
  // With the mixer open the device is the mixer's: the movie's sound goes through its music hook, and
  // SMPEG is told no sound of its own (the error lines name the call with what SMPEG was given).
  bool mixerRoute = sound && ISoundFX && ISoundFX->Initialized() == 1;
  int smpegSound = mixerRoute ? 0 : sound;
  {
    ydxsound::FileSource bytes(file);
    std::string found;
    if (!bytes.Ok()) {
      ILogSystem.Msg(0, " . [IVideo->Play(%s,%d,%d)] Error: the file is missing, unreadable or not a regular "
                        "file.\n", file, smpegSound, filter);
      return 0;
    }
    if (!ydxvideo::IsMpeg1(bytes, &found)) {
      ILogSystem.Msg(0, " . [IVideo->Play(%s,%d,%d)] Error: the file is %s; SMPEG plays MPEG-1 files only.\n", file,
                     smpegSound, filter, found.c_str());
      return 0;
    }
  }
  SMPEG_Info info;
  memset(&info, 0, sizeof info);
  SDL_ClearError();   // SDL's text then speaks of this start only, not of whatever failed before
  SMPEG* mpeg = SMPEG_new(file, &info, smpegSound);
  const char* error = mpeg ? SMPEG_error(mpeg) : "SMPEG could not be started";
  if (error) {
    // SMPEG fills its text from its own thread: it may still be empty, or end in a line break.
    std::string text = error;
    while (!text.empty() && strchr("\r\n .", text.back())) text.pop_back();
    if (text.empty()) text = SDL_GetError();
    if (text.empty()) text = "no MPEG stream found in the file";
    ILogSystem.Msg(0, " . [IVideo->Play(%s,%d,%d)] Error: %s.\n", file, smpegSound, filter, text.c_str());
    if (mpeg) SMPEG_delete(mpeg);
    return 0;
  }
  SMPEG_enableaudio(mpeg, smpegSound);
  SMPEG_enablevideo(mpeg, 1);
  SMPEG_setvolume(mpeg, 100);

  MovieSound movieSound;
  if (mixerRoute) {
    int frequency = 0, channels = 0;
    Uint16 format = 0;
    ISoundFX->QuerySpec(&frequency, &format, &channels);
    ydxsound::MixerSpec mixer;
    mixer.rate = (uint32_t)std::max(frequency, 0);
    mixer.format = format;
    mixer.channels = channels;
    std::string why;
    if (movieSound.Prepare(mpeg, mixer, info.has_audio != 0, &why))
      SMPEG_enableaudio(mpeg, 1);
    else
      ILogSystem.Msg(2, " . [IVideo->Play(%s,%d,%d)] Warning: %s; the movie plays without sound.\n", file, sound,
                     filter, why.c_str());
  }
  if (filter && info.has_video) {   // a stream without video has no filter to replace
    SMPEG_Filter* old = SMPEG_filter(mpeg, SMPEGfilter_bilinear());
    if (old && old->destroy) old->destroy(old);
  }
  if (state.area.w == 0) state.area.w = (Uint16)info.width;
  if (state.area.h == 0) state.area.h = (Uint16)info.height;
  SMPEG_scaleXY(mpeg, state.area.w, state.area.h);
  if (info.has_video) ILogSystem.Msg(5, " . [IVideo->Play()] Info: %dx%d video resolution.\n", info.width, info.height);
  if (info.has_audio) ILogSystem.Msg(5, " . [IVideo->Play()] Info: %s system audio.\n", info.audio_string);
  if (info.total_time != 0) ILogSystem.Msg(5, " . [IVideo->Play()] Info: %f time.\n", info.total_time);

  auto abandon = [&]() {
    movieSound.Stop();
    SMPEG_delete(mpeg);
    FreeSurfaces();
    return 0;
  };
  state.video = PlaybackSurface(screen);
  if (!state.video) {
    ILogSystem.Msg(0, " . [IVideo->Play(%s,%d,%d)] Error creating video surface.\n", file, smpegSound, filter);
    return abandon();
  }
  state.fx = PlaybackSurface(screen);
  if (!state.fx) {
    ILogSystem.Msg(0, " . [IVideo->Play(%s,%d,%d)] Error creating FX surface.\n", file, smpegSound, filter);
    return abandon();
  }
  SDL_mutex* lock = SDL_CreateMutex();
  if (!lock) {
    ILogSystem.Msg(0, " . [IVideo->Play(%s,%d,%d)] Error: %s.\n", file, smpegSound, filter, SDL_GetError());
    return abandon();
  }
  state.current = state.video;
  state.frameCount = 0;
  state.framesSeen = 0;
  state.playing = true;
  // SMPEG holds `lock` while it draws a frame and calls DisplayFrame; the loop holds it while it touches
  // the screen, the area and the frame surface.
  SMPEG_setdisplay(mpeg, state.video, lock, DisplayFrame);
  SMPEG_play(mpeg);
  movieSound.Begin();

  bool stop = false;
  Yandorix_QuitKeeper quit;   // a window close that stopped the movie reaches the game once it returns
  while (!stop && SMPEG_status(mpeg) == SMPEG_PLAYING) {
    SDL_mutexP(lock);
    int key = PollEvents(&stop, &quit);
    SDL_mutexV(lock);
    while (state.frameCount == state.framesSeen && SMPEG_status(mpeg) == SMPEG_PLAYING) SDL_Delay(20);
    state.framesSeen = state.frameCount;
    SDL_mutexP(lock);
    if (state.callback && state.callback(key, state.current, &state.area) == 0) stop = true;
    if (ITimeSystem) ITimeSystem->Update();
    SDL_mutexV(lock);
  }

  if (!stop) movieSound.Drain();   // the last of the sound is still queued for the mixer
  SMPEG_stop(mpeg);
  movieSound.Stop();
  SMPEG_delete(mpeg);
  SDL_DestroyMutex(lock);
  FreeSurfaces();
  state.playing = false;
  // The loop waits for a frame or for SMPEG to stop, so no frame at all means SMPEG stopped without
  // decoding a picture (it tells why on standard output or error, if at all): say so where the game looks.
  if (state.frameCount == 0)
    ILogSystem.Msg(2, " . [IVideo->Play(%s,%d,%d)] Warning: the movie ended without showing a single frame "
                      "(%s).\n", file, smpegSound, filter,
                   info.has_video ? "SMPEG decoded no picture from it" : "the file holds no video stream");
  return 1;
}
