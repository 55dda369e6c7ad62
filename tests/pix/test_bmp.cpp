// BMP files: round trips of every layout, files written byte by byte as other programs write them,
// failed writes, and headers that must never reach SDL's reader.
#include "PixTest.h"
#include "ImageFiles.h"
#include "00_Platform.h"
#include "14_Image.h"
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

using ydxtest::PatternFormat;
using ydxtest::PatternFormats;
using imagefiles::Bmp;

namespace {

// Adds nothing to PixTest; each test below runs on its fixture's log and working directory.
class BmpTest : public PixTest {};

// Compares only red, green and blue; the alpha byte is ignored.
bool ColourIs(SDL_Surface* s, int x, int y, int r, int g, int b) {
  SDL_Color c = ydxtest::ColorAt(s, x, y);
  return c.r == r && c.g == g && c.b == b;
}

// Fault hook that lets every write through and fails only the final commit, with 5 (EIO), so a
// save gets all the way to replacing the file before it fails.
int failCommit(ydxplat::FaultOp op, const char*, size_t*) { return op == ydxplat::kOpCommit ? 5 /* EIO */ : 0; }

}  // namespace

TEST_F(BmpTest, EveryLayoutRoundTrips) {
  for (const PatternFormat& f : PatternFormats()) {
    SCOPED_TRACE(f.name);
    SurfaceHolder s(ydxtest::MakePattern(f, 13, 9, 6));
    ASSERT_EQ(IImage->SaveBMP("round.bmp", s.get()), 1);
    EXPECT_EQ(IImage->isBMP("round.bmp"), 1);
    SurfaceHolder back(IImage->LoadBMP("round.bmp"));
    ASSERT_NE(back.get(), nullptr);
    // Palette layouts come back as 8-bit and every other depth as 24-bit, so 16-bit sources lose
    // their low bits. That is why exact colours are checked only for 8, 24 and 32 bits, and the
    // corner pixel allows a difference of 7, the most a 5-bit channel widened to 8 bits can
    // differ.
    EXPECT_EQ(back->format->BitsPerPixel, f.bpp == 8 ? 8 : 24);
    // A loaded BMP carries no colour key.
    EXPECT_EQ(back->format->colorkey, 0xFFFFFFFFu);
    if (f.bpp == 8 || f.bpp == 24 || f.bpp == 32) {
      EXPECT_TRUE(ydxtest::SameColors(back.get(), s.get(), false));
    }
    SDL_Color c = ydxtest::ColorAt(back.get(), 12, 8), expected = ydxtest::ColorAt(s.get(), 12, 8);
    EXPECT_NEAR(c.r, expected.r, 7);
    EXPECT_NEAR(c.b, expected.b, 7);
  }
}

// Saving must write the plain pixels and leave the source surface's key and surface alpha as they
// were.
TEST_F(BmpTest, KeyedAndTranslucentSurfacesAreWrittenAsTheyAre) {
  SurfaceHolder s(ydxtest::MakePattern(ydxtest::PatternFormatNamed("xrgb32"), 6, 6));
  Uint32 key = RawAt(s.get(), 3, 3);
  SDL_SetColorKey(s.get(), SDL_SRCCOLORKEY, key);
  SDL_SetAlpha(s.get(), SDL_SRCALPHA, 40);
  ASSERT_EQ(IImage->SaveBMP("keyed.bmp", s.get()), 1);
  SurfaceHolder back(IImage->LoadBMP("keyed.bmp"));
  EXPECT_TRUE(ydxtest::SameColors(back.get(), s.get(), false));
  EXPECT_TRUE((s->flags & SDL_SRCCOLORKEY) && (s->flags & SDL_SRCALPHA));
  EXPECT_EQ(s->format->colorkey, key);
  EXPECT_EQ(s->format->alpha, 40);
}

