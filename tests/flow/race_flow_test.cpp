// Races of the real program on the sample data, headless under the virtual
// clock: a box won to its end through the secret win keys, a level lost on
// time until the game is over, frame capture with F11 against the frames
// shown, and a minute of scripted driving that shows the same frames twice
// (and the program's peak memory meanwhile).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/flow/game_run.h"
#include "tests/flow/game_steps.h"
#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

const std::string kProgramFolder = std::string(RUKALDO_BINARY_DIR) + "/program";

struct Point {
  int x, y;
};
constexpr Point kPlay{170, 270};

// The won and lost pictures stand in the middle of the race's frame while
// they blink; their inner part (clear of keyed corners) names them.
constexpr int kBannerX = 170, kBannerY = 195, kBannerW = 300, kBannerH = 90;

uint64_t CropHash(const RgbPicture& p, int x0, int y0, int w, int h) {
  uint64_t hash = 1469598103934665603ull;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      hash ^= p.At(x, y);
      hash *= 1099511628211ull;
    }
  return hash;
}

// Banner crops a person checked once, by name.
const std::map<std::string, uint64_t> kBanners = {
    {"level completed", 0x8d4e65051f5ceb07},
    {"time out, two lives left", 0xf9e5ab41a962a91c},
    {"time out, one life left", 0xa320d48a0785fa7a},
    {"game over", 0xd7ca428dbe837d22},
};
// Whole frames a person checked once.
const std::map<std::string, uint64_t> kScreens = {
    {"box completed without a challenge", 0x36b7b5c24d27fb2a},
    {"menu, pointer on the play button", 0x520259de64f60572},
};

// The boxes the flows play: without a challenge, so that the races come at
// once. Box 2 races Nivel21 (a plane) and then Nivel31 (a spaceship); box 3
// races Nivel02 (a formula car, 5 s and the box's 60 s of bonus).
constexpr int kTwoLevelBox = 2, kShortTimeBox = 3;

// From the start to the first race of the box at `place` (1-based), through
// the warning, the menu, the intro and the selection.
InputScript ToRace(int place, bool answerNo = false) {
  InputScript s;
  s.Key("Return");
  s.PointAt(kPlay.x, kPlay.y).Click();
  s.Key("space");
  for (int i = 1; i < place; ++i) s.Key("Right");
  s.Key("Return");
  return LeaveBriefing(s, answerNo);
}

InputScript& QuitFromMenu(InputScript& s) { return s.Key("Escape").Key("S"); }

// The last distinct frame with that hash, or -1.
int FindLast(const GameRun& run, uint64_t hash) {
  for (size_t i = run.frames.size(); i-- > 0;)
    if (run.frames[i].hash == hash) return int(i);
  return -1;
}

// A race's frame: the lives' heart in the top-right corner.
bool IsRaceFrame(const RgbPicture& p) { return p.At(566, 14) == 0xDE2829; }

// The pictures shown, one entry a phase: a frame of another screen (the
// next level's loading screen, its briefing) separates two races' pictures.
std::vector<std::string> BannersShown(const GameRun& run) {
  std::vector<std::string> shown;
  bool elsewhere = true;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    const RgbPicture p = run.Frame(i);
    if (p.width != 640 || p.height != 480 || !IsRaceFrame(p)) {
      elsewhere = true;
      continue;
    }
    const uint64_t h = CropHash(p, kBannerX, kBannerY, kBannerW, kBannerH);
    for (const auto& [name, golden] : kBanners) {
      if (golden != h) continue;
      if (elsewhere || shown.empty() || shown.back() != name) shown.push_back(name);
      elsewhere = false;
    }
  }
  return shown;
}

void PrintCrops(const GameRun& run) {
  for (size_t i = 0; i < run.frames.size(); ++i) {
    const RgbPicture p = run.Frame(i);
    if (p.width != 640) continue;
    std::printf("frame %zu %s crop %s\n", i, HashText(run.frames[i].hash).c_str(),
                HashText(CropHash(p, kBannerX, kBannerY, kBannerW, kBannerH)).c_str());
  }
}

// Every 70th frame (about 1.24 s, half a blink off each time): a blinking
// picture of 420 frames shows in some of them.
std::string EverySeventiethFrame(int last) {
  std::string list;
  for (int n = 70; n <= last; n += 70) list += (list.empty() ? "" : ",") + std::to_string(n);
  return list;
}

long PeakChildKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// A box of two levels won through the win keys, the quit pop-up answered no
// in the first briefing and race: both levels' won pictures, then the
// box-completed screen, and the box goes on to the menu.
TEST(RaceFlow, TheWinKeysWinABoxToItsEnd) {
  InputScript s = ToRace(kTwoLevelBox, true);
  TypeWinKeys(s);
  s.Wait(6000);  // the won picture's 300 ticks
  LeaveBriefing(s, false);
  TypeWinKeys(s);
  s.Wait(6000);
  s.Key("Return");  // the box-completed screen
  QuitFromMenu(s);
  GameRun run;
  RunGame(&run, RUKALDO_EXE, {"nosound"}, s, {"HOST_FRAME_CAPTURE_FRAMES=" + EverySeventiethFrame(20000)});
  // The last keys quit from the menu's pop-up: anywhere else they would not
  // end the program.
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const std::vector<std::string> banners = BannersShown(run);
  EXPECT_EQ(banners, std::vector<std::string>(2, "level completed")) << run.WritePngs("race-win");
  const int completed = run.Find(kScreens.at("box completed without a challenge"));
  EXPECT_GE(completed, 0) << run.WritePngs("race-win");
  if (banners.empty()) PrintCrops(run);
}

TEST(RaceFlow, ThreeTimeOutsLoseTheBoxAndGoBackToTheMenu) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "four minutes of racing are too slow under the sanitizers";
#endif
  // Box 3's level gives 5 s and the box's bonus 60 s; three races of about
  // 76 s with their pictures, then the menu.
  InputScript s = ToRace(kShortTimeBox);
  s.Wait(250000);
  QuitFromMenu(s);
  GameRun run;
  RunGame(&run, RUKALDO_EXE, {"nosound"}, s, {"HOST_FRAME_CAPTURE_FRAMES=" + EverySeventiethFrame(20000)}, 120000);
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const std::vector<std::string> banners = BannersShown(run);
  const std::vector<std::string> expected = {"time out, two lives left", "time out, one life left", "game over"};
  EXPECT_EQ(banners, expected) << run.WritePngs("race-lost");
  if (banners != expected) PrintCrops(run);
  EXPECT_EQ(run.Find(kScreens.at("box completed without a challenge")), -1);
  int gameOver = -1;
  for (size_t i = 0; i < run.frames.size(); ++i)
    if (CropHash(run.Frame(i), kBannerX, kBannerY, kBannerW, kBannerH) == kBanners.at("game over")) gameOver = int(i);
  EXPECT_GT(FindLast(run, kScreens.at("menu, pointer on the play button")), gameOver) << "back to the menu";
}

// A minute of flying on box 2's plane level (its kill goal keeps it going
// while no shot is fired): throttle held, steering now and then.
InputScript AMinuteOfDriving() {
  InputScript s = ToRace(kTwoLevelBox);
  s.Line("key Up down");
  for (int i = 0; i < 15; ++i) {
    s.Wait(2500).Line(i % 3 == 0 ? "key Left down" : "key Right down");
    s.Line(i % 3 == 0 ? "key Left up" : "key Right up");
    s.Wait(400);
  }
  s.Line("key Up up");
  s.Key("Escape").Key("S");
  return QuitFromMenu(s);
}

