/*
 * Turns mouse, keyboard and focus events into one small state word and draws push buttons from it.
 * The input handlers set and clear bits in that word, and a completed press posts a click event.
 * Drawing reads the word through DrawnState, reduces it with PushLook to one of four looks and
 * picks skin elements or pictures for that look. The border sizes stay 0 until ApplySkin measures
 * them; the minimum size, the inner rectangle and the click shift all depend on them.
 */
#include "engine/windowkit/gui_button.h"

#include <new>

#include "engine/windowkit/gui_draw.h"
#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

constexpr KeyCode kKeySpace = 32;
constexpr int kButtonBorderFirst = 47;  // "BUTTON_BORDER_LEFTTOP"
constexpr int kButtonBackground = kButtonBorderFirst + kBorderPieces;
// One look takes nine consecutive elements, eight border pieces and then the background: normal
// 47..55, over 56..64, click 65..73, disabled 74..82.
constexpr int kLookStep = 9;
constexpr int kButtonFont = 2, kButtonFontDisabled = 3;

// Hot together with pressed, Space or both (1 + 2, 1 + 4, 1 + 2 + 4). A press dragged off the
// button is 2 and does not count.
bool IsClickState(uint32_t s) { return s == 3 || s == 5 || s == 7; }

// The widget less its border when it draws one.
void InnerRect(const CGUIObject& w, bool bordered, int bw, int bh, int x, int y, int out[4]) {
  out[0] = bordered ? x + bw : x;
  out[1] = bordered ? y + bh : y;
  out[2] = bordered ? w.m_width - 2 * bw : w.m_width;
  out[3] = bordered ? w.m_height - 2 * bh : w.m_height;
}

void DrawButtonBorder(int skin, int x, int y, int w, int h, uint32_t flags, int drawn, float alpha) {
  int elements[kBorderPieces];
  for (int i = 0; i < kBorderPieces; ++i) elements[i] = ButtonSkinElement(kBorderPieceParts[i], flags, drawn);
  DrawNinePieceBorder(skin, elements, x, y, w, h, alpha);
}

void DrawButtonBackground(int skin, const int inner[4], uint32_t flags, int drawn, int bw, int bh, float alpha) {
  const int element = ButtonSkinElement(kButtonSkinBackground, flags, drawn);
  const bool click = IsClickState(static_cast<uint32_t>(drawn));
  (void)DrawSkinImageTiled(GetSkinImage(skin, element), inner[0], inner[1], inner[2], inner[3], click ? -bw : 0,
                           click ? -bh : 0, GetSkinImageRect(skin, element), alpha);
}

// The left-top piece of the normal look gives both border sizes; with no skin loaded they are 0.
void MeasureBorder(int skin, int* bw, int* bh) {
  *bw = *bh = 0;
  if (IsSkinLoaded(skin)) GetSkinElementSize(skin, kButtonBorderFirst, bw, bh);
}

}  // namespace

// The disabled flag wins over the state, and a state that is neither 1 nor a click state falls to
// the normal look. For example part 9 in state 3 is piece 7, so the element is 47 + 7 + 18 = 72.
int ButtonSkinElement(int part, uint32_t flags, int state) {
  int offset = 0;
  if (flags & kDrawDisabled) {
    offset = 3 * kLookStep;
  } else if (state == 1) {
    offset = kLookStep;
  } else if (IsClickState(static_cast<uint32_t>(state))) {
    offset = 2 * kLookStep;
  }
  const int piece = BorderPieceOfPart(part);
  if (piece >= 0) return kButtonBorderFirst + piece + offset;
  if (part == kButtonSkinBackground) return kButtonBackground + offset;
  if (part == kButtonSkinFont) return (flags & kDrawDisabled) ? kButtonFontDisabled : kButtonFont;
  return -1;
}

// ---- shared state -----------------------------------------------------------------

void CGUIButtonBase::MouseEnter(uint32_t, int x, int y) { UpdateHot(x, y); }
void CGUIButtonBase::MouseMove(uint32_t, int x, int y) { UpdateHot(x, y); }
// The pressed bit stays, so a captured press can still click after the mouse has left.
void CGUIButtonBase::MouseLeave() { state &= ~uint32_t{kButtonHot | kButtonOverBox}; }

void CGUIButtonBase::KeyDown(KeyCode code) {
  // A repeated key-down sets the same bit again, so holding Space gives one click, at its release.
  if (code == kKeySpace) state |= kButtonKey;
}

