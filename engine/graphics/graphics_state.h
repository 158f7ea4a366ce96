// The graphics front-end's state record, shared by the front-end, the
// drivers and the font module, and the window the program handed in. Not for
// use outside engine/graphics: other code asks the queries in graphics.h.
#pragma once

#include <cstdint>

#include "engine/base/console_vars.h"
#include "engine/graphics/graphics.h"
#include "engine/graphics/pixel_formats.h"
#include "platform/win32.h"

struct RestoreCallbackEntry {
  RestoreCallback callback;
  void* data;
};

struct GraphicsStateRecord {
  int32_t open;
  int32_t bits, width, height;
  int32_t windowed;     // flags bit 0 as finally used
  int32_t openGL;       // 1 for the OpenGL driver
  int32_t mode2D;       // 1 between Begin2D and End2D
  int32_t active, minimised;
  uint32_t driverFlags;  // InitGraphics flags as finally used
  int32_t clientOriginX, clientOriginY;
  RECT clip;  // right and bottom exclusive
  ConsoleVariable* gammaVariable;
  uint16_t desktopGammaRamp[3][256];
  int32_t desktopGammaSaved;  // 1 when the open read the ramp above
  int32_t frontEndOpen;       // 1 from OpenGraphicsFrontEnd to CloseGraphicsFrontEnd
  RestoreCallbackEntry* restoreCallbacks;
  int32_t restoreCapacity;
  uint32_t frameCounter;
  uint32_t channelMasks[4];  // red, green, blue, alpha of the display pixels
  GFXChannelLayout channelLayout;
};

extern struct GraphicsStateRecord GraphicsState;

// The display's window from the imports, asked afresh each time because the
// program may destroy its window before graphics closes; null without one.
HWND GetGraphicsWindow();
