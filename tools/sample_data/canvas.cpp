/*
 * Draws antialiased shapes into an array of RGBA pixels. The shape methods work out how many of a
 * pixel's 4 x 4 sample points they cover and pass that count, 0 to 16, to Blend, which scales the
 * colour's alpha by it and composites. Blend also drops pixels off the canvas, so shapes may hang
 * over the edges. Only the constructor and Fill set pixels without blending. Line and Cloud are
 * built from the polygon and ellipse fills.
 */
#include "tools/sample_data/canvas.h"

#include <algorithm>
#include <cmath>

// t runs from 0 (all a) to 256 (all b), so both ends are exact: from 100 to 200 with t = 64 gives
// 125.
Rgba MixRgba(Rgba a, Rgba b, int t) {
  t = std::clamp(t, 0, 256);
  auto mix = [t](int x, int y) { return x + ((y - x) * t) / 256; };
  return MakeRgba(mix(RedOf(a), RedOf(b)), mix(GreenOf(a), GreenOf(b)), mix(BlueOf(a), BlueOf(b)),
                  mix(AlphaOf(a), AlphaOf(b)));
}

// Alpha is the top byte; the mask keeps the three colour channels.
Rgba WithAlpha(Rgba c, int alpha) { return (c & 0xFFFFFF) | uint32_t(std::clamp(alpha, 0, 255)) << 24; }

// Positive amounts move towards white, others towards black, in 256ths; alpha is kept. A channel
// of 200 with -64 becomes 150.
Rgba Shade(Rgba c, int amount) {
  Rgba target = amount > 0 ? MakeRgba(255, 255, 255, AlphaOf(c)) : MakeRgba(0, 0, 0, AlphaOf(c));
  return MixRgba(c, target, std::abs(amount));
}

Canvas::Canvas(int width, int height, Rgba fill)
    : width_(width), height_(height), pixels_(size_t(width) * height, fill) {}

// Source-over with colours not premultiplied by alpha. An opaque 200 at coverage 8 over an opaque
// 100 has sa = 127 and oa = 255, giving (25400 + 12800) / 255 = 149.
void Canvas::Blend(int x, int y, Rgba c, int coverage) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || coverage <= 0) return;
  Rgba& d = pixels_[size_t(y) * width_ + x];
  const int sa = AlphaOf(c) * std::min(coverage, 16) / 16;
  if (sa == 0) return;
  const int da = AlphaOf(d);
  const int oa = sa + da * (255 - sa) / 255;
  if (oa == 0) return;
  auto channel = [&](int s, int t) { return std::min(255, (s * sa + t * da * (255 - sa) / 255) / oa); };
  d = MakeRgba(channel(RedOf(c), RedOf(d)), channel(GreenOf(c), GreenOf(d)), channel(BlueOf(c), BlueOf(d)), oa);
}

// Replaces every pixel, alpha included, so a transparent colour clears the canvas.
void Canvas::Fill(Rgba c) { std::fill(pixels_.begin(), pixels_.end(), c); }

void Canvas::FillRect(int x, int y, int w, int h, Rgba c) {
  for (int j = std::max(y, 0); j < std::min(y + h, height_); ++j)
    for (int i = std::max(x, 0); i < std::min(x + w, width_); ++i) Blend(i, j, c);
}

void Canvas::VerticalGradient(int y0, int y1, Rgba top, Rgba bottom) {
  const int span = std::max(y1 - y0, 1);
  for (int j = std::max(y0, 0); j < std::min(y1, height_); ++j) {
    // Measured from the unclipped y0, so a gradient that starts above the canvas keeps its
    // colours. Row y1 is excluded: four rows get t = 0, 64, 128 and 192.
    const Rgba c = MixRgba(top, bottom, (j - y0) * 256 / span);
    for (int i = 0; i < width_; ++i) Blend(i, j, c);
  }
}

template <class Inside>
void Canvas::FillShape(double x0, double y0, double x1, double y1, Rgba c, Inside inside) {
  const int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
  const int ix1 = std::min(width_ - 1, int(std::ceil(x1))), iy1 = std::min(height_ - 1, int(std::ceil(y1)));
  for (int j = iy0; j <= iy1; ++j)
    for (int i = ix0; i <= ix1; ++i) {
      // The shapes are convex: a pixel whose corners are all inside is
      // wholly inside, which spares its 16 samples.
      if (inside(i, j) && inside(i + 1.0, j) && inside(i, j + 1.0) && inside(i + 1.0, j + 1.0)) {
        Blend(i, j, c, 16);
        continue;
      }
      int coverage = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx)
          if (inside(i + (sx + 0.5) / 4.0, j + (sy + 0.5) / 4.0)) ++coverage;
      Blend(i, j, c, coverage);
    }
}

