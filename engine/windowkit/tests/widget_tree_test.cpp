// The widget tree with probe widgets: creation through the factory and the
// parent rules, destruction order, coordinates, activation and stacking,
// the modal child, focus and capture, the base class's slots, and the
// lifetimes of widgets destroyed while the toolkit still knows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "engine/windowkit/tests/gui_fixture.h"

namespace {

using WidgetTreeTest = GUITest;

// Drains the whole queue, not only this widget's part, with dispatch skipped so that each event
// reaches LogEvent through the default handler. The codes come back in delivery order. LogEvent
// stays installed and eventLog keeps the events of all widgets, so a caller can go on to check
// their arguments.
std::vector<int> QueuedCodesOf(CGUIObject* widget) {
  std::vector<int> codes;
  eventLog.clear();
  SetDefaultEventHandler(LogEvent, nullptr);
  while (GetQueuedGUIEventCount() > 0) (void)ProcessGUIInput(kGUIInputSkipDispatch);
  for (const LoggedEvent& e : eventLog)
    if (e.object == widget) codes.push_back(e.code);
  return codes;
}

// The probe asks for 10 by 10 with a minimum of 40 by 20, so the size it ends up with tells
// whether the minimum was applied. The slot log is compared as a whole: a slot called twice, left
// out or moved fails the test.
TEST_F(WidgetTreeTest, FactoryWidgetGetsItsSlotsInCreationOrder) {
  ProbeSetup setup;
  setup.minWidth = 40;
  setup.minHeight = 20;
  CGUIObject* w = NewProbe(setup, 5, 6, 10, 10, 0x80000000u);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->m_parent, GetDesktopWidget());
  EXPECT_EQ(probeLog, (std::vector<std::string>{"probe.ApplySkin", "probe.Move", "probe.Resize", "probe.SetStyle",
                                                "probe.Resize", "probe.Created"}));
  // Raised to the minimum; the style change comes before its size check.
  EXPECT_EQ(w->GetWidth(), 40);
  EXPECT_EQ(w->GetHeight(), 20);
  EXPECT_EQ(QueuedCodesOf(w), (std::vector<int>{kEventMoved, kEventResized, kEventStyleChanged, kEventResized}));
  // Reads the log that QueuedCodesOf has just filled. Both resize events must carry 40 by 20, so
  // the requested 10 by 10 is never reported, not even by the first one.
  for (const LoggedEvent& e : eventLog) {
    if (e.object == w && e.code == kEventResized) {
      EXPECT_EQ(std::pair(e.a, e.b), std::pair(intptr_t{40}, intptr_t{20}));
    }
  }
}

// One row of the creation table. The parent field is an index into the parents array of the test,
// so the two must keep the same order, and an error of 0 also means that a widget must come back.
struct ParentCase {
  const char* name;
  const char* type;  // nullptr: a probe through the factory
  int parent;        // 0 none, 1 the desktop given explicitly, 2 a FRAME, 3 a WINDOW, 4 an OBJECT, 5 a stale one
  int skin;
  int error;         // 0: made
};