void CGUIButtonBase::KeyPress(int character) {
  if (character == kKeyLeft || character == kKeyUp) {
    FocusSibling(this, -1);
  } else if (character == kKeyRight || character == kKeyDown) {
    FocusSibling(this, 1);
  }
}

// Dropping both bits cancels a press under way: the later release finds no bit set and posts
// nothing.
void CGUIButtonBase::LostFocus() { state &= ~uint32_t{kButtonPressed | kButtonKey}; }

uint32_t CGUIButtonBase::DrawnState(uint32_t focusBits) {
  uint32_t s = state;
  // Without the pressed test, a focused push button whose press was dragged off (2) would become 3
  // and draw as clicked. Space held without hover (4) becomes 5 here, which is a click state.
  if (GetWidgetFocus() == this && !(s & kButtonPressed)) s |= focusBits;
  return s;
}

int CGUIButtonBase::PushLook(uint32_t drawn, uint32_t flags) {
  if (flags & kDrawDisabled) return kLookDisabled;
  if (drawn == kButtonHot) return kLookOver;
  if (IsClickState(drawn)) return kLookClick;
  return kLookNormal;
}

// ---- BUTTON -----------------------------------------------------------------------

int CGUIButton::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  if (code >= kButtonSetNormalPicture && code <= kButtonSetDisabledPicture) {
    // Commands 1..4 fill slots 0..3 in the order of ButtonLook, so a look can index the array
    // directly.
    SetGUIPicture(&picture[code - kButtonSetNormalPicture], a, b);
    return 1;
  }
  if (code == kButtonGetFont) return GetSkinFont(m_skin, kButtonFont);
  return DefaultMessageResult(code, a, b);
}

void CGUIButton::GetMinSize(int* width, int* height) {
  const bool bordered = !(m_style & kButtonPictureMode) && (m_style & kButtonBorder);
  *width = bordered ? 2 * borderW : 0;
  *height = bordered ? 2 * borderH : 0;
}

void CGUIPushButtonBase::MouseDown(uint32_t button, int x, int y) {
  UpdateHot(x, y);
  if (button != 1) return;
  (void)SetWidgetCapture(this);
  if (state & kButtonHot) state |= kButtonPressed;
}

void CGUIPushButtonBase::MouseUp(uint32_t button, int x, int y) {
  if (button != 1) return;
  (void)ReleaseWidgetCapture();
  UpdateHot(x, y);
  if (!(state & kButtonPressed)) return;
  // Hover is not asked here, so a release outside the button clicks too; the check boxes differ in
  // this.
  state &= ~uint32_t{kButtonPressed};
  (void)PostWidgetEvent(this, kEventClick, PackGUIPoint(x, y), 1);
}

void CGUIPushButtonBase::KeyUp(KeyCode code) {
  if (code != kKeySpace || !(state & kButtonKey)) return;
  state &= ~uint32_t{kButtonKey};
  (void)PostWidgetEvent(this, kEventClick, 0, 1);
}

void CGUIButton::UpdateHot(int x, int y) {
  bool hot = x >= 0 && y >= 0 && x < m_width && y < m_height;
  const GUIPicture& normal = picture[kLookNormal];
  // In picture mode only solid pixels of the normal picture are active, whichever look is drawn,
  // so the active area stays the same from look to look. Without a normal picture the whole
  // rectangle is active.
  if (hot && (m_style & kButtonPictureMode) && normal.Present())
    hot = GUIPictureSolidAt(normal, (m_width - normal.Width()) / 2, (m_height - normal.Height()) / 2, x, y);
  if (hot) {
    state |= kButtonHot;
  } else {
    state &= ~uint32_t{kButtonHot};
  }
}

const char* CGUIButton::GetTypeName() { return "BUTTON"; }

void CGUIButton::ApplySkin() { MeasureBorder(m_skin, &borderW, &borderH); }

int CGUIButton::GetSkinElement(int part, uint32_t flags, int state) { return ButtonSkinElement(part, flags, state); }

