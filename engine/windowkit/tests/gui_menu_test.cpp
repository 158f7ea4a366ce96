// Popup menus with the sample skin (8 x 8 pieces and an 8-pixel font with
// 6-pixel glyph steps: items 12 high, scroll rows 12, separators 8) on the
// virtual clock: the menu-bar hover, layout at the screen's edges, long
// menus scrolling, submenus, keys, choosing, the six places, vetoes, and
// menus ended by the collector or the toolkit in either order.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/collector.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_menu.h"
#include "engine/windowkit/gui_menu_internal.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/gui_window.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/tests/forwarding_recorder.h"
#include "engine/windowkit/tests/gui_fixture.h"
#include "tests/support/scoped_clock.h"

namespace {

// The tests build menus with NewMenu, feed mouse and key states in through Step or
// MenuHandleInput, and read the outcome from GUIState, the menus' own fields and eventLog.
// MenuHandler is installed as the default event handler. It takes its answers from handlerSetup,
// which SetUp resets because it is shared by all tests, and leaves there what it saw when a choice
// arrived. Delays are measured by advancing the virtual clock and then running a step, since it is
// the input pass that notices the elapsed time.
struct MenuHandlerSetup {
  int openingAnswer = 0;
  bool destroyOnOpening = false;
  // Whether any menu was open when the choice arrived.
  bool openAtChoice = false;
} handlerSetup;

// Scans all the places instead of testing the first alone, so a submenu that outlived its closed
// parent would be noticed too.
bool AnyOpen() {
  for (CGUIMENU* m : GUIState.openMenus)
    if (m) return true;
  return false;
}

// Logs before deciding anything, so an opening that is vetoed, or whose menu is destroyed here,
// still shows up in eventLog.
int MenuHandler(int kind, int code, intptr_t a, intptr_t b, void* object, void* user) {
  (void)LogEvent(kind, code, a, b, object, user);
  if (kind != kGUIEventToolkit) return 0;
  if (code == kMenuEventOpening) {
    // The menu is destroyed while OpenGUIMenu is still waiting for this answer. The caller has to
    // find out afterwards whether the menu still exists, and object must not be used here past
    // this point.
    if (handlerSetup.destroyOnOpening) (void)DestroyGUIMenu(static_cast<CGUIMENU*>(object));
    return handlerSetup.openingAnswer;
  }
  // Sampled inside the handler because a check made after the step could not tell whether the
  // menus closed before or after this call.
  if (code == kMenuEventChosen) handlerSetup.openAtChoice = AnyOpen();
  return 0;
}

class GUIMenuTest : public GUITest {
 protected:
  std::optional<ScopedVirtualClock> clock_;  // handed back after each test
  void SetUp() override {
    GUITest::SetUp();
    clock_.emplace(50000);
    // The first skin loaded gets index 0, which is the skin number most tests pass to OpenGUIMenu.
    ASSERT_EQ(LoadSkin(WriteSkin(SampleLayout()).c_str(), 0), 0);
    handlerSetup = MenuHandlerSetup{};
    (void)SetDefaultEventHandler(MenuHandler, nullptr);
  }
  void TearDown() override {
    // The flag is still set if a failed ASSERT left a collector test early. The collector is then
    // ended here, so that it does not stay behind for the next test.
    if (collector_) DestroyObjectCollector();
    GUITest::TearDown();
  }
  // A menu of the given item texts with ids 1, 2, ...
  static CGUIMENU* NewMenu(const std::vector<const char*>& texts) {
    // Uses EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so cannot
    // stand in a function that returns a pointer.
    CGUIMENU* m = CreateGUIMenu();
    EXPECT_NE(m, nullptr);
    // Ids count from 1 while highlighted, parentItem and MenuHitTest count positions from 0, so
    // the second text has id 2 and index 1.
    int id = 1;
    for (const char* t : texts) EXPECT_EQ(AddGUIMenuItem(m, id++, t, 0, nullptr), 0);
    return m;
  }
  static std::vector<const char*> Items(int n) { return std::vector<const char*>(size_t(n), "item"); }
  // Copies all the places, empty ones included as null, so that a test can compare the whole stack
  // at once. Place 0 holds the top menu and place 1 its submenu.
  static std::vector<CGUIMENU*> Places() {
    return std::vector<CGUIMENU*>(GUIState.openMenus, GUIState.openMenus + kOpenMenuPlaces);
  }
  static std::vector<int> Rect(const CGUIMENU* m) { return {m->x, m->y, m->width, m->height}; }
  // Finds the first choice in the log. The pointer leads into eventLog, so it must be used before
  // the log is cleared or grows.
  const LoggedEvent* Chosen() const {
    for (const LoggedEvent& e : eventLog)
      if (e.kind == kGUIEventToolkit && e.code == kMenuEventChosen) return &e;
    return nullptr;
  }
  bool collector_ = false;
};

TEST_F(GUIMenuTest, ItemOperationsCheckTheMenuTheIdAndTheSubmenu) {
  CGUIMENU* m = NewMenu({"one", "two"});
  CGUIMENU* gone = CreateGUIMenu();
  // The pointer is kept and passed in again below. No menu is created after this, so its address
  // cannot be registered a second time and turn the expected errors into successes.
  ASSERT_EQ(DestroyGUIMenu(gone), 0);
  EXPECT_EQ(AddGUIMenuItem(m, 1, "again", 0, nullptr), kGUIBadMenuItem);
  EXPECT_EQ(AddGUIMenuItem(m, 3, "sub", 0, gone), kGUIBadMenuItem);
  EXPECT_EQ(AddGUIMenuItem(gone, 3, "x", 0, nullptr), kGUIMenuNotRegistered);
  // A null text is accepted and stored as an empty one, so reading it back gives "" and not null.
  EXPECT_EQ(AddGUIMenuItem(m, 4, nullptr, 0, nullptr), 0);
  EXPECT_STREQ(GetGUIMenuItemText(m, 4), "");
  // The percent sign must come back untouched: item texts are data and not format strings.
  EXPECT_EQ(SetGUIMenuItemText(m, 2, "2%s"), 0);
  EXPECT_STREQ(GetGUIMenuItemText(m, 2), "2%s");
  // An unknown id also yields "", so the error code is what tells it apart from an item with an
  // empty text.
  EXPECT_STREQ(GetGUIMenuItemText(m, 9), "");
  EXPECT_EQ(GetGUIError(), kGUIBadMenuItem);
  // The third argument is the value and the fourth the mask of bits to clear first. Clearing
  // Checked and then setting Checked and Disabled leaves both, although the mask names one. Below,
  // value 0 with mask Disabled clears that bit and leaves Checked.
  EXPECT_EQ(SetGUIMenuItemFlags(m, 1, kMenuItemChecked | kMenuItemDisabled, kMenuItemChecked), 0);
  EXPECT_EQ(GetGUIMenuItemFlags(m, 1), uint32_t{kMenuItemChecked | kMenuItemDisabled}) << "the value is not masked";
  EXPECT_EQ(SetGUIMenuItemFlags(m, 1, 0, kMenuItemDisabled), 0);
  EXPECT_EQ(GetGUIMenuItemFlags(m, 1), uint32_t{kMenuItemChecked});
  EXPECT_EQ(RemoveGUIMenuItem(m, 9), kGUIBadMenuItem);
  EXPECT_EQ(RemoveGUIMenuItem(m, 1), 0);
  // Ids 1, 2 and 4 were added and the refused 3 was not, so removing 1 leaves two.
  EXPECT_EQ(GetMenuItemCount(m), 2);
  EXPECT_EQ(IsGUIMenu(gone), kGUIMenuNotRegistered);
  EXPECT_EQ(DestroyGUIMenu(gone), kGUIMenuNotRegistered);
}

TEST_F(GUIMenuTest, OpeningChecksTheSkinIndexBeforeItsSlotAndHonoursTheVeto) {
  CGUIMENU* m = NewMenu({"one"});
  EXPECT_EQ(OpenGUIMenu(m, 0, 0, 7, 0), kGUIBadSkin);
  EXPECT_EQ(OpenGUIMenu(m, 0, 0, -1, 0), kGUIBadSkin);
  EXPECT_EQ(OpenGUIMenu(m, 0, 0, 1, 0), kGUIBadSkin);  // not loaded
  handlerSetup.openingAnswer = -1;
  // A veto is not an error: the call answers 0 although no place is taken, so callers cannot read
  // 0 as "the menu is open".
  EXPECT_EQ(OpenGUIMenu(m, 0, 0, 0, 0), 0);
  EXPECT_EQ(Places()[0], nullptr);
  ASSERT_FALSE(eventLog.empty());
  EXPECT_EQ(eventLog.back(), (LoggedEvent{kGUIEventToolkit, kMenuEventOpening, 0, 0, m}));
  // A handler that ends the menu stops the opening.
  handlerSetup = MenuHandlerSetup{};
  handlerSetup.destroyOnOpening = true;
  // The handler's answer is 0 here, which would allow the opening, so the error comes from the
  // menu no longer being registered.
  EXPECT_EQ(OpenGUIMenu(m, 0, 0, 0, 0), kGUIMenuNotRegistered);
  EXPECT_EQ(Places()[0], nullptr);
}

TEST_F(GUIMenuTest, LayoutKeepsTheMenuOnTheScreen) {
  // A separator counts 96 wide: inner 100, outer 116; three items and
  // the separator are 44 high, outer 60.
  CGUIMENU* m = NewMenu({"abcdefghijklm", "b", "c"});
  ASSERT_EQ(AddGUIMenuItem(m, 9, "", kMenuItemSeparator, nullptr), 0);
  const struct {
    const char* name;
    int x, y;
    uint32_t align;
    std::vector<int> rect;
  } cases[] = {
      {"corner at the point", 100, 50, 0, {100, 50, 116, 60}},
      {"past the bottom-right corner", 630, 470, 0, {640 - 116, 420, 116, 60}},
      {"centred at x = 20", 20, 100, kMenuAlignCentreX, {0, 100, 116, 60}},
      {"right and bottom edges at the point", 300, 200, kMenuAlignRight | kMenuAlignBottom, {184, 140, 116, 60}},
      {"centred on y", 300, 200, kMenuAlignCentreY, {300, 170, 116, 60}},
  };
  // The same menu is opened again for each case without being closed. Every opening has to place
  // it afresh and reset its alpha and highlight. Centring at x = 20 gives 20 - 58 = -38, moved to
  // 0; centring on y = 200 gives 200 - 30 = 170.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(OpenGUIMenu(m, c.x, c.y, 0, c.align), 0);
    EXPECT_EQ(Rect(m), c.rect);
    EXPECT_EQ(m->alpha, 0.0f);
    EXPECT_EQ(m->highlighted, kMenuHitNone);
  }
}

