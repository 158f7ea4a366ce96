// The race screen's phase machine and its secret keys, apart from drawing
// and sound so that their tick counts can be followed step by step.
//
// Rules: the phase runs 1 start, 2 racing, 3 won, 4 lost, 0 leave. The start
// lasts 300 ticks only on a box's first level with a challenge, counting the
// challenge's bonus into the time 10 ticks a step; otherwise the bonus goes
// in at once (no challenge) or 10 ticks a racing step (a later level). The
// won and lost pictures stay 300 and 420 ticks. Once a step has won, nothing
// later in that step can turn it into a loss. The cheat recogniser forgets a
// sequence 700 ms after its last accepted key.
#pragma once

#include <cstdint>

#include "engine/input/input.h"

enum RacePhase : int {
  kRacePhaseLeave = 0,
  kRacePhaseStart = 1,
  kRacePhaseRacing = 2,
  kRacePhaseWon = 3,
  kRacePhaseLost = 4,
};

inline constexpr int kStartPhaseTicks = 300;
inline constexpr int kWonPhaseTicks = 300;
inline constexpr int kLostPhaseTicks = 420;
inline constexpr int kBonusTicksPerStep = 10;
inline constexpr int kTicksPerSecond = 60;

struct RacePhases {
  int phase = kRacePhaseStart;
  int timer = kStartPhaseTicks;
  int32_t bonusTicks = 0;
  int challengeResult = -1;  // -1 none, 0 failed, 1 passed
  int firstLevel = 0;
  int result = 0;  // RunRace's answer once the phase is 0
};

[[nodiscard]] RacePhases StartRacePhases(int bonusSeconds, int challengeResult, int firstLevel);
// Phase 1's step after Esc: the bonus and the count-in. Answers 1 when the
// road's projection is to be updated (the count-in goes on).
int StepStartPhase(RacePhases* phases, int32_t* timeLeft);
// Racing step 3: 10 bonus ticks into the time while any remain.
void CountInBonus(RacePhases* phases, int32_t* timeLeft);
void EnterWonPhase(RacePhases* phases);
void EnterLostPhase(RacePhases* phases);
// Phases 3 and 4 after Esc: the picture's time; at its end the result (1 won,
// 2 lost) and phase 0.
void StepEndingPhase(RacePhases* phases);

// The two secret sequences, 0-terminated: the instant win and the boost.
extern const KeyCode kCheatWinKeys[10];
extern const KeyCode kCheatBoostKeys[6];
inline constexpr uint32_t kCheatKeyWindowMs = 700;

struct CheatRecognizer {
  int active = 0;  // 0 idle, 1 the win sequence, 2 the boost sequence
  int index = 0;
  uint32_t lastKeyTime = 0;
};

enum CheatOutcome : int {
  kCheatNothing = 0,
  kCheatToggleBoost = 1,
  kCheatWinLevel = 2,
};

// One racing step's keys: freshlyPressed tells a key pressed at this poll.
[[nodiscard]] CheatOutcome StepCheatKeys(CheatRecognizer* cheats, uint32_t now, int (*freshlyPressed)(KeyCode));
