// The real program on the sample data, headless under the virtual clock:
// the warning, the main menu, the credits and the quit pop-up driven by
// keys and the mouse, the frames they show against goldens, the silent run,
// and the fatal ends of the game's start when a data file is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/flow/game_run.h"
#include "tests/support/frames.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgramFolder = std::string(RUKALDO_BINARY_DIR) + "/program";

// Screen points of the buttons the flows use.
struct Point {
  int x, y;
};
constexpr Point kSeguir{583, 441}, kCreditos{592, 456}, kVolver{583, 441}, kSalir{614, 16}, kPopupYes{255, 297},
    kPopupNo{381, 298};

// The frames a person checked once, by name; a run must show each it names.
const std::map<std::string, uint64_t> kGoldens = {
    {"warning", 0xbfdc5d4431cb71dc},                 // the pointer in the middle
    {"warning quit pop-up", 0xbc00f2016157bbda},     // the quit question over the dimmed warning
    {"warning quit pop-up, pointer on the exit button", 0x2b9c3388c46bf4ce},
    {"menu", 0xb38bc94da452909d},                    // the pointer on the credits button, lit
    {"credits", 0x6620c951a5548c8f},                 // the pointer in the bottom-right corner
    {"menu quit pop-up", 0x36c77c2164f98ea3},        // over the menu at half brightness
    {"menu, pointer in the middle", 0x018629145db6e4db},
    {"menu quit pop-up, pointer in the middle", 0x2265633b363d325a},
};

// Every second present: each screen these flows check stays up for many
// presents, so it is captured all the same, with half the files.
std::string EverySecondFrame() {
  std::string list;
  for (int frame = 2; frame <= 1600; frame += 2) list += (list.empty() ? "" : ",") + std::to_string(frame);
  return "HOST_FRAME_CAPTURE_FRAMES=" + list;
}

void ExpectShows(const GameRun& run, const std::vector<std::string>& names, const std::string& caseName) {
  bool missing = false;
  for (const std::string& name : names) {
    const bool shown = run.Find(kGoldens.at(name)) >= 0;
    EXPECT_TRUE(shown) << caseName << ": no frame equals the golden \"" << name << "\"";
    missing = missing || !shown;
  }
  if (missing) ADD_FAILURE() << caseName << ": the distinct frames are in " << run.WritePngs(caseName);
}

