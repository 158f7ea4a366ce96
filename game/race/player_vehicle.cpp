/*
 * Turns the keys into the player's steering, speed and movement, keeping the results in Race
 * between calls. UpdatePlayerVehicle sets the steering angle, sideways drift and speed;
 * MovePlayerVehicle spends the speed in whole sub-steps, where curves push the vehicle and shots
 * and collisions are tested; SmoothSteering lets a second, smoothed angle follow the first. The
 * drift uses that smoothed angle, so a key press reaches the road position with a delay.
 */
#include "game/race/player_vehicle.h"

#include <cmath>

#include "game/race/collisions.h"
#include "game/race/opponents.h"

namespace {

constexpr float kPerStep = 0.00714286f;  // 1/140 as the rules have always written it
constexpr float kMaxAngle = 30.0f;
constexpr int32_t kSkyWidth = 1920;

bool CarOrBoat(const TrackData& track) {
  return track.vehicleKind == kVehicleAuto || track.vehicleKind == kVehicleAutoF1 ||
         track.vehicleKind == kVehicleBarco;
}

bool Car(const TrackData& track) {
  return track.vehicleKind == kVehicleAuto || track.vehicleKind == kVehicleAutoF1;
}

float CurveAt(const TrackData& track, int32_t position) {
  if (position < 0) position = 0;
  if (position >= kTrackSubSteps) position = kTrackSubSteps - 1;
  return track.curveTable[position].curve;
}

void ClampLateral(const TrackData& track) {
  const LateralLimits limits = VehicleLateralLimits(track);
  Race.lateralX = ClampFloat(Race.lateralX, limits.left, limits.right);
}

void UpdateSteering(const TrackData& track, uint32_t keys) {
  bool left = false;
  bool right = false;
  // A crash or jolt leaves both flags false, so the wheel returns to the middle as if no key were
  // held. A key that pushes past the lateral limit is ignored in the same way.
  if (Race.condition != kConditionCrashed && Race.condition != kConditionJolted) {
    const LateralLimits limits = VehicleLateralLimits(track);
    left = (keys & kRaceKeyLeft) != 0 && Race.lateralX > limits.left;
    right = (keys & kRaceKeyRight) != 0 && Race.lateralX < limits.right;
  }
  const float speed = Race.speed;
  if (left == right) {
    // At speed 140 the wheel returns by 1 per step; standing still it keeps its angle.
    const float back = speed * kPerStep;
    if (Race.steerAngle > 0.0f) {
      Race.steerAngle -= back;
      if (Race.steerAngle < 0.0f) Race.steerAngle = 0.0f;
    } else if (Race.steerAngle < 0.0f) {
      Race.steerAngle += back;
      if (Race.steerAngle > 0.0f) Race.steerAngle = 0.0f;
    }
    return;
  }
  if (speed < 3.0f) return;
  const float a = static_cast<float>(track.steerResponse) * 0.007f + 0.3f;
  const float b = 240.0f - speed;
  if (right) {
    // Steering back across the middle is quicker than turning further: with response 100 at speed
    // 140, 1.5 * 1 * 100 times 1/140 gives 1.07 a step, against 0.75 with 0.005.
    const float f = Race.steerAngle < -0.00001f ? kPerStep : 0.005f;
    Race.steerAngle += 1.5f * a * b * f;
    if (Race.steerAngle > kMaxAngle) Race.steerAngle = kMaxAngle;
  } else {
    const float f = Race.steerAngle > 0.00001f ? kPerStep : 0.005f;
    Race.steerAngle -= 1.5f * a * b * f;
    if (Race.steerAngle < -kMaxAngle) Race.steerAngle = -kMaxAngle;
  }
}

void RaiseToMinimum(const TrackData& track) {
  const float minimum = static_cast<float>(track.minSpeed);
  if (Race.speed < minimum) Race.speed = minimum;
}

void LowerToMaximum(const TrackData& track) {
  const float maximum = static_cast<float>(track.maxSpeed);
  if (Race.speed > maximum) Race.speed = maximum;
}

void StopVergeSound() {
  if (!Rules.vergeSounding) return;
  Rules.vergeSounding = 0;
  RecordSound(kSoundStopAll, kSampleVerge);
}

void VergeDrag(const TrackData& track, uint32_t keys) {
  const float speed = Race.speed;
  if (speed < 5.0f || !VehicleOffRoad(track, Race.lateralX)) {
    StopVergeSound();
    return;
  }
  // The raw key: a crash or a puddle ignores the throttle, not the drag's relief.
  const bool pushing = (keys & kRaceKeyUp) != 0 && Race.condition != kConditionCrashed &&
                       Race.condition != kConditionSlowed;
  // Holding the throttle eases the drag: at speed 35 it costs 12 / 40 + 0.1 = 0.4 a step instead
  // of 16 / 40 + 1 = 1.4.
  if (speed > 15.0f && pushing) {
    Race.speed -= 12.0f / (speed + 5.0f) + 0.1f;
  } else {
    Race.speed -= 16.0f / (speed + 5.0f) + 1.0f;
  }
  RaiseToMinimum(track);
  if (!Rules.vergeSounding) {
    Rules.vergeSounding = 1;
    RecordSound(kSoundPlayLooped, kSampleVerge, 0, 1.0f);
  }
}

void UpdateSpeed(const TrackData& track, uint32_t keys) {
  bool up = false;
  bool down = false;
  if (Race.condition != kConditionCrashed && Race.condition != kConditionSlowed) {
    up = (keys & kRaceKeyUp) != 0;
    down = (keys & kRaceKeyDown) != 0;
  }
  const float speed = Race.speed;
  if (up && !down) {
    const bool offRoad = CarOrBoat(track) && VehicleOffRoad(track, Race.lateralX);
    if (!offRoad) {
      // The gain shrinks as the speed grows, from about 5.3 at rest to 0.014 at 200. The logarithm
      // needs a speed below 202.
      Race.speed += std::log(202.0f - speed) / (speed * 0.25f + 1.0f);
      LowerToMaximum(track);
    } else {
      const float share = Car(track) ? 0.344828f : 0.37037f;
      // Off the road the throttle adds nothing above a share of the top speed: for 200 that is
      // about 69 for a car and 74 for a boat.
      if (speed < static_cast<float>(track.maxSpeed) * share) {
        Race.speed += std::log(202.0f - speed) / (speed * 0.142857f + 8.0f);
        LowerToMaximum(track);
      }
    }
  } else if (down && !up) {
    Race.speed -= 100.0f / (speed + 5.0f) + 1.0f;
    RaiseToMinimum(track);
  } else {
    Race.speed -= 0.5f;
    RaiseToMinimum(track);
  }
}

void UpdateEngineSound() {
  if (Rules.noSound) return;
  const int32_t s = RuleTrunc(Race.speed);
  if (s == Rules.lastWholeSpeed) return;
  Rules.lastWholeSpeed = s;
  RecordSound(kSoundSetFrequency, kSampleEngine, 0, static_cast<float>(s) * 0.00333333f + 0.3f);
  RecordSound(kSoundSetVolume, kSampleEngine, 0, 1.0f, s / 5 + 30);
}

// Brings the scroll into -1919 to 0: 5 becomes -1915, 1920 becomes 0 and -2000 becomes -80.
int32_t WrapSky(int32_t scroll) {
  if (scroll > 0) scroll -= kSkyWidth * ((scroll + kSkyWidth - 1) / kSkyWidth);
  if (scroll <= -kSkyWidth) scroll += kSkyWidth * (-scroll / kSkyWidth);
  return scroll;
}

}  // namespace

