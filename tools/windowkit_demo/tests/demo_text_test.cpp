// The demo's text boxes and grid, run for real under Xvfb on both drivers
// with the virtual clock and an input script that types into the boxes,
// selects with the mouse, moves the grid's cursor by mouse and keys,
// resizes a column by its grip and scrolls the grid with its bar; the
// frames saved at two probe points are checked pixel by pixel.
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
#include "tools/windowkit_demo/demo_text.h"

namespace {

constexpr const char* kXvfbRun = "/usr/bin/xvfb-run";
// About 23 ms a frame: 36 falls after the password (700 ms), 78 after the
// selection and the bar click (1750 ms).
constexpr unsigned kTypedShot = 36, kLastShot = 78;

// The sample font advances 6 pixels a character; a box's text starts 2
// pixels into it, 1 below its top.
constexpr int kPitch = 6;
constexpr int CharX(const DemoRect& box, int k) { return box.x + 2 + kPitch * k; }
// The grid with the sample skin: 16-pixel column band, 30-pixel row band,
// 60 x 16 cells and 8-pixel lines.
constexpr int kSpanW = 68, kSpanH = 24;
constexpr int GridColumnX(int column) { return kDemoGrid.x + kDemoGridRowHeaderWidth + (column - 1) * kSpanW; }
constexpr int GridRowY(int row) { return kDemoGrid.y + 16 + (row - 1) * kSpanH; }

std::string Script() {
  const int gripX = GridColumnX(2) - 4;  // column 1's grip
  char text[1024];
  std::snprintf(text, sizeof text,
                "300 mouse %d %d\n320 button 1 click\n400 text hello\n"
                "600 mouse %d %d\n620 button 1 click\n700 text abc\n"
                "900 mouse %d %d\n920 button 1 click\n1000 key Down press\n1050 key Down press\n"
                "1200 mouse %d %d\n1220 button 1 down\n1260 mouse %d %d\n1300 mouse %d %d\n1340 button 1 up\n"
                "1400 mouse %d %d\n1420 button 1 click\n"
                "1500 mouse %d %d\n1520 button 1 down\n1560 mouse %d %d\n1600 button 1 up\n"
                "1650 mouse 100 460\n2200 close\n",
                kDemoSingleBox.x + 10, kDemoSingleBox.y + 6,      // focus the single box
                kDemoPasswordBox.x + 10, kDemoPasswordBox.y + 6,  // then the password box
                GridColumnX(1) + 20, GridRowY(2) + 8,             // cell (2, 1)
                gripX, kDemoGrid.y + 8, gripX + 10, kDemoGrid.y + 8, gripX + 20, kDemoGrid.y + 8,  // +20
                kDemoGrid.x + kDemoGrid.w - 8, kDemoGrid.y + kDemoGrid.h - 16 - 8,  // the bar's down arrow
                CharX(kDemoSingleBox, 1) + 3, kDemoSingleBox.y + 6,                 // select chars 1..3
                CharX(kDemoSingleBox, 3) + 3, kDemoSingleBox.y + 6);
  return text;
}

struct TextRun {
  int status = -1;
  std::string stderrText;
  std::map<unsigned, RgbPicture> shots;
};

TextRun RunDemo(bool opengl) {
  TextRun run;
  TempFolder folder("windowkit-demo-text");
  const std::string script = Script();
  (void)folder.Write("script.txt", std::vector<uint8_t>(script.begin(), script.end()));
  std::vector<std::string> args = {
      "-a", "-s", "-screen 0 1024x768x24", "env", "SDL_VIDEODRIVER=x11", WINDOWKIT_DEMO_EXE};
  if (opengl) args.push_back("opengl");
  args.push_back("text");
  args.push_back("--shots");
  args.push_back(folder.Windows());
  args.push_back(std::to_string(kTypedShot));
  args.push_back(std::to_string(kLastShot));
  ChildProcess child = StartChild(kXvfbRun, args,
                                  {"HOST_CLOCK=virtual", "HOST_INPUT_SCRIPT=" + folder.HostPath("script.txt"),
                                   "SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1"});
  run.status = WaitChild(child, 60000);
  run.stderrText = ChildStderr(child);
  for (unsigned frame : {kTypedShot, kLastShot}) {
    char name[32];
    std::snprintf(name, sizeof name, "FRAME%04u.BMP", frame);
    run.shots[frame] = ReadBmpPicture(folder.HostPath(name));
  }
  return run;
}

// Whether the w x h blocks with corners (x1, y1) and (x2, y2) are alike.
bool SameBlock(const RgbPicture& p, int x1, int y1, int x2, int y2, int w, int h) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (p.At(x1 + x, y1 + y) != p.At(x2 + x, y2 + y)) return false;
  return true;
}

class DemoTextTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    struct stat st;
    if (stat(kXvfbRun, &st) != 0) GTEST_SKIP() << "no xvfb-run";
  }
};

TEST_P(DemoTextTest, TypingSelectionMaskingAndTheGridShowAtTheProbes) {
  const TextRun run = RunDemo(GetParam());
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const auto colour = [](int element) { return SkinElementColour(element); };
  constexpr int kEditBackground = 107, kEditSelected = 108, kCellBackground = 298, kCellSelected = 299,
                kVerticalLine = 297;
  const int textY = kDemoSingleBox.y + 1;

  const RgbPicture& typed = run.shots.at(kTypedShot);
  ASSERT_FALSE(typed.Empty()) << run.stderrText;
  // "hello" in the single box: its letters differ, the box is plain after them.
  EXPECT_FALSE(SameBlock(typed, CharX(kDemoSingleBox, 0), textY, CharX(kDemoSingleBox, 1), textY, kPitch, 8));
  EXPECT_EQ(typed.At(CharX(kDemoSingleBox, 8), textY + 3), colour(kEditBackground));
  // "abc" in the password box: alike masks (the caret stands after the
  // third), nothing after them.
  EXPECT_TRUE(SameBlock(typed, CharX(kDemoPasswordBox, 0), textY, CharX(kDemoPasswordBox, 1), textY, kPitch, 8));
  EXPECT_FALSE(SameBlock(typed, CharX(kDemoPasswordBox, 0), textY, CharX(kDemoPasswordBox, 5), textY, kPitch, 8));
  // The wrapped box shows its bar at its right.
  EXPECT_NE(typed.At(kDemoWrapBox.x + kDemoWrapBox.w - 8, kDemoWrapBox.y + 27), colour(kEditBackground));
  EXPECT_EQ(typed.At(kDemoWrapBox.x + kDemoWrapBox.w - 19, kDemoWrapBox.y + kDemoWrapBox.h - 2),
            colour(kEditBackground));
  // The grid's cursor cell (1, 1) is highlighted; (2, 1) is not.
  EXPECT_EQ(typed.At(GridColumnX(1) + 50, GridRowY(1) + 12), colour(kCellSelected));
  EXPECT_EQ(typed.At(GridColumnX(1) + 50, GridRowY(2) + 12), colour(kCellBackground));

  const RgbPicture& last = run.shots.at(kLastShot);
  ASSERT_FALSE(last.Empty()) << run.stderrText;
  // Characters 1..3 of "hello" selected by the drag: the selected
  // background shows along the glyphs' top row over them alone (the caret
  // stands after the third).
  EXPECT_TRUE(PixelsAre(last, {{CharX(kDemoSingleBox, 1) + 1, textY, colour(kEditSelected)},
                               {CharX(kDemoSingleBox, 2) + 5, textY, colour(kEditSelected)},
                               {CharX(kDemoSingleBox, 0) + 2, textY, colour(kEditBackground)},
                               {CharX(kDemoSingleBox, 5), textY, colour(kEditBackground)}}));
  // Column 1 widened by 20: its line moved right by 20.
  EXPECT_EQ(last.At(GridColumnX(2) + 20 - 4, GridRowY(3) + 2), colour(kVerticalLine));
  // The cursor went to row 4 by two Downs, the bar then scrolled one row:
  // row 4 is now where row 3 was.
  EXPECT_EQ(last.At(GridColumnX(1) + 70, GridRowY(3) + 12), colour(kCellSelected));
  EXPECT_EQ(last.At(GridColumnX(1) + 70, GridRowY(4) + 12), colour(kCellBackground));
}

INSTANTIATE_TEST_SUITE_P(Drivers, DemoTextTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("OpenGL") : std::string("DirectDraw");
                         });

}  // namespace
