// Popup menus: the registry, the items, opening, closing, layout and the
// hit tests. Input is in gui_menu_input.cpp, drawing in gui_menu_draw.cpp.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/windowkit/gui_errors.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/gui_menu_internal.h"
#include "engine/windowkit/gui_menubar.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/gui_window.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

// Each registry bucket starts empty and grows by this many pointers at a time, so the 1st and the
// 17th menu of a bucket cause a reallocation.
constexpr int kRegistryGrowth = 16;
constexpr int kSeparatorMinWidth = 96;

// Picks the bucket from the address alone and never reads the menu, so a pointer to a menu already
// freed can still be looked up. The mask takes the place of a modulo only while kMenuBuckets is a
// power of two: with 16 buckets, address 0x1230 would give 0x123 & 15 = 3.
MenuBucket& BucketOf(const CGUIMENU* menu) {
  return GUIState.menus[(reinterpret_cast<uintptr_t>(menu) >> 4) & (kMenuBuckets - 1)];
}

bool Register(CGUIMENU* menu) {
  MenuBucket& bucket = BucketOf(menu);
  if (bucket.count == bucket.capacity) {
    const int capacity = bucket.capacity + kRegistryGrowth;
    // The result goes into a local first: when realloc fails the old array is still valid and must
    // stay in the bucket.
    auto* grown = static_cast<CGUIMENU**>(std::realloc(bucket.menus, sizeof(CGUIMENU*) * size_t(capacity)));
    if (!grown) return false;
    bucket.menus = grown;
    bucket.capacity = capacity;
  }
  bucket.menus[bucket.count++] = menu;
  return true;
}

// Closes the gap and keeps the order of the rest. A menu that is not listed is no error, which the
// destructor relies on after DestroyGUIMenu has already taken the menu out.
void Unregister(const CGUIMENU* menu) {
  MenuBucket& bucket = BucketOf(menu);
  for (int i = 0; i < bucket.count; ++i) {
    if (bucket.menus[i] != menu) continue;
    std::memmove(bucket.menus + i, bucket.menus + i + 1, sizeof(CGUIMENU*) * size_t(bucket.count - i - 1));
    --bucket.count;
    return;
  }
}

// The liveness test behind the public calls. It compares pointers without following them, so it
// can also be asked after an event handler that may have deleted the menu.
bool Registered(const CGUIMENU* menu) {
  if (!menu) return false;
  const MenuBucket& bucket = BucketOf(menu);
  for (int i = 0; i < bucket.count; ++i)
    if (bucket.menus[i] == menu) return true;
  return false;
}

GUIMenuItem* FindItem(CGUIMENU* menu, int id) {
  for (GUIMenuItem* item = menu->items; item; item = item->next)
    if (item->id == id) return item;
  return nullptr;
}

// The copy comes from malloc and belongs to the item, which releases it with free. Null text
// becomes an empty string, so a stored text is never null.
char* CopyText(const char* text) {
  if (!text) text = "";
  const size_t size = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

int Width(int skin, int element) { return GetSkinImageRect(skin, element)[2]; }
int Height(int skin, int element) { return GetSkinImageRect(skin, element)[3]; }

int ItemRowHeight(const CGUIMENU* menu, const GUIMenuItem* item) {
  return (item->flags & kMenuItemSeparator) ? menu->separatorHeight : menu->itemHeight;
}

}  // namespace

CGUIMENU::~CGUIMENU() {
  // Every record that names the menu lets go of it first, so whichever of
  // the collector and the toolkit ends it, nothing reaches it afterwards.
  for (int place = 0; place < kOpenMenuPlaces; ++place) {
    // At the outermost place the full close also removes the menu bar's highlight and popup
    // record. Further in, this menu's place and the deeper ones are emptied, because the deeper
    // menus are its submenus.
    if (GUIState.openMenus[place] != this) continue;
    if (place == 0) {
      (void)CloseGUIMenu(nullptr);
    } else {
      for (int i = place; i < kOpenMenuPlaces; ++i) GUIState.openMenus[i] = nullptr;
    }
    break;
  }
  if (GUIState.menuUnderMouse == this) GUIState.menuUnderMouse = nullptr;
  // Taken out before the scan below, so the scan covers the other registered menus; this menu's
  // own items are freed at the end. Submenus are not deleted with the items that name them.
  Unregister(this);
  for (MenuBucket& bucket : GUIState.menus)
    for (int i = 0; i < bucket.count; ++i)
      for (GUIMenuItem* item = bucket.menus[i]->items; item; item = item->next)
        if (item->submenu == this) item->submenu = nullptr;
  ForgetMenuInMenuBars(this);
  while (GUIMenuItem* item = items) {
    items = item->next;
    std::free(item->text);
    std::free(item);
  }
}

