/*
 * Keeps a linked row of text items, each naming a popup menu, and measures, hit-tests and draws
 * that row. No item positions are stored: WalkRow lays the row out again on each call, and
 * ItemFromPoint, GetItemRect and Draw share it, so a click lands on the item that was drawn there.
 * ApplySkin must run after the skin changes, because the border and font sizes it stores feed both
 * the row and GetHeight. Items are unlinked before their memory is freed, and ForgetMenuInMenuBars
 * removes a menu that is going from the bars of the desktop and the widgets.
 */
#include "engine/windowkit/gui_menubar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/graphics/fonts.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_menu_internal.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/gui_window.h"
#include "engine/windowkit/skin.h"

namespace {

// A negative measurement counts as 0, so such an item still gets the 4 pixels of padding that
// WalkRow adds.
int TextWidth(int skin, const char* text) {
  const int w = MeasureTextWidth(GetSkinFont(skin, kMenuFont), "%s", text);
  return w > 0 ? w : 0;
}

void DrawPiece(int skin, int element, int x, int y, float alpha) {
  (void)DrawSkinImage(GetSkinImage(skin, element), x, y, GetSkinImageRect(skin, element), alpha);
}

void TilePiece(int skin, int element, int x, int y, int w, int h, int offsetX, int offsetY, float alpha) {
  // A bar narrower or lower than its two borders yields sizes below 1 here, and those areas are
  // skipped.
  if (w < 1 || h < 1) return;
  (void)DrawSkinImageTiled(GetSkinImage(skin, element), x, y, w, h, offsetX, offsetY, GetSkinImageRect(skin, element),
                           alpha);
}

}  // namespace

void CGUIMenuBar::FreeItems() {
  // The head is read afresh in each round, because destroying a menu can drop further items of
  // this list that name the same menu.
  while (GUIMenuBarItem* item = items) {
    items = item->next;
    CGUIMENU* menu = item->menu;
    std::free(item);
    // The menu's destructor looks for bars naming it: this item is gone.
    if (ownsMenus && menu) (void)DestroyGUIMenu(menu);
  }
}

int CGUIMenuBar::AddItem(CGUIMENU* menu, const char* text) {
  // IsGUIMenu answers 0 for a live menu, so every other answer is refused.
  if (IsGUIMenu(menu) != 0) return -1;
  if (!text || !*text) return -2;
  const size_t length = std::strlen(text);
  // The record already holds one char, which serves as the terminator: "File" needs 4 bytes beyond
  // sizeof, and 5 are copied.
  auto* item = static_cast<GUIMenuBarItem*>(std::malloc(sizeof(GUIMenuBarItem) + length));
  if (!item) return -3;
  item->next = nullptr;
  item->menu = menu;
  item->flags = 0;
  std::memcpy(item->text, text, length + 1);
  // Walking the links rather than the items lets an empty list take the same path, and appending
  // keeps the items in the order they were added.
  GUIMenuBarItem** end = &items;
  while (*end) end = &(*end)->next;
  *end = item;
  return 1;
}

// Takes out the first item with that menu and leaves the menu alive, even when the bar owns its
// menus. ForgetMenu, in contrast, drops all of the menu's items.
int CGUIMenuBar::RemoveItem(CGUIMENU* menu) {
  for (GUIMenuBarItem** link = &items; *link; link = &(*link)->next) {
    if ((*link)->menu != menu) continue;
    GUIMenuBarItem* item = *link;
    *link = item->next;
    std::free(item);
    return 1;
  }
  return -1;
}

// Changes the first match and leaves the highlight bit alone. Draw tests both bits, so a disabled
// item does not show as lit.
int CGUIMenuBar::EnableItem(CGUIMENU* menu, int on) {
  for (GUIMenuBarItem* item = items; item; item = item->next) {
    if (item->menu != menu) continue;
    if (on) {
      item->flags &= ~uint32_t{kMenuBarItemDisabled};
    } else {
      item->flags |= kMenuBarItemDisabled;
    }
    return 1;
  }
  return -1;
}

