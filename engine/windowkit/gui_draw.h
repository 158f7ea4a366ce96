// Drawing of the widget tree, the text caret and the hotkey glyph hook, and
// the clip helpers the widget classes use while drawing.
//
// Rules of this interface:
// - DrawGUI draws the whole interface over the frame once per frame, after
//   ProcessGUIInput: the DESKTOP once, then every window from back to front
//   with its widgets. It keeps the caller's clip rectangle and render state.
// - On the 3D driver every window-list entry gets a depth of its own along
//   z, and each widget's frame and client are drawn after its children one
//   step further (flag kDraw3DPass).
// - The caret shows during the second half of every second of the tick
//   count, drawn from its skin's CARETTOP, CARETMIDDLE and CARETBOTTOM.
#pragma once

#include "engine/graphics/graphics.h"

// 0, kGUIGraphicsNotOpen or kGUINotStarted.
int DrawGUI();

void SetCaret(int x, int y, int height, int skin);
void HideCaret();

// Installs HotkeyGlyphHook as the font module's glyph hook, or (0) removes
// any glyph hook.
void EnableHotkeyUnderline(int on);
// Hides a single "&" before a character; "&&" shows one "&". 1 skips.
int HotkeyGlyphHook(int character, const RECT* glyph, void* data);

// Draws a widget's or menu's text as it stands: always through "%s", so a
// "%" in it is printed, never read as a format. Null draws nothing; the
// driver's status.
int PrintGUIText(FontHandle font, int x, int y, int align, const char* text);

// 0, or -1 when the intersection is empty.
int ClipRectToRect(int* x, int* y, int* width, int* height, const int clip[4]);
// SetClipRect of the intersection; -1 and the clip unchanged when empty.
int SetClipIntersection(int x, int y, int width, int height, const int clip[4]);
int SetClipFromRect(const int rect[4]);