// Narrower symbols (5 wide) and a taller submenu mark (18, so items are
// 22 high) make a menu of one checked 12-character item and one more
// exactly 100 x 60.
TEST_F(GUIMenuTest, AHundredBySixtyMenuAt630By470EndsAt540By420) {
  std::string layout = SampleLayout();
  const struct {
    const char *from, *to;
  } edits[] = {{"MENU_CHECKMARK=image1;(136,56,8,8)", "MENU_CHECKMARK=image1;(136,56,5,8)"},
               {"MENU_RADIOMARK=image1;(152,56,8,8)", "MENU_RADIOMARK=image1;(152,56,5,8)"},
               {"MENU_SUBMENUMARK=image1;(24,64,8,8)", "MENU_SUBMENUMARK=image1;(24,64,8,18)"}};
  for (const auto& e : edits) {
    const size_t at = layout.find(e.from);
    // Without this check a renamed line in the sample layout would leave the skin unedited, and
    // the test would fail later on sizes with no hint of the cause.
    ASSERT_NE(at, std::string::npos) << e.from;
    layout.replace(at, std::strlen(e.from), e.to);
  }
  const int skin = LoadSkin(WriteSkin(layout, "NARROW.DAT").c_str(), 0);
  // SetUp's skin holds index 0, so this one gets 1. The menus below must be opened with this index
  // to be measured with the edited pieces.
  ASSERT_EQ(skin, 1);
  CGUIMENU* m = CreateGUIMenu();
  ASSERT_EQ(AddGUIMenuItem(m, 1, "abcdefghijkl", kMenuItemChecked, nullptr), 0);
  ASSERT_EQ(AddGUIMenuItem(m, 2, "b", 0, nullptr), 0);
  ASSERT_EQ(OpenGUIMenu(m, 630, 470, skin, 0), 0);
  // Two items of 22 and two borders of 8 make 60. The corner then moves to 640 - 100 = 540 and 480
  // - 60 = 420 to keep the menu on the screen.
  EXPECT_EQ(Rect(m), (std::vector<int>{540, 420, 100, 60}));
  ASSERT_EQ(OpenGUIMenu(m, 20, 100, skin, kMenuAlignCentreX), 0);
  EXPECT_EQ(Rect(m), (std::vector<int>{0, 100, 100, 60}));
}