void CGUIMenuBar::ForgetMenu(const CGUIMENU* menu) {
  for (GUIMenuBarItem** link = &items; *link;) {
    // After a removal the link already points at the following item, so it advances only past an
    // item that stays.
    if ((*link)->menu == menu) {
      GUIMenuBarItem* item = *link;
      *link = item->next;
      std::free(item);
    } else {
      link = &(*link)->next;
    }
  }
}

// An index past the end runs off the list and gives null, as a negative one does.
GUIMenuBarItem* CGUIMenuBar::GetItem(int index) const {
  if (index < 0) return nullptr;
  GUIMenuBarItem* item = items;
  for (; item && index > 0; --index) item = item->next;
  return item;
}

CGUIMENU* CGUIMenuBar::GetItemMenu(int index) const {
  GUIMenuBarItem* item = GetItem(index);
  return item ? item->menu : nullptr;
}

int CGUIMenuBar::GetItemCount() const {
  int n = 0;
  for (GUIMenuBarItem* item = items; item; item = item->next) ++n;
  return n;
}

int CGUIMenuBar::HighlightItem(int index) {
  int lit = 0, i = 0;
  for (GUIMenuBarItem* item = items; item; item = item->next, ++i) {
    // Every item is cleared on the way, so at most one stays lit. A disabled index leaves none and
    // answers -1.
    item->flags &= ~uint32_t{kMenuBarItemHighlighted};
    if (i == index && !(item->flags & kMenuBarItemDisabled)) {
      item->flags |= kMenuBarItemHighlighted;
      lit = 1;
    }
  }
  return lit ? 1 : -1;
}

// With barX 10, barWidth 100 and borderW 3 the row runs from 13 to 107. Texts 40 and 60 wide get
// 44 and, cut at the edge, 50 instead of 64; a third item finds no room and ends the walk.
template <class Fn>
void CGUIMenuBar::WalkRow(int barX, int barWidth, Fn fn) const {
  const int right = barX + barWidth - borderW;
  int x = barX + borderW, index = 0;
  for (GUIMenuBarItem* item = items; item; item = item->next, ++index) {
    const int w = std::min(TextWidth(skin, item->text) + 4, right - x);
    if (w <= 0) return;
    if (fn(index, item, x, w)) return;
    x += w;
  }
}

int CGUIMenuBar::ItemFromPoint(int x, int y, int barX, int barY, int barWidth) const {
  // The border bands above and below count as part of an item, but the side borders and the space
  // after the last item do not.
  if (y < barY || y >= barY + GetHeight()) return -1;
  int found = -1;
  WalkRow(barX, barWidth, [&](int index, GUIMenuBarItem*, int itemX, int w) {
    if (x >= itemX && x < itemX + w) found = index;
    return found >= 0;
  });
  return found;
}

// out is written only when the item is found, so the caller has to test the answer first.
bool CGUIMenuBar::GetItemRect(int index, int barX, int barY, int barWidth, bool withBorder, int out[4]) const {
  bool found = false;
  WalkRow(barX, barWidth, [&](int i, GUIMenuBarItem*, int itemX, int w) {
    if (i != index) return false;
    const int inner = GetHeight() - 2 * borderH;
    out[0] = itemX;
    out[1] = withBorder ? barY : barY + borderH;
    out[2] = w;
    out[3] = withBorder ? inner + 2 * borderH : inner;
    found = true;
    return true;
  });
  return found;
}

