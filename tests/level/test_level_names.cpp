// Levels that share a folder or an archive, tilesets of one name, a file of several levels and saves
// that cannot store their tiles: every level comes back with its own tiles, and a failed save keeps the
// level saved before it.
#include "LevelTest.h"
#include "QBTE_LayerImage.h"
#include <functional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

using level_test::CellsOf;
using level_test::LevelElement;
using level_test::PixelsOf;
using level_test::WriteTilesetPNG;

namespace {

class LevelNamesTest : public LevelTest {
 protected:
  // A level named `name` whose layer 0 is a picture of `columns` different tiles imported into it; the
  // pixels of the tileset the import made (gid 1).
  std::vector<Uint32> ImportedLevel(const char* name, int columns) {
    Fresh(2);
    engine->SetLevelName(name);
    Surface picture = qbte_test::TilesetImage(columns, 1, 32, 32);
    EXPECT_EQ(ImportSurfaceToLayer(engine.get(), 0, picture.get(), 32, 32, 100, -1), 1);
    return PixelsOf(engine->GetTilesetTile(1)->GetSurface());
  }
  // Tiles that do not compress.
  static void paintNoise(SDL_Surface* tiles, Uint32 value = 12345) {
    Surface noise(qbte_test::NewTarget(tiles->w, tiles->h));
    for (int y = 0; y < tiles->h; ++y)
      for (int x = 0; x < tiles->w; ++x) qbte_test::Pixel(noise.get(), x, y) = (value = value * 1103515245u + 12345u) >> 8;
    SDL_BlitSurface(noise.get(), NULL, tiles, NULL);
  }
  // SaveLevel of the engine in a child whose files may not grow past `room` bytes beyond the archive's
  // size now; its result plus 10.
  int SaveWithRoom(const char* file, const char* archive, off_t room) {
    struct stat st;
    if (stat(archive, &st) != 0) return -1;
    return ydxtest::InChild([&] {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {(rlim_t)(st.st_size + room), (rlim_t)(st.st_size + room)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 255;
      return SaveLevel(engine.get(), file, archive, NULL) + 10;
    });
  }
  std::vector<Uint32> TilesAt(Uint32 gid) {
    Yandorix_CTile* tile = engine->GetTilesetTile(gid);
    return tile ? PixelsOf(tile->GetSurface()) : std::vector<Uint32>();
  }
  // Live "TILE2" blocks of an archive, by name.
  static std::vector<std::string> TileBlocks(const char* archive) {
    std::vector<std::string> names;
    int dpf = IStuffDPF->Open(archive);
    DPF_BlockData block;
    for (int found = IStuffDPF->FindFirst(dpf, &block); found == 1; found = IStuffDPF->FindNext(dpf, &block))
      if (strcmp(block.type, "TILE2") == 0) names.push_back(block.name);
    IStuffDPF->Close(dpf);
    return names;
  }
};

}  // namespace

// Each level's picture imported into layer 0 makes a tileset named after the layer: the second level
// stores it under a name of its own, in a folder and in an archive, and both keep it across saves.
TEST_F(LevelNamesTest, TwoLevelsWithAnImportedPictureInOneFolderKeepTheirOwnTiles) {
  for (const char* archive : {(const char*)NULL, "pack.dpf"}) {
    SCOPED_TRACE(archive ? archive : "level files");
    std::vector<Uint32> one = ImportedLevel("one", 2);
    ASSERT_EQ(SaveLevel(engine.get(), "one.qbm", archive, NULL), 1);
    std::vector<Uint32> two = ImportedLevel("two", 3);
    ASSERT_EQ(SaveLevel(engine.get(), "two.qbm", archive, NULL), 1);
    EXPECT_TRUE(LogHas("' holds another tileset, so 'TS-ImportedImage-Layer0' tileset with ID '1' is saved as "
                       "'TS-ImportedImage-Layer0-2"));
    for (int round = 0; round < 2; ++round) {   // loaded, saved again as loaded, loaded again
      for (const auto& level : {std::make_pair("one.qbm", one), std::make_pair("two.qbm", two)}) {
        Fresh(2);
        ASSERT_EQ(LoadLevel(engine.get(), level.first, archive, NULL), 1) << level.first;
        EXPECT_EQ(TilesAt(1), level.second) << level.first << " round " << round;
        if (round == 0) {
          ASSERT_EQ(SaveLevel(engine.get(), level.first, archive, NULL), 1);
        }
      }
    }
  }
  EXPECT_EQ(TileBlocks("pack.dpf"), (std::vector<std::string>{"TS-ImportedImage-Layer0", "TS-ImportedImage-Layer0-2"}));
}

// Two tilesets of one name in one level: each is stored apart, in a level file, an archive and a TMX map.
TEST_F(LevelNamesTest, TwoTilesetsOfOneNameKeepTheirOwnTiles) {
  const struct {
    const char* place;
    std::function<int(cQBTE_TileEngine*)> save, load;
  } rows[] = {
      {"level file", [](cQBTE_TileEngine* e) { return SaveLevel(e, "file/twins.qbm", NULL, NULL); },
       [](cQBTE_TileEngine* e) { return LoadLevel(e, "file/twins.qbm", NULL, NULL); }},
      {"archive", [](cQBTE_TileEngine* e) { return SaveLevel(e, "twins.qbm", "dpf/twins.dpf", NULL); },
       [](cQBTE_TileEngine* e) { return LoadLevel(e, "twins.qbm", "dpf/twins.dpf", NULL); }},
      {"TMX", [](cQBTE_TileEngine* e) { return ExportTMX(e, "tmx/twins.tmx", NULL); },
       [](cQBTE_TileEngine* e) { return ImportTMX(e, "tmx/twins.tmx"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.place);
    for (int round = 0; round < 2; ++round) {   // a new place, then the same place again
      Fresh(2);
      ASSERT_EQ(AddTiles(1, 32, 32, 2, 2, "twin"), 1);
      ASSERT_EQ(AddTiles(10, 16, 16, 4, 4, "twin"), 10);
      Layer(0, 1, 2, 32, 32, [](int column, int) { return column == 0 ? 1 : 10; });
      std::vector<Uint32> first = TilesAt(1), second = TilesAt(10);
      ASSERT_EQ(row.save(engine.get()), 1);
      Fresh(2);
      ASSERT_EQ(row.load(engine.get()), 1);
      EXPECT_EQ(TilesAt(1), first);
      EXPECT_EQ(TilesAt(10), second);
    }
  }
  EXPECT_TRUE(ydxtest::FileExists("file/twin-2.png"));
  EXPECT_FALSE(ydxtest::FileExists("file/twin-3.png"));   // the second round uses the files of the first
  EXPECT_EQ(TileBlocks("dpf/twins.dpf"), (std::vector<std::string>{"twin", "twin-2"}));
}

// A level of a file that holds three is written again in its place; the other two stay. A level of
// another name is not added to such a file: that is refused, and the file stays as it was.
TEST_F(LevelNamesTest, AFileOfThreeLevelsKeepsTheOthersWhenOneIsSaved) {
  WriteTilesetPNG("tiles.png", 4, 5);
  for (const char* archive : {(const char*)NULL, "pack.dpf"}) {
    SCOPED_TRACE(archive ? archive : "level file");
    ydxtest::WriteFile("days.qbm", LevelElement("day", 1) + LevelElement("dusk", 2) + LevelElement("night", 3));
    if (archive) {
      int dpf = IStuffDPF->Create(archive);
      ASSERT_GT(IStuffDPF->AddFile(dpf, "days.qbm"), 0);
      IStuffDPF->Close(dpf);
      remove("days.qbm");
    }
    Fresh(2);
    ASSERT_EQ(LoadLevel(engine.get(), "days.qbm", archive, "dusk"), 1);
    dynamic_cast<cQBTE_MapBase*>(L(0)->mapData)->SetCell(0, 0, 4);
    ASSERT_EQ(SaveLevel(engine.get(), "days.qbm", archive, NULL), 1);
    const std::pair<const char*, std::vector<Sint32>> levels[] = {
        {"day", {1, 1, 1, 1}}, {"dusk", {4, 2, 2, 2}}, {"night", {3, 3, 3, 3}}};
    for (const auto& level : levels) {
      Fresh(2);
      ASSERT_EQ(LoadLevel(engine.get(), "days.qbm", archive, level.first), 1) << level.first;
      EXPECT_EQ(CellsOf(L(0)->mapData), level.second) << level.first;
    }
    Fresh(2);
    EXPECT_EQ(LoadLevel(engine.get(), "days.qbm", archive, NULL), 1);   // the first is still the first
    EXPECT_STREQ(engine->GetLevelName(), "day");
    std::string before = ydxtest::ReadFile(archive ? archive : "days.qbm");
    engine->SetLevelName("dawn");
    EXPECT_EQ(SaveLevel(engine.get(), "days.qbm", archive, NULL), -4);
    EXPECT_EQ(ydxtest::ReadFile(archive ? archive : "days.qbm"), before);
  }
  EXPECT_EQ(LogCount("holds 3 levels and none is named so, and a level is never dropped to make room.\n"), 2u);
}

// A save into an archive that cannot store the new tiles (a file size limit; a full disk is the same to
// it) keeps the tiles saved before. A save that can replaces them and keeps the tileset's name.
TEST_F(LevelNamesTest, AResaveThatCannotStoreItsTilesetKeepsTheLevelSavedBefore) {
  Fresh(2);
  engine->SetLevelName("keep");
  ASSERT_EQ(AddTiles(1, 32, 32, 4, 4, "made"), 1);
  Layer(0, 2, 2, 32, 32, [](int column, int row) { return 1 + column + row * 4; });
  ASSERT_EQ(SaveLevel(engine.get(), "keep.qbm", "pack.dpf", NULL), 1);
  std::vector<Uint32> saved = TilesAt(1);
  // New tiles that do not compress: they cannot fit under the limit, the level's document can.
  paintNoise(engine->GetTilesetTile(1)->GetSurface());
  std::vector<Uint32> changed = TilesAt(1);
  EXPECT_EQ(SaveWithRoom("keep.qbm", "pack.dpf", 4096), 10) << "the save said it stored what it could not";
  Fresh(2);
  ASSERT_EQ(LoadLevel(engine.get(), "keep.qbm", "pack.dpf", NULL), 1);
  EXPECT_EQ(TilesAt(1), saved);

  // Without the limit the new tiles replace the old ones under the tileset's own name.
  paintNoise(engine->GetTilesetTile(1)->GetSurface());
  ASSERT_EQ(SaveLevel(engine.get(), "keep.qbm", "pack.dpf", NULL), 1);
  Fresh(2);
  ASSERT_EQ(LoadLevel(engine.get(), "keep.qbm", "pack.dpf", NULL), 1);
  EXPECT_EQ(TilesAt(1), changed);
  EXPECT_STREQ(engine->GetTilesetTile(1)->GetName(), "made");
  EXPECT_EQ(TileBlocks("pack.dpf"), std::vector<std::string>{"made"});
}

// The rest of a level kept when a resave cannot store its tiles: a tileset grown to more tiles, whose
// new cells the old tiles do not have, and two tilesets of which only the first fits. The level loads as
// saved before, naming only blocks that are there, and what the failed save stored is dropped.
TEST_F(LevelNamesTest, AFailedResaveKeepsTheWholeLevelSavedBefore) {
  const struct {
    const char* change;
    off_t room;
    std::function<void()> edit;
  } rows[] = {
      {"grown", 4096, [this] {
         EXPECT_EQ(engine->UnloadTileset(1), 1);
         EXPECT_EQ(AddTiles(1, 32, 32, 8, 4, "made"), 1);
         paintNoise(engine->GetTilesetTile(1)->GetSurface());
         dynamic_cast<cQBTE_MapBase*>(L(0)->mapData)->SetCell(0, 0, 30);
         dynamic_cast<cQBTE_MapBase*>(L(0)->mapData)->SetCell(1, 0, 31);
       }},
      {"two tilesets, room for one", 24000, [this] {
         paintNoise(engine->GetTilesetTile(1)->GetSurface(), 1);
         paintNoise(engine->GetTilesetTile(40)->GetSurface(), 2);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.change);
    remove("pack.dpf");
    Fresh(2);
    engine->SetLevelName("keep");
    ASSERT_EQ(AddTiles(1, 32, 32, 2, 2, "made"), 1);
    ASSERT_EQ(AddTiles(40, 32, 32, 2, 2, "more"), 40);
    Layer(0, 2, 2, 32, 32, [](int column, int row) { return row == 0 ? 1 + column : 40 + column; });
    ASSERT_EQ(SaveLevel(engine.get(), "keep.qbm", "pack.dpf", NULL), 1);
    std::vector<Uint32> made = TilesAt(1), more = TilesAt(40);
    std::vector<Sint32> cells = CellsOf(L(0)->mapData);
    row.edit();
    EXPECT_EQ(SaveWithRoom("keep.qbm", "pack.dpf", row.room), 10);
    Fresh(2);
    ASSERT_EQ(LoadLevel(engine.get(), "keep.qbm", "pack.dpf", NULL), 1);
    EXPECT_EQ(TilesAt(1), made);
    EXPECT_EQ(TilesAt(40), more);
    EXPECT_EQ(CellsOf(L(0)->mapData), cells);
    EXPECT_EQ(TileBlocks("pack.dpf"), (std::vector<std::string>{"made", "more"}));
  }
  EXPECT_EQ(LogCount("' level was not saved to 'pack.dpf': a tileset could not be stored, so the level saved before "
                     "is kept.\n"), 2u);
}

// A picture imported again into a level saved where its first one lies: the image the level names is
// never written over, so the new picture gets one of its own (with a Warning) and the level loads with
// it, from a level file and from a TMX map. Saved again, the same picture keeps its image.
TEST_F(LevelNamesTest, ANewPictureResavedWhereTheOldOneLiesIsKept) {
  const struct {
    const char* place;
    std::function<int(cQBTE_TileEngine*)> save, load;
  } rows[] = {
      {"level file", [](cQBTE_TileEngine* e) { return SaveLevel(e, "file/one.qbm", NULL, NULL); },
       [](cQBTE_TileEngine* e) { return LoadLevel(e, "file/one.qbm", NULL, NULL); }},
      {"TMX", [](cQBTE_TileEngine* e) { return ExportTMX(e, "tmx/one.tmx", NULL); },
       [](cQBTE_TileEngine* e) { return ImportTMX(e, "tmx/one.tmx"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.place);
    ImportedLevel("one", 2);
    ASSERT_EQ(row.save(engine.get()), 1);
    std::vector<Uint32> second = ImportedLevel("one", 3);
    ASSERT_EQ(row.save(engine.get()), 1);
    ASSERT_EQ(row.save(engine.get()), 1);
    Fresh(2);
    ASSERT_EQ(row.load(engine.get()), 1);
    EXPECT_EQ(TilesAt(1), second);
  }
  for (const char* folder : {"file/", "tmx/"}) {
    EXPECT_TRUE(ydxtest::FileExists(folder + std::string("TS-ImportedImage-Layer0-2.png"))) << folder;
    EXPECT_FALSE(ydxtest::FileExists(folder + std::string("TS-ImportedImage-Layer0-3.png"))) << folder;
  }
  // Said at each save of the new picture in each place.
  EXPECT_EQ(LogCount("' holds another tileset, so 'TS-ImportedImage-Layer0' tileset with ID '1' is saved as "
                     "'TS-ImportedImage-Layer0-2.png'\n"), 4u);
}

// What a save killed on its way leaves: new tiles in the tileset's staging block, named by the document
// or not yet. The tileset keeps its own name when the level loads, and the next save leaves only its own
// block, holding the tiles the document gave.
TEST_F(LevelNamesTest, AnInterruptedSaveLeavesNoDriftAndNoStagingBlock) {
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "the document names the staging block" : "a staging block no document names");
    remove("pack.dpf");
    Fresh(2);
    engine->SetLevelName("keep");
    ASSERT_EQ(AddTiles(1, 32, 32, 2, 2, "made"), 1);
    Layer(0, 2, 2, 32, 32, [](int column, int row) { return 1 + column + 2 * row; });
    ASSERT_EQ(SaveLevel(engine.get(), "keep.qbm", "pack.dpf", NULL), 1);
    std::vector<Uint32> old = TilesAt(1);
    Yandorix_CTile* tile = engine->GetTilesetTile(1);
    paintNoise(tile->GetSurface());
    std::vector<Uint32> staged = TilesAt(1);
    tile->SetName("made~new");
    ASSERT_GT(tile->Save("pack.dpf", "TILE2"), 0);
    if (named) {   // the document was written naming the new tiles; "made" still holds the old ones
      int dpf = IStuffDPF->Open("pack.dpf");
      DPF_BlockData block;
      ASSERT_GT(IStuffDPF->LoadBlock(dpf, "FILE", "keep.qbm", &block), 0);
      std::string text(block.data, (size_t)block.size);
      IStuffDPF->FreeBlock(&block);
      text.replace(text.find("name=\"made\""), 11, "name=\"made~new\"");
      strcpy(block.name, "keep.qbm");
      strcpy(block.type, "FILE");
      ASSERT_EQ(IStuffDPF->Delete(dpf, &block), 1);
      block.data = &text[0];
      block.size = (int)text.size();
      ASSERT_GT(IStuffDPF->AddData(dpf, &block), 0);
      IStuffDPF->Close(dpf);
    }
    std::vector<Uint32> kept = named ? staged : old;
    for (int round = 0; round < 2; ++round) {   // loaded, saved as loaded, loaded again
      Fresh(2);
      ASSERT_EQ(LoadLevel(engine.get(), "keep.qbm", "pack.dpf", NULL), 1);
      EXPECT_STREQ(engine->GetTilesetTile(1)->GetName(), "made");
      EXPECT_EQ(TilesAt(1), kept);
      if (round == 0) {
        ASSERT_EQ(SaveLevel(engine.get(), "keep.qbm", "pack.dpf", NULL), 1);
      }
    }
    EXPECT_EQ(TileBlocks("pack.dpf"), std::vector<std::string>{"made"});
  }
}
