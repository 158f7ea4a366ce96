// Placeholder until the race screen lands: every race is won at once.
#include "game/race/race_screen.h"

int RunRace(const char*, int, int, int, int) { return kRaceWon; }
