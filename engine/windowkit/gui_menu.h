// Popup menus: lists of items drawn with a skin's menu pieces, opened at a
// point or below an item of a window's menu bar, stacked up to six deep (a
// menu and its open submenus), chosen with the mouse or the keys.
//
// Rules of this interface:
// - A menu is a collected object: the engine's collector may delete it at
//   shut-down, before or after the toolkit stops. Either way it is freed
//   once: its destructor takes it off the toolkit's registry, out of the
//   open places and out of every item and menu-bar item that names it.
// - The toolkit-wide event handler sees kind 1, code 2 (a = b = 0) before a
//   menu opens (a negative answer keeps it closed) and kind 1, code 1 (a =
//   the item's id) once an item is chosen, after every menu has closed.
// - Every operation leaves its result as the toolkit's last error.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_object.h"

class CGUIMENU;

enum GUIMenuItemFlags : uint32_t {
  kMenuItemSeparator = 1,
  kMenuItemChecked = 2,
  kMenuItemRadio = 4,
  kMenuItemDisabled = 8,
};

// Bits of the align argument; without them x, y is the top-left corner.
enum MenuOpenAlign : uint32_t {
  kMenuAlignCentreX = 1,
  kMenuAlignRight = 2,  // right edge at x
  kMenuAlignCentreY = 16,
  kMenuAlignBottom = 32,  // bottom edge at y
};

// Toolkit events of the menus (kind 1).
enum GUIMenuEvent : int {
  kMenuEventChosen = 1,
  kMenuEventOpening = 2,
};

// A new empty menu, or null (kGUINotStarted, kGUINoMemory).
[[nodiscard]] CGUIMENU* CreateGUIMenu();
// Closes it with its submenus and frees it; 0 or kGUIMenuNotRegistered.
int DestroyGUIMenu(CGUIMENU* menu);
// 0 for a live menu, else kGUIMenuNotRegistered.
[[nodiscard]] int IsGUIMenu(const CGUIMENU* menu);

// Ids are unique within a menu. The text is copied (null is empty); the
// item goes at the end. kGUIBadMenuItem for a used id or a submenu that is
// not a live menu.
int AddGUIMenuItem(CGUIMENU* menu, int id, const char* text, uint32_t flags, CGUIMENU* submenu);
int RemoveGUIMenuItem(CGUIMENU* menu, int id);
// Both close the menu first.
int SetGUIMenuItemText(CGUIMENU* menu, int id, const char* text);
// flags := (flags & ~mask) | value.
int SetGUIMenuItemFlags(CGUIMENU* menu, int id, uint32_t value, uint32_t mask);
// "" with the last error set for a bad menu or id.
[[nodiscard]] const char* GetGUIMenuItemText(CGUIMENU* menu, int id);
[[nodiscard]] uint32_t GetGUIMenuItemFlags(CGUIMENU* menu, int id);

// Closes every popup menu, then opens this one at (x, y) with the skin;
// 0 (also when the handler refused), kGUIMenuNotRegistered, kGUIBadSkin
// or kGUIMenusFull.
int OpenGUIMenu(CGUIMENU* menu, int x, int y, int skin, uint32_t align);
// Opens the popup of item of the window's menu bar below the item, or at
// (x, y) unless both are -1; a negative skin is the bar's own.
// kGUINotRegistered for a widget that is not a WINDOW or the DESKTOP,
// kGUIMenuNotRegistered for an item out of range or disabled.
int OpenMenuBarMenu(CGUIObject* window, int item, uint32_t align, int x, int y, int skin);
// Closes the menu with its submenus; null closes every menu.
int CloseGUIMenu(CGUIMENU* menu);
