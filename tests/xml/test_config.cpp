// The configuration file: what SaveConfig writes, what LoadConfig accepts, and how it clamps values a
// hand-edited file may hold.
#include "XmlFixture.h"
#include "00_Platform.h"
#include <algorithm>
#include <cerrno>
#include <map>

namespace {

typedef Yandorix_Main::sConfig sConfig;

// A "setup" document with sound values, some replaced or (with an empty text) left out.
std::string ConfigText(const std::map<std::string, std::string>& changes, bool withAudio = true) {
  const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections = {
      {"general", {{"mtfriendly", "5"}}},
      {"video", {{"renderer", "8"}, {"resolutionx", "800"}, {"resolutiony", "600"}, {"colordepth", "16"},
                 {"window", "0"}, {"accel", "2"}}},
      {"audio", {{"enable", "1"}, {"format", "16"}, {"frequency", "22050"}, {"mode", "2"}, {"musicvol", "10"},
                 {"soundvol", "20"}, {"buffer", "2048"}}},
  };
  std::string text = "<?xml version=\"1.0\" ?>\n<setup>\n";
  for (const auto& section : sections) {
    if (section.first == "audio" && !withAudio) continue;
    text += "  <" + section.first;
    for (const auto& attribute : section.second) {
      auto change = changes.find(attribute.first);
      std::string value = change == changes.end() ? attribute.second : change->second;
      if (!value.empty()) text += " " + attribute.first + "=\"" + value + "\"";
    }
    // Elements are written self-closing, so this document carries no help texts.
    text += "/>\n";
  }
  return text + "</setup>\n";
}

std::string TextOf(int h) {
  const char* text = Yandorix.XMLTextGet(h);
  return text ? text : "";
}

// The values a configuration file holds, in the order of the record.
std::vector<int> FieldsOf(const sConfig& c) {
  // Comparing these vectors shows which value differs by its position, in the order of the record.
  return {c.mtfriendly, c.renderer, c.accel, c.window, c.colordepth, c.resolutionx, c.resolutiony,
          c.audioenable, c.audioformat, c.audiofrequency, c.audiomode, c.audiobuffer, c.musicvol, c.soundvol};
}

sConfig Blank() {
  sConfig config = {};
  config.title = (char*)"untouched";
  return config;
}

}  // namespace

class ConfigTest : public XmlTest {
 protected:
  // Loads one changed value into a fresh record and returns that record.
  static sConfig LoadWith(const std::string& attribute, const std::string& value) {
    // Only the named attribute differs from the defaults in ConfigText, so each call tests one
    // clamp on its own.
    ydxtest::WriteFile("setup.xml", ConfigText({{attribute, value}}));
    sConfig config = Blank();
    EXPECT_EQ(Yandorix.LoadConfig(NULL, "setup.xml", &config), 1) << attribute << "=" << value;
    return config;
  }
};

TEST_F(ConfigTest, DefaultsSavedAndLoadedBack) {
  // A NULL record saves the main object's own values, which here are still the defaults.
  ASSERT_EQ(Yandorix.SaveConfig(NULL, "cfg/setup.xml", NULL), 1);
  // These values are disturbed on purpose so the load below has to overwrite them.
  Yandorix.mtfriendly = 9;
  Yandorix.resolutionx = 1;
  Yandorix.audiobuffer = 1;
  Yandorix.musicvol = 1;
  ASSERT_EQ(Yandorix.LoadConfig("", "cfg/setup.xml", NULL), 1);
  EXPECT_EQ(Yandorix.mtfriendly, 0);
  EXPECT_EQ(Yandorix.renderer, 1);
  EXPECT_EQ(Yandorix.accel, 1);
  EXPECT_EQ(Yandorix.window, 1);
  EXPECT_EQ(Yandorix.colordepth, 0);
  EXPECT_EQ(Yandorix.resolutionx, 640);
  EXPECT_EQ(Yandorix.resolutiony, 480);
  EXPECT_EQ(Yandorix.audioenable, 0);
  EXPECT_EQ(Yandorix.audioformat, 16);   // the default 32776 is above the file's range
  EXPECT_EQ(Yandorix.audiofrequency, 11025);
  EXPECT_EQ(Yandorix.audiomode, 1);
  EXPECT_EQ(Yandorix.audiobuffer, 4096);
  EXPECT_EQ(Yandorix.musicvol, 128);
  EXPECT_EQ(Yandorix.soundvol, 128);
  // The title is not in the file, so it keeps the main object's value.
  EXPECT_STREQ(Yandorix.title, "Yandorix SDK Application");
}

