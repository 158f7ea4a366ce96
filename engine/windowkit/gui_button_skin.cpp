/*
 * Measures and draws skin pieces, stored pictures and text for the widgets. Skin rectangles are
 * read as position and size, while a stored picture keeps left, top, right and bottom. Missing
 * elements, pictures and fonts come out as size 0 or as nothing drawn, so the drawing code needs
 * few tests of its own. SetGUIPicture clamps a picture's rectangle once, and the mask test and the
 * drawing then rely on it.
 */
#include "engine/windowkit/gui_button_skin.h"

#include "engine/graphics/driver_table.h"
#include "engine/graphics/fonts.h"
#include "engine/graphics/image_table.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_object.h"
#include "engine/windowkit/skin.h"

namespace {

enum Piece : int { kLeftTop, kTop, kRightTop, kLeft, kRight, kLeftBottom, kBottom, kRightBottom };

}  // namespace

int BorderPieceOfPart(int part) {
  for (int i = 0; i < kBorderPieces; ++i)
    if (kBorderPieceParts[i] == part) return i;
  return -1;
}

void GetSkinElementSize(int skin, int element, int* width, int* height) {
  *width = 0;
  *height = 0;
  if (element < 0 || element >= kSkinImageElements) return;
  const int* r = GetSkinImageRect(skin, element);
  // A rectangle under 1 px in either direction gives 0 for both sizes, so a test of the width
  // alone tells whether there is anything to draw.
  if (r[2] < 1 || r[3] < 1) return;
  *width = r[2];
  *height = r[3];
}

void DrawNinePieceBorder(int skin, const int elements[kBorderPieces], int x, int y, int width, int height,
                         float alpha) {
  int w[kBorderPieces], h[kBorderPieces];
  for (int i = 0; i < kBorderPieces; ++i) GetSkinElementSize(skin, elements[i], &w[i], &h[i]);
  auto image = [&](int piece) { return w[piece] > 0 ? GetSkinImage(skin, elements[piece]) : 0; };
  auto rect = [&](int piece) { return GetSkinImageRect(skin, elements[piece] < 0 ? 0 : elements[piece]); };
  auto corner = [&](int piece, int px, int py) {
    if (w[piece] > 0) (void)DrawSkinImage(image(piece), px, py, rect(piece), alpha);
  };
  auto tile = [&](int piece, int px, int py, int pw, int ph) {
    if (w[piece] > 0 && pw > 0 && ph > 0) (void)DrawSkinImageTiled(image(piece), px, py, pw, ph, 0, 0, rect(piece), alpha);
  };
  corner(kLeftTop, x, y);
  corner(kRightTop, x + width - w[kRightTop], y);
  corner(kLeftBottom, x, y + height - h[kLeftBottom]);
  corner(kRightBottom, x + width - w[kRightBottom], y + height - h[kRightBottom]);
  // The strips fill what the corners leave: at a width of 100 with corners 4 wide, the top piece
  // is tiled over 92 px from x + 4. A widget too small for its corners gets no strip.
  tile(kTop, x + w[kLeftTop], y, width - w[kLeftTop] - w[kRightTop], h[kTop]);
  tile(kBottom, x + w[kLeftBottom], y + height - h[kBottom], width - w[kLeftBottom] - w[kRightBottom], h[kBottom]);
  tile(kLeft, x, y + h[kLeftTop], w[kLeft], height - h[kLeftTop] - h[kLeftBottom]);
  tile(kRight, x + width - w[kRight], y + h[kRightTop], w[kRight], height - h[kRightTop] - h[kRightBottom]);
}

int* BorderedClientRect(const CGUIObject& widget, int bw, int bh, int out[4]) {
  const bool bordered = (widget.m_style & kStyleBorder) != 0;
  // Relative to the widget's own corner: 100 by 40 with a border of 3 by 3 gives {3, 3, 94, 34}.
  out[0] = bordered ? bw : 0;
  out[1] = bordered ? bh : 0;
  out[2] = bordered ? widget.m_width - 2 * bw : widget.m_width;
  out[3] = bordered ? widget.m_height - 2 * bh : widget.m_height;
  return out;
}