// Runs each row against the same set of parents. The expected codes also show which check wins
// when a row breaks more than one: a lower-case "window" in a frame fails as an unknown type,
// while "WINDOW" there fails on its parent.
TEST_F(WidgetTreeTest, ParentsAndTypesAreChecked) {
  ProbeSetup frameSetup;
  frameSetup.name = "frame";
  frameSetup.type = "FRAME";
  CGUIObject* frame = NewProbe(frameSetup, 0, 0, 50, 50);
  CGUIObject* window = NewProbeWindow("window", 0, 0, 200, 100);
  CGUIObject* object = NewProbe({}, 0, 0, 10, 10);
  CGUIObject* stale = NewProbe({}, 0, 0, 10, 10);
  // The pointer is kept after the destruction on purpose: the stale rows pass its value on as a
  // parent, and the test itself never reads through it.
  ASSERT_EQ(DestroyWidget(stale), 0);
  CGUIObject* parents[] = {nullptr, GetDesktopWidget(), frame, window, object, stale};
  // A class of the factory's table not yet part of the toolkit: a name that
  // passes the parent rules then finds no class.
  const std::vector<ParentCase> cases = {
      {"unknown type", "NOSUCH", 0, 0, kGUINoSuchType},
      {"desktop given explicitly", "button", 1, 0, kGUIBadParent},
      {"label in a plain widget", "LABEL", 4, 0, kGUIBadParent},
      {"WINDOW in a frame", "WINDOW", 2, 0, kGUIBadParent},
      {"window written in lower case in a frame", "window", 2, 0, kGUINoSuchType},
      {"WINDOW in a window", "WINDOW", 3, 0, kGUINoSuchType},
      // Before any row makes a widget, which might take the stale address.
      {"stale parent", nullptr, 5, 0, kGUINotRegistered},
      {"stale parent for a named type", "LABEL", 5, 0, kGUINotRegistered},
      {"factory widget anywhere", nullptr, 4, 0, 0},
      {"factory widget in the desktop given explicitly", nullptr, 1, 0, 0},
      {"label in a frame", "LABEL", 2, 0, 0},
      {"skin outside 0..3", nullptr, 0, 4, kGUIBadSkin},
      {"negative skin", "LABEL", 0, -1, kGUIBadSkin},
  };
  for (const ParentCase& c : cases) {
    SCOPED_TRACE(c.name);
    (void)SetDefaultEventHandler(nullptr, nullptr);  // last error 0
    // A row without a type resets nextProbe through the comma operator before it creates its
    // widget, so no setup from an earlier probe leaks into it. The widgets made here stay alive
    // until the test ends, which is why the order of the rows matters.
    CGUIObject* made = c.type ? CreateWidget(c.type, c.skin, "t", 0, 0, 10, 10, 0, parents[c.parent])
                              : (nextProbe = ProbeSetup{},
                                 CreateWidget(kFactoryTypeName, c.skin, MakeProbe, 0, 0, 10, 10, 0, parents[c.parent]));
    EXPECT_EQ(made != nullptr, c.error == 0);
    EXPECT_EQ(GetGUIError(), c.error);
  }
}

// A creation answer of -1 must undo everything: the caller gets null, the probe object is freed as
// the last logged step, and the desktop has no child left that could point to it.
TEST_F(WidgetTreeTest, RefusedCreationDestroysTheWidget) {
  ProbeSetup setup;
  setup.createdAnswer = -1;
  EXPECT_EQ(NewProbe(setup, 0, 0, 10, 10), nullptr);
  EXPECT_EQ(GetGUIError(), kGUIWidgetRefused);
  EXPECT_EQ(probeLog.back(), "probe.freed");
  EXPECT_EQ(GetDesktopWidget()->m_firstChild, nullptr);
}

// The parent hears of its end while its children still exist, and its own memory goes last. Each
// child is finished completely, Destroying and then freed, before the next one starts, in the
// order in which they were made.
TEST_F(WidgetTreeTest, DestructionTakesChildrenFirstFrontToBack) {
  CGUIObject* parent = NewProbeWindow("p", 0, 0, 200, 100);
  for (const char* name : {"c1", "c2", "c3"}) {
    ProbeSetup setup;
    setup.name = name;
    ASSERT_NE(NewProbe(setup, 0, 0, 10, 10, 0, parent), nullptr);
  }
  probeLog.clear();
  EXPECT_EQ(DestroyWidget(parent), 0);
  // Other slots may run during the destruction as well, so only the two kinds of entries whose
  // order matters are kept.
  std::vector<std::string> ends;
  for (const std::string& s : probeLog)
    if (s.ends_with("Destroying") || s.ends_with("freed")) ends.push_back(s);
  EXPECT_EQ(ends, (std::vector<std::string>{"p.Destroying", "c1.Destroying", "c1.freed", "c2.Destroying",
                                            "c2.freed", "c3.Destroying", "c3.freed", "p.freed"}));
  // A second destruction must be refused rather than carried out twice. The desktop and null get
  // the same answer, so a caller can't tell the three cases apart by the code.
  EXPECT_EQ(DestroyWidget(parent), kGUINotRegistered);
  EXPECT_EQ(DestroyWidget(GetDesktopWidget()), kGUINotRegistered);
  EXPECT_EQ(DestroyWidget(nullptr), kGUINotRegistered);
}