TEST_F(ConfigTest, ARecordRoundTripsWithoutTouchingTheMainObject) {
  // Every value is inside the loader's ranges, so each one must come back unchanged.
  const sConfig config = {(char*)"mine", NULL, 3, 64, 3, 2, 32, 1920, 1080, 1, 8, 44100, 4, 16384, 255, 7};
  ASSERT_EQ(Yandorix.SaveConfig(NULL, "setup.xml", &config), 1);
  sConfig back = Blank();
  ASSERT_EQ(Yandorix.LoadConfig(NULL, "setup.xml", &back), 1);
  EXPECT_EQ(FieldsOf(back), FieldsOf(config));
  EXPECT_STREQ(back.title, "untouched");
  // Loading into a record leaves the main object at its default of 640.
  EXPECT_EQ(Yandorix.resolutionx, 640);
}

TEST_F(ConfigTest, SavedDocumentHoldsTheSectionsInOrderWithTheirHelp) {
  ASSERT_EQ(Yandorix.SaveConfig(NULL, "setup.xml", NULL), 1);
  int h = Yandorix.XMLOpen("setup.xml");
  ASSERT_EQ(Yandorix.XMLNodeFirst(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "setup");
  // The root carries a comment, and each section carries help text. The video help has six lines
  // and the audio help has seven, each line ending in a line feed.
  EXPECT_NE(Yandorix.XMLCommentGet(h), nullptr);
  ASSERT_EQ(Yandorix.XMLNodeChild(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "general");
  EXPECT_STREQ(Yandorix.XMLTextGet(h), "General information");
  ASSERT_EQ(Yandorix.XMLNodeNext(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "video");
  std::string help = TextOf(h);   // six help lines, joined
  EXPECT_EQ(help.find("Renderer: "), 0u);
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 6);
  ASSERT_EQ(Yandorix.XMLNodeNext(h), 1);
  EXPECT_STREQ(Yandorix.XMLNodeGetName(h), "audio");
  help = TextOf(h);
  EXPECT_EQ(help.find("Enable: "), 0u);
  EXPECT_EQ(std::count(help.begin(), help.end(), '\n'), 7);
  int format = 0;
  EXPECT_EQ(Yandorix.XMLAttributeGet(h, "format", &format), 1);
  EXPECT_EQ(format, 32776);   // written as held
  EXPECT_EQ(Yandorix.XMLNodeNext(h), 0);
  // This moves back to the general element by its path, two levels deep. The save writes no
  // optcore attribute, even though LoadConfig accepts one.
  ASSERT_EQ(Yandorix.XMLNodePointTo(h, 2, "setup", "general"), 1);
  const char* optcore = nullptr;
  EXPECT_EQ(Yandorix.XMLAttributeGet(h, "optcore", &optcore), 0);
}

// Worked outcomes from the table below: renderer keeps only 1, 8, 16 and 64, and anything else
// becomes 1. Resolutionx 65541 comes back as 5 (65541 − 65536), so it wraps at 16 bits instead of
// being clamped. Colordepth keeps 0, 8 and 32 here, while 24, 33 and -1 become 0. Frequency 30000
// and 100 fall to 11025, but 50000 becomes 44100. Format 12 becomes 8, not 16.
TEST_F(ConfigTest, EveryValueIsClampedToWhatVideoAndSoundAccept) {
  struct Case {
    const char* attribute;
    const char* value;
    int expected;
  };
  const Case cases[] = {
      {"mtfriendly", "-5", 0},     {"mtfriendly", "200", 127},  {"mtfriendly", "50", 50},
      {"renderer", "0", 1},        {"renderer", "2", 1},        {"renderer", "4", 1},
      {"renderer", "8", 8},        {"renderer", "16", 16},      {"renderer", "64", 64},
      {"renderer", "128", 1},      {"renderer", "300", 1},      {"resolutionx", "65541", 5},
      {"resolutiony", "1024", 1024}, {"colordepth", "-1", 0},   {"colordepth", "24", 0},
      {"colordepth", "33", 0},     {"colordepth", "32", 32},    {"colordepth", "8", 8},
      {"window", "-1", 0},         {"window", "3", 2},          {"window", "1", 1},
      {"accel", "0", 1},           {"accel", "4", 3},           {"accel", "2", 2},
      {"enable", "-1", 0},         {"enable", "2", 1},          {"format", "4", 8},
      {"format", "12", 8},         {"format", "32776", 16},     {"frequency", "30000", 11025},
      {"frequency", "50000", 44100}, {"frequency", "100", 11025}, {"frequency", "22050", 22050},
      {"mode", "0", 1},            {"mode", "3", 1},            {"mode", "6", 4},
      {"mode", "2", 2},            {"musicvol", "-1", 0},       {"musicvol", "300", 255},
      {"soundvol", "-7", 0},       {"soundvol", "256", 255},    {"buffer", "100", 1024},
      {"buffer", "20000", 16384},  {"buffer", "4096", 4096},
  };
  for (const Case& c : cases) {
    sConfig config = LoadWith(c.attribute, c.value);
    // Each file attribute name maps to its record field; the audio ones drop the "audio" prefix.
    // at() throws if a case names an attribute missing from this map.
    const std::map<std::string, int> fields = {
        {"mtfriendly", config.mtfriendly}, {"renderer", config.renderer},
        {"resolutionx", config.resolutionx}, {"resolutiony", config.resolutiony},
        {"colordepth", config.colordepth}, {"window", config.window},
        {"accel", config.accel},           {"enable", config.audioenable},
        {"format", config.audioformat},    {"frequency", config.audiofrequency},
        {"mode", config.audiomode},        {"musicvol", config.musicvol},
        {"soundvol", config.soundvol},     {"buffer", config.audiobuffer},
    };
    EXPECT_EQ(fields.at(c.attribute), c.expected) << c.attribute << "=" << c.value;
  }
}

TEST_F(ConfigTest, AMissingPartStopsLoadingButKeepsWhatWasRead) {
  // Without the audio section, LoadConfig fails. The general and video values it has already read
  // stay applied, while the audio values keep what they held before.
  ydxtest::WriteFile("noaudio.xml", ConfigText({}, false));
  Yandorix.audiofrequency = 44100;
  EXPECT_EQ(Yandorix.LoadConfig(NULL, "noaudio.xml", NULL), 0);
  EXPECT_EQ(Yandorix.mtfriendly, 5);
  EXPECT_EQ(Yandorix.renderer, 8);
  EXPECT_EQ(Yandorix.accel, 2);
  EXPECT_EQ(Yandorix.audiofrequency, 44100);

  // The empty value removes colordepth. Resolutiony before it is read, and window after it stays
  // at the 1 set by hand.
  ydxtest::WriteFile("gap.xml", ConfigText({{"colordepth", ""}}));
  sConfig config = Blank();
  config.window = 1;
  EXPECT_EQ(Yandorix.LoadConfig(NULL, "gap.xml", &config), 0);
  EXPECT_EQ(config.resolutiony, 600);
  EXPECT_EQ(config.colordepth, 0);
  EXPECT_EQ(config.window, 1);   // after the gap: not read

  // A word where a number is expected also fails the load.
  ydxtest::WriteFile("word.xml", ConfigText({{"accel", "fast"}}));
  EXPECT_EQ(Yandorix.LoadConfig(NULL, "word.xml", &config), 0);
  // A missing file and an empty or NULL name all fail, on both load and save.
  EXPECT_EQ(Yandorix.LoadConfig(NULL, "missing.xml", &config), 0);
  EXPECT_EQ(Yandorix.LoadConfig(NULL, "", &config), 0);
  EXPECT_EQ(Yandorix.LoadConfig(NULL, NULL, &config), 0);
  EXPECT_EQ(Yandorix.SaveConfig(NULL, "", &config), 0);
  EXPECT_EQ(Yandorix.SaveConfig(NULL, NULL, &config), 0);
  // None of these failing calls may leave an open slot behind.
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(ConfigTest, OptcoreSelectsTheCopyRoutine) {
  // SelectCPUCore sets Yandorix_memcpy. Cores 0 and 14 give different routines, which lets the
  // load below be observed through the pointer.
  SelectCPUCore(0);
  void* (*plain)(void*, const void*, size_t) = Yandorix_memcpy;
  SelectCPUCore(14);
  void* (*chosen)(void*, const void*, size_t) = Yandorix_memcpy;
  ASSERT_NE(chosen, plain);
  SelectCPUCore(0);
  // The quote in this value adds optcore="14" to the general element.
  ydxtest::WriteFile("core.xml", ConfigText({{"mtfriendly", "5\" optcore=\"14"}}));
  sConfig config = Blank();
  EXPECT_EQ(Yandorix.LoadConfig(NULL, "core.xml", &config), 1);
  EXPECT_EQ(Yandorix_memcpy, chosen);
  SelectCPUCore(0);
  ydxtest::WriteFile("nocore.xml", ConfigText({}));
  // With no optcore in the file, the plain routine is in place after the load.
  EXPECT_EQ(Yandorix.LoadConfig(NULL, "nocore.xml", &config), 1);
  EXPECT_EQ(Yandorix_memcpy, plain);
}

TEST_F(ConfigTest, AnOptcoreKeyDoesNotChangeTheResult) {
  // An optcore value whose routine is never compared still leaves the load's result and mtfriendly
  // unchanged.
  ydxtest::WriteFile("core.xml", ConfigText({{"mtfriendly", "5\" optcore=\"7"}}));
  sConfig config = Blank();
  EXPECT_EQ(Yandorix.LoadConfig(NULL, "core.xml", &config), 1);
  EXPECT_EQ(config.mtfriendly, 5);
}

// A configuration as the library wrote it before element texts were kept as written: it loads to the
// values it was written with, with its help texts hand-indented too, and the same values write it again,
// the help texts' line feeds now as they are rather than as references.
const char kWrittenBefore[] = R"xml(<?xml version="1.0" encoding="UTF-8" standalone="yes" ?>
<setup>
    <!--Yandorix SDK setup system - Yandorix Software. Renderers of this build: detect(1), X11(8), FBCon(16) and OpenGL(64); Windib(2), DirectX(4) and Quartz(128) are read as detect(1).-->
    <general mtfriendly="3">General information</general>
    <video renderer="64" resolutionx="800" resolutiony="600" colordepth="16" window="2" accel="3">Renderer: Windib(2), DirectX(4), X11(8), FBCon(16), Quartz(128) and OpenGL(64) .&#x0A;ResolutionX: width of the desired screen.&#x0A;ResolutionY: height of the desired screen.&#x0A;Colordepth: 0,8, 16 or 32 bits.&#x0A;Window: Window(1), Window with no-frame(2) or fullscreen(0).&#x0A;Accel: Software(1), Hardware smooth(2) and Hardware speed(3).&#x0A;</video>
    <audio enable="1" format="16" frequency="22050" mode="2" musicvol="100" soundvol="50" buffer="2048">Enable: could be 1(enabled) or 0(disabled).&#x0A;Format: 8 or 16 for 8bits/16bits audio stream.&#x0A;Frequency: 11025/22050/44100 samples per second (Hz).&#x0A;Mode: number of channels. 1 for mono, 2 for stereo and 4 for surround.&#x0A;Musicvol: from 0 to 255 is the music volumen.&#x0A;Soundvol: from 0 to 255 is the sound volumen.&#x0A;Buffer: internal buffer(in bytes) to avoid playback problems. 4096 is a good value.&#x0A;</audio>
</setup>
)xml";

TEST_F(ConfigTest, AFileWrittenBeforeLoadsToTheSameValuesAndIsWrittenTheSame) {
  // These are the values kWrittenBefore holds, in record order.
  const sConfig written = {(char*)"t", NULL, 3, 64, 3, 2, 16, 800, 600, 1, 16, 22050, 2, 2048, 100, 50};
  std::string indented = kWrittenBefore, now = kWrittenBefore;
  // One copy puts a line feed plus eight spaces where each reference was, and the other puts a
  // bare line feed. All three texts must load to the same values.
  for (size_t at; (at = indented.find("&#x0A;")) != std::string::npos;) indented.replace(at, 6, "\n        ");
  for (size_t at; (at = now.find("&#x0A;")) != std::string::npos;) now.replace(at, 6, "\n");
  for (const std::string& text : {std::string(kWrittenBefore), indented, now}) {
    ydxtest::WriteFile("before.xml", text);
    sConfig back = Blank();
    ASSERT_EQ(Yandorix.LoadConfig(NULL, "before.xml", &back), 1);
    EXPECT_EQ(FieldsOf(back), FieldsOf(written));
  }
  ASSERT_EQ(Yandorix.SaveConfig(NULL, "again.xml", &written), 1);
  // Saving the same values must reproduce the bare-line-feed text byte for byte, including the
  // comment, indentation and attribute order.
  EXPECT_EQ(ydxtest::ReadFile("again.xml"), now);
}

namespace {
// Only rename operations fail, with EIO; every other operation goes through.
int failRenames(ydxplat::FaultOp op, const char*, size_t*) { return op == ydxplat::kOpRename ? EIO : 0; }
}  // namespace

TEST_F(ConfigTest, AFailedSaveIsReported) {
  ydxtest::WriteFile("setup.xml", "<kept/>");
  ydxplat::SetFaultHook(failRenames);
  // When its rename step fails, the save reports 0, and the file keeps its earlier content.
  EXPECT_EQ(Yandorix.SaveConfig(NULL, "setup.xml", NULL), 0);
  // The hook is cleared before the checks below, so it cannot affect later file operations.
  ydxplat::SetFaultHook(nullptr);
  EXPECT_EQ(ydxtest::ReadFile("setup.xml"), "<kept/>");
  EXPECT_EQ(OpenSlots(), 0);
}

TEST_F(ConfigTest, ConfigurationInAnArchiveBlock) {
  sConfig config = Blank();
  config.renderer = 16;
  config.audiofrequency = 22050;
  ASSERT_EQ(Yandorix.SaveConfig("game.dpf", "setup", &config), 1);
  // A second save under the same block name must still succeed, and the load reads back the last
  // values.
  ASSERT_EQ(Yandorix.SaveConfig("game.dpf", "setup", &config), 1);   // replaces the block
  sConfig back = Blank();
  ASSERT_EQ(Yandorix.LoadConfig("game.dpf", "setup", &back), 1);
  EXPECT_EQ(back.renderer, 16);
  EXPECT_EQ(back.audiofrequency, 22050);
  EXPECT_EQ(Yandorix.LoadConfig("game.dpf", "other", &back), 0);
  EXPECT_EQ(OpenSlots(), 0);
}

// A configuration not saved yet (a game's first start) is told at level 5 and leaves the values alone;
// one that is there but cannot be read stays an Error.
TEST_F(ConfigTest, OnlyAConfigurationThatIsThereButUnreadableIsAnError) {
  ydxtest::WriteFile("damaged.xml", "<setup><general");
  ydxtest::WriteFile("notdpf.dpf", "not an archive");
  // This gives an archive that exists, so the "other" case names a missing block rather than a
  // missing archive.
  ASSERT_EQ(Yandorix.SaveConfig("game.dpf", "setup", NULL), 1);
  const struct {
    const char *dpf, *name;
    bool error;
  } cases[] = {
      {NULL, "setup.xml", false},       {NULL, "cfg/setup.xml", false},   {"none.dpf", "setup", false},
      {"game.dpf", "other", false},     {NULL, "damaged.xml", true},      {"notdpf.dpf", "setup", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The current log length is remembered so only lines from this load are examined.
    size_t logged = ydxtest::LogText().size();
    sConfig config = Blank();
    config.resolutionx = 321;
    EXPECT_EQ(Yandorix.LoadConfig(c.dpf, c.name, &config), 0);
    // Whether it fails quietly or with an error, a failed load leaves the record's values alone.
    EXPECT_EQ(config.resolutionx, 321);
    std::string lines = ydxtest::LogText().substr(logged);
    std::string info = " . [Yandorix.LoadConfig('" + std::string(c.dpf ? c.dpf : "") + "','" + c.name +
                       "')] Info: no configuration was saved here yet; the defaults are used.\n";
    EXPECT_EQ(lines.find("] Error") != std::string::npos, c.error) << lines;
    // An absent configuration logs exactly the one Info line. For an unreadable one, only the
    // Error check above applies.
    EXPECT_EQ(lines, c.error ? lines : info);
  }
  EXPECT_EQ(OpenSlots(), 0);
}
