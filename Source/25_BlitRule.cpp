// The stored pixel-format record codec, the checks and rebuild of stored images, the pixel copy and
// the shared blit rule. Stored records are written and read field by field, never as SDL's struct.
#include "01_Main.h"
#include "20_Primitives.h"
#include "25_BlitRule.h"
#include "glSDL.h"
#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------------------------------
// Pixel copy and the blit rule

bool Yandorix_PixelCopy::Take(SDL_Surface* surface) {
  // Clear runs first, so a NULL surface or a failed lock leaves the copy empty. The copy spans the
  // surface's own pitch times its height, row padding included.
  Clear();
  if (!surface || !ydxpix::LockForAccess(surface)) return false;
  pitch = surface->pitch;
  height = surface->h;
  const Uint8* pixels = static_cast<const Uint8*>(surface->pixels);
  // The product is formed in size_t, so a large pitch times height does not overflow int.
  bytes.assign(pixels, pixels + (size_t)pitch * height);
  ydxpix::UnlockAfterAccess(surface);
  return true;
}

void Yandorix_PixelCopy::Clear() {
  bytes.clear();
  // clear alone keeps the capacity; shrink_to_fit hands the heap block back, so a cleared copy
  // costs nothing.
  bytes.shrink_to_fit();
  pitch = height = 0;
}

void Yandorix_PixelCopy::WriteInto(SDL_Surface* surface) const {
  if (!surface || !surface->pixels || Empty()) return;
  // Each side keeps its own pitch, and only the shorter row and the fewer rows are copied. For
  // example, a copy of pitch 64 written into a surface of pitch 60 moves 60 bytes per row.
  size_t rowBytes = (size_t)std::min<int>(pitch, surface->pitch);
  int rows = std::min(height, surface->h);
  Uint8* target = static_cast<Uint8*>(surface->pixels);
  // Rows are addressed by the surface's pitch on the target side and by the copy's pitch on the
  // source side.
  for (int y = 0; y < rows; ++y) Yandorix_memcpy(target + (size_t)y * surface->pitch, &bytes[(size_t)y * pitch], rowBytes);
}

void Yandorix_SheetFormat::Take(const SDL_PixelFormat* format) {
  Clear();
  // A NULL format leaves the record cleared with kept false, so KeyOf then maps colours straight
  // into the target format.
  if (!format) return;
  kept = true;
  bitsPerPixel = format->BitsPerPixel;
  rmask = format->Rmask;
  gmask = format->Gmask;
  bmask = format->Bmask;
  amask = format->Amask;
  // The palette entries are copied, so the kept layout stays valid after its surface is freed.
  if (format->palette) palette.assign(format->palette->colors, format->palette->colors + format->palette->ncolors);
}

Uint32 Yandorix_SheetFormat::KeyOf(Uint8 r, Uint8 g, Uint8 b, SDL_PixelFormat* to) const {
  // A target with the same depth and masks and no palette holds the kept layout's values
  // unchanged, so mapping directly already gives the value the picture's pixels carry.
  bool unconverted = !to->palette && bitsPerPixel == to->BitsPerPixel && rmask == to->Rmask && gmask == to->Gmask &&
                     bmask == to->Bmask && amask == to->Amask;
  if (!kept || unconverted) return SDL_MapRGB(to, r, g, b);
  // A palette maps any colour to its nearest entry, however far: only an entry of exactly that colour
  // is the colour the picture holds. Without one the colour is mapped into `to` as it is, which on a
  // surface converted out of its palette keys nothing the picture holds, not its nearest colour.
  Uint32 value = 0;
  // At 8 bits the pixel value is the index of the first palette entry with exactly that colour,
  // found by a linear search.
  if (bitsPerPixel == 8) {
    size_t entry = 0;
    while (entry < palette.size() && !(palette[entry].r == r && palette[entry].g == g && palette[entry].b == b))
      ++entry;
    // The search also gives up past index 255, since an 8-bit pixel cannot hold a larger index.
    if (entry == palette.size() || entry > 255) return SDL_MapRGB(to, r, g, b);
    value = (Uint32)entry;
  }
  // A one-pixel surface in the kept layout lets TranslatePixel run SDL's own conversion on the
  // value, so the key rounds exactly as the converted picture did.
  SDL_Surface* own = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, bitsPerPixel, rmask, gmask, bmask, amask);
  if (!own) return SDL_MapRGB(to, r, g, b);
  // A palette surface gets the kept colours, so its index converts to the right colour. Otherwise
  // the colour is mapped into the kept masks: at 16 bits 5-6-5, (255, 0, 255) becomes 0xF81F,
  // which the conversion widens to (248, 0, 248).
  if (own->format->palette)
    SDL_SetColors(own, const_cast<SDL_Color*>(palette.data()), 0, (int)std::min<size_t>(palette.size(), 256));
  else
    value = SDL_MapRGB(own->format, r, g, b);
  Uint32 key = ydxfmt::TranslatePixel(own, value, to);
  SDL_FreeSurface(own);
  return key;
}

