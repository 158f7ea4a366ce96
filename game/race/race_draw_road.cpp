// The sky panels and the software road: each projected line is cut into
// strips (road, edges, ground tiles repeated to the screen's sides) that are
// texture-mapped row by row, 16.16 fixed point, straight into the locked back
// buffer. Lines are drawn near to far and a row, once filled, is never drawn
// again in the frame, so nearer road hides what lies behind a crest.
#include "game/race/race_draw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/graphics/driver_table.h"
#include "engine/graphics/image_table.h"
#include "engine/graphics/lock_info.h"
#include "game/race/race_data.h"

namespace {

constexpr int32_t kSkyPanelWidth = 640;
constexpr int32_t kSkyWidth = 3 * kSkyPanelWidth;
constexpr int32_t kTextureBands = 64;  // the texture repeats every 64 sub-steps
constexpr int32_t kMaxGroundTiles = 1024;

enum RoadTexture : int { kLeftGround = 0, kLeftEdge = 1, kRoad = 2, kRightEdge = 3, kRightGround = 4 };

inline int32_t Trunc(float v) { return static_cast<int32_t>(v); }
inline int32_t PositiveMod(int32_t v, int32_t m) { return ((v % m) + m) % m; }

// a / b and a % b for a >= 0 and b > 0, by the cheaper 32-bit division
// when both fit.
struct QuotientRemainder {
  int64_t quotient, remainder;
};
inline QuotientRemainder Divide(int64_t a, int64_t b) {
  if (a <= UINT32_MAX && b <= UINT32_MAX) {
    const uint32_t ua = uint32_t(a), ub = uint32_t(b);
    return {ua / ub, ua % ub};
  }
  return {a / b, a % b};
}
inline int64_t Quotient(int64_t a, int64_t b) {
  if (a <= UINT32_MAX && b <= UINT32_MAX) return uint32_t(a) / uint32_t(b);
  return a / b;
}

// An edge of a strip row by row, x0 + d t / n cut toward zero, stepped as
// quotient and remainder of |d| t / n instead of divided on every row.
class EdgeStep {
 public:
  EdgeStep(int64_t x0, int64_t d, int64_t t0, int64_t n) : base_(x0), negative_(d < 0), n_(n) {
    const int64_t magnitude = d < 0 ? -d : d;
    const QuotientRemainder step = Divide(magnitude, n);
    step_ = step.quotient;
    stepRemainder_ = step.remainder;
    if (t0 > 0) {
      const QuotientRemainder start = Divide(magnitude * t0, n);
      quotient_ = start.quotient;
      remainder_ = start.remainder;
    }
  }
  int64_t Value() const { return negative_ ? base_ - quotient_ : base_ + quotient_; }
  void Next() {
    quotient_ += step_;
    remainder_ += stepRemainder_;
    if (remainder_ >= n_) {
      remainder_ -= n_;
      ++quotient_;
    }
  }

 private:
  int64_t base_;
  bool negative_;
  int64_t n_, step_ = 0, stepRemainder_ = 0;
  int64_t quotient_ = 0, remainder_ = 0;
};

template <typename Pixel>
void CopyRow(const GFXLockInfo& texture, uint32_t textureRow, int64_t u, int64_t du, uint8_t* row, int left,
             int right) {
  const auto* src = reinterpret_cast<const Pixel*>(static_cast<const uint8_t*>(texture.pixels) +
                                                   size_t(textureRow) * texture.pitch);
  Pixel* dst = reinterpret_cast<Pixel*>(row) + left;
  for (int x = left; x < right; ++x, u += du) *dst++ = src[u >> 16];
}

// Whether any row a line's strips could paint is still open: strips leave
// rows off the screen, off the buffer and covered by nearer road alone, so a
// line without one draws nothing.
bool HasOpenRow(const ScreenLine& line, const GFXLockInfo& back) {
  const int32_t first = std::max(line.yFar, 0);
  const int32_t last = std::min({line.yNear, kScreenRows - 1, static_cast<int32_t>(back.height) - 1});
  for (int32_t y = first; y <= last; ++y)
    if (!Race.coveredRows[y]) return true;
  return false;
}

// A drawn line's rows are never drawn again in the frame.
void MarkCovered(const ScreenLine& line) {
  const int32_t first = std::max(line.yFar, 0);
  const int32_t end = std::min(line.yNear + 1, kScreenRows);
  for (int32_t y = first; y < end; ++y) Race.coveredRows[y] = 1;
}

void DrawStrip(const RoadPiece& piece, int texture, const RoadQuad& quad, const ScreenLine& line,
               const GFXLockInfo& back, int32_t subStep) {
  DrawRoadStrip(piece.locks[texture], quad, line.yFar, line.yNear, back, subStep);
}

}  // namespace

