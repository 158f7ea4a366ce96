// Popup menus: drawing over the windows, on both drivers.
#include <algorithm>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_menu_internal.h"
#include "engine/windowkit/gui_state.h"
#include "engine/windowkit/skin.h"

namespace {

// In front of every window: the windows lie between -1000 and 1000.
constexpr float kMenuDepth = -1001.0f;

void Piece(int skin, int element, int x, int y, float alpha) {
  (void)DrawSkinImage(GetSkinImage(skin, element), x, y, GetSkinImageRect(skin, element), alpha);
}

// Tiled with the pattern starting offsetY rows into the tile (any sign).
void Tile(int skin, int element, int x, int y, int w, int h, int offsetY, float alpha) {
  // A tile without height is turned away here, since the modulo below would divide by it. The
  // double modulo brings negative offsets into range: -5 with a 16-row tile becomes 11.
  const int* r = GetSkinImageRect(skin, element);
  if (w < 1 || h < 1 || r[3] < 1) return;
  offsetY = ((offsetY % r[3]) + r[3]) % r[3];
  (void)DrawSkinImageTiled(GetSkinImage(skin, element), x, y, w, h, 0, offsetY, r, alpha);
}

// The piece centred in the rectangle.
void Centred(int skin, int element, int x, int y, int w, int h, float alpha) {
  const int* r = GetSkinImageRect(skin, element);
  Piece(skin, element, x + (w - r[2]) / 2, y + (h - r[3]) / 2, alpha);
}

// GetMenuItemRect gives an empty rectangle for a scroll row that is not in use, and then nothing
// is drawn. The background offset is measured from the top of the item area, so its pattern runs
// on from the item rows.
void ScrollRow(CGUIMENU* m, int which, bool foregroundFirst, const int clip[4]) {
  int row[4];
  GetMenuItemRect(m, which, row);
  if (row[2] < 1 || row[3] < 1) return;
  if (SetClipIntersection(row[0], row[1], row[2], row[3], clip) < 0) return;
  const int areaTop = m->y + m->borderHeight;
  const int background = m->highlighted == which ? kMenuBackgroundSelected : kMenuBackground;
  const int mark = which == kMenuHitScrollUp ? kMenuMoreUpMark : kMenuMoreDownMark;
  auto back = [&] { Tile(m->skin, background, row[0], row[1], row[2], row[3], row[1] - areaTop, m->alpha); };
  auto fore = [&] { Centred(m->skin, mark, row[0], row[1], row[2], row[3], m->alpha); };
  if (foregroundFirst) {
    fore();
    back();
  } else {
    back();
    fore();
  }
}

// Row positions here are relative to the item area, with rowTop negative once the row is scrolled
// past the top. The visible part sets the clip, while the pieces are still placed for the whole
// row. A row from 14 to 36 under a 20-pixel scroll row is clipped to 20 to 36.
void ItemRow(CGUIMENU* m, GUIMenuItem* item, int index, int rowTop, int rowHeight, int visibleTop, int visibleEnd,
             bool foregroundFirst, const int clip[4]) {
  const int areaX = m->x + m->borderWidth, areaY = m->y + m->borderHeight;
  const int top = std::max(rowTop, visibleTop), bottom = std::min(rowTop + rowHeight, visibleEnd);
  if (bottom <= top) return;
  if (SetClipIntersection(areaX, areaY + top, m->innerWidth, bottom - top, clip) < 0) return;
  const int y = areaY + rowTop;
  const bool disabled = (item->flags & kMenuItemDisabled) != 0;
  const bool lit = m->highlighted == index;
  // A separator gets its own piece only, with no menu background and no highlight, and it is the
  // same in either drawing order.
  if (item->flags & kMenuItemSeparator) {
    const int h = GetSkinImageRect(m->skin, kMenuSeparator)[3];
    Tile(m->skin, kMenuSeparator, areaX, y + (rowHeight - h) / 2, m->innerWidth, h, 0, m->alpha);
    return;
  }
  auto back = [&] {
    // Passing rowTop as the pattern offset makes the tiles continue from one row to the next and
    // move with the scrolling.
    Tile(m->skin, lit ? kMenuBackgroundSelected : kMenuBackground, areaX, y, m->innerWidth, rowHeight, rowTop,
         m->alpha);
  };
  auto fore = [&] {
    // The radio bit decides the family of marks and the checked bit picks within it: radio alone
    // still draws the empty radio mark, while an item with neither bit draws none.
    int symbol = -1;
    if (item->flags & kMenuItemRadio) {
      if (item->flags & kMenuItemChecked) {
        symbol = disabled ? kMenuRadiomarkDisabled : kMenuRadiomark;
      } else {
        symbol = disabled ? kMenuRadioDisabled : kMenuRadio;
      }
    } else if (item->flags & kMenuItemChecked) {
      symbol = disabled ? kMenuCheckmarkDisabled : kMenuCheckmark;
    }
    if (symbol >= 0) Centred(m->skin, symbol, areaX, y, m->symbolColumnWidth, rowHeight, m->alpha);
    // Disabled is tested before lit, so a highlighted disabled item keeps the disabled font on the
    // selected background.
    const FontHandle font = GetSkinFont(m->skin, disabled ? kMenuFontDisabled : lit ? kMenuFontSelected : kMenuFont);
    (void)SetFontAlpha(font, m->alpha);
    const int fontHeight = std::max(GetFontHeight(font), 0);
    (void)PrintGUIText(font, areaX + m->symbolColumnWidth + 2, y + (m->itemHeight - fontHeight) / 2, 0, item->text);
    if (item->submenu) {
      const int column = m->submenuColumnWidth;
      // The column is aligned to the right end of the row. It has width 0 when the skin's submenu
      // mark has no width.
      Centred(m->skin, disabled ? kMenuSubmenuMarkDisabled : kMenuSubmenuMark, areaX + m->innerWidth - column, y,
              column, rowHeight, m->alpha);
    }
  };
  if (foregroundFirst) {
    fore();
    back();
  } else {
    back();
    fore();
  }
}

}  // namespace

