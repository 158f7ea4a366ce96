// Pictures for tests of what reaches the screen: the frame the DirectDraw
// primary last presented, or a captured 24-bit BMP, compared with an
// expected picture or a pixel rule. A failed comparison names the first
// pixel that differs, its coordinates and both colours, and how many differ.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// 0x00RRGGBB pixels, top row first.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;

  RgbPicture() = default;
  RgbPicture(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
  bool Empty() const { return pixels.empty(); }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  uint32_t& At(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The last frame shown on the DirectDraw primary; empty before the first.
RgbPicture PresentedFrame();
// The number of frames shown so far.
uint32_t PresentedFrameCount();
// A 24-bit bottom-up BMP as frame capture and screenshots write it; empty
// when the file is missing or not such a BMP.
RgbPicture ReadBmpPicture(const std::string& path);

// What the presenter shows for a 5-6-5 pixel: each channel widened by
// repeating its top bits.
uint32_t Shown565(uint16_t value);

// The colour a pixel must have; nullopt when any colour will do.
using PixelRule = std::function<std::optional<uint32_t>(int x, int y)>;

// Same size and every pixel the same.
testing::AssertionResult PictureMatches(const RgbPicture& actual, const RgbPicture& expected);
// width x height, and every pixel as the rule says.
testing::AssertionResult PictureMatches(const RgbPicture& actual, int width, int height, const PixelRule& rule);

struct ExpectedPixel {
  int x, y;
  uint32_t rgb;
};
// The listed pixels only (each must lie inside the picture).
testing::AssertionResult PixelsAre(const RgbPicture& actual, const std::vector<ExpectedPixel>& pixels);
