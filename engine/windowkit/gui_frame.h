// CGUIFrame ("FRAME"): a titled group border that holds child widgets. The
// border runs through the middle of the title band and leaves a gap in its
// top edge for the title.
#pragma once

#include <cstdint>

#include "engine/windowkit/gui_object.h"

enum FrameStyle : uint32_t {
  kFrameTitleRight = 0x4,  // else centred
};

enum FrameCommand : int32_t {
  kFrameGetFont = 1,  // answers the font of "FRAME_FONT"
};

// Hit codes beside 0 and 1.
enum FrameHit : int { kFrameHitBorder = 14, kFrameHitBand = 15 };

class CGUIFrame : public CGUIObject {
 public:
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  int* GetClientRect(int out[4]) override;
  void GetMinSize(int* width, int* height) override;
  void DrawFrame(int x, int y, const WidgetDrawInfo& info) override;
  int HitTest(int x, int y) override;
  void MouseDown(uint32_t button, int x, int y) override;
  void MouseUp(uint32_t button, int x, int y) override;
  const char* GetTypeName() override;
  void ApplySkin() override;

  int32_t borderW = 0, borderH = 0;
  int32_t band = 0;  // the title band's height
};

[[nodiscard]] CGUIObject* MakeGUIFrame();
