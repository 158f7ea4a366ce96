// Playing one box of the catalogue: its challenge, its actions with three
// lives, then the box-completed screen.
#pragma once

struct BoxRecord;

// Lives left in the box being played; 3 when PlayBox starts.
extern int LivesLeft;

// The box's outcomes.
enum PlayBoxResult : int {
  kBoxPlayedToEnd = 1,
  kBoxAllLivesLost = 2,
  kBoxLeft = 1000,
};

// 1 played to its end (the menu music is playing again), 2 all lives lost,
// 1000 the player left. Main thread only.
int PlayBox(BoxRecord* box);
