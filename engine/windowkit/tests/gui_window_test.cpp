// CGUIWindow, its menu bar and the DESKTOP with the sample skin (8 x 8
// pieces, a 10-pixel caption font, an 8-pixel menu font) on the virtual
// clock: title-bar buttons, double presses, maximise and its veto, the
// border resize, the minimise animation, restore, and the menu bar's row.
#include <gtest/gtest.h>

#include <new>
#include <optional>
#include <vector>

#include "engine/windowkit/gui_desktop.h"
#include "engine/windowkit/gui_menu.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/gui_window.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/tests/gui_fixture.h"
#include "tests/support/scoped_clock.h"

namespace {

// Drives real windows through messages and mouse passes and compares their rectangles, hit codes,
// show states and logged events with hand-worked numbers. The fixture starts the toolkit, puts it
// on a virtual clock, loads the sample skin into slot 0 and installs a handler that logs events
// and can veto a size change. Mouse passes use screen coordinates while HitTest and ButtonRects
// use window coordinates, so the tests add or subtract the window's origin, usually (100, 100).
// Animations move on only with input passes, so a test must run enough of them before it reads a
// final rectangle.
constexpr uint32_t kAllButtons = kWindowMinimiseButton | kWindowMaximiseButton | kWindowCloseButton;
constexpr uint32_t kFramed = uint32_t{kStyleBorder} | kWindowTitleBar;

// A window whose minimum size a test sets.
class FixedMinWindow : public CGUIWindow {
 public:
  // The minimise test ends at this size: a 200 x 40 window in the bottom-left corner of a
  // 480-pixel-high screen has its top at 440.
  void GetMinSize(int* w, int* h) override {
    *w = 200;
    *h = 40;
  }
};
// Handed to CreateWidget with kFactoryTypeName in place of a type name's object. The nothrow form
// leaves null in the slot when memory runs out, instead of throwing through the toolkit.
void MakeFixedMinWindow(CGUIObject** slot) { *slot = new (std::nothrow) FixedMinWindow(); }

// Kept at file scope because the handler is a plain function without access to the fixture. SetUp
// resets it, so a veto set by one test cannot reach the next.
int sizeLimitsAnswer = 0;
int AnswerSizeLimits(int kind, int code, intptr_t a, intptr_t b, void* object, void* user) {
  (void)LogEvent(kind, code, a, b, object, user);
  // Only the size question gets the test's answer, where -1 refuses the change. Other events are
  // logged and answered with 0.
  return code == kEventSizeLimits ? sizeLimitsAnswer : 0;
}

class GUIWindowTest : public GUITest {
 protected:
  // Optional so that SetUp can start the clock after the base fixture has started, not when the
  // fixture object is constructed.
  std::optional<ScopedVirtualClock> clock_;  // handed back after each test
  void SetUp() override {
    GUITest::SetUp();
    clock_.emplace(10000);
    // The load must give slot 0: the expected sizes in these tests all come from this skin's
    // pieces and fonts.
    ASSERT_EQ(LoadSkin(WriteSkin(SampleLayout()).c_str(), 0), 0);
    sizeLimitsAnswer = 0;
    (void)SetDefaultEventHandler(AnswerSizeLimits, nullptr);
  }
  CGUIWindow* NewWindow(uint32_t style, int x = 100, int y = 100, int w = 300, int h = 200) {
    // The cast is unchecked and passes a failed creation on as null, so a test that needs a clear
    // failure asserts on the pointer first.
    return static_cast<CGUIWindow*>(CreateWidget("WINDOW", 0, "Title", x, y, w, h, style, nullptr));
  }
  // Input passes without dispatch, for the animation.
  static void Passes(int n) {
    // A failing ASSERT returns from this helper only; the calling test goes on.
    for (int i = 0; i < n; ++i) ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  }
  // The first pass brings the mouse to the point with the button up, so the second is a fresh
  // press there and not a drag from elsewhere.
  void Click(int x, int y) {
    Step(0, x, y);
    Step(1, x, y);
    Step(0, x, y);
  }
  // A vector lets one EXPECT_EQ compare all four numbers and print them together on failure.
  static std::vector<int> Rect(const CGUIObject* w) { return {w->m_x, w->m_y, w->m_width, w->m_height}; }
  static int Count(int code) {
    int n = 0;
    for (const LoggedEvent& e : eventLog) n += e.code == code;
    return n;
  }
};

TEST_F(GUIWindowTest, SkinSizesGiveTheBandsAndTheMinimum) {
  CGUIWindow* w = NewWindow(kFramed | kAllButtons);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->borderW, 8);
  EXPECT_EQ(w->captionH, 10);
  EXPECT_EQ(w->CaptionBand(), 28);
  int c[4];
  w->GetClientRect(c);
  // The border takes 8 pixels on each side and the caption band 28 below the top border: 300 - 16
  // = 284 wide, 8 + 28 = 36 down, and 200 - 36 - 8 = 156 high.
  EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{8, 36, 284, 156}));
  int mw = 0, mh = 0;
  w->GetMinSize(&mw, &mh);
  EXPECT_EQ(mw, 128);  // 16 + 20 + 3 buttons of 10 is below the floor
  // The height is the two borders and the caption band, 8 + 28 + 8, which leaves no client rows.
  EXPECT_EQ(mh, 44);
  ASSERT_EQ(SendWidgetMessage(w, kWindowShowMenuBar, 1, 0), 1);
  w->GetClientRect(c);
  // Showing the menu bar pushes the client area down by the bar's 26 pixels, from 36 to 62.
  EXPECT_EQ(c[1], 36 + 26);
}

