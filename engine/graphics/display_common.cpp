/*
 * Passes the format of a newly opened display on to the code that converts and describes pixels,
 * and writes 24-bit BMP files row by row. Publishing reads the shared GraphicsState, so the driver
 * must have filled in its depth, masks and layout beforehand. The BMP writer keeps no state: it
 * asks a callback for each row and stops at the first short write.
 */
#include "engine/graphics/display_common.h"

#include <cstring>
#include <vector>

#include "engine/graphics/graphics.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/pixel_formats.h"

namespace {

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Writes the low byte first whatever the host's byte order, as BMP requires: 54 becomes 36 00 00
// 00 in hexadecimal.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void PublishOpenedDisplay(int directDraw, int width, int height) {
  const GraphicsStateRecord& g = GraphicsState;
  UpdateClientOrigin();
  GFXDisplayDescription display{};
  display.directDraw = directDraw;
  display.bits = g.bits;
  display.described = 1;
  display.layout = g.channelLayout;
  BuildRGB565Table(display);
  GFXScreenFormat screen;
  screen.width = width;
  screen.height = height;
  screen.bits = g.bits;
  for (int i = 0; i < 4; ++i) screen.channelMasks[i] = g.channelMasks[i];
  screen.layout = g.channelLayout;
  SetScreenBufferFormat(screen);
}

bool WriteBmp24(FILE* file, int width, int height, const std::function<void(int y, uint8_t* row)>& fillRow) {
  if (width < 0 || height < 0) return false;
  // Rounds up to a multiple of four: a width of 53 needs 159 bytes and gets 160. A width of 0
  // gives 0, and the file is then just the header.
  const size_t rowBytes = (size_t(width) * 3 + 3) & ~size_t(3);
  const uint32_t imageBytes = uint32_t(rowBytes * size_t(height));
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  PutU32(header + 2, 54 + imageBytes);
  PutU32(header + 10, 54);
  PutU32(header + 14, 40);
  PutU32(header + 18, uint32_t(width));
  // A positive height tells readers that the bottom row comes first, which is why the loop below
  // runs from height - 1 down to 0.
  PutU32(header + 22, uint32_t(height));
  PutU16(header + 26, 1);
  PutU16(header + 28, 24);
  PutU32(header + 34, imageBytes);
  // The row buffer follows the width, so no display is too wide for it.
  std::vector<uint8_t> row(rowBytes ? rowBytes : 1, 0);
  bool ok = std::fwrite(header, 1, sizeof header, file) == sizeof header;
  for (int y = height - 1; ok && y >= 0; --y) {
    std::memset(row.data(), 0, row.size());
    fillRow(y, row.data());
    ok = std::fwrite(row.data(), 1, rowBytes, file) == rowBytes;
  }
  return ok;
}
