/*
 * Sets up one object, opponent or gate at a time at the point where the vehicle is tested, 6
 * sub-steps ahead of its position, and checks the condition, speed and sounds that follow. The
 * usual order is to place the object, set Race, run UpdateRoadProjectionAt and then
 * CheckPlayerCollisions, because the screen lines must match the position before an object's place
 * on the screen means anything. Tests that loop over cases reset the race state in each pass,
 * since Race and the track are shared.
 */
#include <gtest/gtest.h>

#include "game/race/collisions.h"
#include "game/race/race_step.h"
#include "game/race/tests/rules_fixture.h"

namespace {

using Collisions = RaceRulesTest;

constexpr int32_t kRow = 10;
// The test point (6 ahead) at the first sub-step of kRow.
constexpr int32_t kAtRow = kRow * kSubStepsPerRow - 6;

// The crash is set off by a direct call, then whole steps run with the up and left keys held, so
// the zero speed and the straight steering at the end show that input has no hold on a crashed
// car. The 8 sub-steps put the test point 8 into row 10.
TEST_F(Collisions, CrashStandsFor120StepsThenPutsTheCarBack8Further) {
  PutElement(kRow, 4, AddElement(kElementChoque, 60));
  Race.position = kAtRow;
  Race.speed = 80.0f;
  Race.lateralX = 20.0f;
  Race.steerAngle = 5.0f;
  UpdateRoadProjectionAt(0);
  CheckPlayerCollisions(0);
  ASSERT_EQ(Race.condition, kConditionCrashed);
  EXPECT_EQ(Race.speed, 0.0f);
  EXPECT_EQ(CountEvents(kSoundPlayOnce, kSampleCrash), 1);

  int steps = 0;
  // The cap of 1000 turns a crash that never ends into a failed count instead of a hang.
  while (Race.condition == kConditionCrashed && steps < 1000) {
    (void)StepRace(RaceInput{kRaceKeyUp | kRaceKeyLeft, 0});
    ++steps;
    // The step that ends the crash is left out of the speed check, as the condition has already
    // changed by then.
    if (Race.condition == kConditionCrashed) {
      EXPECT_EQ(Race.speed, 0.0f) << "step " << steps;
    }
  }
  EXPECT_EQ(steps, 120);
  EXPECT_EQ(Race.position, kAtRow + 8);
  EXPECT_EQ(Race.lateralX, 0.0f);
  EXPECT_EQ(Race.steerAngle, 0.0f);
  EXPECT_EQ(Race.smoothSteer, 0.0f);
}

TEST_F(Collisions, AFlyingCrashSoundsTheExplosion) {
  UseVehicle(kVehicleAvion, 136);
  Track().gatePhase = 10;  // no gate at the test point
  PutElement(kRow, 4, AddElement(kElementChoque, 60));
  Race.position = kAtRow;
  UpdateRoadProjectionAt(0);
  CheckPlayerCollisions(0);
  EXPECT_EQ(Race.condition, kConditionCrashed);
  EXPECT_EQ(CountEvents(kSoundPlayOnce, kSampleExplosion), 1);
}

struct ElementCase {
  const char* name;
  int32_t behaviour;
  int32_t condition;
  int32_t timer;
  RaceSample sound;
};

TEST_F(Collisions, ElementsByBehaviour) {
  const ElementCase cases[] = {
      {"obstacle", kElementChoque, kConditionCrashed, kCrashCalls, kSampleCrash},
      {"puddle", kElementDisminuyeVelocidad, kConditionSlowed, kSlowedCalls, kSampleSplash},
      {"oil", kElementMovimientoBrusco, kConditionJolted, kJoltedCalls, kSampleOil},
  };
  for (const ElementCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRaceState();
    ClearSoundEvents();
    // Dropping the list leaves one element kind per pass; PutElement then fills the same cell
    // again.
    Track().elements = nullptr;
    PutElement(kRow, 4, AddElement(c.behaviour, 60));
    Race.position = kAtRow;
    Race.speed = 50.0f;
    UpdateRoadProjectionAt(0);
    CheckPlayerCollisions(0);
    EXPECT_EQ(Race.condition, c.condition);
    EXPECT_EQ(Race.conditionTimer, c.timer);
    EXPECT_EQ(CountEvents(kSoundPlayOnce, c.sound), 1);
    if (c.condition == kConditionJolted) {
      // The jolt may push to either side, so both signs pass and the check below uses the one that
      // was chosen.
      EXPECT_TRUE(Race.conditionParam == 2 || Race.conditionParam == -2);
      const float before = Race.steerAngle;
      CheckPlayerCollisions(0);
      EXPECT_EQ(Race.steerAngle, before + static_cast<float>(Race.conditionParam)) << "the jolt pushes the steering";
    }
    if (c.condition == kConditionSlowed) {
      EXPECT_EQ(Race.conditionParam, 1);
    }
  }
}

TEST_F(Collisions, AnElementIsHitWithinItsHalfWidthOfTheCentreBand) {
  // Lane 5 lies at lateral 1: x = 320 + 487 x 0.2 = 417 on line 6 (depth 97.4).
  struct Case {
    int32_t width;
    bool hit;
  } cases[] = {{60, false}, {180, true}};
  // Seen from x 417, a width of 60 reaches left to 387 and misses, while 180 reaches to 327 and
  // hits; the edge of the band must lie between the two.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ResetRaceState();
    Track().elements = nullptr;
    TrackElement* e = AddElement(kElementDisminuyeVelocidad, c.width);
    PutElement(kRow, 5, e);
    Race.position = kAtRow;
    UpdateRoadProjectionAt(0);
    CheckPlayerCollisions(0);
    EXPECT_EQ(Race.condition == kConditionSlowed, c.hit);
  }
}

