/*
 * Checks how the track ahead becomes screen lines, and how those lines then place objects and
 * carry the animations along. The tests write curves, slopes, vehicle kind or lateral position
 * into the level, call UpdateRoadProjection and read the screen lines and the horizon back.
 * GetRoadScreenPos works from the lines of the last update, so that call has to come first. The
 * same update also advances the roadside, element and road animations, which the last test steps
 * with a virtual clock.
 */
#include <gtest/gtest.h>

#include "game/race/race_data.h"
#include "game/race/road_projection.h"
#include "game/race/tests/race_fixture.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/scoped_clock.h"

namespace {

using RoadProjection = RaceTrackTest;

TEST_F(RoadProjection, StraightLevelRoadNumbers) {
  UpdateRoadProjection();
  const ScreenLine* lines = Track().screenLines;
  for (int i = 1; i < kScreenLines; ++i) {
    ASSERT_EQ(lines[i].xFar, 320.0f) << "line " << i;
    ASSERT_EQ(lines[i].xNear, 320.0f) << "line " << i;
    // A clipTop of 480, the screen's height, means that nothing nearer covers the line.
    ASSERT_EQ(lines[i].clipTop, 480) << "nothing hides a flat road, line " << i;
    ASSERT_LE(lines[i].yFar, lines[i].yNear) << "line " << i;
  }
  EXPECT_EQ(lines[335].yFar, 244);  // 3.4 x 1.3 -> 4
  EXPECT_EQ(lines[3].yFar, 460);    // 240 + trunc(1.3 x 169.4)
  EXPECT_GE(lines[2].yFar, 480) << "lines 0 to 2 lie below the screen";
  EXPECT_GE(lines[1].yFar, 480);
  EXPECT_EQ(lines[0].clipTop, 480);
  EXPECT_EQ(lines[335].scaleFar, 17.0f);
  EXPECT_EQ(lines[1].scaleNear, 3367.0f);  // trunc(673.4 x 5)
  EXPECT_EQ(Race.horizon, 244);
}

// Lateral position and vehicle kind: the road's centre on the nearest and
// farthest lines, and the horizon.
struct ShiftCase {
  const char* name;
  int32_t kind;
  float lateral;
  float nearX;  // xFar of line 1
  float farX;   // xFar of line 335
  int32_t horizon;
};
// Gives the case's name in test output in place of its raw bytes.
void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class RoadShift : public RaceTrackTest, public ::testing::WithParamInterface<ShiftCase> {};

// Driving right moves the road left: near, 320 - 500 = -180, and far, 320 - 2 = 318. The plane
// takes a quarter of the shift after truncation, 500 / 4 = 125 and 2 / 4 = 0.5, which gives 195
// and 319.5. Its horizon is 244 + 120 = 364, and the spaceship's is the screen's bottom, 480.
TEST_P(RoadShift, CentreAndHorizon) {
  const ShiftCase& c = GetParam();
  Track().vehicleKind = c.kind;
  Race.lateralX = c.lateral;
  UpdateRoadProjection();
  EXPECT_EQ(Track().screenLines[1].xFar, c.nearX);
  EXPECT_EQ(Track().screenLines[335].xFar, c.farX);
  EXPECT_EQ(Race.horizon, c.horizon);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoadShift,
    ::testing::Values(ShiftCase{"AutoCentred", kVehicleAuto, 0.0f, 320.0f, 320.0f, 244},
                      // 10 x 100 / 2 = 500 near; 1000 / 336 -> 2 far.
                      ShiftCase{"AutoRight100", kVehicleAuto, 100.0f, -180.0f, 318.0f, 244},
                      ShiftCase{"AutoLeft100", kVehicleAuto, -100.0f, 820.0f, 322.0f, 244},
                      // A quarter as far, and the horizon 120 rows lower.
                      ShiftCase{"AvionRight100", kVehicleAvion, 100.0f, 195.0f, 319.5f, 364},
                      ShiftCase{"NaveHasNoRoad", kVehicleNave, 0.0f, 320.0f, 320.0f, 480}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoadProjection, CurvesShiftTheRoadAheadAndMirror) {
  for (int n = 0; n < kTrackSubSteps; ++n) Track().curveTable[n].curve = 2.0f;
  UpdateRoadProjection();
  const ScreenLine* lines = Track().screenLines;
  EXPECT_EQ(lines[0].curveOffset, 0.0f) << "line 0 keeps 0";
  // a grows by 2 x 0.003125 per sub-step; line j sums the first j values.
  EXPECT_FLOAT_EQ(lines[1].curveOffset, 0.00625f);
  EXPECT_FLOAT_EQ(lines[2].curveOffset, 0.00625f + 0.0125f);
  // The values are copied because lines points into the track, and the second projection
  // overwrites them.
  float right[kScreenLines];
  for (int i = 1; i < kScreenLines; ++i) {
    right[i] = lines[i].xFar;
    ASSERT_GE(right[i], 320.0f) << "a positive curve bends right, line " << i;
  }
  EXPECT_GT(right[335], 400.0f);

  // The same curve to the left is the mirror image: truncation cuts toward
  // zero on both sides.
  for (int n = 0; n < kTrackSubSteps; ++n) Track().curveTable[n].curve = -2.0f;
  UpdateRoadProjection();
  // Mirroring about the centre 320 means the two positions add up to 640, so 400 on one side
  // belongs to 240 on the other.
  for (int i = 1; i < kScreenLines; ++i) ASSERT_EQ(lines[i].xFar, 640.0f - right[i]) << "line " << i;
}

TEST_F(RoadProjection, HillCrestHidesTheLinesBehindIt) {
  // Rising road ahead (negative slopes), then falling away behind the crest.
  for (int n = 0; n < 120; ++n) Track().curveTable[n].slope = -5.0f;
  for (int n = 120; n < 400; ++n) Track().curveTable[n].slope = 5.0f;
  UpdateRoadProjection();
  const ScreenLine* lines = Track().screenLines;
  int hidden = 0;
  // Follows the smallest row reached so far while the loop goes from near to far. It is updated
  // after the checks, because a line is hidden by the ones in front of it and not by itself.
  int highest = 480;
  for (int i = 1; i < kScreenLines; ++i) {
    if (lines[i].clipTop != 480) {
      ++hidden;
      // Rows grow downward, so a hidden line's own row is larger than the crest row that covers
      // it.
      EXPECT_LT(lines[i].clipTop, lines[i].yFar) << "line " << i;
      EXPECT_EQ(lines[i].clipTop, highest) << "the highest nearer row, line " << i;
    }
    if (lines[i].yFar < highest) highest = lines[i].yFar;
  }
  EXPECT_GT(hidden, 0);
  EXPECT_LT(Race.horizon, 244) << "the hill lifts the road";
  // The loop has passed every line by now, so highest is the top of the whole road, and that is
  // the horizon.
  EXPECT_EQ(Race.horizon, highest) << "the crest line is not folded over";
}

// The kind of position sets how far out an object stands, as a factor on the line's half-width,
// and the vehicle sets which kinds exist. The plane's elements take 0.5 where the car's take 0.2,
// and they hang at 180 + 0.8 x depth and not on the road's row.
TEST_F(RoadProjection, ScreenPositionsByKind) {
  UpdateRoadProjection();
  const ScreenLine& line = Track().screenLines[100];
  const float s = line.scaleFar;
  const float d = Race.depth[100];
  struct Expect {
    int32_t vehicle;
    int kind;
    bool writes;
    int x;
    int y;
  };
  const Expect cases[] = {
      {kVehicleAuto, kScreenPosRoadside, true, static_cast<int>(320.0f + 2.0f * s * 1.5f * 0.37037f), line.yFar},
      {kVehicleAuto, kScreenPosElement, true, static_cast<int>(320.0f + 2.0f * s * 0.2f), line.yFar},
      {kVehicleAuto, kScreenPosOuter, true, static_cast<int>(320.0f + 2.0f * s * 0.5f), line.yFar},
      {kVehicleAuto, kScreenPosShotAvion, false, 0, 0},
      {kVehicleAuto, kScreenPosShotNave, false, 0, 0},
      {kVehicleAuto, kScreenPosGatePost, false, 0, 0},
      {kVehicleAuto, 2, false, 0, 0},
      {kVehicleAvion, kScreenPosElement, true, static_cast<int>(320.0f + 2.0f * s * 0.5f),
       180 + static_cast<int>(0.8f * d)},
      {kVehicleAvion, kScreenPosShotAvion, true, static_cast<int>(320.0f + 2.0f * s * 0.185185f),
       180 + static_cast<int>(0.8f * d)},
      {kVehicleNave, kScreenPosShotNave, true, static_cast<int>(320.0f + 2.0f * s * 0.185185f),
       240 + static_cast<int>(1.3f * d)},
      {kVehicleNave, kScreenPosShotAvion, false, 0, 0},
      {kVehicleNave, kScreenPosGatePost, true, static_cast<int>(320.0f + 2.0f * s * 0.5f), line.yFar},
  };
  for (const Expect& c : cases) {
    // The vehicle changes after the projection, so all the cases share the car's lines and differ
    // just in what GetRoadScreenPos does with them.
    Track().vehicleKind = c.vehicle;
    // A value that none of the cases can produce shows whether the outputs were written; a kind
    // that does not fit the vehicle must leave both alone.
    int x = -12345;
    int y = -12345;
    GetRoadScreenPos(2.0f, 100, c.kind, &x, &y);
    if (!c.writes) {
      EXPECT_EQ(x, -12345) << "vehicle " << c.vehicle << " kind " << c.kind;
      EXPECT_EQ(y, -12345) << "vehicle " << c.vehicle << " kind " << c.kind;
      continue;
    }
    EXPECT_EQ(x, c.x) << "vehicle " << c.vehicle << " kind " << c.kind;
    EXPECT_EQ(y, c.y) << "vehicle " << c.vehicle << " kind " << c.kind;
  }
  // Known numbers on the straight road: line 335 has a half-width of 17.
  Track().vehicleKind = kVehicleAuto;
  int x = 0;
  int y = 0;
  GetRoadScreenPos(3.0f, 335, kScreenPosOuter, &x, &y);
  // The cast cuts 25.5 down to 25, it does not round.
  EXPECT_EQ(x, 320 + 25);  // 3 x 17 x 0.5 = 25.5
  EXPECT_EQ(y, 244);
}

TEST_F(RoadProjection, AnimationClocks) {
  const ScopedVirtualClock clock(10000);
  ImageSet set{nullptr, 4, nullptr};
  // Row 21 is the last row animated from position 1; row 22 is beyond.
  for (int row : {0, 21, 22}) {
    Track().roadsideGrid[row][3].imageSet = &set;
    Track().roadsideGrid[row][3].lastFrameTime = GetTickCount();
  }
  TrackElement element{};
  element.frameCount = 2;
  element.lastFrameTime = GetTickCount();
  Track().elements = &element;
  RoadPiece pieces[2] = {};
  pieces[0].next = &pieces[1];
  Track().roadPieces = &pieces[0];
  Track().currentRoadPiece = &pieces[0];
  Track().roadPieceTime = GetTickCount();

  // At exactly 500 ms the element and the road piece advance, while roadside pictures need more
  // than 500. The next millisecond moves the roadside alone.
  HostAdvanceClock(500);
  UpdateRoadProjection();
  EXPECT_EQ(Track().roadsideGrid[21][3].frame, 0) << "500 ms is not yet more than 500";
  EXPECT_EQ(element.currentFrame, 1);
  EXPECT_EQ(Track().currentRoadPiece, &pieces[1]);
  HostAdvanceClock(1);
  UpdateRoadProjection();
  EXPECT_EQ(Track().roadsideGrid[0][3].frame, 1);
  EXPECT_EQ(Track().roadsideGrid[21][3].frame, 1);
  EXPECT_EQ(Track().roadsideGrid[22][3].frame, 0) << "beyond the 22 rows ahead";
  // With the advance already made, these three bring each animation to four: a full turn for the
  // four roadside frames, two turns for the two element frames and the two road pieces.
  for (int step = 0; step < 3; ++step) {
    HostAdvanceClock(501);
    UpdateRoadProjection();
  }
  EXPECT_EQ(Track().roadsideGrid[0][3].frame, 0) << "back to the first after the last";
  EXPECT_EQ(element.currentFrame, 0) << "two frames, four advances";
  EXPECT_EQ(Track().currentRoadPiece, &pieces[0]) << "the list starts again after its last piece";

  // A stored time ahead of the clock is a wrapped counter: it advances.
  Track().roadsideGrid[0][3].lastFrameTime = GetTickCount() + 1;
  // The road clock treats a time ahead of now differently from the roadside: it is set back to now
  // and the piece stays the same, where the roadside picture moves on a frame.
  Track().roadPieceTime = GetTickCount() + 50;
  UpdateRoadProjection();
  EXPECT_EQ(Track().roadsideGrid[0][3].frame, 1);
  EXPECT_EQ(Track().roadPieceTime, GetTickCount()) << "a road clock ahead of now is pulled back";
  EXPECT_EQ(Track().currentRoadPiece, &pieces[0]);
}

}  // namespace