TEST_F(GUIMenuTest, AMenuBarItemHoveredFor1000msOpensAndTheNextOneAtOnce) {
  CGUIObject* desktop = GetDesktopWidget();
  CGUIMENU* file = NewMenu({"new", "open"});
  CGUIMENU* edit = NewMenu({"cut"});
  ASSERT_EQ(SendWidgetMessage(desktop, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(file),
                              reinterpret_cast<intptr_t>("File")),
            1);
  ASSERT_EQ(SendWidgetMessage(desktop, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(edit),
                              reinterpret_cast<intptr_t>("Edit")),
            1);
  ASSERT_EQ(SendWidgetMessage(desktop, kWindowShowMenuBar, 1, 0), 1);
  // "File" spans 8..35 of the bar, "Edit" 35..62.
  Step(0, 15, 12);
  CGUIMenuBar* bar = GetWindowMenuBar(desktop);
  EXPECT_EQ(bar->GetItem(0)->flags, uint32_t{kMenuBarItemHighlighted});
  // The hover began with the step above. At 999 ms the menu must stay shut, and one more
  // millisecond opens it.
  HostAdvanceClock(999);
  Step(0, 15, 12);
  EXPECT_EQ(Places()[0], nullptr);
  HostAdvanceClock(1);
  Step(0, 15, 12);
  ASSERT_EQ(Places()[0], file);
  EXPECT_EQ(GUIState.menuBarPopupWindow, desktop);
  EXPECT_EQ(GUIState.menuBarPopupItem, 0);
  EXPECT_EQ(std::vector<int>({file->x, file->y}), (std::vector<int>{8, 26})) << "below the item";
  // No time passes before this step: with one popup of the bar already open, moving to the next
  // item switches without the 1000 ms wait.
  Step(0, 40, 12);
  EXPECT_EQ(Places()[0], edit);
  EXPECT_EQ(GUIState.menuBarPopupItem, 1);
  EXPECT_EQ(bar->GetItem(0)->flags, 0u);
  // Left and Right step along the bar, wrapping.
  Step(0, 40, 12, kKeyRight);
  EXPECT_EQ(Places()[0], file);
  Step(0, 40, 12, kKeyLeft);
  EXPECT_EQ(Places()[0], edit);
  // A press outside every menu closes them.
  Step(1, 300, 300);
  Step(0, 300, 300);
  EXPECT_EQ(Places()[0], nullptr);
  EXPECT_EQ(GUIState.menuBarPopupWindow, nullptr);
}