TEST_F(WidgetTreeTest, PointsConvertBetweenScreenFrameAndClient) {
  CGUIObject* window = NewProbeWindow("w", 100, 50, 200, 100);
  ProbeSetup setup;
  setup.clientX = 2;
  setup.clientY = 3;
  CGUIObject* button = NewProbe(setup, 10, 10, 40, 20, 0, window);
  // The screen point 120, 85 lies at 6, 5 in the button's frame: 120 - 100 - 10 leaves 10 and 85 -
  // 50 - 10 leaves 25, and the window's own client origin takes another 4 and 20. The button's
  // client offset of 2, 3 then gives 4, 2.
  int x = 120, y = 85;
  EXPECT_EQ(WidgetPointToFrame(&x, &y, button), 0);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(y, 5);
  EXPECT_EQ(FramePointToClient(&x, &y, button), 0);
  EXPECT_EQ(x, 4);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(WidgetPointFromClient(&x, &y, button), 0);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 85);
  // The way back in single steps: screen to client gives 4, 2, client to frame gives 6, 5, and
  // frame to screen must return to the start.
  EXPECT_EQ(WidgetPointToClient(&x, &y, button), 0);
  EXPECT_EQ(ClientPointToFrame(&x, &y, button), 0);
  EXPECT_EQ(WidgetPointFromFrame(&x, &y, button), 0);
  EXPECT_EQ(x, 120);
  EXPECT_EQ(y, 85);
  // The desktop is refused by this conversion, and a refused call must leave the point as it was.
  EXPECT_EQ(WidgetPointToFrame(&x, &y, GetDesktopWidget()), kGUINotRegistered);
  EXPECT_EQ(x, 120);
}

// Activating a nested window has to raise each window on the way up among its own siblings, here
// innerSibling inside b and b inside the desktop.
TEST_F(WidgetTreeTest, ActivationDeliversAtOnceAndBringsTheChainToTheFront) {
  CGUIObject* a = NewProbeWindow("a", 0, 0, 200, 100);
  CGUIObject* b = NewProbeWindow("b", 0, 0, 200, 100);
  CGUIObject* inner = NewProbeWindow("inner", 10, 30, 100, 50, 0, b);
  CGUIObject* innerSibling = NewProbeWindow("innerSibling", 10, 30, 100, 50, 0, b);
  // New windows go behind.
  EXPECT_EQ(GetDesktopWidget()->m_firstChild, a);
  SetDefaultEventHandler(LogEvent, nullptr);
  eventLog.clear();
  ActivateWindow(innerSibling);
  EXPECT_EQ(GetActiveGUIWindow(), innerSibling);
  EXPECT_EQ(GetDesktopWidget()->m_firstChild, b);
  EXPECT_EQ(b->m_firstChild, innerSibling);
  // Nothing has pumped the queue since the log was cleared, so both events were delivered inside
  // ActivateWindow. The loser is told first with argument 0, then the winner with argument 1.
  ASSERT_EQ(eventLog.size(), 2u);
  EXPECT_EQ(eventLog[0], (LoggedEvent{kGUIEventWidget, kEventActivation, 0, 0, GetDesktopWidget()}));
  EXPECT_EQ(eventLog[1], (LoggedEvent{kGUIEventWidget, kEventActivation, 1, 0, innerSibling}));
  ActivateWindow(inner);
  EXPECT_EQ(b->m_firstChild, inner);
  // Null makes the desktop active; a stale pointer is refused like null.
  ActivateWindow(nullptr);
  EXPECT_EQ(GetActiveGUIWindow(), GetDesktopWidget());
  // Makes a window active again first. Otherwise the desktop would still be active from the null
  // call, and the stale pointer's effect could not be seen.
  ActivateWindow(a);
  CGUIObject* stale = NewProbe({}, 0, 0, 5, 5);
  ASSERT_EQ(DestroyWidget(stale), 0);
  ActivateWindow(stale);
  EXPECT_EQ(GetGUIError(), kGUINotRegistered);
  EXPECT_EQ(GetActiveGUIWindow(), GetDesktopWidget());
}

// While a modal child exists, activating its parent or focusing a sibling field is redirected to
// the modal window.
TEST_F(WidgetTreeTest, AModalChildTakesTheActivationAndTheFocus) {
  CGUIObject* parent = NewProbeWindow("parent", 0, 0, 300, 200);
  CGUIObject* field = NewProbe({}, 0, 0, 20, 20, kStyleTabStop, parent);
  CGUIObject* modal = NewProbeWindow("modal", 20, 40, 100, 80, kStyleModal, parent);
  ActivateWindow(parent);
  EXPECT_EQ(GetActiveGUIWindow(), modal);
  // Puts activation and focus back to neutral, so that the next redirection comes from
  // SetWidgetFocus and not from the activation above.
  ActivateWindow(GetDesktopWidget());
  ASSERT_EQ(SetWidgetFocus(nullptr), 0);
  // The call reports success although the field does not get the focus, so a result of 0 alone
  // doesn't prove that the focus moved.
  EXPECT_EQ(SetWidgetFocus(field), 0);
  EXPECT_EQ(GetActiveGUIWindow(), modal);
  EXPECT_NE(GetWidgetFocus(), field);
  // Hidden, the modal child still blocks: nothing changes.
  ActivateWindow(GetDesktopWidget());
  ASSERT_EQ(ShowWidget(modal, 0), 0);
  ActivateWindow(parent);
  EXPECT_EQ(GetActiveGUIWindow(), GetDesktopWidget());
}