// ---- life -------------------------------------------------------------------------

CGUIMENU* CreateGUIMenu() {
  if (!GUIState.started) return SetGUIError(kGUINotStarted), nullptr;
  CGUIMENU* menu = NewCollected<CGUIMENU>();
  if (!menu) return SetGUIError(kGUINoMemory), nullptr;
  if (!Register(menu)) {
    // The destructor copes with a menu that was never registered: it finds it in no place and no
    // bucket.
    delete menu;
    return SetGUIError(kGUINoMemory), nullptr;
  }
  SetGUIError(0);
  return menu;
}

int DestroyGUIMenu(CGUIMENU* menu) {
  // The close has to come before Unregister, because CloseGUIMenu refuses a menu that is not
  // registered. The error is set last since the close writes it too.
  if (!Registered(menu)) return SetGUIError(kGUIMenuNotRegistered);
  (void)CloseGUIMenu(menu);
  Unregister(menu);
  delete menu;
  return SetGUIError(0);
}

// Asking also overwrites the toolkit's last error, with 0 for a live menu.
int IsGUIMenu(const CGUIMENU* menu) { return SetGUIError(Registered(menu) ? 0 : kGUIMenuNotRegistered); }

void DestroyAllGUIMenus() {
  // Each DestroyGUIMenu takes one entry out of this same bucket, so the count falls until the loop
  // ends. Starting from the last entry means nothing has to be moved down. The bucket is then
  // reset to its empty state, and Register can fill it again.
  for (MenuBucket& bucket : GUIState.menus) {
    while (bucket.count > 0) (void)DestroyGUIMenu(bucket.menus[bucket.count - 1]);
    std::free(bucket.menus);
    bucket = MenuBucket{};
  }
}

// ---- items --------------------------------------------------------------------------

int AddGUIMenuItem(CGUIMENU* menu, int id, const char* text, uint32_t flags, CGUIMENU* submenu) {
  if (!Registered(menu)) return SetGUIError(kGUIMenuNotRegistered);
  // Checked before anything is allocated. The submenu is only referred to: it keeps its own
  // registry entry and has to be destroyed separately.
  if ((submenu && !Registered(submenu)) || FindItem(menu, id)) return SetGUIError(kGUIBadMenuItem);
  auto* item = static_cast<GUIMenuItem*>(std::malloc(sizeof(GUIMenuItem)));
  char* copy = CopyText(text);
  // Both allocations are tried before either is checked. As free accepts null, one cleanup serves
  // whichever of them failed.
  if (!item || !copy) {
    std::free(item);
    std::free(copy);
    return SetGUIError(kGUINoMemory);
  }
  *item = GUIMenuItem{nullptr, id, flags, submenu, copy};
  // Walks the links rather than the items, so an empty list needs no case of its own: the end is
  // then menu->items itself.
  GUIMenuItem** end = &menu->items;
  while (*end) end = &(*end)->next;
  *end = item;
  return SetGUIError(0);
}

int RemoveGUIMenuItem(CGUIMENU* menu, int id) {
  if (!Registered(menu)) return SetGUIError(kGUIMenuNotRegistered);
  // link is the pointer that leads to the item, either menu->items or the previous item's next.
  // With ids 5, 7, 9, removing 7 stops at the next of item 5 and points it at 9; removing 5
  // rewrites menu->items in the same way.
  for (GUIMenuItem** link = &menu->items; *link; link = &(*link)->next) {
    if ((*link)->id != id) continue;
    GUIMenuItem* item = *link;
    *link = item->next;
    std::free(item->text);
    std::free(item);
    return SetGUIError(0);
  }
  return SetGUIError(kGUIBadMenuItem);
}

