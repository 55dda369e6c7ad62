// Level files: loading a "qbse_level" document into a tile engine and saving an engine as one, with
// the tilesets stored beside the document. A tileset keeps its source as the document names it
// (relative to the level's directory), so saving where it was loaded from never nests directories.
#include "QBTE_Level.h"
#include "QBTE_Shared.h"
#include "QBTE_TileEngine.h"
#include <algorithm>
#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <vector>

namespace {

const char kRoot[] = "qbse_level";
const Uint32 kKnownFlags = 0x1FF;
const Uint32 kNeedsReadyMap = QBTE_UPDATE | QBTE_UPDATECELLS | QBTE_RENDER | QBTE_SMOOTHSCROLL;

const char* Shown(const char* text) { return text ? text : ""; }

const size_t kBlockNameLength = 31;

// The block a tileset's new tiles wait in while its own block is still the one the level's document
// names: always the same for one tileset, so an interrupted save neither renames the tileset nor leaves
// more than one such block behind.
const char kStagingMark[] = "~new";
const size_t kStagingMarkLength = sizeof kStagingMark - 1;

std::string StagingName(const std::string& own) {
  size_t keep = std::min(own.size(), kBlockNameLength - kStagingMarkLength);
  while (keep > 0 && keep < own.size() && (own[keep] & 0xC0) == 0x80) --keep;   // whole UTF-8 characters
  return own.substr(0, keep) + kStagingMark;
}

// A tileset's own name, also when a document names its staging block (a save was interrupted).
std::string OwnNameOf(const std::string& name) {
  bool staged = name.size() > kStagingMarkLength &&
                name.compare(name.size() - kStagingMarkLength, kStagingMarkLength, kStagingMark) == 0;
  return staged ? name.substr(0, name.size() - kStagingMarkLength) : name;
}

// ---------------------------------------------------------------------------------------------------
// Loading

// Keeps the archives a load or save goes into open until it ends: its many opens of them share one
// handle, and one read-only Warning when another process writes one.
class HeldArchives {
 public:
  HeldArchives() = default;
  ~HeldArchives() {
    for (int handle : handles) IStuffDPF->Close(handle);
  }
  void Hold(const std::string& archive) {
    int handle = FileExists(archive.c_str()) ? IStuffDPF->Open(archive.c_str()) : 0;
    if (handle > 0) handles.push_back(handle);
  }