int BorderedHitTest(const CGUIObject& widget, int bw, int bh, int x, int y) {
  if (x < 0 || y < 0 || x >= widget.m_width || y >= widget.m_height) return 0;
  if ((widget.m_style & kStyleBorder) == 0) return 1;
  // With a width of 100 and bw = 3, x from 0 to 2 and from 97 to 99 is border.
  if (x < bw || y < bh || x >= widget.m_width - bw || y >= widget.m_height - bh) return kHitBorder;
  return 1;
}

void SetGUIPicture(GUIPicture* picture, intptr_t image, intptr_t source) {
  *picture = GUIPicture{};
  // The slot is already cleared, so each early return leaves it empty. The upper bound keeps the
  // cast to int from changing the value.
  if (image < 1 || image > INT32_MAX) return;
  GFXImageInfo info{};
  if (GetImageInfo(static_cast<int>(image), &info) < 0 || info.width < 1 || info.height < 1) return;
  const int pictureW = static_cast<int>(info.width), pictureH = static_cast<int>(info.height);
  int r[4] = {0, 0, pictureW, pictureH};
  if (source) {
    const int* given = reinterpret_cast<const int*>(source);
    r[0] = given[0] < 0 ? 0 : given[0];
    r[1] = given[1] < 0 ? 0 : given[1];
    r[2] = given[2] > pictureW ? pictureW : given[2];
    r[3] = given[3] > pictureH ? pictureH : given[3];
    // An inverted rectangle, or one fully outside, becomes empty, and Present() is then false. In
    // a picture 64 wide, left 100 and right 120 end as 100 and 100.
    if (r[2] < r[0]) r[2] = r[0];
    if (r[3] < r[1]) r[3] = r[1];
  }
  picture->image = static_cast<ImageHandle>(image);
  for (int i = 0; i < 4; ++i) picture->rect[i] = r[i];
}

bool GUIPictureSolidAt(const GUIPicture& picture, int left, int top, int x, int y) {
  if (!picture.Present()) return false;
  const int px = x - left, py = y - top;
  // Outside the source rectangle lies other art of the same picture (or
  // nothing at all): the mask there says nothing about this button.
  if (px < 0 || py < 0 || px >= picture.Width() || py >= picture.Height()) return false;
  // Widget coordinates become picture coordinates: x = 15 with the corner at 10 is column 5, or 37
  // in the picture when the rectangle starts at 32.
  return TestImageMaskPixel(picture.image, picture.rect[0] + px, picture.rect[1] + py) == 1;
}

void DrawGUIPicture(const GUIPicture& picture, int x, int y, float alpha) {
  if (!picture.Present()) return;
  const RECT source{picture.rect[0], picture.rect[1], picture.rect[2], picture.rect[3]};
  (void)GraphicsDriverTable.DrawImage(picture.image, x, y, 0, &source, alpha);
}

void DrawWidgetText(FontHandle font, const int textClip[4], int x, int y, int align, const char* text,
                    const WidgetDrawInfo& d) {
  if (!text || !*text || font < 1) return;
  const int clip[4] = {d.clipX, d.clipY, d.clipWidth, d.clipHeight};
  if (SetClipIntersection(textClip[0], textClip[1], textClip[2], textClip[3], clip) < 0) return;
  (void)SetFontAlpha(font, d.opacity);
  // Underlining is on just for this print and is switched off again before the function ends.
  EnableHotkeyUnderline(1);
  (void)PrintGUIText(font, x, y, align, text);
  EnableHotkeyUnderline(0);
  (void)SetClipFromRect(clip);
}

int SkinFontHeight(FontHandle font) {
  if (font < 1) return 0;
  const int h = GetFontHeight(font);
  return h > 0 ? h : 0;
}

int SkinTextWidth(FontHandle font, const char* text) {
  if (font < 1 || !text || !*text) return 0;
  // The text goes through "%s" so that a percent sign in it is measured as a character and not
  // read as a format.
  const int w = MeasureTextWidth(font, "%s", text);
  return w > 0 ? w : 0;
}