TEST_F(BmpTest, FilesWrittenByOtherProgramsLoadToTheRightPixels) {
  // 8-bit, bottom-up, 3 pixels a row padded to 4, two palette colours used.
  std::string pal = imagefiles::BmpPalette({{10, 20, 30, 0}, {200, 100, 50, 0}});
  SurfaceHolder p8;
  // Stored bytes are the bottom row 1,0,1 then the top row 0,1,0, each padded to 4. Bottom-left
  // (0,1) is index 1 and gives 200,100,50, (1,1) is index 0, and top-middle (1,0) is index 1.
  ASSERT_TRUE(ydxtest::WriteFile("p8.bmp", Bmp(3, 2, 8, 0, pal, std::string("\1\0\1\0\0\1\0\0", 8), 2)));
  p8.reset(IImage->LoadBMP("p8.bmp"));
  ASSERT_NE(p8.get(), nullptr);
  EXPECT_TRUE(ColourIs(p8.get(), 0, 1, 200, 100, 50));   // bottom row is stored first
  EXPECT_TRUE(ColourIs(p8.get(), 1, 1, 10, 20, 30));
  EXPECT_TRUE(ColourIs(p8.get(), 1, 0, 200, 100, 50));
  EXPECT_EQ(p8->format->palette->ncolors, 256);   // undefined entries exist, black

  // 24-bit, odd width, top-down (negative height).
  std::string rows = std::string("\x01\x02\x03\x04\x05\x06\0\0", 8) + std::string("\x07\x08\x09\x0a\x0b\x0c\0\0", 8);
  // Each 2-pixel row is 6 bytes padded to 8, and BMP stores blue first, so bytes 01 02 03 read as
  // r=3 g=2 b=1. With a negative height the first stored row is y=0, and (1,1) is 0a 0b 0c, giving
  // 12,11,10.
  ASSERT_TRUE(ydxtest::WriteFile("td.bmp", Bmp(2, -2, 24, 0, "", rows)));
  SurfaceHolder td(IImage->LoadBMP("td.bmp"));
  ASSERT_NE(td.get(), nullptr);
  EXPECT_TRUE(ColourIs(td.get(), 0, 0, 3, 2, 1));
  EXPECT_TRUE(ColourIs(td.get(), 1, 1, 12, 11, 10));

  // 4-bit with 16 colours and 1-bit.
  std::vector<SDL_Color> sixteen;
  for (int i = 0; i < 16; ++i) sixteen.push_back({(Uint8)(i * 16), (Uint8)(255 - i * 16), (Uint8)i, 0});
  // 0x0F 0x70 packs the high nibble first: pixels 0, 15, 7. Entry 15 is 240,15,15 and entry 7 is
  // 112,143,7.
  ASSERT_TRUE(ydxtest::WriteFile("p4.bmp", Bmp(3, 1, 4, 0, imagefiles::BmpPalette(sixteen), std::string("\x0F\x70\0\0", 4), 16)));
  SurfaceHolder p4(IImage->LoadBMP("p4.bmp"));
  ASSERT_NE(p4.get(), nullptr);
  EXPECT_TRUE(ColourIs(p4.get(), 1, 0, 240, 15, 15));
  EXPECT_TRUE(ColourIs(p4.get(), 2, 0, 112, 143, 7));
  // 0xA0 0x80 are the bits 1010 0000 1: pixels 0 and 8 are white and pixel 1 is black.
  ASSERT_TRUE(ydxtest::WriteFile("p1.bmp", Bmp(9, 1, 1, 0, imagefiles::BmpPalette({{0, 0, 0, 0}, {255, 255, 255, 0}}),
                                              std::string("\xA0\x80\0\0", 4), 2)));
  SurfaceHolder p1(IImage->LoadBMP("p1.bmp"));
  ASSERT_NE(p1.get(), nullptr);
  EXPECT_TRUE(ColourIs(p1.get(), 0, 0, 255, 255, 255));
  EXPECT_TRUE(ColourIs(p1.get(), 1, 0, 0, 0, 0));
  EXPECT_TRUE(ColourIs(p1.get(), 8, 0, 255, 255, 255));

  // 16-bit 565 with bit-field masks.
  std::string masks;
  imagefiles::Put32LE(masks, 0xF800);
  imagefiles::Put32LE(masks, 0x07E0);
  imagefiles::Put32LE(masks, 0x001F);
  // Compression 3 uses the three masks after the header. Little-endian 0xF800 is pure red and
  // 0x001F is pure blue.
  ASSERT_TRUE(ydxtest::WriteFile("b16.bmp", Bmp(2, 1, 16, 3, masks, std::string("\x00\xF8\x1F\x00", 4))));
  SurfaceHolder b16(IImage->LoadBMP("b16.bmp"));
  ASSERT_NE(b16.get(), nullptr);
  SDL_Color red = ydxtest::ColorAt(b16.get(), 0, 0), blue = ydxtest::ColorAt(b16.get(), 1, 0);
  EXPECT_TRUE(red.r > 240 && red.g == 0 && red.b == 0);
  EXPECT_TRUE(blue.b > 240 && blue.r == 0);
}

