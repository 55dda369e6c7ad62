// Maps of the tile engine: the abstract map and the built-in "base" map with its cell grid, its
// drawing of one tile per cell and its CSV and base64 (optionally compressed) forms in XML elements.
// A map read from a file changes only when the whole read succeeded.
#include "QBTE_MapData.h"
#include "QBTE_MapDecode.h"
#include "QBTE_Shared.h"
#include "QBTE_TileEngine.h"
#include <ctype.h>
#include <stdlib.h>
#include <string.h>
#include <new>

namespace {

// Log level of every warning and error the map code here writes; Info takes its level from its
// caller instead.
const int kMapLogLevel = 2;

// Commas and the four whitespace characters both divide CSV fields, so "1,2 3" and "1, 2,3" read
// the same three values.
bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// One CSV field as the runtime's strtoul with base 0 reads it on a 32-bit system: optional sign,
// 0x/0X hexadecimal, leading 0 octal, else decimal; overflow gives 0xFFFFFFFF. The rest of the
// field is passed over.
Uint32 ReadField(const char** at) {
  const char* p = *at;
  bool negative = false;
  // The sign is consumed here and applied only at the end, as a negation modulo 2^32: "-1" gives
  // 0xFFFFFFFF and "-0" gives 0.
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  unsigned base = 10;
  // "0x" is a hexadecimal prefix only when a hex digit follows; "0xg" falls to the octal branch,
  // reads the 0 and stops at 'x', giving 0.
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && isxdigit((unsigned char)p[2])) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    // The leading 0 is not skipped: it is read as an ordinary digit, so "017" gives 15 and "08"
    // stops at the 8 and gives 0.
    base = 8;
  }
  Uint64 value = 0;
  bool overflow = false;
  for (;; ++p) {
    unsigned digit;
    if (*p >= '0' && *p <= '9') digit = (unsigned)(*p - '0');
    else if (*p >= 'a' && *p <= 'f') digit = (unsigned)(*p - 'a' + 10);
    else if (*p >= 'A' && *p <= 'F') digit = (unsigned)(*p - 'A' + 10);
    else break;
    // A hex letter or digit that is too large for the base ends the number; "12a" in decimal gives
    // 12, and the rest of the field is skipped below.
    if (digit >= base) break;
    value = value * base + digit;
    // Pinning the value at 0xFFFFFFFF keeps the next multiplication far below the 64-bit range,
    // however many digits follow.
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  while (*p && !IsSeparator(*p)) ++p;
  *at = p;
  if (overflow) return 0xFFFFFFFFu;
  return negative ? (Uint32)(0u - (Uint32)value) : (Uint32)value;
}

// Writes the decimal digits with no terminator and returns the position just past them, so the
// caller needs room for up to ten characters. The do-while makes 0 write "0". Digits are gathered
// least significant first and then copied out in reverse.
char* AppendUnsigned(char* to, Uint32 value) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = (char)('0' + value % 10);
    value /= 10;
  } while (value);
  while (count) *to++ = digits[--count];
  return to;
}

#if SDL_BYTEORDER != SDL_LIL_ENDIAN
// Builds the value from four bytes, lowest first. Only big-endian hosts need it, because
// little-endian ones copy the bytes directly.
Sint32 ReadLittleEndian(const unsigned char* at) {
  return (Sint32)((Uint32)at[0] | (Uint32)at[1] << 8 | (Uint32)at[2] << 16 | (Uint32)at[3] << 24);
}
#endif

}  // namespace

// The product is taken in long long, so two int sides cannot overflow it. Both sides must be at
// least 1, and the total cell count is checked as well as each side.
int QBTE_MapSizeAllowed(long long rows, long long columns) {
  return rows >= 1 && columns >= 1 && rows <= QBTE_MAX_MAP_SIDE && columns <= QBTE_MAX_MAP_SIDE &&
         rows * columns <= QBTE_MAX_MAP_CELLS;
}

// A null map is never drawable. Unlike QBTE_MapSizeAllowed, this also checks the cell size in
// pixels but not the total cell count.
int QBTE_MapDrawable(const cQBTE_MapData* map) {
  if (!map) return 0;
  int cw = map->GetCellWidth(), ch = map->GetCellHeight(), w = map->GetWidth(), h = map->GetHeight();
  return cw >= 1 && ch >= 1 && cw <= QBTE_MAX_CELL_SIZE && ch <= QBTE_MAX_CELL_SIZE && w >= 1 && h >= 1 &&
         w <= QBTE_MAX_MAP_SIDE && h <= QBTE_MAX_MAP_SIDE;
}

