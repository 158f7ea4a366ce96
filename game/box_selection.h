// The two box selection screens: before playing (every box, with the
// selected box's icons) and before watching building videos (the boxes that
// have building videos, with the selected box's construction groups). Both
// show the boxes four at a time on a strip with scroll arrows.
//
// Rules: each screen loads the pictures of the boxes it lists (the play
// screen their icons too) into the records at entry and frees them on
// leaving. The answers name only boxes and groups that exist. A catalogue
// with nothing to list ends the program. Main thread only.
#pragma once

#include <cstdint>

struct BoxRecord;

enum BoxSelectionError : int32_t {
  kPlaySelectionImages = -9251,
  kPlaySelectionSounds = -9252,
  kPlaySelectionNoBoxes = -9253,  // "No hay cajas definidas."
  kPlaySelectionRestore = -9254,
  kBuildSelectionImages = -9261,
  kBuildSelectionSounds = -9262,
  kBuildSelectionNoBoxes = -9263,  // "No hay cajas definidas."
  kBuildSelectionRestore = -9264,
};

// The selected box's 1-based place in BoxList, or 1000.
int ShowPlayBoxSelection();
// *box and *group are 1-based, -1 for none; in: the pre-selection (a box by
// its place in BoxList), out: the choice. 1 chosen, 1000 leave.
int ShowBuildBoxSelection(int* box, int* group);

// The building screen's list: a box is listed when it has a construction
// group (a box marked "NOHAY", or one without any group, has no building
// videos to show).
[[nodiscard]] bool HasBuildingVideos(const BoxRecord& box);
