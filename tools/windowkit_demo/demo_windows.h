// The demo's toolkit windows, along the bottom of the screen clear of the
// rest of the scene: a window with a menu bar of three popups (one with a
// submenu, one of 40 items) that moves and resizes, and a second window
// held by its modal child. A chosen menu item is told on standard error
// as "menu chosen <id>".
#pragma once

#include "tools/windowkit_demo/demo_scene.h"

constexpr DemoRect kDemoMenuWindow{10, 330, 300, 140};
constexpr DemoRect kDemoModalOwner{330, 330, 300, 140};
constexpr DemoRect kDemoModalChild{400, 385, 180, 70};
// Item ids of the first popup ("File"): New 1, Open 2, Recent 3 (its
// submenu: 31, 32), Quit 4; of "Edit": 11 to 14; "List": 101 to 140.
constexpr int kDemoItemNew = 1, kDemoItemRecentFirst = 31;

// Makes the windows and menus with that skin; false when one could not be
// made.
bool BuildDemoWindows(int skin);
