// CGUIDesktop ("DESKTOP"): the root of the widget tree, as large as the
// screen, with no frame but an optional menu bar along its top. It is made
// by InitGUI and lives until ShutdownGUI; it is never registered. Of the
// window commands it takes only those of the menu bar (4 to 9 and the menu
// messages); minimise, maximise and restore answer -1.
#pragma once

#include "engine/windowkit/gui_window.h"

class CGUIDesktop : public CGUIWindow {
 public:
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  int* GetClientRect(int out[4]) override;
  // The screen's size.
  void GetMinSize(int* width, int* height) override;
  void DrawFrame(int x, int y, const WidgetDrawInfo& info) override;
  void DrawClient(int, int, const WidgetDrawInfo&) override {}
  int HitTest(int x, int y) override;
  void FrameMouseEnter(uint32_t, int, int) override {}
  void FrameMouseLeave() override {}
  void FrameMouseDown(uint32_t button, int x, int y) override;
  void FrameMouseUp(uint32_t, int, int) override {}
  void FrameMouseMove(uint32_t, int, int) override {}
  void MouseDown(uint32_t button, int x, int y) override;
  const char* GetTypeName() override { return "DESKTOP"; }
  void Animate() override {}
  void ApplySkin() override { menuBar.ApplySkin(); }

  uint32_t lastClientPressTick = 0;
  int32_t clientPressed = 0;
};