// The message prints columns before rows, as in "40x30" for 30 rows of 40 columns.
static void LogSizeRefused(long long rows, long long columns) {
  ILogSystem.Msg(kMapLogLevel,
                 " [QBTE] Error: a map of %lldx%lld cells is beyond the engine's limits (%d cells per side, %d cells "
                 "in all).\n", columns, rows, QBTE_MAX_MAP_SIDE, QBTE_MAX_MAP_CELLS);
}

// ---------------------------------------------------------------------------------------------------
// The abstract map

cQBTE_MapData::cQBTE_MapData() : cellWidth(0), cellHeight(0), width(0), height(0) { SetType("empty"); }

// Clears the sizes and the type name, so a map that is used after destruction reports nothing
// drawable.
cQBTE_MapData::~cQBTE_MapData() {
  cellWidth = cellHeight = width = height = 0;
  type[0] = '\0';
}

// The copy is bounded by the size of the type buffer.
void cQBTE_MapData::SetType(const char* name) { CopyBounded(type, name, (int)sizeof type); }

// ---------------------------------------------------------------------------------------------------
// The base map: construction and cells

cQBTE_MapBase::cQBTE_MapBase() : cells(NULL) { SetType("base"); }

// A non-positive side, a refused size or a failed allocation leaves the map without cells (width
// and height 0) instead of failing the construction.
cQBTE_MapBase::cQBTE_MapBase(int rows, int columns) : cells(NULL) {
  SetType("base");
  if (rows <= 0 || columns <= 0) return;
  if (!QBTE_MapSizeAllowed(rows, columns)) {
    LogSizeRefused(rows, columns);
    return;
  }
  if (Sint32** table = Alloc2D(rows, columns)) {
    // table[0] is the start of one contiguous block holding every row, so a single memset zeroes
    // the whole grid.
    memset(table[0], 0, (size_t)rows * (size_t)columns * sizeof(Sint32));
    AdoptCells(table, rows, columns);
  }
}

cQBTE_MapBase::~cQBTE_MapBase() { FreeCells(); }

// Returns NULL only when the object itself cannot be allocated; a map whose size was refused still
// comes back, only without cells.
cQBTE_MapData* CreateMapBase(int rows, int columns) { return new (std::nothrow) cQBTE_MapBase(rows, columns); }

// Builds one row-pointer table over one contiguous value block. Both are given at least one
// element, so a 0-row or 0-column map still owns a block. The values are left uninitialised, and
// the caller owns the result.
Sint32** cQBTE_MapBase::Alloc2D(int rows, int columns) {
  if (rows < 0 || columns < 0) return NULL;
  // The block hangs from the first row pointer even for an empty map, so Free2D always finds it.
  Sint32** table = new (std::nothrow) Sint32*[rows > 0 ? rows : 1];
  if (!table) return NULL;
  size_t count = (size_t)rows * (size_t)columns;
  Sint32* block = new (std::nothrow) Sint32[count > 0 ? count : 1];
  if (!block) {
    delete[] table;
    return NULL;
  }
  table[0] = block;
  // Row r starts r*columns values into the block; row 0 was set above.
  for (int row = 1; row < rows; ++row) table[row] = block + (size_t)row * (size_t)columns;
  return table;
}

// The block is reached through table[0], which is why Alloc2D always sets it. A null table is
// ignored.
void cQBTE_MapBase::Free2D(Sint32** table) {
  if (!table) return;
  delete[] table[0];
  delete[] table;
}

// Takes ownership of `table` and frees the previous grid unless it is the same one. The cell size
// in pixels is left unchanged.
void cQBTE_MapBase::AdoptCells(Sint32** table, int rows, int columns) {
  if (table != cells) Free2D(cells);
  cells = table;
  height = rows;
  width = columns;
}

// Works only on a map without cells. Unlike the constructor, zero sides are accepted here and give
// an empty grid. Negative fill values become 0, so cells start in 0..32767.
int cQBTE_MapBase::CreateCells(int rows, int columns, short value) {
  if (cells) return 0;
  if (rows < 0 || columns < 0 || rows > QBTE_MAX_MAP_SIDE || columns > QBTE_MAX_MAP_SIDE ||
      (long long)rows * columns > QBTE_MAX_MAP_CELLS) {
    LogSizeRefused(rows, columns);
    return 0;
  }
  Sint32** table = Alloc2D(rows, columns);
  if (!table) return 0;
  AdoptCells(table, rows, columns);
  if (rows && columns) {
    Sint32 fill = value < 0 ? 0 : value;
    Sint32* block = cells[0];
    for (size_t i = 0, count = (size_t)rows * (size_t)columns; i < count; ++i) block[i] = fill;
  }
  return 1;
}

