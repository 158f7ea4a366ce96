// The two box selection screens: before playing (every box) and before
// watching building videos (boxes with building videos, and their groups).
#pragma once

// The selected box's 1-based place in BoxList, or 1000.
int ShowPlayBoxSelection();
// *box and *group are 1-based, -1 for none; in: the pre-selection, out: the
// choice. 1 chosen, 1000 leave.
int ShowBuildBoxSelection(int* box, int* group);