// NULL selects the default path in SeamBlit.
static Yandorix_BlitFunction blitSeam = NULL;

void Yandorix_SetBlitSeam(Yandorix_BlitFunction blit) { blitSeam = blit; }

static int SeamBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  // An injected blit also skips glSDL_PrepareBlit.
  if (blitSeam) return blitSeam(src, srcrect, dst, dstrect);
  glSDL_PrepareBlit(src, dst);   // under OpenGL every format reaches the screen through the back end
  return SDL_UpperBlit(src, srcrect, dst, dstrect);
}

// Skips the cursor guard and the lost-surface repair that Yandorix_Blit adds.
int Yandorix_RawBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect) {
  return SeamBlit(src, srcrect, dst, dstrect);
}

// Refills a source whose video memory was lost and blits it again; false when it could not be locked.
static bool RepairAndBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect,
                          const SDL_Rect* requested, const Yandorix_PixelCopy& copy, int* result) {
  // On a failed lock the caller's result keeps the -2 of the first attempt.
  if (SDL_LockSurface(src) < 0) {
    SDL_Delay(10);   // give the driver a moment; the next draw tries again
    return false;
  }
  // WriteInto needs the pixels of a locked surface, which the lock above provides.
  copy.WriteInto(src);
  SDL_UnlockSurface(src);
  // SDL writes the clipped rectangle back into dstrect, so the second blit starts again from the
  // area the caller asked for.
  if (dstrect) *dstrect = *requested;   // SDL clipped it during the failed attempt
  *result = SeamBlit(src, srcrect, dst, dstrect);
  ILogSystem.Msg(5, " . [Yandorix_Blit()] Info: lost surface was restored.\n");
  return true;
}

int Yandorix_Blit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect,
                  const Yandorix_PixelCopy* copy, bool wholeCursor) {
  // A cursor background counts as restored only when RestoreBG returns 1. With wholeCursor it is
  // given NULL and restores the cursor whatever the area.
  bool restored = ICursor && ICursor->RestoreBG(wholeCursor ? NULL : dstrect) == 1;
  SDL_Rect requested = {0, 0, 0, 0};
  // The request is saved before the blit, because SDL_UpperBlit rewrites dstrect with the clipped
  // area.
  if (dstrect) requested = *dstrect;
  int result = SeamBlit(src, srcrect, dst, dstrect);
  // -2 is SDL's result for a blit whose video memory was lost. The repair needs backups switched
  // on and a non-empty copy.
  if (result == -2 && Yandorix.backupsurfaces && copy && !copy->Empty() && src)
    RepairAndBlit(src, srcrect, dst, dstrect, &requested, *copy, &result);
  // The background is saved again after the drawing whenever it was restored, and always when
  // wholeCursor is set.
  if ((restored || wholeCursor) && ICursor) ICursor->CopyBG();
  return result;
}

