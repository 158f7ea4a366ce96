/*
 * Adds up the track's curves and slopes twice over, from the player's position outward, and turns
 * the sums and the depth table into centres, rows and scales for the screen lines; the hidden rows
 * and the horizon are then read off those rows. GetRoadScreenPos uses what the last update left in
 * the lines, so an update has to run first whenever the position or the lateral has changed. Both
 * work on CurrentTrack and Race and do nothing without a track.
 */
#include "game/race/road_projection.h"

#include <cmath>

#include "game/race/race_data.h"
#include "platform/win32.h"

namespace {

constexpr float kCurveGain = 0.003125f;
constexpr float kSlopeGain = 0.0015625f;
constexpr float kInverseLines = 0.0029761905f;  // 1 / 336
constexpr int32_t kNoRow = 480;
constexpr int32_t kHorizonStart = 2000;
constexpr uint32_t kRoadsideFrameMs = 500;
constexpr uint32_t kElementFrameMs = 200;
constexpr uint32_t kRoadPieceMs = 100;
constexpr int32_t kAnimatedRows = 22;

inline int32_t Trunc(float v) { return static_cast<int32_t>(v); }

// Sub-step n of the table; positions outside it read its nearest end, so a
// stray position can never read past the grid.
inline const CurveSlope& TableAt(const TrackData& track, int32_t n) {
  if (n < 0) n = 0;
  if (n >= kTrackSubSteps) n = kTrackSubSteps - 1;
  return track.curveTable[n];
}

// Milliseconds since a stored tick count; a stored time ahead of now means
// the counter wrapped.
inline uint32_t Elapsed(uint32_t now, uint32_t then) { return then > now ? now - then - 1 : now - then; }

void AdvanceAnimations(TrackData& track, int32_t position, uint32_t now) {
  const int32_t firstRow = position / kSubStepsPerRow;
  for (int32_t row = firstRow + kAnimatedRows - 1; row >= firstRow; --row) {
    if (row < 0 || row >= kTrackRows) continue;
    for (RoadsideCell& cell : track.roadsideGrid[row]) {
      // kBlockedCell is a marker, not a picture set, so it has to be sorted out before count is
      // read through the pointer.
      if (cell.imageSet == nullptr || cell.imageSet == kBlockedCell) continue;
      if (Elapsed(now, cell.lastFrameTime) > kRoadsideFrameMs) {
        cell.frame = cell.frame + 1 < cell.imageSet->count ? cell.frame + 1 : 0;
        // Timing restarts from now, so a long pause moves a picture on by one frame, not by
        // several.
        cell.lastFrameTime = now;
      }
    }
  }
  for (TrackElement* element = track.elements; element; element = element->next) {
    if (Elapsed(now, element->lastFrameTime) > kElementFrameMs) {
      element->currentFrame = element->currentFrame + 1 < element->frameCount ? element->currentFrame + 1 : 0;
      element->lastFrameTime = now;
    }
  }
  if (now < track.roadPieceTime) {
    track.roadPieceTime = now;
  } else if (now > track.roadPieceTime + kRoadPieceMs) {
    track.roadPieceTime = now;
    // Past the end of the list, or with no current piece, the first texture comes next; an empty
    // list leaves null.
    RoadPiece* next = track.currentRoadPiece ? track.currentRoadPiece->next : nullptr;
    track.currentRoadPiece = next ? next : track.roadPieces;
  }
}

}  // namespace

void UpdateRoadProjection() { UpdateRoadProjectionAt(GetTickCount()); }

