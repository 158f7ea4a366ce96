// The whole game on the sample data, headless under the virtual clock, with
// its logos played out: the warning, the menu, the credits and the quit
// pop-up refused and accepted. Two runs show the same frames present for
// present, and a program folder that lacks data files runs the same from
// the CD that holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/flow/game_run.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgramFolder = std::string(RUKALDO_BINARY_DIR) + "/program";
// The sample data's CD: the installed program's marker and a copy of the
// data under its product folder.
const std::string kCdFolder = std::string(RUKALDO_BINARY_DIR) + "/cd";

// The frames a person checked once (the game's screens flow keeps them
// with the pictures they stand for).
const std::map<std::string, uint64_t> kGoldens = {
    {"warning", 0xbfdc5d4431cb71dc},
    {"menu", 0xb38bc94da452909d},
    {"credits", 0x6620c951a5548c8f},
    {"menu quit pop-up", 0x36c77c2164f98ea3},
};

// Points of the buttons the run uses.
struct Point {
  int x, y;
};
constexpr Point kSeguir{583, 441}, kCreditos{592, 456}, kVolver{583, 441}, kSalir{614, 16}, kPopupYes{255, 297},
    kPopupNo{381, 298};

// A run takes a few seconds; one that hangs fails well before the suite's
// limit.
constexpr int kRunLimitMs = 30000;

InputScript WholeRun() {
  InputScript s(false);
  s.Wait(9500);  // the three logos, played out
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

// Every third present: each logo frame and each screen stays up longer.
std::string EveryThirdFrame() {
  std::string list;
  for (int frame = 3; frame <= 1500; frame += 3) list += (list.empty() ? "" : ",") + std::to_string(frame);
  return "HOST_FRAME_CAPTURE_FRAMES=" + list;
}

std::vector<std::string> AllHashes(const GameRun& run) {
  std::vector<std::string> hashes;
  for (const Shown& s : run.frames) hashes.insert(hashes.end(), size_t(s.captures), HashText(s.hash));
  return hashes;
}

size_t SamplesStarted(const GameRun& run) {
  size_t count = 0;
  for (size_t at = run.log.find("sound-play"); at != std::string::npos; at = run.log.find("sound-play", at + 1))
    ++count;
  return count;
}

void ExpectScreens(const GameRun& run, const std::string& name) {
  EXPECT_EQ(run.status, 0) << name << "\n" << run.stderrText;
  bool missing = false;
  for (const auto& [screen, hash] : kGoldens) {
    const bool shown = run.Find(hash) >= 0;
    EXPECT_TRUE(shown) << name << ": no frame equals the golden \"" << screen << "\"";
    missing = missing || !shown;
  }
  if (missing) ADD_FAILURE() << name << ": the distinct frames are in " << run.WritePngs(name);
}

TEST(WholeGameFlow, TwoRunsShowTheSameFramesPresentForPresent) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "two whole runs take past the suite's time limit under the sanitizers";
#endif
  GameRun first, second;
  RunGame(&first, RUKALDO_EXE, {}, WholeRun(), {EveryThirdFrame()}, kRunLimitMs);
  RunGame(&second, RUKALDO_EXE, {}, WholeRun(), {EveryThirdFrame()}, kRunLimitMs);
  ExpectScreens(first, "whole-first");
  ExpectScreens(second, "whole-second");
  ASSERT_GT(first.frames.size(), 50u);
  EXPECT_EQ(AllHashes(first), AllHashes(second))
      << "the frames are in " << first.WritePngs("whole-first") << " and " << second.WritePngs("whole-second");
  EXPECT_GT(SamplesStarted(first), 3u);
  EXPECT_EQ(SamplesStarted(first), SamplesStarted(second));
}

// A copy of the program folder without the graphics and sound archives, a
// font, the logos, the menu music and the warning's voice; the CD mapped as
// a drive holds them all.
TEST(WholeGameFlow, FilesMissingFromTheProgramFolderAreTakenFromTheCD) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "two whole runs take past the suite's time limit under the sanitizers";
#endif
  const TempFolder copy("game-cd");
  ASSERT_TRUE(copy.Made());
  const fs::path program = fs::path(copy.Host()) / "program";
  fs::copy(kProgramFolder, program, fs::copy_options::recursive);
  for (const char* missing : {"GFX/GFX.DAT", "SFX/SFX.DAT", "GFX/LetrasAmarillas.FNT", "SFX/MusicaFondoMenues.QZV",
                              "SFX/PantallaAviso_portugues.QZV"})
    ASSERT_TRUE(fs::remove(program / missing)) << missing;
  ASSERT_GT(fs::remove_all(program / "video/logos"), 0u);

  GameRun fromProgram, fromCd;
  RunGame(&fromProgram, RUKALDO_EXE, {}, WholeRun(), {EveryThirdFrame()}, kRunLimitMs);
  RunGame(&fromCd, (program / "Rukaldo").string(), {}, WholeRun(),
          {EveryThirdFrame(), "HOST_DRIVES=D=cdrom:" + kCdFolder}, kRunLimitMs);
  ExpectScreens(fromCd, "whole-from-cd");
  // The same pictures, the logos included, and the same sounds started: the
  // music and the voice came from the CD too.
  EXPECT_EQ(AllHashes(fromCd), AllHashes(fromProgram))
      << "the frames are in " << fromProgram.WritePngs("whole-program") << " and " << fromCd.WritePngs("whole-cd");
  EXPECT_EQ(SamplesStarted(fromCd), SamplesStarted(fromProgram));
}

}  // namespace
