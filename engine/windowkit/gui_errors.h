// The window toolkit's error codes: every public toolkit operation leaves
// one of these as the toolkit's last error (GetGUIError), and most return it.
#pragma once

enum GUIError : int {
  kGUIOk = 0,
  kGUIAlreadyStarted = -1,
  kGUINotStarted = -2,
  kGUINoMemory = -3,
  kGUIBadSkin = -4,             // skin index outside 0..3 (or not loaded, for menus)
  kGUIGraphicsNotOpen = -5,
  kGUINoSuchType = -6,          // no widget type of that name
  kGUIBadParent = -7,           // parent of the wrong type
  kGUIBadMenuItem = -8,         // bad submenu, or a menu-item id not found or already used
  kGUINoFreeSkin = -9,
  kGUISkinArchive = -10,        // the skin archive cannot be opened
  kGUISkinLayoutUnreadable = -11,
  kGUISkinLayoutInvalid = -12,  // "LAYOUT.INF" missing or invalid
  kGUISkinFont = -13,           // a skin font cannot be loaded
  kGUISkinImage = -14,          // a skin image cannot be loaded
  kGUIWidgetRefused = -15,      // the widget refused its creation
  kGUINotRegistered = -20,      // not a live widget
  kGUIMenusFull = -21,          // six popup menus already open
  kGUIMenuNotRegistered = -22,
};
