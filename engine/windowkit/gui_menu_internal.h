// The popup menu's record and the menu module's own operations, shared by
// its files (gui_menu*.cpp), the input pass and the drawing of the
// toolkit. Not for use outside engine/windowkit.
#pragma once

#include <cstdint>

#include "engine/base/collector.h"
#include "engine/windowkit/gui_menu.h"

struct GUIMenuItem {
  GUIMenuItem* next;
  int32_t id;
  uint32_t flags;  // GUIMenuItemFlags
  CGUIMENU* submenu;
  char* text;  // own copy, never null
};

// MenuHitTest's answers besides an item's index.
enum : int {
  kMenuHitNone = -1,
  kMenuHitScrollUp = -100,
  kMenuHitScrollDown = -101,
};

// MenuHandleInput's codes.
enum MenuInput : int {
  kMenuMouseMoved = 1,
  kMenuMouseEntered = 2,
  kMenuMouseLeft = 3,
  kMenuButtonReleased = 4,
  kMenuKey = 5,             // argument: the character or KeyCode
  kMenuPassUnderMouse = 6,  // once per input pass
  kMenuPass = 7,
};

class CGUIMENU : public CGCObject {
 public:
  GC_RUNTIME_CLASS(CGUIMENU)
  CGUIMENU() = default;
  // Frees the items and leaves every record that names the menu.
  ~CGUIMENU() override;

  GUIMenuItem* items = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;  // outer rectangle, border included
  float alpha = 1.0f;
  int32_t scroll = 0, maxScroll = 0;
  int32_t skin = 0;
  int32_t borderWidth = 0, borderHeight = 0;
  int32_t innerWidth = 0, visibleHeight = 0;
  int32_t itemHeight = 0, separatorHeight = 0, arrowRowHeight = 0;
  int32_t symbolColumnWidth = 0, submenuColumnWidth = 0;
  int32_t highlighted = kMenuHitNone;
  uint32_t highlightTick = 0;
  int32_t parentItem = -1;
};

// Skin elements of the menus and the menu bar.
enum MenuSkinElement : int {
  kMenuBorderLeftTop = 126,  // to 133: top, right-top, left, right, left-bottom, bottom, right-bottom
  kMenuBackground = 134,
  kMenuBackgroundSelected = 135,
  kMenuSeparator = 136,
  kMenuCheckmark = 137,
  kMenuCheckmarkDisabled = 138,
  kMenuRadiomark = 139,
  kMenuRadio = 140,
  kMenuRadiomarkDisabled = 141,
  kMenuRadioDisabled = 142,
  kMenuSubmenuMark = 143,
  kMenuMoreUpMark = 144,
  kMenuMoreDownMark = 145,
  kMenuSubmenuMarkDisabled = 146,
};
enum MenuSkinFont : int { kMenuFont = 20, kMenuFontSelected = 21, kMenuFontDisabled = 22 };

// Opens menu in the first free place; 0 also when the handler refused.
int OpenMenuAt(CGUIMENU* menu, int x, int y, int skin, uint32_t align);
void LayoutMenu(CGUIMENU* menu, int x, int y, uint32_t align);
// The open menus over the frame (after the windows).
void DrawOpenMenus(const int clip[4]);
void DrawMenu(CGUIMENU* menu, bool threeDPass, const int clip[4]);
// The deepest open menu whose rectangle holds the screen point, or null.
[[nodiscard]] CGUIMENU* MenuFromPoint(int x, int y);
// An item index, kMenuHitScrollUp, kMenuHitScrollDown or kMenuHitNone.
[[nodiscard]] int MenuHitTest(CGUIMENU* menu, int x, int y);
void GetMenuItemRect(CGUIMENU* menu, int index, int out[4]);
[[nodiscard]] GUIMenuItem* GetMenuItem(CGUIMENU* menu, int index);
[[nodiscard]] int GetMenuItemCount(CGUIMENU* menu);
// Place 0..5, or -1 when it is not open.
[[nodiscard]] int GetMenuLevel(const CGUIMENU* menu);
void ScrollMenuToItem(CGUIMENU* menu, int index);
void MenuHandleInput(CGUIMENU* menu, int code, int argument);
// The deepest open menu, or null.
[[nodiscard]] CGUIMENU* DeepestOpenMenu();
// Destroys every registered menu (the toolkit's stop).
void DestroyAllGUIMenus();
