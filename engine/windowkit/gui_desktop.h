// CGUIDesktop: the root of the widget tree, as large as the screen. It is
// made by InitGUI and lives until ShutdownGUI; it is never registered.
#pragma once

#include "engine/windowkit/gui_object.h"

class CGUIDesktop : public CGUIObject {
 public:
  int HandleMessage(int32_t code, intptr_t a, intptr_t b) override;
  // At least the screen's size.
  void GetMinSize(int* width, int* height) override;
  const char* GetTypeName() override { return "DESKTOP"; }
};
