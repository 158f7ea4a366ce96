// What the sound subsystem needs from the application layer above it,
// handed in before the bank or the mixer opens.
#pragma once

#include "platform/win32.h"

struct MediaImports {
  // The main window: the sound object's cooperative level and the mixer's
  // change messages use it. May give null (no window yet).
  HWND (*GetMainWindow)();
};

// Copies the record; null forgets it.
void SetMediaImports(const MediaImports* imports);
// The main window through the imports, or null without them.
HWND GetMediaMainWindow();
