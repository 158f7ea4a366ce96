/*
 * Appends fixed waits and keys to a script; nothing here sees the game's screens, so timing alone
 * keeps them in step.
 */
#include "tests/flow/game_steps.h"

namespace {

// The secret sequence (game/race/race_phases.cpp).
const char* const kWinKeys[] = {"G", "A", "N", "H", "E", "I", "J", "A", "Z"};

}  // namespace

InputScript& LeaveBriefing(InputScript& s, bool answerNo) {
  s.Wait(2000);
  if (answerNo) s.Key("Escape").Key("N");
  // Key adds 400 ms itself, so 600 makes a second.
  for (int i = 0; i < 3; ++i) s.Wait(i ? 600 : 0).Key("Return");
  if (answerNo) s.Key("Escape").Key("N");
  return s;
}

InputScript& TypeWinKeys(InputScript& s) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    for (const char* key : kWinKeys) s.KeyAfter(50, key);
    // The next try starts 700 ms after this one's last key.
    s.Wait(650);
  }
  return s;
}

InputScript& WinRace(InputScript& s, int startMs) {
  LeaveBriefing(s);
  s.Wait(startMs);
  TypeWinKeys(s);
  return s.Wait(6000);
}
