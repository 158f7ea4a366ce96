/*
 * Handles boxes with a text beside them that hold a checked value and change it on a click. Input
 * uses the same state word as the push buttons, with an extra bit for the box and text area. Mouse
 * and Space clicks both end in Click, which changes the value through AutoCheck and then posts the
 * event. Hit test and drawing compute the same layout separately, so a change to one has to be
 * made in the other. The radio button adds the unchecking of its group to the shared message
 * handler.
 */
#include "engine/windowkit/gui_button_check.h"

#include <cstring>
#include <new>

#include "engine/windowkit/gui_events.h"
#include "engine/windowkit/skin.h"
#include "engine/windowkit/widget_tree.h"

namespace {

constexpr KeyCode kKeySpace = 32;
// The eight box elements run OFF, ON, OFF_OVER, ON_OVER, OFF_CLICK,
// ON_CLICK, OFF_DISABLED, ON_DISABLED.
constexpr int kCheckBoxFirst = 83, kRadioFirst = 91;
constexpr int kCheckFont = 4, kCheckFontDisabled = 5, kRadioFont = 6, kRadioFontDisabled = 7;
constexpr int kUncheckedSet = 4;

// Normal, over, click or disabled by the check box rule.
int CheckLook(uint32_t drawn, uint32_t flags) {
  if (flags & kDrawDisabled) return kLookDisabled;
  if (drawn == (kButtonHot | kButtonOverBox)) return kLookOver;
  // Space gives the click look whatever the other bits are. A mouse press needs exactly 1 + 2 + 8
  // = 11, so a press dragged away from the box and the text looks normal.
  if (drawn == (kButtonHot | kButtonPressed | kButtonOverBox) || (drawn & kButtonKey)) return kLookClick;
  return kLookNormal;
}

}  // namespace

// ---- shared -----------------------------------------------------------------------

int CGUICheckBase::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  switch (code) {
    case kCheckSetChecked:
      checked = a != 0;
      return 1;
    case kCheckGetChecked:
      return checked;
    case kCheckGetFont:
      return GetSkinFont(m_skin, elements_.font);
    default:
      break;
  }
  // Codes 3..10 fill slots 0..7; code 7, for example, sets the unchecked normal picture in slot 4.
  if (code >= kCheckSetCheckedPicture && code < kCheckSetCheckedPicture + 8) {
    SetGUIPicture(&picture[code - kCheckSetCheckedPicture], a, b);
    return 1;
  }
  return DefaultMessageResult(code, a, b);
}

void CGUICheckBase::GetMinSize(int* width, int* height) {
  *width = boxW;
  *height = boxH;
}

void CGUICheckBase::ApplySkin() {
  boxW = boxH = 0;
  // The checked box gives the size.
  if (IsSkinLoaded(m_skin)) GetSkinElementSize(m_skin, elements_.firstBox + 1, &boxW, &boxH);
}

void CGUICheckBase::UpdateHot(int x, int y) {
  state &= ~uint32_t{kButtonHot | kButtonOverBox};
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  if (m_style & kCheckPictureMode) {
    // The tested picture depends on checked, so the active area can change with the value. With no
    // normal picture the whole widget is active.
    const GUIPicture& normal = picture[checked ? 0 : kUncheckedSet];
    if (!normal.Present() ||
        GUIPictureSolidAt(normal, (m_width - normal.Width()) / 2, (m_height - normal.Height()) / 2, x, y))
      state |= kButtonHot | kButtonOverBox;
    return;
  }
  state |= kButtonHot;
  const bool right = (m_style & kCheckBoxAtRight) != 0;
  const int boxX = right ? m_width - boxW : 0, boxY = (m_height - boxH) / 2;
  const bool overBox = x >= boxX && x < boxX + boxW && y >= boxY && y < boxY + boxH;
  const FontHandle font = GetSkinFont(m_skin, elements_.font);
  const int tw = SkinTextWidth(font, GetText()), th = SkinFontHeight(font);
  // The same place as the text in DrawClient. With the box at the right, a widget 100 wide, a box
  // of 13 and a text of 40, the box starts at 87 and the text covers 45..84.
  const int textX = right ? m_width - boxW - 2 - tw : boxW + 2, textY = (m_height - th) / 2;
  const bool overText = x >= textX && x < textX + tw && y >= textY && y < textY + th;
  if (overBox || overText) state |= kButtonOverBox;
}

void CGUICheckBase::Click(intptr_t point) {
  // The value changes before the event is posted, so a receiver that reads it finds the new one.
  if (!(m_style & kCheckNoAutoCheck)) AutoCheck();
  (void)PostWidgetEvent(this, kEventClick, point, 1);
}