TEST_F(BmpTest, HeadersSDLWouldTrustAreRefused) {
  std::string pal = imagefiles::BmpPalette(std::vector<SDL_Color>(4, SDL_Color{1, 2, 3, 0}));
  std::string rows4(4, '\0');
  // Three 1-byte pixels padded to 4, for 4 rows, is exactly 16 bytes, so this file is sound. The
  // cut variants below derive from it.
  std::string whole = Bmp(3, 4, 8, 0, pal, std::string(16, '\x01'), 4);
  // Each file says what is wrong with it; only a missing one is "not found".
  const struct {
    const char* name;
    std::string bytes, reason;
  } bad[] = {
      {"toomanycolours", Bmp(3, 1, 8, 0, pal, rows4, 300), "more palette colours than the depth allows"},
      {"short", Bmp(3, 50, 8, 0, pal, rows4, 4), "file shorter than its pixels"},
      {"cutpixels", whole.substr(0, whole.size() - 5), "file shorter than its pixels"},
      {"cutheader", whole.substr(0, 30), "the file ends inside its header"},
      {"wide", Bmp(20000, 1, 8, 0, pal, std::string(20000, '\0'), 4), ""},
      {"sdlwide", Bmp(16384, 1, 24, 0, "", std::string(16384 * 3, '\0')),
       "an image of 16384 x 1 pixels is wider than the 16383 pixels an SDL 1.2 surface holds."},
      {"rle", Bmp(3, 1, 8, 1, pal, rows4, 4), "compressed BMP files are not supported"},
      {"depth", Bmp(3, 1, 7, 0, pal, rows4, 4), "unsupported bits per pixel"},
      {"tiny", std::string("BM\0\0", 4), "the file ends inside its header"},
      {"notbmp", std::string("PNG, honestly"), "not a BMP file"},
      {"minheight", Bmp(1, (int)0x80000000, 24, 0, "", rows4), ""},
      {"huge", Bmp(1 << 30, 1 << 30, 24, 0, "", rows4), "an image of 1073741824 x 1073741824 pixels"},
  };
  ASSERT_TRUE(ydxtest::WriteFile("whole.bmp", whole));
  SurfaceHolder sound(IImage->LoadBMP("whole.bmp"));
  // The sound file with the same palette loads, so each refusal below comes from its own fault
  // alone.
  ASSERT_NE(sound.get(), nullptr);
  for (const auto& b : bad) {
    std::string file = std::string(b.name) + ".bmp";
    ASSERT_TRUE(ydxtest::WriteFile(file, b.bytes));
    EXPECT_EQ(IImage->isBMP(file.c_str()), 0) << b.name;
    EXPECT_EQ(IImage->LoadBMP(file.c_str()), nullptr) << b.name;
    std::string lead = " . [IImage->LoadBMP(" + file + ")] Error: ";
    EXPECT_TRUE(LogHas(lead + "it is not a BMP that can be read: " + b.reason)) << b.name;
    // Every refusal must name its fault; only a missing file may be reported as not found.
    EXPECT_FALSE(LogHas(lead + "file not found.")) << b.name;
    // LoadIMG and the resource classes' loading take a file beginning "BM" to the BMP reader, reason and all.
    for (auto load : {+[](const char* f) { return IImage->LoadIMG(f); },
                      +[](const char* f) { return ydximg::LoadUnconverted(f); }}) {
      // Only the "BM" files take this path; "notbmp" is skipped here.
      if (b.bytes.compare(0, 2, "BM") != 0) continue;
      // Search starts past the log as it was, so only text this load wrote can match.
      size_t logged = ydxtest::LogText().size();
      EXPECT_EQ(load(file.c_str()), nullptr) << b.name;
      EXPECT_NE(ydxtest::LogText().find(lead + "it is not a BMP that can be read: " + b.reason, logged), std::string::npos)
          << b.name;
    }
  }
  EXPECT_FALSE(LogHas("it is not a BMP that can be read: .\n"));
  EXPECT_EQ(IImage->LoadBMP("missing.bmp"), nullptr);
  EXPECT_TRUE(LogHas(" . [IImage->LoadBMP(missing.bmp)] Error: file not found.\n"));
  // A directory with a BMP name opens with EISDIR, and that is reported as an open failure, not as
  // a missing file.
  ASSERT_EQ(mkdir("folder.bmp", 0755), 0);
  EXPECT_EQ(IImage->LoadBMP("folder.bmp"), nullptr);
  EXPECT_TRUE(LogHas(" . [IImage->LoadBMP(folder.bmp)] Error: the file could not be opened: " + std::string(strerror(EISDIR))));
  EXPECT_EQ(IImage->isBMP(NULL), 0);
  EXPECT_EQ(IImage->isBMP("missing.bmp"), 0);
}