void Canvas::FillEllipse(double cx, double cy, double rx, double ry, Rgba c) {
  if (rx <= 0 || ry <= 0) return;
  FillShape(cx - rx, cy - ry, cx + rx, cy + ry, c, [&](double x, double y) {
    const double dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0;
  });
}

void Canvas::FillRoundRect(double x, double y, double w, double h, double radius, Rgba c) {
  // Limiting the radius to half of each side keeps the bounds of the clamps below in order.
  radius = std::min({radius, w / 2, h / 2});
  FillShape(x, y, x + w, y + h, c, [&](double px, double py) {
    if (px < x || py < y || px > x + w || py > y + h) return false;
    // The nearest point of the rectangle shrunk by radius. In a 10 x 10 box with radius 3, the
    // point (1, 1) maps to (3, 3); its squared distance 8 is within 9, so it is inside.
    const double qx = std::clamp(px, x + radius, x + w - radius), qy = std::clamp(py, y + radius, y + h - radius);
    const double dx = px - qx, dy = py - qy;
    return dx * dx + dy * dy <= radius * radius;
  });
}

// Unlike FillShape this accepts concave outlines: it intersects four sample lines per pixel row
// with all edges and counts the samples between pairs of crossings.
void Canvas::FillPolygon(const std::vector<Point>& points, Rgba c) {
  if (points.size() < 3) return;
  double y0 = points[0].y, y1 = y0;
  for (const Point& p : points) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  const int iy0 = std::max(0, int(std::floor(y0))), iy1 = std::min(height_ - 1, int(std::ceil(y1)));
  std::vector<int> coverage(size_t(width_) + 1);
  std::vector<double> crossings;
  for (int j = iy0; j <= iy1; ++j) {
    std::fill(coverage.begin(), coverage.end(), 0);
    for (int sy = 0; sy < 4; ++sy) {
      const double py = j + (sy + 0.5) / 4.0;
      crossings.clear();
      for (size_t i = 0, k = points.size() - 1; i < points.size(); k = i++) {
        const Point& a = points[i];
        const Point& b = points[k];
        // The half-open test counts a vertex lying on the sample line once and skips horizontal
        // edges, so the division is never by zero.
        if ((a.y > py) != (b.y > py)) crossings.push_back((b.x - a.x) * (py - a.y) / (b.y - a.y) + a.x);
      }
      std::sort(crossings.begin(), crossings.end());
      // Even-odd: a sample at x is inside between crossings 2k and 2k + 1.
      for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
        // Sample sx has its centre at (sx + 0.5) / 4. Crossings at 1.0 and 2.0 give samples 4 to
        // 7, exactly pixel 1.
        const int first = std::max(0, int(std::ceil(crossings[k] * 4 - 0.5)));
        const int last = std::min(width_ * 4 - 1, int(std::ceil(crossings[k + 1] * 4 - 0.5)) - 1);
        for (int sx = first; sx <= last; ++sx) ++coverage[size_t(sx / 4)];
      }
    }
    for (int i = 0; i < width_; ++i)
      if (coverage[size_t(i)]) Blend(i, j, c, coverage[size_t(i)]);
  }
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, Rgba c) {
  const double dx = x1 - x0, dy = y1 - y0, length = std::sqrt(dx * dx + dy * dy);
  // Without a direction there is no normal to compute, so a dot as wide as the line is drawn.
  if (length == 0) return FillEllipse(x0, y0, width / 2, width / 2, c);
  // The normal scaled to half the width: a line along x of width 2 gets corners 1 above and 1
  // below. The ends are flat.
  const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
  FillPolygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
}

void Canvas::Cloud(double cx, double cy, double size, Rgba c) {
  // The darker base is drawn first so that the puffs cover its upper part.
  const Rgba shadow = Shade(c, -40);
  FillEllipse(cx, cy + size * 0.15, size * 1.1, size * 0.35, shadow);
  FillEllipse(cx - size * 0.6, cy, size * 0.45, size * 0.35, c);
  FillEllipse(cx + size * 0.6, cy, size * 0.5, size * 0.38, c);
  FillEllipse(cx - size * 0.1, cy - size * 0.2, size * 0.55, size * 0.5, c);
  FillEllipse(cx + size * 0.35, cy - size * 0.1, size * 0.4, size * 0.4, c);
  FillEllipse(cx, cy + size * 0.05, size * 1.0, size * 0.3, c);
}

void Canvas::Draw(const Canvas& other, int x, int y) {
  // Blended, not copied: transparent pixels of other leave this canvas as it was.
  for (int j = 0; j < other.height_; ++j)
    for (int i = 0; i < other.width_; ++i) Blend(x + i, y + j, other.At(i, j));
}