void DrawRaceSky() {
  const TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  int32_t s = Race.skyScroll;
  if (track->vehicleKind == kVehicleAvion || track->vehicleKind == kVehicleNave) {
    const int32_t q = Trunc(Race.lateralX) / 20;
    s = -PositiveMod(q, kSkyWidth);
  } else if (s > 0 || s <= -kSkyWidth) {
    s = -PositiveMod(-s, kSkyWidth);  // a scroll out of its range still names a panel
  }
  const int32_t panel = (-s) / kSkyPanelWidth;
  const int32_t x = s % kSkyPanelWidth;
  (void)GraphicsDriverTable.DrawImage(track->skyImages[panel], x, Race.horizon, 0, nullptr, 1.0f);
  (void)GraphicsDriverTable.DrawImage(track->skyImages[(panel + 1) % 3], x + kSkyPanelWidth, Race.horizon, 0,
                                      nullptr, 1.0f);
}

void DrawRoadStrip(const GFXLockInfo& texture, const RoadQuad& quad, int top, int bottom, const GFXLockInfo& back,
                   int32_t subStep) {
  const int32_t n = bottom - top + 1;
  if (n < 1 || texture.pixels == nullptr || back.pixels == nullptr || texture.width == 0 || texture.height == 0)
    return;
  // Raw pixels are copied, so both must share one depth.
  const uint32_t bits = back.bits;
  if (texture.bits != bits || (bits != 15 && bits != 16 && bits != 32)) return;
  const int32_t screenWidth = static_cast<int32_t>(std::min<uint32_t>(back.width, 640));
  const int32_t lastRow = std::min<int32_t>({bottom, kScreenRows - 1, static_cast<int32_t>(back.height) - 1});

  const int32_t band = kTextureBands - 1 - PositiveMod(subStep, kTextureBands);
  const int64_t textureHeight = texture.height;
  int64_t v = int64_t(band) * (textureHeight / kTextureBands) * 65536;
  const int64_t dv = Quotient(textureHeight * 65536, n) / kTextureBands;
  const uint32_t maxRow = texture.height - 1;

  int32_t y = top;
  if (y < 0) {
    v += dv * (-int64_t(y));
    y = 0;
  }
  EdgeStep leftEdge(quad.x[0], int64_t(quad.x[3]) - quad.x[0], y - top, n);
  EdgeStep rightEdge(quad.x[1], int64_t(quad.x[2]) - quad.x[1], y - top, n);
  const int64_t textureSpan = int64_t(texture.width) * 65536;
  for (; y <= lastRow; ++y, v += dv, leftEdge.Next(), rightEdge.Next()) {
    if (Race.coveredRows[y]) continue;
    int64_t left = leftEdge.Value();
    int64_t right = rightEdge.Value();
    if (right <= left) continue;
    const int64_t du = Quotient(textureSpan, right - left + 1);
    int64_t u = 0;
    if (left < 0) {
      u = -du * left;
      left = 0;
    }
    // The right end is exclusive, so a strip cut at the screen's side runs
    // to its edge: the last column is painted too.
    right = std::min<int64_t>(right, screenWidth);
    if (right <= left) continue;
    const uint32_t textureRow = std::min<uint32_t>(static_cast<uint32_t>(v >> 16), maxRow);
    uint8_t* row = static_cast<uint8_t*>(back.pixels) + size_t(y) * back.pitch;
    if (bits == 32) {
      CopyRow<uint32_t>(texture, textureRow, u, du, row, int(left), int(right));
    } else {
      CopyRow<uint16_t>(texture, textureRow, u, du, row, int(left), int(right));
    }
  }
}