int32_t ValidateVehicleNumbers(const TrackData& track) {
  return track.maxSpeed < 1 ? kVehicleNumbersError : kVehicleNumbersOk;
}

LateralLimits VehicleLateralLimits(const TrackData& track) {
  switch (track.vehicleKind) {
    case kVehicleBarco:
      if (track.levelNumber == 9 || track.levelNumber == 12) return {-1600.0f, 220.0f};
      if (track.levelNumber == 11) return {-220.0f, 1600.0f};
      return {-230.0f, 230.0f};
    case kVehicleAvion:
      return {-25000.0f, 25000.0f};
    case kVehicleNave:
      return {-4000.0f, 4000.0f};
    default:
      return {-450.0f, 450.0f};
  }
}

// These thresholds lie inside the lateral limits, so a clamped vehicle can still be on the verge:
// a car between 270 and 450, for example.
bool VehicleOffRoad(const TrackData& track, float x) {
  switch (track.vehicleKind) {
    case kVehicleAuto:
    case kVehicleAutoF1:
      return x < -270.0f || x > 270.0f;
    case kVehicleBarco:
      if (track.levelNumber == 9 || track.levelNumber == 12) return x > 215.0f;
      if (track.levelNumber == 11) return x < -215.0f;
      return x < -225.0f || x > 225.0f;
    default:
      return false;
  }
}

