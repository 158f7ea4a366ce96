// Steps through the game's screens that several flows take: a race's
// briefing, the race won through the secret keys, a whole race of a box.
#pragma once

#include "tests/flow/game_run.h"

// The level's loading screen, then Enter on its briefing: pressed three
// times a second apart, since a press during the loading screen is lost
// there and one in the race does nothing. With answerNo, Esc in the
// briefing and again in the race opens the quit pop-up, answered no.
InputScript& LeaveBriefing(InputScript& s, bool answerNo = false);

// The win keys typed 50 ms apart, twice: the recogniser's window does not
// restart on the first key, so one try in a few falls on the window's end;
// the second try starts about half a window later.
InputScript& TypeWinKeys(InputScript& s);

// A race of a box won at once, from its loading screen to the end of its
// won picture: the briefing left, startMs for the start phase (5 s on the
// first level of a box with a challenge, while its bonus is counted in),
// the win keys, the won picture's 300 ticks.
InputScript& WinRace(InputScript& s, int startMs = 0);
