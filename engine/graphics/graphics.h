// The graphics front-end: opening and closing graphics by driver kind, the
// display state and its queries, the clip rectangle, colour packing, gamma
// and "gfx_gamma", the restore-callback list, the glyph hook, the window
// placement both drivers share and the graphics window hook.
//
// Rules of this interface:
// - Graphics is closed (the null driver in the table, GraphicsState zeroed)
//   until InitGraphics opens a driver, and again after ShutdownGraphics. A
//   failed open always leaves it closed.
// - A driver's open clears GraphicsState, fills it and the table, installs
//   its hooks and calls OpenGraphicsFrontEnd once its display object exists;
//   its Close hook calls ReleaseImageAndFontTables and CloseGraphicsFrontEnd.
// - Every failing operation leaves its GraphicsError (graphics_errors.h) as
//   the graphics last error (driver_table.h).
// - The glyph hook lies outside the state: opening and closing keep it.
// - Main thread only.
#pragma once

#include <cstdint>

#include "engine/base/console_vars.h"
#include "engine/graphics/driver_table.h"
#include "engine/graphics/pixel_formats.h"
#include "platform/win32.h"

// InitGraphics kinds.
enum GraphicsKind : int { kGraphicsDirectDraw = 1, kGraphicsOpenGL = 2 };

// InitGraphics flags.
enum GraphicsFlags : uint32_t {
  GFXWindowed = 1,         // a window on the desktop
  GFXNoStencil = 2,        // OpenGL: 32-bit depth, no stencil buffer
  GFXSystemBackBuffer = 4  // DirectDraw: back buffer in system memory, copied to present
};

typedef int (*RestoreCallback)(void* data);

struct RestoreCallbackEntry {
  RestoreCallback callback;
  void* data;
};

// 1 skips the glyph, 2 advances past it without drawing, anything else draws.
// Called once more after each text with character 0 and a null rectangle.
typedef int (*GlyphDrawCallback)(int character, const RECT* glyph, void* data);

struct GlyphDrawHook {
  GlyphDrawCallback callback;
  void* data;
};

extern struct GlyphDrawHook GlyphDrawHook;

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

// 0, or a GraphicsError: kGraphicsBadArgument for an unknown kind,
// kGraphicsAlreadyOpen (the open driver stays), or the driver's own open
// failure.
[[nodiscard]] int InitGraphics(int kind, int width, int height, int bits, uint32_t flags);
// Last error kGraphicsNotOpen when not open, else 0.
void ShutdownGraphics();

[[nodiscard]] int GetScreenWidth();
[[nodiscard]] int GetScreenHeight();
[[nodiscard]] int GetScreenBits();
[[nodiscard]] int GetClientOriginX();
[[nodiscard]] int GetClientOriginY();
// 0 closed, 1 DirectDraw, 2 OpenGL, 3 OpenGL inside a 2D block.
[[nodiscard]] int GetDisplayKind();
[[nodiscard]] int IsWindowed();
[[nodiscard]] int IsDisplayActive();
[[nodiscard]] uint32_t GetFrameCount();

// Each out pointer may be null; 0.
int GetClipRect(int* x, int* y, int* width, int* height);
// 0, or kGraphicsBadArgument for a negative width or height (the rectangle
// then stays).
int SetClipRect(int x, int y, int width, int height);
void ClampRectToScreen(int* x, int* y, int* width, int* height);
void ClampRectToDesktop(int* x, int* y, int* width, int* height);

[[nodiscard]] uint32_t PackColor(GFXColor color, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                                 uint32_t alphaMask);
// Shift 31 and bits 0 for a zero mask; each count stops at 31.
void GetMaskBitsAndShift(uint32_t mask, int* bits, int* shift);

// Clamped to 0.1 .. 20.0 and given to the SetGamma hook; 0, or
// kGraphicsNotOpen.
int ApplyGamma(float gamma);
// ApplyGamma, and the value kept in "gfx_gamma" when it succeeded.
int SetDisplayGamma(float gamma);
// "gfx_gamma", or 1.0 when it is not registered.
[[nodiscard]] float GetDisplayGamma();
// The change callback of "gfx_gamma": -1 refuses the value.
int GammaVariableChanged(ConsoleVariable* node, void* user);

// 0, kGraphicsNotOpen, or kGraphicsNoMemory (the list then stays as it was).
[[nodiscard]] int AddRestoreCallback(RestoreCallback callback, void* data);
void RemoveRestoreCallback(RestoreCallback callback);

int SetGlyphDrawHook(GlyphDrawCallback callback, void* data);

LRESULT GraphicsWindowHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int* continueFlag);
void SetDisplayActiveState(int active, int minimised);
void NotifyWindowMoved();

// The drivers' shared steps. OpenGraphicsFrontEnd reads the size and the
// windowed flag from GraphicsState; 0 or kGraphicsNoMemory.
[[nodiscard]] int OpenGraphicsFrontEnd();
void CloseGraphicsFrontEnd();
void ReleaseImageAndFontTables();
void ApplyWindowStyle();
void UpdateClientOrigin();

// The drivers' opens (ddraw_open.cpp, gl_open.cpp): 0 or a GraphicsError,
// with graphics closed again after a failure.
[[nodiscard]] int OpenDirectDrawDriver(int width, int height, int bits, uint32_t flags);
[[nodiscard]] int OpenOpenGLDriver(int width, int height, int bits, uint32_t flags);
