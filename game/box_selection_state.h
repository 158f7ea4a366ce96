// The choice the box selection screens keep: the selected box, the four
// boxes the strip shows, and on the building screen the selected box's
// construction group.
//
// Rules: every position is 1-based and valid (1..count) except scroll,
// which is 0-based and stays in 0..MaxBoxScroll. Whenever the selected box
// changes, by a slot or by a key, the group goes back to 1 and the group
// count becomes the new box's, so the group always belongs to the box shown.
// A group is picked only when the box has it.
#pragma once

inline constexpr int kVisibleBoxes = 4;

struct BoxSelection {
  int count = 0;       // boxes in the screen's list
  int selected = 1;    // 1-based place in the screen's list
  int scroll = 0;      // boxes left of the first slot
  int group = 1;       // building screen: 1-based place in the box's groups
  int groupCount = 0;  // the selected box's groups
  const int* groupCounts = nullptr;  // per listed box, count entries; null on the play screen
};

[[nodiscard]] int MaxBoxScroll(const BoxSelection& selection);
// Starts on box `selected` (outside 1..count: the first) with group `group`
// (outside 1..the box's group count: 1); the strip scrolled just enough to
// show the box in its last slot.
void StartBoxSelection(BoxSelection* selection, int count, const int* groupCounts, int selected, int group);
// The box in slot 1..4 becomes the selected one when it exists; false when
// the slot is empty.
bool PickBoxSlot(BoxSelection* selection, int slot);
// The arrows: the strip moves one box (by -1 or 1) when it can; the
// selection stays.
void ScrollBoxStrip(BoxSelection* selection, int by);
// The arrow keys: the selection moves one box (by -1 or 1) when it can, and
// the strip follows it when it leaves the visible window.
void MoveBoxSelection(BoxSelection* selection, int by);
// A row of the group list; false when the box has no such group.
bool PickBoxGroup(BoxSelection* selection, int group);
