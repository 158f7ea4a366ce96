#include "engine/windowkit/gui_desktop.h"

#include "engine/graphics/graphics.h"

int CGUIDesktop::HandleMessage(int32_t code, intptr_t a, intptr_t b) {
  // No menu bar yet: no item lies anywhere.
  if (code == kMessageMenuBarItemAt || code == kMessageMenuBarItemRect) return -1;
  return DefaultMessageResult(code, a, b);
}

void CGUIDesktop::GetMinSize(int* width, int* height) {
  *width = GetScreenWidth();
  *height = GetScreenHeight();
}
