// Drawing the game does itself in locked screen buffers, for what image
// drawing cannot do: solid lines and rectangles, a stippled fill, a blend of
// two images, and random-pixel dissolves to the screen and to black.
//
// Rules: everything draws through the graphics driver table (lock, write
// pixels, unlock) on 15-, 16- and 32-bit buffers; other depths draw nothing.
// Lines and rectangles keep inside the clip rectangle and the locked buffer.
// InitColorTables must run once graphics is open, before the rest; it puts
// FreeColorTables on the shutdown list. Main thread only.
#pragma once

#include <cstdint>

#include "engine/graphics/driver_slots.h"
#include "engine/graphics/pixel_formats.h"

enum SoftwareDrawError : int32_t {
  kDrawBackBufferNotLocked = -1,  // InitColorTables
  kDrawBadDepth = -2,             // InitColorTables: not 15, 16 or 32 bits
  kDrawNoMemory = -1201,          // SetFillColor
  kDrawNoTileImage = -1202,       // SetFillColor
  kDrawEmptyRect = -1201,         // BlendSurfaces
  kDrawSurfaceNotLocked = -1202,  // BlendSurfaces
};

enum ColorChannel : int { kChannelRed = 0, kChannelGreen = 1, kChannelBlue = 2 };

// 0, or kDrawBackBufferNotLocked or kDrawBadDepth.
[[nodiscard]] int InitColorTables();
void FreeColorTables();

// 0, kDrawNoMemory or kDrawNoTileImage.
int SetFillColor(GFXColor color);
// A 50 % vertical-stripe stipple of the fill colour; right and bottom
// exclusive. Nothing before the first SetFillColor.
void FillRect(int left, int top, int right, int bottom);

void SetDrawColor(GFXColor color);
// Both ends included.
void DrawLine(int x1, int y1, int x2, int y2);
// The width x height pixels from column x and row y.
void DrawRect(int x, int y, int width, int height, int filled);
// All four edges inclusive.
void DrawRectEdges(const RECT* rect, int filled);

// destination = percent of A and the rest of B, channel by channel, over
// {left, top, right, bottom} (right and bottom exclusive) of each image (or
// screen buffer). 0, kDrawEmptyRect or kDrawSurfaceNotLocked.
int BlendSurfaces(ImageHandle destination, int left, int top, int right, int bottom, ImageHandle sourceA,
                  ImageHandle sourceB, int percent);

// Copies the back buffer to the screen in 16 random steps, then presents it.
void DissolveIn();
// Turns the screen below the console black in 16 random steps, then clears
// the back buffer and presents it.
void DissolveToBlack();

// For tests: entry [percent][value] of a channel table, already shifted to
// the channel's place in the back buffer; values run 0..255.
[[nodiscard]] uint32_t GetColorTableEntry(int channel, int percent, int value);
// The fill tile's image, -1 while none.
[[nodiscard]] ImageHandle GetFillTileImage();
