// An RGBA drawing surface for the sample pictures, with the few shapes the
// art needs. Every shape is anti-aliased by 4 x 4 supersampling in integer
// or plain double arithmetic, so the same recipe gives the same bytes on
// every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31 (as GFXColor).
using Rgba = uint32_t;

constexpr Rgba MakeRgba(int r, int g, int b, int a = 255) {
  return uint32_t(r & 0xFF) | uint32_t(g & 0xFF) << 8 | uint32_t(b & 0xFF) << 16 | uint32_t(a & 0xFF) << 24;
}
inline int RedOf(Rgba c) { return int(c & 0xFF); }
inline int GreenOf(Rgba c) { return int(c >> 8 & 0xFF); }
inline int BlueOf(Rgba c) { return int(c >> 16 & 0xFF); }
inline int AlphaOf(Rgba c) { return int(c >> 24); }
// a mixed towards b by t/256.
Rgba MixRgba(Rgba a, Rgba b, int t);
Rgba WithAlpha(Rgba c, int alpha);
// Lighter (amount > 0) or darker (amount < 0), amount in 1/256.
Rgba Shade(Rgba c, int amount);

struct Point {
  double x, y;
};

class Canvas {
 public:
  Canvas() = default;
  Canvas(int width, int height, Rgba fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  Rgba At(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
  void Set(int x, int y, Rgba c) { pixels_[size_t(y) * width_ + x] = c; }
  // Source-over blending of c, its alpha scaled by coverage/16.
  void Blend(int x, int y, Rgba c, int coverage = 16);

  void Fill(Rgba c);
  void FillRect(int x, int y, int w, int h, Rgba c);
  void VerticalGradient(int y0, int y1, Rgba top, Rgba bottom);
  void FillEllipse(double cx, double cy, double rx, double ry, Rgba c);
  void FillRoundRect(double x, double y, double w, double h, double radius, Rgba c);
  // Even-odd fill of a closed polygon.
  void FillPolygon(const std::vector<Point>& points, Rgba c);
  void Line(double x0, double y0, double x1, double y1, double width, Rgba c);
  // A puffy cloud of overlapping circles.
  void Cloud(double cx, double cy, double size, Rgba c);
  // Blends another canvas at (x, y).
  void Draw(const Canvas& other, int x, int y);

 private:
  template <class Inside>
  void FillShape(double x0, double y0, double x1, double y1, Rgba c, Inside inside);

  int width_ = 0, height_ = 0;
  std::vector<Rgba> pixels_;
};
