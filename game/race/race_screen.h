// The screen of one race level: set-up, briefing, the start, racing, won and
// lost phases, and the head-up display.
#pragma once

#include "game/race/race_step.h"

// RunRace answers kRaceWon, kRaceLost (the time ran out) or this.
inline constexpr int kRaceLeft = 1000;

// challengeResult: -1 no challenge, 0 failed, 1 passed. firstLevel is 1 for
// the box's first race; fullLives is 1 while no life of the box is lost.
// Main thread only.
int RunRace(const char* level, int firstLevel, int bonusSeconds, int challengeResult, int fullLives);
