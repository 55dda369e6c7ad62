// Level files: a save and a load give back every field, cell and tileset pixel; a second save differs
// only in its date and rewrites no image; tileset paths stay put across load and save cycles (files
// and archives); archive storage; choosing the level by name; custom maps placed before the base map;
// layers that are skipped or not ready; every failure code, with the user's files left intact.
#include "LevelTest.h"
#include "00_Platform.h"
#include <errno.h>
#include <regex>
#include <stdlib.h>

using level_test::CellsOf;
using level_test::LevelElement;
using level_test::PixelsOf;
using level_test::WriteTilesetPNG;

namespace {

// Top bit of a cell value; BuildLevel sets it on column 2 of layer 0, so the round trip must carry
// a cell above 2^31 without losing that bit.
const Uint32 kFlipped = 0x80000000u;

// Blanks the value of every modification_date attribute so two saves can be compared as whole
// texts. The class [^"]* stops at the closing quote, so the attributes after it stay in the
// comparison.
std::string WithoutModificationDate(const std::string& text) {
  return std::regex_replace(text, std::regex("modification_date=\"[^\"]*\""), "modification_date=\"\"");
}

// A map of another type that reads the level form like the base map.
int customMapsDeleted = 0;
// Its destructor counts deletions in customMapsDeleted, which lets the custom-map test tell
// whether the loader deleted a map it had made.
class CustomMap : public cQBTE_MapBase {
 public:
  CustomMap(int rows, int columns) : cQBTE_MapBase(rows, columns) { SetType("custom"); }
  ~CustomMap() override { ++customMapsDeleted; }
};
// Factory handed to RegisterMapDataFactory; it builds a fresh CustomMap of the given size on each
// call.
cQBTE_MapData* CreateCustomMap(int rows, int columns) { return new CustomMap(rows, columns); }

// Extension the fault hooks fail on. Each test sets it before installing a hook; TearDown removes
// the hook but leaves this value.
const char* failingEnding = "";
// Fault hook that fails only opens, with EIO, of a path ending in failingEnding (MatchExtension
// ignores case). Any other operation, a null path or another extension gets 0, so it goes ahead.
int FailOpensOf(ydxplat::FaultOp op, const char* path, size_t*) {
  return op == ydxplat::kOpOpen && path && MatchExtension(path, failingEnding) ? EIO : 0;
}
// Same test as FailOpensOf but for renames, so opens and writes of the document succeed and only
// its rename fails.
int FailRenamesOf(ydxplat::FaultOp op, const char* path, size_t*) {
  return op == ydxplat::kOpRename && path && MatchExtension(path, failingEnding) ? EIO : 0;
}

class LevelFileTest : public LevelTest {
 protected:
  void TearDown() override {
    // Removed before the base teardown because an ASSERT that fails inside a test returns before
    // that test's own SetFaultHook(nullptr). A hook left behind would fail the file operations of
    // later tests.
    ydxplat::SetFaultHook(nullptr);
    LevelTest::TearDown();
  }