 private:
  HeldArchives(const HeldArchives&) = delete;
  HeldArchives& operator=(const HeldArchives&) = delete;
  std::vector<int> handles;
};

// Points at the level element to load: 1, or the refusal (-4, -5, -6).
int SelectLevelElement(int xml, const char* levelName) {
  if (!Yandorix.XMLNodePointTo(xml, 1, kRoot)) return -4;
  const char* name = NULL;
  if (!levelName) return QBTE_ReadText(xml, "name", &name) ? 1 : -6;
  do {
    if (QBTE_IsElement(xml, kRoot) && QBTE_ReadText(xml, "name", &name) && strcmp(name, levelName) == 0) return 1;
  } while (Yandorix.XMLNodeNext(xml));
  return -5;
}

void LogRefusal(cQBTE_TileEngine* engine, int result, const char* file, const char* levelName) {
  int level = engine->GetInfoLevel();
  if (result == -4)
    ILogSystem.Msg(level, " [QBTE] Error: '%s' can not be loaded as a level: it has no 'qbse_level' element.\n", file);
  else if (result == -5)
    ILogSystem.Msg(level, " [QBTE] Error: '%s' can not be loaded as a level: it has no level named '%s'.\n", file,
                   Shown(levelName));
  else
    ILogSystem.Msg(level, " [QBTE] Error: '%s' can not be loaded as a level: its level element has no name.\n", file);
}

void ReadLevelHead(cQBTE_TileEngine* engine, int xml) {
  const char* text = NULL;
  if (QBTE_ReadText(xml, "creation_date", &text)) CopyBounded(engine->GetCreationDate(), text, 32);
  if (QBTE_ReadText(xml, "modification_date", &text)) CopyBounded(engine->GetModificationDate(), text, 32);
  int x = 0, w = 0, y = 0, h = 0;
  Yandorix.XMLAttributeGet(xml, "viewport_x", &x);
  Yandorix.XMLAttributeGet(xml, "viewport_width", &w);
  Yandorix.XMLAttributeGet(xml, "viewport_y", &y);
  Yandorix.XMLAttributeGet(xml, "viewport_height", &h);
  SDL_Rect view;
  view.x = (Sint16)QBTE_Clamp(x, -32768, 32767);
  view.y = (Sint16)QBTE_Clamp(y, -32768, 32767);
  view.w = (Uint16)QBTE_Clamp(w, 0, 65535);
  view.h = (Uint16)QBTE_Clamp(h, 0, 65535);
  engine->SetViewport(&view);
}

// An image tileset with its tile size, colour key and alpha from the element; its first ID, or -1.
int LoadImageTileset(cQBTE_TileEngine* engine, int xml, const std::string& path, const char* tileName, int gid) {
  int tileWidth = 0, tileHeight = 0, colorKey = -1, alpha = 255;
  Yandorix.XMLAttributeGet(xml, "tilewidth", &tileWidth);
  Yandorix.XMLAttributeGet(xml, "tileheight", &tileHeight);
  Yandorix.XMLAttributeGet(xml, "colorkey", &colorKey);
  Yandorix.XMLAttributeGet(xml, "alphavalue", &alpha);
  if (tileWidth < 1 || tileHeight < 1) {
    ILogSystem.Msg(engine->GetInfoLevel(), " [QBTE] Warning: tileset '%s' has no valid tile size (%dx%d)\n", tileName,
                   tileWidth, tileHeight);
    return -1;
  }
  int first = engine->LoadTilesetImage(path.c_str(), tileName, tileWidth, tileHeight, gid);
  if (first > 0) {
    Yandorix_CTile* tile = engine->GetTilesetTile((Uint32)first);
    tile->SetColorKey(colorKey);
    if (alpha >= 0 && alpha <= 255) tile->SetAlpha(alpha);  // 256 stands for per-pixel alpha
  }
  return first;
}

// One "tileset" element; true when its tileset is loaded.
bool LoadLevelTileset(cQBTE_TileEngine* engine, int xml, const std::string& directory) {
  int gid = 0;
  const char *name = NULL, *source = NULL;
  if (!Yandorix.XMLAttributeGet(xml, "gid", &gid) || gid < 1 || !QBTE_ReadText(xml, "name", &name) ||
      !QBTE_ReadText(xml, "source", &source)) {
    ILogSystem.Msg(engine->GetInfoLevel(),
                   " [QBTE] Warning: a tileset element without a valid gid, name or source was passed over\n");
    return false;
  }
  char tileName[32];
  CopyBounded(tileName, name, (int)sizeof tileName);
  std::string path = directory + source;
  bool image = QBTE_IsImageSource(source);
  int first = image ? LoadImageTileset(engine, xml, path, tileName, gid)
                    : engine->LoadTilesetDPF(path.c_str(), tileName, gid);
  if (first <= 0) return false;
  if (!image) engine->GetTilesetTile((Uint32)first)->SetName(OwnNameOf(tileName).c_str());
  engine->GetTilesetAt(engine->FindTileset((Uint32)first))->resourceControl = 2;
  engine->SetTilesetSource((Uint32)first, source);  // as the document names it, not the joined path
  return true;
}

QBTE_Counts LoadLevelTilesets(cQBTE_TileEngine* engine, int xml, const std::string& directory) {
  QBTE_Counts counts;
  if (!Yandorix.XMLNodeChild(xml)) return counts;
  do {
    if (!QBTE_IsElement(xml, "tileset")) continue;
    ++counts.total;
    if (LoadLevelTileset(engine, xml, directory)) ++counts.loaded;
  } while (Yandorix.XMLNodeNext(xml));
  Yandorix.XMLNodeParent(xml);
  return counts;
}

// What the "mapdata" children of a layer element put in place.
struct PlacedMaps {
  bool base = false;
  bool custom = false;
};

// A base map takes the layer; a custom map placed before it is detached (not deleted) and added on
// top of it. When the custom map does not fit, the base map goes and the custom map stays.
bool PlaceBaseMap(cQBTE_TileEngine* engine, int id, cQBTE_MapData* map, bool customPlaced) {
  sQBTE_Layer* layer = engine->GetLayer(id);
  cQBTE_MapData* waiting = customPlaced ? layer->mapData : NULL;
  if (waiting) {
    layer->mapData = NULL;
    layer->ready = 0;
    layer->flags = 0;
  }
  if (!engine->SetLayerMapData(id, map)) {
    delete map;
    if (waiting) engine->SetLayerMapData(id, waiting);
    return false;
  }
  if (waiting && !engine->AddCustomMapData(id, waiting)) {
    engine->SetLayerMapData(id, NULL);  // deletes the base map: the layer's maps are the engine's
    engine->SetLayerMapData(id, waiting);
    return false;
  }
  return true;
}

bool PlaceCustomMap(cQBTE_TileEngine* engine, int id, cQBTE_MapData* map, bool basePlaced) {
  int placed = basePlaced ? engine->AddCustomMapData(id, map) : engine->SetLayerMapData(id, map);
  if (!placed) delete map;
  return placed != 0;
}

// One "mapdata" child; the pointed element stays where it was whatever the map's reader does.
void LoadMapElement(cQBTE_TileEngine* engine, int xml, int id, PlacedMaps* placed) {
  const char* type = NULL;
  if (!QBTE_ReadText(xml, "type", &type)) return;
  bool isBase = strcmp(type, "base") == 0;
  if (isBase ? placed->base : placed->custom) return;  // one map of each kind
  int infoLevel = engine->GetInfoLevel();
  cQBTE_MapData* map = engine->FindMapDataFactory(type, 0, 0);
  if (!map) {
    ILogSystem.Msg(infoLevel, " [QBTE] Warning: handler for parsing layer ID '%d' mapdata type '%s' was not found.\n",
                   id, type);
    return;
  }
  std::string typeName(type);  // the reader may change the document the text lives in
  Yandorix.XMLNodeStore(xml);
  int read = map->LoadXML(xml, 0);
  Yandorix.XMLNodeRestore(xml);
  if (!read) {
    ILogSystem.Msg(infoLevel,
                   " [QBTE] Warning: it was not possible to parse mapdata type '%s' found in layer ID '%d'\n",
                   typeName.c_str(), id);
    engine->GetLayer(id)->flags = 0;
    delete map;
    return;
  }
  engine->GetLayer(id)->resourceControl = 2;
  if (isBase)
    placed->base = PlaceBaseMap(engine, id, map, placed->custom);
  else
    placed->custom = PlaceCustomMap(engine, id, map, placed->base);
}

PlacedMaps LoadLayerMaps(cQBTE_TileEngine* engine, int xml, int id) {
  PlacedMaps placed;
  if (!Yandorix.XMLNodeChild(xml)) {
    ILogSystem.Msg(engine->GetInfoLevel(),
                   " [QBTE] Warning: 'mapdata' subnode was not found while parsing layer ID '%d'\n", id);
    return placed;
  }
  do {
    if (QBTE_IsElement(xml, "mapdata")) LoadMapElement(engine, xml, id, &placed);
  } while (!(placed.base && placed.custom) && Yandorix.XMLNodeNext(xml));
  Yandorix.XMLNodeParent(xml);
  return placed;
}

// The layer's attributes in the order they are taken: a layer skipped on a later one keeps the
// earlier ones. False when one that must be there is missing.
bool ReadLayerAttributes(cQBTE_TileEngine* engine, int xml, int id, int* status) {
  sQBTE_Layer* layer = engine->GetLayer(id);
  const char* name = NULL;
  if (!QBTE_ReadText(xml, "name", &name)) return false;
  engine->SetLayerName(id, name);
  if (!Yandorix.XMLAttributeGet(xml, "status", status)) return false;
  float ratio = 0.0f, x = 0.0f, y = 0.0f, speedX = 0.0f, speedY = 0.0f;
  if (!QBTE_ReadDecimal(xml, "parallax_ratio", &ratio)) return false;
  layer->parallaxRatio = ratio;
  if (!QBTE_ReadDecimal(xml, "position_x", &x) || !QBTE_ReadDecimal(xml, "position_y", &y)) return false;
  QBTE_PlaceLayer(layer, x, y);
  if (!QBTE_ReadDecimal(xml, "speed_x", &speedX) || !QBTE_ReadDecimal(xml, "speed_y", &speedY)) return false;
  layer->speedX = speedX;
  layer->speedY = speedY;
  int gridColor = 0, alpha = 255;
  Yandorix.XMLAttributeGet(xml, "gridcolor", &gridColor);
  Yandorix.XMLAttributeGet(xml, "alphavalue", &alpha);
  layer->gridColor = (Uint32)gridColor;
  layer->alpha = QBTE_Clamp(alpha, 0, 255);
  return true;
}

// One "layer" element; true when a map of it was placed.
bool LoadLevelLayer(cQBTE_TileEngine* engine, int xml) {
  int infoLevel = engine->GetInfoLevel();
  int id = -1, status = 0;
  bool hasId = Yandorix.XMLAttributeGet(xml, "id", &id) != 0;
  if (!hasId || !engine->GetLayer(id) || engine->GetLayer(id)->mapData) {
    ILogSystem.Msg(infoLevel,
                   " [QBTE] Warning: a layer element was passed over (its ID is missing, beyond the layer "
                   "slots or taken)\n");
    return false;
  }
  if (!ReadLayerAttributes(engine, xml, id, &status)) {
    ILogSystem.Msg(infoLevel, " [QBTE] Warning: layer element with ID '%d' misses one of its attributes\n", id);
    return false;
  }
  PlacedMaps placed = LoadLayerMaps(engine, xml, id);
  sQBTE_Layer* layer = engine->GetLayer(id);
  if (!layer->mapData) return false;
  ILogSystem.Msg(infoLevel, " [QBTE] Info: mapdata for layer '%s' with ID '%d' loaded:\n", layer->name, id);
  layer->mapData->Info(-1, (char)infoLevel);
  if (placed.base && layer->ready) {
    QBTE_SetLoadedFlags(layer, (Uint32)status);
    ILogSystem.Msg(infoLevel, "         . Layer is ready\n");
  } else {
    layer->flags = 0;
    ILogSystem.Msg(infoLevel, "         . Layer was disabled as it is not ready\n");
  }
  return true;
}

QBTE_Counts LoadLevelLayers(cQBTE_TileEngine* engine, int xml) {
  QBTE_Counts counts;
  if (!Yandorix.XMLNodeChild(xml)) return counts;
  do {
    if (!QBTE_IsElement(xml, "layer")) continue;
    ++counts.total;
    if (LoadLevelLayer(engine, xml)) ++counts.loaded;
  } while (Yandorix.XMLNodeNext(xml));
  Yandorix.XMLNodeParent(xml);
  return counts;
}

}  // namespace