void UpdateRoadProjectionAt(uint32_t tickCount) {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  ScreenLine* lines = track->screenLines;
  const int32_t p = Race.position;
  const bool avion = track->vehicleKind == kVehicleAvion;

  // The double sums, as running sums: line j's curve offset adds the
  // accumulated curve of every sub-step before it, in order, which is the
  // same float arithmetic as summing line by line; the slope offset
  // includes the line's own sub-step.
  float a = 0.0f;
  float b = 0.0f;
  float curveSum = 0.0f;
  float slopeSum = 0.0f;
  for (int32_t i = 0; i < kScreenLines; ++i) {
    const CurveSlope& here = TableAt(*track, p + i - 1);
    lines[i].curveOffset = curveSum;
    a += here.curve * kCurveGain;
    curveSum += a;
    b += here.slope * kSlopeGain;
    slopeSum += b;
    lines[i].slopeOffset = slopeSum;
  }

  const float x = Race.lateralX;
  const int32_t base = avion ? 360 : 240;
  for (int32_t i = kScreenLines - 1; i >= 1; --i) {
    ScreenLine& line = lines[i];
    const float w = 1.7f - static_cast<float>(i) * 1.3f * kInverseLines;
    float xFar = static_cast<float>(Trunc(w * line.curveOffset - x * 10.0f / static_cast<float>(i + 1)));
    float xNear = static_cast<float>(Trunc(w * lines[i - 1].curveOffset - x * 10.0f / static_cast<float>(i)));
    if (avion) {
      xFar *= 0.25f;
      xNear *= 0.25f;
    }
    line.xFar = xFar + 320.0f;
    line.xNear = xNear + 320.0f;
    // Subtracting the negative product moves a line down the screen: offset 0 and depth 97.4 on
    // base 240 give 240 + 126 = 366.
    line.yFar = base - Trunc((line.slopeOffset + Race.depth[i]) * -1.3f);
    line.yNear = base - Trunc((lines[i - 1].slopeOffset + Race.depth[i - 1]) * -1.3f);
    line.scaleFar = static_cast<float>(Trunc(Race.depth[i] * 5.0f));
    line.scaleNear = static_cast<float>(Trunc(Race.depth[i - 1] * 5.0f));
  }

  // A line is hidden from the highest row any nearer line reaches.
  lines[0].clipTop = kNoRow;
  int32_t highest = kNoRow;
  for (int32_t i = 1; i < kScreenLines; ++i) {
    // Rows grow downward, so the highest row is the smallest number. With yFar 300, 280, 290 the
    // third line lies behind the second and is clipped at 280, while the first two keep kNoRow.
    lines[i].clipTop = highest < lines[i].yFar ? highest : kNoRow;
    if (lines[i].yFar < highest) highest = lines[i].yFar;
  }

  if (track->vehicleKind == kVehicleNave) {
    Race.horizon = kNoRow;
  } else {
    int32_t horizon = kHorizonStart;
    for (int32_t i = 1; i < kScreenLines; ++i) {
      // Lines whose far edge is drawn below their near edge are passed over; if no line qualifies,
      // the horizon stays at 2000.
      if (lines[i].yFar <= lines[i].yNear && lines[i].yFar < horizon) horizon = lines[i].yFar;
    }
    Race.horizon = horizon;
  }

  AdvanceAnimations(*track, p, tickCount);
}

void GetRoadScreenPos(float lateral, int line, int kind, int* x, int* y) {
  const TrackData* track = CurrentTrack;
  // Neither output is written on these returns, so a caller needs starting values of its own.
  if (track == nullptr || line < 0 || line >= kScreenLines || x == nullptr || y == nullptr) return;
  const ScreenLine& l = track->screenLines[line];
  const float s = l.scaleFar;
  const float d = Race.depth[line];
  const bool avion = track->vehicleKind == kVehicleAvion;
  const bool nave = track->vehicleKind == kVehicleNave;
  const int32_t flyingY = 180 + Trunc(0.8f * d);
  switch (kind) {
    case kScreenPosRoadside:
      *y = l.yFar;
      *x = Trunc(l.xFar + lateral * s * 1.5f * (avion ? 0.0925926f : 0.37037f));
      return;
    case kScreenPosElement:
      *y = avion ? flyingY : l.yFar;
      *x = Trunc(l.xFar + lateral * s * (avion || nave ? 0.5f : 0.2f));
      return;
    case kScreenPosOuter:
      *y = l.yFar;
      *x = Trunc(l.xFar + lateral * s * (avion ? 0.125f : 0.5f));
      return;
    case kScreenPosShotAvion:
      if (!avion) return;
      *y = flyingY;
      *x = Trunc(static_cast<float>(320 - Trunc(Race.lateralX * 10.0f / static_cast<float>(line + 1)) / 4) +
                 lateral * s * 0.185185f);
      return;
    case kScreenPosShotNave:
      if (!nave) return;
      *y = 240 + Trunc(1.3f * d);
      *x = Trunc(static_cast<float>(320 - Trunc(Race.lateralX * 10.0f / static_cast<float>(line + 1))) +
                 lateral * s * 0.185185f);
      return;
    case kScreenPosGatePost:
      if (!avion && !nave) return;
      *y = avion ? flyingY : l.yFar;
      *x = Trunc(l.xFar + lateral * s * 0.5f);
      return;
    default:
      return;
  }
}