int SetGUIMenuItemText(CGUIMENU* menu, int id, const char* text) {
  if (!Registered(menu)) return SetGUIError(kGUIMenuNotRegistered);
  GUIMenuItem* item = FindItem(menu, id);
  if (!item) return SetGUIError(kGUIBadMenuItem);
  (void)CloseGUIMenu(menu);
  // Copied before the old text is freed, so the old one survives a failed allocation and the
  // caller may pass the item's present text. The menu was closed because its width was measured
  // from the old text; the next opening measures again.
  char* copy = CopyText(text);
  if (!copy) return SetGUIError(kGUINoMemory);
  std::free(item->text);
  item->text = copy;
  return SetGUIError(0);
}

const char* GetGUIMenuItemText(CGUIMENU* menu, int id) {
  if (!Registered(menu)) return SetGUIError(kGUIMenuNotRegistered), "";
  GUIMenuItem* item = FindItem(menu, id);
  if (!item) return SetGUIError(kGUIBadMenuItem), "";
  SetGUIError(0);
  // This is the item's own buffer, not a copy: it is gone once the text is set again, the item is
  // removed or the menu is destroyed.
  return item->text;
}

int SetGUIMenuItemFlags(CGUIMENU* menu, int id, uint32_t value, uint32_t mask) {
  if (!Registered(menu)) return SetGUIError(kGUIMenuNotRegistered);
  GUIMenuItem* item = FindItem(menu, id);
  if (!item) return SetGUIError(kGUIBadMenuItem);
  (void)CloseGUIMenu(menu);
  // The mask limits what is cleared, not what is set. Flags 2 with value 8 and mask 2 become 8,
  // although bit 8 is outside the mask.
  item->flags = (item->flags & ~mask) | value;
  return SetGUIError(0);
}

uint32_t GetGUIMenuItemFlags(CGUIMENU* menu, int id) {
  if (!Registered(menu)) return SetGUIError(kGUIMenuNotRegistered), 0;
  GUIMenuItem* item = FindItem(menu, id);
  if (!item) return SetGUIError(kGUIBadMenuItem), 0;
  SetGUIError(0);
  return item->flags;
}

// Positions count from 0 and include separators. Negative positions, such as the scroll-row codes,
// and those past the end give null.
GUIMenuItem* GetMenuItem(CGUIMENU* menu, int index) {
  if (!menu || index < 0) return nullptr;
  GUIMenuItem* item = menu->items;
  for (; item && index > 0; --index) item = item->next;
  return item;
}

int GetMenuItemCount(CGUIMENU* menu) {
  int n = 0;
  for (GUIMenuItem* item = menu ? menu->items : nullptr; item; item = item->next) ++n;
  return n;
}

// ---- opening and closing ----------------------------------------------------------

int OpenMenuAt(CGUIMENU* menu, int x, int y, int skin, uint32_t align) {
  // The index is checked before the slot is read: the store has four.
  if (skin < 0 || skin >= kSkinSlots || !IsSkinLoaded(skin)) return kGUIBadSkin;
  // Takes the first free place. After CloseGUIMenu(nullptr) that is place 0, the outermost menu;
  // for a submenu it is the one behind the menus already open.
  int place = 0;
  while (place < kOpenMenuPlaces && GUIState.openMenus[place]) ++place;
  if (place == kOpenMenuPlaces) return kGUIMenusFull;
  menu->skin = skin;
  GUIState.openMenus[place] = menu;
  // Starts fully transparent; the passes of the input code raise it step by step.
  menu->alpha = 0.0f;
  const int answer = CallDefaultEventHandler(menu, kMenuEventOpening, 0, 0);
  // A handler that destroyed the menu has taken it out of its place.
  if (!Registered(menu)) return kGUIMenuNotRegistered;
  if (answer < 0) {
    // The place is compared again because the handler may have closed menus or opened another one
    // there. A refusal counts as success.
    if (GUIState.openMenus[place] == menu) GUIState.openMenus[place] = nullptr;
    return 0;
  }
  // Laid out after the handler has run, so items it has just added are measured too.
  LayoutMenu(menu, x, y, align);
  return 0;
}