int LoadLevel(cQBTE_TileEngine* engine, const char* file, const char* archive, const char* levelName) {
  if (!engine || !engine->GetLevelName()) return -1;
  if (!file) return -2;
  HeldArchives held;
  if (archive) held.Hold(archive);
  QBTE_XMLDocument document(archive ? Yandorix.XMLOpen(archive, file) : Yandorix.XMLOpen(file));
  if (!document.IsOpen()) return -3;  // the XML interface logged why
  int xml = document.Handle();
  int selected = SelectLevelElement(xml, levelName);
  if (selected < 0) {
    LogRefusal(engine, selected, archive ? archive : file, levelName);
    return selected;
  }
  const char* name = NULL;
  QBTE_ReadText(xml, "name", &name);
  CopyBounded(engine->GetLevelName(), name, 32);
  int infoLevel = engine->GetInfoLevel();
  ILogSystem.Msg(infoLevel, "\n [QBTE] Info: trying to load '%s' level from '%s'%s\n", engine->GetLevelName(),
                 (PathBaseName(file) + ".qbm").c_str(), archive ? " stored in a DPF..." : "...");
  ReadLevelHead(engine, xml);
  QBTE_Counts tilesets = LoadLevelTilesets(engine, xml, PathDirectory(archive ? archive : file));
  QBTE_Counts layers = LoadLevelLayers(engine, xml);
  if (tilesets.loaded == tilesets.total && layers.loaded == layers.total) {
    ILogSystem.Msg(infoLevel, " [QBTE] Info: '%s' level successfully loaded.\n\n", engine->GetLevelName());
    return 1;
  }
  ILogSystem.Msg(infoLevel, " [QBTE] Warning: some resources could not be loaded: tileset %d/%d and layers %d/%d\n\n",
                 tilesets.loaded, tilesets.total, layers.loaded, layers.total);
  return 0;
}

// ---------------------------------------------------------------------------------------------------
// Saving

