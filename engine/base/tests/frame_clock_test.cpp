// The frame clock, the meter and the game clock on a clock the test moves.
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/frame_clock.h"
#include "platform/hostctl.h"

namespace {

uint32_t fakeNow = 0;
uint32_t FakeTimer() { return fakeNow; }

class FrameClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 123456;
    SetFrameClockTimeSource(FakeTimer);
  }
  void TearDown() override { SetFrameClockTimeSource(nullptr); }
};

TEST_F(FrameClockTest, RateBelowOneCountsAsOneAndTheFirstCallSteps) {
  for (int rate : {0, -5, 1, 60, 10000}) {
    SCOPED_TRACE(::testing::Message() << "rate " << rate);
    FrameClockInit(rate);
    EXPECT_EQ(FrameClockGetRate(), uint32_t(rate < 1 ? 1 : rate));
    EXPECT_EQ(FrameClockStep(), 0) << rate;  // even with no time passed
  }
}

TEST_F(FrameClockTest, OneMillisecondCadenceStepsEvery17Or18Calls) {
  FrameClockInit(60);
  std::vector<int> gaps;
  int last = -1, steps = 0;
  for (int call = 0; call < 60000; ++call) {
    ++fakeNow;
    if (FrameClockStep() == 0) {
      if (last >= 0) gaps.push_back(call - last);
      last = call;
      ++steps;
    }
  }
  for (int g : gaps) ASSERT_TRUE(g == 17 || g == 18) << g;
  // 60 x 1000 / 1060 a second, and the initial credit's one step.
  EXPECT_NEAR(steps, 60 * 60000.0 / 1060 + 1, 1.0);
}

TEST_F(FrameClockTest, AStallPaysForSevenStepsThenPacingReturns) {
  FrameClockInit(60);
  for (int i = 0; i < 1000; ++i) {
    ++fakeNow;
    (void)FrameClockStep();  // only the credit it leaves matters here
  }
  // Bring the credit just below one step so that what follows is the stall's.
  while (true) {
    ++fakeNow;
    if (FrameClockStep() == 0) break;
  }
  for (uint32_t stall : {2000u, 30u * 3600 * 1000}) {  // 2 s, and 30 h (credit would wrap)
    SCOPED_TRACE(::testing::Message() << "stall of " << stall << " ms");
    fakeNow += stall;
    std::vector<int> results;
    for (int i = 0; i < 8; ++i) {
      results.push_back(FrameClockStep());
      ++fakeNow;
    }
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 1})) << stall;
    int steps = 0;
    for (int i = 0; i < 1060; ++i) {
      steps += FrameClockStep() == 0;
      ++fakeNow;
    }
    EXPECT_NEAR(steps, 60, 1) << stall;
  }
}

// After a stall the capped credit pays for 1 + (7000 - rate) / 1000 steps at
// rates up to 7000; above that the cap grows so that the credit cannot wrap.
TEST_F(FrameClockTest, StallCatchUpFollowsTheCapUpToRate7000) {
  struct {
    int rate;
    int steps;
  } cases[] = {{60, 7}, {1000, 7}, {3001, 4}, {5000, 3}, {6999, 1}, {7000, 1}};
  for (const auto& c : cases) {
    FrameClockInit(c.rate);
    fakeNow += 60000;
    int steps = 0;
    while (FrameClockStep() == 0 && steps < 100) {
      ++steps;
      ++fakeNow;
    }
    EXPECT_EQ(steps, c.steps) << c.rate;
  }
}

// Steps in 10 s of a loop whose passes take `drawMs` when they draw and
// `logicMs` when they run a logic step.
int StepsIn10Seconds(uint32_t drawMs, uint32_t logicMs, int rate = 60) {
  FrameClockInit(rate);
  uint32_t end = fakeNow + 10000;
  int steps = 0;
  while (int32_t(end - fakeNow) > 0) {
    if (FrameClockStep() == 0) {
      ++steps;
      fakeNow += logicMs;
    } else {
      fakeNow += drawMs;
    }
  }
  return steps;
}

TEST_F(FrameClockTest, StepRateOverTenSeconds) {
  struct {
    uint32_t drawMs, logicMs;
    double steps;
    const char* what;
  } cases[] = {
      // Every pass takes the cadence: 960 units a pass at 16 ms, and at
      // 40 ms every pass is a step, one step being the most a pass runs.
      {16, 16, (1000 + 625 * 960) / 1060.0, "every pass 16 ms"},
      {40, 40, 250, "every pass 40 ms"},
      // Drawing paced by the display, logic at once: a logic pass counts
      // 1 ms, so each step costs 1000 net and the rate is 60 a second.
      {16, 0, 600, "drawing 16 ms"},
      {40, 0, 600, "drawing 40 ms"},
      // A pass that always takes 1 ms: 56.6 a second.
      {1, 1, 566 + 1, "1 ms"},
  };
  for (const auto& c : cases) EXPECT_NEAR(StepsIn10Seconds(c.drawMs, c.logicMs), c.steps, 2.0) << c.what;
  // A rate above 7000 neither wraps the credit nor steps at every pass.
  EXPECT_NEAR(StepsIn10Seconds(1, 1, 10000), 10000 * 10000 / 11000.0, 3.0);
}

TEST_F(FrameClockTest, MeterUpdatesAtTwelveFramesAndOneSecond) {
  FrameClockInit(60);
  EXPECT_EQ(GetFramesPerSecond(), 60);
  for (int frame = 1; frame <= 12; ++frame) {
    FrameTimerStart();
    fakeNow += 100;
    FrameTimerStop();
    fakeNow += 7;  // time outside the bracket is not measured
    if (frame == 11) {
      EXPECT_EQ(GetFramesPerSecond(), 60);  // 1100 ms but 11 frames
    }
  }
  EXPECT_EQ(GetFramesPerSecond(), 10);  // 12 x 1000 / 1200
  EXPECT_EQ(GetMeasuredFrames(), 12u);
  // 30 quick frames do not reach a second: the value stays.
  for (int frame = 0; frame < 30; ++frame) {
    FrameTimerStart();
    fakeNow += 10;
    FrameTimerStop();
  }
  EXPECT_EQ(GetFramesPerSecond(), 10);
  FrameTimerStart();
  fakeNow += 700;
  FrameTimerStop();  // 31 frames in 1000 ms
  EXPECT_EQ(GetFramesPerSecond(), 31);
  FrameClockInit(60);
  EXPECT_EQ(GetMeasuredFrames(), 0u);
}

TEST_F(FrameClockTest, GameClockOnlyMovesForward) {
  EXPECT_EQ(GameClockStart(), fakeNow);
  EXPECT_EQ(GameClockUpdate(), 0u);
  fakeNow += 25;
  EXPECT_EQ(GameClockUpdate(), 25u);
  EXPECT_EQ(GameClockUpdate(), 25u);  // same millisecond
  fakeNow -= 10;                      // the timer went back: nothing added
  EXPECT_EQ(GameClockUpdate(), 25u);
  fakeNow += 4;
  EXPECT_EQ(GameClockUpdate(), 29u);
  GameClockSet(1000);
  fakeNow += 1;
  EXPECT_EQ(GameClockUpdate(), 1001u);
  EXPECT_EQ(GameClockGet(), 1001u);
}

}  // namespace