// Works out sizes from the skin and the items, then the position. With a 4-pixel border, a
// 16-pixel font and 10-pixel marks, a row is 20 high. A widest text of 80 with both columns in use
// gives an inner width of 80 + 14 + 14 + 4 = 112 and a full width of 120. Scroll and highlight
// start afresh at each opening.
void LayoutMenu(CGUIMENU* menu, int x, int y, uint32_t align) {
  const int skin = menu->skin;
  menu->borderWidth = Width(skin, kMenuBorderLeftTop);
  menu->borderHeight = Height(skin, kMenuBorderLeftTop);
  const FontHandle font = GetSkinFont(skin, kMenuFont);
  int itemHeight = std::max(GetFontHeight(font), 0);
  itemHeight = std::max(
      {itemHeight, Height(skin, kMenuCheckmark), Height(skin, kMenuRadiomark), Height(skin, kMenuSubmenuMark)});
  menu->itemHeight = itemHeight + 4;
  int symbolWidth = std::max(Width(skin, kMenuCheckmark), Width(skin, kMenuRadiomark));
  if (symbolWidth > 0) symbolWidth += 4;
  const int submenuWidth = Width(skin, kMenuSubmenuMark);
  menu->separatorHeight = Height(skin, kMenuSeparator);
  menu->arrowRowHeight = std::max(Height(skin, kMenuMoreUpMark), Height(skin, kMenuMoreDownMark)) + 4;
  // A column stays at width 0 until some item needs it; then it applies to the whole menu, so the
  // texts line up. Separators are skipped before that test and never open a column.
  menu->symbolColumnWidth = menu->submenuColumnWidth = 0;
  int widest = 0, total = 0;
  for (GUIMenuItem* item = menu->items; item; item = item->next) {
    if (item->flags & kMenuItemSeparator) {
      widest = std::max(widest, kSeparatorMinWidth);
      total += menu->separatorHeight;
      continue;
    }
    // The text goes in as an argument of "%s", so a percent sign in it is measured as a character
    // and not read as a format.
    widest = std::max(widest, MeasureTextWidth(font, "%s", item->text));
    total += menu->itemHeight;
    if (item->submenu && submenuWidth > 0) menu->submenuColumnWidth = submenuWidth + 4;
    if (item->flags & (kMenuItemChecked | kMenuItemRadio)) menu->symbolColumnWidth = symbolWidth;
  }
  const int screenW = GetScreenWidth(), screenH = GetScreenHeight();
  menu->innerWidth = widest + menu->symbolColumnWidth + menu->submenuColumnWidth + 4;
  menu->innerWidth = std::min(menu->innerWidth, screenW - 2 * menu->borderWidth);
  // Rows that do not fit are reached by scrolling. With 900 pixels of rows, a 600-pixel screen and
  // 4-pixel borders, 592 show and maxScroll is 308.
  menu->visibleHeight = std::min(total, screenH - 2 * menu->borderHeight);
  menu->maxScroll = std::max(total - menu->visibleHeight, 0);
  menu->scroll = 0;
  menu->highlighted = kMenuHitNone;
  menu->highlightTick = 0;
  menu->width = menu->innerWidth + 2 * menu->borderWidth;
  menu->height = menu->visibleHeight + 2 * menu->borderHeight;
  // Centring wins when both bits of an axis are set.
  if (align & kMenuAlignCentreX) {
    x -= menu->width / 2;
  } else if (align & kMenuAlignRight) {
    x -= menu->width;
  }
  if (align & kMenuAlignCentreY) {
    y -= menu->height / 2;
  } else if (align & kMenuAlignBottom) {
    y -= menu->height;
  }
  // Pushed back from the right and bottom edges first, then from the left and top. On an 800-pixel
  // screen a 120-wide menu asked for at 760 moves to 680; right-aligned at 50 it would start at
  // -70 and is put at 0.
  if (x + menu->width > screenW) x = screenW - menu->width;
  if (y + menu->height > screenH) y = screenH - menu->height;
  menu->x = std::max(x, 0);
  menu->y = std::max(y, 0);
}

int OpenGUIMenu(CGUIMENU* menu, int x, int y, int skin, uint32_t align) {
  if (!Registered(menu)) return SetGUIError(kGUIMenuNotRegistered);
  (void)CloseGUIMenu(nullptr);
  // An outermost menu hangs on no item. The open menus are closed by now, even if OpenMenuAt then
  // rejects the skin.
  menu->parentItem = -1;
  return SetGUIError(OpenMenuAt(menu, x, y, skin, align));
}

