// CGUICheckBox ("CHECKBOX") and CGUIRadioButton ("RADIOBUTTON"): a box
// (skinned, or one of eight pictures in picture mode) beside a text.
//
// Rules of these classes:
// - Only a press and a release over the box or the text (or the solid
//   part of the picture) click: released elsewhere nothing changes and no
//   click is posted. Space clicks with a = 0.
// - Unless kCheckNoAutoCheck, a click toggles a check box and checks a
//   radio button; checking a radio button unchecks the RADIOBUTTON siblings
//   of its group (style & kRadioGroupMask) without raising their events.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_button.h"

enum CheckStyle : uint32_t {
  kCheckPictureMode = 0x1,
  kCheckBoxAtRight = 0x2,   // and the text right-aligned
  kCheckNoAutoCheck = 0x4,  // clicks leave checked alone
  kRadioGroupMask = 0xF0,
};

enum CheckCommand : int32_t {
  kCheckSetChecked = 1,  // a != 0
  kCheckGetChecked = 2,
  kCheckSetCheckedPicture = 3,    // 3..6: normal, over, click, disabled
  kCheckSetUncheckedPicture = 7,  // 7..10
  kCheckGetFont = 11,
};

class CGUICheckBase : public CGUIButtonBase {
 public:
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  void GetMinSize(int* width, int* height) override;
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override;
  void MouseDown(uint32_t button, int x, int y) override;
  void MouseUp(uint32_t button, int x, int y) override;
  void KeyUp(KeyCode code) override;
  void ApplySkin() override;

  int32_t boxW = 0, boxH = 0;
  int32_t checked = 0;
  GUIPicture picture[8];  // checked normal, over, click, disabled; then unchecked

 protected:
  // The class's skin: the first of its eight box elements and its fonts.
  struct Elements {
    int firstBox, font, fontDisabled;
  };
  explicit CGUICheckBase(const Elements& elements) : elements_(elements) {}
  void UpdateHot(int x, int y) override;
  // What a click does to checked.
  virtual void AutoCheck() = 0;

 private:
  void Click(intptr_t point);
  Elements elements_;
};

class CGUICheckBox : public CGUICheckBase {
 public:
  CGUICheckBox();
  const char* GetTypeName() override;

 protected:
  void AutoCheck() override;
};

class CGUIRadioButton : public CGUICheckBase {
 public:
  CGUIRadioButton();
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  const char* GetTypeName() override;

 protected:
  void AutoCheck() override;
};

[[nodiscard]] CGUIObject* MakeGUICheckBox();
[[nodiscard]] CGUIObject* MakeGUIRadioButton();
