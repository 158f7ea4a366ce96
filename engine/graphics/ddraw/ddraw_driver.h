// The DirectDraw driver's private state, shared by its display side
// (ddraw_display.cpp: open, close, clear, restore, flip, screenshot, gamma,
// hooks) and its image side (ddraw_images.cpp and the palette slots).
//
// Rules of this interface:
// - DDState is zeroed by the open and again by the close; every pointer in it
//   is null while graphics is closed or open with another driver.
// - The back buffer is where every draw goes; the primary is the screen.
//   In the flipping chain the back buffer is the primary's attached surface
//   (released with the primary); otherwise it is a system-memory surface.
// - The stretch tables are owned by the image side but freed by the close:
//   allocate them with std::malloc/std::realloc.
// - Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/pixel_formats.h"
#include "platform/directdraw.h"
#include "platform/win32.h"

struct DirectDrawDriverState {
  void* library;  // "DDRAW.DLL"
  IDirectDraw7* directDraw;
  IDirectDrawSurface7* primary;
  IDirectDrawSurface7* back;
  int32_t frontLocked, backLocked;  // 1 while LockImage holds the buffer
  int32_t flipChain;                // 1: the primary flips with its attached back buffer
  IDirectDrawPalette* palette;      // 8-bit displays only
  PALETTEENTRY paletteEntries[256];
  DDCAPS caps;
  IDirectDrawGammaControl* gammaControl;
  // Stretched drawing's column and row index tables (std::malloc'd).
  int32_t* stretchColumns;
  int32_t stretchColumnCapacity;
  int32_t* stretchRows;
  int32_t stretchRowCapacity;
};

extern DirectDrawDriverState DDState;

// The image side's slots (4 to 36) and the render-state slots 213 and 214
// when it has its own; defined in ddraw_images.cpp, called by the open after
// the display side assigned its own slots.
void FillDirectDrawImageSlots(struct GraphicsDriverTable& table);

// The pixel value of a GFXColor on a surface: at 8 bits or fewer the colour
// itself (a palette index), above PackColor with the surface's masks; 0 when
// the surface description cannot be read. Defined in ddraw_display.cpp.
[[nodiscard]] uint32_t ColorToSurfacePixel(IDirectDrawSurface7* surface, GFXColor color);

// The hooks (ddraw_display.cpp).
void CloseDirectDrawDriver();
void SetDirectDrawGamma(float gamma);
void ActivateDirectDrawDriver(int visible);
void DirectDrawWindowMoved();

// The display side's slots, for tests and for the image side's restore.
int DDClearScreen(GFXColor color);
int DDRestoreScreen();
int DDFlipScreen();
int DDSaveScreenshot(const char* fileName);
// The clip rectangle as render state (mask bit 10): 4 or 20 bytes, the
// count needed whatever bufferSize is; nothing is written unless it fits.
int DDSaveRenderState(void* buffer, size_t bufferSize, uint32_t mask);
int DDRestoreRenderState(const void* block);