namespace {

// Where a level goes: the directory its tileset sources are relative to, the file written (the level
// file, or the archive holding it) and, in an archive, the block's name.
struct LevelPlace {
  std::string directory;
  std::string path;
  std::string block;
  bool inArchive;
};

LevelPlace PlaceOf(const char* file, const char* archive) {
  LevelPlace place;
  place.inArchive = archive != NULL;
  const char* home = archive ? archive : file;
  place.directory = PathDirectory(home);
  place.path = place.directory + PathBaseName(home) + (archive ? ".dpf" : ".qbm");
  if (archive) place.block = PathBaseName(file) + ".qbm";
  return place;
}

enum StoreKind { kInArchive, kAsBMP, kAsPNG };

const size_t kFileNameLength = 255;

struct TilesetPlan {
  const sQBTE_Tileset* tileset;
  std::string source;    // as the document names it
  StoreKind kind;
  bool ownSource;        // the tileset came from its source (not the default one the engine names)
  std::string block;     // in an archive: the block the document names
  std::string staged;    // in an archive: the new pixels, under this name until the document names them
  std::string leftover;  // in an archive: a staging block to drop once the document no longer names it
  bool unstored;         // in an archive: the pixels could not be stored (the document notes it)
  bool storedOwn;        // in an archive: this save put the block `block` there
  bool imageWritten;     // an image: this save wrote the file
  const std::string& Named() const { return staged.empty() ? block : staged; }
};

// How every tileset is stored; false (nothing planned) when one has a source that cannot be.
bool PlanTilesets(cQBTE_TileEngine* engine, const LevelPlace& place, const char* archive,
                  std::vector<TilesetPlan>* plans) {
  for (int index = 0; index < engine->GetTilesetCount(); ++index) {
    const sQBTE_Tileset* tileset = engine->GetTilesetAt(index);
    const char* source = tileset->source ? tileset->source : QBTE_TILESET_DEFAULT_SOURCE;
    TilesetPlan plan = {tileset, source, kAsPNG, true, "", "", "", false, false, false};
    if (MatchExtension(source, ".dpf")) {
      plan.kind = kInArchive;
    } else if (MatchExtension(source, ".bmp")) {
      plan.kind = kAsBMP;
    } else if (MatchExtension(source, ".png")) {
      plan.kind = kAsPNG;
    } else if (strcmp(source, QBTE_TILESET_DEFAULT_SOURCE) == 0) {
      plan.kind = place.inArchive ? kInArchive : kAsPNG;
      plan.source = place.inArchive ? PathBaseName(archive) + ".dpf" : FileNameFrom(tileset->tile->GetName()) + ".png";
      plan.ownSource = false;
    } else {
      return false;
    }
    plans->push_back(plan);
  }
  return true;
}

std::string BlockKey(const std::string& archive, const std::string& name) { return archive + '\0' + name; }

// The archive holds a "TILE2" block of that name.
bool TilesetBlockExists(const std::string& archive, const std::string& name) {
  if (name.size() > kBlockNameLength || !FileExists(archive.c_str())) return false;
  int dpf = IStuffDPF->Open(archive.c_str());
  if (dpf <= 0) return false;
  DPF_BlockData block;
  memset(&block, 0, sizeof block);
  strcpy(block.name, name.c_str());
  strcpy(block.type, "TILE2");
  bool found = IStuffDPF->Search(dpf, &block) == 1;
  IStuffDPF->Close(dpf);
  return found;
}

// The tile saved as the "TILE2" block `name`, whatever its own name.
bool SaveTileAs(Yandorix_CTile* tile, const std::string& archive, const std::string& name) {
  std::string own = Shown(tile->GetName());
  tile->SetName(name.c_str());
  int stored = tile->Save(archive.c_str(), "TILE2");
  tile->SetName(own.c_str());
  return stored > 0;
}

// Two "TILE2" blocks hold the same tiles. The screen position stored with them (bytes 8 to 15) is where a
// tileset was drawn last, which says nothing about the tiles.
bool SameTiles(const std::string& archive, const std::string& one, const std::string& other) {
  int dpf = IStuffDPF->Open(archive.c_str());
  if (dpf <= 0) return false;
  DPF_BlockData a, b;
  int sizeA = IStuffDPF->LoadBlock(dpf, "TILE2", one.c_str(), &a);
  int sizeB = IStuffDPF->LoadBlock(dpf, "TILE2", other.c_str(), &b);
  bool same = a.data && b.data && sizeA == sizeB && sizeA >= 16 && memcmp(a.data, b.data, 8) == 0 &&
              memcmp(a.data + 16, b.data + 16, (size_t)sizeA - 16) == 0;
  IStuffDPF->FreeBlock(&a);
  IStuffDPF->FreeBlock(&b);
  IStuffDPF->Close(dpf);
  return same;
}

// Opens the document a save replaces: the level file, or the level's block in its archive; 0 when there
// is none.
int OpenPreviousDocument(const LevelPlace& place) {
  if (!FileExists(place.path.c_str())) return 0;
  if (!place.inArchive) return Yandorix.XMLOpen(place.path.c_str());
  int dpf = IStuffDPF->Open(place.path.c_str());
  if (dpf <= 0) return 0;
  DPF_BlockData block;
  memset(&block, 0, sizeof block);
  strcpy(block.type, "FILE");
  bool found = place.block.size() < sizeof block.name && CopyBounded(block.name, place.block.c_str(), 32) &&
               IStuffDPF->Search(dpf, &block) == 1;
  int xml = found ? Yandorix.XMLOpen(dpf, place.block.c_str()) : 0;
  IStuffDPF->Close(dpf);
  return xml;
}

// Counts the level elements at the top of a document and points at the first one named `name` (true),
// or, when none is, at the first level (false).
bool PointAtLevel(int xml, const char* name, int* levels) {
  *levels = 0;
  bool found = false;
  if (!Yandorix.XMLNodeFirst(xml)) return false;
  do {
    if (!QBTE_IsElement(xml, kRoot)) continue;
    const char* text = NULL;
    bool match = !found && QBTE_ReadText(xml, "name", &text) && strcmp(text, name) == 0;
    if (match || (!found && *levels == 0)) Yandorix.XMLNodeStore(xml);
    found = found || match;
    ++*levels;
  } while (Yandorix.XMLNodeNext(xml));
  if (*levels) Yandorix.XMLNodeRestore(xml);
  return found;
}

// The tileset files and blocks the pointed level element names (`blocks`: the blocks exactly as named).
// A tileset's own block is its level's also while the document names its staging block.
void CollectOwnNames(int xml, const std::string& directory, QBTE_TilesetNames* names, std::set<std::string>* blocks) {
  if (!Yandorix.XMLNodeChild(xml)) return;
  do {
    const char *source = NULL, *name = NULL;
    if (!QBTE_IsElement(xml, "tileset") || !QBTE_ReadText(xml, "source", &source)) continue;
    if (QBTE_IsImageSource(source)) {
      names->owned.insert(directory + source);
    } else if (QBTE_ReadText(xml, "name", &name)) {
      blocks->insert(BlockKey(directory + source, name));
      names->owned.insert(BlockKey(directory + source, name));
      names->owned.insert(BlockKey(directory + source, OwnNameOf(name)));
    }
  } while (Yandorix.XMLNodeNext(xml));
  Yandorix.XMLNodeParent(xml);
}

struct SaveState {
  cQBTE_TileEngine* engine;
  LevelPlace place;
  const char* name;
  std::string now;
  std::vector<TilesetPlan> plans;
  QBTE_TilesetNames names;
  std::set<std::string> namedBlocks;  // the tileset blocks the replaced document names
  bool inPlace;      // the level is one of several in its document and is written again where it is
  bool hasPrevious;  // a document of this level is there: a save that cannot store its tiles keeps it
};

// What the document being replaced says: whether the level is written in place among others (or the
// document is refused: several levels, none of this name), and which tileset files and blocks it owns.
bool ReadPreviousDocument(SaveState* save) {
  save->inPlace = false;
  QBTE_XMLDocument previous(OpenPreviousDocument(save->place));
  int levels = 0;
  save->hasPrevious = previous.IsOpen();
  if (!previous.IsOpen()) return true;
  bool named = PointAtLevel(previous.Handle(), save->name, &levels);
  if (levels > 1 && !named) {
    ILogSystem.Msg(save->engine->GetInfoLevel(), " [QBTE] Error: '%s' level was not saved to '%s': it holds %d levels "
                   "and none is named so, and a level is never dropped to make room.\n", save->name,
                   save->place.path.c_str(), levels);
    return false;
  }
  if (levels) CollectOwnNames(previous.Handle(), save->place.directory, &save->names, &save->namedBlocks);
  save->inPlace = levels > 1;
  return true;
}

// Gives every tileset the file or block its pixels go to (see QBTE_NameOfItsOwn); false, after logging,
// when a tileset finds none.
bool NameTilesets(SaveState* save) {
  const std::string& directory = save->place.directory;
  for (TilesetPlan& plan : save->plans) {
    std::string wanted, chosen;
    Yandorix_CTile* tile = plan.tileset->tile;
    if (plan.kind == kInArchive) {
      std::string archive = directory + plan.source;
      wanted = OwnNameOf(Shown(tile->GetName()));
      chosen = plan.block = QBTE_NameOfItsOwn(
          wanted, "", kBlockNameLength, plan.ownSource, &save->names,
          [&](const std::string& name) { return BlockKey(archive, name); },
          [&](const std::string& name) { return TilesetBlockExists(archive, name); });
    } else {
      size_t dot = plan.source.rfind('.');
      wanted = plan.source;
      chosen = plan.source = QBTE_NameOfItsOwn(
          wanted.substr(0, dot), wanted.substr(dot), kFileNameLength, plan.ownSource, &save->names,
          [&](const std::string& name) { return directory + name; },
          [&](const std::string& name) { return FileExists((directory + name).c_str()) != 0; },
          [&](const std::string& name) { return QBTE_ImageHolds(directory + name, tile); });
    }
    if (chosen.empty()) {
      ILogSystem.Msg(save->engine->GetInfoLevel(), " [QBTE] Error: '%s' tileset with ID '%d' finds no name of its own "
                     "beside '%s'\n", Shown(plan.tileset->tile->GetName()), (int)plan.tileset->firstGid, wanted.c_str());
      return false;
    }
    if (chosen != wanted) QBTE_NoteOwnName(save->engine, plan.tileset, wanted, chosen);
  }
  return true;
}

// Stores a tileset as its own block. While the replaced document names that block, the new tiles wait
// in the tileset's staging block until the document names them (dropped at once when they equal the old
// ones); a staging block that document does not name is what an interrupted save left, and goes first.
// When the document names the staging block (a save was interrupted), the own block is no document's:
// it takes the new tiles at once and the staging block goes once the new document is written. False
// when nothing could be stored; the blocks the document names then stay as they were.
bool StoreTilesetBlock(SaveState* save, TilesetPlan* plan) {
  std::string archive = save->place.directory + plan->source;
  const char* where = archive.c_str();
  Yandorix_CTile* tile = plan->tileset->tile;
  std::string staging = StagingName(plan->block);
  bool ownNamed = save->namedBlocks.count(BlockKey(archive, plan->block)) != 0;
  bool stagingNamed = save->namedBlocks.count(BlockKey(archive, staging)) != 0;
  bool ownThere = TilesetBlockExists(archive, plan->block);
  if (!ownThere || (stagingNamed && !ownNamed)) {
    if (ownThere) DeleteTilesetBlock(where, plan->block.c_str());   // stale: no document names it
    plan->storedOwn = SaveTileAs(tile, archive, plan->block);
    if (plan->storedOwn && stagingNamed) plan->leftover = staging;
    return plan->storedOwn;
  }
  if (stagingNamed) return false;   // the document names both: neither may change
  if (TilesetBlockExists(archive, staging)) DeleteTilesetBlock(where, staging.c_str());
  if (!SaveTileAs(tile, archive, staging)) return false;
  if (SameTiles(archive, staging, plan->block))
    DeleteTilesetBlock(where, staging.c_str());
  else
    plan->staged = staging;
  return true;
}

// Drops what this save stored before it stopped, so that the archives and the folder hold what the
// previous document names and nothing of a save that did not happen.
void UndoStoredPixels(SaveState* save) {
  for (TilesetPlan& plan : save->plans) {
    std::string target = save->place.directory + plan.source;
    if (!plan.staged.empty()) DeleteTilesetBlock(target.c_str(), plan.staged.c_str());
    if (plan.storedOwn) DeleteTilesetBlock(target.c_str(), plan.block.c_str());
    if (plan.imageWritten) remove(target.c_str());
    plan.staged.clear();
    plan.leftover.clear();
    plan.storedOwn = plan.imageWritten = false;
  }
}

// Writes every tileset's pixels where its plan says. False when the save stops: an image could not be
// written, or a tileset could not be stored while there is a previous document to keep; what this save
// stored is dropped again.
bool StorePixels(SaveState* save) {
  int infoLevel = save->engine->GetInfoLevel();
  for (TilesetPlan& plan : save->plans) {
    Yandorix_CTile* tile = plan.tileset->tile;
    std::string path = save->place.directory + plan.source;
    if (plan.kind == kInArchive) {
      plan.unstored = !StoreTilesetBlock(save, &plan);
      if (!plan.unstored) continue;
      ILogSystem.Msg(infoLevel, " [QBTE] Warning: can not save '%s' tileset with ID '%d' into the DPF '%s'\n",
                     Shown(tile->GetName()), (int)plan.tileset->firstGid, plan.source.c_str());
      if (!save->hasPrevious) continue;
    } else if (FileExists(path.c_str())) {
      continue;
    } else if (QBTE_SaveTilesetImage(tile, path, plan.kind == kAsBMP)) {
      plan.imageWritten = true;
      continue;
    } else {
      ILogSystem.Msg(infoLevel, " [QBTE] Error: can not save '%s' tileset with ID '%d' into the image '%s'\n",
                     Shown(tile->GetName()), (int)plan.tileset->firstGid, path.c_str());
    }
    UndoStoredPixels(save);
    return false;
  }
  return true;
}

bool WriteLevelHead(cQBTE_TileEngine* engine, int xml, const char* levelName, const std::string& now) {
  const SDL_Rect* view = engine->GetViewport();
  return QBTE_Written({Yandorix.XMLCommentSet(xml, QBTE_DocumentComment),
                       Yandorix.XMLAttributeSet(xml, "version", QBTE_VERSION),
                       Yandorix.XMLAttributeSet(xml, "name", levelName),
                       Yandorix.XMLAttributeSet(xml, "creation_date", engine->GetCreationDate()),
                       Yandorix.XMLAttributeSet(xml, "modification_date", now.c_str()),
                       Yandorix.XMLAttributeSet(xml, "viewport_x", (int)view->x),
                       Yandorix.XMLAttributeSet(xml, "viewport_width", (int)view->w),
                       Yandorix.XMLAttributeSet(xml, "viewport_y", (int)view->y),
                       Yandorix.XMLAttributeSet(xml, "viewport_height", (int)view->h)});
}

bool WriteLevelLayer(int xml, int id, const sQBTE_Layer* layer) {
  bool written = QBTE_Written({Yandorix.XMLNodeCreate(xml, "layer"), Yandorix.XMLAttributeSet(xml, "id", id),
                               Yandorix.XMLAttributeSet(xml, "name", layer->name),
                               Yandorix.XMLAttributeSet(xml, "status", (int)layer->flags),
                               Yandorix.XMLAttributeSet(xml, "parallax_ratio", layer->parallaxRatio),
                               Yandorix.XMLAttributeSet(xml, "position_x", layer->posX),
                               Yandorix.XMLAttributeSet(xml, "position_y", layer->posY),
                               Yandorix.XMLAttributeSet(xml, "speed_x", layer->speedX),
                               Yandorix.XMLAttributeSet(xml, "speed_y", layer->speedY),
                               Yandorix.XMLAttributeSet(xml, "gridcolor", (int)layer->gridColor),
                               Yandorix.XMLAttributeSet(xml, "alphavalue", layer->alpha)});
  if (!written) return false;
  Yandorix.XMLNodeStore(xml);
  layer->mapData->SaveXML(xml, 0);
  Yandorix.XMLNodeRestore(xml);
  return Yandorix.XMLNodeParent(xml) == 1;
}

bool WriteLevelLayers(cQBTE_TileEngine* engine, int xml) {
  for (int id = 0; engine->GetLayer(id); ++id) {
    const sQBTE_Layer* layer = engine->GetLayer(id);
    if (layer->mapData && !WriteLevelLayer(xml, id, layer)) return false;
  }
  return true;
}

// The note is best effort: an archive path a comment cannot hold ("--") leaves the element bare.
void NoteUnstoredTileset(int xml, int number, const TilesetPlan& plan, const std::string& archive) {
  std::string element = "error_msg_" + std::to_string(number);
  std::string comment = std::string("Tileset '") + Shown(plan.tileset->tile->GetName()) + "' with ID '" +
                        std::to_string((int)plan.tileset->firstGid) + "' could not be saved into the DPF '" + archive +
                        "'";
  Yandorix.XMLNodeCreate(xml, element.c_str());
  Yandorix.XMLCommentSet(xml, comment.c_str());
  Yandorix.XMLNodeParent(xml);
}

// The "tileset" elements; false when the document refused a part of one.
bool WriteLevelTilesets(const SaveState& save, int xml) {
  int issues = 0;
  for (const TilesetPlan& plan : save.plans) {
    Yandorix_CTile* tile = plan.tileset->tile;
    bool image = plan.kind != kInArchive;
    int tileWidth = 0, tileHeight = 0;
    tile->GetOffset(&tileWidth, &tileHeight);
    bool written = QBTE_Written({Yandorix.XMLNodeCreate(xml, "tileset"),
                                 Yandorix.XMLAttributeSet(xml, "gid", (int)plan.tileset->firstGid),
                                 Yandorix.XMLAttributeSet(xml, "name", image ? Shown(tile->GetName()) : plan.Named().c_str()),
                                 Yandorix.XMLAttributeSet(xml, "source", plan.source.c_str())}) &&
                   (!image || QBTE_Written({Yandorix.XMLAttributeSet(xml, "tilewidth", tileWidth),
                                            Yandorix.XMLAttributeSet(xml, "tileheight", tileHeight),
                                            Yandorix.XMLAttributeSet(xml, "colorkey", tile->GetColorKey()),
                                            Yandorix.XMLAttributeSet(xml, "alphavalue", tile->GetAlpha())}));
    if (!written) return false;
    if (plan.unstored) NoteUnstoredTileset(xml, ++issues, plan, save.place.directory + plan.source);
    if (Yandorix.XMLNodeParent(xml) != 1) return false;
  }
  return true;
}

// The document the level is written into, up to its tilesets: a new one, or the one it replaces with
// the level's element emptied and written again in its place; 0 when it cannot be had or refused a part.
int StartLevelDocument(const SaveState& save) {
  int xml = save.inPlace ? OpenPreviousDocument(save.place) : Yandorix.XMLCreate(kRoot);
  int levels = 0;
  bool started = xml > 0 && (!save.inPlace || PointAtLevel(xml, save.name, &levels));
  if (started && save.inPlace) {
    while (Yandorix.XMLNodeChild(xml)) Yandorix.XMLNodeRemove(xml);
    while (Yandorix.XMLCommentRemove(xml)) {
    }
    while (Yandorix.XMLTextRemove(xml)) {
    }
  }
  if (started && WriteLevelHead(save.engine, xml, save.name, save.now) && WriteLevelLayers(save.engine, xml))
    return xml;
  if (xml > 0) Yandorix.XMLClose(xml);
  return 0;
}

// The tilesets, as their plans name them now, and the document saved; false when it could not be.
bool FinishLevelDocument(const SaveState& save, int xml) {
  if (!WriteLevelTilesets(save, xml)) return false;
  return (save.place.inArchive ? Yandorix.XMLSave(xml, save.place.path.c_str(), save.place.block.c_str())
                               : Yandorix.XMLSave(xml, save.place.path.c_str())) > 0;
}

// The document names every tileset only by texts the XML interface takes (tried on a scratch document),
// so that nothing is stored for a level whose document would be refused.
bool TilesetElementsAccepted(const SaveState& save) {
  QBTE_XMLDocument scratch(Yandorix.XMLCreate(kRoot));
  return scratch.IsOpen() && WriteLevelTilesets(save, scratch.Handle());
}

// Brings the tilesets that wait under a staging name back to their own block, now that the document
// names the staging blocks: the old block goes, the new tiles are stored under its name, the document is
// written once more and only then do the staging blocks go. Every step leaves a document whose blocks are
// there; a tileset that cannot be brought back stays under its staging name, which the document gives.
void SettleStagedTilesets(SaveState* save) {
  bool moved = false;
  for (TilesetPlan& plan : save->plans) {
    std::string archive = save->place.directory + plan.source;
    if (!plan.leftover.empty()) DeleteTilesetBlock(archive.c_str(), plan.leftover.c_str());
    plan.leftover.clear();
    if (plan.staged.empty()) continue;
    if (DeleteTilesetBlock(archive.c_str(), plan.block.c_str()) && SaveTileAs(plan.tileset->tile, archive, plan.block)) {
      plan.leftover = plan.staged;
      plan.staged.clear();
      moved = true;
    }
  }
  bool written = false;
  if (moved) {
    QBTE_XMLDocument document(StartLevelDocument(*save));
    written = document.IsOpen() && FinishLevelDocument(*save, document.Handle());
  }
  for (TilesetPlan& plan : save->plans) {
    std::string archive = save->place.directory + plan.source;
    if (written && !plan.leftover.empty()) DeleteTilesetBlock(archive.c_str(), plan.leftover.c_str());
    std::string kept = !plan.staged.empty() ? plan.staged : written ? "" : plan.leftover;
    if (!kept.empty())
      ILogSystem.Msg(save->engine->GetInfoLevel(), " [QBTE] Warning: '%s' tileset with ID '%d' stays in the DPF '%s' "
                     "as block '%s'\n", Shown(plan.tileset->tile->GetName()), (int)plan.tileset->firstGid,
                     archive.c_str(), kept.c_str());
  }
}

}  // namespace