TEST_F(Collisions, PickupsAreCountedAndABubbleBlocksThem) {
  TrackElement* pickup = AddElement(kElementRecoger, 60, 2);
  // The pickup kind still wants 2 items, so the answer is 0, neither done (1) nor without pickup
  // kinds (-1).
  EXPECT_EQ(AllPickupsCollected(), 0);
  PutElement(kRow, 4, pickup, 1);
  Race.position = kAtRow;
  UpdateRoadProjectionAt(0);
  CheckPlayerCollisions(0);
  EXPECT_EQ(pickup->pickupsTaken, 0) << "in its bubble";
  EXPECT_EQ(Track().elementGrid[kRow][4].present, 1);

  // Opening the bubble is the one change between the two calls, so the pickup that follows is due
  // to it alone.
  Track().elementGrid[kRow][4].inBubble = 0;
  CheckPlayerCollisions(0);
  EXPECT_EQ(pickup->pickupsTaken, 1);
  EXPECT_EQ(Track().elementGrid[kRow][4].present, 0);
  EXPECT_EQ(CountEvents(kSoundPlayOnce, kSamplePickup), 1);
  int32_t taken = -1;
  int32_t needed = -1;
  CountPickups(&taken, &needed);
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(needed, 2);
  pickup->pickupsTaken = 2;
  EXPECT_EQ(AllPickupsCollected(), 1);
}

TEST_F(Collisions, NoPickupKindsMeansTheFinishLine) {
  AddElement(kElementChoque, 60);
  // StepRace relies on this negative answer to let the finish line end the level.
  EXPECT_EQ(AllPickupsCollected(), -1);
  int32_t taken = -1;
  int32_t needed = -1;
  CountPickups(&taken, &needed);
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(needed, 0);
}

TEST_F(Collisions, OffTheRoadOnlyRoadsideObjectsCount) {
  PutElement(kRow, 4, AddElement(kElementChoque, 600));
  Race.lateralX = -350.0f;
  Race.position = kAtRow;
  UpdateRoadProjectionAt(0);
  CheckPlayerCollisions(0);
  EXPECT_EQ(Race.condition, kConditionNormal) << "elements are not tested beside the road";

  // Pattern column 3 (lateral -2) stands in the vehicle's band at this lateral.
  int x = 0;
  int y = 0;
  GetRoadScreenPos(-2.0f, 6, kScreenPosRoadside, &x, &y);
  ASSERT_GE(x, 220);
  ASSERT_LE(x, 420);
  ImageSet set{nullptr, 1, nullptr};
  RoadsideCell& cell = Track().roadsideGrid[kRow][kRoadsidePatternFirst + 3];
  cell.imageSet = &set;
  cell.offset = 3;  // stands at sub-step 11 of its row
  CheckPlayerCollisions(0);
  EXPECT_EQ(Race.condition, kConditionNormal) << "not at this sub-step";
  // The projection is not run again: this call still goes by the lines worked out at kAtRow.
  Race.position = kAtRow + 11;
  CheckPlayerCollisions(0);
  EXPECT_EQ(Race.condition, kConditionCrashed);
}