TEST_F(GUIMenuTest, AClickOnAWindowsMenuBarOpensItsPopupAndDisabledItemsStayShut) {
  auto* w = static_cast<CGUIWindow*>(
      CreateWidget("WINDOW", 0, "w", 100, 100, 300, 200, uint32_t{kStyleBorder} | kWindowTitleBar, nullptr));
  CGUIMENU* file = NewMenu({"new"});
  CGUIMENU* edit = NewMenu({"cut"});
  for (CGUIMENU* m : {file, edit})
    ASSERT_EQ(
        SendWidgetMessage(w, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(m), reinterpret_cast<intptr_t>("Item")),
        1);
  ASSERT_EQ(SendWidgetMessage(w, kWindowShowMenuBar, 1, 0), 1);
  // The bar lies below the caption band: frame y 36..61, items from x 16.
  const int y = 100 + 45, fileX = 100 + 20;
  // Hover, press and release happen without any clock advance, so it is the click that opens the
  // popup and not the hover delay.
  Step(0, fileX, y);
  Step(1, fileX, y);
  Step(0, fileX, y);  // the posted message opens it in this pass
  ASSERT_EQ(Places()[0], file);
  // The popup hangs from the item's left edge at 100 + 16 and starts just under the bar, whose
  // last row is 100 + 61.
  EXPECT_EQ(std::vector<int>({file->x, file->y}), (std::vector<int>{116, 100 + 62}));
  EXPECT_EQ(GUIState.menuBarPopupWindow, w);
  // Removing the item closes its menu; a disabled item neither opens nor
  // lights up.
  ASSERT_EQ(SendWidgetMessage(w, kWindowRemoveMenuBarItem, reinterpret_cast<intptr_t>(file), 0), 1);
  EXPECT_EQ(Places()[0], nullptr);
  EXPECT_EQ(w->menuBar.GetItemCount(), 1);
  ASSERT_EQ(SendWidgetMessage(w, kWindowEnableMenuBarItem, reinterpret_cast<intptr_t>(edit), 0), 1);
  // Opening by index refuses a disabled item with the same code that the desktop's bar gives for
  // having no items.
  EXPECT_EQ(OpenMenuBarMenu(w, 0, 0, -1, -1, -1), kGUIMenuNotRegistered);
  Step(0, fileX + 1, y);
  EXPECT_EQ(w->menuBar.GetItem(0)->flags, uint32_t{kMenuBarItemDisabled});
  HostAdvanceClock(1000);
  Step(0, fileX + 1, y);
  EXPECT_EQ(Places()[0], nullptr);
  EXPECT_EQ(OpenMenuBarMenu(GetDesktopWidget(), 0, 0, -1, -1, -1), kGUIMenuNotRegistered) << "no items";
}