int cQBTE_MapBase::FillCells(int row, int column, short value) {
  if (!cells || width == 0 || height == 0) return 0;
  // Below -1 counts as every row (column); beyond the map as one past its end, which matches nothing.
  row = row < -1 ? -1 : (row > height ? height : row);
  column = column < -1 ? -1 : (column > width ? width : column);
  Sint32 fill = value < 0 ? 0 : value;
  for (int r = 0; r < height; ++r) {
    if (row != -1 && row != r) continue;
    for (int c = 0; c < width; ++c)
      if (column == -1 || column == c) cells[r][c] = fill;
  }
  return 1;
}

// Copies the cells and the cell size into `other`. When `other` has no cells, a grid of this size
// is made for it; otherwise its size must already match. Copying onto itself succeeds without
// doing anything.
int cQBTE_MapBase::CopyCellsTo(cQBTE_MapBase* other) {
  if (!cells || width == 0 || height == 0 || !other) return 0;
  if (other == this) return 1;
  if (other->cells && (other->width != width || other->height != height)) return 0;
  if (!other->cells) {
    Sint32** table = Alloc2D(height, width);
    if (!table) return 0;
    other->AdoptCells(table, height, width);
  }
  // Both grids are single contiguous blocks of equal size, so one memcpy copies every row.
  memcpy(other->cells[0], cells[0], (size_t)width * (size_t)height * sizeof(Sint32));
  other->cellWidth = cellWidth;
  other->cellHeight = cellHeight;
  return 1;
}

// Returns 0 when there were no cells. The cell size in pixels is kept.
int cQBTE_MapBase::FreeCells() {
  if (!cells) return 0;
  Free2D(cells);
  cells = NULL;
  width = height = 0;
  return 1;
}

// Takes the column first. Outside the map, or with no cells, it gives 0, which cannot be told
// apart from an empty cell.
Sint32 cQBTE_MapBase::GetCell(int column, int row) const {
  if (!cells || column < 0 || row < 0 || column >= width || row >= height) return 0;
  return cells[row][column];
}

