/*
 * Measures, hit-tests and paints a titled border built from skin images. ApplySkin derives the
 * border size and the title band's height from the skin; the client rectangle, the minimum size,
 * the hit test and the drawing all compute from those values, so they follow a skin change only
 * after it has run. A press with button 1 takes the mouse capture, and the release gives it back
 * and posts a click. Painting places the border line halfway down the band and interrupts its top
 * edge where the title stands.
 */
#include "engine/windowkit/gui_frame.h"

#include <algorithm>
#include <new>

#include "engine/windowkit/gui_button_skin.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

enum FrameElement : int {
  kLeftTop = 118,
  kTop = 119,
  kRightTop = 120,
  kLeft = 121,
  kRight = 122,
  kLeftBottom = 123,
  kBottom = 124,
  kRightBottom = 125,
};
constexpr int kFrameFont = 18, kFrameFontDisabled = 19;

}  // namespace

int CGUIFrame::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  if (code == kFrameGetFont) return GetSkinFont(m_skin, kFrameFont);
  return DefaultMessageResult(code, a, b);
}

int* CGUIFrame::GetClientRect(int out[4]) {
  // The result is x, y, width and height. Only the bottom border is subtracted beside the band,
  // because the top border lies inside the band.
  out[0] = borderW;
  out[1] = band;
  out[2] = m_width - 2 * borderW;
  out[3] = m_height - borderH - band;
  return out;
}

// At this minimum the client area is 0 wide and borderH high, as GetClientRect takes off the band
// and only one borderH.
void CGUIFrame::GetMinSize(int* width, int* height) {
  *width = 2 * borderW;
  *height = band + 2 * borderH;
}

int CGUIFrame::HitTest(int x, int y) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  if (y >= band) {
    if (x < borderW || x >= m_width - borderW || y >= m_height - borderH) return kFrameHitBorder;
    return 1;
  }
  // Without a title the whole band counts as border.
  if (GetTextLength() == 0) return kFrameHitBorder;
  const int tw = SkinTextWidth(GetSkinFont(m_skin, kFrameFont), GetText());
  // With width 200, borderW 4 and a text 40 wide, a centred title covers x 80 to 119 and a
  // right-aligned one 154 to 193.
  const int tx = (m_style & kFrameTitleRight) ? m_width - borderW - tw - 2 : (m_width - tw) / 2;
  return x >= tx && x < tx + tw ? kFrameHitBorder : kFrameHitBand;
}

void CGUIFrame::MouseDown(uint32_t button, int, int) {
  if (button == 1) (void)SetWidgetCapture(this);
}

void CGUIFrame::MouseUp(uint32_t button, int x, int y) {
  if (button != 1) return;
  (void)ReleaseWidgetCapture();
  (void)PostWidgetEvent(this, kEventClick, PackGUIPoint(x, y), 1);
}

const char* CGUIFrame::GetTypeName() { return "FRAME"; }

void CGUIFrame::ApplySkin() {
  // Cleared first, so that without a loaded skin the client rectangle is the whole widget.
  borderW = borderH = band = 0;
  if (!IsSkinLoaded(m_skin)) return;
  GetSkinElementSize(m_skin, kLeftTop, &borderW, &borderH);
  // The tallest of both title fonts and the border, so the title fits whether enabled or disabled
  // and band - borderH in DrawFrame is never negative.
  band = std::max({SkinFontHeight(GetSkinFont(m_skin, kFrameFont)),
                   SkinFontHeight(GetSkinFont(m_skin, kFrameFontDisabled)), borderH});
}

void CGUIFrame::DrawFrame(int x, int y, const WidgetDrawInfo& d) {
  const FontHandle font = GetSkinFont(m_skin, (d.flags & kDrawDisabled) ? kFrameFontDisabled : kFrameFont);
  const int skin = m_skin;
  auto piece = [&](int element, int px, int py, int pw, int ph) {
    // Gap pieces narrower than a pixel are not drawn (a tiled draw would
    // start at a negative width).
    if (pw < 1 || ph < 1) return;
    (void)DrawSkinImageTiled(GetSkinImage(skin, element), px, py, pw, ph, 0, 0, GetSkinImageRect(skin, element),
                             d.opacity);
  };
  auto size = [&](int element, int* w, int* h) { GetSkinElementSize(skin, element, w, h); };
  auto border = [&] {
    // ty + h is the widget's bottom edge: with band 20 and borderH 6 the border starts 7 pixels
    // down and is 7 shorter than the widget.
    const int ty = y + (band - borderH) / 2, h = m_height - (band - borderH) / 2;
    int ltW, ltH, rtW, rtH, lW, lH, rW, rH, lbW, lbH, bW, bH, rbW, rbH, tW, tH;
    size(kLeftTop, &ltW, &ltH);
    size(kRightTop, &rtW, &rtH);
    size(kLeft, &lW, &lH);
    size(kRight, &rW, &rH);
    size(kLeftBottom, &lbW, &lbH);
    size(kBottom, &bW, &bH);
    size(kRightBottom, &rbW, &rbH);
    size(kTop, &tW, &tH);
    // The top edge, with the title's gap.
    const int tw = SkinTextWidth(font, GetText());
    const int a = m_width - borderW + 1;
    if (GetTextLength() == 0) {
      piece(kTop, x + ltW, ty, m_width - ltW - rtW, tH);
    } else if (tw < a) {
      if (m_style & kFrameTitleRight) {
        piece(kTop, x + borderW, ty, a - tw - 4, tH);
      } else {
        // Each run gives up two pixels beside the title: a = 197 and tw = 41 make g = 76, which
        // leaves a gap of 45.
        const int g = (a - tw) / 2 - 2;
        piece(kTop, x + borderW, ty, g, tH);
        piece(kTop, x + borderW + a - g, ty, g, tH);
      }
    }
    piece(kLeftTop, x, ty, ltW, ltH);
    piece(kRightTop, x + m_width - rtW, ty, rtW, rtH);
    piece(kLeft, x, ty + ltH, lW, h - ltH - lbH);
    piece(kRight, x + m_width - rW, ty + rtH, rW, h - rtH - rbH);
    piece(kLeftBottom, x, ty + h - lbH, lbW, lbH);
    piece(kBottom, x + lbW, ty + h - bH, m_width - lbW - rbW, bH);
    piece(kRightBottom, x + m_width - rbW, ty + h - rbH, rbW, rbH);
  };
  auto title = [&] {
    if (GetTextLength() == 0) return;
    const int clip[4] = {x + borderW, y, m_width - 4, band};
    if (m_style & kFrameTitleRight) {
      DrawWidgetText(font, clip, x + m_width - borderW - 2, y, kAlignRight, GetText(), d);
    } else {
      DrawWidgetText(font, clip, x + m_width / 2, y, kAlignCentre, GetText(), d);
    }
  };
  if (d.flags & kDraw3DPass) {
    title();
    border();
  } else {
    border();
    title();
  }
}

CGUIObject* MakeGUIFrame() { return new (std::nothrow) CGUIFrame(); }
