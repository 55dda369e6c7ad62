// What the library's classes ask of the OpenGL back end directly: the texture test and upload, the
// screen grab, the two blocking fades, and line, point and pixel reads on texture surfaces.
#include "glSDL_Internal.h"
#include "01_Main.h"
#include "23_FadePace.h"

// Answers 1 only while the back end is active and the surface has texture info that is not
// temporary; a temporary upload counts as no texture.
int glSDL_IsTexture(SDL_Surface* surface) {
  if (!glsdl.active) return 0;
  glSDL_TexInfo* info = glSDL_InfoOf(surface);
  return info && !info->temporary ? 1 : 0;
}

int glSDL_SurfaceToTexture(SDL_Surface* surface) {
  // A temporary upload is released at once and reported as 0, so only a lasting texture gets
  // prepared for blits to the screen and reported as 1.
  glSDL_TexInfo* info = glSDL_Upload(surface);
  if (!info) return 0;
  if (info->temporary) {
    glSDL_ReleaseInfo(info);
    return 0;
  }
  glSDL_PrepareBlit(surface, glsdl.screen);
  return 1;
}

SDL_Surface* glSDL_GrabScreen() {
  SDL_Surface* screen = glsdl.active ? glsdl.screen : NULL;
  if (!screen) return NULL;
  // The caller owns the returned surface; when the read back fails, the grab is freed here and
  // NULL comes back instead.
  SDL_Surface* grab =
      SDL_CreateRGBSurface(SDL_SWSURFACE, screen->w, screen->h, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
  if (!grab) return NULL;
  SDL_Rect whole = {0, 0, (Uint16)screen->w, (Uint16)screen->h};
  if (glSDL_ReadBack(&whole, grab, &whole) < 0) {
    SDL_FreeSurface(grab);
    return NULL;
  }
  return grab;
}

// ---------------------------------------------------------------------------------------------------
// Fades

namespace {

// The screen as it is now, as a texture the fade draws under every frame; NULL when it cannot be made.
SDL_Surface* Snapshot() {
  SDL_Surface* grab = glSDL_GrabScreen();
  if (!grab) return NULL;
  // The grab is converted to the display format and then freed; the copy is returned even when its
  // texture upload reports 0.
  SDL_Surface* copy = SDL_DisplayFormat(grab);
  SDL_FreeSurface(grab);
  if (copy) glSDL_SurfaceToTexture(copy);
  return copy;
}

void DrawSnapshot(SDL_Surface* snapshot) {
  SDL_Rect whole = {0, 0, (Uint16)snapshot->w, (Uint16)snapshot->h};
  glSDL_BlitToScreen(snapshot, NULL, &whole);
}

bool EmptyArea(const SDL_Rect* area, const char* op) {
  // A NULL area means the whole screen and is not empty; a zero width or height logs an error and
  // makes the fade return 0.
  if (!area || (area->w && area->h)) return false;
  ILogSystem.Msg(0, " . [IScreenFX->%s] Error: the area to fade is empty.\n", op);
  return true;
}

}  // namespace

int glSDL_FadeToColor(Uint8 red, Uint8 green, Uint8 blue, Uint32 ms, SDL_Rect* area) {
  SDL_Surface* screen = glsdl.active ? glsdl.screen : NULL;
  if (!screen || EmptyArea(area, "FadeToColor()")) return 0;
  int x1 = area ? area->x : 0, y1 = area ? area->y : 0;
  // An area of (10, 20, 100, 50) gives corners (10, 20) and (110, 70).
  int x2 = area ? area->x + area->w : screen->w, y2 = area ? area->y + area->h : screen->h;
  SDL_Surface* snapshot = Snapshot();
  if (!snapshot) return 0;
  Yandorix_FadePace pace(ms, 254);   // the last frame stays just short of the colour
  do {
    do {
      // Each frame starts from the snapshot, so the colour is blended over the original picture
      // rather than piling up over earlier frames; Hold repeats a frame and Next moves to the next
      // alpha.
      DrawSnapshot(snapshot);
      // The quad is flat colour, and source-alpha blending lets pace.Alpha() set how much of it
      // covers the snapshot.
      glSDL_SetTexturing(false);
      glSDL_SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glSDL_SetBlending(true);
      gl.glColor4ub(red, green, blue, (GLubyte)pace.Alpha());
      gl.glBegin(GL_TRIANGLE_FAN);
      gl.glVertex2i(x1, y1);
      gl.glVertex2i(x2, y1);
      gl.glVertex2i(x2, y2);
      gl.glVertex2i(x1, y2);
      gl.glEnd();
      glSDL_Present();
    } while (pace.Hold());
    pace.Next();
  } while (!pace.Done());
  SDL_FreeSurface(snapshot);
  return 1;
}

int glSDL_FadeToImage(SDL_Surface* image, Uint32 ms, SDL_Rect* destination, SDL_Rect* source) {
  SDL_Surface* screen = glsdl.active ? glsdl.screen : NULL;
  if (!screen || !image) return 0;
  SDL_Rect to = destination ? *destination : SDL_Rect{0, 0, (Uint16)screen->w, (Uint16)screen->h};
  SDL_Rect from = source ? *source : SDL_Rect{0, 0, (Uint16)image->w, (Uint16)image->h};
  // A given destination sets the size and the source follows; without one, the destination takes
  // the source's size. Destination 200x100 with source 64x64 makes the source 200x100.
  if (to.w != from.w) {
    if (destination) from.w = to.w;
    else to.w = from.w;
  }
  if (to.h != from.h) {
    if (destination) from.h = to.h;
    else to.h = from.h;
  }
  if (EmptyArea(&to, "FadeToImage()")) return 0;
  SDL_Surface* snapshot = Snapshot();
  if (!snapshot) return 0;
  {
    // The block bounds keep and pace, so both end before the snapshot is freed.
    Yandorix_AlphaKeeper keep(image);
    Yandorix_FadePace pace(ms, 254);
    do {
      do {
        DrawSnapshot(snapshot);
        SDL_SetAlpha(image, SDL_SRCALPHA, (Uint8)pace.Alpha());
        // Fresh copies each frame, so any change the blit makes to its rectangles does not carry
        // into the next frame.
        SDL_Rect s = from, d = to;
        glSDL_BlitToScreen(image, &s, &d);
        glSDL_Present();
      } while (pace.Hold());
      pace.Next();
    } while (!pace.Done());
  }
  SDL_FreeSurface(snapshot);
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// Lines, points and pixel reads

namespace {

// Colour and blending of untextured drawing under the render state.
void UseFlatColor(const SDL_PixelFormat* format, Uint32 color) {
  Uint8 r, g, b;
  glSDL_SplitColor(format, color, &r, &g, &b);
  const glSDL_RenderState* st = glSDL_GetState();
  glSDL_SetTexturing(false);
  // Blending only below full alpha, so opaque drawing simply overwrites; each channel is scaled by
  // the state's tint.
  if (st->alpha != 255) {
    glSDL_SetBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glSDL_SetBlending(true);
  } else {
    glSDL_SetBlending(false);
  }
  gl.glColor4ub(glSDL_Scale8(r, st->red), glSDL_Scale8(g, st->green), glSDL_Scale8(b, st->blue), st->alpha);
}

// Pixel centres, so each vertex lands on exactly one pixel.
void Point(int x, int y) {
  gl.glBegin(GL_POINTS);
  gl.glVertex2f((float)x + 0.5f, (float)y + 0.5f);
  gl.glEnd();
}

}  // namespace

int glSDL_DrawLine(SDL_Surface* surface, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  SDL_Surface* screen = glsdl.active ? glsdl.screen : NULL;
  // An inactive back end still reports success.
  if (!screen) return 1;
  // Without a surface, the colour is decoded in the screen's format.
  UseFlatColor(surface ? surface->format : screen->format, color);
  gl.glBegin(GL_LINES);
  gl.glVertex2f((float)x1 + 0.5f, (float)y1 + 0.5f);
  gl.glVertex2f((float)x2 + 0.5f, (float)y2 + 0.5f);
  gl.glEnd();
  Point(x2, y2);   // OpenGL leaves a line's last pixel out; the software line draws both ends
  gl.glFlush();
  return 1;
}

void glSDL_PutPixel(int x, int y, Uint32 color) {
  // The pixel always goes to the screen, decoded in the screen's format.
  SDL_Surface* screen = glsdl.active ? glsdl.screen : NULL;
  if (!screen) return;
  UseFlatColor(screen->format, color);
  Point(x, y);
}

// The texture's pixels, read once per upload of the texture (collisions read many pixels in a row).
static const glSDL_TexInfo::Readback* TexturePixels(glSDL_TexInfo* info, int texture) {
  // The cache holds one entry per texture name, and an empty entry means not yet read; a change in
  // the texture count drops every cached read.
  if (info->readback.size() != info->names.size()) info->readback.assign(info->names.size(), glSDL_TexInfo::Readback());
  glSDL_TexInfo::Readback& cached = info->readback[(size_t)texture];
  if (!cached.pixels.empty()) return &cached;
  glSDL_Bind((GLuint)info->names[(size_t)texture]);
  GLint w = 0, h = 0;
  gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  gl.glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  // A zero size returns NULL and leaves the entry empty, so the next call tries again.
  if (w <= 0 || h <= 0) return NULL;
  // Four bytes per RGBA texel; the width is kept as the row stride.
  cached.pixels.assign((size_t)w * (size_t)h * 4, 0);
  cached.width = w;
  GLint alignment = 4;
  // The pack alignment is saved and restored around the read, so other reads keep their own
  // setting.
  gl.glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, cached.pixels.data());
  gl.glPixelStorei(GL_PACK_ALIGNMENT, alignment);
  return &cached;
}

void glSDL_GetPixel(SDL_Surface* surface, int x, int y, Uint32* value) {
  SDL_Surface* screen = glsdl.active ? glsdl.screen : NULL;
  // Any refusal here, including a point outside the surface, leaves *value unchanged.
  if (!screen || !surface || !value || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return;
  if (surface == screen) {
    Uint8 rgb[4] = {0, 0, 0, 0};
    GLint alignment = 4;
    gl.glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Alignment 1 because one RGB pixel is only 3 bytes.
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // OpenGL counts rows from the bottom: y = 0 on a 480-high screen reads row 479.
    gl.glReadPixels(x, screen->h - 1 - y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    gl.glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    *value = SDL_MapRGB(screen->format, rgb[0], rgb[1], rgb[2]);
    return;
  }
  glSDL_TexInfo* info = glSDL_Upload(surface);
  if (!info) return;
  // The tile gives the texture holding (x, y) and where its piece of the surface sits in that
  // texture.
  glSDL_Tile tile = glSDL_TileHolding(info->layout, surface->w, surface->h, x, y);
  const glSDL_TexInfo::Readback* texels = NULL;
  // An index past the names or a name of -1 means no texture, and the value stays unchanged.
  if (tile.texture < (int)info->names.size() && info->names[(size_t)tile.texture] != -1)
    texels = TexturePixels(info, tile.texture);
  if (texels) {
    // With texx 0, srcx 256 and x 300, the column is 44; the row works the same way, and the
    // offset counts 4 bytes per texel.
    size_t at = ((size_t)(tile.texy + y - tile.srcy) * (size_t)texels->width + (size_t)(tile.texx + x - tile.srcx)) * 4;
    const std::vector<Uint8>& p = texels->pixels;
    if (at + 3 < p.size()) *value = SDL_MapRGBA(surface->format, p[at], p[at + 1], p[at + 2], p[at + 3]);
  }
  // As in glSDL_SurfaceToTexture, a temporary upload is released once it has been read.
  if (info->temporary) glSDL_ReleaseInfo(info);
}
