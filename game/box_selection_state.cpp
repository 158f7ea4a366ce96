/*
 * Keeps the positions of a strip that shows four boxes at a time: the selected box, the scroll
 * offset and the current group of that box. Each change of box goes through Select, which reads
 * the new group count from the caller's array; that array is held by pointer, so it must outlive
 * the selection. StartBoxSelection comes first, as the other functions rely on the ranges it sets.
 */
#include "game/box_selection_state.h"

#include <algorithm>

namespace {

// The bounds test also covers an empty list, where box 1 is asked for although count is 0.
int GroupsOf(const BoxSelection& s, int box) {
  return s.groupCounts != nullptr && box >= 1 && box <= s.count ? s.groupCounts[box - 1] : 0;
}

// A new selected box brings its own groups: a group of the box before it
// could name a group this one lacks.
void Select(BoxSelection* s, int box) {
  s->selected = box;
  s->group = 1;
  s->groupCount = GroupsOf(*s, box);
}

}  // namespace

int MaxBoxScroll(const BoxSelection& selection) { return std::max(selection.count - kVisibleBoxes, 0); }

void StartBoxSelection(BoxSelection* selection, int count, const int* groupCounts, int selected, int group) {
  *selection = BoxSelection{};
  selection->count = std::max(count, 0);
  selection->groupCounts = groupCounts;
  Select(selection, selected >= 1 && selected <= selection->count ? selected : 1);
  // With 10 boxes and box 7 selected, scroll becomes 3 and the slots show boxes 4 to 7; box 2
  // gives -2, raised to 0.
  selection->scroll = std::clamp(selection->selected - kVisibleBoxes, 0, MaxBoxScroll(*selection));
  // Has to follow Select, which resets the group to 1 and sets the groupCount tested here.
  if (group >= 1 && group <= selection->groupCount) selection->group = group;
}

bool PickBoxSlot(BoxSelection* selection, int slot) {
  if (slot < 1 || slot > kVisibleBoxes) return false;
  const int box = selection->scroll + slot;
  if (box > selection->count) return false;
  Select(selection, box);
  return true;
}

void ScrollBoxStrip(BoxSelection* selection, int by) {
  if (by < 0 && selection->scroll > 0) --selection->scroll;
  if (by > 0 && selection->scroll < MaxBoxScroll(*selection)) ++selection->scroll;
}

void MoveBoxSelection(BoxSelection* selection, int by) {
  if (by < 0 && selection->selected > 1) {
    Select(selection, selection->selected - 1);
    // The selected box is at least 1, so this holds only while scroll is above 0 and the decrement
    // cannot go negative.
    if (selection->selected < selection->scroll + 1) --selection->scroll;
  } else if (by > 0 && selection->selected < selection->count) {
    Select(selection, selection->selected + 1);
    if (selection->scroll < selection->selected - kVisibleBoxes) ++selection->scroll;
  }
}

bool PickBoxGroup(BoxSelection* selection, int group) {
  if (group < 1 || group > selection->groupCount) return false;
  selection->group = group;
  return true;
}