int OpenMenuBarMenu(CGUIObject* window, int item, uint32_t align, int x, int y, int skin) {
  (void)CloseGUIMenu(nullptr);
  const bool live = window && (window == GUIState.desktop || IsWidgetRegistered(window));
  CGUIMenuBar* bar = live ? GetWindowMenuBar(window) : nullptr;
  if (!bar) return SetGUIError(kGUINotRegistered);
  GUIMenuBarItem* entry = bar->GetItem(item);
  if (!entry || (entry->flags & kMenuBarItemDisabled)) return SetGUIError(kGUIMenuNotRegistered);
  int rect[4] = {0, 0, 0, 0};
  GUICallScope scope;
  if (window->HandleMessage(kMessageMenuBarItemRect, item, reinterpret_cast<intptr_t>(rect)) < 0)
    return SetGUIError(kGUIMenuNotRegistered);
  // The point under the item: a rectangle at (10, 0), 40 wide and 20 high, gives (10, 20). It is
  // relative to the window, so it is converted for anything but the desktop.
  int cornerX = rect[0], cornerY = rect[1] + rect[3];
  if (window != GUIState.desktop) {
    (void)WidgetPointFromFrame(&cornerX, &cornerY, window);
  }
  if (x != -1 || y != -1) {
    cornerX = x;
    cornerY = y;
  }
  if (skin < 0) skin = bar->skin;
  const int opened = OpenGUIMenu(bar->GetItemMenu(item), cornerX, cornerY, skin, align);
  if (opened < 0) return SetGUIError(opened);
  // The opening handler may have ended the window.
  if (window != GUIState.desktop && !IsWidgetRegistered(window)) return SetGUIError(0);
  // Recorded only now, because OpenGUIMenu closes the open menus first and that clears both
  // fields.
  GUIState.menuBarPopupWindow = window;
  GUIState.menuBarPopupItem = item;
  (void)bar->HighlightItem(item);
  return SetGUIError(0);
}

int CloseGUIMenu(CGUIMENU* menu) {
  if (!menu) {
    // The places are emptied before the bar is told, and the popup record is dropped after the
    // highlight is taken off.
    for (CGUIMENU*& place : GUIState.openMenus) place = nullptr;
    if (CGUIObject* window = GUIState.menuBarPopupWindow) {
      if (CGUIMenuBar* bar = GetWindowMenuBar(window)) (void)bar->HighlightItem(-1);
      GUIState.menuBarPopupWindow = nullptr;
      GUIState.menuBarPopupItem = 0;
    }
    return SetGUIError(0);
  }
  if (!Registered(menu)) return SetGUIError(kGUIMenuNotRegistered);
  for (int place = kOpenMenuPlaces - 1; place >= 0; --place) {
    if (GUIState.openMenus[place] != menu) continue;
    // The deeper menus all hang on the outermost one, so closing that is a full close, menu bar
    // included.
    if (place == 0) return CloseGUIMenu(nullptr);
    // With A, B and C open, closing B empties the places of B and C and leaves A. A live menu that
    // is not open falls through the loop and still gives 0.
    for (int i = place; i < kOpenMenuPlaces; ++i) GUIState.openMenus[i] = nullptr;
    break;
  }
  return SetGUIError(0);
}

void CloseAllGUIMenus() { (void)CloseGUIMenu(nullptr); }

// ---- places and hit tests -----------------------------------------------------------

int GetMenuLevel(const CGUIMENU* menu) {
  // Level 0 is the outermost menu. The null test matters because empty places are null as well and
  // would otherwise match a null menu.
  for (int place = 0; place < kOpenMenuPlaces; ++place)
    if (menu && GUIState.openMenus[place] == menu) return place;
  return -1;
}

CGUIMENU* DeepestOpenMenu() {
  for (int place = kOpenMenuPlaces - 1; place >= 0; --place)
    if (GUIState.openMenus[place]) return GUIState.openMenus[place];
  return nullptr;
}