namespace ydxfmt {

// ---------------------------------------------------------------------------------------------------
// The record codec

sStoredPixelFormat FormatOf(const SDL_PixelFormat* f) {
  // The fields are copied one by one. The colour key and alpha are taken as the format holds them,
  // and AppendImageData overrides both.
  sStoredPixelFormat r;
  r.bitsPerPixel = f->BitsPerPixel;
  r.bytesPerPixel = f->BytesPerPixel;
  r.rloss = f->Rloss;
  r.gloss = f->Gloss;
  r.bloss = f->Bloss;
  r.aloss = f->Aloss;
  r.rshift = f->Rshift;
  r.gshift = f->Gshift;
  r.bshift = f->Bshift;
  r.ashift = f->Ashift;
  r.rmask = f->Rmask;
  r.gmask = f->Gmask;
  r.bmask = f->Bmask;
  r.amask = f->Amask;
  r.colorkey = (Sint32)f->colorkey;
  r.alpha = f->alpha;
  return r;
}

static void Put32(Uint8* at, Uint32 value) {
  // Little-endian: 0x00F81F00 is written as 00 1F F8 00.
  for (int i = 0; i < 4; ++i) at[i] = (Uint8)(value >> (8 * i));
}

static Uint32 Get32(const Uint8* at) {
  return (Uint32)at[0] | ((Uint32)at[1] << 8) | ((Uint32)at[2] << 16) | ((Uint32)at[3] << 24);
}

void EncodeFormat(const sStoredPixelFormat& f, Uint8 out[kStoredFormatSize]) {
  // The zeroing covers bytes 0 to 3 and the gaps at 14 and 15 and at 37 to 39. Bits and bytes per
  // pixel sit at 4 and 5, the losses and shifts at 6 to 13, the four masks at 16 to 31, the key at
  // 32 and alpha at 36.
  std::memset(out, 0, kStoredFormatSize);   // palette word and padding
  out[4] = f.bitsPerPixel;
  out[5] = f.bytesPerPixel;
  const Uint8 small[8] = {f.rloss, f.gloss, f.bloss, f.aloss, f.rshift, f.gshift, f.bshift, f.ashift};
  std::memcpy(out + 6, small, sizeof small);
  Put32(out + 16, f.rmask);
  Put32(out + 20, f.gmask);
  Put32(out + 24, f.bmask);
  Put32(out + 28, f.amask);
  Put32(out + 32, (Uint32)f.colorkey);
  out[36] = f.alpha;
}

sStoredPixelFormat DecodeFormat(const Uint8 in[kStoredFormatSize]) {
  sStoredPixelFormat f;
  // The same offsets as EncodeFormat. The palette word and the padding are not read.
  f.bitsPerPixel = in[4];
  f.bytesPerPixel = in[5];
  f.rloss = in[6];
  f.gloss = in[7];
  f.bloss = in[8];
  f.aloss = in[9];
  f.rshift = in[10];
  f.gshift = in[11];
  f.bshift = in[12];
  f.ashift = in[13];
  f.rmask = Get32(in + 16);
  f.gmask = Get32(in + 20);
  f.bmask = Get32(in + 24);
  f.amask = Get32(in + 28);
  f.colorkey = (Sint32)Get32(in + 32);
  f.alpha = in[36];
  return f;
}

// ---------------------------------------------------------------------------------------------------
// Checks

static bool FitsPixel(Uint32 value, int bitsPerPixel) { return bitsPerPixel >= 32 || (value >> bitsPerPixel) == 0; }

bool CheckFormat(const sStoredPixelFormat& f, std::string* why) {
  // The guard against 32 bits or more in FitsPixel avoids a shift by the full width. At 16 bits
  // 0xF800 fits, but 0xFF0000 leaves 0xFF after the shift and is refused.
  int bpp = f.bitsPerPixel;
  if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) {
    *why = "unsupported bits per pixel " + std::to_string(bpp);
    return false;
  }
  if (!FitsPixel(f.rmask, bpp) || !FitsPixel(f.gmask, bpp) || !FitsPixel(f.bmask, bpp) || !FitsPixel(f.amask, bpp)) {
    *why = "channel masks wider than the pixel";
    return false;
  }
  // -1 means no key and skips the range check.
  if (f.colorkey != -1 && !FitsPixel((Uint32)f.colorkey, bpp)) {
    *why = "colour key out of range";
    return false;
  }
  return true;
}

