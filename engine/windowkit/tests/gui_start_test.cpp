// The toolkit's start and stop: the closed-graphics and stopped paths, the
// state after a start, and full runs that leave it restartable.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/tests/gui_fixture.h"

namespace {

TEST(GUIStoppedTest, EveryEntryAnswersStoppedOrClosedWithoutGraphics) {
  ShutdownGUI();
  EXPECT_EQ(GetGUIError(), kGUINotStarted);
  EXPECT_EQ(InitGUI(0), kGUIGraphicsNotOpen);
  EXPECT_EQ(GetDesktopWidget(), nullptr);
  EXPECT_EQ(ProcessGUIInput(0), kGUINotStarted);
  EXPECT_EQ(DrawGUI(), kGUIGraphicsNotOpen);
  EXPECT_EQ(LoadSkin("C:\\NONE.DAT", 0), kGUINotStarted);
  int skin = 0;
  EXPECT_EQ(UnloadSkin(&skin), kGUINotStarted);
  EXPECT_EQ(CreateWidget("WINDOW", 0, "x", 0, 0, 10, 10, 0, nullptr), nullptr);
  EXPECT_EQ(GetGUIError(), kGUINotStarted);
  ShutdownGUI();
  EXPECT_EQ(GetGUIError(), kGUINotStarted);
}

TEST_F(GUITest, StartLeavesTheDesktopActiveFocusedHoveredAndScreenSized) {
  CGUIObject* desktop = GetDesktopWidget();
  ASSERT_NE(desktop, nullptr);
  EXPECT_STREQ(desktop->GetTypeName(), "DESKTOP");
  EXPECT_EQ(GetActiveGUIWindow(), desktop);
  EXPECT_EQ(GetWidgetFocus(), desktop);
  EXPECT_EQ(desktop->GetWidth(), 640);
  EXPECT_EQ(desktop->GetHeight(), 480);
  EXPECT_EQ(IsWidgetRegistered(desktop), 0);
  // The mouse starts at the screen's centre: a pass with the mouse there is
  // no movement, so the desktop sees no motion event.
  SetDefaultEventHandler(LogEvent, nullptr);
  Step(0, 320, 240);
  for (const LoggedEvent& e : eventLog) EXPECT_NE(e.code, kEventMouseMove);
  EXPECT_EQ(InitGUI(0), kGUIAlreadyStarted);
  EXPECT_EQ(GetDesktopWidget(), desktop);
}

TEST_F(GUITest, ShutdownFreesWidgetsAndSkinsAndTheToolkitStartsAgain) {
  const int fonts = CountFontsInUse(), images = CountImagesInUse();
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const std::string skin = WriteSkin(SampleLayout());
    ASSERT_GE(LoadSkin(skin.c_str(), 0), 0);
    CGUIObject* a = NewProbeWindow("a", 10, 10, 200, 100);
    CGUIObject* b = NewProbeWindow("b", 50, 50, 200, 100);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(NewProbe({}, 5, 5, 20, 20, 0, a), nullptr);
    (void)PostWidgetEvent(b, 99, 0, 0);
    probeLog.clear();
    ShutdownGUI();
    EXPECT_EQ(GetGUIError(), 0);
    EXPECT_EQ(GetDesktopWidget(), nullptr);
    EXPECT_EQ(CountFontsInUse(), fonts);
    EXPECT_EQ(CountImagesInUse(), images);
    EXPECT_EQ(std::count(probeLog.begin(), probeLog.end(), "probe.freed"), 1);
    EXPECT_EQ(std::count(probeLog.begin(), probeLog.end(), "a.freed"), 1);
    EXPECT_EQ(std::count(probeLog.begin(), probeLog.end(), "b.freed"), 1);
    ASSERT_EQ(InitGUI(0), 0);
    EXPECT_EQ(GetQueuedGUIEventCount(), 2);  // the new desktop's move and resize
  }
}

}  // namespace