// Searches from the deepest menu outwards, so where a submenu overlaps its parent the submenu gets
// the point. Borders count as part of the menu; the right and bottom edges do not.
CGUIMENU* MenuFromPoint(int x, int y) {
  if (!GUIState.openMenus[0]) return nullptr;
  for (int place = kOpenMenuPlaces - 1; place >= 0; --place) {
    CGUIMENU* m = GUIState.openMenus[place];
    if (m && x >= m->x && x < m->x + m->width && y >= m->y && y < m->y + m->height) return m;
  }
  return nullptr;
}

int MenuHitTest(CGUIMENU* menu, int x, int y) {
  const int left = menu->x + menu->borderWidth, top = menu->y + menu->borderHeight;
  if (x < left || x >= left + menu->innerWidth || y < top || y >= top + menu->visibleHeight) return kMenuHitNone;
  // The scroll rows are tested before the items because they cover them, and each exists only
  // while there is something to scroll to on its side.
  if (menu->scroll > 0 && y < top + menu->arrowRowHeight) return kMenuHitScrollUp;
  if (menu->scroll < menu->maxScroll && y >= top + menu->visibleHeight - menu->arrowRowHeight)
    return kMenuHitScrollDown;
  // Rows start above the area by the scroll amount. With top 100, scroll 30 and rows of 20, the
  // first starts at 70, so y = 125 falls in the row from 110 to 130, index 2.
  int rowTop = top - menu->scroll, index = 0;
  for (GUIMenuItem* item = menu->items; item; item = item->next, ++index) {
    const int h = ItemRowHeight(menu, item);
    if (y >= rowTop && y < rowTop + h) return index;
    rowTop += h;
  }
  return kMenuHitNone;
}

// Fills x, y, width and height in screen pixels. Width and height stay 0 for a scroll row not in
// use or an index past the end, which callers can test. An item's rectangle is not cut to the
// visible area.
void GetMenuItemRect(CGUIMENU* menu, int index, int out[4]) {
  const int left = menu->x + menu->borderWidth, top = menu->y + menu->borderHeight;
  out[0] = left;
  out[1] = top;
  out[2] = out[3] = 0;
  if (index == kMenuHitScrollUp) {
    if (menu->scroll > 0) {
      out[2] = menu->innerWidth;
      out[3] = menu->arrowRowHeight;
    }
    return;
  }
  if (index == kMenuHitScrollDown) {
    if (menu->scroll < menu->maxScroll) {
      out[1] = top + menu->visibleHeight - menu->arrowRowHeight;
      out[2] = menu->innerWidth;
      out[3] = menu->arrowRowHeight;
    }
    return;
  }
  int rowTop = top - menu->scroll, i = 0;
  for (GUIMenuItem* item = menu->items; item; item = item->next, ++i) {
    const int h = ItemRowHeight(menu, item);
    if (i == index) {
      out[1] = rowTop;
      out[2] = menu->innerWidth;
      out[3] = h;
      return;
    }
    rowTop += h;
  }
}

void ScrollMenuToItem(CGUIMENU* menu, int index) {
  if (menu->maxScroll < 1) return;
  GUIMenuItem* target = GetMenuItem(menu, index);
  if (!target) return;
  int itemTop = 0;
  // Ends without a null test because target was found in this same list.
  for (GUIMenuItem* item = menu->items; item != target; item = item->next) itemTop += ItemRowHeight(menu, item);
  const int itemBottom = itemTop + ItemRowHeight(menu, target);
  // Measured from the item area's top, in the scrolled list's pixels.
  const int upper = menu->scroll > 0 ? menu->arrowRowHeight : 0;
  const int lower = menu->scroll < menu->maxScroll ? menu->arrowRowHeight : 0;
  // The window of list pixels not covered by scroll rows. With 100 visible, maxScroll 60, rows of
  // 20, scroll rows of 14 and scroll 0, item 5 spans 100 to 120 while the view ends at 86, so
  // scroll becomes 34.
  const int viewTop = menu->scroll + upper, viewBottom = menu->scroll + menu->visibleHeight - lower;
  if (itemTop < viewTop) {
    menu->scroll -= viewTop - itemTop;
  } else if (itemBottom > viewBottom) {
    menu->scroll += itemBottom - viewBottom;
  }
  // Going back to item 0 from scroll 34 subtracts 34 + 14 and gives -14, which is brought back to
  // 0.
  menu->scroll = std::clamp(menu->scroll, 0, menu->maxScroll);
}
