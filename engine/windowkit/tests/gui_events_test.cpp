// Events and dispatch with probe widgets and scripted input: the 32-a-pass
// delivery, focus on press, frame-to-client moves, the modal block, keys,
// Tab wrapping, and mouse points packed with their signs.
#include <gtest/gtest.h>

#include <vector>

#include "engine/windowkit/tests/gui_fixture.h"

namespace {

// The name goes in front of the slot names in probeLog, as in "w.MouseEnter". A probe made with an
// empty setup logs as "probe".
ProbeSetup Named(const char* name) {
  ProbeSetup setup;
  setup.name = name;
  return setup;
}

class GUIEventsTest : public GUITest {
 protected:
  // Makes LogEvent the default handler, so a test sees events of widgets that have no handler of
  // their own. The drain then removes what starting the GUI queued.
  void SetUp() override {
    GUITest::SetUp();
    SetDefaultEventHandler(LogEvent, nullptr);
    Drain();
  }
  // Delivers everything queued, then forgets what was delivered.
  static void Drain() {
    while (GetQueuedGUIEventCount() > 0) ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
    // Cleared after the queue is empty, since clearing first would leave the delivered events in
    // the log.
    eventLog.clear();
  }
  // The codes delivered for widget, in order.
  static std::vector<int> CodesOf(const void* widget) {
    std::vector<int> codes;
    for (const LoggedEvent& e : eventLog)
      if (e.object == widget) codes.push_back(e.code);
    return codes;
  }
  // Gives the first match or null. The pointer goes into eventLog, so it is lost when the log
  // grows or is cleared.
  static const LoggedEvent* Find(const void* widget, int code) {
    for (const LoggedEvent& e : eventLog)
      if (e.object == widget && e.code == code) return &e;
    return nullptr;
  }
};

// One pass delivers at most 32 events and leaves the rest queued in order. The events are numbered
// 0 to 39, so the last one of the first pass carries 31. Skipping the dispatch keeps fresh input
// from adding events to the count.
TEST_F(GUIEventsTest, FortyEventsArriveAsThirtyTwoThenEight) {
  for (int i = 0; i < 40; ++i) ASSERT_EQ(PostWidgetEvent(GetDesktopWidget(), 50, i, 0), 1);
  ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  EXPECT_EQ(eventLog.size(), 32u);
  EXPECT_EQ(eventLog.back().a, 31);
  ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  EXPECT_EQ(eventLog.size(), 40u);
  EXPECT_EQ(GetQueuedGUIEventCount(), 0);
}

TEST_F(GUIEventsTest, WidgetMessagesGoToHandleMessageOnly) {
  CGUIObject* w = NewProbe({}, 0, 0, 10, 10);
  Drain();
  probeLog.clear();
  // A negative code is a message for the widget itself: it reaches HandleMessage and passes the
  // event handlers by.
  ASSERT_EQ(PostWidgetEvent(w, -7, 0, 0), 1);
  ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  EXPECT_TRUE(eventLog.empty());
  EXPECT_EQ(probeLog, (std::vector<std::string>{"probe.Message-7"}));
}

TEST_F(GUIEventsTest, APressMovesTheFocusThenQueuesTheButton) {
  CGUIObject* window = NewProbeWindow("w", 0, 0, 300, 200);
  CGUIObject* first = NewProbe({}, 10, 10, 50, 20, kStyleTabStop, window);
  CGUIObject* second = NewProbe({}, 10, 40, 50, 20, kStyleTabStop, window);
  ASSERT_EQ(SetWidgetFocus(first), 0);
  // The second field's client spans screen (14..63, 60..79).
  Step(0, 20, 65);
  // The mouse is already over the second field, so the events for entering it are gone before the
  // press and the first three entries belong to the press.
  Drain();
  Step(1, 20, 65);
  // Input queues its events in one step and the next step delivers them. This second step also
  // lets the button go, hence the check for at least three events.
  Step(0, 20, 65);
  ASSERT_GE(eventLog.size(), 3u);
  EXPECT_EQ(eventLog[0], (LoggedEvent{kGUIEventWidget, kEventLostFocus, 0, 0, first}));
  EXPECT_EQ(eventLog[1], (LoggedEvent{kGUIEventWidget, kEventGotFocus, 0, 0, second}));
  // The point is relative to the field: 20 - 14 = 6 and 65 - 60 = 5.
  EXPECT_EQ(eventLog[2], (LoggedEvent{kGUIEventWidget, kEventMouseDown, PackGUIPoint(6, 5), 1, second}));
  EXPECT_EQ(GetWidgetFocus(), second);
}

// Title and client belong to the same window but count as separate areas, so crossing from one to
// the other has to close the frame before the client is entered.
TEST_F(GUIEventsTest, MovingFromTheTitleIntoTheClientLeavesTheFrameThenEnters) {
  CGUIObject* window = NewProbeWindow("w", 100, 100, 200, 100);
  Step(0, 150, 110);  // the title band
  Drain();
  probeLog.clear();
  Step(0, 150, 150);
  Step(0, 150, 150);
  EXPECT_EQ(CodesOf(window), (std::vector<int>{kEventFrameMouseLeave, kEventMouseEnter, kEventMouseMove}));
  EXPECT_EQ(probeLog, (std::vector<std::string>{"w.FrameMouseLeave", "w.MouseEnter", "w.MouseMove"}));
  // The client's corner is at (104, 120), so the screen point (150, 150) becomes (46, 30).
  EXPECT_EQ(Find(window, kEventMouseMove)->a, PackGUIPoint(46, 30));
}

TEST_F(GUIEventsTest, AModalChildBlocksTheMouseOverItsParent) {
  CGUIObject* parent = NewProbeWindow("parent", 0, 0, 300, 200);
  NewProbeWindow("modal", 400, 300, 100, 100, kStyleModal, parent);
  Step(0, 50, 50);
  Drain();
  probeLog.clear();
  Step(1, 50, 50);
  ASSERT_EQ(eventLog.size(), 1u);
  // The blocked press has no widget, so it carries null and the screen point. It is in the log
  // after this single step, without waiting for the next one as queued events do.
  EXPECT_EQ(eventLog[0], (LoggedEvent{kGUIEventWidget, kEventMouseDown, PackGUIPoint(50, 50), 1, nullptr}));
  for (const std::string& slot : probeLog) EXPECT_NE(slot, "parent.MouseDown");
  // A press on empty desktop area goes to the DESKTOP like to any widget.
  Step(0, 600, 50);
  Drain();
  Step(1, 600, 50);
  Step(0, 600, 50);
  EXPECT_NE(Find(GetDesktopWidget(), kEventMouseDown), nullptr);
}

TEST_F(GUIEventsTest, KeysGoToTheFocusedWidget) {
  CGUIObject* field = NewProbe({}, 0, 0, 50, 20, kStyleTabStop);
  ASSERT_EQ(SetWidgetFocus(field), 0);
  Drain();
  // A key needs both sets: changed says that it moved, down says which way. The typed character is
  // handed to Step separately, which is why the key is 'A' and the character 'a'.
  scriptedInput.changed = {'A'};
  scriptedInput.down = {'A'};
  Step(0, 320, 240, 'a');
  scriptedInput.changed = {'A'};
  scriptedInput.down = {};
  Step(0, 320, 240);
  // Nothing new happens in this step. It delivers the key-up that the step before it queued.
  Step(0, 320, 240);
  EXPECT_EQ(CodesOf(field), (std::vector<int>{kEventKeyDown, kEventKeyTyped, kEventKeyUp}));
  EXPECT_EQ(Find(field, kEventKeyDown)->a, 'A');
  EXPECT_EQ(Find(field, kEventKeyTyped)->a, 'a');
}

TEST_F(GUIEventsTest, TabWrapsAtTheEndsAndShiftTabGoesBack) {
  // With only the DESKTOP, Tab comes back to it and types nothing.
  Step(0, 320, 240, '\t');
  EXPECT_EQ(GetWidgetFocus(), GetDesktopWidget());
  ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  for (const LoggedEvent& e : eventLog) EXPECT_NE(e.code, kEventKeyTyped);
  Drain();
  CGUIObject* window = NewProbeWindow("w", 0, 0, 300, 200);
  CGUIObject* t1 = NewProbe({}, 0, 0, 20, 20, kStyleTabStop, window);
  CGUIObject* plain = NewProbe({}, 0, 30, 20, 20, 0, window);
  CGUIObject* t2 = NewProbe({}, 0, 60, 20, 20, kStyleTabStop, window);
  CGUIObject* t3 = NewProbe({}, 0, 90, 20, 20, kStyleTabStop, window);
  ASSERT_EQ(EnableWidget(t2, 0), 0);
  (void)plain;
  // Starts at the last tab stop, so the first Tab must wrap round to t1.
  ASSERT_EQ(SetWidgetFocus(t3), 0);
  Step(0, 320, 240, '\t');
  EXPECT_EQ(GetWidgetFocus(), t1);
  Step(0, 320, 240, '\t');
  EXPECT_EQ(GetWidgetFocus(), t3);  // past the plain widget and the disabled t2
  // Shift is read from the held keys and stays down for both steps: t3 goes back over t2 and the
  // plain widget to t1, and the next one wraps from t1 to t3.
  scriptedInput.down = {kKeyLeftShift};
  Step(0, 320, 240, '\t');
  EXPECT_EQ(GetWidgetFocus(), t1);
  Step(0, 320, 240, '\t');
  EXPECT_EQ(GetWidgetFocus(), t3);
  Drain();
  for (const LoggedEvent& e : eventLog) EXPECT_NE(e.code, kEventKeyTyped);
}

// The list runs from the front to the back and ends with the desktop. An inner window comes before
// its parent because it lies on top of it.
TEST_F(GUIEventsTest, WindowListPutsAlwaysInFrontFirstAndInnerWindowsBeforeTheirParent) {
  CGUIObject* plain = NewProbeWindow("plain", 0, 0, 100, 100);
  CGUIObject* inner = NewProbeWindow("inner", 10, 30, 50, 50, 0, plain);
  CGUIObject* onTop = NewProbeWindow("onTop", 0, 0, 100, 100, kStyleAlwaysInFront);
  ASSERT_NE(NewProbe({}, 0, 0, 10, 10, 0, plain), nullptr);  // not a window: not listed
  ASSERT_EQ(EnableWidget(plain, 0), 0);
  std::vector<WindowListEntry> list;
  BuildWindowList(&list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].window, onTop);
  EXPECT_EQ(list[1].window, inner);
  EXPECT_EQ(list[2].window, plain);
  EXPECT_EQ(list[3].window, GetDesktopWidget());
  // The flag 1 marks a disabled window. Only plain was disabled, but inner lies inside it and gets
  // the flag too.
  EXPECT_EQ(std::vector<uint32_t>({list[0].flags, list[1].flags, list[2].flags, list[3].flags}),
            (std::vector<uint32_t>{0, 1, 1, 0}));
}

