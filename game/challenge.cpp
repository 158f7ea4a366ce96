// Placeholder until the challenge screens land: every box plays as one
// without a challenge.
#include "game/challenge.h"

namespace {
constexpr int kNoChallengeBonus = 60;
}

int RunBoxChallenge(BoxRecord*, int* result, int* bonusSeconds) {
  *result = kChallengeNone;
  *bonusSeconds = kNoChallengeBonus;
  return 1;
}
