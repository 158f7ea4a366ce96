// Track generation: every load of a level builds a new random track into
// CurrentTrack from the level's percentages, elements, opponent kinds and
// roadside groups: the roadside grid, the curves and slopes, the elements on
// the lanes, the opponents, and last the copy of the first 100 rows behind
// row 2999 so that the look-ahead wraps.
//
// Rules: every random number comes from the run-time-compatible generator
// (CrtRand), in a fixed order, so a seed gives one track. Random keys are
// sorted largest first; equal keys keep their order, so the result does not
// depend on the sort. The only failures are fatal (kTrackGenerationError).
// Groups are given lengths of 1 to 3000 by the loader; a group without a
// length (below 1) is never laid, since it would not move the track on, and
// a list with no group to lay leaves the grid empty and trackLength 0.
#pragma once

#include <cstdint>

#include "engine/base/object_container.h"
#include "game/race/race_data.h"

enum TrackGenerationError : int32_t {
  kTrackGenerationError = -9731,  // no memory, or too many elements
};

// The generator's share of the level loader's working records, which live in
// CQZObjectContainers of variable-size records while a level loads.
struct GroupImage {
  char pattern[kPatternColumns];  // per pattern column: 'X' allowed, '.' blocks the row, '-' neither
  int32_t count;                  // above 0: that many objects; below 0: minus a share in percent
  int32_t spacing;
  int32_t digitCount;  // trailing digits of the frame names
  ImageSet* imageSet;
  const char* name;  // the image name without its digits
};

struct ElementGroup {
  int32_t length;              // rows; -1 until the group file gives it
  CQZObjectContainer* images;  // GroupImage records, in file order
  const char* name;
};

// A random key, 1 to 32000, with the item it stands for.
struct RandomKey {
  int16_t key;
  int32_t index;
};

// Largest key first: 1 when a's key is smaller, -1 when larger, 0 equal.
[[nodiscard]] int CompareRandomKeys(const RandomKey& a, const RandomKey& b);

// names: records holding NUL-terminated group names, in the order of the
// level's list, repeats included; groups: ElementGroup records. Lays the
// groups along the track, the whole list again and again until 3100 rows are
// filled, and sets trackLength to the rows of the first pass (at most 3000).
void BuildRoadsideGrid(const CQZObjectContainer& names, const CQZObjectContainer& groups);
void GenerateCurvesAndSlopes();
// Spreads every element item over rows 25 to 2975, one row each.
void PlaceTrackElements();
void PlaceOpponents();
void CopyTrackWrapRows();
