/*
 * Builds a track's roadside, curves, elements and opponents from small hand-made inputs and checks
 * what lands in the fixture's Track(). GroupLists stands in for the lists a level's loader would
 * fill and hands them to BuildRoadsideGrid, while the other generators take their settings from
 * the track itself. The random sequence is seeded before each fixture test, and most checks are
 * counts and ranges worked out by hand rather than recorded results. The last fixture test runs
 * all the stages in order on two tracks, copying the wrap rows at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/app/app.h"
#include "engine/base/object_container.h"
#include "engine/graphics/image_table.h"
#include "game/race/race_data.h"
#include "game/race/tests/race_fixture.h"
#include "game/race/track_generation.h"
#include "platform/crt.h"
#include "platform/win32.h"

namespace {

constexpr uint32_t kSeed = 12345;

// The loader's working lists, made by hand: group names in layout order
// and the groups with their pictures.
class GroupLists {
 public:
  GroupLists() {
    EXPECT_EQ(names_.Init(-1, 0), 0);
    EXPECT_EQ(groups_.Init(-1, 0), 0);
  }
  // Group makes each image list with new, and the group records hold only its address, so the
  // lists are freed here while groups_ can still be walked.
  ~GroupLists() {
    for (int i = 0; i < groups_.GetCount(); ++i) delete static_cast<ElementGroup*>(groups_.GetData(i))->images;
  }

  void Name(const char* name) {
    // The terminating zero is stored too, so the entry can be read back as a C string.
    const int size = static_cast<int>(std::strlen(name)) + 1;
    const int index = names_.Add(0, 0, size, 0x7FFFFFFF);
    ASSERT_GE(index, 0);
    std::memcpy(names_.GetData(index), name, static_cast<size_t>(size));
  }
  // Returns the group's index.
  int Group(const char* name, int32_t length) {
    const int index = groups_.Add(0, 0, sizeof(ElementGroup), 0x7FFFFFFF);
    auto* group = static_cast<ElementGroup*>(groups_.GetData(index));
    group->length = length;
    group->images = new CQZObjectContainer;
    EXPECT_EQ(group->images->Init(-1, 0), 0);
    group->name = name;
    return index;
  }
  // A positive count is the number of pictures to place per lay of the group; a negative one is a
  // share of the outer cells, as the Shares cases use it. The grid keeps the address of set, so
  // the set has to outlive the checks.
  void Image(int group, const char* pattern, int32_t count, int32_t spacing, ImageSet* set) {
    CQZObjectContainer* images = static_cast<ElementGroup*>(groups_.GetData(group))->images;
    const int index = images->Add(0, 0, sizeof(GroupImage), 0x7FFFFFFF);
    auto* image = static_cast<GroupImage*>(images->GetData(index));
    // Copies exactly kPatternColumns characters without a terminator; the pattern given must be at
    // least that long.
    std::memcpy(image->pattern, pattern, kPatternColumns);
    image->count = count;
    image->spacing = spacing;
    image->digitCount = 0;
    image->imageSet = set;
    image->name = "x";
  }
  // Lays the groups in the order of the names, starting over until the grid's 3100 rows are full.
  // The lists must be complete by then.
  void Build() { BuildRoadsideGrid(names_, groups_); }

 private:
  CQZObjectContainer names_;
  CQZObjectContainer groups_;
};

// A grid row has 21 columns: 6 to 14 take the nine pattern columns, and 0 to 5 with 15 to 20 are
// the twelve outer cells that shares fill.
class TrackGeneration : public RaceTrackTest {
 protected:
  void SetUp() override {
    RaceTrackTest::SetUp();
    // Seeded after the base set-up, so that numbers drawn there do not shift the test's sequence.
    CrtSrand(kSeed);
  }
  // Cells holding set in rows [first, end) and the given grid columns.
  int Count(const ImageSet* set, int first, int end, int columnFirst = 0, int columnEnd = kRoadsideColumns) {
    int n = 0;
    for (int r = first; r < end; ++r) {
      for (int c = columnFirst; c < columnEnd; ++c) n += Track().roadsideGrid[r][c].imageSet == set;
    }
    return n;
  }
};

// ---- roadside grid ----------------------------------------------------------

TEST_F(TrackGeneration, OneGroupOf100IsLaid31Times) {
  // 3100 rows hold 31 lays of 100, yet the track length counts one pass over the names, 100 rows.
  ImageSet a{};
  GroupLists lists;
  lists.Image(lists.Group("calle", 100), "XXXXXXXXX", 1, 0, &a);
  lists.Name("calle");
  lists.Build();
  EXPECT_EQ(Track().trackLength, 100);
  for (int block = 0; block < 31; ++block) {
    EXPECT_EQ(Count(&a, block * 100, block * 100 + 100, 6, 15), 1) << "block " << block;
  }
  EXPECT_EQ(Count(&a, 0, kTrackRows), 31);
}

TEST_F(TrackGeneration, LongGroupsAreCutAndTheLengthCapped) {
  ImageSet a{}, b{};
  GroupLists lists;
  lists.Image(lists.Group("uno", 2000), "XXXXXXXXX", 1, 0, &a);
  lists.Image(lists.Group("dos", 2000), "XXXXXXXXX", 1, 0, &b);
  lists.Name("uno");
  lists.Name("dos");
  lists.Build();
  // The grid has 100 rows more than the longest track; CopyTrackWrapRows later fills those behind
  // row 3000 with the first ones.
  EXPECT_EQ(Track().trackLength, 3000) << "4000 capped";
  EXPECT_EQ(Count(&a, 0, 2000), 1);
  EXPECT_EQ(Count(&b, 2000, kTrackRows), 1) << "the second group cut to 1100 rows";
  EXPECT_EQ(Count(&a, 0, kTrackRows) + Count(&b, 0, kTrackRows), 2) << "no second pass";
}

// The short group comes first so that the huge one starts at row 10, where row plus length no
// longer fits in 32 bits. It has to be cut to the 3090 rows left.
TEST_F(TrackGeneration, GroupLongerThanTheGridIsCut) {
  ImageSet a{}, b{};
  GroupLists lists;
  lists.Image(lists.Group("corto", 10), "XXXXXXXXX", 1, 0, &b);
  lists.Image(lists.Group("enorme", 0x7FFFFFFF), "XXXXXXXXX", 1, 0, &a);
  lists.Name("corto");
  lists.Name("enorme");
  lists.Build();
  EXPECT_EQ(Track().trackLength, 3000);
  EXPECT_EQ(Count(&b, 0, 10), 1);
  EXPECT_EQ(Count(&a, 10, kTrackRows), 1);
  EXPECT_EQ(Count(&a, 0, kTrackRows) + Count(&b, 0, kTrackRows), 2);
}

TEST_F(TrackGeneration, GroupsMatchByExactNameAndRepeat) {
  ImageSet a{}, b{};
  GroupLists lists;
  lists.Image(lists.Group("calle", 10), "XXXXXXXXX", 1, 0, &a);
  lists.Image(lists.Group("campo", 10), "XXXXXXXXX", 1, 0, &b);
  lists.Name("calle");
  lists.Name("Campo");  // another case: not laid
  lists.Name("calle");
  lists.Build();
  // The unmatched name adds no rows, so a pass is two lays of 10 rows; 3100 / 20 = 155 passes with
  // two pictures each give 310.
  EXPECT_EQ(Track().trackLength, 20);
  EXPECT_EQ(Count(&a, 0, kTrackRows), 310);
  EXPECT_EQ(Count(&b, 0, kTrackRows), 0);
}

TEST_F(TrackGeneration, GroupWithoutLengthIsNeverLaidAndEndsTheLoop) {
  ImageSet a{}, b{};
  GroupLists lists;
  lists.Image(lists.Group("roto", -1), "XXXXXXXXX", 1, 0, &a);
  lists.Image(lists.Group("bien", 50), "XXXXXXXXX", 1, 0, &b);
  lists.Name("roto");
  lists.Name("bien");
  lists.Build();
  EXPECT_EQ(Track().trackLength, 50);
  EXPECT_EQ(Count(&a, 0, kTrackRows), 0);
  // The group with length -1 takes no rows, so every pass is 50 rows long and 3100 / 50 = 62
  // pictures fit.
  EXPECT_EQ(Count(&b, 0, kTrackRows), 62);

  GroupLists only;
  only.Image(only.Group("roto", -1), "XXXXXXXXX", 1, 0, &a);
  only.Name("roto");
  // The first build left 50 here, which would hide whether the second one gives a length.
  Track().trackLength = 0;
  only.Build();  // must return: nothing moves the track on
  EXPECT_EQ(Track().trackLength, 0);
}

// count is what the group asks for in its single row, and perRow what the pattern lets it have.
struct FixedCase {
  const char* name;
  const char* pattern;
  int32_t count;
  int perRow;
};
// GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
// struct.
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

class FixedCount : public TrackGeneration, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(FixedCount, PlacementsPerRowInOneRowGroups) {
  const FixedCase& c = GetParam();
  ImageSet a{};
  GroupLists lists;
  lists.Image(lists.Group("fila", 1), c.pattern, c.count, 0, &a);
  lists.Name("fila");
  lists.Build();
  // With a group one row long each row is a lay of its own, so the expected number must hold for
  // all 3100 of them.
  for (int row = 0; row < kTrackRows; ++row) {
    ASSERT_EQ(Count(&a, row, row + 1), c.perRow) << "row " << row;
    for (int col = 0; col < kPatternColumns; ++col) {
      if (c.pattern[col] != 'X') {
        ASSERT_EQ(Track().roadsideGrid[row][col + 6].imageSet, nullptr);
      }
    }
  }
  // Blocking is noted in the grid itself by this special picture set; a mark left behind would be
  // taken for a picture.
  EXPECT_EQ(Count(kBlockedCell, 0, kTrackRows), 0) << "no blocked marks left";
}

// X lets the picture in. A dash only refuses that column to this picture, while a dot also closes
// it to the others once the picture is placed. "XX..X..XX" asks for 9 and gets its 5 open columns;
// "X........" asks for 5 and gets 1.
INSTANTIATE_TEST_SUITE_P(Cases, FixedCount,
                         ::testing::Values(FixedCase{"AllOpen", "XXXXXXXXX", 5, 5},
                                           FixedCase{"DotsBlockTheRow", "X........", 5, 1},
                                           FixedCase{"DotsBlockOnlyTheirColumns", "XX..X..XX", 9, 5},
                                           FixedCase{"DashesOnlyRefuse", "X-X-X-X-X", 9, 5},
                                           FixedCase{"NoOpenColumn", "---------", 3, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackGeneration, DotsBlockOtherPicturesOfTheRow) {
  // b blocks the rest of its row over what a placed before it, and against
  // what c would place after it.
  ImageSet a{}, b{}, c{};
  // The pictures of one group are placed in the order they are added. If a has taken the first
  // column, b finds no open cell and blocks nothing, so c still gets its 3 of the 6 columns left.
  GroupLists lists;
  const int g = lists.Group("fila", 1);
  lists.Image(g, "XXXXXXXXX", 3, 0, &a);
  lists.Image(g, "X........", 1, 0, &b);
  lists.Image(g, "XXXXXXXXX", 3, 0, &c);
  lists.Name("fila");
  lists.Build();
  int rowsWithB = 0;
  for (int row = 0; row < kTrackRows; ++row) {
    const int bs = Count(&b, row, row + 1);
    ASSERT_LE(bs, 1);
    rowsWithB += bs;
    if (bs == 1) {
      // b stands in grid column 6, the first pattern column, so the check for a starts at 7.
      ASSERT_EQ(Count(&a, row, row + 1, 7, 15), 0) << "row " << row;
      ASSERT_EQ(Count(&c, row, row + 1), 0) << "row " << row;
    } else {
      ASSERT_EQ(Count(&c, row, row + 1), 3) << "row " << row;
    }
  }
  // Guards against a run in which b is never placed, where the checks for its rows would not have
  // been made at all.
  EXPECT_GT(rowsWithB, 0);
}

TEST_F(TrackGeneration, SpacingKeepsPicturesApart) {
  ImageSet a{};
  GroupLists lists;
  lists.Image(lists.Group("bosque", 10), "XXXXXXXXX", 50, 2, &a);
  lists.Name("bosque");
  lists.Build();
  int placed = 0;
  // Pictures are compared within one lay of 10 rows only. Two of them are too near when both the
  // row and the column distance are 2 or less; 3 rows apart in the same column is allowed.
  for (int block = 0; block < 310; ++block) {
    std::vector<std::pair<int, int>> spots;
    for (int r = block * 10; r < block * 10 + 10; ++r) {
      for (int c = 0; c < kPatternColumns; ++c) {
        if (Track().roadsideGrid[r][c + 6].imageSet == &a) spots.emplace_back(r, c);
      }
    }
    placed += static_cast<int>(spots.size());
    for (size_t i = 0; i < spots.size(); ++i) {
      for (size_t j = i + 1; j < spots.size(); ++j) {
        const bool near = std::abs(spots[i].first - spots[j].first) <= 2 &&
                          std::abs(spots[i].second - spots[j].second) <= 2;
        ASSERT_FALSE(near) << "block " << block;
      }
    }
  }
  // Fifty are asked for, so a lay ends for want of free cells: 90 / 25 = 3.6, hence at least 4
  // picks.
  EXPECT_GE(placed, 310 * 4);  // each pick rules out at most 5 x 5 of the 10 x 9 cells
}

TEST_F(TrackGeneration, SpacingWiderThanTheGroupLeavesOnePerLay) {
  // The window is cut to the group; a spacing read from a file may be as
  // large as an integer goes.
  ImageSet a{};
  GroupLists lists;
  lists.Image(lists.Group("bosque", 10), "XXXXXXXXX", 5, 0x7FFFFFFF, &a);
  lists.Name("bosque");
  lists.Build();
  for (int block = 0; block < 310; ++block) {
    // Five are asked for, but the first pick's window already covers all 10 x 9 cells of the lay.
    ASSERT_EQ(Count(&a, block * 10, block * 10 + 10), 1) << "block " << block;
  }
}

// The shares are percentages of the 120 outer cells in a lay of 10 rows.
struct ShareCase {
  const char* name;
  std::vector<int32_t> shares;
  std::vector<int> cellsPerBlock;  // per image, in 10 rows
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }

class Shares : public TrackGeneration, public ::testing::WithParamInterface<ShareCase> {};

TEST_P(Shares, OuterCellsTaken) {
  const ShareCase& c = GetParam();
  // Sized once and never grown, because the grid holds the addresses of its items.
  std::vector<ImageSet> sets(c.shares.size());
  GroupLists lists;
  const int g = lists.Group("campo", 10);
  // The minus sign makes the count a share.
  for (size_t i = 0; i < c.shares.size(); ++i) lists.Image(g, "XXXXXXXXX", -c.shares[i], 0, &sets[i]);
  lists.Name("campo");
  lists.Build();
  for (int block = 0; block < 310; ++block) {
    for (size_t i = 0; i < sets.size(); ++i) {
      ASSERT_EQ(Count(&sets[i], block * 10, block * 10 + 10), c.cellsPerBlock[i]) << "block " << block;
      // The pattern is open everywhere, yet a share must leave the nine inner columns empty.
      ASSERT_EQ(Count(&sets[i], block * 10, block * 10 + 10, 6, 15), 0) << "only outer cells";
    }
  }
}

// A sum below 100 is taken as 100: shares 30 and 20 give 36 and 24 cells and leave 60 empty. Above
// it, each share is divided by the sum: 60 of 120 gives half, 60 cells. The two huge shares add up
// to 4294967294, past a signed 32-bit integer, and must still give half each.
INSTANTIATE_TEST_SUITE_P(Cases, Shares,
                         ::testing::Values(ShareCase{"BelowHundredCountsAsHundred", {30}, {36}},
                                           ShareCase{"TwoSmallShares", {30, 20}, {36, 24}},
                                           ShareCase{"AboveHundredNormalised", {60, 60}, {60, 60}},
                                           ShareCase{"Whole", {100}, {120}},
                                           ShareCase{"HugeSharesSumWide", {0x7FFFFFFF, 0x7FFFFFFF}, {60, 60}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrackGeneration, ShareFollowsThePatternThroughTheOuterMap) {
  // Pattern column 0 maps to outer cell 0 only (grid column 0); column 8 to
  // outer cell 11 only (grid column 20).
  ImageSet a{};
  GroupLists lists;
  lists.Image(lists.Group("campo", 10), "X-------X", -100, 0, &a);
  lists.Name("campo");
  lists.Build();
  EXPECT_EQ(Count(&a, 0, kTrackRows, 0, 1), kTrackRows);
  EXPECT_EQ(Count(&a, 0, kTrackRows, 20, 21), kTrackRows);
  // The full share takes both open cells in every row, 6200 in all, and the dashes keep the other
  // columns empty.
  EXPECT_EQ(Count(&a, 0, kTrackRows), 2 * kTrackRows);
}

TEST_F(TrackGeneration, OffsetsCoverMinusFiveToFive) {
  GroupLists lists;
  // The group has no pictures, which shows that empty cells get an offset as well.
  lists.Group("vacio", 100);
  lists.Name("vacio");
  lists.Build();
  std::set<int32_t> seen;
  for (const auto& row : Track().roadsideGrid) {
    for (const RoadsideCell& cell : row) seen.insert(cell.offset);
  }
  EXPECT_EQ(seen, (std::set<int32_t>{-5, -4, -3, -2, -1, 0, 1, 2, 3, 4, 5}));
}

// ---- curves and slopes ------------------------------------------------------

TEST_F(TrackGeneration, NoCurvesGiveAStraightLevelTrack) {
  Track().curvePercent = 0;
  Track().slopePercent = 0;
  GenerateCurvesAndSlopes();
  for (int n = 0; n < kTrackSubSteps; ++n) {
    ASSERT_EQ(Track().curveTable[n].curve, 0.0f) << n;
    ASSERT_EQ(Track().curveTable[n].slope, 0.0f) << n;
  }
}

TEST_F(TrackGeneration, FullCurvesStartAtRow21AndEndBeforeRow2970) {
  for (int32_t kind : {kVehicleAuto, kVehicleAvion}) {
    CrtSrand(kSeed);
    // The table still holds the bends of the previous vehicle kind, so it is cleared for the
    // checks of the straight parts.
    std::memset(Track().curveTable, 0, sizeof Track().curveTable);
    Track().vehicleKind = kind;
    Track().curvePercent = 100;
    Track().slopePercent = 100;
    Track().curveAmplitude = 50;
    Track().slopeAmplitude = 100;
    GenerateCurvesAndSlopes();
    // The sets below compare floats exactly, so the product has to come out as a whole 1 or 4.
    const float v = kind == kVehicleAvion ? 4.0f : 1.0f;  // 50 x 0.02, x 4 flying
    std::set<float> curves, slopes;
    // Stays -1 if nothing bends, which then fails the check for the end of the track.
    int lastBent = -1;
    for (int n = 0; n < kTrackSubSteps; ++n) {
      const CurveSlope& cs = Track().curveTable[n];
      // A row is 16 sub-steps, so the straight start covers sub-steps 0 to 335.
      if (n < 21 * 16) {
        ASSERT_EQ(cs.curve, 0.0f) << n;
      }
      if (cs.curve != 0.0f) lastBent = n;
      curves.insert(cs.curve);
      slopes.insert(cs.slope);
    }
    // The first run of 21 rows is whole: the next one starts 21 rows on at least.
    for (int n = 21 * 16; n < 42 * 16; ++n) ASSERT_EQ(Track().curveTable[n].curve, Track().curveTable[336].curve);
    EXPECT_NE(Track().curveTable[336].curve, 0.0f);
    EXPECT_GE(lastBent, 2945 * 16) << "a run starts within 25 rows of the end";
    // A run begun just before row 2970 may reach 21 rows further, to sub-step 47856. That stays
    // short of 48000, where the wrap rows begin.
    EXPECT_LT(lastBent, 2970 * 16 + 336);
    EXPECT_EQ(curves, (std::set<float>{-v, 0.0f, v}));
    EXPECT_EQ(slopes, (std::set<float>{-1.0f, 0.0f, 2.0f, 5.0f})) << "only -1, 2 and 5 times the amplitude";
  }
}

// ---- elements ---------------------------------------------------------------

class TrackElements : public TrackGeneration {
 protected:
  void SetUp() override {
    TrackGeneration::SetUp();
    // The placing reads the width of each element's frames from the image table, so it must exist
    // before Element is called.
    ASSERT_EQ(CreateImageTable(), 0);
  }
  void TearDown() override {
    DestroyImageTable();
    TrackGeneration::TearDown();
  }
  // An element kind whose one frame has that width, appended to the list.
  TrackElement& Element(int32_t behaviour, int32_t quantity, int32_t width) {
    // Held by pointer: the track's list keeps the element's address and the element that of its
    // frame, and neither may move when the vector grows.
    auto& e = elements_.emplace_back(std::make_unique<OwnedElement>());
    GFXImageSource source;
    source.width = width;
    source.height = 10;
    const int slot = FindFreeImageSlot();
    EXPECT_GE(slot, 0);
    EXPECT_EQ(SetUpImageRecord(slot, source, 0), 0);
    // A handle is the slot number plus one, which keeps 0 free for no picture.
    e->frame = slot + 1;
    e->element.frames = &e->frame;
    e->element.frameCount = 1;
    // The behaviour is in the low byte and the quantity above it.
    e->element.behaviourAndQuantity = quantity * 256 + behaviour;
    // Walks the links rather than the items, so an empty list needs no case of its own and the
    // order of calls is kept.
    TrackElement** link = &Track().elements;
    while (*link) link = &(*link)->next;
    *link = &e->element;
    return e->element;
  }
  // Lanes that hold the element, and the rows with any element.
  std::set<int> Lanes(const TrackElement& element) {
    std::set<int> lanes;
    for (const auto& row : Track().elementGrid) {
      for (int lane = 0; lane < kElementLanes; ++lane) {
        if (row[lane].present && row[lane].element == &element) lanes.insert(lane);
      }
    }
    return lanes;
  }

 private:
  struct OwnedElement {
    TrackElement element{};
    ImageHandle frame = 0;
  };
  std::vector<std::unique_ptr<OwnedElement>> elements_;
};

TEST_F(TrackElements, Items2950FillOneRowEach) {
  // Five kinds of 590 make 2950 items, exactly the number of rows from 26 to 2975.
  std::vector<TrackElement*> kinds;
  for (int e = 0; e < 5; ++e) kinds.push_back(&Element(kElementChoque + e % 4, 590, 50));
  PlaceTrackElements();
  std::vector<int> perKind(5, 0);
  for (int row = 0; row < kTrackRows; ++row) {
    int present = 0;
    for (const ElementCell& cell : Track().elementGrid[row]) {
      if (!cell.present) continue;
      ++present;
      for (int e = 0; e < 5; ++e) perKind[e] += cell.element == kinds[e];
    }
    ASSERT_EQ(present, row >= 26 && row <= 2975 ? 1 : 0) << "row " << row;
  }
  EXPECT_EQ(perKind, (std::vector<int>(5, 590)));
  // The placing uses up the quantity: afterwards the field holds the behaviour alone.
  for (int e = 0; e < 5; ++e) EXPECT_EQ(kinds[e]->behaviourAndQuantity, kElementChoque + e % 4) << e;
}

TEST_F(TrackElements, Item2951EndsTheLoad) {
  // Four times 590 and 591 make 2951, one more than there are rows. The block runs in a child
  // process, so its exit does not end the test run, and the text is matched against what that
  // process writes to stderr.
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        CrtAtExit(ShowExitError);
        for (int e = 0; e < 4; ++e) Element(kElementChoque, 590, 50);
        Element(kElementChoque, 591, 50);
        PlaceTrackElements();
      },
      ::testing::ExitedWithCode(CrtShellStatus(kTrackGenerationError)), "Error 09731: Demasiados elementos en pista\\.");
}

TEST_F(TrackElements, FrameWidthNarrowsTheLanes) {
  struct WidthCase {
    int32_t width;
    int low, high;
  };
  // Each full 100 pixels take one lane off either side of the nine: 250 wide leaves lanes 2 to 6.
  // From 400 on only the middle lane 4 remains, however wide the frame.
  const WidthCase cases[] = {{50, 0, 8}, {150, 1, 7}, {250, 2, 6}, {399, 3, 5}, {450, 4, 4}, {900, 4, 4}};
  std::vector<TrackElement*> kinds;
  // With 400 items per kind both outermost lanes are bound to turn up, and 6 x 400 = 2400 stays
  // under the limit of 2950.
  for (const WidthCase& c : cases) kinds.push_back(&Element(kElementRecoger, 400, c.width));
  PlaceTrackElements();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::set<int> lanes = Lanes(*kinds[i]);
    ASSERT_FALSE(lanes.empty());
    EXPECT_EQ(*lanes.begin(), cases[i].low) << "width " << cases[i].width;
    EXPECT_EQ(*lanes.rbegin(), cases[i].high) << "width " << cases[i].width;
  }
}

TEST_F(TrackElements, PickupsOfFlyingLevelsSitInBubbles) {
  for (int32_t kind : {kVehicleAuto, kVehicleNave, kVehicleAvion}) {
    std::memset(Track().elementGrid, 0, sizeof Track().elementGrid);
    // Only the list is emptied; the earlier elements still belong to the fixture. Their quantities
    // are used up, so each round adds new ones.
    Track().elements = nullptr;
    Track().vehicleKind = kind;
    TrackElement& pickup = Element(kElementRecoger, 10, 50);
    TrackElement& crash = Element(kElementChoque, 10, 50);
    PlaceTrackElements();
    for (const auto& row : Track().elementGrid) {
      for (const ElementCell& cell : row) {
        if (!cell.present) continue;
        ASSERT_TRUE(cell.element == &pickup || cell.element == &crash) << "the address stays whole";
        // Only a pickup in a flying level gets a bubble; a crash element has none with any
        // vehicle.
        ASSERT_EQ(cell.inBubble, cell.element == &pickup && kind != kVehicleAuto ? 1 : 0) << "kind " << kind;
      }
    }
  }
}

// ---- opponents --------------------------------------------------------------

TEST_F(TrackGeneration, OpponentsAreSpacedAlongTheTrack) {
  OpponentType slow{}, fast{};
  slow.speed = 160;
  fast.speed = 320;
  slow.next = &fast;
  Track().opponentTypes = &slow;
  Track().opponentCount = 12;
  // Set to something other than 0 so that the reset is seen.
  Track().activeOpponentVoices = 5;
  PlaceOpponents();
  for (int i = 0; i < 12; ++i) {
    const Opponent& o = Track().opponents[i];
    // The spacing is 37200 divided by the count, here 3100.
    EXPECT_EQ(o.position, static_cast<float>(i * 3100)) << i;
    ASSERT_NE(o.type, nullptr);
    const int32_t base = o.type == &slow ? 160 : 320;
    // Speeds are negative while an opponent waits. For the slow kind they lie from -80 to -99, for
    // the fast one from -160 to -198.
    EXPECT_LE(o.speed, -(80 * base) / 160) << "waits, at 80 to 99 of 160ths";
    EXPECT_GE(o.speed, -(99 * base) / 160);
    EXPECT_GE(o.lateral, -3.0f);
    EXPECT_LE(o.lateral, 3.0f);
    EXPECT_EQ(o.voice, -1);
    EXPECT_EQ(o.lastSoundDistance, 99999999);
    EXPECT_EQ(o.blocked, 0);
    EXPECT_EQ(o.boostTimer, 0);
  }
  // The record after the last one placed stays untouched.
  EXPECT_EQ(Track().opponents[12].type, nullptr);
  EXPECT_EQ(Track().activeOpponentVoices, 0);
}

TEST_F(TrackGeneration, TwoHundredOpponentsUseEveryRecordAndBothKinds) {
  OpponentType a{}, b{};
  a.speed = 100;
  b.speed = 200;
  a.next = &b;
  Track().opponentTypes = &a;
  Track().opponentCount = 200;
  Track().vehicleKind = kVehicleAvion;
  PlaceOpponents();
  std::set<const OpponentType*> used;
  for (int i = 0; i < kMaxOpponents; ++i) {
    const Opponent& o = Track().opponents[i];
    ASSERT_NE(o.type, nullptr) << i;
    used.insert(o.type);
    // Here the spacing is 186. The largest product, 199 x 37200 = 7402800, is below 2^24, so a
    // float holds it exactly and the comparison can be strict.
    ASSERT_EQ(o.position, static_cast<float>(i * 37200) / 200.0f) << i;
    ASSERT_GE(o.lateral, -1.5f) << "flying levels keep them nearer the middle";
    ASSERT_LE(o.lateral, 1.5f);
  }
  EXPECT_EQ(used.size(), 2u);
}

TEST_F(TrackGeneration, NoOpponentCountPlacesNone) {
  OpponentType a{};
  Track().opponentTypes = &a;
  Track().opponentCount = 0;
  Track().activeOpponentVoices = 3;
  PlaceOpponents();
  EXPECT_EQ(Track().opponents[0].type, nullptr);
  // The voices are reset even when there is nobody to place.
  EXPECT_EQ(Track().activeOpponentVoices, 0);
}

// ---- the whole track --------------------------------------------------------

TEST_F(TrackGeneration, WrapRowsRepeatTheStartAndASeedGivesOneTrack) {
  // The picture sets and the element are shared by both tracks, so the addresses stored in the two
  // grids are equal and the grids can be compared byte by byte.
  ImageSet a{}, b{};
  TrackElement element{};
  element.behaviourAndQuantity = 2000 * 256 + kElementChoque;
  element.frameCount = 0;  // no frames: the widest is 0 wide
  auto generate = [&](TrackData& track) {
    // The generators work on CurrentTrack, so it has to point at the track being made.
    CurrentTrack = &track;
    track.curvePercent = 100;
    track.slopePercent = 100;
    track.curveAmplitude = 100;
    track.slopeAmplitude = 100;
    // Placing strips the quantity from the field, so the second track needs it set again.
    element.behaviourAndQuantity = 2000 * 256 + kElementChoque;
    track.elements = &element;
    // Both tracks start from the same seed; from here the order of the stages decides which random
    // numbers each one gets.
    CrtSrand(kSeed);
    GroupLists lists;
    const int g = lists.Group("mixto", 37);
    lists.Image(g, "XX.XX-XXX", 2, 1, &a);
    lists.Image(g, "XXXXXXXXX", -40, 0, &b);
    lists.Name("mixto");
    lists.Build();
    GenerateCurvesAndSlopes();
    PlaceTrackElements();
    PlaceOpponents();
    // Comes last, because it copies what the other stages wrote into the first 100 rows.
    CopyTrackWrapRows();
  };
  generate(Track());
  const TrackData& t = Track();
  EXPECT_EQ(std::memcmp(t.roadsideGrid[3000], t.roadsideGrid[0], sizeof t.roadsideGrid[0] * 100), 0);
  EXPECT_EQ(std::memcmp(t.elementGrid[3000], t.elementGrid[0], sizeof t.elementGrid[0] * 100), 0);
  // 100 rows of 16 sub-steps are 1600 entries, starting at 3000 x 16 = 48000.
  EXPECT_EQ(std::memcmp(&t.curveTable[48000], &t.curveTable[0], sizeof(CurveSlope) * 1600), 0);
  EXPECT_EQ(t.curveTable[48005].curve, t.curveTable[5].curve);
  // Without a bend and a picture in the first rows the comparisons above would only match empty
  // rows with empty rows.
  EXPECT_NE(t.curveTable[400].curve, 0.0f) << "the copied rows hold a curve";
  EXPECT_GT(Count(&a, 0, 100), 0) << "the copied rows hold pictures";

  TrackData* again = NewTrackData();
  ASSERT_NE(again, nullptr);
  // Both the bends and the opponents' places depend on the vehicle kind, so it has to match the
  // first track's.
  again->vehicleKind = kVehicleAuto;
  generate(*again);
  EXPECT_EQ(std::memcmp(again->roadsideGrid, t.roadsideGrid, sizeof t.roadsideGrid), 0);
  EXPECT_EQ(std::memcmp(again->elementGrid, t.elementGrid, sizeof t.elementGrid), 0);
  EXPECT_EQ(std::memcmp(again->curveTable, t.curveTable, sizeof t.curveTable), 0);
  DeleteTrackData(again);
  // generate left the pointer on the track just deleted.
  CurrentTrack = &Track();
}

// The comparison answers 1 when the first key is the smaller, which sorts the largest to the
// front. The second member does not count: equal keys give 0 although their indices differ.
TEST(RandomKeys, LargestFirst) {
  EXPECT_EQ(CompareRandomKeys({5, 0}, {7, 1}), 1);
  EXPECT_EQ(CompareRandomKeys({7, 0}, {5, 1}), -1);
  EXPECT_EQ(CompareRandomKeys({7, 0}, {7, 1}), 0);
  EXPECT_EQ(CompareRandomKeys({32000, 0}, {1, 1}), -1);
}

}  // namespace