TEST_F(GUIMenuTest, FortyItemsScrollAfter1000msThenEvery200ms) {
  CGUIMENU* m = NewMenu(Items(40));
  ASSERT_EQ(OpenGUIMenu(m, 0, 0, 0, 0), 0);
  // The forty rows need 480 pixels but the screen leaves 464 between the borders, so just 16
  // pixels can be scrolled: one full row of 12 and a rest of 4.
  EXPECT_EQ(m->visibleHeight, 480 - 16);
  EXPECT_EQ(m->maxScroll, 40 * 12 - 464);
  // The lower scroll row: 460..471.
  Step(0, 20, 465);
  EXPECT_EQ(m->highlighted, kMenuHitScrollDown);
  HostAdvanceClock(999);
  Step(0, 20, 465);
  EXPECT_EQ(m->scroll, 0);
  HostAdvanceClock(1);
  Step(0, 20, 465);
  EXPECT_EQ(m->scroll, 12);
  // Once scroll is above 0 the top row of the menu, 8..19, becomes a scroll row. Before that the
  // same point would hit an item.
  EXPECT_EQ(MenuHitTest(m, 20, 12), kMenuHitScrollUp);
  HostAdvanceClock(199);
  Step(0, 20, 465);
  EXPECT_EQ(m->scroll, 12);
  HostAdvanceClock(1);
  Step(0, 20, 465);
  // A second full row would give 24, which is cut to the maximum of 16.
  EXPECT_EQ(m->scroll, 16) << "held at the end";
  // At the end the lower scroll row is gone and the point hits an item again: (465 - 8 + 16) / 12
  // = 39, the last one.
  EXPECT_EQ(MenuHitTest(m, 20, 465), 39);
}

TEST_F(GUIMenuTest, SubmenusOpenAtTheParentsRightEdgeAndEscClosesOneLevel) {
  CGUIMENU* sub = NewMenu({"A", "B"});
  CGUIMENU* parent = NewMenu({"Open"});
  ASSERT_EQ(AddGUIMenuItem(parent, 7, "More", 0, sub), 0);
  ASSERT_EQ(OpenGUIMenu(parent, 100, 100, 0, 0), 0);
  // "More" is the row 120..131.
  Step(0, 110, 125);
  EXPECT_EQ(parent->highlighted, 1);
  HostAdvanceClock(1000);
  Step(0, 110, 125);
  ASSERT_EQ(Places()[1], sub);
  // The submenu starts where the parent's width ends, level with the row it belongs to: 100 + 8 +
  // 12 = 120.
  EXPECT_EQ(std::vector<int>({sub->x, sub->y}), (std::vector<int>{100 + parent->width, 120}));
  EXPECT_EQ(sub->parentItem, 1);
  HostAdvanceClock(200);
  Step(0, 110, 125);
  EXPECT_EQ(Places()[1], sub);
  // One input pass adds 0.04 to alpha, so a submenu opened again in this pass could not be above
  // 0.05.
  EXPECT_GT(sub->alpha, 0.05f) << "left open, not opened anew";
  Step(0, 110, 125, 27);
  EXPECT_EQ(Places(), (std::vector<CGUIMENU*>{parent, nullptr, nullptr, nullptr, nullptr, nullptr}));
  // The parent's repeating highlight does not bring it straight back.
  HostAdvanceClock(200);
  // The hover repeats after another 200 ms with the mouse unmoved. The submenu that Esc closed has
  // to stay closed, or the next Esc would close it once more and never reach the parent.
  Step(0, 110, 125);
  EXPECT_EQ(Places()[1], nullptr);
  Step(0, 110, 125, 27);
  EXPECT_EQ(Places()[0], nullptr);
}

