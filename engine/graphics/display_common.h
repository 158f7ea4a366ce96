// What both display drivers do alike once a display is open: publish its
// pixel format to the front-end, and write a screenshot file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

// From the open display in GraphicsState (bits, channel masks and layout):
// the client origin, the 5-6-5 conversion table and the screen buffers'
// format answered by GetImageInfo. directDraw is 1 for the DirectDraw driver.
void PublishOpenedDisplay(int directDraw, int width, int height);

// Writes a bottom-up 24-bit BMP of width x height to file: the header, then
// each row as fillRow(y, row) leaves it (blue, green, red per pixel; the row
// is zeroed before each call, padded to four bytes). True when every byte
// was written; the file stays open.
[[nodiscard]] bool WriteBmp24(FILE* file, int width, int height, const std::function<void(int y, uint8_t* row)>& fillRow);
