// What the text box and the grid share: their two child scrollbars made
// through the factory, the nine-piece skin border and the bordered client
// rectangle.
//
// Rules of this interface:
// - A child bar is a plain scrollbar made through kFactoryTypeName with its
//   owner as parent; its handler receives the owner as user value. It starts
//   with range 0..0, position 0 and step 1.
// - Bars are driven only through their commands (1 position, 2 read it,
//   3 range, 5 step), so the owners depend on nothing else of the class.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_object.h"

enum ChildBarCommand : int32_t {
  kBarSetPos = 1,
  kBarGetPos = 2,
  kBarSetRange = 3,
  kBarSetStep = 5,
};
constexpr int kBarVertical = 2;     // style of the vertical bar
constexpr int kChildBarSize = 16;   // pixels across a bar
constexpr int kEventBarMoved = 301;  // a bar's position changed (a: the position)

// The bar, or null when it could not be made.
[[nodiscard]] CGUIObject* CreateChildScrollBar(CGUIObject* owner, uint32_t style, GUIEventHandler handler);
// Home, End, Page Up, Page Down and the arrows: the keys a bar hands back.
[[nodiscard]] bool IsBarNavigationKey(intptr_t key);
[[nodiscard]] int GetBarPos(CGUIObject* bar);
void SetBarPos(CGUIObject* bar, int pos);
void SetBarRange(CGUIObject* bar, int low, int high);
// Shows and places the bar (client coordinates of its owner), or hides it.
void PlaceBar(CGUIObject* bar, bool shown, int x, int y, int width, int height);

// The nine pieces from element first (left-top) in keypad order, without
// the middle, around {x, y, w, h}: corners at the corners, edges tiled.
void DrawSkinBorder(int skin, int first, int x, int y, int w, int h, float alpha);
// The client rectangle inside a border of bw by bh (none without style 29).
void BorderedClientRect(const CGUIObject& widget, int bw, int bh, int out[4]);
// 1 on the client, 14 on the border, 0 outside.
[[nodiscard]] int BorderedHitTest(const CGUIObject& widget, int bw, int bh, int x, int y);