// Two tab stops, the first of them hidden. The search must return the hidden one, so a caller
// can't take the result to be visible.
TEST_F(WidgetTreeTest, FirstFocusableTakesATabStopBeforeLookingAtVisibility) {
  CGUIObject* window = NewProbeWindow("w", 0, 0, 300, 200);
  ProbeSetup hiddenSetup;
  hiddenSetup.name = "hidden";
  CGUIObject* hidden = NewProbe(hiddenSetup, 0, 0, 20, 20, kStyleTabStop, window);
  ASSERT_EQ(ShowWidget(hidden, 0), 0);
  ASSERT_NE(NewProbe({}, 0, 30, 20, 20, kStyleTabStop, window), nullptr);
  EXPECT_EQ(FindFirstFocusable(window), hidden);
}

// The focus sits on a child of the window that is hidden, so hiding has to look below the window
// itself to take the focus away.
TEST_F(WidgetTreeTest, HidingTheFocusedWindowActivatesTheDesktop) {
  CGUIObject* window = NewProbeWindow("w", 0, 0, 300, 200);
  CGUIObject* field = NewProbe({}, 0, 0, 20, 20, kStyleTabStop, window);
  ASSERT_EQ(SetWidgetFocus(field), 0);
  EXPECT_EQ(GetWidgetFocus(), field);
  SetDefaultEventHandler(LogEvent, nullptr);
  eventLog.clear();
  ASSERT_EQ(ShowWidget(window, 0), 0);
  EXPECT_NE(GetWidgetFocus(), field);
  EXPECT_EQ(GetActiveGUIWindow(), GetDesktopWidget());
  // Searches the log instead of comparing it whole, because hiding may deliver other events too;
  // only the desktop's activation is required.
  EXPECT_NE(std::find(eventLog.begin(), eventLog.end(),
                      LoggedEvent{kGUIEventWidget, kEventActivation, 1, 0, GetDesktopWidget()}),
            eventLog.end());
}

TEST_F(WidgetTreeTest, CapturingAndReleasingTheHoveredWidgetSendsNothing) {
  CGUIObject* window = NewProbeWindow("w", 0, 0, 300, 200);
  // Moves the pointer over the window, so that it is already the hovered widget when the capture
  // starts. The log is cleared afterwards to drop what this move itself sends.
  DispatchMouse(0, 50, 50);
  probeLog.clear();
  ASSERT_EQ(SetWidgetCapture(window), 0);
  EXPECT_EQ(GetWidgetCapture(), window);
  ASSERT_EQ(ReleaseWidgetCapture(), 0);
  EXPECT_TRUE(probeLog.empty());
  // Capturing another widget leaves the hovered one and enters it.
  CGUIObject* other = NewProbeWindow("other", 400, 300, 100, 100);
  probeLog.clear();
  ASSERT_EQ(SetWidgetCapture(other), 0);
  EXPECT_EQ(probeLog, (std::vector<std::string>{"w.MouseLeave", "other.FrameMouseEnter"}));
  // An address that never was a widget gets the same answer as a destroyed one.
  EXPECT_EQ(SetWidgetCapture(reinterpret_cast<CGUIObject*>(&probeLog)), kGUINotRegistered);
}