void DrawRoad() {
  TrackData* track = CurrentTrack;
  if (track == nullptr || track->vehicleKind == kVehicleNave || track->currentRoadPiece == nullptr) return;
  RoadPiece& piece = *track->currentRoadPiece;

  GFXLockInfo back{};
  if (GraphicsDriverTable.LockImage(&back, GFX_BACK_BUFFER, 1) != 0) return;
  for (int t = 0; t < 5; ++t) {
    piece.locks[t] = GFXLockInfo{};
    if (GraphicsDriverTable.LockImage(&piece.locks[t], piece.textures[t], 0) != 0) {
      while (--t >= 0) (void)GraphicsDriverTable.UnlockImage(piece.textures[t]);
      (void)GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER);
      return;
    }
  }

  std::memset(Race.coveredRows, 0, sizeof Race.coveredRows);
  const bool avion = track->vehicleKind == kVehicleAvion;
  const float scaleFactor = avion ? 0.25f : 1.0f;
  for (int32_t i = 1; i < kScreenLines; ++i) {
    const ScreenLine& line = track->screenLines[i];
    if (line.yFar > line.yNear || line.yFar >= kScreenRows) continue;
    if (!HasOpenRow(line, back)) {  // every row it could paint is behind nearer road already
      MarkCovered(line);
      continue;
    }
    const int32_t S = Trunc(line.scaleFar * scaleFactor);
    const int32_t N = Trunc(line.scaleNear * scaleFactor);
    const float F = line.xFar;
    const float G = line.xNear;
    const float s = float(S), nn = float(N);
    const int32_t p = Race.position + i;

    const RoadQuad road{{Trunc(F - s - 1.0f), Trunc(F + s + 1.0f), Trunc(G + nn + 1.0f), Trunc(G - nn - 1.0f)}};
    DrawStrip(piece, kRoad, road, line, back, p);

    const RoadQuad leftEdge{
        {Trunc(F - 2.0f * s - 1.0f), Trunc(F - s - 1.0f), Trunc(G - nn - 1.0f), Trunc(G - 2.0f * nn - 1.0f)}};
    DrawStrip(piece, kLeftEdge, leftEdge, line, back, p);
    // Ground tiles step outward by a road width less a pixel, while any of
    // their inner edge is still on the screen.
    RoadQuad tile = leftEdge;
    const int32_t farStep = 1 - S, nearStep = 1 - N;
    for (int k = 0; k < kMaxGroundTiles && (farStep < 0 || nearStep < 0); ++k) {
      tile.x[1] += farStep;
      tile.x[2] += nearStep;
      if (tile.x[1] < 0 && tile.x[2] < 0) break;
      tile.x[0] += farStep;
      tile.x[3] += nearStep;
      DrawStrip(piece, kLeftGround, tile, line, back, p);
    }

    const RoadQuad rightEdge{
        {Trunc(F + s + 1.0f), Trunc(F + 2.0f * s + 1.0f), Trunc(G + 2.0f * nn + 1.0f), Trunc(G + nn + 1.0f)}};
    DrawStrip(piece, kRightEdge, rightEdge, line, back, p);
    tile = rightEdge;
    for (int k = 0; k < kMaxGroundTiles && (farStep < 0 || nearStep < 0); ++k) {
      tile.x[0] -= farStep;
      tile.x[3] -= nearStep;
      if (tile.x[0] > 639 && tile.x[3] > 639) break;
      tile.x[1] -= farStep;
      tile.x[2] -= nearStep;
      DrawStrip(piece, kRightGround, tile, line, back, p);
    }

    MarkCovered(line);
  }

  for (int t = 4; t >= 0; --t) (void)GraphicsDriverTable.UnlockImage(piece.textures[t]);
  (void)GraphicsDriverTable.UnlockImage(GFX_BACK_BUFFER);
}