// Places add up from the client corner (104, 120): box starts at (114, 130) and inner at (119,
// 135), so the second case at (120, 136) lies just inside inner.
TEST_F(GUIEventsTest, HitTestingFindsTheDeepestEnabledWidget) {
  CGUIObject* window = NewProbeWindow("w", 100, 100, 200, 150);
  CGUIObject* box = NewProbe(Named("box"), 10, 10, 100, 80, 0, window);
  CGUIObject* inner = NewProbe(Named("inner"), 5, 5, 20, 20, 0, box);
  CGUIObject* off = NewProbe(Named("off"), 50, 50, 20, 20, 0, box);
  ASSERT_EQ(EnableWidget(off, 0), 0);
  const struct {
    int x, y;
    CGUIObject* hit;
  } cases[] = {
      {150, 105, window},                  // the title band
      {104 + 10 + 5 + 1, 120 + 10 + 5 + 1, inner},
      {104 + 10 + 90, 120 + 10 + 70, box},
      {104 + 10 + 55, 120 + 10 + 55, box},  // the disabled one belongs to its parent
      {104 + 150, 120 + 100, window},
      {20, 20, GetDesktopWidget()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(WidgetFromPoint(c.x, c.y), c.hit);
  }
  ASSERT_EQ(EnableWidget(window, 0), 0);
  // A disabled window still covers what is behind it. The answer is null and not the desktop.
  EXPECT_EQ(WidgetFromPoint(150, 105), nullptr);
}

TEST_F(GUIEventsTest, PointsLeftOfACapturingWidgetKeepTheirSign) {
  CGUIObject* window = NewProbeWindow("w", 100, 100, 200, 100);
  Step(0, 150, 150);
  // The capture keeps the window receiving the mouse although the point is outside it, which is
  // the way to get negative coordinates.
  ASSERT_EQ(SetWidgetCapture(window), 0);
  Drain();
  Step(0, 90, 95);
  Step(0, 90, 95);
  const LoggedEvent* move = Find(window, kEventMouseMove);
  ASSERT_NE(move, nullptr);
  // 90 - 104 = -14 and 95 - 120 = -25. Read back without the sign they would be large positive
  // numbers.
  EXPECT_EQ(UnpackGUIPointX(move->a), -14);
  EXPECT_EQ(UnpackGUIPointY(move->a), -25);
  // Each coordinate takes 16 bits, so two times -1 fills the low 32 bits. The sign must not spread
  // into the upper half of a 64-bit value.
  EXPECT_EQ(PackGUIPoint(-1, -1), intptr_t{0xFFFFFFFF});
}

}  // namespace
