// Millisecond tick count, performance counter, sleeps, and the virtual clock.
//
// The virtual clock starts at a fixed tick and moves only by the program's
// own waits: a sleep or wait moves it by its length, a message pump by 1 ms,
// and each reading by 10 microseconds so that a loop that only reads the
// clock still reaches its deadline. Sound is mixed as it moves, so sound
// and pictures keep to the same time.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host_internal.h"
#include "platform/hostctl.h"

namespace {

constexpr uint64_t kVirtualStartUs = 1000000ull * 1000;  // tick 1,000,000
constexpr uint64_t kReadCostUs = 10;

struct ClockState {
  bool initialised = false;
  bool isVirtual = false;
  uint64_t realStartUs = 0;
  std::atomic<uint64_t> virtualUs{kVirtualStartUs};
  uint64_t virtualStartUs = kVirtualStartUs;
};

// Reads HOST_CLOCK and HOST_CLOCK_START into the state: the clock the
// process starts on, and the one a test that switched goes back to.
void ReadClockSetting(ClockState& state) {
  const char* mode = std::getenv("HOST_CLOCK");
  state.isVirtual = mode && std::strcmp(mode, "virtual") == 0;
  state.virtualUs = kVirtualStartUs;
  state.virtualStartUs = kVirtualStartUs;
  // Another start gives the program another random seed (it seeds from
  // the tick count), so a test can choose between its random branches.
  const char* start = std::getenv("HOST_CLOCK_START");
  if (start && *start) {
    char* end = nullptr;
    const unsigned long tick = std::strtoul(start, &end, 10);
    if (end && *end == 0 && tick <= 0xFFFFFFFFul) {
      state.virtualUs = uint64_t(tick) * 1000;
      state.virtualStartUs = uint64_t(tick) * 1000;
    }
  }
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  state.realStartUs = uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
  state.initialised = true;
}

ClockState& Clock() {
  static ClockState state;
  if (!state.initialised) ReadClockSetting(state);
  return state;
}

uint64_t RealMicroseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000 + uint64_t(ts.tv_nsec) / 1000;
}

uint64_t NowMicroseconds() {
  ClockState& c = Clock();
  if (c.isVirtual) return c.virtualUs.fetch_add(kReadCostUs) + kReadCostUs;
  return RealMicroseconds();
}

}  // namespace

bool HostClockIsVirtual() { return Clock().isVirtual; }

void HostUseVirtualClock(uint32_t startTick) {
  ClockState& c = Clock();
  c.isVirtual = true;
  c.virtualUs = uint64_t(startTick) * 1000;
  c.virtualStartUs = uint64_t(startTick) * 1000;
}

void HostUseClockSetting() { ReadClockSetting(Clock()); }

void HostAdvanceClock(uint32_t milliseconds) {
  ClockState& c = Clock();
  if (!c.isVirtual) return;
  HostClockMoverGoesOn();
  c.virtualUs.fetch_add(uint64_t(milliseconds) * 1000);
  // What falls due in that time happens before the mover goes on: the sound
  // played in it (and the events it sets), the timers, and the threads
  // whose waits it ended.
  HostMixToVirtualClock();
  HostRunDueTimers();
  HostSettleVirtualWaiters();
}

uint64_t HostVirtualMicroseconds() { return Clock().virtualUs.load(); }

uint32_t HostClockElapsed() {
  ClockState& c = Clock();
  uint64_t now = NowMicroseconds();
  uint64_t start = c.isVirtual ? c.virtualStartUs : c.realStartUs;
  return uint32_t((now - start) / 1000);
}

void HostClockPumpTick() { HostAdvanceClock(1); }
void HostClockWaitTick(uint32_t milliseconds) { HostAdvanceClock(milliseconds); }

DWORD GetTickCount() { return DWORD(NowMicroseconds() / 1000); }

void Sleep(DWORD milliseconds) {
  if (HostClockIsVirtual()) {
    HostAdvanceClock(milliseconds);
    return;
  }
  timespec ts{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

BOOL QueryPerformanceCounter(int64_t* count) {
  if (!count) return FALSE;
  *count = int64_t(NowMicroseconds());
  return TRUE;
}

BOOL QueryPerformanceFrequency(int64_t* frequency) {
  if (!frequency) return FALSE;
  *frequency = 1000000;
  return TRUE;
}
