// The application state shared by the framework's own modules (start-up,
// main window, message pump). Other modules use the getters of app.h.
#pragma once

#include <cstdint>

#include "engine/app/message_hooks.h"
#include "platform/win32.h"

struct AppStateRecord {
  int32_t ExitCode;
  char ErrorText[512];
  int32_t StartingUp;
  int32_t ExitInProgress;
  int32_t QuitReceived;
  int32_t AppActive;
  int32_t AppMinimised;
  ATOM InstanceAtom;
  PALETTEENTRY SavedSystemPalette[256];
  char ModuleDirectory[768];
  char AppCommandLine[1024];
  HINSTANCE AppInstance;
  HWND MainWindow;
  char WindowClassName[64];
  MessageHookListRecord* MessageHookList;
};

extern AppStateRecord App;