// Unlike FillCells, the value is stored as given, negative values included.
int cQBTE_MapBase::SetCell(int column, int row, Sint32 value) {
  if (!cells || column < 0 || row < 0 || column >= width || row >= height) return 0;
  cells[row][column] = value;
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// The base map: what the engine calls

int cQBTE_MapBase::IsReady() {
  // A derived class that keeps this slot answers for itself by its type name.
  if (strcmp(type, "base") != 0) return 1;
  // A base map is ready once it has cells and both its map size and cell size are within the
  // drawable limits.
  return cells && QBTE_MapDrawable(this);
}

int cQBTE_MapBase::Info(char ready, char level) {
  if (!cells) return 0;
  ILogSystem.Msg(level, "         . Map type 'base' - Map size %dx%d - Cell size %dx%d", width, height, cellWidth,
                 cellHeight);
  // A `ready` with its top bit set, such as -1, ends the line without the tileset status; any
  // other nonzero value prints "yes".
  if ((unsigned char)ready & 0x80)
    ILogSystem.Msg(level, "\n");
  else
    ILogSystem.Msg(level, " - Tilesets ready: %s\n", ready ? "yes" : "no");
  return 1;
}

int cQBTE_MapBase::UpdateCell(int column, int row, cQBTE_TileEngine*, int, int) {
  // A base map has nothing to update per cell. The result only says whether the cell lies inside a
  // map with cells.
  return cells && column >= 0 && row >= 0 && column < width && row < height;
}

int cQBTE_MapBase::DrawCell(int column, int row, int x, int y, cQBTE_TileEngine* engine, int alpha) {
  if (!cells || !engine || column < 0 || row < 0 || column >= width || row >= height) return 0;
  SDL_Surface* target = engine->GetRenderTarget();
  if (!target) return 0;   // the tile would otherwise draw on the screen
  Uint32 value = (Uint32)cells[row][column];
  // A cell value of 0 is empty: nothing is drawn, but the cell counts as handled.
  if (value == 0) return 1;
  // The tileset is chosen by the cell's global ID. A value that no tileset covers is skipped and
  // still reports success.
  sQBTE_Tileset* tileset = engine->GetTilesetAt(engine->FindTileset(value));
  if (!tileset) return 1;
  Yandorix_CTile* tile = tileset->tile;
  int tileHeight = 0;
  tile->GetOffset(NULL, &tileHeight);
  int ownAlpha = -1;
  if (alpha != 255 && !engine->HoldTileAlpha(tile, alpha)) {
    int current = tile->GetAlpha();
    if (current != 256 && current != alpha) {
      ownAlpha = current;
      tile->SetAlpha(alpha);
    }
  }
  // Example: with a 32-pixel cell and a 48-pixel tile, y + 32 - 48 draws the tile 16 pixels above
  // the cell's top.
  tile->SetPosition(x, y + cellHeight - tileHeight);   // tiles stand on the bottom of their cell
  // The low 29 bits are the global ID, turned into a 1-based number within the tileset. The top
  // three bits pass to Draw unchanged: 0x80000005 with firstGid 3 draws 0x80000003.
  Uint32 number = (value & 0x1FFFFFFFu) - tileset->firstGid + 1;
  tile->Draw(target, (int)(number | (value & 0xE0000000u)));
  if (ownAlpha >= 0) tile->SetAlpha(ownAlpha);
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// The base map: XML forms

std::string cQBTE_MapBase::CellsToCSV() const {
  // Values are written unsigned, so a negative cell appears as a large number. Commas separate all
  // values, and a space follows every row, the last one too: a 2x2 grid of 1,2 over 3,4 gives "1,2
  // 3,4 ".
  std::string text;
  if (!cells || width <= 0 || height <= 0) return text;
  size_t count = (size_t)width * (size_t)height;
  text.resize(count * 11 + (size_t)height);   // ten digits and a separator per value, a blank per row
  char* to = &text[0];
  for (int row = 0; row < height; ++row) {
    const Sint32* values = cells[row];
    for (int column = 0; column < width; ++column) {
      to = AppendUnsigned(to, (Uint32)values[column]);
      if (row != height - 1 || column != width - 1) *to++ = ',';
    }
    *to++ = ' ';
  }
  text.resize((size_t)(to - &text[0]));
  return text;
}

int cQBTE_MapBase::SaveXML(int xml, int mode) {
  // Mode 1 writes a TMX "data" element and any other mode a "mapdata" element. Only a failure to
  // create the element returns 0; failed attributes do not. A map without cells writes empty text.
  if (!Yandorix.XMLNodeCreate(xml, mode == 1 ? "data" : "mapdata")) return 0;
  if (mode == 1) {
    Yandorix.XMLAttributeSet(xml, "encoding", "csv");
  } else {
    Yandorix.XMLAttributeSet(xml, "type", "base");
    Yandorix.XMLAttributeSet(xml, "width", width);
    Yandorix.XMLAttributeSet(xml, "height", height);
    Yandorix.XMLAttributeSet(xml, "cellwidth", cellWidth);
    Yandorix.XMLAttributeSet(xml, "cellheight", cellHeight);
  }
  Yandorix.XMLTextSet(xml, CellsToCSV().c_str());
  Yandorix.XMLNodeParent(xml);
  return 1;
}

static void LogShortCSV() {
  ILogSystem.Msg(kMapLogLevel, " [QBTE] Warning: 2D integer array is bigger than CSV input data\n");
}

// Reads rows*columns values in row order into a new table that the caller owns; text after the
// last needed value is ignored. A field with no digits, such as "abc", reads as 0.
Sint32** cQBTE_MapBase::ReadCSV(const char* text, int rows, int columns) {
  const char* at = text ? text : "";
  size_t total = (size_t)rows * (size_t)columns, count = 0;
  // Each value takes a character and all but the last a separator: a text too short for that is
  // refused before a large map is allocated for it.
  if (total > 0 && strlen(at) < 2 * total - 1) {
    LogShortCSV();
    return NULL;
  }
  Sint32** table = Alloc2D(rows, columns);
  if (!table) return NULL;
  Sint32* values = table[0];
  while (count < total) {
    while (IsSeparator(*at)) ++at;
    // The text ran out early; the count check below refuses it.
    if (!*at) break;
    values[count++] = (Sint32)ReadField(&at);
  }
  if (count < total) {
    LogShortCSV();
    Free2D(table);
    return NULL;
  }
  return table;
}

// The map's size is kept, and the cells are replaced only when every value was read. The result is
// readiness, not just a successful read.
int cQBTE_MapBase::LoadCellsFromCSV(const char* text) {
  if (!cells) return 0;
  Sint32** table = ReadCSV(text, height, width);
  if (!table) return 0;
  AdoptCells(table, height, width);
  return IsReady();
}

int cQBTE_MapBase::LoadCellsFromBinary(const unsigned char* bytes, size_t length) {
  if (!cells || !bytes) return 0;
  size_t count = (size_t)width * (size_t)height;
  // Each cell takes four little-endian bytes; bytes beyond width*height*4 are ignored.
  if (length < count * 4) {
    ILogSystem.Msg(kMapLogLevel,
                   " [QBTE] Warning: base64 input data is shorter than the 2D integer array (%lu of %lu bytes)\n",
                   (unsigned long)length, (unsigned long)(count * 4));
    return 0;
  }
  Sint32* values = cells[0];
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  memcpy(values, bytes, count * 4);
#else
  for (size_t i = 0; i < count; ++i) values[i] = ReadLittleEndian(bytes + i * 4);
#endif
  return IsReady();
}

int cQBTE_MapBase::LoadCellsFromBinary(const unsigned char* bytes) {
  // The caller must supply at least width*height*4 bytes, because no length is known to check
  // against.
  return LoadCellsFromBinary(bytes, (size_t)width * (size_t)height * 4);
}

// Mode 1 reads a TMX "data" element into a map that already has cells; any other mode reads a
// "mapdata" element that carries its own size.
int cQBTE_MapBase::LoadXML(int xml, int mode) { return mode == 1 ? LoadTMXElement(xml) : LoadLevelElement(xml); }

// All four attributes must be present and positive. When the map already has cells, the size must
// match them. Cells and cell size change only after the whole CSV has been read.
int cQBTE_MapBase::LoadLevelElement(int xml) {
  int columns = 0, rows = 0, newCellWidth = 0, newCellHeight = 0;
  if (!Yandorix.XMLAttributeGet(xml, "width", &columns) || !Yandorix.XMLAttributeGet(xml, "height", &rows) ||
      !Yandorix.XMLAttributeGet(xml, "cellwidth", &newCellWidth) ||
      !Yandorix.XMLAttributeGet(xml, "cellheight", &newCellHeight))
    return 0;
  if (columns <= 0 || rows <= 0 || newCellWidth <= 0 || newCellHeight <= 0) return 0;
  const char* text = Yandorix.XMLTextGet(xml);
  if (!text) return 0;
  if (!QBTE_MapSizeAllowed(rows, columns)) {
    LogSizeRefused(rows, columns);
    return 0;
  }
  if (newCellWidth > QBTE_MAX_CELL_SIZE || newCellHeight > QBTE_MAX_CELL_SIZE) {
    ILogSystem.Msg(kMapLogLevel, " [QBTE] Error: cells of %dx%d pixels are beyond the engine's limit (%d pixels a side).\n",
                   newCellWidth, newCellHeight, QBTE_MAX_CELL_SIZE);
    return 0;
  }
  if (cells && (columns != width || rows != height)) {
    ILogSystem.Msg(kMapLogLevel, " [QBTE] Warning: mapdata of %dx%d cells does not fit a map of %dx%d cells\n",
                   columns, rows, width, height);
    return 0;
  }
  Sint32** table = ReadCSV(text, rows, columns);
  if (!table) return 0;
  AdoptCells(table, rows, columns);
  cellWidth = newCellWidth;
  cellHeight = newCellHeight;
  return IsReady();
}

int cQBTE_MapBase::LoadTMXElement(int xml) {
  const char* encoding = NULL;
  if (!Yandorix.XMLAttributeGet(xml, "encoding", &encoding) || !encoding) return 0;
  const char* text = Yandorix.XMLTextGet(xml);
  if (!text) return 0;
  // A TMX element carries no size, so the grid made at construction sets it. An encoding other
  // than csv or base64 returns 0 without a log.
  if (!cells) {
    ILogSystem.Msg(kMapLogLevel, " [QBTE] Warning: TMX data can not be read into a map without cells\n");
    return 0;
  }
  if (strcmp(encoding, "csv") == 0) return LoadCellsFromCSV(text);
  if (strcmp(encoding, "base64") == 0) return LoadBase64(xml, text);
  return 0;
}

int cQBTE_MapBase::LoadBase64(int xml, const char* text) {
  // Only leading whitespace is skipped before decoding.
  text += strspn(text, " \t\r\n");   // the line break and indent Tiled writes before the data
  std::string bytes = Base64Decode(text);
  const char* compression = NULL;
  if (!Yandorix.XMLAttributeGet(xml, "compression", &compression) || !compression)
    return LoadCellsFromBinary(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  size_t inflated = 0;
  // Any compression name is tried, with width*height*4 bytes expected out. A failure is logged
  // with the name the attribute gave.
  unsigned char* buffer = InflateBuffer(bytes, width * height * 4, &inflated);
  if (!buffer) {
    ILogSystem.Msg(kMapLogLevel,
                   " [QBTE] Warning: base64 input data is compressed using '%s' which is not a supported format\n",
                   compression);
    return 0;
  }
  int result = LoadCellsFromBinary(buffer, inflated);
  free(buffer);
  return result;
}