void CGUIMenuBar::Draw(int x, int y, int width, int height, const WidgetDrawInfo& info) {
  const float alpha = info.opacity;
  const int bw = borderW, bh = borderH;
  DrawPiece(skin, kMenuBorderLeftTop, x, y, alpha);
  TilePiece(skin, kMenuBorderLeftTop + 1, x + bw, y, width - 2 * bw, bh, 0, 0, alpha);
  DrawPiece(skin, kMenuBorderLeftTop + 2, x + width - bw, y, alpha);
  TilePiece(skin, kMenuBorderLeftTop + 3, x, y + bh, bw, height - 2 * bh, 0, 0, alpha);
  TilePiece(skin, kMenuBorderLeftTop + 4, x + width - bw, y + bh, bw, height - 2 * bh, 0, 0, alpha);
  DrawPiece(skin, kMenuBorderLeftTop + 5, x, y + height - bh, alpha);
  TilePiece(skin, kMenuBorderLeftTop + 6, x + bw, y + height - bh, width - 2 * bw, bh, 0, 0, alpha);
  DrawPiece(skin, kMenuBorderLeftTop + 7, x + width - bw, y + height - bh, alpha);
  const int innerX = x + bw, innerY = y + bh, innerH = height - 2 * bh;
  const FontHandle font = GetSkinFont(skin, kMenuFont);
  const int fontHeight = GetFontHeight(font) > 0 ? GetFontHeight(font) : 0;
  const bool threeD = (info.flags & kDraw3DPass) != 0;
  int saved[4] = {0, 0, 0, 0};
  (void)GetClipRect(&saved[0], &saved[1], &saved[2], &saved[3]);
  int end = innerX;
  WalkRow(x, width, [&](int, GUIMenuBarItem* item, int itemX, int w) {
    // Both bits are compared, so an item that is highlighted and disabled (3) gets the plain
    // background.
    const bool lit = (item->flags & 3) == kMenuBarItemHighlighted;
    const int element = lit ? kMenuBackgroundSelected : kMenuBackground;
    // At the height GetHeight gives, innerH is the font height plus 2, so the text starts one
    // pixel below the border. The lower limit of 0 keeps it from moving up in a lower bar.
    const int textY = innerY + 1 + std::max(0, (innerH - fontHeight - 2) / 2);
    auto text = [&] {
      if (SetClipIntersection(itemX + 2, textY, w - 4, innerH - 2, saved) < 0) return;
      (void)SetFontAlpha(font, alpha);
      // The hook hides the hotkey marks from the measure and the drawing
      // alike; the row's widths (and every hit test) are measured without.
      EnableHotkeyUnderline(1);
      const int textX = itemX + (w - TextWidth(skin, item->text)) / 2;
      (void)PrintGUIText(font, textX, textY, 0, item->text);
      EnableHotkeyUnderline(0);
      (void)SetClipFromRect(saved);
    };
    // The 3D pass draws the text before its background. The plain pass does the reverse, or the
    // background would cover the text.
    if (threeD) text();
    // The offset is the distance from the row's start, so the background pattern runs on from item
    // to item without a seam.
    TilePiece(skin, element, itemX, innerY, w, innerH, itemX - innerX, 0, alpha);
    if (!threeD) text();
    end = itemX + w;
    return false;
  });
  // Fills what the items left free. When the last item was cut at the right edge the width is 0
  // and nothing is drawn.
  TilePiece(skin, kMenuBackground, end, innerY, innerX + width - 2 * bw - end, innerH, end - innerX, 0, alpha);
}

void CGUIMenuBar::ApplySkin() {
  // Cleared first, so a skin that is not loaded leaves no stale sizes, and GetHeight then gives 2.
  borderW = borderH = fontH = 0;
  if (!IsSkinLoaded(skin)) return;
  const int* r = GetSkinImageRect(skin, kMenuBorderLeftTop);
  borderW = r[2];
  borderH = r[3];
  const int h = GetFontHeight(GetSkinFont(skin, kMenuFont));
  fontH = h > 0 ? h : 0;
}

// All bars are searched, since bars that do not own their menus can share one.
void ForgetMenuInMenuBars(const CGUIMENU* menu) {
  if (CGUIMenuBar* bar = GetWindowMenuBar(GUIState.desktop)) bar->ForgetMenu(menu);
  for (WidgetBucket& bucket : GUIState.widgets)
    for (int i = 0; i < bucket.count; ++i)
      if (CGUIMenuBar* bar = GetWindowMenuBar(bucket.widgets[i])) bar->ForgetMenu(menu);
}
