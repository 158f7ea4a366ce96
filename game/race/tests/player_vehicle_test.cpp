/*
 * Checks the player's vehicle: speed, steering, road limits, verge drag, engine sound, and the way
 * speed turns into track position. Tests set fields of the shared Race and Track() state, run
 * UpdatePlayerVehicle through Drive for speed and steering or MovePlayerVehicle for the advance
 * along the track, and compare the fields and recorded sound events. Expected numbers are worked
 * out in the tests with the same order of operations as the rules. Tests that loop over vehicle
 * kinds select the vehicle first and then reset the race state, so that no case inherits speed or
 * position from the one before.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/race/player_vehicle.h"
#include "game/race/race_step.h"
#include "game/race/tests/rules_fixture.h"

namespace {

using PlayerVehicle = RaceRulesTest;

// Holds the same keys for a number of steps. Large counts let the speed settle, while a single
// step lets a test check one exact change.
void Drive(uint32_t keys, int steps) {
  for (int i = 0; i < steps; ++i) UpdatePlayerVehicle(RaceInput{keys, 0});
}

struct TopSpeedCase {
  const char* name;
  int32_t kind;
  int32_t maxSpeed;
  float low;  // the speed after a long full throttle lies in [low, high]
  float high;
};

// The throttle gain worked out in the verge test contains ln(202 - speed), which reaches 0 at 201.
// That fits the range here: a vehicle rated 273 creeps towards 201 without getting there, while
// one rated 136 stops exactly at its own limit.
TEST_F(PlayerVehicle, FullThrottleLevelsOffAtTheTopSpeedOrJustBelow201) {
  const TopSpeedCase cases[] = {
      {"car 136", kVehicleAuto, 136, 136.0f, 136.0f},
      {"formula car 273", kVehicleAutoF1, 273, 199.0f, 200.9999f},
      {"boat 136", kVehicleBarco, 136, 136.0f, 136.0f},
      {"plane 273", kVehicleAvion, 273, 199.0f, 200.9999f},
      {"spaceship 136", kVehicleNave, 136, 136.0f, 136.0f},
  };
  for (const TopSpeedCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseVehicle(c.kind, c.maxSpeed);
    ResetRaceState();
    Drive(kRaceKeyUp, 20000);
    EXPECT_GE(Race.speed, c.low);
    EXPECT_LE(Race.speed, c.high);
  }
}

TEST_F(PlayerVehicle, FlyingKindsCoastDownToTheirMinimumAndNoFurther) {
  for (int32_t kind : {kVehicleAvion, kVehicleNave}) {
    SCOPED_TRACE(kind);
    UseVehicle(kind, 136);
    ResetRaceState();
    Race.speed = 100.0f;
    Drive(0, 500);
    EXPECT_EQ(Race.speed, 47.0f);
    Drive(kRaceKeyDown, 50);
    EXPECT_EQ(Race.speed, 47.0f);
  }
}

// A lateral beyond left or right is pulled back to that limit. Boat levels 9 and 12 are open to
// the left and level 11 to the right, where the limit is 1600 and there is no verge.
struct LimitCase {
  const char* name;
  int32_t kind;
  int32_t level;
  float left;
  float right;
  float vergeLeft;  // first lateral off the road on each side; 0: never
  float vergeRight;
};

TEST_F(PlayerVehicle, LateralLimitsAndVergesByKindAndBoatLevel) {
  const LimitCase cases[] = {
      {"car", kVehicleAuto, 1, -450.0f, 450.0f, -270.5f, 270.5f},
      {"formula car", kVehicleAutoF1, 3, -450.0f, 450.0f, -270.5f, 270.5f},
      {"boat level 9", kVehicleBarco, 9, -1600.0f, 220.0f, 0.0f, 215.5f},
      {"boat level 11", kVehicleBarco, 11, -220.0f, 1600.0f, -215.5f, 0.0f},
      {"boat level 12", kVehicleBarco, 12, -1600.0f, 220.0f, 0.0f, 215.5f},
      {"boat level 4", kVehicleBarco, 4, -230.0f, 230.0f, -225.5f, 225.5f},
      {"plane", kVehicleAvion, 1, -25000.0f, 25000.0f, 0.0f, 0.0f},
      {"spaceship", kVehicleNave, 1, -4000.0f, 4000.0f, 0.0f, 0.0f},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseVehicle(c.kind, 136, c.level);
    ResetRaceState();
    // Far outside the limit, so that one step without keys shows where the clamp lies.
    Race.lateralX = -99999.0f;
    Drive(0, 1);
    EXPECT_EQ(Race.lateralX, c.left);
    Race.steerAngle = 0.0f;
    // Steering needs speed. Without it the angle would stay at 0 for that reason alone, and the
    // check at the limit would prove nothing.
    Race.speed = 50.0f;
    Drive(kRaceKeyLeft, 1);
    EXPECT_EQ(Race.steerAngle, 0.0f) << "no steering past the limit";
    Race.lateralX = 99999.0f;
    Drive(0, 1);
    EXPECT_EQ(Race.lateralX, c.right);

    EXPECT_FALSE(VehicleOffRoad(Track(), 0.0f));
    // Without a verge on a side, even 10000 out still counts as on the road.
    EXPECT_EQ(VehicleOffRoad(Track(), -10000.0f), c.vergeLeft != 0.0f);
    EXPECT_EQ(VehicleOffRoad(Track(), 10000.0f), c.vergeRight != 0.0f);
    if (c.vergeLeft != 0.0f) {
      EXPECT_TRUE(VehicleOffRoad(Track(), c.vergeLeft));
      // The verge value itself is already off the road, and one unit towards the middle is not:
      // -270.5 is off, -269.5 is on.
      EXPECT_FALSE(VehicleOffRoad(Track(), c.vergeLeft + 1.0f));
    }
    if (c.vergeRight != 0.0f) {
      EXPECT_TRUE(VehicleOffRoad(Track(), c.vergeRight));
      EXPECT_FALSE(VehicleOffRoad(Track(), c.vergeRight - 1.0f));
    }
  }
}

TEST_F(PlayerVehicle, VergeDragWithAndWithoutThrottle) {
  Race.lateralX = -300.0f;
  Race.speed = 100.0f;
  Drive(0, 1);
  float expected = 100.0f;
  // Verge drag without throttle is 16 / (speed + 5) + 1. The usual coasting loss of 0.5 comes on
  // top, so 100 falls to about 98.35.
  expected -= 16.0f / 105.0f + 1.0f;
  expected -= 0.5f;
  EXPECT_FLOAT_EQ(Race.speed, expected);
  EXPECT_EQ(CountEvents(kSoundPlayLooped, kSampleVerge), 1);

  ClearSoundEvents();
  Race.speed = 100.0f;
  Drive(kRaceKeyUp, 1);
  // With throttle the drag is milder, 12 / (speed + 5) + 0.1, and the coasting loss does not
  // apply: 100 falls to about 99.79.
  EXPECT_FLOAT_EQ(Race.speed, 100.0f - (12.0f / 105.0f + 0.1f)) << "no gain above 0.344828 x top speed";
  EXPECT_EQ(CountEvents(kSoundPlayLooped, kSampleVerge), 0) << "the rumble already plays";

  // Below the share of the top speed the throttle gains again, at its off-road rate.
  Race.speed = 40.0f;
  Drive(kRaceKeyUp, 1);
  float slow = 40.0f;
  // The drag comes off first and the gain is computed from the reduced speed: 40 - 0.367 = 39.633,
  // then + 0.373 gives about 40.006. Swapping the two steps would change the result.
  slow -= 12.0f / 45.0f + 0.1f;
  slow += std::log(202.0f - slow) / (slow * 0.142857f + 8.0f);
  EXPECT_FLOAT_EQ(Race.speed, slow);

  Race.lateralX = 0.0f;
  Race.smoothSteer = 0.0f;
  ClearSoundEvents();
  Drive(kRaceKeyUp, 1);
  EXPECT_EQ(CountEvents(kSoundStopAll, kSampleVerge), 1) << "back on the road the rumble stops";
}

TEST_F(PlayerVehicle, EnginePitchAndVolumeFollowTheWholeSpeed) {
  Race.speed = 99.5f;
  Drive(kRaceKeyUp, 1);
  const int32_t s = static_cast<int32_t>(Race.speed);
  ASSERT_EQ(CountEvents(kSoundSetFrequency, kSampleEngine), 1);
  ASSERT_EQ(CountEvents(kSoundSetVolume, kSampleEngine), 1);
  // The pitch event is recorded before the volume event, and both use the speed cut to a whole
  // number. At 100 the factor is about 0.633 and the volume 50.
  EXPECT_FLOAT_EQ(Rules.soundEvents[0].factor, static_cast<float>(s) * 0.00333333f + 0.3f);
  EXPECT_EQ(Rules.soundEvents[1].volume, s / 5 + 30);

  ClearSoundEvents();
  // s + 0.9 - 0.5 = s + 0.4 still cuts to s, and the engine sound is only touched when the whole
  // speed changes.
  Race.speed = static_cast<float>(s) + 0.9f;  // coasting 0.5 keeps the same whole speed
  Drive(0, 1);
  EXPECT_EQ(Rules.soundEventCount, 0);
}

TEST_F(PlayerVehicle, SteeringNeedsSpeedAndReturnsInProportionToIt) {
  Race.steerAngle = 10.0f;
  Drive(kRaceKeyRight, 5);
  EXPECT_EQ(Race.steerAngle, 10.0f) << "standing: the keys do nothing";
  Drive(0, 5);
  EXPECT_EQ(Race.steerAngle, 10.0f) << "standing: the angle stays";

  Race.steerAngle = 0.0f;
  Race.speed = 100.0f;
  Track().maxSpeed = 300;  // keep the speed where it is while throttling
  Drive(kRaceKeyRight | kRaceKeyDown, 1);
  // a is 0.65, so the angle grows by 1.5 x 0.65 x 140 x 0.005 = 0.6825. The factor 240 - speed
  // makes steering weaker as speed rises, and it uses the 100 the step began with, not the braked
  // speed.
  const float a = 50.0f * 0.007f + 0.3f;
  EXPECT_FLOAT_EQ(Race.steerAngle, 1.5f * a * (240.0f - 100.0f) * 0.005f);
  // The next step would pass 30, so the angle has to stop at the limit.
  Race.steerAngle = 29.9f;
  Race.speed = 100.0f;
  Drive(kRaceKeyRight, 1);
  EXPECT_EQ(Race.steerAngle, 30.0f);
}

TEST_F(PlayerVehicle, BoostDoublesTheDistanceNotTheSpeed) {
  Race.speed = 100.0f;
  Rules.boost = 0;
  (void)MovePlayerVehicle(RaceInput{0, 0});
  const int32_t plain = Race.position;
  // Also clears the 0.8 left in the accumulator. Added to the boosted 1.6 it would make 2.4 and
  // move the vehicle two sub-steps instead of one.
  ResetRaceState();
  Race.speed = 100.0f;
  Rules.boost = 1;
  (void)MovePlayerVehicle(RaceInput{0, 0});
  EXPECT_EQ(plain - 1, 0);  // 0.8 of a sub-step: not yet a whole one
  EXPECT_EQ(Race.position - 1, 1);
  // 100 x 0.008 x 2 = 1.6: one whole sub-step goes into the position and 0.6 waits for the next
  // call.
  EXPECT_FLOAT_EQ(Race.positionAccumulator, 0.6f);
  EXPECT_EQ(Race.speed, 100.0f);
}

TEST_F(PlayerVehicle, PositiveCurvePushesLeftAndTurnsTheAngleLeft) {
  // The same curve in the whole table, so the result does not depend on which entry is read.
  for (CurveSlope& c : Track().curveTable) c.curve = 2.0f;
  Race.speed = 100.0f;
  // 0.5 + 0.8 = 1.3 crosses exactly one sub-step, so the curve acts once: the angle turns by
  // -0.125, and the lateral and the sky shift by -2.
  Race.positionAccumulator = 0.5f;
  (void)MovePlayerVehicle(RaceInput{0, 0});
  EXPECT_EQ(Race.position, 2);
  EXPECT_FLOAT_EQ(Race.steerAngle, -100.0f * 0.000625f * 2.0f);
  EXPECT_FLOAT_EQ(Race.lateralX, -2.0f);
  EXPECT_EQ(Race.skyScroll, -2);
}

TEST_F(PlayerVehicle, ATopSpeedThatTruncatesToZeroIsRefused) {
  Track().maxSpeed = 0;
  EXPECT_EQ(ValidateVehicleNumbers(Track()), kVehicleNumbersError);
  SmoothSteering();  // counted as ratio 0 should it run anyway
  EXPECT_TRUE(std::isfinite(Race.smoothSteer));
  // 1 is the smallest whole top speed that is accepted.
  Track().maxSpeed = 1;
  EXPECT_EQ(ValidateVehicleNumbers(Track()), kVehicleNumbersOk);
}

TEST_F(PlayerVehicle, FullInertiaFollowsTheAngleAtOnce) {
  Track().steerInertia = 100;
  Race.steerAngle = 12.0f;
  SmoothSteering();
  // 12 x 0.991 is about 11.89, hence the tolerance of 0.15.
  EXPECT_NEAR(Race.smoothSteer, 12.0f, 0.15f);  // 2^12.987 / 8192 is 0.991
  Track().steerInertia = 16;
  // Start from zero again, or the value of about 11.89 reached above would hide how slowly it
  // follows.
  Race.smoothSteer = 0.0f;
  Race.speed = 136.0f;
  SmoothSteering();
  EXPECT_LT(Race.smoothSteer, 0.1f) << "a sluggish vehicle at full speed follows slowly";
}

TEST_F(PlayerVehicle, LapRuleWinsWithoutGoalsAndWrapsWithThem) {
  Race.position = kTrackLoopSubSteps;
  Race.speed = 100.0f;
  Race.positionAccumulator = 0.5f;
  // Returns 1 when the loop's end is passed on a level without goals. With a kill goal the same
  // crossing returns 0 and the position starts over at 1, not 0.
  EXPECT_EQ(MovePlayerVehicle(RaceInput{0, 0}), 1);
  Track().killGoal = 3;
  Race.position = kTrackLoopSubSteps;
  Race.positionAccumulator = 0.5f;
  EXPECT_EQ(MovePlayerVehicle(RaceInput{0, 0}), 0);
  EXPECT_EQ(Race.position, 1);
}

}  // namespace