TEST_F(WidgetTreeTest, BaseSlotsClampAndKeepTheirValues) {
  CGUIObject* w = NewProbe({}, 0, 0, 10, 10);
  // Besides a value below and one above the range, the rows hold a NaN, which compares false with
  // both bounds and would pass through a plain clamp. It must be stored as 0.
  const struct {
    float in, stored;
  } opacities[] = {{-5.0f, 0.0f}, {250.0f, 100.0f}, {NAN, 0.0f}, {42.5f, 42.5f}};
  for (const auto& o : opacities) {
    SCOPED_TRACE(o.in);
    w->SetOpacity(o.in);
    EXPECT_EQ(w->GetOpacity(), o.stored);
  }
  // A widget without a text answers with an empty string and length 0, never null, while the field
  // m_text itself goes back to null once the text is taken away.
  EXPECT_STREQ(w->GetText(), "");
  EXPECT_EQ(w->GetTextLength(), 0);
  w->SetText("abc");
  EXPECT_STREQ(GetWidgetText(w), "abc");
  w->SetText(nullptr);
  EXPECT_EQ(w->m_text, nullptr);
  EXPECT_STREQ(GetWidgetText(nullptr), "");
  EXPECT_EQ(GetWidgetOpacity(nullptr), 0.0f);
  // Filled with nines so that the zeros expected below can only come from the call. GetWidgetRect
  // returns the array it was given, which serves as the start of the range.
  int rect[4] = {9, 9, 9, 9};
  EXPECT_EQ(std::vector<int>(GetWidgetRect(rect, nullptr), rect + 4), (std::vector<int>{0, 0, 0, 0}));
  // The default answer to the creation message has to be 0, since -1 is the answer that refuses a
  // widget.
  EXPECT_EQ(DefaultMessageResult(kMessageCreated, 0, 0), 0);
  EXPECT_EQ(DefaultMessageResult(5, 0, 0), -1);
  // The depth counts steps up from the second widget to the first: 1 for a direct child, and 0
  // when the first is not above the second.
  EXPECT_EQ(GetAncestorDepth(GetDesktopWidget(), w), 1);
  EXPECT_EQ(GetAncestorDepth(w, GetDesktopWidget()), 0);
}

// ---- lifetimes ----------------------------------------------------------------

// A probe that always lives at the same address, one at a time: a widget
// made after another one's end takes its place exactly.
class ReusedProbe : public Probe {
 public:
  using Probe::Probe;
  // Hands out the one static buffer whatever the size. A probe too big for it shows up as a test
  // failure here.
  static void* operator new(size_t size) {
    EXPECT_LE(size, sizeof storage);
    return storage;
  }
  // Nothing to give back, since the buffer is static; the destructor has already run by the time
  // this is called.
  static void operator delete(void*) {}

 private:
  alignas(std::max_align_t) static inline unsigned char storage[1024];
};

// The factory callback for such a probe. It takes its setup from nextProbe, which must therefore
// be set before CreateWidget is called.
void MakeReusedProbe(CGUIObject** slot) { *slot = new ReusedProbe(nextProbe); }

// Events are queued for a widget that is then replaced by another at the same address. A queue
// that compared only addresses on delivery would hand the old events to the new widget.
TEST_F(WidgetTreeTest, QueuedEventsDieWithTheirWidget) {
  nextProbe = ProbeSetup{};
  CGUIObject* doomed = CreateWidget(kFactoryTypeName, 0, MakeReusedProbe, 0, 0, 10, 10, 0, nullptr);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(PostWidgetEvent(doomed, 77, i, 0), 1);
  ASSERT_EQ(DestroyWidget(doomed), 0);
  CGUIObject* fresh = CreateWidget(kFactoryTypeName, 0, MakeReusedProbe, 0, 0, 10, 10, 0, nullptr);
  // The test rests on this: with a different address, it would prove nothing about stale events.
  ASSERT_EQ(fresh, doomed);
  SetDefaultEventHandler(LogEvent, nullptr);
  eventLog.clear();
  while (GetQueuedGUIEventCount() > 0) ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  for (const LoggedEvent& e : eventLog) EXPECT_NE(e.code, 77);
  // Ends the probe before the test does, so the shared buffer is vacant for whoever uses it next.
  ASSERT_EQ(DestroyWidget(fresh), 0);
}

TEST_F(WidgetTreeTest, DestroyingTheFocusedFirstChildOfTheDesktopMovesTheFocusOff) {
  CGUIObject* first = NewProbeWindow("first", 0, 0, 100, 100, kStyleTabStop);
  ASSERT_EQ(SetWidgetFocus(first), 0);
  // These two checks pin down the special case, a widget that is both focused and the desktop's
  // first child. A search for a new focus that starts at the first child could otherwise pick the
  // dying widget again.
  ASSERT_EQ(GetDesktopWidget()->m_firstChild, first);
  ASSERT_EQ(GetWidgetFocus(), first);
  ASSERT_EQ(DestroyWidget(first), 0);
  EXPECT_NE(GetWidgetFocus(), first);
  EXPECT_NE(GetActiveGUIWindow(), first);
  // Sends a tab, a press with a key and a release at a point the window covered, so that a pointer
  // to it left behind in the toolkit would be used.
  Step(0, 10, 10, '\t');
  Step(1, 10, 10, 'x');
  Step(0, 10, 10);
}

