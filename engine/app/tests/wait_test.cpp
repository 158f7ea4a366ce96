#include <gtest/gtest.h>

#include "engine/app/main_window.h"
#include "platform/hostctl.h"
#include "tests/support/scoped_clock.h"

namespace {

TEST(WaitMilliseconds, LastsItsTimeWhereverTheCounterStands) {
  // Near the sign change and near the wrap of the 32-bit tick count, a
  // signed comparison ends the wait at once or never.
  for (uint32_t start : {1000000u, 0x7FFFFF00u, 0xFFFFFF00u}) {
    SCOPED_TRACE(::testing::Message() << "clock starting at " << start);
    ScopedVirtualClock clock(start);
    DWORD before = GetTickCount();
    DWORD after = WaitMilliseconds(500, 0);
    EXPECT_GT(DWORD(after - before), 500u) << start;
    EXPECT_LT(DWORD(after - before), 510u) << start;
  }
}

}  // namespace
