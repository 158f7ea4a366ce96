// What the sound subsystem needs from the application layer above it,
// handed in before the bank or the mixer opens, and what the video players
// need of graphics (which sits beside media and cannot be called from it),
// handed in before a video is drawn.
#pragma once

#include <cstdint>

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

// An image's size and pixel layout, as a player converts into it. The
// channel bit counts and shifts are 0 for palettised images.
struct MediaImageInfo {
  uint32_t width;
  uint32_t height;
  uint32_t bits;
  uint32_t redBits, redShift;
  uint32_t greenBits, greenShift;
  uint32_t blueBits, blueShift;
};

// The pixels of a locked image: its size, the first row's address, bytes
// per row.
struct MediaImageLock {
  uint32_t width;
  uint32_t height;
  void* pixels;
  uint32_t pitch;
};

// Graphics' handles of the screen buffers.
inline constexpr int kMediaFrontBuffer = 999999999;
inline constexpr int kMediaBackBuffer = 999999998;

// The graphics calls a player draws with; every entry may be null, and a
// missing one answers as closed graphics or a failed call.
struct MediaDrawImports {
  // 0 graphics closed, 1 DirectDraw, 2 OpenGL, 3 OpenGL inside a 2D block.
  int (*GetDisplayKind)();
  // 0, or negative when the image (or screen buffer) does not exist.
  int (*GetImageInfo)(int image, MediaImageInfo* out);
  // Locks for writing: 0, or negative when it cannot be locked.
  int (*LockImage)(int image, MediaImageLock* out);
  int (*UnlockImage)(int image);
  // All 256 display palette entries (red | green << 8 | blue << 16), set and
  // applied.
  int (*SetDisplayPalette)(const uint32_t entries[256]);
  // Where the window's client area lies on the front buffer.
  int (*GetClientOriginX)();
  int (*GetClientOriginY)();
};

// Copies the record; null forgets it.
void SetMediaDrawImports(const MediaDrawImports* imports);
// The drawing imports (entries null without them).
const MediaDrawImports& GetMediaDrawImports();