TEST_F(GUIMenuTest, AChoiceClosesEveryMenuBeforeTheHandlerHearsOfIt) {
  CGUIMENU* sub = NewMenu({"A", "B"});
  CGUIMENU* parent = NewMenu({"Open"});
  ASSERT_EQ(AddGUIMenuItem(parent, 7, "More", 0, sub), 0);
  ASSERT_EQ(AddGUIMenuItem(parent, 8, "Off", kMenuItemDisabled, nullptr), 0);
  ASSERT_EQ(OpenGUIMenu(parent, 100, 100, 0, 0), 0);
  // Enter on a disabled item does nothing.
  Step(0, 110, 137);
  Step(0, 110, 137, 13);
  EXPECT_EQ(Places()[0], parent);
  Step(0, 110, 125);
  // Right opens the submenu without the hover delay.
  Step(0, 110, 125, kKeyRight);
  ASSERT_EQ(Places()[1], sub);
  // Past the top border of 8 and the first row of 12, then half a row down.
  const int x = sub->x + 10, y = sub->y + 8 + 12 + 6;  // "B"
  Step(1, x, y);
  EXPECT_EQ(Places()[1], sub) << "a press on a menu keeps it";
  // Cleared between press and release, so the choice found below must come from the release.
  eventLog.clear();
  Step(0, x, y);
  const LoggedEvent* chosen = Chosen();
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->a, 2);
  EXPECT_EQ(chosen->object, sub);
  // False is also the starting value. The check counts because the logged choice above proves that
  // MenuHandler ran and sampled the places.
  EXPECT_FALSE(handlerSetup.openAtChoice);
  EXPECT_FALSE(AnyOpen());
}

TEST_F(GUIMenuTest, KeysSkipSeparatorsAndWrap) {
  CGUIMENU* m = NewMenu({"a", "b"});
  ASSERT_EQ(AddGUIMenuItem(m, 3, "", kMenuItemSeparator, nullptr), 0);
  ASSERT_EQ(AddGUIMenuItem(m, 4, "d", 0, nullptr), 0);
  ASSERT_EQ(OpenGUIMenu(m, 300, 300, 0, 0), 0);
  // The indexes are a = 0, b = 1, separator = 2 and d = 3. With nothing highlighted Up starts at
  // the last item, then 3 goes to 1 past the separator, Down returns to 3 and wraps to 0, and Up
  // wraps back to 3.
  const struct { int key, expected; } steps[] = {{kKeyUp, 3}, {kKeyUp, 1}, {kKeyDown, 3}, {kKeyDown, 0}, {kKeyUp, 3}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.expected);
    MenuHandleInput(m, kMenuKey, s.key);
    EXPECT_EQ(m->highlighted, s.expected);
  }
  CGUIMENU* lines = CreateGUIMenu();
  for (int id = 1; id <= 3; ++id) ASSERT_EQ(AddGUIMenuItem(lines, id, "", kMenuItemSeparator, nullptr), 0);
  // With nothing but separators the search for a usable item must still end, and it settles on the
  // last line. The menu need not be open to take keys.
  MenuHandleInput(lines, kMenuKey, kKeyUp);
  EXPECT_EQ(lines->highlighted, 2) << "the first separator met";
}

TEST_F(GUIMenuTest, ASeventhLevelFindsNoPlace) {
  std::vector<CGUIMENU*> chain;
  for (int i = 0; i < 7; ++i) chain.push_back(NewMenu({}));
  // Each of the first six menus gets the next one as its submenu, so opening level by level fills
  // the six places, and the last Right asks for a seventh.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(AddGUIMenuItem(chain[size_t(i)], 1, "deeper", 0, chain[size_t(i) + 1]), 0);
  ASSERT_EQ(OpenGUIMenu(chain[0], 0, 0, 0, 0), 0);
  for (size_t i = 0; i < 6; ++i) {
    // Set by hand because Right acts on the highlighted item, and no mouse has passed over these
    // menus.
    chain[i]->highlighted = 0;
    MenuHandleInput(chain[i], kMenuKey, kKeyRight);
  }
  EXPECT_EQ(Places(), std::vector<CGUIMENU*>(chain.begin(), chain.begin() + 6));
  EXPECT_EQ(GetMenuLevel(chain[6]), -1);
  // The failed opening leaves the sixth menu open with its highlight. The direct call below shows
  // the error that a key press has no way to return.
  EXPECT_EQ(chain[5]->highlighted, 0);
  EXPECT_EQ(OpenMenuAt(chain[6], 0, 0, 0, 0), kGUIMenusFull);
}

