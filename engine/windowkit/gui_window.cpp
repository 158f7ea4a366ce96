// CGUIWindow: skin sizes, geometry, drawing and the commands. The mouse
// and the animation are in gui_window_mouse.cpp.
#include "engine/windowkit/gui_window.h"

#include <algorithm>
#include <new>

#include "engine/graphics/fonts.h"
#include "engine/graphics/graphics.h"
#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_menu.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

// Skin elements of the window.
enum WindowSkinElement : int {
  // The border is a set of eight with no inside piece: element 8 already belongs to the active
  // caption, so the border must be drawn without a background.
  kBorderLeftTop = 0,  // to 7: top, right-top, left, right, left-bottom, bottom, right-bottom
  // Nine elements in a row, 8 to 16; the inactive set follows in the same order at 17 to 25, so
  // one drawing routine serves both.
  kCaptionActive = 8,  // nine pieces: left-top, top, right-top, left, right, left-bottom, bottom,
                       // right-bottom, background
  kCaptionInactive = 17,
  kClientBackground = 34,
  kMinButton = 35,  // each button: normal, over, click
  kMaxButton = 38,
  kRestoreButton = 41,
  kCloseButton = 44,
};
enum WindowSkinFont : int { kCaptionActiveFont = 0, kCaptionInactiveFont = 1 };

// Indexed by button number, like kButtonHits, buttonW, buttonH and buttonState. The order of all
// of them must stay the same, or a button would be drawn as one thing and hit as another.
constexpr int kButtonElements[4] = {kMinButton, kMaxButton, kRestoreButton, kCloseButton};
constexpr int kButtonHits[4] = {kWindowHitMinimise, kWindowHitMaximise, kWindowHitRestore, kWindowHitClose};

void Piece(int skin, int element, int x, int y, float alpha) {
  (void)DrawSkinImage(GetSkinImage(skin, element), x, y, GetSkinImageRect(skin, element), alpha);
}

void Tile(int skin, int element, int x, int y, int w, int h, float alpha) {
  // Windows smaller than their corner pieces give edges of zero or negative length; those are
  // dropped here, so callers need not check.
  if (w < 1 || h < 1) return;
  (void)DrawSkinImageTiled(GetSkinImage(skin, element), x, y, w, h, 0, 0, GetSkinImageRect(skin, element), alpha);
}

// Eight pieces from first (corners drawn, edges tiled) around the
// rectangle, pieces cw x ch in the corners; with a ninth, the inside too.
void NinePieces(int skin, int first, int x, int y, int w, int h, int cw, int ch, bool background, float alpha) {
  // With w = 100 and cw = 8 the top edge is tiled over 84 pixels between the corners. When w is 16
  // or less the edge vanishes, but the corners are still drawn and may overlap.
  Piece(skin, first, x, y, alpha);
  Tile(skin, first + 1, x + cw, y, w - 2 * cw, ch, alpha);
  Piece(skin, first + 2, x + w - cw, y, alpha);
  Tile(skin, first + 3, x, y + ch, cw, h - 2 * ch, alpha);
  Tile(skin, first + 4, x + w - cw, y + ch, cw, h - 2 * ch, alpha);
  Piece(skin, first + 5, x, y + h - ch, alpha);
  Tile(skin, first + 6, x + cw, y + h - ch, w - 2 * cw, ch, alpha);
  Piece(skin, first + 7, x + w - cw, y + h - ch, alpha);
  if (background) Tile(skin, first + 8, x + cw, y + ch, w - 2 * cw, h - 2 * ch, alpha);
}

int FontHeightOf(FontHandle font) {
  const int h = GetFontHeight(font);
  return h > 0 ? h : 0;
}

}  // namespace

// ---- skin and geometry ------------------------------------------------------

void CGUIWindow::ApplySkin() {
  // The bar keeps its own skin slot, so it is refreshed even when the window's skin turns out not
  // to be loaded.
  menuBar.ApplySkin();
  // Zeroed before the loaded test, so that a window whose skin is gone keeps no sizes from the
  // former one.
  borderW = borderH = captionCornerW = captionCornerH = captionH = 0;
  std::fill(buttonW, buttonW + 4, 0);
  std::fill(buttonH, buttonH + 4, 0);
  if (!IsSkinLoaded(m_skin)) return;
  const int* border = GetSkinImageRect(m_skin, kBorderLeftTop);
  borderW = border[2];
  borderH = border[3];
  // Only the active caption is measured; the inactive pieces are laid out with the same corner
  // size.
  const int* corner = GetSkinImageRect(m_skin, kCaptionActive);
  captionCornerW = corner[2];
  captionCornerH = corner[3];
  // The tallest of both fonts and all four buttons sets the height, so the caption does not change
  // size when the window gains or loses activity. Fonts of 14 and 16 with a tallest button of 18
  // give 18.
  captionH = std::max(FontHeightOf(GetSkinFont(m_skin, kCaptionActiveFont)),
                      FontHeightOf(GetSkinFont(m_skin, kCaptionInactiveFont)));
  for (int i = 0; i < 4; ++i) {
    const int* r = GetSkinImageRect(m_skin, kButtonElements[i]);
    buttonW[i] = r[2];
    buttonH[i] = r[3];
    captionH = std::max(captionH, buttonH[i]);
  }
}