void UpdatePlayerVehicle(const RaceInput& input) {
  const TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  UpdateSteering(*track, input.keys);

  float drift = Race.smoothSteer * Race.speed * 0.001f;
  if (CarOrBoat(*track)) {
    // The factor falls from 3 at rest to 1 at 200, so drift grows more slowly than the speed.
    drift *= (200.0f - Race.speed) * 0.01f + 1.0f;
  } else {
    drift *= 30.0f;
  }
  Race.lateralX += drift;

  VergeDrag(*track, input.keys);
  ClampLateral(*track);
  UpdateSpeed(*track, input.keys);
  UpdateEngineSound();
}

int32_t MovePlayerVehicle(const RaceInput& input) {
  TrackData* track = CurrentTrack;
  if (track == nullptr) return 0;
  // The boost doubles the distance, not the speed value.
  Race.positionAccumulator += Race.speed * (Rules.boost ? 32.0f : 16.0f) * 0.0005f;
  // Speed 200 adds 1.6: one sub-step is made and 0.6 waits for the next call. A speed brought to 0
  // inside the loop ends the movement after that round.
  while (Race.positionAccumulator >= 1.0f && Race.speed > 0.0f) {
    Race.positionAccumulator -= 1.0f;
    Race.position += 1;
    UpdateShots(1);
    CheckPlayerCollisions(input.tickCount);

    const float c = CurveAt(*track, Race.position);
    if (CarOrBoat(*track)) Race.steerAngle -= Race.speed * 0.000625f * c;
    Race.steerAngle = ClampFloat(Race.steerAngle, -kMaxAngle, kMaxAngle);
    Race.skyScroll = WrapSky(RuleTrunc(static_cast<float>(Race.skyScroll) - c));

    if (Race.position > kTrackLoopSubSteps) {
      if (AllPickupsCollected() < 0 && track->killGoal < 1) return 1;
      // Position 48001 becomes 1, not 0, and the rows from 3000 on repeat the first ones, so the
      // view ahead stays the same. A win returns before this.
      Race.position -= kTrackLoopSubSteps;
    }
    Race.lateralX -= Race.speed * CurveAt(*track, Race.position) * 0.01f;
    ClampLateral(*track);
  }
  return 0;
}

void SmoothSteering() {
  const TrackData* track = CurrentTrack;
  if (track == nullptr) return;
  // A level with no top speed is refused when it loads; should one get
  // here all the same, the speed ratio counts as 0.
  const float ratio =
      track->maxSpeed > 0 ? 0.7f * Race.speed / static_cast<float>(track->maxSpeed) : 0.0f;
  // The share of the gap closed per call is 2^(e - 13). With inertia 100 it is about 0.99; with 50
  // it falls from 0.26 at rest to 0.011 at top speed, so a fast vehicle answers its wheel more
  // slowly.
  const float e = (100.0f - static_cast<float>(100 - track->steerInertia) * (0.3f + ratio)) * 0.12987013f;
  Race.smoothSteer += (Race.steerAngle - Race.smoothSteer) * std::exp2(e) / 8192.0f;
}