TEST_F(Collisions, OpponentsCrashTheCarAndOnlySlowThePlane) {
  for (int32_t kind : {kVehicleAuto, kVehicleAvion}) {
    SCOPED_TRACE(kind);
    UseVehicle(kind, 136);
    ResetRaceState();
    Track().gatePhase = 10;
    Track().opponentCount = 1;
    Opponent& o = Track().opponents[0];
    // The opponent stands on the first sub-step of kRow, exactly at the test point, and the cell's
    // state and index lead to it.
    o = Opponent{&opponentType_, 100, 0.0f, static_cast<float>(kAtRow + 6), 0, 0, 0, -1, 0};
    ElementCell& cell = Track().elementGrid[kRow][4];
    cell.state = 1;
    cell.opponentIndex = 0;
    Race.position = kAtRow;
    Race.speed = 100.0f;
    UpdateRoadProjectionAt(0);
    CheckPlayerCollisions(0);
    EXPECT_EQ(Race.condition, kConditionCrashed);
    // Both kinds end up crashed; the difference is the speed, which drops from 100 to 0 for the
    // car and to about 34 for the plane.
    EXPECT_FLOAT_EQ(Race.speed, kind == kVehicleAvion ? 34.129692f : 0.0f);
    cell.state = 0;
  }
}

TEST_F(Collisions, AStaleOpponentIndexInACellIsNeverFollowed) {
  // With one opponent, 0 is the sole valid index, so 2999 has to be turned down by the count
  // before it reaches the array.
  Track().opponentCount = 1;
  ElementCell& cell = Track().elementGrid[kRow][4];
  cell.state = 1;
  cell.opponentIndex = 2999;  // an explosion's lateral x 1000, say
  Race.position = kAtRow;
  UpdateRoadProjectionAt(0);
  CheckPlayerCollisions(0);
  EXPECT_EQ(Race.condition, kConditionNormal);
}

struct GateCase {
  const char* name;
  float lateral;
  uint32_t tick;
  bool crash;
};

TEST_F(Collisions, GatesCrashOnAPostAlwaysAndBesideTheGateWhileLive) {
  const GateCase cases[] = {
      {"through the middle, live", 0.0f, 100, false},
      {"on the left post, barrier off", -341.0f, 2500, true},
      {"beside the left, live", -1000.0f, 100, true},
      {"beside the left, barrier off", -1000.0f, 2100, false},
      {"beside the right, live", 1000.0f, 4100, true},
      {"beside the right, barrier off", 1000.0f, 7999, false},
  };
  UseVehicle(kVehicleNave, 136);
  for (GatePostPair& pair : Track().gatePostImages) pair = GatePostPair{20, 20};
  for (const GateCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetRaceState();
    Track().gatePhase = 0;       // a gate at every p with p mod 64 = 0
    Race.position = 64 - 6;      // the test point on the gate
    Race.lateralX = c.lateral;
    Race.speed = 60.0f;
    UpdateRoadProjectionAt(0);
    CheckPlayerCollisions(c.tick);
    EXPECT_EQ(Race.condition == kConditionCrashed, c.crash);
  }
}

TEST_F(Collisions, NoGatesOnALevelThatNeedsPickups) {
  UseVehicle(kVehicleNave, 136);
  // Place, lateral and tick are those of the crashing case "beside the left, live"; a pickup kind
  // in the list, not even placed on the track, is enough to take the gates away.
  AddElement(kElementRecoger, 60, 1);
  Race.position = 64 - 6;
  Race.lateralX = -1000.0f;
  UpdateRoadProjectionAt(0);
  CheckPlayerCollisions(100);
  EXPECT_EQ(Race.condition, kConditionNormal);
}

}  // namespace
