/*
 * Tests CQZObjectContainer, an indexed list of records with a key, a sort value, a user word and a
 * payload, plus a cursor naming the current position. Table-driven scenarios run a few operations
 * on a fresh container, then compare the key order, the cursor and the index stored in each
 * record. The remaining tests cover result codes before and after Init, payload sizes and
 * addresses, accessors, and walking and searching. Add takes key, sort value, payload size and
 * position, and returns the index of the new record or a negative code. Many steps rely on the
 * cursor left by the call before, so their order matters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/base/object_container.h"

namespace {

// Every record's index field must equal its position, after any operation.
void ExpectIndexFields(const CQZObjectContainer& c) {
  for (int i = 0; i < c.GetCount(); ++i) {
    // The record header lies directly in front of the payload that GetData returns, so one step
    // back from the payload reaches it.
    const auto* header = static_cast<const ContainerRecord*>(c.GetData(i)) - 1;
    EXPECT_EQ(header->index, i) << "record " << i;
  }
}

std::vector<uint32_t> Keys(const CQZObjectContainer& c) {
  std::vector<uint32_t> keys;
  for (int i = 0; i < c.GetCount(); ++i) keys.push_back(c.GetKey(i));
  return keys;
}

// A scenario on a fresh container; its keys in order and the cursor after.
struct ScenarioCase {
  // Also serves as the name of the generated test, so it must be unique and made of letters,
  // digits and underscores only.
  const char* name;
  // Bytes per payload, or -1 to let each Add choose its own size.
  int32_t payloadSize;
  int32_t sorted;
  std::function<void(CQZObjectContainer&)> run;
  std::vector<uint32_t> keys;
  int cursor;
};
// Found by GoogleTest when it prints a parameter; without it a failure would show the raw bytes of
// the struct.
void PrintTo(const ScenarioCase& c, std::ostream* os) { *os << c.name; }

class ContainerScenario : public ::testing::TestWithParam<ScenarioCase> {};

TEST_P(ContainerScenario, GivesOrderAndCursor) {
  const ScenarioCase& s = GetParam();
  CQZObjectContainer c;
  ASSERT_EQ(c.Init(s.payloadSize, s.sorted), 0);
  // An ASSERT that fails inside the scenario leaves only that function, so the checks below still
  // run and may report further failures.
  s.run(c);
  EXPECT_EQ(Keys(c), s.keys);
  EXPECT_EQ(c.GetCursor(), s.cursor);
  ExpectIndexFields(c);
}

// Keys name the records (key = order of adding, from 1); sort values vary.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContainerScenario,
    ::testing::Values(
        ScenarioCase{"SortedEqualValuesKeepInsertionOrder", 4, 1,
                     [](CQZObjectContainer& c) {
                       // Sorting by value gives 3, 4, 5, 5. Key 1 stays ahead of key 3 because it
                       // came first, and the position argument of 0 has no effect here.
                       for (auto [key, value] : {std::pair{1u, 5}, {2u, 3}, {3u, 5}, {4u, 4}})
                         (void)c.Add(key, value, 0, 0);
                     },
                     {2, 4, 1, 3}, -1},
        ScenarioCase{"UnsortedPositionsClamp", -1, 0,
                     [](CQZObjectContainer& c) {
                       (void)c.Add(1, 0, 0, 0);
                       (void)c.Add(2, 0, 0, 0x7FFFFFFF);
                       (void)c.Add(3, 0, 0, -5);
                       (void)c.Add(4, 0, 0, 1);
                     },
                     {3, 4, 1, 2}, -1},
        ScenarioCase{"CursorFollowsItsRecordAcrossInsertAndRemove", 8, 0,
                     [](CQZObjectContainer& c) {
                       // Position 99 is past the end and is clamped, so this appends.
                       for (uint32_t k = 1; k <= 4; ++k) (void)c.Add(k, 0, 0, 99);
                       ASSERT_EQ(c.SetCursor(2), 0);
                       // Inserting in front moves key 3 from index 2 to 3, and the cursor goes
                       // with it.
                       ASSERT_EQ(c.Add(5, 0, 0, 0), 0);
                       ASSERT_EQ(c.GetCursor(), 3);
                       ASSERT_EQ(c.GetCurrentKey(), 3u);
                       // The cursor steps back to the record before the removed one, here from 3
                       // to 2, which is key 2.
                       ASSERT_EQ(c.Remove(3), 0);  // the record under the cursor
                     },
                     {5, 1, 2, 4}, 2},
        ScenarioCase{"RemoveBehindCursorKeepsIt", 8, 0,
                     [](CQZObjectContainer& c) {
                       for (uint32_t k = 1; k <= 4; ++k) (void)c.Add(k, 0, 0, 99);
                       ASSERT_EQ(c.SetCursor(1), 0);
                       // Index 3 lies after the cursor, so nothing at or before the cursor moves.
                       ASSERT_EQ(c.Remove(3), 0);
                     },
                     {1, 2, 3}, 1},
        ScenarioCase{"RemovingFirstUnderCursorGivesNone", 8, 0,
                     [](CQZObjectContainer& c) {
                       for (uint32_t k = 1; k <= 2; ++k) (void)c.Add(k, 0, 0, 99);
                       ASSERT_EQ(c.First(), 0);
                       // There is no record before index 0 to step back to, so the cursor becomes
                       // -1 and the second call has nothing to remove.
                       ASSERT_EQ(c.RemoveCurrent(), 0);
                       ASSERT_EQ(c.RemoveCurrent(), kContainerBadIndex);
                     },
                     {2}, -1},
        ScenarioCase{"SortValueRaisedGoesLastAmongEquals", 4, 1,
                     [](CQZObjectContainer& c) {
                       for (int v = 1; v <= 4; ++v) (void)c.Add(static_cast<uint32_t>(v), v, 0, 0);
                       ASSERT_EQ(c.SetCursor(2), 0);  // key 3, a shifted record
                       // Key 1 now has value 3, the same as key 3, and is placed after it. Key 3
                       // slides from index 2 to 1 and the cursor follows.
                       ASSERT_EQ(c.SetSortValue(0, 3), 0);
                       ASSERT_EQ(c.GetSortValue(2), 3);
                     },
                     {2, 3, 1, 4}, 1},
        ScenarioCase{"SortValueLoweredMovesFront", 4, 1,
                     [](CQZObjectContainer& c) {
                       for (int v = 1; v <= 4; ++v) (void)c.Add(static_cast<uint32_t>(v), v, 0, 0);
                       ASSERT_EQ(c.SetCursor(3), 0);  // the moved record keeps its number
                       // Key 4 moves to index 1, behind key 1 with the same value. The cursor
                       // stays at 3 and so names key 3 afterwards: it follows records that are
                       // shifted, not the one being moved.
                       ASSERT_EQ(c.SetSortValue(3, 1), 0);
                     },
                     {1, 4, 2, 3}, 3},
        ScenarioCase{"SortValueInUnsortedStays", 4, 0,
                     [](CQZObjectContainer& c) {
                       for (int v = 1; v <= 3; ++v) (void)c.Add(static_cast<uint32_t>(v), v, 0, 99);
                       // The value is stored, but an unsorted container does not reorder its
                       // records.
                       ASSERT_EQ(c.SetSortValue(0, 100), 0);
                     },
                     {1, 2, 3}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObjectContainer, InitAndUninitialisedResults) {
  CQZObjectContainer c;
  EXPECT_EQ(c.Add(1, 0, 0, 0), kContainerNotInitialised);
  EXPECT_EQ(c.Remove(0), kContainerNotInitialised);
  EXPECT_EQ(c.RemoveAll(), kContainerNotInitialised);
  EXPECT_EQ(c.SetKey(0, 1), kContainerNotInitialised);
  EXPECT_EQ(c.GetSortValue(0), kContainerNotInitialised);
  EXPECT_EQ(c.First(), -1);
  EXPECT_EQ(c.FindFirstKey(1), -1);
  EXPECT_EQ(c.GetData(0), nullptr);
  int dummy = 0;
  EXPECT_EQ(c.IndexOf(&dummy), kContainerNotInitialised);
  // The null check comes before the check for initialisation, so this code differs from the one
  // above.
  EXPECT_EQ(c.IndexOf(nullptr), kContainerBadArgument);

  // Only -1 or a positive payload size is accepted, and a refused Init leaves the container
  // uninitialised.
  EXPECT_EQ(c.Init(0, 0), kContainerBadArgument);
  EXPECT_EQ(c.Init(-2, 0), kContainerBadArgument);
  EXPECT_EQ(c.Add(1, 0, 0, 0), kContainerNotInitialised);
  EXPECT_EQ(c.Init(-1, 0), 0);
  // With variable sizes the size argument counts, so a negative one is refused and nothing is
  // added.
  EXPECT_EQ(c.Add(1, 0, -1, 0), kContainerBadArgument);
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_EQ(c.Add(1, 0, 0, 0), 0);

  // A second Init drops the old records; RemoveAll keeps the settings.
  ASSERT_EQ(c.Init(4, 1), 0);
  EXPECT_EQ(c.GetCount(), 0);
  (void)c.Add(1, 9, 0, 0);
  (void)c.Add(2, 1, 0, 0);
  EXPECT_EQ(c.RemoveAll(), 0);
  EXPECT_EQ(c.GetCursor(), -1);
  (void)c.Add(1, 9, 0, 0);
  EXPECT_EQ(c.Add(2, 1, 0, 0), 0) << "still sorted after RemoveAll";
  // Unlike RemoveAll, Free also drops the settings, so Init is needed before records can be added
  // again.
  c.Free();
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_EQ(c.Add(1, 0, 0, 0), kContainerNotInitialised);
}

TEST(ObjectContainer, PayloadSizesAndStableAddresses) {
  CQZObjectContainer c;
  ASSERT_EQ(c.Init(-1, 0), 0);
  // Variable size: size + 4 bytes, the first word zero, header fields set.
  for (int32_t size : {0, 1, 3, 100}) {
    // Position 1000 is clamped to the end, so the four records get indices 0 to 3 in order.
    const int index = c.Add(7, -3, size, 1000);
    ASSERT_GE(index, 0);
    uint32_t first = 1;
    std::memcpy(&first, c.GetData(index), 4);
    EXPECT_EQ(first, 0u) << "size " << size;
    // Even size 0 leaves 4 usable bytes. The user word is read afterwards to show that filling the
    // payload does not reach it.
    std::memset(c.GetData(index), 0xAB, static_cast<size_t>(size) + 4);  // ASan checks the extent
    EXPECT_EQ(c.GetUserWord(index), 0u);
  }
  // Addresses survive growth past 32 entries and shifts at the front.
  void* tracked = c.GetData(3);
  // Forty inserts at the front push the tracked record from index 3 to 43. The two removals are
  // both ahead of it and bring it to 41, while its address stays the same.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(c.Add(1, 0, 8, 0), 0);
  EXPECT_EQ(c.GetCount(), 44);
  EXPECT_EQ(c.IndexOf(tracked), 43);
  ASSERT_EQ(c.Remove(0), 0);
  ASSERT_EQ(c.Remove(5), 0);
  EXPECT_EQ(c.IndexOf(tracked), 41);
  EXPECT_EQ(c.GetData(41), tracked);
  int stray = 0;
  // A pointer that is not the payload of a record in this container is an error, not a crash or a
  // match.
  EXPECT_EQ(c.IndexOf(&stray), kContainerBadArgument);
  ExpectIndexFields(c);

  CQZObjectContainer fixed;
  ASSERT_EQ(fixed.Init(24, 0), 0);
  const int index = fixed.Add(1, 0, -50, 0);  // size ignored when fixed
  ASSERT_EQ(index, 0);
  std::memset(fixed.GetData(0), 0x5A, 24);
  EXPECT_EQ(fixed.GetData(1), nullptr);
  EXPECT_EQ(fixed.GetData(-1), nullptr);
}

TEST(ObjectContainer, AccessorsAndRangeErrors) {
  CQZObjectContainer c;
  ASSERT_EQ(c.Init(4, 0), 0);
  (void)c.Add(10, 0, 0, 0);
  (void)c.Add(20, 0, 0, 1);
  EXPECT_EQ(c.SetKey(1, 21), 0);
  EXPECT_EQ(c.GetKey(1), 21u);
  EXPECT_EQ(c.SetUserWord(0, 0xDEADBEEF), 0);
  EXPECT_EQ(c.GetUserWord(0), 0xDEADBEEFu);
  EXPECT_EQ(c.SetKey(2, 1), kContainerBadIndex);
  // Keys are unsigned, so the negative code comes back converted and a caller must compare against
  // the same cast.
  EXPECT_EQ(c.GetKey(-1), static_cast<uint32_t>(kContainerBadIndex));
  EXPECT_EQ(c.Remove(2), kContainerBadIndex);
  // Cursor forms with no cursor.
  EXPECT_EQ(c.GetCurrentSortValue(), kContainerBadIndex);
  EXPECT_EQ(c.SetCurrentUserWord(1), kContainerBadIndex);
  EXPECT_EQ(c.GetCurrentData(), nullptr);
  ASSERT_EQ(c.SetCursor(1), 0);
  EXPECT_EQ(c.SetCurrentSortValue(-8), 0);
  EXPECT_EQ(c.GetCurrentSortValue(), -8);
  EXPECT_EQ(c.SetCurrentUserWord(5), 0);
  EXPECT_EQ(c.GetCurrentUserWord(), 5u);
  // A refused index does not keep the old cursor of 1; it clears the cursor.
  EXPECT_EQ(c.SetCursor(2), kContainerBadIndex);
  EXPECT_EQ(c.GetCursor(), -1);
}

TEST(ObjectContainer, WalkingAndKeySearches) {
  CQZObjectContainer c;
  ASSERT_EQ(c.Init(4, 0), 0);
  EXPECT_EQ(c.First(), -1);
  EXPECT_EQ(c.Last(), -1);
  EXPECT_EQ(c.Next(), -1);
  for (uint32_t key : {7u, 1u, 7u, 2u, 7u}) (void)c.Add(key, 0, 0, 99);

  EXPECT_EQ(c.Last(), 4);
  EXPECT_EQ(c.Next(), -1);
  EXPECT_EQ(c.Next(), 0) << "the cursor starts again from -1";
  EXPECT_EQ(c.Prev(), -1);
  // Prev stays at -1 and does not go round to the end, whereas Next from -1 starts at the front.
  EXPECT_EQ(c.Prev(), -1);

  std::vector<int> visited;
  // Each hit moves the cursor, and the next search begins just beyond it. The final miss returns
  // -1 and leaves the cursor there, which ends the loop.
  for (int i = c.FindFirstKey(7); i >= 0; i = c.FindNextKey(7)) visited.push_back(i);
  EXPECT_EQ(visited, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(c.GetCursor(), -1);
  visited.clear();
  for (int i = c.FindLastKey(7); i >= 0; i = c.FindPrevKey(7)) visited.push_back(i);
  EXPECT_EQ(visited, (std::vector<int>{4, 2, 0}));
  EXPECT_EQ(c.FindFirstKey(3), -1);
  EXPECT_EQ(c.FindNextKey(2), 3) << "from -1 a forward search starts at the front";
  // The search before left the cursor on 3. This refused call clears it to -1, which the backward
  // search below starts from.
  EXPECT_EQ(c.SetCursor(-1), kContainerBadIndex);
  EXPECT_EQ(c.FindPrevKey(1), 1) << "from -1 a backward search starts at the end";
}

}  // namespace