// The reasons name the limit and the size, short enough for SDL's error text (127 characters a text).
bool StoredPitch(int width, int height, int bitsPerPixel, Uint32* pitch, std::string* why) {
  // The size text is built once and shared by every reason below.
  std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width < 1 || height < 1) {
    *why = "size " + size + " out of range";
    return false;
  }
  // The width limit is checked before any row length is computed.
  if (width > kSurfaceMaxWidth) {
    *why = "an image of " + size + " pixels is wider than the " + std::to_string((int)kSurfaceMaxWidth) +
           " pixels an SDL 1.2 surface holds";
    return false;
  }
  // Depths that are not whole bytes round up: 15 bits take 2 bytes.
  int bytesPerPixel = (bitsPerPixel + 7) / 8;
  // Rows are padded to a multiple of 4 bytes: a width of 3 at 24 bits gives 9 bytes, stored as 12.
  uint64_t rowBytes = ((uint64_t)width * (uint64_t)bytesPerPixel + 3) & ~(uint64_t)3;
  if (rowBytes > 0xFFFF) {   // SDL 1.2 keeps the pitch in 16 bits
    *why = "an image of " + size + " pixels of " + std::to_string(bytesPerPixel) + " bytes has rows of " +
           std::to_string(rowBytes) + " bytes, past the 65535 bytes an SDL 1.2 surface row holds";
    return false;
  }
  // The height is bounded only here; the width is already held under kSurfaceMaxWidth above.
  if (width > kStoredImageMaxSide || height > kStoredImageMaxSide) {
    *why = "an image of " + size + " pixels is past the library's memory limit of " +
           std::to_string((int)kStoredImageMaxSide) + " pixels a side";
    return false;
  }
  *pitch = (Uint32)rowBytes;
  return true;
}

bool StoredImageBytes(int width, int height, const sStoredPixelFormat& format, uint64_t* bytes, std::string* why) {
  Uint32 pitch = 0;
  if (!CheckFormat(format, why) || !StoredPitch(width, height, format.bitsPerPixel, &pitch, why)) return false;
  *bytes = (uint64_t)pitch * (uint64_t)height + (format.bitsPerPixel == 8 ? kStoredPaletteSize : 0);
  return true;
}

SDL_Surface* CreateSurface(int width, int height, const sStoredPixelFormat& f) {
  Uint32 pitch = 0;
  std::string why;
  if (!StoredPitch(width, height, f.bitsPerPixel, &pitch, &why)) {
    // The reason goes into SDL's error text, so a caller reports it through SDL_GetError.
    SDL_SetError("%s", why.c_str());
    return NULL;
  }
  SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, f.bitsPerPixel, f.rmask, f.gmask, f.bmask, f.amask);
  // Requiring the exact stored pitch lets CopyStoredPixels move all rows in one copy. When SDL
  // returns NULL, its own error text stands.
  if (s && (s->pitch != pitch || !s->pixels)) {
    SDL_FreeSurface(s);
    SDL_SetError("surface layout differs from the stored rows");
    return NULL;
  }
  return s;
}

// ---------------------------------------------------------------------------------------------------
// Writing stored pixels

SDL_Surface* SoftwareCopy(SDL_Surface* surface) {
  if (!surface) return NULL;
  // The copy keeps the format but drops the video-memory flag, so its pixels can be read for
  // saving.
  return SDL_ConvertSurface(surface, surface->format, surface->flags & ~SDL_HWSURFACE);
}