void CGUICheckBase::MouseDown(uint32_t button, int x, int y) {
  UpdateHot(x, y);
  if (button != 1) return;
  (void)SetWidgetCapture(this);
  if (state & kButtonOverBox) state |= kButtonPressed;
}

void CGUICheckBase::MouseUp(uint32_t button, int x, int y) {
  if (button != 1) return;
  (void)ReleaseWidgetCapture();
  UpdateHot(x, y);
  if (!(state & kButtonPressed)) return;
  state &= ~uint32_t{kButtonPressed};
  // UpdateHot above has judged the release point, so a release elsewhere ends the press without a
  // click.
  if (state & kButtonOverBox) Click(PackGUIPoint(x, y));
}

void CGUICheckBase::KeyUp(KeyCode code) {
  if (code != kKeySpace || !(state & kButtonKey)) return;
  state &= ~uint32_t{kButtonKey};
  Click(0);
}

void CGUICheckBase::DrawClient(int x, int y, const WidgetDrawInfo& d) {
  const uint32_t drawn = DrawnState(kButtonHot | kButtonOverBox);
  const int look = CheckLook(drawn, d.flags);
  const bool right = (m_style & kCheckBoxAtRight) != 0;
  auto box = [&] {
    if (m_style & kCheckPictureMode) {
      const int set = checked ? 0 : kUncheckedSet;
      const GUIPicture& p = picture[set + look].Present() ? picture[set + look] : picture[set];
      DrawGUIPicture(p, x + (m_width - p.Width()) / 2, y + (m_height - p.Height()) / 2, d.opacity);
      return;
    }
    // Each look has an unchecked and then a checked element. A checked radio button in the click
    // look is 91 + 2 * 2 + 1 = 96.
    const int element = elements_.firstBox + 2 * look + (checked ? 1 : 0);
    int ew = 0, eh = 0;
    GetSkinElementSize(m_skin, element, &ew, &eh);
    (void)DrawSkinImage(GetSkinImage(m_skin, element), right ? x + m_width - boxW : x, y + (m_height - eh) / 2,
                        GetSkinImageRect(m_skin, element), d.opacity);
  };
  auto text = [&] {
    if (GetTextLength() == 0) return;
    const FontHandle font =
        GetSkinFont(m_skin, look == kLookDisabled ? elements_.fontDisabled : elements_.font);
    const int area[4] = {right ? x : x + boxW + 2, y, m_width - boxW - 2, m_height};
    const int ty = y + (m_height - SkinFontHeight(font)) / 2;
    DrawWidgetText(font, area, right ? area[0] + area[2] : area[0], ty, right ? kAlignRight : kAlignLeft, GetText(),
                   d);
  };
  if (d.flags & kDraw3DPass) {
    text();
    box();
  } else {
    box();
    text();
  }
}

// ---- CHECKBOX ---------------------------------------------------------------------

CGUICheckBox::CGUICheckBox() : CGUICheckBase({kCheckBoxFirst, kCheckFont, kCheckFontDisabled}) {}
const char* CGUICheckBox::GetTypeName() { return "CHECKBOX"; }
void CGUICheckBox::AutoCheck() { checked = !checked; }

// ---- RADIOBUTTON ------------------------------------------------------------------

CGUIRadioButton::CGUIRadioButton() : CGUICheckBase({kRadioFirst, kRadioFont, kRadioFontDisabled}) {}
const char* CGUIRadioButton::GetTypeName() { return "RADIOBUTTON"; }
// Goes through the message so that the siblings of the group are unchecked too; setting the field
// alone would leave two checked.
void CGUIRadioButton::AutoCheck() { (void)HandleMessage(kCheckSetChecked, 1, 0); }

int CGUIRadioButton::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  const int answer = CGUICheckBase::HandleMessage(code, a, b);
  // Unchecking stops here, so the messages sent to the siblings below do not spread further.
  if (code != kCheckSetChecked || a == 0 || !m_parent) return answer;
  const uint32_t group = m_style & kRadioGroupMask;
  for (CGUIObject* s = m_parent->m_firstChild; s; s = s->m_next) {
    if (s == this || std::strcmp(s->GetTypeName(), "RADIOBUTTON") != 0) continue;
    // Bits 4..7 of the style are the group: 0x10 and 0x12 belong together, 0x10 and 0x20 do not.
    if ((s->m_style & kRadioGroupMask) == group) (void)s->HandleMessage(kCheckSetChecked, 0, 0);
  }
  return answer;
}

CGUIObject* MakeGUICheckBox() { return new (std::nothrow) CGUICheckBox(); }
CGUIObject* MakeGUIRadioButton() { return new (std::nothrow) CGUIRadioButton(); }
