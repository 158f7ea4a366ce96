// Where the game finds its data besides its own folder: the product's
// folder on the first CD-ROM drive that holds the installed program.
#pragma once

#include <cstddef>

// The product's folder on the CD, ending with a backslash, or empty.
extern char SecondaryDataRoot[1024];

// Searches C: to Z: for a CD-ROM drive holding the program under the
// product's install path; fills SecondaryDataRoot (empty when none does).
void FindSecondaryDataRoot();
