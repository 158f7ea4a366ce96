// The box selection screens' index arithmetic: the strip's scroll by arrows
// and by keys, slots, the pre-selection, and the group that must follow the
// selected box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/box_catalogue.h"
#include "game/box_selection.h"
#include "game/box_selection_state.h"

namespace {

// Keys move the selection and pull the strip along when needed; arrows move the strip alone.
enum Op { kKeyLeftOp, kKeyRightOp, kArrowLeft, kArrowRight, kSlot, kGroup };
struct Step {
  Op op;
  int arg;  // kSlot: the slot; kGroup: the group
};

// selected and group count from 1. scroll counts from 0 and is the number of boxes hidden to the
// left of the strip.
struct Expect {
  int selected, scroll, group, groupCount;
};

// The strip shows four slots, and slot n holds box scroll + n. With six boxes the scroll runs from
// 0 to 2: at scroll 1, slot 4 is box 5. From box 4 at scroll 0 the right key must therefore scroll
// to 1 to show box 5.
TEST(BoxSelection, StripScrollSlotsAndGroupsFollowTheSelection) {
  // Six boxes with 2, 1, 3, 1, 2, 1 groups.
  const int groups[] = {2, 1, 3, 1, 2, 1};
  // A start of -1 falls back to box 1 and group 1. A null groupCounts stands for the play screen,
  // where the group count stays 0.
  struct {
    const char* what;
    int count;
    const int* groupCounts;
    int startBox, startGroup;
    std::vector<Step> steps;
    Expect expect;
  } cases[] = {
      {"start on the first", 6, groups, -1, -1, {}, {1, 0, 1, 2}},
      {"start on the fifth shows it in the last slot", 6, groups, 5, 2, {}, {5, 1, 2, 2}},
      {"start on the sixth", 6, groups, 6, 1, {}, {6, 2, 1, 1}},
      {"a box outside the list starts on the first", 6, groups, 7, 2, {}, {1, 0, 2, 2}},
      {"a group the box lacks starts on group 1", 6, groups, 2, 2, {}, {2, 0, 1, 1}},
      {"right key inside the window does not scroll", 6, groups, 1, 1, {{kKeyRightOp, 0}, {kKeyRightOp, 0}, {kKeyRightOp, 0}},
       {4, 0, 1, 1}},
      {"right key past the fourth scrolls one box at a time", 6, groups, 1, 1,
       {{kKeyRightOp, 0}, {kKeyRightOp, 0}, {kKeyRightOp, 0}, {kKeyRightOp, 0}}, {5, 1, 1, 2}},
      {"right key stops at the last box", 6, groups, 1, 1,
       {{kKeyRightOp, 0}, {kKeyRightOp, 0}, {kKeyRightOp, 0}, {kKeyRightOp, 0}, {kKeyRightOp, 0}, {kKeyRightOp, 0},
        {kKeyRightOp, 0}},
       {6, 2, 1, 1}},
      {"left key scrolls back once the selection leaves on the left", 6, groups, 6, 1,
       {{kKeyLeftOp, 0}, {kKeyLeftOp, 0}, {kKeyLeftOp, 0}, {kKeyLeftOp, 0}}, {2, 1, 1, 1}},
      {"left key stops at the first box", 6, groups, 2, 1, {{kKeyLeftOp, 0}, {kKeyLeftOp, 0}}, {1, 0, 1, 2}},
      // The group chosen on box 3 is 3; box 4 has one group only.
      {"a key move inside the window resets the group and its count", 6, groups, 3, 3, {{kKeyRightOp, 0}},
       {4, 0, 1, 1}},
      {"a left key move inside the window resets them too", 6, groups, 3, 3, {{kKeyLeftOp, 0}}, {2, 0, 1, 1}},
      {"arrows scroll without moving the selection", 6, groups, 1, 2, {{kArrowRight, 0}, {kArrowRight, 0}},
       {1, 2, 2, 2}},
      {"the right arrow stops at the last window", 6, groups, 1, 1,
       {{kArrowRight, 0}, {kArrowRight, 0}, {kArrowRight, 0}}, {1, 2, 1, 2}},
      {"the left arrow stops at the first window", 6, groups, 1, 1, {{kArrowLeft, 0}}, {1, 0, 1, 2}},
      {"a slot picks the box scroll + slot", 6, groups, 1, 2, {{kArrowRight, 0}, {kSlot, 4}}, {5, 1, 1, 2}},
      {"a slot on the selected box resets the group", 6, groups, 3, 3, {{kSlot, 3}}, {3, 0, 1, 3}},
      {"a slot past the last box does nothing", 3, groups, 2, 1, {{kSlot, 4}}, {2, 0, 1, 1}},
      {"four boxes never scroll", 4, groups, 4, 1, {{kArrowRight, 0}, {kKeyRightOp, 0}}, {4, 0, 1, 1}},
      {"a group of the box is picked", 6, groups, 3, 1, {{kGroup, 3}}, {3, 0, 3, 3}},
      {"a group past the box's last is not", 6, groups, 2, 1, {{kGroup, 2}}, {2, 0, 1, 1}},
      {"the play screen has no groups", 6, nullptr, 1, 1, {{kKeyRightOp, 0}}, {2, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BoxSelection s;
    StartBoxSelection(&s, c.count, c.groupCounts, c.startBox, c.startGroup);
    for (const Step& step : c.steps) {
      switch (step.op) {
        case kKeyLeftOp: MoveBoxSelection(&s, -1); break;
        case kKeyRightOp: MoveBoxSelection(&s, 1); break;
        case kArrowLeft: ScrollBoxStrip(&s, -1); break;
        case kArrowRight: ScrollBoxStrip(&s, 1); break;
        case kSlot: PickBoxSlot(&s, step.arg); break;
        case kGroup: PickBoxGroup(&s, step.arg); break;
      }
      // Checked after each step and not just at the end, so a state that leaves its range and
      // comes back is still caught.
      ASSERT_GE(s.scroll, 0);
      ASSERT_LE(s.scroll, MaxBoxScroll(s));
      ASSERT_GE(s.selected, 1);
      ASSERT_LE(s.selected, s.count);
      // Without groups the count is 0 while the group remains 1, so the second check would fail
      // for the play screen.
      if (c.groupCounts != nullptr) {
        // Boxes count from 1 and the array from 0: box 3 reads entry 2, which is 3 groups. A count
        // left over from the box selected before would show here.
        ASSERT_EQ(s.groupCount, c.groupCounts[s.selected - 1]) << "the group count is the selected box's";
        ASSERT_LE(s.group, s.groupCount) << "the group belongs to the selected box";
      }
    }
    EXPECT_EQ(s.selected, c.expect.selected);
    EXPECT_EQ(s.scroll, c.expect.scroll);
    EXPECT_EQ(s.group, c.expect.group);
    EXPECT_EQ(s.groupCount, c.expect.groupCount);
  }
}

// Boxes without building videos must not be offered for building, so the answer depends on the
// flag and on the group list.
TEST(BoxSelection, OnlyBoxesWithAGroupAreListedForBuilding) {
  // An empty group is enough, since the test is about a group being present and not about its
  // videos.
  ConstructionGroup group{nullptr, nullptr, nullptr};
  struct {
    const char* what;
    int noConstruction;
    ConstructionGroup* groups;
    bool listed;
  } cases[] = {
      {"a group", 0, &group, true},
      {"NOHAY", 1, nullptr, false},
      {"no construction section", 0, nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Zeroed first, so that only the two fields set below can influence the answer.
    BoxRecord box{};
    box.noConstruction = c.noConstruction;
    box.groups = c.groups;
    EXPECT_EQ(HasBuildingVideos(box), c.listed);
  }
}

}  // namespace
