// Popup menus: the mouse, the keys and the timers of an open menu.
#include <algorithm>

#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/gui_menu_internal.h"
#include "engine/windowkit/gui_menubar.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/gui_window.h"
#include "platform/win32.h"

namespace {

constexpr int kMenuKeyEnter = 13;
constexpr int kMenuKeyEscape = 27;
constexpr int kMenuKeyLeft = 0x108;
constexpr int kMenuKeyUp = 0x109;
constexpr int kMenuKeyRight = 0x10A;
constexpr int kMenuKeyDown = 0x10B;
constexpr uint32_t kAutoOpenMs = 1000;
constexpr uint32_t kAutoRepeatMs = 200;
// Added to alpha at each pass, so a menu is fully opaque after about 25 passes.
constexpr float kFadeStep = 0.04f;

void HighlightAtMouse(CGUIMENU* menu) {
  const int index = MenuHitTest(menu, GUIState.mouseX, GUIState.mouseY);
  // An unchanged highlight keeps its start time. Otherwise each small movement within an item
  // would put off the opening of its submenu.
  if (index == menu->highlighted) return;
  menu->highlighted = index;
  menu->highlightTick = GetTickCount();
  if (index >= 0) ScrollMenuToItem(menu, index);
}

// From index in direction dir (+1, -1), the first item that is not a
// separator; with nothing but separators, the first one met.
int SkipSeparators(CGUIMENU* menu, int index, int dir) {
  // The count must not be 0 because of the modulo below; Key returns early for an empty menu.
  // Adding count keeps the step positive: from 0 in direction -1 with three items, (0 - 1 + 3) % 3
  // = 2.
  const int count = GetMenuItemCount(menu);
  int firstSeparator = -1;
  for (int steps = 0; steps <= count; ++steps) {
    const GUIMenuItem* item = GetMenuItem(menu, index);
    if (!item || !(item->flags & kMenuItemSeparator)) return index;
    if (firstSeparator < 0) {
      firstSeparator = index;
    } else if (index == firstSeparator) {
      break;
    }
    index = (index + dir + count) % count;
  }
  return firstSeparator;
}

// Restarting the time makes a highlight set by key act like a resting mouse: after kAutoOpenMs,
// Pass opens the item's submenu.
void HighlightByKey(CGUIMENU* menu, int index) {
  menu->highlighted = index;
  ScrollMenuToItem(menu, index);
  menu->highlightTick = GetTickCount();
}

// The popup of the menu-bar item step places from the open one (wrapping).
void SwitchMenuBarPopup(int step) {
  CGUIObject* window = GUIState.menuBarPopupWindow;
  CGUIMenuBar* bar = window ? GetWindowMenuBar(window) : nullptr;
  if (!bar) return;
  const int count = bar->GetItemCount();
  if (count < 2) return;
  // Wraps both ways: one step back from item 0 of 4 gives 3. It is computed before the call
  // because OpenMenuBarMenu clears menuBarPopupItem.
  const int next = (GUIState.menuBarPopupItem + step + count) % count;
  (void)OpenMenuBarMenu(window, next, 0, -1, -1, -1);
}

// Acts on the highlight in one of three ways: scrolls by one row, opens a submenu, or closes the
// menus and reports the item. Key, a button release and the timer in Pass all end up here, so it
// has to bear repeated calls.
void Activate(CGUIMENU* menu) {
  const int index = menu->highlighted;
  if (index == kMenuHitScrollUp || index == kMenuHitScrollDown) {
    if (index == kMenuHitScrollUp) {
      menu->scroll = std::max(menu->scroll - menu->itemHeight, 0);
    } else {
      menu->scroll = std::min(menu->scroll + menu->itemHeight, menu->maxScroll);
    }
    // The rows have moved under the mouse, and at either end of the list the scroll row itself
    // disappears, so the highlight is worked out again.
    HighlightAtMouse(menu);
    return;
  }
  GUIMenuItem* item = GetMenuItem(menu, index);
  if (!item || (item->flags & (kMenuItemSeparator | kMenuItemDisabled))) return;
  if (CGUIMENU* submenu = item->submenu) {
    const int level = GetMenuLevel(menu);
    if (level >= 0 && level < kOpenMenuPlaces - 1) {
      CGUIMENU* next = GUIState.openMenus[level + 1];
      // Already open from this very item: left alone, or the repeat in Pass would close and open
      // it every 200 ms. Another submenu at that level is closed first, which frees the place for
      // the new one.
      if (next == submenu && submenu->parentItem == index) return;
      if (next) (void)CloseGUIMenu(next);
    }
    int row[4];
    GetMenuItemRect(menu, index, row);
    if (OpenMenuAt(submenu, menu->x + menu->width, row[1], menu->skin, 0) == 0 && IsGUIMenu(submenu) == 0)
      submenu->parentItem = index;
    return;
  }
  // Every menu is closed before the handler hears of the choice; the menu
  // may be gone once it has.
  const int id = item->id;
  (void)CloseGUIMenu(nullptr);
  (void)CallDefaultEventHandler(menu, kMenuEventChosen, id, 0);
}

void Key(CGUIMENU* menu, int key) {
  const int count = GetMenuItemCount(menu);
  const int h = menu->highlighted;
  switch (key) {
    case kMenuKeyEnter:
      if (h >= 0) Activate(menu);
      return;
    case kMenuKeyEscape: {
      // The parent's highlight would open the submenu again at its next
      // repeat: its hover starts over.
      const int level = GetMenuLevel(menu);
      (void)CloseGUIMenu(menu);
      if (level > 0) GUIState.openMenus[level - 1]->highlightTick = GetTickCount();
      return;
    }
    case kMenuKeyUp: {
      if (count == 0) return;
      // From the first item, or with no highlight, it goes to the last: with 5 items, 0 leads to
      // 4. From a scroll row it goes to item 0.
      const int start = (h == kMenuHitScrollUp || h == kMenuHitScrollDown) ? 0 : h > 0 ? h - 1 : count - 1;
      // The limit catches a highlight that now lies beyond the end of the list.
      HighlightByKey(menu, SkipSeparators(menu, std::min(start, count - 1), -1));
      return;
    }
    case kMenuKeyDown: {
      if (count == 0) return;
      const int start = (h == kMenuHitScrollUp || h == kMenuHitScrollDown) ? count - 1
                        : (h < 0 || h >= count - 1)                        ? 0
                                                                           : h + 1;
      HighlightByKey(menu, SkipSeparators(menu, start, 1));
      return;
    }
    case kMenuKeyLeft: {
      // Counted from 1 for the outermost menu: it steps to the previous
      // menu-bar popup; a submenu closes.
      const int level = GetMenuLevel(menu) + 1;
      // The menu is in no open place, so there is nothing to close or step from.
      if (level == 0) return;
      if (!GUIState.menuBarPopupWindow || level > 1) {
        (void)CloseGUIMenu(menu);
        return;
      }
      SwitchMenuBarPopup(-1);
      return;
    }
    case kMenuKeyRight: {
      const GUIMenuItem* item = GetMenuItem(menu, h);
      // An item with a usable submenu opens it; only otherwise does the key move along the menu
      // bar.
      if (item && item->submenu && !(item->flags & (kMenuItemSeparator | kMenuItemDisabled))) {
        Activate(menu);
        return;
      }
      if (GUIState.menuBarPopupWindow) SwitchMenuBarPopup(1);
      return;
    }
    default: return;
  }
}

// One timer step of an open menu: it fades in, keeps the highlighted item in view and acts on a
// highlight that has rested long enough.
void Pass(CGUIMENU* menu) {
  menu->alpha = std::min(menu->alpha + kFadeStep, 1.0f);
  if (menu->highlighted >= 0) ScrollMenuToItem(menu, menu->highlighted);
  if (menu->highlighted == kMenuHitNone) return;
  const uint32_t now = GetTickCount();
  // The tick count wraps to 0 after about 49.7 days; the hover then starts over, as the difference
  // below would be a huge unsigned number.
  if (now < menu->highlightTick) {
    menu->highlightTick = now;
    return;
  }
  // The first action comes after 1000 ms. At 5000 the start is set back to 4200, so the difference
  // reaches 1000 again at 5200.
  if (now - menu->highlightTick < kAutoOpenMs) return;
  // Again every 200 ms while the highlight stays.
  menu->highlightTick = now - (kAutoOpenMs - kAutoRepeatMs);
  const GUIMenuItem* item = GetMenuItem(menu, menu->highlighted);
  // kMenuHitNone was ruled out above, so a negative highlight is a scroll row, which scrolls on
  // while the mouse rests on it.
  if (menu->highlighted < 0 || (item && item->submenu)) {
    Activate(menu);
    return;
  }
  // Resting on an item without a submenu closes the one still open from another item, along with
  // anything deeper.
  const int level = GetMenuLevel(menu);
  if (level >= 0 && level < kOpenMenuPlaces - 1 && GUIState.openMenus[level + 1])
    (void)CloseGUIMenu(GUIState.openMenus[level + 1]);
}

}  // namespace

void MenuHandleInput(CGUIMENU* menu, int code, int argument) {
  if (!menu || IsGUIMenu(menu) != 0) return;
  switch (code) {
    case kMenuMouseMoved:
    case kMenuMouseEntered: HighlightAtMouse(menu); return;
    // Without a highlight the timer in Pass does nothing, so a submenu that is open stays open
    // while the mouse moves over to it.
    case kMenuMouseLeft: menu->highlighted = kMenuHitNone; return;
    case kMenuButtonReleased: Activate(menu); return;
    case kMenuKey: Key(menu, argument); return;
    case kMenuPassUnderMouse:
    case kMenuPass: Pass(menu); return;
    default: return;
  }
}