int SaveLevel(cQBTE_TileEngine* engine, const char* file, const char* archive, const char* levelName) {
  if (!engine || !engine->GetLevelName()) return -1;
  if (!file) return -2;
  SaveState save;
  save.engine = engine;
  save.place = PlaceOf(file, archive);
  if (!PlanTilesets(engine, save.place, archive, &save.plans)) return -3;
  save.name = levelName ? levelName : engine->GetLevelName();
  save.now = NowText();
  int infoLevel = engine->GetInfoLevel();
  const char* path = save.place.path.c_str();
  HeldArchives held;
  if (save.place.inArchive) held.Hold(save.place.path);
  for (const TilesetPlan& plan : save.plans)
    if (plan.kind == kInArchive) held.Hold(save.place.directory + plan.source);
  if (!ReadPreviousDocument(&save)) return -4;
  if (!NameTilesets(&save)) return -5;
  // Nothing is stored for a document that would be refused: it is built (tilesets tried apart) before
  // any pixels go out, and a previous document is replaced only by a complete new one.
  QBTE_XMLDocument document(StartLevelDocument(save));
  if (!document.IsOpen() || !TilesetElementsAccepted(save)) {
    ILogSystem.Msg(infoLevel, " [QBTE] Error: '%s' level could not be saved to '%s'.\n", save.name, path);
    return -4;
  }
  if (!StorePixels(&save)) {
    for (const TilesetPlan& plan : save.plans)
      if (plan.unstored) {
        ILogSystem.Msg(infoLevel, " [QBTE] Error: '%s' level was not saved to '%s': a tileset could not be stored, "
                       "so the level saved before is kept.\n", save.name, path);
        return 0;
      }
    return -5;
  }
  errno = 0;
  if (!FinishLevelDocument(save, document.Handle())) {
    int reason = errno;
    UndoStoredPixels(&save);
    if (reason && !save.place.inArchive)   // an archive's own lines said why
      ILogSystem.Msg(infoLevel, " [QBTE] Error: '%s' level could not be saved to '%s': %s.\n", save.name, path,
                     strerror(reason));
    else
      ILogSystem.Msg(infoLevel, " [QBTE] Error: '%s' level could not be saved to '%s'.\n", save.name, path);
    return -4;
  }
  SettleStagedTilesets(&save);
  CopyBounded(engine->GetModificationDate(), save.now.c_str(), 32);
  for (const TilesetPlan& plan : save.plans)
    if (plan.unstored) {
      ILogSystem.Msg(infoLevel, " [QBTE] Info: '%s' level saved to '%s' but some issues were detected.\n", save.name,
                     path);
      return 0;
    }
  ILogSystem.Msg(infoLevel, " [QBTE] Info: '%s' level successfully saved to '%s'.\n", save.name, path);
  return 1;
}