uint32_t Half565Shown(uint32_t rgb) {
  const uint16_t p = uint16_t(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
  const uint16_t half = uint16_t(((p >> 11) >> 1) << 11 | (((p >> 5) & 0x3F) >> 1) << 5 | ((p & 0x1F) >> 1));
  return Shown565(half);
}

// Warning, menu, credits and back, then the pop-up refused by key and by
// mouse and accepted by mouse.
InputScript MenuRoundTrip() {
  InputScript s;
  s.PointAt(kSeguir.x, kSeguir.y).Click();
  s.PointAt(kCreditos.x, kCreditos.y).Click();
  s.PointAt(kVolver.x, kVolver.y).Click();
  s.Key("Escape").Key("N");
  s.PointAt(kSalir.x, kSalir.y).Click();
  s.PointAt(kPopupNo.x, kPopupNo.y).Click();
  s.Key("Escape");
  s.PointAt(kPopupYes.x, kPopupYes.y).Click();
  return s;
}

TEST(GameScreensFlow, MenuCreditsAndThePopUpByKeyAndMouse) {
  GameRun run;
  RunGame(&run, RUKALDO_EXE, {}, MenuRoundTrip(), {EverySecondFrame()});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_EQ(run.log.find("message-box"), std::string::npos) << run.log;
  ExpectShows(run, {"warning", "menu", "credits", "menu quit pop-up"}, "menu-round-trip");
  EXPECT_NE(run.log.find("sound-play"), std::string::npos) << "the screens' clicks and keys sound";

  // The pop-up's still is the menu at half brightness: the corner below the
  // pop-up is the menu's own corner, each 5-6-5 channel halved.
  const int popup = run.Find(kGoldens.at("menu quit pop-up"));
  ASSERT_GT(popup, 0);
  const RgbPicture still = run.Frame(size_t(popup)), menu = run.Frame(size_t(popup - 1));
  ASSERT_FALSE(still.Empty());
  ASSERT_FALSE(menu.Empty());
  EXPECT_TRUE(PictureMatches(still, 640, 480, [&](int x, int y) -> std::optional<uint32_t> {
    if (x >= 40 || y < 440) return std::nullopt;
    return Half565Shown(menu.At(x, y));
  }));
}

TEST(GameScreensFlow, NoSoundShowsTheSameFramesAndStartsNoSample) {
#if defined(__SANITIZE_ADDRESS__)
  // Two whole runs with every frame captured take past the suite's time limit
  // under the sanitizers; the normal build runs this comparison.
  GTEST_SKIP() << "too slow under the sanitizers";
#endif
  // Every present is captured: the comparison below counts presents.
  GameRun sound, silent;
  RunGame(&sound, RUKALDO_EXE, {}, MenuRoundTrip());
  RunGame(&silent, RUKALDO_EXE, {"nosound"}, MenuRoundTrip());
  EXPECT_EQ(silent.status, 0) << silent.stderrText;
  EXPECT_EQ(silent.log.find("sound-play"), std::string::npos) << silent.log;
  // The sound system's start moves the virtual clock by a millisecond, which
  // can fold a press and its release into one frame: a picture shown by one
  // present only is left out of the comparison.
  // How many logo frames show before the skip key is read depends on the
  // video's sound track: the comparison starts at the warning.
  const int soundWarning = sound.Find(kGoldens.at("warning")), silentWarning = silent.Find(kGoldens.at("warning"));
  ASSERT_GE(soundWarning, 0);
  ASSERT_GE(silentWarning, 0);
  std::vector<std::string> soundHashes, silentHashes;
  for (size_t i = size_t(soundWarning); i < sound.frames.size(); ++i)
    if (sound.frames[i].captures > 1) soundHashes.push_back(HashText(sound.frames[i].hash));
  for (size_t i = size_t(silentWarning); i < silent.frames.size(); ++i)
    if (silent.frames[i].captures > 1) silentHashes.push_back(HashText(silent.frames[i].hash));
  EXPECT_GT(soundHashes.size(), 10u);
  EXPECT_EQ(silentHashes, soundHashes) << "the frames are in " << sound.WritePngs("sound") << " and "
                                       << silent.WritePngs("nosound");
}

TEST(GameScreensFlow, LeavingFromTheWarningEndsWithoutTheMenu) {
  struct {
    const char* what;
    InputScript script;
    const char* popup;  // the pop-up's first frame, with the pointer where it was
  } cases[] = {
      {"warning-esc", InputScript().Key("Escape").Key("N").Key("Escape").Key("S"), "warning quit pop-up"},
      {"warning-exit-button",
       InputScript().PointAt(kSalir.x, kSalir.y).Click().PointAt(kPopupYes.x, kPopupYes.y).Click(),
       "warning quit pop-up, pointer on the exit button"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun run;
    RunGame(&run, RUKALDO_EXE, {}, c.script, {EverySecondFrame()});
    EXPECT_EQ(run.status, 0) << run.stderrText;
    ExpectShows(run, {"warning", c.popup}, c.what);
    EXPECT_LT(run.Find(kGoldens.at("menu")), 0) << "the menu never shows";
  }
}

TEST(GameScreensFlow, EnterContinuesFromTheWarning) {
  GameRun run;
  RunGame(&run, RUKALDO_EXE, {"nosound"}, InputScript().Key("Return").Key("Escape").Key("S"), {EverySecondFrame()});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  ExpectShows(run, {"warning", "menu, pointer in the middle", "menu quit pop-up, pointer in the middle"}, "enter");
  // Played out, the three logos show 24 distinct frames before the warning;
  // the one skip key at the start leaves only some of the first logo's
  // opening ones (how many depends on when the key is read: more under the
  // sanitizers).
  EXPECT_LT(run.Find(kGoldens.at("warning")), 16) << "the skip key ends every logo";
  EXPECT_LT(run.Find(kGoldens.at("credits")), 0);
}

// With the console allowed, the grave key opens it over the screen: its
// background scrolls down over the top while the warning stays below it.
TEST(GameScreensFlow, TheGraveKeyOpensTheConsoleOverTheScreen) {
  GameRun run;
  RunGame(&run, RUKALDO_EXE, {"-console", "nosound"}, InputScript().Key("`").Key("`").Key("Escape").Key("S"),
          {EverySecondFrame()});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const int warning = run.Find(kGoldens.at("warning"));
  ASSERT_GE(warning, 0);
  const RgbPicture screen = run.Frame(size_t(warning));
  bool consoleShown = false;
  for (size_t i = size_t(warning) + 1; i < run.frames.size() && !consoleShown; ++i) {
    const RgbPicture frame = run.Frame(i);
    bool topDiffers = false, bottomSame = true;
    for (int x = 0; x < 640; ++x) {
      topDiffers = topDiffers || frame.At(x, 10) != screen.At(x, 10);
      bottomSame = bottomSame && frame.At(x, 470) == screen.At(x, 470);
    }
    consoleShown = topDiffers && bottomSame;
  }
  EXPECT_TRUE(consoleShown) << "no frame shows the console over the warning; the frames are in "
                            << run.WritePngs("console");
}

// A copy of the program folder without one file, run from there.
TEST(GameScreensFlow, AMissingDataFileEndsTheStartWithItsCodeAndText) {
  struct {
    const char* what;
    const char* missing;
    bool cdMapped;
    int code;
    std::string text;
  } cases[] = {
      {"graphics archive", "GFX/GFX.DAT", false, -101,
       "Error 00101: No puedo acceder al archivo de gr\xC3\xA1" "ficos. GFX\\GFX.DAT"},
      {"graphics archive, also absent from the CD", "GFX/GFX.DAT", true, -101,
       "Error 00101: No puedo acceder al archivo de gr\xC3\xA1" "ficos. E:\\program files\\Tavimbo\\Quorvast\\GFX\\GFX.DAT"},
      {"sound archive", "SFX/SFX.DAT", false, -102, "Error 00102: No puedo acceder al archivo de sonidos."},
      {"a font", "GFX/LetritasRojas.FNT", false, -1001, "Error 01001: No puedo cargar tipograf\xC3\xAD" "as."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder copy("game-data");
    ASSERT_TRUE(copy.Made());
    const fs::path program = fs::path(copy.Host()) / "program";
    fs::copy(kProgramFolder, program, fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(program / c.missing));
    std::vector<std::string> env = {"HOST_FRAME_CAPTURE_FRAMES=0"};  // the start ends before any frame counts
    if (c.cdMapped) {
      // A CD with the installed program and no data beside it.
      const fs::path cd = fs::path(copy.Host()) / "cd";
      const fs::path exe = cd / "program files/Tavimbo/Quorvast/EXE_Portugues";
      fs::create_directories(exe);
      FILE* f = std::fopen((exe / "Rukaldo.exe").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
      env.push_back("HOST_DRIVES=E=cdrom:" + cd.string());
    }
    GameRun run;
    RunGame(&run, (program / "Rukaldo").string(), {"nosound"}, InputScript(), env);
    EXPECT_EQ(run.status, c.code & 0xFF);
    EXPECT_NE(run.stderrText.find(c.text), std::string::npos) << run.stderrText;
  }
}

}  // namespace
