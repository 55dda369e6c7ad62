// What the blocking fades (software and OpenGL) and the text windows share: the pace of a fade's frames
// on the library clock, and a surface's own alpha given back after a change made for some drawing.
#pragma once
#include "01_Main.h"

#pragma GCC visibility push(hidden)

// A fade's frames: alpha rises from 0 by a step, and the step grows by one whenever a frame takes longer
// than its share of the time. Each frame stays up until the moment the next alpha is due, counted from
// the start of the fade, so the shares' rounding never shortens the fade; and when another frame like
// the last would end past the time asked, the next frame is the closing one. A fade therefore lasts the
// time asked, and at most one frame more.
class Yandorix_FadePace {
 public:
  // `closing`: the alpha of the frame drawn when the time runs out (255 ends the loop at once, for a
  // fade that draws an opaque last frame of its own).
  Yandorix_FadePace(Uint32 ms, int closing);
  int Alpha() const { return alpha; }
  bool Done() const { return alpha >= 255; }
  // Called after each presentation of the current frame: true while it must stay up.
  bool Hold();
  // Goes on to the next frame's alpha.
  void Next();

 private:
  Uint32 ElapsedNow();
  Uint32 ms;
  int closing;
  int alpha = 0, step = 1;
  Uint32 start;
  Uint32 elapsed = 0;        // at the last reading
  Uint32 frameStart = 0;     // elapsed when the current frame began
  Uint32 frameWork = 0;      // what the current frame took up to its first presentation
  bool presented = false;
};

// Gives a surface back its per-surface alpha and the flags that go with it at the end of a scope, after
// a fade or a window's drawing changed them.
class Yandorix_AlphaKeeper {
 public:
  explicit Yandorix_AlphaKeeper(SDL_Surface* surface)
      : s(surface), flags(surface ? surface->flags & (SDL_SRCALPHA | SDL_RLEACCELOK) : 0),
        alpha(surface ? surface->format->alpha : 255) {}
  ~Yandorix_AlphaKeeper() {
    if (s) SDL_SetAlpha(s, (flags & SDL_SRCALPHA) | ((flags & SDL_RLEACCELOK) ? SDL_RLEACCEL : 0), alpha);
  }
  Yandorix_AlphaKeeper(const Yandorix_AlphaKeeper&) = delete;
  Yandorix_AlphaKeeper& operator=(const Yandorix_AlphaKeeper&) = delete;

 private:
  SDL_Surface* s;
  Uint32 flags;
  Uint8 alpha;
};

#pragma GCC visibility pop