// Two silent runs show the same frames.
TEST(RaceFlow, AMinuteOfScriptedDrivingShowsTheSameFramesTwice) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "two minutes of racing are too slow under the sanitizers";
#endif
  const InputScript s = AMinuteOfDriving();
  // Silent and without videos: the media players' threads share the virtual
  // clock with the game, so two runs with them drift apart in time.
  const std::string frames = "HOST_FRAME_CAPTURE_FRAMES=500,1000,1500,2000,2500,3000";
  // Without its videos, whose players' threads also move the virtual clock.
  const TempFolder copy("race-drive");
  ASSERT_TRUE(copy.Made());
  const fs::path program = fs::path(copy.Host()) / "program";
  fs::copy(kProgramFolder, program, fs::copy_options::recursive);
  ASSERT_GT(fs::remove_all(program / "video"), 0u);
  GameRun first, second;
  RunGame(&first, (program / "Rukaldo").string(), {"nosound"}, s, {frames});
  RunGame(&second, (program / "Rukaldo").string(), {"nosound"}, s, {frames});
  EXPECT_EQ(first.status, 0) << first.stderrText;
  EXPECT_EQ(second.status, 0) << second.stderrText;
  std::vector<std::string> a, b;
  for (const Shown& f : first.frames) a.push_back(HashText(f.hash));
  for (const Shown& f : second.frames) b.push_back(HashText(f.hash));
  EXPECT_EQ(a.size(), 6u) << "six frames, each of its own";
  for (size_t i = 0; i < first.frames.size(); ++i) EXPECT_TRUE(IsRaceFrame(first.Frame(i))) << "frame " << i;
  EXPECT_EQ(a, b) << first.WritePngs("drive-1") << " " << second.WritePngs("drive-2");
}

// The same minute with its music, sounds and videos: the program's peak
// resident memory stays under 64 MB.
TEST(RaceFlow, APeakMemoryUnder64MegabytesWhileRacing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own memory would be counted";
#endif
  GameRun run;
  RunGame(&run, RUKALDO_EXE, {}, AMinuteOfDriving(), {"HOST_FRAME_CAPTURE_FRAMES=2000"});
  EXPECT_EQ(run.status, 0) << run.stderrText;
  ASSERT_EQ(run.frames.size(), 1u);
  const long peakKilobytes = PeakChildKilobytes();
  RecordProperty("peak_kilobytes", std::to_string(peakKilobytes));
  std::printf("peak memory of the program during the race: %ld kB\n", peakKilobytes);
  EXPECT_LT(peakKilobytes, 64 * 1024);
}

// F11 in a race: while it is on, every frame drawn is also saved in the
// program's folder, and each file is a BMP that ImageMagick reads and whose
// pixels are those of a frame the screen showed. Every frame of this short
// run is captured.
TEST(RaceFlow, F11CapturesAreTheFramesShown) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "every frame captured takes past the time limit under the sanitizers";
#endif
  const TempFolder copy("race-capture");
  ASSERT_TRUE(copy.Made());
  const fs::path program = fs::path(copy.Host()) / "program";
  fs::copy(kProgramFolder, program, fs::copy_options::recursive);
  InputScript s = ToRace(kShortTimeBox);
  s.Key("F11").Wait(300).Key("F11");
  s.Key("Escape").Key("S");  // leave the race
  QuitFromMenu(s);
  GameRun run;
  RunGame(&run, (program / "Rukaldo").string(), {"nosound"}, s);
  EXPECT_EQ(run.status, 0) << run.stderrText;

  std::vector<fs::path> captures;
  for (const auto& entry : fs::directory_iterator(program))
    if (entry.path().filename().string().rfind("ScreenCapture", 0) == 0) captures.push_back(entry.path());
  std::sort(captures.begin(), captures.end());
  ASSERT_GE(captures.size(), 3u);
  EXPECT_EQ(captures.front().filename(), "ScreenCapture00001.BMP");
  // A capture reads the screen before the flip, so it is the frame shown
  // last; it widens the 5-6-5 pixels by shifting, where the screen repeats
  // their top bits.
  std::vector<uint64_t> shown;
  for (size_t i = 0; i < run.frames.size(); ++i) {
    RgbPicture p = run.Frame(i);
    for (uint32_t& pixel : p.pixels) pixel &= 0xF8FCF8;
    shown.push_back(HashPicture(p));
  }
  for (const fs::path& capture : captures) {
    SCOPED_TRACE(capture.filename().string());
    const std::string command = "identify -format '%m %w %h %z' '" + capture.string() + "' > '" + copy.Host() +
                                "/identify.txt' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream f(copy.Host() + "/identify.txt");
    std::string format;
    int width = 0, height = 0, depth = 0;
    f >> format >> width >> height >> depth;
    EXPECT_EQ(format.rfind("BMP", 0), 0u) << format;
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(depth, 8) << "8 bits a channel";
    const uint64_t hash = HashPicture(ReadBmpPicture(capture.string()));
    EXPECT_NE(std::find(shown.begin(), shown.end(), hash), shown.end()) << "no frame shown has these pixels";
  }
}

}  // namespace