// ---------------------------------------------------------------------------------------------------
// Shared with the TMX import and export

QBTE_XMLDocument::~QBTE_XMLDocument() {
  if (handle > 0) Yandorix.XMLClose(handle);
}

const char QBTE_DocumentComment[] = "Quembrook TileEngine - Yandorix SDK";

bool QBTE_Written(std::initializer_list<int> results) {
  for (int result : results)
    if (result != 1) return false;
  return true;
}

bool QBTE_IsElement(int xml, const char* name) {
  const char* element = Yandorix.XMLNodeGetName(xml);
  return element && strcmp(element, name) == 0;
}

bool QBTE_ReadText(int xml, const char* name, const char** value) {
  *value = NULL;
  return Yandorix.XMLAttributeGet(xml, name, value) && *value;
}

bool QBTE_IsImageSource(const char* source) { return MatchExtension(source, ".png") || MatchExtension(source, ".bmp"); }

bool QBTE_ToFloat(double number, float* value) {
  if (!isfinite(number) || fabs(number) > 3.4e38) return false;
  *value = (float)number;
  return true;
}

int QBTE_ReadDecimal(int xml, const char* name, float* value) {
  double number = 0.0;
  return Yandorix.XMLAttributeGet(xml, name, &number) && QBTE_ToFloat(number, value);
}

