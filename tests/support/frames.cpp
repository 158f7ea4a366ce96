/*
 * Turns a presented frame or a BMP file into an RgbPicture and compares pictures for gtest. Both
 * sources yield 0x00RRGGBB pixels with the top row first, so one comparison serves them, and both
 * signal failure with an empty picture, which the comparisons report as a failure of its own. The
 * picture-to-picture comparison runs through the rule-based one, while PixelsAre checks only the
 * points it is given.
 */
#include "tests/support/frames.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/hostctl.h"

namespace {

std::string Hex(uint32_t rgb) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%06X", rgb);
  return text;
}

// Reads four bytes, lowest first; the caller must have checked that at + 3 is inside b.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

RgbPicture PresentedFrame() {
  const uint32_t* pixels = nullptr;
  int width = 0, height = 0;
  RgbPicture picture;
  if (!HostGetPresentedFrame(&pixels, &width, &height, nullptr) || pixels == nullptr) return picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
  return picture;
}

uint32_t PresentedFrameCount() {
  uint32_t count = 0;
  HostGetPresentedFrame(nullptr, nullptr, nullptr, &count);
  return count;
}

RgbPicture ReadBmpPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> b(std::istreambuf_iterator<char>(in), {});
  RgbPicture picture;
  // The fixed headers take 54 bytes, and the bit depth at offset 28 must be 24.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24 || b[29] != 0) return picture;
  const uint32_t offset = Le32(b, 10);
  const int32_t width = int32_t(Le32(b, 18)), height = int32_t(Le32(b, 22));
  // A negative height, which marks a top-down BMP, is refused here too.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return picture;
  // Rows are padded to a multiple of 4 bytes: a width of 3 needs 9 bytes and takes 12.
  const size_t pitch = (size_t(width) * 3 + 3) & ~size_t(3);
  // Counts the whole rows present, so no read below leaves the file: at a pitch of 12, 30 bytes
  // hold 2 rows, too few for a height of 3.
  if (offset > b.size() || (b.size() - offset) / pitch < size_t(height)) return picture;
  picture = RgbPicture(width, height, 0);
  for (int y = 0; y < height; ++y) {
    // The file stores the bottom row first, so y = 0 reads its last row.
    const uint8_t* row = b.data() + offset + size_t(height - 1 - y) * pitch;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = row + size_t(x) * 3;
      picture.At(x, y) = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  return picture;
}

uint32_t Shown565(uint16_t value) {
  // Repeating the top bits makes full scale reach 255: red 31 gives 248 | 7 = 255, and red 16
  // gives 128 | 4 = 132.
  const uint32_t r = (value >> 11) & 31, g = (value >> 5) & 63, b = value & 31;
  return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

testing::AssertionResult PictureMatches(const RgbPicture& actual, int width, int height, const PixelRule& rule) {
  if (actual.Empty()) return testing::AssertionFailure() << "there is no picture (nothing presented or read)";
  if (actual.width != width || actual.height != height)
    return testing::AssertionFailure() << "the picture is " << actual.width << " x " << actual.height << ", expected "
                                       << width << " x " << height;
  long differing = 0;
  int firstX = 0, firstY = 0;
  uint32_t firstActual = 0, firstExpected = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::optional<uint32_t> want = rule(x, y);
      if (!want || *want == actual.At(x, y)) continue;
      // Keeps the first difference in row order for the message, while the count goes on.
      if (differing++ == 0) {
        firstX = x;
        firstY = y;
        firstActual = actual.At(x, y);
        firstExpected = *want;
      }
    }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "pixel (" << firstX << ", " << firstY << ") is " << Hex(firstActual)
                                     << ", expected " << Hex(firstExpected) << "; " << differing
                                     << " pixel(s) differ in all";
}

testing::AssertionResult PictureMatches(const RgbPicture& actual, const RgbPicture& expected) {
  return PictureMatches(actual, expected.width, expected.height,
                        [&](int x, int y) -> std::optional<uint32_t> { return expected.At(x, y); });
}

testing::AssertionResult PixelsAre(const RgbPicture& actual, const std::vector<ExpectedPixel>& pixels) {
  if (actual.Empty()) return testing::AssertionFailure() << "there is no picture (nothing presented or read)";
  const ExpectedPixel* first = nullptr;
  long differing = 0;
  for (const ExpectedPixel& p : pixels) {
    if (p.x < 0 || p.y < 0 || p.x >= actual.width || p.y >= actual.height)
      return testing::AssertionFailure() << "pixel (" << p.x << ", " << p.y << ") is outside the " << actual.width
                                         << " x " << actual.height << " picture";
    // The count rises only for a pixel that differs, and first points into the caller's list,
    // which outlives its use below.
    if (actual.At(p.x, p.y) != p.rgb && differing++ == 0) first = &p;
  }
  if (first == nullptr) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "pixel (" << first->x << ", " << first->y << ") is "
                                     << Hex(actual.At(first->x, first->y)) << ", expected " << Hex(first->rgb) << "; "
                                     << differing << " of the " << pixels.size() << " listed pixels differ";
}
