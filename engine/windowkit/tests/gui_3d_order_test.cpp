// Windows and popup menus on the OpenGL driver (the 3D branch, on SDL's
// offscreen driver with Mesa's software rasteriser): open menus in front of
// every window, the deepest first, each one step further; foreground
// before background inside a menu row and a window's title bar.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/driver_table.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_menu.h"
#include "engine/windowkit/gui_menu_internal.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/gui_window.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/tests/forwarding_recorder.h"
#include "engine/windowkit/tests/gui_fixture.h"
#include "tests/support/gl_test_display.h"

namespace {

class GUI3DOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = std::make_unique<GLTestDisplay>();
    ASSERT_TRUE(display_->Ready());
    ASSERT_EQ(GLTestDisplay::Open(), 0);
    ASSERT_EQ(InitGUI(0), 0);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(BuildSkinArchive(SampleLayout(), &bytes), 0);
    ASSERT_EQ(LoadSkin(folder_.Write("SKIN.DAT", bytes).c_str(), 0), 0);
  }
  void TearDown() override {
    RemoveForwardingRecorder();
    ShutdownGUI();
    display_.reset();
  }
  // The index among the recorded calls of the first picture drawn with its
  // corner at (x, y), or of the first text drawn; -1 when there is none.
  static int PictureAt(int x, int y) {
    const std::vector<ForwardedCall>& calls = ForwardedCalls();
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].slot == kGFXSlotDrawImage && calls[i].numbers[1] == x && calls[i].numbers[2] == y) return int(i);
    return -1;
  }
  static int TextDrawn(const std::string& text) {
    const std::vector<ForwardedCall>& calls = ForwardedCalls();
    for (size_t i = 0; i < calls.size(); ++i)
      if (calls[i].slot == kGFXSlotPrintText && calls[i].text == text) return int(i);
    return -1;
  }
  TempFolder folder_{"windowkit3d"};

 private:
  std::unique_ptr<GLTestDisplay> display_;
};

TEST_F(GUI3DOrderTest, OpenMenusComeInFrontDeepestFirstWithTextBeforeBackground) {
  CGUIMENU* sub = CreateGUIMenu();
  CGUIMENU* parent = CreateGUIMenu();
  ASSERT_EQ(AddGUIMenuItem(sub, 1, "A", 0, nullptr), 0);
  ASSERT_EQ(AddGUIMenuItem(parent, 1, "Open", 0, nullptr), 0);
  ASSERT_EQ(AddGUIMenuItem(parent, 2, "More", 0, sub), 0);
  ASSERT_EQ(OpenGUIMenu(parent, 100, 100, 0, 0), 0);
  parent->highlighted = 1;
  MenuHandleInput(parent, kMenuKey, kKeyRight);
  ASSERT_EQ(GetMenuLevel(sub), 1);
  InstallForwardingRecorder();
  ASSERT_EQ(DrawGUI(), 0);
  const std::vector<ForwardedCall>& calls = ForwardedCalls();
  int menuDepthAt = -1, steps = 0;
  for (size_t i = 0; i < calls.size() && calls[i].slot != kGFXSlotRestoreRenderState; ++i) {
    if (calls[i].slot == kGFXSlotLoadMatrixfv) {
      if (calls[i].numbers.at(0) == -1001.0) menuDepthAt = int(i);
    } else if (calls[i].slot == kGFXSlotTranslate3f && menuDepthAt >= 0) {
      ++steps;
    }
  }
  ASSERT_GE(menuDepthAt, 0);
  EXPECT_EQ(steps, 2) << "one step after each menu";
  const int subCorner = PictureAt(sub->x, sub->y), parentCorner = PictureAt(100, 100);
  ASSERT_GT(subCorner, menuDepthAt);
  EXPECT_LT(subCorner, parentCorner) << "the deeper menu first";
  // The "More" row starts at (108, 120): its text before its background.
  const int text = TextDrawn("More"), background = PictureAt(108, 120);
  ASSERT_GE(text, 0);
  EXPECT_LT(text, background);
}

TEST_F(GUI3DOrderTest, TheTitleBarDrawsTextThenButtonsThenFrame) {
  auto* w =
      static_cast<CGUIWindow*>(CreateWidget("WINDOW", 0, "Caption", 100, 100, 300, 200,
                                            uint32_t{kStyleBorder} | kWindowTitleBar | kWindowCloseButton, nullptr));
  ASSERT_NE(w, nullptr);
  InstallForwardingRecorder();
  ASSERT_EQ(DrawGUI(), 0);
  int rects[3][4], order[3];
  ASSERT_EQ(w->ButtonRects(rects, order), 1);
  const int text = TextDrawn("Caption");
  const int button = PictureAt(100 + rects[0][0], 100 + rects[0][1]);
  const int frame = PictureAt(108, 108);  // the caption's left-top corner
  ASSERT_GE(text, 0);
  ASSERT_GE(button, 0);
  ASSERT_GE(frame, 0);
  EXPECT_LT(text, button);
  EXPECT_LT(button, frame);
}

}  // namespace
