// The shutdown list: its refusals and growth, and runs in which callbacks
// take entries off the list, their own or another's, in every position.
#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "game/shutdown_list.h"

namespace {

struct RunRecord {
  std::vector<int> calls;
  int actor = -1;   // the callback that removes an entry when it runs
  int target = -1;  // the entry it removes
  bool selfRemoving = false;
};

RunRecord run;

template <int N>
void Callback();

// Distinct callbacks; each logs its number.
constexpr ShutdownCallback kCallbacks[] = {Callback<0>, Callback<1>, Callback<2>,
                                           Callback<3>, Callback<4>, Callback<5>};

template <int N>
void Callback() {
  run.calls.push_back(N);
  if (N == run.actor) RemoveShutdownCallback(kCallbacks[run.target]);
  if (run.selfRemoving) RemoveShutdownCallback(kCallbacks[N]);
}

void Spare() {}

template <size_t... N>
constexpr std::array<ShutdownCallback, sizeof...(N)> MakeCallbacks(std::index_sequence<N...>) {
  return {Callback<int(N)>...};
}

// Twenty-one distinct callbacks, the six above first.
constexpr auto kMany = MakeCallbacks(std::make_index_sequence<21>());

class ShutdownListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearShutdownList();
    run = RunRecord{};
  }
  void TearDown() override { ClearShutdownList(); }
};

TEST_F(ShutdownListTest, RefusalsGrowthAndOrder) {
  EXPECT_EQ(RemoveShutdownCallback(Spare), -1);  // empty list
  EXPECT_EQ(AddShutdownCallback(nullptr), kShutdownNullCallback);
  EXPECT_EQ(AddShutdownCallback(kCallbacks[2]), 0);
  EXPECT_EQ(AddShutdownCallback(kCallbacks[2]), kShutdownAlreadyListed);
  EXPECT_EQ(GetShutdownListCapacity(), 20);
  EXPECT_EQ(RemoveShutdownCallback(Spare), -1);  // not listed
  for (int n : {0, 4, 1}) EXPECT_EQ(AddShutdownCallback(kCallbacks[n]), 0);
  EXPECT_EQ(GetShutdownListCount(), 4);

  RunShutdownCallbacks();
  EXPECT_EQ(run.calls, (std::vector<int>{2, 0, 4, 1}));
  EXPECT_EQ(GetShutdownRunIndex(), kShutdownNotRunning);
  EXPECT_EQ(GetShutdownListCount(), 4);  // nothing removed itself

  // The 21st entry grows the array by another 20, and the order holds.
  ClearShutdownList();
  EXPECT_EQ(GetShutdownListCapacity(), 0);
  EXPECT_EQ(GetShutdownListCount(), 0);
  run = RunRecord{};
  for (ShutdownCallback c : kMany) ASSERT_EQ(AddShutdownCallback(c), 0);
  EXPECT_EQ(GetShutdownListCount(), 21);
  EXPECT_EQ(GetShutdownListCapacity(), 40);
  RunShutdownCallbacks();
  ASSERT_EQ(run.calls.size(), 21u);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(run.calls[size_t(i)], i);
}

TEST_F(ShutdownListTest, EmptyRunDoesNothing) {
  RunShutdownCallbacks();
  EXPECT_TRUE(run.calls.empty());
  EXPECT_EQ(GetShutdownRunIndex(), kShutdownNotRunning);
}

TEST_F(ShutdownListTest, EveryCallbackRemovingItselfRunsOnce) {
  for (ShutdownCallback c : kCallbacks) ASSERT_EQ(AddShutdownCallback(c), 0);
  run.selfRemoving = true;
  RunShutdownCallbacks();
  EXPECT_EQ(run.calls, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(GetShutdownListCount(), 0);
  EXPECT_EQ(GetShutdownRunIndex(), kShutdownNotRunning);
}

// A callback takes one entry off while the list runs: no entry runs twice,
// none still listed is skipped, and a removed entry that had not run yet
// never runs.
TEST_F(ShutdownListTest, RemovalDuringTheRunInEachPosition) {
  struct {
    const char* what;
    int actor, target;
    std::vector<int> calls;
  } cases[] = {
      {"itself, first", 0, 0, {0, 1, 2, 3, 4, 5}},
      {"itself, middle", 2, 2, {0, 1, 2, 3, 4, 5}},
      {"itself, last", 5, 5, {0, 1, 2, 3, 4, 5}},
      {"the first, already run", 3, 0, {0, 1, 2, 3, 4, 5}},
      {"the one just before", 3, 2, {0, 1, 2, 3, 4, 5}},
      {"the next one", 2, 3, {0, 1, 2, 4, 5}},
      {"a later one", 1, 4, {0, 1, 2, 3, 5}},
      {"the last one", 0, 5, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    ClearShutdownList();
    run = RunRecord{};
    for (ShutdownCallback cb : kCallbacks) ASSERT_EQ(AddShutdownCallback(cb), 0);
    run.actor = c.actor;
    run.target = c.target;
    RunShutdownCallbacks();
    EXPECT_EQ(run.calls, c.calls) << c.what;
    EXPECT_EQ(GetShutdownListCount(), 5) << c.what;
    EXPECT_EQ(GetShutdownRunIndex(), kShutdownNotRunning) << c.what;
  }
}

}  // namespace
