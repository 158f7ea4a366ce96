// The graphics front-end: opening and closing graphics by driver kind, the
// display state and its queries, the clip rectangle, colour packing, gamma
// and "gfx_gamma", the restore-callback list, the glyph hook, the window
// placement both drivers share and the graphics window hook.
//
// Rules of this interface:
// - Graphics sits below the application layer and never calls it. What it
//   needs from the program (the window the display lives in, whether the
//   program is active, whom to tell when the screen changes) is handed in
//   with SetGraphicsImports before InitGraphics; the application layer does
//   that when it pre-initialises, a test with its own window. Without
//   imports graphics has no window, counts the program as active and tells
//   no one.
// - Graphics is closed (the null driver in the table, its state zeroed)
//   until InitGraphics opens a driver, and again after ShutdownGraphics. A
//   failed open always leaves it closed.
// - A driver's open clears the state (graphics_state.h, inside this
//   folder), fills it and the table, installs its hooks and calls
//   OpenGraphicsFrontEnd once its display object exists; its Close hook
//   calls ReleaseImageAndFontTables and CloseGraphicsFrontEnd.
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

// 1 skips the glyph, 2 advances past it without drawing, anything else draws.
// Called once more after each text with character 0 and a null rectangle.
typedef int (*GlyphDrawCallback)(int character, const RECT* glyph, void* data);

struct GlyphDrawHook {
  GlyphDrawCallback callback;
  void* data;
};

extern struct GlyphDrawHook GlyphDrawHook;

// What graphics asks of the program that opens it; every entry may be null.
struct GraphicsImports {
  // The window the display lives in; asked whenever graphics uses it.
  HWND (*GetWindow)();
  // 1 while the program has the user (active and not minimised).
  int (*IsProgramActive)();
  // After each successful open: the screen's size and 1 for a window on the
  // desktop; after each close: 0 x 0.
  void (*ScreenChanged)(int width, int height, int windowed);
};

// Keeps a copy of the record; null forgets every entry.
void SetGraphicsImports(const GraphicsImports* imports);
// Who keeps the program's error text, for a failure of graphics that ends
// the program (the OpenGL display mode lost on activation); null: no one.
// Kept apart from the imports, like them until changed.
typedef int32_t (*GraphicsErrorReporter)(int32_t code, const char* format, ...);
void SetGraphicsErrorReporter(GraphicsErrorReporter reporter);
// Hands the text to the reporter when there is one.
void ReportGraphicsError(int32_t code, const char* text);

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
// Open, and the program active by the imports' query.
[[nodiscard]] int IsDisplayActive();
[[nodiscard]] uint32_t GetFrameCount();
// How many times graphics has been opened in this run.
[[nodiscard]] uint32_t GetGraphicsOpenCount();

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
// windowed flag from the state; 0 or kGraphicsNoMemory.
[[nodiscard]] int OpenGraphicsFrontEnd();
void CloseGraphicsFrontEnd();
void ReleaseImageAndFontTables();
void ApplyWindowStyle();
void UpdateClientOrigin();

// The drivers' opens (ddraw_open.cpp, gl_open.cpp): 0 or a GraphicsError,
// with graphics closed again after a failure.
[[nodiscard]] int OpenDirectDrawDriver(int width, int height, int bits, uint32_t flags);
[[nodiscard]] int OpenOpenGLDriver(int width, int height, int bits, uint32_t flags);
