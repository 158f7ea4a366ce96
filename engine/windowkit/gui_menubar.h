// CGUIMenuBar: the row of items at the top of a WINDOW's client side or of
// the DESKTOP, each opening a popup menu. Drawn with the skin's menu pieces
// and "MENU_FONT"; its height is the font's plus the border band above and
// below and 2.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_object.h"

class CGUIMENU;

enum MenuBarItemFlags : uint32_t {
  kMenuBarItemDisabled = 1,
  kMenuBarItemHighlighted = 2,
};

// One allocation: the text follows the record.
struct GUIMenuBarItem {
  GUIMenuBarItem* next;
  CGUIMENU* menu;
  uint32_t flags;  // MenuBarItemFlags
  char text[1];
};

class CGUIMenuBar {
 public:
  CGUIMenuBar() = default;
  CGUIMenuBar(const CGUIMenuBar&) = delete;
  CGUIMenuBar& operator=(const CGUIMenuBar&) = delete;
  ~CGUIMenuBar() { FreeItems(); }

  // Frees the items, destroying their menus when the bar owns them.
  void FreeItems();
  // 1; -1 when menu is not a live popup menu, -2 for a null or empty text,
  // -3 when memory runs out.
  int AddItem(CGUIMENU* menu, const char* text);
  // 1, or -1 when no item has that menu.
  int RemoveItem(CGUIMENU* menu);
  int EnableItem(CGUIMENU* menu, int on);
  // Drops every item of menu without touching the menu (it is going).
  void ForgetMenu(const CGUIMENU* menu);
  [[nodiscard]] GUIMenuBarItem* GetItem(int index) const;
  [[nodiscard]] CGUIMENU* GetItemMenu(int index) const;
  [[nodiscard]] int GetItemCount() const;
  // 1 when an item is now highlighted; -1 clears every highlight.
  int HighlightItem(int index);
  // The bar lies at (barX, barY) with that width (any coordinates); the
  // item under the point, or -1.
  [[nodiscard]] int ItemFromPoint(int x, int y, int barX, int barY, int barWidth) const;
  // Item index's {x, y, w, h}, with the border band above and below it
  // when withBorder; false when there is no such item on the row.
  bool GetItemRect(int index, int barX, int barY, int barWidth, bool withBorder, int out[4]) const;
  [[nodiscard]] int GetHeight() const { return fontH + 2 * borderH + 2; }
  void Draw(int x, int y, int width, int height, const WidgetDrawInfo& info);
  void ApplySkin();

  GUIMenuBarItem* items = nullptr;
  int32_t borderW = 0, borderH = 0, fontH = 0;
  int32_t skin = 0;
  int32_t ownsMenus = 1;
  int32_t visible = 0;

 private:
  // Calls fn (index, x, width) for each item on the row, the last cut at
  // the inner right edge; stops when fn answers true.
  template <class Fn>
  void WalkRow(int barX, int barWidth, Fn fn) const;
};

// Every menu bar drops its items naming menu (a menu on its way out).
void ForgetMenuInMenuBars(const CGUIMENU* menu);