int QBTE_Clamp(long long value, int low, int high) { return value < low ? low : (value > high ? high : (int)value); }

void QBTE_PlaceLayer(sQBTE_Layer* layer, float x, float y) {
  layer->posX = layer->curX = layer->prevX = layer->renderX = x;
  layer->posY = layer->curY = layer->prevY = layer->renderY = y;
  layer->snap = 1;
}

void QBTE_SetLoadedFlags(sQBTE_Layer* layer, Uint32 status) {
  Uint32 flags = status & kKnownFlags;
  layer->flags = layer->ready ? flags : flags & ~kNeedsReadyMap;
  layer->lastTick = 0;
}

int QBTE_SaveTilesetImage(Yandorix_CTile* tile, const std::string& path, bool asBMP) {
  SDL_Surface* surface = tile ? tile->GetSurface() : NULL;
  if (!surface || !IImage) return 0;
  Yandorix.MakeDirectory(path.c_str());
  int colorKey = tile->GetColorKey();
  if (colorKey != -1) tile->SetColorKey(-1);
  surface = tile->GetSurface();  // a key change may replace the surface
  int written = asBMP ? IImage->SaveBMP(path.c_str(), surface) == 1 : IImage->SavePNG(path.c_str(), surface, -1) == 0;
  if (colorKey != -1) tile->SetColorKey(colorKey);
  return written;
}

