// What the button family, labels, frames and scrollbars share: the
// nine-piece skin border, the client rectangle and hit test of bordered
// widgets, and the state pictures that picture commands store.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"
#include "engine/windowkit/gui_object.h"

// The eight border pieces in keypad order: left-top, top, right-top, left,
// right, left-bottom, bottom, right-bottom. Keypad parts 1..9 without 5.
constexpr int kBorderPieces = 8;
constexpr int kBorderPieceParts[kBorderPieces] = {1, 2, 3, 4, 6, 7, 8, 9};
// The piece index (0..7) of a keypad part, or -1 (5 and anything else).
[[nodiscard]] int BorderPieceOfPart(int part);

// Corners at the four corners, the top and bottom pieces tiled between the
// corners, the left and right pieces tiled between the top and bottom
// bands. elements[i] is the image element of piece i; a missing element or
// one under 1 px draws nothing.
void DrawNinePieceBorder(int skin, const int elements[kBorderPieces], int x, int y, int width, int height,
                         float alpha);
// The size of an image element's rectangle (0, 0 when it has none).
void GetSkinElementSize(int skin, int element, int* width, int* height);

// Bordered widgets (style bit 29) with border sizes bw, bh: the client
// rectangle {bw, bh, w - 2bw, h - 2bh}, else the whole widget.
int* BorderedClientRect(const CGUIObject& widget, int bw, int bh, int out[4]);
// 0 outside, 14 on the border band of a bordered widget, else 1.
[[nodiscard]] int BorderedHitTest(const CGUIObject& widget, int bw, int bh, int x, int y);
constexpr int kHitBorder = 14;

// A stored picture and its source rectangle {left, top, right, bottom}.
struct GUIPicture {
  ImageHandle image = -1;
  int32_t rect[4] = {0, 0, 0, 0};
  [[nodiscard]] bool Present() const { return image > 0 && rect[2] > rect[0] && rect[3] > rect[1]; }
  [[nodiscard]] int Width() const { return rect[2] - rect[0]; }
  [[nodiscard]] int Height() const { return rect[3] - rect[1]; }
};
// A picture command's arguments: image (negative: none) and, in source, a
// pointer to int[4] {left, top, right, bottom} or 0 for the whole picture.
// The rectangle is clamped to the picture; a handle that names no picture
// clears the slot.
void SetGUIPicture(GUIPicture* picture, intptr_t image, intptr_t source);
// Whether the picture drawn with its corner at (left, top) is solid at
// (x, y); points outside its rectangle are not (the mask is read only there).
[[nodiscard]] bool GUIPictureSolidAt(const GUIPicture& picture, int left, int top, int x, int y);
// Draws the picture with its corner at (x, y).
void DrawGUIPicture(const GUIPicture& picture, int x, int y, float alpha);

// The button looks.
enum ButtonLook : int { kLookNormal = 0, kLookOver = 1, kLookClick = 2, kLookDisabled = 3 };

// The texts of these classes: clipped to {clipX, clipY, clipW, clipH}
// inside the drawing's clip, at the drawing's opacity, with hotkey
// underlines, through "%s". The clip is restored afterwards.
void DrawWidgetText(FontHandle font, const int textClip[4], int x, int y, int align, const char* text,
                    const WidgetDrawInfo& d);
// Text alignments of PrintText.
enum TextAlign : int { kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2 };
// The font's height, 0 for no font.
[[nodiscard]] int SkinFontHeight(FontHandle font);
// The text's width in the font, 0 for no font or no text.
[[nodiscard]] int SkinTextWidth(FontHandle font, const char* text);
