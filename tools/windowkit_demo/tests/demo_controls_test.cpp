// The demo's controls, run for real under Xvfb on both drivers with the
// virtual clock and an input script of their own: a picture button hovered
// over its solid part and over its keyed hole, a check box and a radio
// button clicked, a scrollbar's arrow held and its track clicked, and a
// push button held down, each checked at a probe frame.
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
#include "tools/windowkit_demo/demo_controls.h"

namespace {

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";

// Screen points of the controls (the frame's client corner is at 18, 333).
constexpr int kPushCornerX = 23, kPushCornerY = 338, kPushInnerX = 31, kPushInnerY = 345;
constexpr int kPictureSolidX = 100, kPictureSolidY = 345, kPictureHoleX = 113, kPictureHoleY = 350;
constexpr int kCheckBoxX = 25, kCheckBoxY = 380;
constexpr int kEasyX = 25, kHardX = 101, kOtherX = 181, kRadioY = 400;
constexpr int kBarY = 425, kBarTopY = 419;
// Where the thumb lies at the start, and where it lies after the scrolling.
constexpr int kThumbAtStartX = 50, kThumbMovedX = 80;
constexpr int kVerticalThumbX = 399, kVerticalThumbY = 354;

// Skin elements of the looks.
enum : int {
  kButtonLeftTop = 47,
  kButtonLeftTopClick = 47 + 18,
  kButtonBackground = 55,
  kCheckOff = 83,
  kCheckOn = 84,
  kRadioOff = 91,
  kRadioOn = 92,
  kBarButtonTop = 169,
  kBarButtonTopOver = 169 + 9,
  kBarButtonLeftTop = 168,
  kBarTrack = 167,
};

struct Probe {
  unsigned frame;
  unsigned long after, before;  // script times the frame falls between
};
const std::vector<Probe> kProbes = {
    {30, 300, 1000},    // at rest
    {52, 1000, 1400},   // the picture button hovered over its solid part
    {70, 1400, 1800},   // hovered over its keyed hole
    {128, 2700, 3100},  // after the clicks and the scrolling
    {146, 3100, 3500},  // the push button held down
};

const char kScript[] =
    "300 mouse 600 400\n"
    "1000 mouse 100 345\n"
    "1400 mouse 113 350\n"
    "1800 mouse 25 380\n"
    "1850 button 1 down\n"
    "1900 button 1 up\n"
    "2000 mouse 101 400\n"
    "2050 button 1 down\n"
    "2100 button 1 up\n"
    "2200 mouse 214 425\n"
    "2250 button 1 down\n"
    "2500 button 1 up\n"
    "2600 mouse 180 425\n"
    "2620 button 1 down\n"
    "2680 button 1 up\n"
    "2700 mouse 600 400\n"
    "3000 mouse 40 341\n"
    "3100 button 1 down\n"
    "3500 button 1 up\n"
    "3800 close\n";

struct ControlsRun {
  int status = -1;
  std::string stderrText;
  std::map<unsigned, unsigned long> elapsed;  // shot frame -> script time
  std::map<unsigned, RgbPicture> shots;
};

ControlsRun RunControls(bool opengl) {
  ControlsRun run;
  TempFolder folder("windowkit-controls");
  (void)folder.Write("script.txt", std::vector<uint8_t>(kScript, kScript + sizeof kScript - 1));
  std::vector<std::string> args = {
      "-a", "-s", "-screen 0 1024x768x24", "env", "SDL_VIDEODRIVER=x11", WINDOWKIT_DEMO_EXE};
  if (opengl) args.push_back("opengl");
  args.push_back("controls");
  args.push_back("--shots");
  args.push_back(folder.Windows());
  for (const Probe& p : kProbes) args.push_back(std::to_string(p.frame));
  ChildProcess child = StartChild(kXvfbRun, args,
                                  {"HOST_CLOCK=virtual", "HOST_INPUT_SCRIPT=" + folder.HostPath("script.txt"),
                                   "SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"});
  run.status = WaitChild(child, 60000);
  run.stderrText = ChildStderr(child);
  for (const char* p = run.stderrText.c_str(); (p = std::strstr(p, "shot ")) != nullptr; ++p) {
    unsigned frame = 0;
    unsigned long tick = 0, since = 0;
    if (std::sscanf(p, "shot %u tick %lu elapsed %lu", &frame, &tick, &since) == 3) run.elapsed[frame] = since;
  }
  for (const Probe& p : kProbes) {
    char name[32];
    std::snprintf(name, sizeof name, "FRAME%04u.BMP", p.frame);
    run.shots[p.frame] = ReadBmpPicture(folder.HostPath(name));
  }
  return run;
}

class DemoControlsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    struct stat st;
    if (stat(kXvfbRun, &st) != 0) GTEST_SKIP() << "no xvfb-run";
  }
};