// Draws the frame, then the scroll rows, then the items. The eight border pieces are consecutive
// elements from kMenuBorderLeftTop: top left, top, top right, left, right, bottom left, bottom,
// bottom right. They are placed by the size LayoutMenu took from the first, and edges are tiled
// between the corners. Each row narrows the clip, so it is set back to the caller's at the end.
void DrawMenu(CGUIMENU* m, bool threeDPass, const int clip[4]) {
  const int skin = m->skin, bw = m->borderWidth, bh = m->borderHeight;
  const float a = m->alpha;
  (void)SetClipFromRect(clip);
  Piece(skin, kMenuBorderLeftTop, m->x, m->y, a);
  Tile(skin, kMenuBorderLeftTop + 1, m->x + bw, m->y, m->width - 2 * bw, bh, 0, a);
  Piece(skin, kMenuBorderLeftTop + 2, m->x + m->width - bw, m->y, a);
  Tile(skin, kMenuBorderLeftTop + 3, m->x, m->y + bh, bw, m->height - 2 * bh, 0, a);
  Tile(skin, kMenuBorderLeftTop + 4, m->x + m->width - bw, m->y + bh, bw, m->height - 2 * bh, 0, a);
  Piece(skin, kMenuBorderLeftTop + 5, m->x, m->y + m->height - bh, a);
  Tile(skin, kMenuBorderLeftTop + 6, m->x + bw, m->y + m->height - bh, m->width - 2 * bw, bh, 0, a);
  Piece(skin, kMenuBorderLeftTop + 7, m->x + m->width - bw, m->y + m->height - bh, a);
  if (m->scroll > 0) ScrollRow(m, kMenuHitScrollUp, threeDPass, clip);
  if (m->scroll < m->maxScroll) ScrollRow(m, kMenuHitScrollDown, threeDPass, clip);
  // Rows between the scroll rows that show, in the item area's pixels.
  const int visibleTop = m->scroll > 0 ? m->arrowRowHeight : 0;
  const int visibleEnd = m->visibleHeight - (m->scroll < m->maxScroll ? m->arrowRowHeight : 0);
  // Both offset and index advance for skipped rows too, so the index still matches highlighted.
  // The loop stops at the first row that starts below the visible part.
  int offset = -m->scroll, index = 0;
  for (GUIMenuItem* item = m->items; item && offset < visibleEnd; item = item->next, ++index) {
    const int h = (item->flags & kMenuItemSeparator) ? m->separatorHeight : m->itemHeight;
    if (offset + h > visibleTop) ItemRow(m, item, index, offset, h, visibleTop, visibleEnd, threeDPass, clip);
    offset += h;
  }
  (void)SetClipFromRect(clip);
}

void DrawOpenMenus(const int clip[4]) {
  if (!GUIState.openMenus[0]) return;
  EnableHotkeyUnderline(1);
  if (GetDisplayKind() == kGraphicsDirectDraw) {
    // Outermost first, so that a submenu is painted over its parent.
    for (CGUIMENU* menu : GUIState.openMenus)
      if (menu) DrawMenu(menu, false, clip);
  } else {
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, kMenuDepth, 1};
    (void)GraphicsDriverTable.LoadMatrixfv(matrix);
    // The order is reversed here, and within a row the foreground comes before the background. The
    // deepest menu gets kMenuDepth, and each one outside it lies one unit further along z.
    for (int place = kOpenMenuPlaces - 1; place >= 0; --place) {
      if (CGUIMENU* menu = GUIState.openMenus[place]) {
        DrawMenu(menu, true, clip);
        (void)GraphicsDriverTable.Translate3f(0.0f, 0.0f, 1.0f);
      }
    }
  }
  EnableHotkeyUnderline(0);
}
