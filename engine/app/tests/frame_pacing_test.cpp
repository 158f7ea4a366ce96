// The message pump paces a screen loop that never draws.
#include <gtest/gtest.h>

#include "engine/app/main_window.h"
#include "engine/base/frame_clock.h"
#include "platform/hostctl.h"
#include "tests/support/scoped_clock.h"

namespace {

// On the program's own (virtual) clock, a screen loop that never draws
// still runs its steps at the clock's pace: the message pump that ends each
// pass waits for time instead of spinning. At that 1 ms cadence the rule
// gives its 56.6 steps a second.
TEST(FrameClockPacing, ALoopThatNeverDrawsWaitsForTime) {
  ScopedVirtualClock clock(2000000);
  FrameClockInit(60);
  uint32_t start = HostClockElapsed();
  int steps = 0;
  for (int pass = 0; pass < 20000; ++pass) {
    steps += FrameClockStep() == 0;
    PumpMessages();
  }
  uint32_t elapsed = HostClockElapsed() - start;
  EXPECT_GE(elapsed, uint32_t(20000));  // every pass's pump waited 1 ms
  // The clock's own reads cost it a little virtual time besides.
  EXPECT_NEAR(steps, elapsed * 56.6 / 1000, elapsed * 56.6 / 1000 * 0.03);
}

}  // namespace
