// The virtual clock for the life of the object, from startTick; after it the
// process goes back to the clock its settings choose, so a test's clock
// cannot leak into the next test of the same program (a real-time test on
// a clock that nobody moves waits forever). Close what runs on the clock
// (sound, timers, threads) before the object ends.
#pragma once

#include <cstdint>

class ScopedVirtualClock {
 public:
  explicit ScopedVirtualClock(uint32_t startTick);
  ~ScopedVirtualClock();
  ScopedVirtualClock(const ScopedVirtualClock&) = delete;
  ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;
};
