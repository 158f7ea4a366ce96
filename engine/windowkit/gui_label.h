// CGUILabel ("LABEL"): a static text on a skinned background, optionally
// bordered or transparent, that reports clicks released over its client
// rectangle.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_object.h"

enum LabelStyle : uint32_t {
  kLabelTransparent = 0x2,  // no background, the transparent fonts
  kLabelCentred = 0x4,      // wins over kLabelRight
  kLabelRight = 0x8,
  kLabelBorder = kStyleBorder,
};

class CGUILabel : public CGUIObject {
 public:
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  int* GetClientRect(int out[4]) override;
  void GetMinSize(int* width, int* height) override;
  void DrawFrame(int x, int y, const WidgetDrawInfo& info) override;
  void DrawClient(int x, int y, const WidgetDrawInfo& info) override;
  int HitTest(int x, int y) override;
  void MouseEnter(uint32_t buttons, int x, int y) override;
  void MouseLeave() override;
  void MouseDown(uint32_t button, int x, int y) override;
  void MouseUp(uint32_t button, int x, int y) override;
  void MouseMove(uint32_t buttons, int x, int y) override;
  const char* GetTypeName() override;
  void ApplySkin() override;

  int32_t borderW = 0, borderH = 0;
  uint32_t state = 0;  // bit 0: the mouse is over the client rectangle

 private:
  bool InClient(int x, int y);
};

[[nodiscard]] CGUIObject* MakeGUILabel();