TEST_F(GUIWindowTest, TitleButtonsRunFromTheRightByShowState) {
  CGUIWindow* w = NewWindow(kFramed | kAllButtons);
  const struct {
    const char* name;
    int state;
    std::vector<int> order;
    std::vector<int> hits;
  } cases[] = {
      {"normal",
       kWindowNormal,
       {kButtonClose, kButtonMaximise, kButtonMinimise},
       {kWindowHitClose, kWindowHitMaximise, kWindowHitMinimise}},
      {"maximised",
       kWindowMaximised,
       {kButtonClose, kButtonRestore, kButtonMinimise},
       {kWindowHitClose, kWindowHitRestore, kWindowHitMinimise}},
      {"minimised",
       kWindowMinimised,
       {kButtonClose, kButtonMaximise, kButtonRestore},
       {kWindowHitClose, kWindowHitMaximise, kWindowHitRestore}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is written directly, so no animation runs and the frame stays 300 wide for all
    // three cases. Restore takes the place of whichever button led to the current state.
    w->showState = c.state;
    int rects[3][4], order[3];
    ASSERT_EQ(w->ButtonRects(rects, order), 3);
    EXPECT_EQ(std::vector<int>(order, order + 3), c.order);
    // 2 pixels inside the caption's right corner, 2 between, centred on
    // the caption line.
    EXPECT_EQ(rects[0][0], 300 - 8 - 8 - 2 - 8);
    // Each further button lies 10 pixels to the left, 8 for the button and 2 for the gap: 274,
    // 264, 254.
    EXPECT_EQ(rects[1][0], rects[0][0] - 2 - 8);
    // The 2 centres an 8-pixel button in a 12-pixel line; with 8 pixels above and below, that line
    // makes up the 28-pixel band.
    EXPECT_EQ(rects[0][1], 8 + 8 + 2);
    // Adding 4 aims at the middle of an 8 x 8 button.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w->HitTest(rects[i][0] + 4, rects[i][1] + 4), c.hits[size_t(i)]);
    EXPECT_EQ(w->HitTest(40, 20), kWindowHitTitle);
  }
  w->showState = kWindowNormal;
  // Buttons missing from the style leave no gap: close stays first and the count drops to 1, so
  // entries past the count must not be read.
  w->m_style = kFramed | kWindowCloseButton;
  int rects[3][4], order[3];
  EXPECT_EQ(w->ButtonRects(rects, order), 1);
  EXPECT_EQ(order[0], kButtonClose);
}

TEST_F(GUIWindowTest, HitCodesCoverTheBorderTheMenuBarAndTheClient) {
  CGUIWindow* w = NewWindow(kFramed);
  ASSERT_EQ(SendWidgetMessage(w, kWindowShowMenuBar, 1, 0), 1);
  // Points 2 or 3 pixels from an edge of the 300 x 200 frame fall in its 8-pixel border, where
  // corners and sides have separate codes. Down the middle, y = 20 is in the caption band (8 to
  // 36), 40 in the menu bar (36 to 62) and 100 in the client area; x = -1 is outside and gives 0.
  const struct {
    int x, y, hit;
  } cases[] = {{-1, 5, 0},   {2, 2, 9},      {150, 2, 8},    {297, 2, 10},  {2, 100, 6},   {297, 100, 7},
               {2, 197, 12}, {150, 197, 11}, {297, 197, 13}, {150, 20, 15}, {150, 40, 16}, {150, 100, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(w->HitTest(c.x, c.y), c.hit);
  }
}

TEST_F(GUIWindowTest, OnlyASecondPressWithin500msOnTheTitleMaximises) {
  CGUIWindow* w = NewWindow(kFramed | kWindowMaximiseButton | kWindowMovable);
  const int x = 140, y = 120;  // on the title bar
  // HitTest wants window coordinates, so the origin (100, 100) comes off, giving (40, 20).
  ASSERT_EQ(w->HitTest(x - 100, y - 100), kWindowHitTitle);
  Click(x, y);
  // One press is never a double press.
  EXPECT_EQ(w->showState, kWindowNormal);
  // An animStep of -1 means that no animation is running; a new one starts at 0.
  EXPECT_EQ(w->animStep, -1);
  HostAdvanceClock(600);
  Click(x, y);
  EXPECT_EQ(w->showState, kWindowNormal) << "600 ms apart: two drags";
  HostAdvanceClock(300);
  // The press alone maximises, before any release. It comes 300 ms after the previous click,
  // inside the 500 ms limit.
  Step(1, x, y);
  EXPECT_EQ(w->showState, kWindowMaximised);
  EXPECT_EQ(w->animStep, 0);
  Step(0, x, y);
  Passes(20);
  EXPECT_EQ(Rect(w), (std::vector<int>{0, 0, 640, 480}));
}

TEST_F(GUIWindowTest, ASinglePressOnTheTitleDragsTheWindow) {
  CGUIWindow* w = NewWindow(kFramed | kWindowMovable);
  Step(0, 140, 120);
  Step(1, 140, 120);
  EXPECT_EQ(w->dragging, 1);
  Step(1, 150, 90);
  Step(1, 160, 95);
  Step(0, 160, 95);
  // Only the total mouse travel counts: from (140, 120) to (160, 95) is +20 and -25, so the origin
  // goes from (100, 100) to (120, 75) and the size stays.
  EXPECT_EQ(Rect(w), (std::vector<int>{120, 75, 300, 200}));
  EXPECT_EQ(w->dragging, 0);
}

TEST_F(GUIWindowTest, ClientPressesPostADoubleClickOnlyWithin500ms) {
  CGUIWindow* w = NewWindow(kFramed);
  const int x = 200, y = 200;  // client (100, 64)
  eventLog.clear();
  Click(x, y);
  HostAdvanceClock(600);
  Click(x, y);
  Passes(2);
  // Both clicks still count as single clicks; only the pairing is refused at 600 ms.
  EXPECT_EQ(Count(kEventDoubleClick), 0);
  EXPECT_EQ(Count(kEventClick), 2);
  HostAdvanceClock(300);
  Click(x, y);
  Passes(2);
  ASSERT_EQ(Count(kEventDoubleClick), 1);
  for (const LoggedEvent& e : eventLog)
    if (e.code == kEventDoubleClick) {
      // Screen 200 less the origin 100 and the border 8 is 92 across; 200 less 100 and the 36
      // pixels of border and caption is 64 down.
      EXPECT_EQ(e.a, PackGUIPoint(92, 64)) << "client coordinates";
    }
  (void)w;
}

TEST_F(GUIWindowTest, AVetoedMaximiseLeavesTheWindowAsItWas) {
  CGUIWindow* w = NewWindow(kFramed | kAllButtons);
  sizeLimitsAnswer = -1;
  // The command returns the handler's refusal. The size question comes before any change, so it is
  // also the last event in the log.
  EXPECT_EQ(SendWidgetMessage(w, kWindowMaximise, 0, 0), -1);
  ASSERT_FALSE(eventLog.empty());
  EXPECT_EQ(eventLog.back().code, kEventSizeLimits);
  EXPECT_EQ(eventLog.back().object, w);
  EXPECT_EQ(w->showState, kWindowNormal);
  EXPECT_EQ(w->animStep, -1);
  // These passes would carry an animation to its end if one had been started in spite of the veto.
  Passes(20);
  EXPECT_EQ(Rect(w), (std::vector<int>{100, 100, 300, 200}));
}

TEST_F(GUIWindowTest, ALeftBorderResizeStopsAtTheMinimumWidth) {
  CGUIWindow* w = NewWindow(kFramed | kWindowResizable);
  Step(0, 102, 200);
  Step(1, 102, 200);
  EXPECT_EQ(w->resizing, 1);
  Step(1, 142, 210);
  // The left edge follows the mouse by 40 while the right edge stays at 400, so the width falls to
  // 260. The 10 pixels of vertical travel are ignored on a side border.
  EXPECT_EQ(Rect(w), (std::vector<int>{140, 100, 260, 200}));
  Step(1, 402, 210);  // past the right edge
  // At the minimum width of 128 the window stops instead of being pushed along: its left edge
  // rests at 400 - 128 = 272.
  EXPECT_EQ(Rect(w), (std::vector<int>{400 - 128, 100, 128, 200}));
  Step(0, 402, 210);
  EXPECT_EQ(w->resizing, 0);
  // A handler refusing the step leaves the window where it is.
  Step(1, 400 - 128 + 2, 200);
  sizeLimitsAnswer = -1;
  // Without the veto this step would widen the window leftwards by 74 pixels.
  Step(1, 200, 200);
  EXPECT_EQ(Rect(w), (std::vector<int>{400 - 128, 100, 128, 200}));
  Step(0, 200, 200);
}

TEST_F(GUIWindowTest, MinimiseAnimatesToTheCornerIn20PassesAndActivatesTheDesktop) {
  auto* w = static_cast<CGUIWindow*>(
      CreateWidget(kFactoryTypeName, 0, MakeFixedMinWindow, 100, 50, 400, 300, kFramed | kAllButtons, nullptr));
  ASSERT_NE(w, nullptr);
  // Made active first, so that the desktop taking over is visibly the work of the minimise
  // command.
  ActivateWindow(w);
  ASSERT_EQ(GetActiveGUIWindow(), w);
  ASSERT_EQ(SendWidgetMessage(w, kWindowMinimise, 0, 0), 1);
  // Activation and show state change at once, before the first animation pass; only the rectangle
  // takes time.
  EXPECT_EQ(GetActiveGUIWindow(), GetDesktopWidget());
  EXPECT_EQ(w->showState, kWindowMinimised);
  Passes(1);
  // From (100, 50, 400, 300) towards (0, 440, 200, 40), one twentieth is -5, +19.5, -10 and -13.
  // The top of 69.5 is cut to 69.
  EXPECT_EQ(Rect(w), (std::vector<int>{95, 69, 390, 287}));  // 5% of the way
  Passes(18);
  // After 19 passes the window must still be short of the corner, which pins the length to exactly
  // 20.
  EXPECT_NE(Rect(w), (std::vector<int>{0, 440, 200, 40}));
  Passes(1);
  EXPECT_EQ(Rect(w), (std::vector<int>{0, 440, 200, 40}));
  EXPECT_EQ(w->animStep, -1);
}

TEST_F(GUIWindowTest, RestoreAfterAMaximiseFromMinimisedReturnsToTheNormalRect) {
  CGUIWindow* w = NewWindow(kFramed | kAllButtons, 120, 80, 300, 200);
  ASSERT_EQ(SendWidgetMessage(w, kWindowMinimise, 0, 0), 1);
  Passes(20);
  ASSERT_EQ(SendWidgetMessage(w, kWindowMaximise, 0, 0), 1);
  Passes(20);
  EXPECT_EQ(Rect(w), (std::vector<int>{0, 0, 640, 480}));
  // The maximise started from the minimised corner, yet restore must return to the rectangle from
  // before both, so the second command must not overwrite the saved one.
  ASSERT_EQ(SendWidgetMessage(w, kWindowRestore, 0, 0), 1);
  Passes(20);
  EXPECT_EQ(Rect(w), (std::vector<int>{120, 80, 300, 200}));
  EXPECT_EQ(w->showState, kWindowNormal);
}

TEST_F(GUIWindowTest, ButtonsActOnReleaseOverThePressedButton) {
  CGUIWindow* w = NewWindow(kFramed | kAllButtons);
  int rects[3][4], order[3];
  ASSERT_EQ(w->ButtonRects(rects, order), 3);
  const int closeX = 100 + rects[0][0] + 4, closeY = 100 + rects[0][1] + 4;
  Step(0, closeX, closeY);
  // Hovering sets bit 1; holding the button down over it adds bit 2, which gives 3.
  EXPECT_EQ(w->buttonState[kButtonClose], 1u);
  Step(1, closeX, closeY);
  EXPECT_EQ(w->buttonState[kButtonClose], 3u);
  eventLog.clear();
  Step(0, closeX, closeY);
  Passes(1);
  EXPECT_EQ(Count(kEventCloseClicked), 1);
  // Pressed on close, released on maximise: nothing.
  const int maxX = 100 + rects[1][0] + 4;
  Step(1, closeX, closeY);
  Step(1, maxX, closeY);
  Step(0, maxX, closeY);
  EXPECT_EQ(w->showState, kWindowNormal);
  EXPECT_EQ(w->animStep, -1);
  // The same release point now acts because the press was on maximise too.
  Step(1, maxX, closeY);
  Step(0, maxX, closeY);
  EXPECT_EQ(w->showState, kWindowMaximised);
}

TEST_F(GUIWindowTest, MenuBarItemsAreCutAtTheRightEdge) {
  CGUIWindow* w = NewWindow(kFramed, 100, 100, 128, 100);
  CGUIMENU* menus[3] = {CreateGUIMenu(), CreateGUIMenu(), CreateGUIMenu()};
  // 6-pixel glyph steps: 12 characters measure 71, an item 75 wide.
  EXPECT_EQ(SendWidgetMessage(w, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(menus[0]),
                              reinterpret_cast<intptr_t>("abcdefghijkl")),
            1);
  EXPECT_EQ(SendWidgetMessage(w, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(menus[1]),
                              reinterpret_cast<intptr_t>("abcdefghijkl")),
            1);
  EXPECT_EQ(SendWidgetMessage(w, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(menus[2]),
                              reinterpret_cast<intptr_t>("x")),
            1);
  ASSERT_EQ(SendWidgetMessage(w, kWindowShowMenuBar, 1, 0), 1);
  int rect[4];
  // The bar spans 8..120 of the frame; its items start inside its border.
  ASSERT_EQ(SendWidgetMessage(w, kMessageMenuBarItemRect, 0, reinterpret_cast<intptr_t>(rect)), 1);
  // The text's 71 pixels are 12 steps of 6 less the last gap, and the item adds 4. It starts at
  // 16, 8 pixels inside the bar's own left edge.
  EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{16, 36, 75, 26}));
  ASSERT_EQ(SendWidgetMessage(w, kMessageMenuBarItemRect, 1, reinterpret_cast<intptr_t>(rect)), 1);
  // The second item starts at 16 + 75 = 91 and is cut where the bar's inner area ends, 120 - 8 =
  // 112, leaving 21 of its 75 pixels. The third would start past that edge and has no rectangle.
  EXPECT_EQ(std::vector<int>(rect, rect + 4), (std::vector<int>{91, 36, 21, 26}));
  EXPECT_EQ(SendWidgetMessage(w, kMessageMenuBarItemRect, 2, reinterpret_cast<intptr_t>(rect)), -1);
  // The hit test follows the cut: 111 is the last column of the second item, and 113 belongs to
  // none.
  EXPECT_EQ(SendWidgetMessage(w, kMessageMenuBarItemAt, 111, 45), 1);
  EXPECT_EQ(SendWidgetMessage(w, kMessageMenuBarItemAt, 113, 45), -1);
  // The failure codes of command 6, and the count that stays.
  EXPECT_EQ(SendWidgetMessage(w, kWindowAddMenuBarItem, 0, reinterpret_cast<intptr_t>("y")), -1);
  EXPECT_EQ(
      SendWidgetMessage(w, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(menus[2]), reinterpret_cast<intptr_t>("")),
      -2);
  // The count includes the item that does not fit, and the two refused adds leave it unchanged.
  EXPECT_EQ(w->menuBar.GetItemCount(), 3);
  EXPECT_EQ(SendWidgetMessage(w, kWindowMenuBarSkin, 4, 0), -1);
}

TEST_F(GUIWindowTest, TheDesktopTakesOnlyTheMenuBarCommands) {
  CGUIObject* desktop = GetDesktopWidget();
  EXPECT_EQ(SendWidgetMessage(desktop, kWindowMinimise, 0, 0), -1);
  EXPECT_EQ(SendWidgetMessage(desktop, kWindowMaximise, 0, 0), -1);
  EXPECT_EQ(SendWidgetMessage(desktop, kWindowShowMenuBar, 1, 0), 1);
  int c[4];
  desktop->GetClientRect(c);
  // The desktop has no border or caption, so only the 26-pixel bar comes off: 480 - 26 = 454.
  EXPECT_EQ(std::vector<int>(c, c + 4), (std::vector<int>{0, 26, 640, 454}));
  EXPECT_EQ(desktop->HitTest(10, 10), kWindowHitMenuBar);
  EXPECT_EQ(desktop->HitTest(10, 30), kWindowHitClient);
  EXPECT_EQ(Rect(desktop), (std::vector<int>{0, 0, 640, 480}));
}

}  // namespace
