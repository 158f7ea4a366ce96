/*
 * Advances the race by one step and says whether it goes on, is won or is lost; an early return
 * skips the rest, so a win by kills leaves the vehicle and the gates where they were.
 */
#include "game/race/race_step.h"

#include "game/race/collisions.h"
#include "game/race/opponents.h"
#include "game/race/player_vehicle.h"
#include "game/race/road_projection.h"

constexpr int32_t kGatePhases = 640;
constexpr int32_t kFinishBeyond = 10;  // sub-steps past the last row

RaceStepOutcome StepRace(const RaceInput& input) {
  ClearSoundEvents();
  TrackData* track = CurrentTrack;
  if (track == nullptr) return kRaceGoesOn;

  UpdatePlayerVehicle(input);
  FireShot(input);
  if (track->killGoal > 0 && Race.kills >= track->killGoal) return kRaceWon;
  track->gatePhase = (track->gatePhase + 1) % kGatePhases;

  const int32_t lapWon = MovePlayerVehicle(input);
  UpdateShots(0);
  CheckPlayerCollisions(input.tickCount);
  SmoothSteering();
  UpdateRoadProjectionAt(input.tickCount);
  UpdateOpponents();
  if (lapWon) return kRaceWon;

  const int32_t pickups = AllPickupsCollected();
  if (pickups == 1) return kRaceWon;
  // Below zero means the level has no pickup kinds; the finish line then counts, provided no kill
  // goal is set.
  if (pickups < 0 && track->killGoal < 1 && Race.position >= track->trackLength * kSubStepsPerRow + kFinishBeyond) {
    return kRaceWon;
  }
  // A time that is already 0 means no clock here; going from 1 to 0 loses.
  if (Race.timeLeft > 0) {
    Race.timeLeft -= 1;
    if (Race.timeLeft == 0) return kRaceLost;
  }
  return kRaceGoesOn;
}
