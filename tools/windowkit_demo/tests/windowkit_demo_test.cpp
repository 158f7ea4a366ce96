// The toolkit's demo, run for real under Xvfb on both drivers with the
// virtual clock and an input script: the frames it saves at three probe
// points show the windows' stacking, activation, opacity, the hidden window,
// the disabled and hovered swatches and the caret's half second; it ends
// through the engine's exit when the script closes its window.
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
#include "tools/windowkit_demo/demo_scene.h"

namespace {

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";
const std::vector<unsigned> kShots = {30, 62, 90};

// In a script a click is a down and an up one step apart.
const char kScript[] =
    "300 mouse 600 400\n"
    "1000 mouse 100 70\n"
    "1050 button 1 down\n"
    "1100 button 1 up\n"
    "1700 mouse 150 150\n"
    "2400 close\n";

struct DemoRun {
  int status = -1;
  std::string stderrText;
  std::map<unsigned, unsigned long> ticks;    // shot frame -> tick count
  std::map<unsigned, unsigned long> elapsed;  // shot frame -> script time
  std::map<unsigned, RgbPicture> shots;
};

DemoRun RunDemo(bool opengl) {
  DemoRun run;
  TempFolder folder("windowkit-demo");
  const std::string script = folder.Write("script.txt", std::vector<uint8_t>(kScript, kScript + sizeof kScript - 1));
  std::vector<std::string> args = {"-a", "-s", "-screen 0 1024x768x24", "env", "SDL_VIDEODRIVER=x11",
                                   WINDOWKIT_DEMO_EXE};
  if (opengl) args.push_back("opengl");
  args.push_back("--shots");
  args.push_back(folder.Windows());
  for (unsigned frame : kShots) args.push_back(std::to_string(frame));
  ChildProcess child = StartChild(kXvfbRun, args,
                                  {"HOST_CLOCK=virtual", "HOST_INPUT_SCRIPT=" + folder.HostPath("script.txt"),
                                   "SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"});
  (void)script;
  run.status = WaitChild(child, 60000);
  run.stderrText = ChildStderr(child);
  for (const char* p = run.stderrText.c_str(); (p = std::strstr(p, "shot ")) != nullptr; ++p) {
    unsigned frame = 0;
    unsigned long tick = 0, since = 0;
    if (std::sscanf(p, "shot %u tick %lu elapsed %lu", &frame, &tick, &since) == 3) {
      run.ticks[frame] = tick;
      run.elapsed[frame] = since;
    }
  }
  for (unsigned frame : kShots) {
    char name[32];
    std::snprintf(name, sizeof name, "FRAME%04u.BMP", frame);
    run.shots[frame] = ReadBmpPicture(folder.HostPath(name));
  }
  return run;
}

bool CaretShown(unsigned long tick) { return tick % 1000 >= 500; }

class WindowkitDemoTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    struct stat st;
    if (stat(kXvfbRun, &st) != 0) GTEST_SKIP() << "no xvfb-run";
  }
};

TEST_P(WindowkitDemoTest, ScriptedRunShowsTheSceneAtEachProbe) {
  const DemoRun run = RunDemo(GetParam());
  ASSERT_EQ(run.status, 0) << run.stderrText;
  // The script closed the window; the engine's exit stopped the toolkit.
  size_t freed = 0;
  for (size_t at = 0; (at = run.stderrText.find("window freed", at)) != std::string::npos; ++at) ++freed;
  EXPECT_EQ(freed, 3u) << run.stderrText;
  ASSERT_EQ(run.ticks.size(), kShots.size()) << run.stderrText;
  // The probes fall between the script's steps.
  EXPECT_GT(run.elapsed.at(30), 300u);
  EXPECT_LT(run.elapsed.at(30), 1000u);
  EXPECT_GT(run.elapsed.at(62), 1100u);
  EXPECT_LT(run.elapsed.at(62), 1700u);
  EXPECT_GT(run.elapsed.at(90), 1700u);
  EXPECT_LT(run.elapsed.at(90), 2400u);

  const auto colour = [](int element) { return SkinElementColour(element); };
  const DemoRect& a = kDemoWindowA;
  const int clientX = a.x + kDemoSide, clientY = a.y + kDemoTitle;
  // In both windows' client areas where they overlap.
  const int overlapX = 250, overlapY = 200;
  const int caretX = kDemoCaretX, caretY = kDemoCaretY + 1;

  const RgbPicture& first = run.shots.at(30);
  ASSERT_FALSE(first.Empty());
  // B is active and in front at half opacity: A's inactive caption, a blend
  // where they overlap, nothing where the hidden window would be.
  EXPECT_TRUE(PixelsAre(first, {{a.x + 40, a.y + 5, colour(kDemoInactiveCaption)},
                                {clientX + kDemoSwatchRect.x + 90, clientY + kDemoSwatchRect.y + 60, colour(kDemoSwatch)},
                                {clientX + 25, clientY + 25, colour(kDemoInner)},
                                {clientX + kDemoDisabledRect.x + 5, clientY + kDemoDisabledRect.y + 5,
                                 colour(kDemoDisabledLook)},
                                {kDemoWindowHidden.x + 50, kDemoWindowHidden.y + 50, kDemoBackground}}));
  if (GetParam()) {
    EXPECT_NE(first.At(overlapX, overlapY), colour(kDemoClientA));
    EXPECT_NE(first.At(overlapX, overlapY), colour(kDemoClientB));
  } else {
    // The DirectDraw driver draws every picture opaque.
    EXPECT_EQ(first.At(overlapX, overlapY), colour(kDemoClientB));
  }
  EXPECT_EQ(first.At(caretX, caretY) == kCaretTopColour, CaretShown(run.ticks.at(30)));

  const RgbPicture& second = run.shots.at(62);
  ASSERT_FALSE(second.Empty());
  // A clicked on its title: active, in front, drawn whole over B.
  EXPECT_TRUE(PixelsAre(second, {{a.x + 40, a.y + 5, colour(kDemoActiveCaption)},
                                 {overlapX, overlapY, colour(kDemoClientA)}}));
  EXPECT_EQ(second.At(caretX, caretY) == kCaretTopColour, CaretShown(run.ticks.at(62)));

  const RgbPicture& third = run.shots.at(90);
  ASSERT_FALSE(third.Empty());
  // The mouse over the swatch, off the inner one: its hot look.
  EXPECT_TRUE(PixelsAre(third, {{clientX + kDemoSwatchRect.x + 90, clientY + kDemoSwatchRect.y + 60,
                                 colour(kDemoSwatchHot)},
                                {clientX + 25, clientY + 25, colour(kDemoInner)}}));
  EXPECT_EQ(third.At(caretX, caretY) == kCaretTopColour, CaretShown(run.ticks.at(90)));
}

INSTANTIATE_TEST_SUITE_P(Drivers, WindowkitDemoTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("OpenGL") : std::string("DirectDraw");
                         });

}  // namespace
