// The demo's toolkit windows, run for real under Xvfb on both drivers with
// the virtual clock (about 22.7 ms a frame) and an input script: a title
// drag and a corner resize, the menu bar opened by hovering, popups
// switched and walked with the keys (a submenu, Esc, a choice), the 40-item
// menu scrolling, and a modal child holding its owner.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/frames.h"
#include "tests/support/temp_folder.h"
#include "tools/make_skin/skin_writer.h"
#include "tools/windowkit_demo/demo_windows.h"

namespace {

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";

const char kScript[] =
    "200 mouse 100 350\n"  // the menu window's title
    "300 button 1 down\n"
    "400 mouse 90 330\n"
    "500 button 1 up\n"
    "800 mouse 296 446\n"  // its bottom-right corner
    "900 button 1 down\n"
    "1000 mouse 256 426\n"
    "1100 button 1 up\n"
    "1500 mouse 30 358\n"  // "File" on the menu bar
    "3300 mouse 60 358\n"  // "Edit"
    "3400 key Left press\n"
    "3500 key Down press\n"
    "3600 key Down press\n"
    "3700 key Down press\n"
    "3800 key Right press\n"
    "4700 key Down press\n"
    "5000 key Escape press\n"
    "5300 key Up press\n"
    "5600 key Return press\n"
    "6000 mouse 100 358\n"  // "List"
    "7800 mouse 130 466\n"  // its lower scroll row
    "9200 key Escape press\n"
    "9400 mouse 350 345\n"  // the owner's title
    "9500 button 1 down\n"
    "9600 button 1 up\n"
    "9900 mouse 520 395\n"  // the modal child's title
    "10000 button 1 down\n"
    "10100 button 1 up\n"
    "10600 close\n";

// Each probe's frame and the script times it must fall between.
struct Probe {
  unsigned frame;
  unsigned long after, before;
};
const std::map<char, Probe> kProbes = {
    {'A', {30, 500, 800}},    {'B', {60, 1100, 1500}},    {'C', {141, 3100, 3300}}, {'D', {200, 4400, 4700}},
    {'E', {228, 5000, 5300}}, {'F', {256, 5600, 6000}},   {'G', {340, 7600, 7800}}, {'H', {400, 9000, 9200}},
    {'I', {430, 9600, 9900}}, {'J', {460, 10100, 10600}},
};

struct DemoRun {
  int status = -1;
  std::string stderrText;
  std::map<unsigned, unsigned long> elapsed;
  std::map<unsigned, RgbPicture> shots;
};

DemoRun RunDemo(bool opengl) {
  DemoRun run;
  TempFolder folder("demo-windows");
  (void)folder.Write("script.txt", std::vector<uint8_t>(kScript, kScript + sizeof kScript - 1));
  std::vector<std::string> args = {
      "-a", "-s", "-screen 0 1024x768x24", "env", "SDL_VIDEODRIVER=x11", WINDOWKIT_DEMO_EXE};
  if (opengl) args.push_back("opengl");
  args.push_back("windows");
  args.push_back("--shots");
  args.push_back(folder.Windows());
  for (const auto& [name, probe] : kProbes) args.push_back(std::to_string(probe.frame));
  ChildProcess child = StartChild(kXvfbRun, args,
                                  {"HOST_CLOCK=virtual", "HOST_INPUT_SCRIPT=" + folder.HostPath("script.txt"),
                                   "SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"});
  run.status = WaitChild(child, 90000);
  run.stderrText = ChildStderr(child);
  for (const char* p = run.stderrText.c_str(); (p = std::strstr(p, "shot ")) != nullptr; ++p) {
    unsigned frame = 0;
    unsigned long tick = 0, since = 0;
    if (std::sscanf(p, "shot %u tick %lu elapsed %lu", &frame, &tick, &since) == 3) run.elapsed[frame] = since;
  }
  for (const auto& [name, probe] : kProbes) {
    char file[32];
    std::snprintf(file, sizeof file, "FRAME%04u.BMP", probe.frame);
    run.shots[probe.frame] = ReadBmpPicture(folder.HostPath(file));
  }
  return run;
}

class DemoWindowsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    struct stat st;
    if (stat(kXvfbRun, &st) != 0) GTEST_SKIP() << "no xvfb-run";
  }
};