TEST_P(DemoControlsTest, ClicksAndScrollingShowAtEachProbe) {
  const ControlsRun run = RunControls(GetParam());
  ASSERT_EQ(run.status, 0) << run.stderrText;
  ASSERT_EQ(run.elapsed.size(), kProbes.size()) << run.stderrText;
  for (const Probe& p : kProbes) {
    SCOPED_TRACE(p.frame);
    EXPECT_GT(run.elapsed.at(p.frame), p.after);
    EXPECT_LT(run.elapsed.at(p.frame), p.before);
    ASSERT_FALSE(run.shots.at(p.frame).Empty());
  }
  const auto colour = [](int element) { return SkinElementColour(element); };

  // At rest: every control in its normal look, the radio buttons checked
  // by the program, both thumbs at the start of their tracks.
  EXPECT_TRUE(PixelsAre(run.shots.at(30), {{kPushCornerX, kPushCornerY, colour(kButtonLeftTop)},
                                           {kPushInnerX, kPushInnerY, colour(kButtonBackground)},
                                           {kPictureSolidX, kPictureSolidY, colour(kDemoPictureNormal)},
                                           {kPictureHoleX, kPictureHoleY, kDemoBackground},
                                           {kCheckBoxX, kCheckBoxY, colour(kCheckOff)},
                                           {kEasyX, kRadioY, colour(kRadioOn)},
                                           {kHardX, kRadioY, colour(kRadioOff)},
                                           {kOtherX, kRadioY, colour(kRadioOn)},
                                           {kThumbAtStartX, kBarTopY, colour(kBarButtonTop)},
                                           {kThumbMovedX, kBarY, colour(kBarTrack)},
                                           {kVerticalThumbX, kVerticalThumbY, colour(kBarButtonLeftTop)}}));
  // Over the solid part the over picture; over the keyed hole the button
  // is not hot and keeps its normal picture.
  EXPECT_TRUE(PixelsAre(run.shots.at(52), {{kPictureSolidX, kPictureSolidY, colour(kDemoPictureOver)},
                                           {kPictureHoleX, kPictureHoleY, kDemoBackground}}));
  EXPECT_TRUE(PixelsAre(run.shots.at(70), {{kPictureSolidX, kPictureSolidY, colour(kDemoPictureNormal)}}));
  // The check box checked, "Hard" checked and "Easy" unchecked by it, the
  // other group left alone; the horizontal thumb moved on and drawn over
  // (the bar has the focus).
  EXPECT_TRUE(PixelsAre(run.shots.at(128), {{kCheckBoxX, kCheckBoxY, colour(kCheckOn)},
                                            {kEasyX, kRadioY, colour(kRadioOff)},
                                            {kHardX, kRadioY, colour(kRadioOn)},
                                            {kOtherX, kRadioY, colour(kRadioOn)},
                                            {kThumbAtStartX, kBarY, colour(kBarTrack)},
                                            {kThumbMovedX, kBarTopY, colour(kBarButtonTopOver)}}));
  // The push button held down shows its click look.
  EXPECT_TRUE(PixelsAre(run.shots.at(146), {{kPushCornerX, kPushCornerY, colour(kButtonLeftTopClick)}}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, DemoControlsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("OpenGL") : std::string("DirectDraw");
                         });

}  // namespace