// The caption line has one spare pixel above and below, between the corner pieces: captionH 18 and
// corners 3 high give 18 + 6 + 2 = 26. Without a title bar the band is 0, so callers can add it
// unconditionally.
int CGUIWindow::CaptionBand() const { return (m_style & kWindowTitleBar) ? captionH + 2 * captionCornerH + 2 : 0; }

// Takes border, caption band and menu bar off the window, in window coordinates. A 200 x 150
// window with a border of 4, a band of 26 and a bar of 20 gives 4, 50, 192, 96. Nothing is
// clamped: a window too small for its frame gets a negative width or height.
int* CGUIWindow::GetClientRect(int out[4]) {
  int left = 0, top = 0, right = m_width, bottom = m_height;
  if (m_style & kStyleBorder) {
    left += borderW;
    right -= borderW;
    top += borderH;
    bottom -= borderH;
  }
  top += CaptionBand();
  if (menuBar.visible) top += menuBar.GetHeight();
  out[0] = left;
  out[1] = top;
  out[2] = right - left;
  out[3] = bottom - top;
  return out;
}

void CGUIWindow::GetMinSize(int* width, int* height) {
  const bool border = (m_style & kStyleBorder) != 0;
  int w = border ? 2 * borderW : 0;
  if (m_style & kWindowTitleBar) {
    // Four pixels beside the corners, then each button adds its width and the gap of 2 that
    // ButtonRects leaves.
    w += 2 * captionCornerW + 4;
    const bool normal = showState == kWindowNormal;
    if (m_style & kWindowMinimiseButton) w += (normal ? buttonW[kButtonMinimise] : buttonW[kButtonRestore]) + 2;
    if (m_style & kWindowMaximiseButton) w += (normal ? buttonW[kButtonMaximise] : buttonW[kButtonRestore]) + 2;
    if (m_style & kWindowCloseButton) w += buttonW[kButtonClose] + 2;
  }
  *width = std::max(w, 128);
  *height = (border ? 2 * borderH : 0) + CaptionBand();
}

// Fills out from right to left and returns the count, at most three. The button that led to the
// present state becomes Restore: in a maximised window that is the maximise button, otherwise,
// when not normal, the minimise button.
int CGUIWindow::ButtonOrder(int out[3]) const {
  int n = 0;
  auto add = [&](uint32_t bit, int button) {
    if (m_style & bit) out[n++] = button;
  };
  add(kWindowCloseButton, kButtonClose);
  if (showState == kWindowNormal) {
    add(kWindowMaximiseButton, kButtonMaximise);
    add(kWindowMinimiseButton, kButtonMinimise);
  } else if (showState == kWindowMaximised) {
    add(kWindowMaximiseButton, kButtonRestore);
    add(kWindowMinimiseButton, kButtonMinimise);
  } else {
    add(kWindowMaximiseButton, kButtonMaximise);
    add(kWindowMinimiseButton, kButtonRestore);
  }
  return n;
}

// Shared by hit testing and drawing, so both agree on the places. Rectangles are in window
// coordinates, and only the first n entries of both arrays are filled.
int CGUIWindow::ButtonRects(int rects[3][4], int order[3]) const {
  if (!(m_style & kWindowTitleBar)) return 0;
  const int n = ButtonOrder(order);
  const int inset = (m_style & kStyleBorder) ? borderW : 0;
  const int top = ((m_style & kStyleBorder) ? borderH : 0) + captionCornerH;
  // Width 200, border 4 and corner 3 put the first right edge at 191; a close button 16 wide
  // starts at 175, and the next one ends at 173.
  int right = m_width - inset - captionCornerW - 2;
  for (int i = 0; i < n; ++i) {
    const int b = order[i];
    rects[i][0] = right - buttonW[b];
    // Centred in the caption line. No button is taller than captionH, so the offset is at least 1.
    rects[i][1] = top + (captionH + 2 - buttonH[b]) / 2;
    rects[i][2] = buttonW[b];
    rects[i][3] = buttonH[b];
    right = rects[i][0] - 2;
  }
  return n;
}

