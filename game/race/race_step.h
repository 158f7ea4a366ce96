// One logic step of the racing phase, the rules only: the vehicle, the fire
// key, the kill goal, the gates' phase, the movement with its shot and
// collision tests, the shots, the condition, the smoothed steering, the
// projection, the opponents, the goals and the time. The race screen runs
// the cheat keys, Esc and the bonus count before it, and then plays the
// step's sound events and shows the outcome.
//
// Rules: a pure function of (CurrentTrack, Race, Rules, input); see
// race_rules.h. A win ends the step's goal and time tests, so a level won on
// its last tick is not lost to the clock in the same step.
#pragma once

#include <cstdint>

#include "game/race/race_rules.h"

enum RaceStepOutcome : int32_t {
  kRaceGoesOn = 0,
  kRaceWon = 1,
  kRaceLost = 2,  // the time ran out
};

// Empties the sound events first: after the call they are this step's.
[[nodiscard]] RaceStepOutcome StepRace(const RaceInput& input);
