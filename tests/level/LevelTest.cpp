// Helpers of the level and TMX tests; the encoders (base64, zlib, gzip) are the tile engine tests' own.
#include "LevelTest.h"
#include "../tileengine/EngineTest.cpp"

namespace level_test {

// Reads row by row and packs each pixel as r<<24 | g<<16 | b<<8 | a whatever the surface's format,
// so opaque red gives 0xFF0000FF; a null surface gives an empty vector.
std::vector<Uint32> PixelsOf(SDL_Surface* surface) {
  std::vector<Uint32> pixels;
  if (!surface) return pixels;
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y)
    for (int x = 0; x < surface->w; ++x) {
      // Rows are stepped by pitch rather than by w times BytesPerPixel, because rows can be
      // padded.
      const Uint8* at =
          static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
      Uint32 value = 0;
      // `value` starts at zero, so a 3-byte pixel leaves its top byte clear.
      memcpy(&value, at, surface->format->BytesPerPixel);  // little-endian host
      Uint8 r, g, b, a;
      SDL_GetRGBA(value, surface->format, &r, &g, &b, &a);
      pixels.push_back((Uint32)r << 24 | (Uint32)g << 16 | (Uint32)b << 8 | a);
    }
  SDL_UnlockSurface(surface);
  return pixels;
}

// A failed save only returns from this helper; the calling test goes on unless it checks for a
// fatal failure.
void WriteTilesetPNG(const std::string& path, int cols, int rows, int tw, int th) {
  Surface image = qbte_test::TilesetImage(cols, rows, tw, th);
  ASSERT_EQ(IImage->SavePNG(path.c_str(), image.get(), -1), 0) << path;
}

// Maps that are not a cQBTE_MapBase give an empty vector; others give their cells row by row, so a
// 2 x 2 map gives (0,0), (1,0), (0,1), (1,1).
std::vector<Sint32> CellsOf(const cQBTE_MapData* map) {
  std::vector<Sint32> cells;
  const cQBTE_MapBase* base = dynamic_cast<const cQBTE_MapBase*>(map);
  if (!base) return cells;
  for (int row = 0; row < base->GetHeight(); ++row)
    for (int column = 0; column < base->GetWidth(); ++column) cells.push_back(base->GetCell(column, row));
  return cells;
}

// Every cell of the 2 x 2 layer holds `cell`, the name attribute is left out when `name` is null,
// and `extraAttributes` must not be null because it feeds a %s.
std::string LevelElement(const char* name, int cell, const char* extraAttributes) {
  char text[1024];
  snprintf(text, sizeof text,
           "<qbse_level version=\"1.10\" %s%s%s %s>"
           "<tileset gid=\"1\" name=\"tiles\" source=\"tiles.png\" tilewidth=\"32\" tileheight=\"32\" colorkey=\"-1\" "
           "alphavalue=\"255\"/>"
           "<layer id=\"0\" name=\"ground\" status=\"41\" parallax_ratio=\"1\" position_x=\"0\" position_y=\"0\" "
           "speed_x=\"0\" speed_y=\"0\"><mapdata type=\"base\" width=\"2\" height=\"2\" cellwidth=\"32\" "
           "cellheight=\"32\">%d,%d,%d,%d</mapdata></layer></qbse_level>",
           name ? "name=\"" : "", name ? name : "", name ? "\"" : "", extraAttributes, cell, cell, cell, cell);
  return text;
}

size_t Count(const std::string& in, const std::string& text) {
  size_t count = 0;
  // Searching again from at + 1 counts overlapping matches, so "aa" is found twice in "aaa".
  for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++count;
  return count;
}

}  // namespace level_test