// Must add up the same offsets as GetClientRect, so that the bar ends where the client area
// begins. Visibility is not tested here; the callers do that.
void CGUIWindow::MenuBarRect(int out[4]) const {
  const bool border = (m_style & kStyleBorder) != 0;
  out[0] = border ? borderW : 0;
  out[1] = (border ? borderH : 0) + CaptionBand();
  out[2] = m_width - 2 * out[0];
  out[3] = menuBar.GetHeight();
}

int CGUIWindow::HitTest(int x, int y) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return kWindowHitOutside;
  if (m_style & kStyleBorder) {
    const int bottomBand = m_height - borderH;
    // The side strips are tested before top and bottom, so the corners, borderW x borderH each, go
    // to the diagonal hits.
    if (x < borderW) return y < borderH ? kWindowHitTopLeft : y >= bottomBand ? kWindowHitBottomLeft : kWindowHitLeft;
    if (x >= m_width - borderW)
      return y < borderH ? kWindowHitTopRight : y >= bottomBand ? kWindowHitBottomRight : kWindowHitRight;
    if (y < borderH) return kWindowHitTop;
    if (y >= bottomBand) return kWindowHitBottom;
  }
  const int top = (m_style & kStyleBorder) ? borderH : 0;
  const int band = CaptionBand();
  // Without a title bar the band is 0, and a point inside the border can only be menu bar or
  // client.
  if (!(m_style & kWindowTitleBar) || y >= top + band) {
    if (menuBar.visible && y < top + band + menuBar.GetHeight()) return kWindowHitMenuBar;
    return kWindowHitClient;
  }
  int rects[3][4], order[3];
  const int n = ButtonRects(rects, order);
  for (int i = 0; i < n; ++i)
    if (x >= rects[i][0] && x < rects[i][0] + rects[i][2] && y >= rects[i][1] && y < rects[i][1] + rects[i][3])
      return kButtonHits[order[i]];
  return kWindowHitTitle;
}

// ---- drawing --------------------------------------------------------------------

void CGUIWindow::DrawFrame(int x, int y, const WidgetDrawInfo& info) {
  const float alpha = info.opacity;
  const int clip[4] = {info.clipX, info.clipY, info.clipWidth, info.clipHeight};
  const bool border = (m_style & kStyleBorder) != 0;
  if (border) NinePieces(m_skin, kBorderLeftTop, x, y, m_width, m_height, borderW, borderH, false, alpha);
  const int innerX = x + (border ? borderW : 0), innerY = y + (border ? borderH : 0);
  const int innerW = m_width - (border ? 2 * borderW : 0);
  const int band = CaptionBand();
  if (m_style & kWindowTitleBar) {
    // The low two bits of the flags are compared as one value, not tested as separate bits.
    const bool active = (info.flags & 3) == kDrawActiveWindow;
    int rects[3][4], order[3];
    const int n = ButtonRects(rects, order);
    auto frame = [&] {
      NinePieces(m_skin, active ? kCaptionActive : kCaptionInactive, innerX, innerY, innerW, band, captionCornerW,
                 captionCornerH, true, alpha);
    };
    auto buttons = [&] {
      for (int i = 0; i < n; ++i) {
        const uint32_t state = buttonState[order[i]];
        // State 1 picks the over picture, 3 the click picture and any other value the normal one:
        // a close button in state 3 draws element 44 + 2 = 46.
        const int element = kButtonElements[order[i]] + (state == 1 ? 1 : state == 3 ? 2 : 0);
        Piece(m_skin, element, x + rects[i][0], y + rects[i][1], alpha);
      }
    };
    auto text = [&] {
      const char* caption = GetText();
      if (!*caption) return;
      const int left = innerX + captionCornerW, top = innerY + captionCornerH;
      // Buttons are listed from right to left, so the last rectangle is the leftmost one; the
      // caption stops one pixel before it.
      const int end = (n > 0 ? x + rects[n - 1][0] : innerX + innerW - captionCornerW) - 1;
      // The narrowed clip is put back after printing, since the 3D pass still has the buttons and
      // the frame to draw.
      if (SetClipIntersection(left + 2, top + 1, end - (left + 2), captionH + 2, clip) < 0) return;
      const FontHandle font = GetSkinFont(m_skin, active ? kCaptionActiveFont : kCaptionInactiveFont);
      (void)SetFontAlpha(font, alpha);
      (void)PrintGUIText(font, left + 2, top + 1 + (captionH + 2 - FontHeightOf(font)) / 2, 0, caption);
      (void)SetClipFromRect(clip);
    };
    // The two passes draw the same layers in opposite order, so a layer added to one branch needs
    // the mirrored place in the other.
    if (info.flags & kDraw3DPass) {
      text();
      buttons();
      frame();
    } else {
      frame();
      buttons();
      text();
    }
  }
  if (menuBar.visible) {
    int bar[4];
    MenuBarRect(bar);
    const int bottom = m_height - (border ? borderH : 0);
    // The bar may not run over the bottom border: in a window 60 high with a border of 4, a bar of
    // 40 starting at 30 is cut to 26.
    const int h = std::min(bar[3], bottom - bar[1]);
    if (h > 0 && SetClipIntersection(x + bar[0], y + bar[1], bar[2], h, clip) == 0) {
      menuBar.Draw(x + bar[0], y + bar[1], bar[2], h, info);
      (void)SetClipFromRect(clip);
    }
  }
}