void CGUIButton::DrawClient(int x, int y, const WidgetDrawInfo& d) {
  const bool pictureMode = (m_style & kButtonPictureMode) != 0;
  const bool bordered = (m_style & kButtonBorder) != 0;
  const int drawn = static_cast<int>(DrawnState(kButtonHot));
  const int look = PushLook(static_cast<uint32_t>(drawn), d.flags);
  int inner[4];
  InnerRect(*this, bordered, borderW, borderH, x, y, inner);
  if (!pictureMode && bordered) DrawButtonBorder(m_skin, x, y, m_width, m_height, d.flags, drawn, d.opacity);
  auto face = [&] {
    if (!pictureMode) {
      DrawButtonBackground(m_skin, inner, d.flags, drawn, borderW, borderH, d.opacity);
      return;
    }
    // A look without its own picture shows the normal one.
    const GUIPicture& p = picture[look].Present() ? picture[look] : picture[kLookNormal];
    DrawGUIPicture(p, inner[0] + (inner[2] - p.Width()) / 2, inner[1] + (inner[3] - p.Height()) / 2, d.opacity);
  };
  auto text = [&] {
    if (GetTextLength() == 0) return;
    const FontHandle font = GetSkinFont(m_skin, GetSkinElement(kButtonSkinFont, d.flags, drawn));
    // The text keeps 2 px free at each side and 1 px above and below. With an inner rectangle of
    // 100 by 20 at (0, 0) and a font 12 high, tx = 2 + 48 = 50 and ty = 1 + 3 = 4.
    const int clip[4] = {inner[0] + 2, inner[1] + 1, inner[2] - 4, inner[3] - 2};
    int tx = inner[0] + 2 + (inner[2] - 4) / 2, ty = inner[1] + 1 + (inner[3] - SkinFontHeight(font) - 2) / 2;
    if (look == kLookClick) {
      tx += borderW;
      ty += borderH;
    }
    DrawWidgetText(font, clip, tx, ty, kAlignCentre, GetText(), d);
  };
  // The 3D pass takes the text before the face. Otherwise the face comes first, as it would paint
  // over the text.
  if (d.flags & kDraw3DPass) {
    text();
    face();
  } else {
    face();
    text();
  }
}

// ---- PICBUTTON --------------------------------------------------------------------

int CGUIPicButton::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  if (code == kPicButtonSetPicture || code == kPicButtonSetDisabledPicture) {
    SetGUIPicture(&picture[code - kPicButtonSetPicture], a, b);
    return 1;
  }
  return DefaultMessageResult(code, a, b);
}

void CGUIPicButton::GetMinSize(int* width, int* height) {
  const bool bordered = (m_style & kPicButtonBorder) != 0;
  *width = bordered ? 2 * borderW : 0;
  *height = bordered ? 2 * borderH : 0;
}

void CGUIPicButton::UpdateHot(int x, int y) {
  if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
    state |= kButtonHot;
  } else {
    state &= ~uint32_t{kButtonHot};
  }
}

const char* CGUIPicButton::GetTypeName() { return "PICBUTTON"; }

void CGUIPicButton::ApplySkin() { MeasureBorder(m_skin, &borderW, &borderH); }

void CGUIPicButton::DrawClient(int x, int y, const WidgetDrawInfo& d) {
  const bool bordered = (m_style & kPicButtonBorder) != 0;
  const int drawn = static_cast<int>(DrawnState(kButtonHot));
  const int look = PushLook(static_cast<uint32_t>(drawn), d.flags);
  int inner[4];
  InnerRect(*this, bordered, borderW, borderH, x, y, inner);
  if (bordered) DrawButtonBorder(m_skin, x, y, m_width, m_height, d.flags, drawn, d.opacity);
  auto background = [&] { DrawButtonBackground(m_skin, inner, d.flags, drawn, borderW, borderH, d.opacity); };
  auto face = [&] {
    // Only the disabled look has a picture of its own; normal, over and click share slot 0. There
    // is no fallback, so a disabled button without its picture shows just the skin.
    const GUIPicture& p = picture[look == kLookDisabled ? 1 : 0];
    if (!p.Present()) return;
    const int clip[4] = {inner[0] + 2, inner[1] + 1, inner[2] - 4, inner[3] - 2};
    const int frame[4] = {d.clipX, d.clipY, d.clipWidth, d.clipHeight};
    // The picture may be larger than the button, so it is clipped to the inner area within this
    // drawing's clip, which is put back afterwards.
    if (SetClipIntersection(clip[0], clip[1], clip[2], clip[3], frame) < 0) return;
    int px = inner[0] + 2 + (inner[2] - 4 - p.Width()) / 2, py = inner[1] + (inner[3] - 2 - p.Height()) / 2;
    if (look == kLookClick) {
      px += borderW;
      py += borderH;
    }
    DrawGUIPicture(p, px, py, d.opacity);
    (void)SetClipFromRect(frame);
  };
  if (d.flags & kDraw3DPass) {
    face();
    background();
  } else {
    background();
    face();
  }
}

// Null when memory runs out, since this form of new does not throw.
CGUIObject* MakeGUIButton() { return new (std::nothrow) CGUIButton(); }
CGUIObject* MakeGUIPicButton() { return new (std::nothrow) CGUIPicButton(); }
