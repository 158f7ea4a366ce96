// What LockImage gives back about a locked image or screen buffer: its
// size, depth, channel layout, pitch and the address of its first pixel.
//
// Rules: the record is filled by the driver's LockImage and stays valid
// until the matching UnlockImage. Masks, bit counts and shifts are 0 for
// palettised (8-bit) surfaces and for the alpha channel of display
// surfaces. The pixel address is a full pointer, not a 32-bit word.
#pragma once

#include <cstdint>

struct GFXLockInfo {
  uint32_t width;
  uint32_t height;
  uint32_t bits;
  uint32_t redMask, greenMask, blueMask, alphaMask;
  uint32_t redBits, redShift;
  uint32_t greenBits, greenShift;
  uint32_t blueBits, blueShift;
  uint32_t alphaBits, alphaShift;
  uint32_t pitch;  // bytes from one row to the next
  void* pixels;
};