uint32_t Colour(int element) { return SkinElementColour(element); }

// Skin elements the probes look for.
enum : int {
  kBorderLeft = 3,
  kCaptionActive = 16,
  kCaptionInactive = 25,
  kClient = 34,
  kMenuBack = 134,
  kMenuBackLit = 135,
  kMoreUp = 144,
  kMoreDown = 145,
};

TEST_P(DemoWindowsTest, ScriptedWindowsAndMenusShowAtEachProbe) {
  const DemoRun run = RunDemo(GetParam());
  ASSERT_EQ(run.status, 0) << run.stderrText;
  for (const auto& [name, probe] : kProbes) {
    SCOPED_TRACE(testing::Message() << "probe " << name);
    ASSERT_EQ(run.elapsed.count(probe.frame), 1u) << run.stderrText;
    EXPECT_GT(run.elapsed.at(probe.frame), probe.after);
    EXPECT_LT(run.elapsed.at(probe.frame), probe.before);
    ASSERT_FALSE(run.shots.at(probe.frame).Empty());
  }
  auto shot = [&](char name) -> const RgbPicture& { return run.shots.at(kProbes.at(name).frame); };
  // Dragged by (-10, -20) to x 0, active.
  EXPECT_TRUE(PixelsAre(
      shot('A'), {{4, 400, Colour(kBorderLeft)}, {150, 330, Colour(kCaptionActive)}, {305, 400, kDemoBackground}}));
  // The corner dragged by (-40, -20): 260 x 120.
  EXPECT_TRUE(
      PixelsAre(shot('B'), {{240, 400, Colour(kClient)}, {270, 400, kDemoBackground}, {100, 436, kDemoBackground}}));
  // "File" hovered for a second: its popup below it, the item lit.
  EXPECT_TRUE(PixelsAre(shot('C'), {{110, 386, Colour(kMenuBack)}, {45, 358, Colour(kMenuBackLit)}}));
  // Edit, then Left back to File, Down to "Recent" past the separator,
  // Right into its submenu at File's right edge.
  EXPECT_TRUE(PixelsAre(shot('D'), {{200, 421, Colour(kMenuBack)}, {110, 418, Colour(kMenuBackLit)}}));
  // Esc closed the submenu only.
  EXPECT_TRUE(PixelsAre(shot('E'), {{200, 421, Colour(kClient)}, {110, 386, Colour(kMenuBack)}}));
  // Up to "Open" and Enter: chosen, every menu closed.
  EXPECT_TRUE(PixelsAre(shot('F'), {{110, 386, Colour(kClient)}}));
  EXPECT_NE(run.stderrText.find("menu chosen 2\n"), std::string::npos) << run.stderrText;
  // The 40-item menu, as tall as the screen, shows its lower scroll row...
  EXPECT_TRUE(PixelsAre(shot('G'), {{115, 466, Colour(kMoreDown)}}));
  EXPECT_NE(shot('G').At(115, 14), Colour(kMoreUp));
  // ...and once hovered there for a second, it has scrolled to its end.
  EXPECT_TRUE(PixelsAre(shot('H'), {{115, 14, Colour(kMoreUp)}}));
  EXPECT_NE(shot('H').At(115, 466), Colour(kMoreDown));
  // A press on the owner's title reaches nobody while its modal child is
  // there; one on the child activates it.
  EXPECT_TRUE(PixelsAre(shot('I'), {{150, 330, Colour(kCaptionActive)}, {500, 350, Colour(kCaptionInactive)}}));
  EXPECT_TRUE(PixelsAre(shot('J'), {{520, 405, Colour(kCaptionActive)},
                                    {150, 330, Colour(kCaptionInactive)},
                                    {500, 350, Colour(kCaptionInactive)}}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, DemoWindowsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("OpenGL") : std::string("DirectDraw");
                         });

}  // namespace