TEST_F(GUIMenuTest, ADestroyedSubmenuLeavesItsParentItemAndItsPlace) {
  CGUIMENU* sub = NewMenu({"A"});
  CGUIMENU* parent = NewMenu({"Open"});
  ASSERT_EQ(AddGUIMenuItem(parent, 7, "More", 0, sub), 0);
  ASSERT_EQ(OpenGUIMenu(parent, 100, 100, 0, 0), 0);
  Step(0, 110, 125);
  Step(0, 110, 125, kKeyRight);
  ASSERT_EQ(Places()[1], sub);
  // Destroying an open submenu has to clear two references, its place and the pointer in the
  // parent's item. Either one left behind would lead later hovering, keys or drawing to freed
  // memory.
  ASSERT_EQ(DestroyGUIMenu(sub), 0);
  EXPECT_EQ(Places()[1], nullptr);
  EXPECT_EQ(GetMenuItem(parent, 1)->submenu, nullptr);
  // Hovering and pressing Right on the item reach no freed menu.
  HostAdvanceClock(1000);
  Step(0, 110, 125);
  Step(0, 110, 125, kKeyRight);
  EXPECT_EQ(Places()[1], nullptr);
  ASSERT_EQ(DrawGUI(), 0);
}

TEST_F(GUIMenuTest, TheCollectorEndingMenusFirstLeavesNothingForTheToolkit) {
  // The collector must exist before the menus are created for them to be counted. The three are
  // sub, top and the loose one, which neither a bar nor a menu refers to. The window is not
  // counted.
  ASSERT_EQ(CreateObjectCollector(), 1);
  collector_ = true;
  auto* window = static_cast<CGUIWindow*>(CreateWidget("WINDOW", 0, "w", 10, 10, 200, 100, 0, nullptr));
  CGUIMENU* sub = NewMenu({"A"});
  CGUIMENU* top = NewMenu({"x"});
  ASSERT_EQ(AddGUIMenuItem(top, 2, "sub", 0, sub), 0);
  (void)NewMenu({"loose"});
  ASSERT_EQ(SendWidgetMessage(window, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(top),
                              reinterpret_cast<intptr_t>("Top")),
            1);
  ASSERT_EQ(SendWidgetMessage(window, kWindowShowMenuBar, 1, 0), 1);
  ASSERT_EQ(OpenMenuBarMenu(window, 0, 0, -1, -1, -1), 0);
  ASSERT_EQ(GetCollectedObjectCount(), 3);
  // Ending the menus here must also take them out of the places, the window's bar and the
  // registry, all checked below. Otherwise ShutdownGUI would come across them a second time.
  DestroyObjectCollector();
  collector_ = false;
  EXPECT_FALSE(AnyOpen());
  EXPECT_EQ(GUIState.menuBarPopupWindow, nullptr);
  EXPECT_EQ(window->menuBar.GetItemCount(), 0);
  for (const MenuBucket& bucket : GUIState.menus) EXPECT_EQ(bucket.count, 0);
  ShutdownGUI();
  EXPECT_EQ(GetGUIError(), 0);
}

TEST_F(GUIMenuTest, TheToolkitEndingFirstLeavesNothingForTheCollector) {
  ASSERT_EQ(CreateObjectCollector(), 1);
  collector_ = true;
  CGUIObject* window = CreateWidget("WINDOW", 0, "w", 10, 10, 200, 100, 0, nullptr);
  CGUIMENU* owned = NewMenu({"x"});
  ASSERT_EQ(SendWidgetMessage(window, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(owned),
                              reinterpret_cast<intptr_t>("Owned")),
            1);
  // An open menu with a submenu and no bar, next to one held by a window's bar, so that the
  // shutdown meets both kinds.
  CGUIMENU* open = NewMenu({"y"});
  ASSERT_EQ(AddGUIMenuItem(open, 2, "sub", 0, NewMenu({"z"})), 0);
  ASSERT_EQ(OpenGUIMenu(open, 0, 0, 0, 0), 0);
  ASSERT_EQ(GetCollectedObjectCount(), 3);
  ShutdownGUI();
  // The toolkit has to withdraw each menu from the collector as it frees it. A menu still counted
  // here would be freed again by the next line.
  EXPECT_EQ(GetCollectedObjectCount(), 0);
  DestroyObjectCollector();
  collector_ = false;
}