// Another window held the activation before, yet the desktop must take over when the active one is
// destroyed, not the previous window.
TEST_F(WidgetTreeTest, DestroyingTheActiveWindowActivatesTheDesktop) {
  CGUIObject* window = NewProbeWindow("w", 0, 0, 100, 100);
  CGUIObject* other = NewProbeWindow("other", 200, 0, 100, 100);
  ActivateWindow(window);
  ASSERT_EQ(SetWidgetFocus(other), 0);  // activates other
  ActivateWindow(window);
  ASSERT_EQ(DestroyWidget(window), 0);
  EXPECT_EQ(GetActiveGUIWindow(), GetDesktopWidget());
  Step(0, 10, 10, '\t');
}

// Both windows remember the same field, the outer one across a level. Clearing only the field's
// direct parent would leave the outer window with a dangling pointer.
TEST_F(WidgetTreeTest, AnOuterWindowForgetsAFocusItRememberedInsideAnInnerOne) {
  CGUIObject* outer = NewProbeWindow("outer", 0, 0, 300, 200);
  CGUIObject* inner = NewProbeWindow("inner", 10, 30, 200, 100, 0, outer);
  CGUIObject* field = NewProbe({}, 0, 0, 20, 20, kStyleTabStop, inner);
  ActivateWindow(outer);
  ASSERT_EQ(outer->m_rememberedFocus, field);
  ASSERT_EQ(inner->m_rememberedFocus, field);
  ASSERT_EQ(SetWidgetFocus(nullptr), 0);  // both levels still remember it
  ASSERT_EQ(DestroyWidget(field), 0);
  EXPECT_EQ(outer->m_rememberedFocus, nullptr);
  EXPECT_EQ(inner->m_rememberedFocus, nullptr);
  // Leaves outer first, so that activating it again is a real change and consults the remembered
  // focus.
  ActivateWindow(GetDesktopWidget());
  ActivateWindow(outer);
  EXPECT_EQ(GetActiveGUIWindow(), outer);
}

// Shared between the test and its callback. The victim turns null once the callback has acted,
// which is how the test knows that it ran.
struct DestroyOnActivation {
  CGUIObject* victim;
  intptr_t when;  // the activation argument that triggers it
};

int DestroyVictim(int, int code, intptr_t a, intptr_t, void*, void* user) {
  auto* plan = static_cast<DestroyOnActivation*>(user);
  if (code == kEventActivation && a == plan->when && plan->victim) {
    CGUIObject* victim = plan->victim;
    // Cleared before the call, because destroying the widget may deliver another activation event
    // to this handler, which would then destroy it a second time.
    plan->victim = nullptr;
    EXPECT_EQ(DestroyWidget(victim), 0);
  }
  return 0;
}

// Round 0 destroys a while it is told that it loses the activation, round 1 destroys b while it is
// told that it gains it. In both rounds the activation has to finish without touching the victim
// again.
TEST_F(WidgetTreeTest, AWindowDestroyedByItsActivationCallbackIsLeftAlone) {
  for (intptr_t when : {0, 1}) {
    SCOPED_TRACE(when);
    CGUIObject* a = NewProbeWindow("a", 0, 0, 100, 100);
    CGUIObject* b = NewProbeWindow("b", 200, 0, 100, 100);
    // Gives the victim a child that can take the focus, so that there is also a focus to be
    // handled inside the destroyed window.
    NewProbe({}, 0, 0, 10, 10, kStyleTabStop, when ? b : a);
    ActivateWindow(a);
    DestroyOnActivation plan{when ? b : a, when};
    ASSERT_EQ(SetWidgetEventHandler(when ? b : a, DestroyVictim, &plan), 0);
    ActivateWindow(b);
    EXPECT_EQ(plan.victim, nullptr);
    EXPECT_EQ(IsWidgetRegistered(when ? b : a), 0);
    // Which window ends up active is left open; it only has to be one that still exists.
    EXPECT_TRUE(GetActiveGUIWindow() == GetDesktopWidget() || IsWidgetRegistered(GetActiveGUIWindow()));
    Step(0, 50, 50, '\t');
    Step(1, 250, 50);
    Step(0, 250, 50);
    // The victim is gone already, so only the survivor is destroyed here, and the next round
    // starts without leftovers.
    if (IsWidgetRegistered(a)) (void)DestroyWidget(a);
    if (IsWidgetRegistered(b)) (void)DestroyWidget(b);
  }
}

}  // namespace
