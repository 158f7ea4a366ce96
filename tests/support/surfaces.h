// Off-screen DirectDraw surfaces for tests: made plain in the display's
// format, optionally filled with 16-bit pixels through a lock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/directdraw.h"

// A width x height off-screen surface of dd (system memory unless memory
// says DDSCAPS_VIDEOMEMORY); null, with the failure reported, when it
// cannot be made.
IDirectDrawSurface7* MakeOffscreenSurface(IDirectDraw7* dd, int width, int height,
                                          DWORD memory = DDSCAPS_SYSTEMMEMORY);
// The same, with 16-bit pixels (rows top first, width per row) written in.
IDirectDrawSurface7* MakeOffscreenSurface(IDirectDraw7* dd, int width, int height,
                                          const std::vector<uint16_t>& pixels, DWORD memory = DDSCAPS_SYSTEMMEMORY);
// Writes 16-bit pixels, rows of width top first, through a lock that honours
// the pitch.
testing::AssertionResult WriteSurface16(IDirectDrawSurface7* surface, int width, const std::vector<uint16_t>& pixels);