static void AppendPalette(const SDL_Palette* palette, std::vector<Uint8>* out) {
  size_t start = out->size();
  // The palette always takes 1024 zeroed bytes, so entries a palette lacks (or a NULL palette) are
  // stored as zeros.
  out->resize(start + kStoredPaletteSize, 0);
  int entries = palette ? std::min(palette->ncolors, 256) : 0;
  for (int i = 0; i < entries; ++i) {
    Uint8* at = &(*out)[start + 4 * (size_t)i];
    at[0] = palette->colors[i].r;
    at[1] = palette->colors[i].g;
    at[2] = palette->colors[i].b;
    at[3] = palette->colors[i].unused;
  }
}

bool AppendImageData(SDL_Surface* surface, Sint32 colorkey, Uint8 alpha, std::vector<Uint8>* out) {
  if (!surface) return false;
  sStoredPixelFormat record = FormatOf(surface->format);
  // The caller's key and alpha replace the ones the format holds.
  record.colorkey = colorkey;
  record.alpha = alpha;
  Uint32 pitch = 0;
  std::string why;
  // Nothing is stored that no reader would take back.
  if (!CheckFormat(record, &why) || !StoredPitch(surface->w, surface->h, record.bitsPerPixel, &pitch, &why)) return false;
  if (!ydxpix::LockForAccess(surface)) return false;   // also decodes an RLE surface
  Uint8 encoded[kStoredFormatSize];
  EncodeFormat(record, encoded);
  out->insert(out->end(), encoded, encoded + kStoredFormatSize);
  // Rows always go out at the software pitch readers expect, whatever this surface's pitch is.
  size_t rowBytes = std::min<size_t>(pitch, surface->pitch);
  for (int y = 0; y < surface->h; ++y) {
    const Uint8* row = static_cast<const Uint8*>(surface->pixels) + (size_t)y * surface->pitch;
    out->insert(out->end(), row, row + rowBytes);
    out->resize(out->size() + (pitch - rowBytes), 0);
  }
  ydxpix::UnlockAfterAccess(surface);
  // The palette goes after all rows, where CopyStoredPixels looks for it.
  if (surface->format->BitsPerPixel == 8) AppendPalette(surface->format->palette, out);
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Rebuilding stored pixels

void CopyStoredPixels(SDL_Surface* s, const Uint8* pixels) {
  // This relies on the pitch check in CreateSurface: s->pitch equals the stored pitch, so pitch x
  // height bytes are exactly the stored rows.
  Yandorix_memcpy(s->pixels, pixels, (size_t)s->pitch * s->h);
  if (s->format->BitsPerPixel != 8 || !s->format->palette) return;
  const Uint8* palette = pixels + (size_t)s->pitch * s->h;
  SDL_Color colors[256];
  // All 256 entries are set, including any that were stored as zeros.
  for (int i = 0; i < 256; ++i) {
    colors[i].r = palette[4 * i];
    colors[i].g = palette[4 * i + 1];
    colors[i].b = palette[4 * i + 2];
    colors[i].unused = palette[4 * i + 3];
  }
  SDL_SetColors(s, colors, 0, 256);
}

// A 24-bit copy of a 32-bit surface without alpha (the old one is freed); the old one when it fails.
static SDL_Surface* To24Bits(SDL_Surface* s) {
  // A software surface with zero masks lets SDL pick its default 24-bit layout. The blit carries
  // the colours and drops the unused alpha byte.
  SDL_Surface* narrow = SDL_CreateRGBSurface(0, s->w, s->h, 24, 0, 0, 0, 0);
  if (!narrow) return s;
  SDL_BlitSurface(s, NULL, narrow, NULL);
  SDL_FreeSurface(s);
  return narrow;
}

// The value is written into a one-pixel surface of from's format and palette, converted by SDL
// into `to`, and read back.
Uint32 TranslatePixel(const SDL_Surface* from, Uint32 value, SDL_PixelFormat* to) {
  const SDL_PixelFormat* f = from->format;
  SDL_Surface* one = SDL_CreateRGBSurface(0, 1, 1, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);
  // Without the scratch surface the result is black in `to`.
  if (!one) return SDL_MapRGB(to, 0, 0, 0);
  if (f->palette && one->format->palette) SDL_SetColors(one, f->palette->colors, 0, f->palette->ncolors);
  ydxpix::WriteUnchecked(one, 0, 0, value);
  SDL_Surface* converted = SDL_ConvertSurface(one, to, 0);
  Uint32 result = 0;
  if (converted && ydxpix::LockForAccess(converted)) {
    result = ydxpix::ReadUnchecked(converted, 0, 0);
    ydxpix::UnlockAfterAccess(converted);
  } else {
    // If conversion or locking fails, the value goes through its RGB colour instead.
    Uint8 r, g, b;
    SDL_GetRGB(value, one->format, &r, &g, &b);
    result = SDL_MapRGB(to, r, g, b);
  }
  if (converted) SDL_FreeSurface(converted);
  SDL_FreeSurface(one);
  return result;
}

SDL_Surface* DisplayCopy(SDL_Surface* s, bool perPixelAlpha) {
  SDL_Surface* converted = perPixelAlpha ? SDL_DisplayFormatAlpha(s) : SDL_DisplayFormat(s);
  if (!converted) return NULL;
  if (perPixelAlpha) {
    // Format alpha 255 on a surface with SDL_SRCALPHA is what LogAlphaBlending reports as
    // per-pixel alpha.
    converted->format->alpha = 255;
  } else if (s->flags & SDL_SRCCOLORKEY) {
    // SDL carries the key over by its colour, which misses the converted pixels where the
    // conversion rounds differently (16 to 32 bits): take the key pixel through the same conversion.
    Uint32 key = TranslatePixel(s, s->format->colorkey, converted->format);
    // The RLE request of the converted surface is kept when the key is set.
    SDL_SetColorKey(converted, SDL_SRCCOLORKEY | (converted->flags & SDL_RLEACCELOK), key);
  }
  return converted;
}

// Surface alpha and colour key of a rebuilt surface without per-pixel alpha; 32 bits become 24. The
// key is returned as a pixel value of the (possibly new) surface, -1 for none.
static SDL_Surface* ApplyStoredAlphaAndKey(SDL_Surface* s, const sStoredPixelFormat& format, bool isGL, Sint64* key) {
  Uint8 r = 0, g = 0, b = 0;
  // The key's colour is read before narrowing, while the stored value still belongs to s's format.
  if (format.colorkey != -1) SDL_GetRGB((Uint32)format.colorkey, s->format, &r, &g, &b);
  bool narrowed = s->format->BitsPerPixel == 32;
  if (narrowed) s = To24Bits(s);
  // Alpha 255 switches surface alpha off entirely.
  SDL_SetAlpha(s, format.alpha == 255 ? 0 : SDL_SRCALPHA, format.alpha);
  *key = -1;
  if (format.colorkey == -1) {
    SDL_SetColorKey(s, 0, 0);
    return s;
  }
  *key = narrowed ? SDL_MapRGB(s->format, r, g, b) : (Uint32)format.colorkey;
  // Only under OpenGL is the key set here; otherwise RebuildSurface sets it once the display
  // conversion is done.
  if (isGL) SDL_SetColorKey(s, SDL_SRCCOLORKEY, SDL_MapRGB(s->format, r, g, b));
  return s;
}

bool RebuildSurface(int width, int height, const sStoredPixelFormat& format, const Uint8* pixels,
                    const char* alphaInfoLine, sRebuilt* out, Yandorix_PixelCopy* backup) {
  SDL_Surface* s = CreateSurface(width, height, format);
  if (!s) return false;
  CopyStoredPixels(s, pixels);
  // The layout is taken before any narrowing or conversion, so keys given later by colour match
  // the stored pixels.
  out->stored.Take(s->format);
  bool perPixel = (s->flags & SDL_SRCALPHA) && s->format->Amask != 0;
  bool isGL = Yandorix.IsGL() != 0;
  // The key follows the surface through each step: the stored value, then the 24-bit value, then
  // the display value.
  Sint64 key = format.colorkey;
  if (!perPixel) s = ApplyStoredAlphaAndKey(s, format, isGL, &key);
  out->perPixelAlpha = perPixel;
  out->alpha = format.alpha;
  out->colorkey = format.colorkey;
  if (SurfaceDiffersFromScreen(s)) {
    if (perPixel && alphaInfoLine) ILogSystem.Msg(5, "%s", alphaInfoLine);
    if (SDL_Surface* converted = DisplayCopy(s, perPixel)) {
      // The key is translated from the surface about to be freed into the converted one. A 16-bit
      // 0xF81F becomes the value of (248, 0, 248) in the screen format.
      if (!perPixel && key != -1) key = TranslatePixel(s, (Uint32)key, converted->format);
      SDL_FreeSurface(s);
      s = converted;
    }
  }
  if (isGL && glSDL_SurfaceToTexture(s)) ++Yandorix_TexturesAtLoad;
  if (format.colorkey == -1) {
    // No key is marked in the format as all ones.
    s->format->colorkey = (Uint32)-1;
  } else if (!perPixel && !isGL) {
    // out->colorkey is updated to the final value only on this path; under OpenGL it keeps the
    // stored value.
    SDL_SetColorKey(s, SDL_SRCCOLORKEY, (Uint32)key);
    out->colorkey = (int)(Uint32)key;
  }
  // The backup is taken from the final surface, after conversion and key.
  if (Yandorix.backupsurfaces && backup) backup->Take(s);
  out->surface = s;
  return true;
}

// ---------------------------------------------------------------------------------------------------
// Alpha and colour-key changes

// Replaces the surface by its display-format copy; the pixel copy follows it.
static bool ReplaceForScreen(SDL_Surface** surface, Yandorix_PixelCopy* backup) {
  SDL_Surface* converted = DisplayCopy(*surface, false);
  if (!converted) return false;
  SDL_FreeSurface(*surface);
  *surface = converted;
  // The copy is taken again only when it already holds pixels, that is, when backups were in use.
  if (backup && !backup->Empty()) backup->Take(converted);
  return true;
}

void ChangeAlpha(SDL_Surface** surface, int oldAlpha, int alpha, const char* className, Yandorix_PixelCopy* backup) {
  if (!surface || !*surface) return;
  // Opaque switches surface alpha off, with the value 0.
  SDL_SetAlpha(*surface, alpha == 255 ? 0 : SDL_SRCALPHA, (Uint8)(alpha == 255 ? 0 : alpha));
  // Only moving between opaque and translucent counts: 255 to 128 crosses, but 128 to 64 does not.
  bool crosses = (oldAlpha == 255) != (alpha == 255);
  SDL_Surface* screen = Yandorix.screen;
  // Conversion happens only on a video-memory screen outside OpenGL.
  if (!crosses || !screen || !(screen->flags & SDL_HWSURFACE) || Yandorix.IsGL()) return;
  if (ReplaceForScreen(surface, backup))
    ILogSystem.Msg(2, " . [%s::SetAlpha(%d)] Warning: on-the-fly surface conversion. It may affect to the performance.\n",
                   className, alpha);
}

void ChangeColorKey(SDL_Surface** surface, int key, bool perPixelAlpha, const char* className,
                    Yandorix_PixelCopy* backup) {
  if (!surface || !*surface) return;
  // A per-pixel surface gets no key, but under OpenGL it is still converted and uploaded again
  // below.
  if (!perPixelAlpha) {
    if (key == -1) SDL_SetColorKey(*surface, 0, 0);
    else SDL_SetColorKey(*surface, SDL_SRCCOLORKEY, (Uint32)key);
  }
  if (!Yandorix.screen || !Yandorix.IsGL()) return;
  if (!ReplaceForScreen(surface, backup)) return;
  // The replaced surface is uploaded again, since its texture belongs to the freed one.
  glSDL_SurfaceToTexture(*surface);
  ILogSystem.Msg(2, " . [%s::SetColorKey(%d)] Warning: on-the-fly surface conversion. It may affect to the performance.\n",
                 className, key);
}

}  // namespace ydxfmt