TEST_F(GUIMenuTest, StoppingWithTheDesktopsPopupOpenFreesEachMenuOnce) {
  CGUIObject* desktop = GetDesktopWidget();
  CGUIMENU* kept = NewMenu({"x"});
  // Turns the bar's ownership off before the item is added.
  ASSERT_EQ(SendWidgetMessage(desktop, kWindowOwnMenus, 0, 0), 1);
  ASSERT_EQ(SendWidgetMessage(desktop, kWindowAddMenuBarItem, reinterpret_cast<intptr_t>(kept),
                              reinterpret_cast<intptr_t>("Kept")),
            1);
  ASSERT_EQ(SendWidgetMessage(desktop, kWindowShowMenuBar, 1, 0), 1);
  ASSERT_EQ(OpenMenuBarMenu(desktop, 0, 0, -1, -1, -1), 0);
  ASSERT_EQ(GUIState.menuBarPopupWindow, desktop);
  // The bar does not own the menu: the registry ends it after the DESKTOP.
  ShutdownGUI();
  EXPECT_EQ(GetGUIError(), 0);
  EXPECT_EQ(GUIState.menuBarPopupWindow, nullptr);
}

TEST_F(GUIMenuTest, NewMenusFadeInAndSubmenusDrawOverTheirParent) {
  CGUIMENU* sub = NewMenu({"A"});
  CGUIMENU* parent = NewMenu({"Open"});
  ASSERT_EQ(AddGUIMenuItem(parent, 7, "More", 0, sub), 0);
  ASSERT_EQ(OpenGUIMenu(parent, 100, 100, 0, 0), 0);
  InstallForwardingRecorder();
  ASSERT_EQ(DrawGUI(), 0);
  // The first piece: the left-top border corner at the menu's corner.
  auto firstAt = [](int x, int y) -> const ForwardedCall* {
    for (const ForwardedCall& c : ForwardedCalls())
      if (c.slot == kGFXSlotDrawImage && c.numbers[1] == x && c.numbers[2] == y) return &c;
    return nullptr;
  };
  ASSERT_NE(firstAt(100, 100), nullptr);
  EXPECT_EQ(firstAt(100, 100)->numbers.back(), 0.0);
  // The fade moves with input passes and not with the clock, which stands still in this test: one
  // pass gives 0.04.
  ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  ForwardedCalls().clear();
  ASSERT_EQ(DrawGUI(), 0);
  EXPECT_FLOAT_EQ(static_cast<float>(firstAt(100, 100)->numbers.back()), 0.04f);
  // At 0.04 a pass 25 passes are enough, so 30 also show that alpha stops at 1.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(ProcessGUIInput(kGUIInputSkipDispatch), 0);
  EXPECT_EQ(parent->alpha, 1.0f);
  parent->highlighted = 1;
  MenuHandleInput(parent, kMenuKey, kKeyRight);
  ASSERT_EQ(Places()[1], sub);
  ForwardedCalls().clear();
  ASSERT_EQ(DrawGUI(), 0);
  const ForwardedCall* parentCorner = firstAt(100, 100);
  // The submenu starts past the parent's right edge, so no piece of the parent can be drawn from
  // this point and be taken for it.
  const ForwardedCall* subCorner = firstAt(sub->x, sub->y);
  ASSERT_NE(parentCorner, nullptr);
  ASSERT_NE(subCorner, nullptr);
  // Both pointers lead into the same list of recorded calls, so the smaller one was drawn earlier.
  EXPECT_LT(parentCorner, subCorner) << "place 0 first on DirectDraw";
  // The menus' texts go through "%s".
  bool printed = false;
  for (const ForwardedCall& c : CallsOf(kGFXSlotPrintText)) printed = printed || c.text == "More";
  EXPECT_TRUE(printed);
}

}  // namespace