  // Two layers and two tilesets with something unusual in every field: a PNG tileset with a colour
  // key and alpha, a tileset made in memory (default source), flipped cells, fractional positions
  // and speeds, a grid colour with the top bit set, layer alpha, LoopX and SmoothScroll.
  void BuildLevel() {
    // Four slots: layers 0 and 2 are filled and slot 1 stays empty, which the round trip checks.
    Fresh(4);
    // 4 x 5 = 20 tiles of 32 x 32, gids 1 to 20, the range layer 0's cell formula produces.
    WriteTilesetPNG("tiles.png", 4, 5);
    ASSERT_EQ(engine->LoadTilesetImage("tiles.png", "tiles", 32, 32, 1), 1);
    Yandorix_CTile* tiles = engine->GetTilesetTile(1);
    // The key is mapped in the surface's own format, so the test compares the int GetColorKey
    // returns, not an RGB triple.
    tiles->SetColorKey((int)SDL_MapRGB(tiles->GetSurface()->format, 0x20, 0, 3));
    tiles->SetAlpha(200);
    // 4 x 4 = 16 tiles of 16 x 16 from gid 100, made in memory with no image file. The archive
    // test counts these 16 tiles, and a save writes them to made.png.
    ASSERT_EQ(AddTiles(100, 16, 16, 4, 4, "made"), 100);
    // Cell at column c, row r is (c + 6r) mod 20 + 1. For example, c = 5, r = 3 gives 23 mod 20 +
    // 1 = 4. Column 2 also carries kFlipped.
    Layer(
        0, 4, 6, 32, 32, [](int c, int r) { return (Sint32)(((c + r * 6) % 20 + 1) | (c == 2 ? kFlipped : 0)); },
        QBTE_RENDER | QBTE_UPDATE | QBTE_LOOPX | QBTE_SMOOTHSCROLL);
    // Each row holds 100, 0, 102: column 1 is empty and the other two point into the made tileset
    // (gids 100 to 115).
    Layer(
        2, 2, 3, 16, 16, [](int c, int) { return c == 1 ? 0 : 100 + c; }, QBTE_RENDER);
    engine->SetLayerName(0, "ground");
    engine->SetLayerName(2, "top");
    L(0)->parallaxRatio = 0.3f;
    // 12.345 and 1/3 have no exact binary form, so the loaded floats must equal these bit for bit,
    // not just print alike.
    L(0)->posX = 12.345f;
    L(0)->posY = 1.0f / 3.0f;
    L(0)->speedX = 1.25f;
    L(0)->speedY = -3.1f;
    // Top bit set, so a signed write or read of the grid colour would change it.
    L(0)->gridColor = 0xFF00FF10u;
    L(0)->alpha = 77;
    SDL_Rect view = {5, 6, 300, 200};
    engine->SetViewport(&view);
    engine->SetLevelName("castle");
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Round trips

TEST_F(LevelFileTest, SaveAndLoadGiveBackEveryFieldCellAndPixel) {
  BuildLevel();
  std::vector<Uint32> tilesPixels = PixelsOf(engine->GetTilesetTile(1)->GetSurface());
  std::vector<Uint32> madePixels = PixelsOf(engine->GetTilesetTile(100)->GetSurface());
  // Everything the load must give back is captured before the save, because Fresh closes this
  // engine.
  std::vector<Sint32> cells0 = CellsOf(L(0)->mapData), cells2 = CellsOf(L(2)->mapData);
  int colorKey = engine->GetTilesetTile(1)->GetColorKey();
  Uint32 flags0 = L(0)->flags;
  // Saved as castle.xml; the checks below show the file written is castle.qbm.
  ASSERT_EQ(SaveLevel(engine.get(), "castle.xml", NULL, NULL), 1);
  // Both dates come from this save and must come back unchanged from the file.
  std::string created = engine->GetCreationDate(), modified = engine->GetModificationDate();
  EXPECT_TRUE(ydxtest::FileExists("castle.qbm"));  // the extension given is replaced
  EXPECT_TRUE(ydxtest::FileExists("made.png"));    // the default source becomes the tile's name
  EXPECT_TRUE(LogHas(" [QBTE] Info: 'castle' level successfully saved to 'castle.qbm'.\n"));

  // A new engine, so every value checked below comes from castle.qbm.
  Fresh(4);
  ASSERT_EQ(LoadLevel(engine.get(), "castle.qbm", NULL, NULL), 1);
  EXPECT_TRUE(LogHas("\n [QBTE] Info: trying to load 'castle' level from 'castle.qbm'...\n"));
  EXPECT_TRUE(LogHas(" [QBTE] Info: 'castle' level successfully loaded.\n\n"));
  EXPECT_STREQ(engine->GetLevelName(), "castle");
  EXPECT_EQ(engine->GetCreationDate(), created);
  EXPECT_EQ(engine->GetModificationDate(), modified);
  const SDL_Rect* view = engine->GetViewport();
  EXPECT_EQ(view->x, 5);
  EXPECT_EQ(view->y, 6);
  EXPECT_EQ(view->w, 300);
  EXPECT_EQ(view->h, 200);

  EXPECT_STREQ(L(0)->name, "ground");
  EXPECT_EQ(L(0)->flags, flags0);
  EXPECT_EQ(L(0)->parallaxRatio, 0.3f);
  EXPECT_EQ(L(0)->posX, 12.345f);
  EXPECT_EQ(L(0)->posY, 1.0f / 3.0f);
  EXPECT_EQ(L(0)->speedX, 1.25f);
  EXPECT_EQ(L(0)->speedY, -3.1f);
  EXPECT_EQ(L(0)->gridColor, 0xFF00FF10u);
  EXPECT_EQ(L(0)->alpha, 77);
  // BuildLevel set neither field; after a load they read 2 and 1.
  EXPECT_EQ(L(0)->resourceControl, 2);
  EXPECT_EQ(L(0)->snap, 1);
  EXPECT_EQ(CellsOf(L(0)->mapData), cells0);
  EXPECT_EQ(CellsOf(L(2)->mapData), cells2);
  EXPECT_EQ(L(2)->mapData->GetCellWidth(), 16);
  EXPECT_EQ(L(2)->flags, (Uint32)QBTE_RENDER);
  // Slot 1 got no layer element and stays without a map.
  EXPECT_EQ(L(1)->mapData, nullptr);

  ASSERT_EQ(engine->GetTilesetCount(), 2);
  EXPECT_STREQ(engine->GetTilesetSource(1), "tiles.png");
  EXPECT_STREQ(engine->GetTilesetSource(100), "made.png");
  // The loaded image tileset also has resourceControl 2, like the loaded layer.
  EXPECT_EQ(engine->GetTilesetAt(0)->resourceControl, 2);
  EXPECT_EQ(engine->GetTilesetTile(1)->GetColorKey(), colorKey);
  EXPECT_EQ(engine->GetTilesetTile(1)->GetAlpha(), 200);
  int tileWidth = 0, tileHeight = 0;
  // GetOffset reports the tile size, here 16 x 16 for the made tileset.
  engine->GetTilesetTile(100)->GetOffset(&tileWidth, &tileHeight);
  EXPECT_EQ(tileWidth, 16);
  EXPECT_EQ(tileHeight, 16);
  EXPECT_EQ(PixelsOf(engine->GetTilesetTile(100)->GetSurface()), madePixels);
  engine->GetTilesetTile(1)->SetColorKey(-1);  // compare every pixel, keyed or not
  EXPECT_EQ(PixelsOf(engine->GetTilesetTile(1)->GetSurface()), tilesPixels);
}

TEST_F(LevelFileTest, SavingTwiceDiffersOnlyInTheDateAndRewritesNoImage) {
  BuildLevel();
  ASSERT_EQ(SaveLevel(engine.get(), "castle.qbm", NULL, NULL), 1);
  // Document text and image bytes after the first save; the second save must match them.
  std::string first = ydxtest::ReadFile("castle.qbm"), image = ydxtest::ReadFile("made.png");
  ASSERT_EQ(SaveLevel(engine.get(), "castle.qbm", NULL, NULL), 1);
  // The date is the only part of the document allowed to change between two saves of one level.
  EXPECT_EQ(WithoutModificationDate(ydxtest::ReadFile("castle.qbm")), WithoutModificationDate(first));
  EXPECT_EQ(ydxtest::ReadFile("made.png"), image);
  // An image changed since is not written over either: the tileset made in memory, whose pixels it no
  // longer holds, gets an image of its own.
  ydxtest::WriteFile("made.png", "changed by the user");
  ASSERT_EQ(SaveLevel(engine.get(), "castle.qbm", NULL, NULL), 1);
  EXPECT_EQ(ydxtest::ReadFile("made.png"), "changed by the user");
  // made-2.png holds the same bytes the first save wrote to made.png.
  EXPECT_EQ(ydxtest::ReadFile("made-2.png"), image);
  // Decimals are written so they read back as they were.
  EXPECT_NE(first.find("position_x=\"12.345\""), std::string::npos);
  // The document carries this comment line, which kWrittenBefore also has.
  EXPECT_NE(first.find("<!--Quembrook TileEngine - Yandorix SDK-->"), std::string::npos);
}

// A level as the library wrote it before element texts were kept as written (over a 2-tile tiles.png):
// it loads to the same level, also with its cells laid out by hand over indented lines or after a
// comment, and is saved the same again.
const char kWrittenBefore[] = R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<qbse_level version="1.10" name="cave" creation_date="Sun Dec 13 07:02:14 2026" modification_date="Sun Dec 13 07:02:14 2026" viewport_x="10" viewport_width="300" viewport_y="20" viewport_height="200">
    <!--Quembrook TileEngine - Yandorix SDK-->
    <layer id="1" name="ground" status="40" parallax_ratio="0" position_x="0" position_y="0" speed_x="0" speed_y="0" gridcolor="0" alphavalue="255">
        <mapdata type="base" width="3" height="2" cellwidth="32" cellheight="32">0,1,2, 1,2,0 </mapdata>
    </layer>
    <tileset gid="1" name="tiles" source="tiles.png" tilewidth="32" tileheight="32" colorkey="-1" alphavalue="255" />
</qbse_level>
)xml";

TEST_F(LevelFileTest, ALevelWrittenBeforeLoadsTheSameAndIsSavedTheSame) {
  WriteTilesetPNG("tiles.png", 2, 1);
  // Three variants of the same level: cells split over indented lines, a comment before the cells,
  // and both. Each must give the same six cells.
  std::string indented = std::regex_replace(kWrittenBefore, std::regex("0,1,2, 1,2,0 "),
                                            "\n            0,1,2,\n            1,2,0\n        ");
  std::string commented = std::regex_replace(kWrittenBefore, std::regex("0,1,2, 1,2,0 "),
                                             "\n            <!-- rows of layer 0 -->\n            0,1,2, 1,2,0 ");
  std::string both = std::regex_replace(indented, std::regex("\n            0,1,2,"),
                                        "\n            <!-- rows -->\n            0,1,2,");
  for (const std::string& text : {std::string(kWrittenBefore), indented, commented, both}) {
    ydxtest::WriteFile("cave.qbm", text);
    Fresh(4);
    ASSERT_EQ(LoadLevel(engine.get(), "cave.qbm", NULL, NULL), 1) << text;
    EXPECT_STREQ(engine->GetLevelName(), "cave");
    EXPECT_STREQ(engine->GetCreationDate(), "Sun Dec 13 07:02:14 2026");
    const SDL_Rect* view = engine->GetViewport();
    EXPECT_TRUE(view->x == 10 && view->y == 20 && view->w == 300 && view->h == 200);
    EXPECT_STREQ(L(1)->name, "ground");
    // The element's status 40 loads as the RENDER and UPDATE flags.
    EXPECT_EQ(L(1)->flags, (Uint32)(QBTE_RENDER | QBTE_UPDATE));
    EXPECT_EQ(CellsOf(L(1)->mapData), (std::vector<Sint32>{0, 1, 2, 1, 2, 0}));
    EXPECT_STREQ(engine->GetTilesetSource(1), "tiles.png");
  }
  ydxtest::WriteFile("cave.qbm", kWrittenBefore);
  Fresh(4);
  ASSERT_EQ(LoadLevel(engine.get(), "cave.qbm", NULL, NULL), 1);
  // The level name is given as "cave" so the saved name matches the document's.
  ASSERT_EQ(SaveLevel(engine.get(), "again.qbm", NULL, "cave"), 1);
  // Apart from the date, the text written is the old document exactly: version, attribute order,
  // indentation and the one-line cell layout.
  EXPECT_EQ(WithoutModificationDate(ydxtest::ReadFile("again.qbm")), WithoutModificationDate(kWrittenBefore));
}

TEST_F(LevelFileTest, TilesetSourcesStayRelativeAcrossLoadAndSaveCycles) {
  // The maps folder must exist before tiles.png and town.qbm are written into it.
  ASSERT_EQ(Yandorix.MakeDirectory("maps/x"), 1);
  Fresh(2);
  WriteTilesetPNG("maps/tiles.png", 4, 5);
  // LevelElement names tiles.png, which lies beside the level in maps/, not beside the test's
  // working folder.
  ydxtest::WriteFile("maps/town.qbm", LevelElement("town", 3));
  for (int cycle = 0; cycle < 3; ++cycle) {
    Fresh(2);
    ASSERT_EQ(LoadLevel(engine.get(), "maps/town.qbm", NULL, NULL), 1) << cycle;
    // Each cycle loads the source as written, relative to the level's folder, never prefixed with
    // maps/.
    EXPECT_STREQ(engine->GetTilesetSource(1), "tiles.png");
    ASSERT_EQ(SaveLevel(engine.get(), "maps/town.qbm", NULL, NULL), 1);
  }
  // A source saved with its folder added would be looked for in maps/maps on the next cycle.
  EXPECT_FALSE(ydxtest::FileExists("maps/maps"));
  EXPECT_NE(ydxtest::ReadFile("maps/town.qbm").find("source=\"tiles.png\""), std::string::npos);
}

TEST_F(LevelFileTest, ArchiveTilesetSourcesStayRelativeToo) {
  ASSERT_EQ(Yandorix.MakeDirectory("maps/x"), 1);
  BuildLevel();
  // Saved into pack.dat but loaded from pack.dpf: the archive's extension is replaced as the level
  // file's is.
  ASSERT_EQ(SaveLevel(engine.get(), "town.xml", "maps/pack.dat", NULL), 1);
  for (int cycle = 0; cycle < 2; ++cycle) {
    Fresh(4);
    ASSERT_EQ(LoadLevel(engine.get(), "town.qbm", "maps/pack.dpf", NULL), 1) << cycle;
    EXPECT_TRUE(LogHas("level from 'town.qbm' stored in a DPF...\n"));
    // The source of the in-memory tileset becomes the archive's name without its folder.
    EXPECT_STREQ(engine->GetTilesetSource(100), "pack.dpf");
    ASSERT_EQ(SaveLevel(engine.get(), "town.qbm", "maps/pack.dpf", NULL), 1);
  }
  EXPECT_FALSE(ydxtest::FileExists("maps/maps"));
}

TEST_F(LevelFileTest, ArchiveHoldsTheLevelAndItsTilesetBlocks) {
  BuildLevel();
  ASSERT_EQ(SaveLevel(engine.get(), "town.xml", "pack.dat", NULL), 1);
  // A second save into the same archive under another name must replace the blocks it wrote, not
  // add to them.
  ASSERT_EQ(SaveLevel(engine.get(), "town.xml", "pack.dat", "renamed"), 1);
  EXPECT_TRUE(LogHas(" [QBTE] Info: 'renamed' level successfully saved to 'pack.dpf'.\n"));
  EXPECT_FALSE(ydxtest::FileExists("pack.dat"));
  int dpf = IStuffDPF->Open("pack.dpf");
  ASSERT_GT(dpf, 0);
  int liveFiles = 0, liveTiles = 0;
  DPF_BlockData block;
  // Only live blocks are visited, so one FILE block and one TILE2 block mean the second save's
  // blocks replaced the first's.
  for (int found = IStuffDPF->FindFirst(dpf, &block); found == 1; found = IStuffDPF->FindNext(dpf, &block)) {
    if (strcmp(block.type, "FILE") == 0 && strcmp(block.name, "town.qbm") == 0) ++liveFiles;
    if (strcmp(block.type, "TILE2") == 0 && strcmp(block.name, "made") == 0) ++liveTiles;
  }
  IStuffDPF->Close(dpf);
  EXPECT_EQ(liveFiles, 1);
  EXPECT_EQ(liveTiles, 1);
  EXPECT_TRUE(ydxtest::FileExists("tiles.png"));  // image sources stay files beside the archive

  Fresh(4);
  ASSERT_EQ(LoadLevel(engine.get(), "town.qbm", "pack.dpf", NULL), 1);
  EXPECT_STREQ(engine->GetLevelName(), "renamed");
  // FindTileset gives the index of gid 100's tileset; its 4 x 4 tiles come back from the TILE2
  // block.
  EXPECT_EQ(engine->GetTilesetAt(engine->FindTileset(100))->tileCount, 16);
}

TEST_F(LevelFileTest, TilesetThatCannotBeStoredIsNamedInTheDocument) {
  BuildLevel();
  ydxtest::WriteFile("broken.dpf", "not an archive");
  sQBTE_Tileset* made = engine->GetTilesetAt(engine->FindTileset(100));
  // The tileset's source is swapped for a heap copy naming a file that is not an archive.
  free(made->source);
  made->source = strdup("broken.dpf");
  // The save writes the document but returns 0 and records the failure in an error_msg_1 element.
  EXPECT_EQ(SaveLevel(engine.get(), "castle.qbm", NULL, NULL), 0);
  std::string text = ydxtest::ReadFile("castle.qbm");
  EXPECT_NE(text.find("<error_msg_1>"), std::string::npos);
  EXPECT_NE(text.find("Tileset 'made' with ID '100' could not be saved into the DPF 'broken.dpf'"), std::string::npos);
  EXPECT_TRUE(LogHas(" [QBTE] Warning: can not save 'made' tileset with ID '100' into the DPF 'broken.dpf'\n"));
  EXPECT_TRUE(LogHas(" [QBTE] Info: 'castle' level saved to 'castle.qbm' but some issues were detected.\n"));
  // The broken file is left as the user wrote it.
  EXPECT_EQ(ydxtest::ReadFile("broken.dpf"), "not an archive");
}

// ---------------------------------------------------------------------------------------------------
// Choosing the level, skipped and partial layers, custom maps

TEST_F(LevelFileTest, LevelNamePicksTheElement) {
  Fresh(2);
  WriteTilesetPNG("tiles.png", 4, 5);
  // The second element has no name; the third is "night".
  ydxtest::WriteFile("days.qbm", LevelElement("day", 1) + LevelElement(NULL, 5) + LevelElement("night", 2));
  ASSERT_EQ(LoadLevel(engine.get(), "days.qbm", NULL, "night"), 1);
  EXPECT_STREQ(engine->GetLevelName(), "night");
  EXPECT_EQ(CellsOf(L(0)->mapData), std::vector<Sint32>(4, 2));
  Fresh(2);
  // With no name given, the first element in the file is loaded.
  ASSERT_EQ(LoadLevel(engine.get(), "days.qbm", NULL, NULL), 1);
  EXPECT_EQ(CellsOf(L(0)->mapData), std::vector<Sint32>(4, 1));
  Fresh(2);
  EXPECT_EQ(LoadLevel(engine.get(), "days.qbm", NULL, "Night"), -5);  // case-sensitive
  EXPECT_TRUE(LogHas(" [QBTE] Error: 'days.qbm' can not be loaded as a level: it has no level named 'Night'.\n"));
}

TEST_F(LevelFileTest, LoadRefusals) {
  cQBTE_TileEngine idle;
  // An engine never started and a null engine both give -1.
  EXPECT_EQ(LoadLevel(&idle, "x.qbm", NULL, NULL), -1);
  EXPECT_EQ(LoadLevel(NULL, "x.qbm", NULL, NULL), -1);
  Fresh(2);
  EXPECT_EQ(LoadLevel(engine.get(), NULL, NULL, NULL), -2);
  EXPECT_EQ(LoadLevel(engine.get(), "missing.qbm", NULL, NULL), -3);
  ydxtest::WriteFile("other.qbm", "<map/>");
  EXPECT_EQ(LoadLevel(engine.get(), "other.qbm", NULL, NULL), -4);
  EXPECT_TRUE(LogHas("'other.qbm' can not be loaded as a level: it has no 'qbse_level' element.\n"));
  ydxtest::WriteFile("nameless.qbm", LevelElement(NULL, 1));
  // With no name asked for, a file whose first level has no name gives -6; asking for a name it
  // lacks gives -5.
  EXPECT_EQ(LoadLevel(engine.get(), "nameless.qbm", NULL, NULL), -6);
  EXPECT_EQ(LoadLevel(engine.get(), "nameless.qbm", NULL, "any"), -5);
  EXPECT_EQ(LoadLevel(engine.get(), "x.qbm", "missing.dpf", NULL), -3);
  // After every refusal nothing was loaded: no layer map and no tileset.
  EXPECT_EQ(L(0)->mapData, nullptr);
  EXPECT_EQ(engine->GetTilesetCount(), 0);
}

TEST_F(LevelFileTest, SkippedLayersAndMissingTilesetsGivePartialLoads) {
  Fresh(2);
  // Tileset absent.png does not exist. Layer 0 has no status attribute, layer 1 has status 105
  // over the missing tileset, and layer 7 lies beyond the two slots.
  ydxtest::WriteFile("partial.qbm",
                     "<qbse_level name=\"partial\">"
                     "<tileset gid=\"1\" name=\"tiles\" source=\"absent.png\" tilewidth=\"32\" tileheight=\"32\"/>"
                     "<layer id=\"0\" name=\"kept name\" parallax_ratio=\"1\" position_x=\"0\" position_y=\"0\" "
                     "speed_x=\"0\" speed_y=\"0\"><mapdata type=\"base\" width=\"1\" height=\"1\" cellwidth=\"8\" "
                     "cellheight=\"8\">1</mapdata></layer>"
                     "<layer id=\"1\" name=\"flat\" status=\"105\" parallax_ratio=\"1\" position_x=\"0\" "
                     "position_y=\"0\" speed_x=\"0\" speed_y=\"0\"><mapdata type=\"base\" width=\"1\" height=\"1\" "
                     "cellwidth=\"8\" cellheight=\"8\">1</mapdata></layer>"
                     "<layer id=\"7\" name=\"beyond\" status=\"0\" parallax_ratio=\"1\" position_x=\"0\" "
                     "position_y=\"0\" speed_x=\"0\" speed_y=\"0\"/>"
                     "</qbse_level>");
  // 0 means a partial load: no tileset out of 1 and one layer out of 3 loaded, as the warning
  // counts.
  EXPECT_EQ(LoadLevel(engine.get(), "partial.qbm", NULL, NULL), 0);
  EXPECT_TRUE(LogHas(" [QBTE] Warning: some resources could not be loaded: tileset 0/1 and layers 1/3\n\n"));
  EXPECT_STREQ(L(0)->name, "kept name");  // skipped on its missing status, after the name was taken
  EXPECT_EQ(L(0)->mapData, nullptr);
  ASSERT_NE(L(1)->mapData, nullptr);  // loaded, but its tileset is missing: no flags at all
  EXPECT_EQ(L(1)->ready, 0);
  EXPECT_EQ(L(1)->flags, 0u);
  EXPECT_TRUE(LogHas("         . Layer was disabled as it is not ready\n"));
}

TEST_F(LevelFileTest, MapElementsThatCannotBeRead) {
  Fresh(2);
  WriteTilesetPNG("tiles.png", 4, 5);
  // Layer 0 has no mapdata. Layer 1 has a type with no handler, then a 2 x 2 base map holding a
  // single cell, which cannot be parsed.
  ydxtest::WriteFile("maps.qbm",
                     "<qbse_level name=\"maps\">"
                     "<layer id=\"0\" name=\"a\" status=\"41\" parallax_ratio=\"1\" position_x=\"0\" position_y=\"0\" "
                     "speed_x=\"0\" speed_y=\"0\"/>"
                     "<layer id=\"1\" name=\"b\" status=\"41\" parallax_ratio=\"1\" position_x=\"0\" position_y=\"0\" "
                     "speed_x=\"0\" speed_y=\"0\"><mapdata type=\"hexagons\"/>"
                     "<mapdata type=\"base\" width=\"2\" height=\"2\" cellwidth=\"8\" cellheight=\"8\">1</mapdata>"
                     "</layer></qbse_level>");
  EXPECT_EQ(LoadLevel(engine.get(), "maps.qbm", NULL, NULL), 0);
  EXPECT_TRUE(LogHas(" [QBTE] Warning: 'mapdata' subnode was not found while parsing layer ID '0'\n"));
  EXPECT_TRUE(LogHas(" [QBTE] Warning: handler for parsing layer ID '1' mapdata type 'hexagons' was not found.\n"));
  EXPECT_TRUE(LogHas(" [QBTE] Warning: it was not possible to parse mapdata type 'base' found in layer ID '1'\n"));
  // Neither mapdata of layer 1 gives it a map.
  EXPECT_EQ(L(1)->mapData, nullptr);
}

TEST_F(LevelFileTest, CustomMapBeforeTheBaseMapTakesItsCells) {
  Fresh(2);
  WriteTilesetPNG("tiles.png", 4, 5);
  ASSERT_EQ(engine->RegisterMapDataFactory(CreateCustomMap), 1);
  // Format arguments are layer id, custom map width and custom cells. The two base maps are always
  // 2 x 2.
  const char* layer =
      "<layer id=\"%d\" name=\"c\" status=\"41\" parallax_ratio=\"1\" position_x=\"0\" position_y=\"0\" speed_x=\"0\" "
      "speed_y=\"0\"><mapdata type=\"custom\" width=\"%d\" height=\"2\" cellwidth=\"32\" cellheight=\"32\">%s</mapdata>"
      "<mapdata type=\"base\" width=\"2\" height=\"2\" cellwidth=\"32\" cellheight=\"32\">7,8,9,10</mapdata>"
      "<mapdata type=\"base\" width=\"2\" height=\"2\" cellwidth=\"32\" cellheight=\"32\">1,1,1,1</mapdata></layer>";
  char fits[512], wider[512];
  // Custom map 2 x 2, the size of the base maps, so it can take the first base map's cells.
  snprintf(fits, sizeof fits, layer, 0, 2, "0,0,0,0");
  // Custom map 3 x 2 with six cells of 2, a size the base maps do not share.
  snprintf(wider, sizeof wider, layer, 1, 3, "2,2,2,2,2,2");
  ydxtest::WriteFile("custom.qbm",
                     std::string("<qbse_level name=\"custom\"><tileset gid=\"1\" name=\"tiles\" source=\"tiles.png\" "
                                 "tilewidth=\"32\" tileheight=\"32\"/>") +
                         fits + wider + "</qbse_level>");
  // Reset here so only deletions made during this load are counted.
  customMapsDeleted = 0;
  EXPECT_EQ(LoadLevel(engine.get(), "custom.qbm", NULL, NULL), 1);
  // The custom map was detached, not deleted, and received the (first) base map's cells.
  ASSERT_NE(dynamic_cast<CustomMap*>(L(0)->mapData), nullptr);
  EXPECT_EQ(CellsOf(L(0)->mapData), (std::vector<Sint32>{7, 8, 9, 10}));
  // The status 41 the element gives is kept as the layer's flags when the custom map takes the
  // cells.
  EXPECT_EQ(L(0)->flags, 41u);
  EXPECT_TRUE(LogHas(" [QBTE] Info: custom mapdata successfully added.\n\n"));
  // A custom map of another size cannot take the cells: it stays, the base map goes.
  ASSERT_NE(dynamic_cast<CustomMap*>(L(1)->mapData), nullptr);
  EXPECT_EQ(CellsOf(L(1)->mapData), std::vector<Sint32>(6, 2));
  // The layer whose custom map could not take the cells is left with no flags.
  EXPECT_EQ(L(1)->flags, 0u);
  // No custom map was deleted, neither the one that took the cells nor the one that kept its own.
  EXPECT_EQ(customMapsDeleted, 0);
}

// ---------------------------------------------------------------------------------------------------
// Save refusals and failed writes

TEST_F(LevelFileTest, SaveRefusalsWriteNothing) {
  cQBTE_TileEngine idle;
  EXPECT_EQ(SaveLevel(&idle, "x.qbm", NULL, NULL), -1);
  BuildLevel();
  EXPECT_EQ(SaveLevel(engine.get(), NULL, NULL, NULL), -2);
  sQBTE_Tileset* made = engine->GetTilesetAt(engine->FindTileset(100));
  free(made->source);
  // A source ending in .tga makes the save refuse with -3 before any file, document or image, is
  // written.
  made->source = strdup("made.tga");
  EXPECT_EQ(SaveLevel(engine.get(), "castle.qbm", NULL, NULL), -3);
  EXPECT_FALSE(ydxtest::FileExists("castle.qbm"));
  EXPECT_FALSE(ydxtest::FileExists("made.png"));
}

// A write that fails, or a name the document refuses (not UTF-8), leaves the previous file as it was.
TEST_F(LevelFileTest, FailedDocumentWriteKeepsThePreviousLevel) {
  BuildLevel();
  ASSERT_EQ(SaveLevel(engine.get(), "castle.qbm", NULL, NULL), 1);
  std::string before = ydxtest::ReadFile("castle.qbm");
  std::string date = engine->GetModificationDate();
  const struct {
    ydxplat::FaultHook hook;
    const char* layerName;
  } cases[] = {{FailRenamesOf, "changed"}, {nullptr, "caf\xE9"}};
  for (const auto& c : cases) {
    engine->SetLayerName(0, c.layerName);
    // Set for both cases; it only matters while FailRenamesOf is installed.
    failingEnding = ".qbm";
    ydxplat::SetFaultHook(c.hook);
    EXPECT_EQ(SaveLevel(engine.get(), "castle.qbm", NULL, NULL), -4) << c.layerName;
    ydxplat::SetFaultHook(nullptr);
    EXPECT_EQ(ydxtest::ReadFile("castle.qbm"), before);
    // A failed save must not move the engine's modification date either.
    EXPECT_EQ(engine->GetModificationDate(), date);
  }
  // The error is logged once per case; only the rename case adds the text of EIO.
  EXPECT_EQ(level_test::Count(ydxtest::LogText(), " [QBTE] Error: 'castle' level could not be saved to 'castle.qbm'"),
            2u);
  EXPECT_TRUE(LogHas(" [QBTE] Error: 'castle' level could not be saved to 'castle.qbm': " + std::string(strerror(EIO))));
}

TEST_F(LevelFileTest, FailedImageWriteLeavesTheLevelUnwritten) {
  BuildLevel();
  failingEnding = ".png";
  ydxplat::SetFaultHook(FailOpensOf);
  // Opens of .png files fail, so made.png cannot be written and the save returns -5.
  EXPECT_EQ(SaveLevel(engine.get(), "castle.qbm", NULL, NULL), -5);
  ydxplat::SetFaultHook(nullptr);
  // No castle.qbm exists, so the document is not written once an image fails.
  EXPECT_FALSE(ydxtest::FileExists("castle.qbm"));
  EXPECT_FALSE(ydxtest::FileExists("made.png"));
  EXPECT_TRUE(LogHas(" [QBTE] Error: can not save 'made' tileset with ID '100' into the image 'made.png'\n"));
}

// ---------------------------------------------------------------------------------------------------
// Shared small operations

TEST(QBTEShared, PathPiecesAcceptBothSeparatorsAndKeepCase) {
  EXPECT_EQ(PathDirectory("maps/Town.XML"), "maps/");
  // Directories keep their separators as written, the trailing one included.
  EXPECT_EQ(PathDirectory("maps\\sub/town.qbm"), "maps\\sub/");
  // A drive letter and its colon are dropped from the directory.
  EXPECT_EQ(PathDirectory("C:\\games\\town.qbm"), "\\games\\");
  EXPECT_EQ(PathDirectory("town.qbm"), "");
  EXPECT_EQ(PathDirectory(NULL), "");
  EXPECT_EQ(PathBaseName("maps/Town.XML"), "Town");
  // Only the last extension of the name itself is removed; a dot in a folder name is not an
  // extension.
  EXPECT_EQ(PathBaseName("maps.d\\town"), "town");
  EXPECT_EQ(PathBaseName("a/b.c.d"), "b.c");
  EXPECT_EQ(FileNameFrom("../up\\and:over"), ".._up_and_over");
  // A name of only dots gets a leading _.
  EXPECT_EQ(FileNameFrom(".."), "_..");
}

TEST(QBTEShared, RoundingCopyingAndExtensions) {
  // Halves round away from zero: 127.5 gives 128 and -2.5 gives -3.
  EXPECT_EQ(RoundFloat(127.5f), 128.0f);
  EXPECT_EQ(RoundFloat(101.99999f), 102.0f);
  EXPECT_EQ(RoundFloat(-2.5f), -3.0f);
  EXPECT_EQ(RoundFloat(0.49f), 0.0f);
  char text[4] = "abc";
  // A size of zero or less copies nothing, returns 0 and leaves the destination as it was.
  EXPECT_EQ(CopyBounded(text, "xyz", 0), 0);
  EXPECT_EQ(CopyBounded(text, "xyz", -5), 0);
  EXPECT_STREQ(text, "abc");
  // 1 reports a cut: with 4 bytes, three characters and the terminator fit.
  EXPECT_EQ(CopyBounded(text, "longer", 4), 1);
  EXPECT_STREQ(text, "lon");
  char name[8];   // longer texts are cut between two characters
  // "ab" and three two-byte characters need 9 bytes with the terminator. Eight keep "ab" and two
  // whole characters (6 bytes), not half of the third.
  EXPECT_EQ(CopyBounded(name, "ab\xC3\xA9\xC3\xA9\xC3\xA9", 8), 1);
  EXPECT_STREQ(name, "ab\xC3\xA9\xC3\xA9");
  // Two four-byte characters in 7 bytes: only the first fits whole.
  EXPECT_EQ(CopyBounded(name, "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 7), 1);
  EXPECT_STREQ(name, "\xF0\x9F\x98\x80");
  EXPECT_EQ(MatchExtension("Tiles.PNG", ".png"), 1);
  // A name made only of the extension's letters, without its dot, does not match.
  EXPECT_EQ(MatchExtension("png", ".png"), 0);
  EXPECT_EQ(DeleteTilesetBlock(NULL, "x"), 0);
  // A null archive and an archive that does not exist both give 0.
  EXPECT_EQ(DeleteTilesetBlock("missing.dpf", "x"), 0);
}