namespace {

// Every pixel of `file` read through the tile's own pixel format equals the tile's: what a save of the
// tile would write (a depth below 24 bits is widened when written and narrowed here again).
bool SamePixels(SDL_Surface* mine, SDL_Surface* file) {
  if (mine->w != file->w || mine->h != file->h) return false;
  bool same = SDL_LockSurface(mine) == 0;
  if (!same) return false;
  if (SDL_LockSurface(file) != 0) {
    SDL_UnlockSurface(mine);
    return false;
  }
  int mineBytes = mine->format->BytesPerPixel, fileBytes = file->format->BytesPerPixel;
  for (int y = 0; same && y < mine->h; ++y)
    for (int x = 0; same && x < mine->w; ++x) {
      Uint32 a = 0, b = 0;
      memcpy(&a, (Uint8*)mine->pixels + y * mine->pitch + x * mineBytes, (size_t)mineBytes);
      memcpy(&b, (Uint8*)file->pixels + y * file->pitch + x * fileBytes, (size_t)fileBytes);
      Uint8 r1, g1, b1, a1, r2, g2, b2, a2;
      SDL_GetRGBA(a, mine->format, &r1, &g1, &b1, &a1);
      SDL_GetRGBA(b, file->format, &r2, &g2, &b2, &a2);
      SDL_GetRGBA(SDL_MapRGBA(mine->format, r2, g2, b2, a2), mine->format, &r2, &g2, &b2, &a2);
      same = r1 == r2 && g1 == g2 && b1 == b2 && a1 == a2;
    }
  SDL_UnlockSurface(file);
  SDL_UnlockSurface(mine);
  return same;
}

}  // namespace

bool QBTE_ImageHolds(const std::string& path, Yandorix_CTile* tile) {
  SDL_Surface* mine = tile ? tile->GetSurface() : NULL;
  if (!mine || !IImage) return false;
  Yandorix.SurfaceAutomaticConversion(0);   // the file's pixels as they are, not in the screen's format
  SDL_Surface* file = IImage->LoadIMG(path.c_str());
  Yandorix.SurfaceAutomaticConversion(1);
  bool same = file && SamePixels(mine, file);
  if (file) SDL_FreeSurface(file);
  return same;
}

std::string QBTE_NameOfItsOwn(const std::string& stem, const std::string& ending, size_t longest, bool ownFirst,
                              QBTE_TilesetNames* names, const std::function<std::string(const std::string&)>& key,
                              const std::function<bool(const std::string&)>& exists,
                              const std::function<bool(const std::string&)>& reusable) {
  for (int number = 1; number <= 1000; ++number) {
    std::string suffix = number == 1 ? "" : "-" + std::to_string(number);
    if (suffix.size() + ending.size() >= longest) break;
    std::vector<char> cut(longest - suffix.size() - ending.size() + 1);
    CopyBounded(cut.data(), stem.c_str(), (int)cut.size());
    std::string name = cut.data() + suffix + ending;
    std::string claim = key(name);
    if (names->claimed.count(claim)) continue;
    if ((number == 1 && ownFirst) || !exists(name) || (names->owned.count(claim) && (!reusable || reusable(name)))) {
      names->claimed.insert(claim);
      return name;
    }
  }
  return std::string();
}

void QBTE_NoteOwnName(cQBTE_TileEngine* engine, const sQBTE_Tileset* tileset, const std::string& wanted,
                      const std::string& chosen) {
  const char* tileName = tileset->tile->GetName();
  ILogSystem.Msg(engine->GetInfoLevel(), " [QBTE] Warning: '%s' holds another tileset, so '%s' tileset with ID '%d' is "
                 "saved as '%s'\n", wanted.c_str(), tileName ? tileName : "", (int)tileset->firstGid, chosen.c_str());
}