TEST_F(BmpTest, SaveReportsFailuresAndKeepsTheOldFile) {
  EXPECT_EQ(IImage->SaveBMP("null.bmp", NULL), 0);
  EXPECT_TRUE(LogHas(" . [IImage->SaveBMP(null.bmp,0)] Error: surface is null.\n"));
  SurfaceHolder s(ydxtest::MakePattern(ydxtest::PatternFormatNamed("rgb24"), 5, 5));
  ASSERT_EQ(IImage->SaveBMP("keep.bmp", s.get()), 1);
  std::string before = ydxtest::ReadFile("keep.bmp");
  SurfaceHolder other(ydxtest::MakePattern(ydxtest::PatternFormatNamed("rgb24"), 7, 3, 9));
  // The save of a different picture fails at commit, and the old file must be unchanged byte for
  // byte.
  ydxplat::SetFaultHook(failCommit);
  EXPECT_EQ(IImage->SaveBMP("keep.bmp", other.get()), 0);
  ydxplat::SetFaultHook(NULL);
  EXPECT_EQ(ydxtest::ReadFile("keep.bmp"), before);
  // The commit error reaches the log with the strerror text of the hook's 5.
  EXPECT_TRUE(LogHas(" . [IImage->SaveBMP(keep.bmp)] Error: the file could not be written: Couldn't write keep.bmp: " +
                     std::string(strerror(EIO))));
  // A nested path still saves, and the result reads back through LoadIMG.
  ASSERT_EQ(IImage->SaveBMP("made/here/x.bmp", other.get()), 1);
  SurfaceHolder back(IImage->LoadIMG("made/here/x.bmp"));
  EXPECT_TRUE(ydxtest::SameColors(back.get(), other.get(), false));
}

TEST_F(BmpTest, DisplayStepConvertsForTheScreen) {
  // With a 32-bit screen open, the load converts for it: the 8-bit file comes back 4 bytes a
  // pixel, still without a key, and with the same colours.
  ASSERT_NE(OpenScreen(32), nullptr);
  SurfaceHolder s(ydxtest::MakePattern(ydxtest::PatternFormatNamed("pal8"), 6, 4));
  ASSERT_EQ(IImage->SaveBMP("p.bmp", s.get()), 1);
  SurfaceHolder back(IImage->LoadBMP("p.bmp"));
  EXPECT_EQ(back->format->BytesPerPixel, 4);
  EXPECT_FALSE(back->flags & SDL_SRCCOLORKEY);
  EXPECT_EQ(back->format->colorkey, 0xFFFFFFFFu);
  EXPECT_TRUE(ydxtest::SameColors(back.get(), s.get(), false));
}
