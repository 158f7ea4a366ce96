// What the text box and the grid share: their two child scrollbars, plain
// CGUIScrollBar widgets made through the factory, driven by their commands.
//
// Rules of this interface:
// - A child bar has its owner as parent and as its handler's user value,
//   and starts with range 0..0, position 0 and step 1.
// - The owners read and set a bar only through its commands, and a hidden
//   bar still holds the position the owner scrolls by.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_object.h"

constexpr uint32_t kBarVertical = 2;  // style of the vertical bar
constexpr int kChildBarSize = 16;     // pixels across a bar

// The bar, or null when it could not be made.
[[nodiscard]] CGUIObject* CreateChildScrollBar(CGUIObject* owner, uint32_t style, GUIEventHandler handler);
// Home, End, Page Up, Page Down and the arrows: the keys a bar hands back.
[[nodiscard]] bool IsBarNavigationKey(intptr_t key);
[[nodiscard]] int GetBarPos(CGUIObject* bar);
void SetBarPos(CGUIObject* bar, int pos);
void SetBarRange(CGUIObject* bar, int low, int high);
// Shows and places the bar (client coordinates of its owner), or hides it.
void PlaceBar(CGUIObject* bar, bool shown, int x, int y, int width, int height);
// The nine pieces from element first (left-top) in keypad order around
// {x, y, w, h}.
void DrawSkinBorder(int skin, int first, int x, int y, int w, int h, float alpha);