void CGUIWindow::DrawClient(int x, int y, const WidgetDrawInfo& info) {
  int c[4];
  GetClientRect(c);
  // The opacity comes from the draw info, and a client area with no size left draws nothing,
  // because Tile refuses it.
  Tile(m_skin, kClientBackground, x + c[0], y + c[1], c[2], c[3], info.opacity);
}

// ---- commands -------------------------------------------------------------------

int CGUIWindow::MenuBarMessage(int32_t code, intptr_t a, intptr_t b, bool* handled) {
  *handled = true;
  switch (code) {
    case kWindowShowMenuBar:
      menuBar.visible = a != 0;
      // Showing or hiding the bar moves the client area, so a pointer that stays still may now be
      // over something else.
      RequestMouseUpdate();
      return 1;
    case kWindowMenuBarSkin:
      // A slot out of range is refused before anything changes, and the bar keeps its skin.
      if (a < 0 || a >= kSkinSlots) return -1;
      menuBar.skin = static_cast<int32_t>(a);
      menuBar.ApplySkin();
      RequestMouseUpdate();
      return 1;
    case kWindowAddMenuBarItem: {
      const int r = menuBar.AddItem(reinterpret_cast<CGUIMENU*>(a), reinterpret_cast<const char*>(b));
      if (r == 1) (void)CloseGUIMenu(nullptr);
      return r;
    }
    case kWindowRemoveMenuBarItem: {
      auto* menu = reinterpret_cast<CGUIMENU*>(a);
      const int r = menuBar.RemoveItem(menu);
      if (r == 1) {
        if (IsGUIMenu(menu) == 0) (void)CloseGUIMenu(menu);
        (void)CloseGUIMenu(nullptr);
      }
      return r;
    }
    case kWindowEnableMenuBarItem: {
      const int r = menuBar.EnableItem(reinterpret_cast<CGUIMENU*>(a), b != 0);
      if (r == 1) (void)CloseGUIMenu(nullptr);
      return r;
    }
    case kWindowOwnMenus: menuBar.ownsMenus = a != 0; return 1;
    case kMessageCreated:
      // The bar starts on the window's own slot. ApplySkin does not copy it again, so a slot
      // chosen later with kWindowMenuBarSkin stays.
      menuBar.skin = m_skin;
      menuBar.ApplySkin();
      return 0;
    case kMessageMenuBarItemAt: {
      if (!menuBar.visible) return -1;
      int bar[4];
      MenuBarRect(bar);
      return menuBar.ItemFromPoint(static_cast<int>(a), static_cast<int>(b), bar[0], bar[1], bar[2]);
    }
    case kMessageMenuBarItemRect: {
      int* out = reinterpret_cast<int*>(b);
      // A hidden bar has no item rectangles, and b must point to room for the result; either
      // failure answers -1, as does an item that GetItemRect does not find.
      if (!menuBar.visible || !out) return -1;
      int bar[4];
      MenuBarRect(bar);
      return menuBar.GetItemRect(static_cast<int>(a), bar[0], bar[1], bar[2], true, out) ? 1 : -1;
    }
    // Answers 1 whatever OpenMenuBarMenu returns.
    case kMessageOpenMenuBarItem: (void)OpenMenuBarMenu(this, static_cast<int>(a), 0, -1, -1, -1); return 1;
    default: *handled = false; return DefaultMessageResult(code, a, b);
  }
}

int CGUIWindow::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  switch (code) {
    case kWindowMinimise: Minimise(); return 1;
    // Passes on the result of Maximise, while minimise and restore answer 1 in every case.
    case kWindowMaximise: return Maximise();
    case kWindowRestore: Restore(); return 1;
    case kWindowCaptionFont: return static_cast<int>(GetSkinFont(m_skin, kCaptionActiveFont));
    default: {
      bool handled = false;
      return MenuBarMessage(code, a, b, &handled);
    }
  }
}

// Gives nullptr for a null widget or one that is not a window. The bar is a member of the window,
// so the pointer is valid only as long as the window lives.
CGUIMenuBar* GetWindowMenuBar(CGUIObject* widget) {
  auto* window = dynamic_cast<CGUIWindow*>(widget);
  return window ? &window->menuBar : nullptr;
}

// Returns null when memory runs out, so the result needs a check before use.
CGUIObject* MakeGUIWindow() { return new (std::nothrow) CGUIWindow(); }
