// The push buttons: CGUIButton ("BUTTON", a skinned border and background
// with a text, or in picture mode up to four state pictures) and
// CGUIPicButton ("PICBUTTON", a skinned button showing one of two
// pictures), over the hover, press and key state that they share with the
// check boxes and radio buttons (gui_button_check.h).
//
// Rules of these classes:
// - A click (event 1, b = 1) follows a press made while hot, wherever the
//   button is released (a: the packed release point), or a Space key
//   pressed and released while the widget has the focus (a = 0).
// - The arrow keys move the focus to the previous or next sibling.
// - The focus counts as hover in the looks.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_button_skin.h"
#include "engine/windowkit/gui_object.h"

// State bits of the button family.
enum ButtonStateBit : uint32_t {
  kButtonHot = 1,      // the mouse is over the active area
  kButtonPressed = 2,  // button 1 went down while hot
  kButtonKey = 4,      // Space went down while focused
  kButtonOverBox = 8,  // check box and radio button: over the box or the text
};

// Button style bits.
constexpr uint32_t kButtonPictureMode = 0x1;
constexpr uint32_t kButtonBorder = kStyleBorder;

// PicButton style bits.
constexpr uint32_t kPicButtonBorder = kStyleBorder;

enum ButtonCommand : int32_t {
  kButtonSetNormalPicture = 1,  // a: image (negative: none), b: int[4] {l, t, r, b} or 0
  kButtonSetOverPicture = 2,
  kButtonSetClickPicture = 3,
  kButtonSetDisabledPicture = 4,
  kButtonGetFont = 5,  // answers the font of "BUTTON_FONT"
};

enum PicButtonCommand : int32_t {
  kPicButtonSetPicture = 1,  // the enabled look
  kPicButtonSetDisabledPicture = 2,
};

// Skin parts GetSkinElement answers for beside the keypad border parts 1..9.
enum ButtonSkinPart : int { kButtonSkinBackground = 100, kButtonSkinFont = 1001 };

// The shared keys, focus loss and hover state.
class CGUIButtonBase : public CGUIObject {
 public:
  void MouseEnter(uint32_t buttons, int x, int y) override;
  void MouseLeave() override;
  void MouseMove(uint32_t buttons, int x, int y) override;
  void KeyDown(KeyCode code) override;
  void KeyPress(int character) override;
  void LostFocus() override;

  uint32_t state = 0;

 protected:
  // Sets the hover bits for a client point.
  virtual void UpdateHot(int x, int y) = 0;
  // The state word as drawn: the focus counts as hover (focusBits) unless
  // pressed.
  [[nodiscard]] uint32_t DrawnState(uint32_t focusBits);
  // Normal, over or click by the BUTTON and PICBUTTON rule, or disabled.
  [[nodiscard]] static int PushLook(uint32_t drawn, uint32_t flags);
};

// BUTTON and PICBUTTON: a press captures the mouse, and a release or the
// Space key's release clicks.
class CGUIPushButtonBase : public CGUIButtonBase {
 public:
  void MouseDown(uint32_t button, int x, int y) override;
  void MouseUp(uint32_t button, int x, int y) override;
  void KeyUp(KeyCode code) override;
};

class CGUIButton : public CGUIPushButtonBase {
 public:
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  void GetMinSize(int* width, int* height) override;
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override;
  const char* GetTypeName() override;
  void ApplySkin() override;
  int GetSkinElement(int part, uint32_t flags, int state) override;

  int32_t borderW = 0, borderH = 0;
  GUIPicture picture[4];  // ButtonLook order: normal, over, click, disabled

 protected:
  void UpdateHot(int x, int y) override;
};

class CGUIPicButton : public CGUIPushButtonBase {
 public:
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  void GetMinSize(int* width, int* height) override;
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override;
  const char* GetTypeName() override;
  void ApplySkin() override;

  int32_t borderW = 0, borderH = 0;
  GUIPicture picture[2];  // enabled, disabled

 protected:
  void UpdateHot(int x, int y) override;
};

// The element of BUTTON's skin table (also PICBUTTON's): border pieces and
// background by look, or the font element for kButtonSkinFont; -1 else.
[[nodiscard]] int ButtonSkinElement(int part, uint32_t flags, int state);

[[nodiscard]] CGUIObject* MakeGUIButton();
[[nodiscard]] CGUIObject* MakeGUIPicButton();
