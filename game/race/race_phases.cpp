/*
 * Advances a RacePhases record one logic step at a time and matches typed letters against two
 * secret words. StartRacePhases makes the record, the step functions count its timer down and
 * choose the next phase, and the two Enter functions reload that timer for an ending. The bonus
 * leaves bonusTicks exactly as it enters the caller's time, so none is lost when the phase
 * changes.
 */
#include "game/race/race_phases.h"

// Letters only: the race reads the arrows, Space, Esc and F11 for itself.
const KeyCode kCheatWinKeys[10] = {'G', 'A', 'N', 'H', 'E', 'I', 'J', 'A', 'Z', 0};
const KeyCode kCheatBoostKeys[6] = {'T', 'U', 'R', 'B', 'O', 0};

RacePhases StartRacePhases(int bonusSeconds, int challengeResult, int firstLevel) {
  RacePhases p;
  p.bonusTicks = bonusSeconds * kTicksPerSecond;
  p.challengeResult = challengeResult;
  p.firstLevel = firstLevel;
  return p;
}

int StepStartPhase(RacePhases* p, int32_t* timeLeft) {
  if (p->challengeResult == -1) {
    *timeLeft += p->bonusTicks;
    p->bonusTicks = 0;
    p->phase = kRacePhaseRacing;
    return 0;
  }
  if (!p->firstLevel) {
    p->phase = kRacePhaseRacing;
    return 0;
  }
  // The 300 start steps can move at most 3000 ticks, or 50 seconds; what is left follows during
  // racing.
  CountInBonus(p, timeLeft);
  if (--p->timer <= 0) {
    p->phase = kRacePhaseRacing;
    return 0;
  }
  return 1;
}

void CountInBonus(RacePhases* p, int32_t* timeLeft) {
  if (p->bonusTicks <= 0) return;
  // A bonus that is not a whole number of steps moves its rest last.
  const int32_t moved = p->bonusTicks < kBonusTicksPerStep ? p->bonusTicks : kBonusTicksPerStep;
  p->bonusTicks -= moved;
  *timeLeft += moved;
}

void EnterWonPhase(RacePhases* p) {
  p->phase = kRacePhaseWon;
  p->timer = kWonPhaseTicks;
}

void EnterLostPhase(RacePhases* p) {
  p->phase = kRacePhaseLost;
  p->timer = kLostPhaseTicks;
}

void StepEndingPhase(RacePhases* p) {
  if (--p->timer > 0) return;
  p->result = p->phase == kRacePhaseWon ? 1 : 2;
  p->phase = kRacePhaseLeave;
}

CheatOutcome StepCheatKeys(CheatRecognizer* c, uint32_t now, int (*freshlyPressed)(KeyCode)) {
  // A clock below the last key time means the tick count has wrapped round, which also starts
  // afresh.
  if (now < c->lastKeyTime || now - c->lastKeyTime >= kCheatKeyWindowMs) {
    c->active = 0;
    c->index = 0;
    c->lastKeyTime = now;
  }
  if (c->active == 0) {
    if (freshlyPressed(kCheatWinKeys[0])) {
      c->active = 1;
      c->index = 1;
    } else if (freshlyPressed(kCheatBoostKeys[0])) {
      c->active = 2;
      c->index = 1;
    }
    return kCheatNothing;
  }
  const KeyCode* keys = c->active == 1 ? kCheatWinKeys : kCheatBoostKeys;
  // A wrong key is ignored and does not reset the word.
  if (!freshlyPressed(keys[c->index])) return kCheatNothing;
  c->lastKeyTime = now;
  // Reaching the 0 terminator means the word is complete.
  if (keys[++c->index] != 0) return kCheatNothing;
  const CheatOutcome done = c->active == 1 ? kCheatWinLevel : kCheatToggleBoost;
  c->active = 0;
  c->index = 0;
  return done;
}
