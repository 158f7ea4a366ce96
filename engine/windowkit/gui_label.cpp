/*
 * Draws a text, with an optional border and a tiled background, and posts a click event when
 * button 1 is released over its client area. ApplySkin stores the border size, which the client
 * rectangle, minimum size and hit test depend on, so it must run before they give skin-based
 * results. The mouse methods keep a hot bit in the label's state, and pressing button 1 captures
 * the mouse so that the release reaches the label.
 */
#include "engine/windowkit/gui_label.h"

#include <new>

#include "engine/windowkit/gui_button_skin.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

constexpr int kLabelBorderFirst = 109;  // "LABEL_BORDER_LEFTTOP" .. "LABEL_BORDER_RIGHTBOTTOM"
constexpr int kLabelBackground = 117;
constexpr int kLabelFont = 14, kLabelFontDisabled = 15;
constexpr int kLabelFontTransparent = 16, kLabelFontTransparentDisabled = 17;
constexpr uint32_t kLabelHot = 1;

}  // namespace

int CGUILabel::HandleMessage(int32_t code, intptr_t a, intptr_t b) { return DefaultMessageResult(code, a, b); }

int* CGUILabel::GetClientRect(int out[4]) { return BorderedClientRect(*this, borderW, borderH, out); }

int CGUILabel::HitTest(int x, int y) { return BorderedHitTest(*this, borderW, borderH, x, y); }

void CGUILabel::GetMinSize(int* width, int* height) {
  const bool bordered = (m_style & kLabelBorder) != 0;
  *width = bordered ? 2 * borderW : 0;
  *height = bordered ? 2 * borderH : 0;
}

bool CGUILabel::InClient(int x, int y) {
  int c[4];
  GetClientRect(c);
  // The right and bottom edges are outside, and coordinates count from the client area, so the
  // border isn't part of it.
  return x >= 0 && y >= 0 && x < c[2] && y < c[3];
}

void CGUILabel::MouseEnter(uint32_t buttons, int x, int y) { MouseMove(buttons, x, y); }

void CGUILabel::MouseMove(uint32_t, int x, int y) {
  if (InClient(x, y)) {
    state |= kLabelHot;
  } else {
    state &= ~kLabelHot;
  }
}

void CGUILabel::MouseLeave() { state &= ~kLabelHot; }

void CGUILabel::MouseDown(uint32_t button, int x, int y) {
  // The button argument is 0 because MouseMove ignores it and only refreshes the hot bit.
  MouseMove(0, x, y);
  if (button == 1) (void)SetWidgetCapture(this);
}

void CGUILabel::MouseUp(uint32_t button, int x, int y) {
  if (button != 1) return;
  (void)ReleaseWidgetCapture();
  MouseMove(0, x, y);
  if (InClient(x, y)) (void)PostWidgetEvent(this, kEventClick, PackGUIPoint(x, y), 1);
}

const char* CGUILabel::GetTypeName() { return "LABEL"; }

void CGUILabel::ApplySkin() {
  // Cleared first so that a skin that isn't loaded leaves no border size from the previous one.
  borderW = borderH = 0;
  if (IsSkinLoaded(m_skin)) GetSkinElementSize(m_skin, kLabelBorderFirst, &borderW, &borderH);
}

void CGUILabel::DrawFrame(int x, int y, const WidgetDrawInfo& d) {
  if (!(m_style & kLabelBorder)) return;
  int elements[kBorderPieces];
  // The border's elements are numbered in a row, so counting up from the first one gives them all.
  for (int i = 0; i < kBorderPieces; ++i) elements[i] = kLabelBorderFirst + i;
  DrawNinePieceBorder(m_skin, elements, x, y, m_width, m_height, d.opacity);
}

void CGUILabel::DrawClient(int x, int y, const WidgetDrawInfo& d) {
  int c[4];
  GetClientRect(c);
  const int cx = x + c[0], cy = y + c[1];
  const bool transparent = (m_style & kLabelTransparent) != 0;
  auto background = [&] {
    if (transparent) return;
    (void)DrawSkinImageTiled(GetSkinImage(m_skin, kLabelBackground), cx, cy, c[2], c[3], 0, 0,
                             GetSkinImageRect(m_skin, kLabelBackground), d.opacity);
  };
  auto text = [&] {
    if (GetTextLength() == 0) return;
    const bool disabled = (d.flags & kDrawDisabled) != 0;
    const int element = transparent ? (disabled ? kLabelFontTransparentDisabled : kLabelFontTransparent)
                                    : (disabled ? kLabelFontDisabled : kLabelFont);
    const FontHandle font = GetSkinFont(m_skin, element);
    const int clip[4] = {cx + 2, cy + 1, c[2] - 4, c[3] - 2};
    // Centres the font height within the area less two pixels: a client height of 20 and a font of
    // 12 put the text 3 below the top.
    const int ty = cy + (c[3] - SkinFontHeight(font) - 2) / 2;
    // Centring wins if both alignment flags are set. With a client width of 100, the centre is at
    // 2 + 48 = 50.
    if (m_style & kLabelCentred) {
      DrawWidgetText(font, clip, cx + 2 + (c[2] - 4) / 2, ty, kAlignCentre, GetText(), d);
    } else if (m_style & kLabelRight) {
      DrawWidgetText(font, clip, cx + c[2] - 2, ty, kAlignRight, GetText(), d);
    } else {
      DrawWidgetText(font, clip, cx + 2, ty, kAlignLeft, GetText(), d);
    }
  };
  // In the 3D pass the text is drawn before its background.
  if (d.flags & kDraw3DPass) {
    text();
    background();
  } else {
    background();
    text();
  }
}

// Returns null when memory runs out instead of throwing, so the caller has to check.
CGUIObject* MakeGUILabel() { return new (std::nothrow) CGUILabel(); }
