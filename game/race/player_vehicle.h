// The player vehicle's rules for one racing step: steering from the arrow
// keys, the drift the steering gives, the verge's drag, the speed from
// throttle, brake and coasting, the engine's pitch and volume, the movement
// by whole sub-steps with the curves' push, and the smoothed steering.
//
// Rules: five vehicle kinds share the rules with their own lateral limits
// and verges (the boat's banks differ on levels 9, 11 and 12). All values
// are single precision and truncations cut toward zero. Sound goes out only
// as recorded events (race_rules.h).
#pragma once

#include <cstdint>

#include "game/race/race_data.h"
#include "game/race/race_rules.h"

enum VehicleNumbersError : int32_t {
  kVehicleNumbersOk = 0,
  kVehicleNumbersError = -9706,  // a number the rules would divide by
};

struct LateralLimits {
  float left;
  float right;
};

// The level loader's check once the vehicle line is read: a top speed that
// truncates to 0 (a description speed of 1) would make the smoothed
// steering divide by zero, so such a level is refused.
[[nodiscard]] int32_t ValidateVehicleNumbers(const TrackData& track);

[[nodiscard]] LateralLimits VehicleLateralLimits(const TrackData& track);
// Whether that lateral is on the verge or the bank (never on flying levels).
[[nodiscard]] bool VehicleOffRoad(const TrackData& track, float lateralX);

// Steering, drift, verge drag, speed and engine sound (racing step 4).
void UpdatePlayerVehicle(const RaceInput& input);
// Movement by whole sub-steps, each with its shot and collision tests and
// the curve's effects. Returns 1 when the lap rule won the level (the
// movement then stops), else 0.
[[nodiscard]] int32_t MovePlayerVehicle(const RaceInput& input);
void SmoothSteering();
