// Placeholder until the selection screens land: both leave at once.
#include "game/box_selection.h"

int ShowPlayBoxSelection() { return 1000; }
int ShowBuildBoxSelection(int*, int*) { return 1000; }
