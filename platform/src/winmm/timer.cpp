// Multimedia timers: one thread per timer, sleeping to each due time on the
// real clock, or waiting for the virtual clock to pass it.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "host_internal.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"

namespace {

struct Timer {
  UINT id = 0;
  uint64_t periodUs = 0;
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;
  bool periodic = false;
  uint64_t dueUs = 0;
  bool dead = false;
  bool inCallback = false;
  bool joining = false;  // a kill from another thread waits for the thread
  std::thread thread;
};

struct TimerState {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<UINT, std::shared_ptr<Timer>> timers;
  UINT nextId = 1;
};

TimerState& Timers() {
  static TimerState* state = new TimerState;  // outlives threads still ending at exit
  return *state;
}

thread_local Timer* t_current = nullptr;

uint64_t RealMicroseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t NowUs() { return HostClockIsVirtual() ? HostVirtualMicroseconds() : RealMicroseconds(); }

void RunTimer(std::shared_ptr<Timer> t) {
  TimerState& s = Timers();
  t_current = t.get();
  std::unique_lock lock(s.mutex);
  while (!t->dead) {
    uint64_t now = NowUs();
    if (now < t->dueUs) {
      if (HostClockIsVirtual()) {
        s.changed.wait(lock);
      } else {
        s.changed.wait_for(lock, std::chrono::microseconds(t->dueUs - now));
      }
      continue;
    }
    t->inCallback = true;
    lock.unlock();
    t->callback(t->id, 0, t->user, 0, 0);
    lock.lock();
    t->inCallback = false;
    if (!t->periodic) t->dead = true;
    t->dueUs += t->periodUs;
    // A real-time timer far behind (a stopped debugger, a loaded machine)
    // starts again from now instead of firing a burst.
    if (!HostClockIsVirtual() && NowUs() > t->dueUs + 10 * t->periodUs) t->dueUs = NowUs() + t->periodUs;
    s.changed.notify_all();
  }
  s.timers.erase(t->id);
  if (!t->joining && t->thread.joinable()) t->thread.detach();  // a one-shot that ended by itself
  s.changed.notify_all();
}

}  // namespace

MMRESULT timeSetEvent(UINT delayMs, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (delayMs == 0 || !callback) return 0;
  TimerState& s = Timers();
  auto t = std::make_shared<Timer>();
  t->periodUs = uint64_t(delayMs) * 1000;
  t->callback = callback;
  t->user = user;
  t->periodic = (flags & TIME_PERIODIC) != 0;
  std::lock_guard lock(s.mutex);
  do {
    t->id = s.nextId++;
  } while (t->id == 0 || s.timers.count(t->id));
  t->dueUs = NowUs() + t->periodUs;
  try {
    t->thread = std::thread(RunTimer, t);
  } catch (...) {
    return 0;
  }
  s.timers[t->id] = t;
  return t->id;
}

MMRESULT timeKillEvent(UINT timerId) {
  TimerState& s = Timers();
  std::unique_lock lock(s.mutex);
  auto it = s.timers.find(timerId);
  if (it == s.timers.end() || it->second->dead) return MMSYSERR_INVALPARAM;
  std::shared_ptr<Timer> t = it->second;
  t->dead = true;
  s.changed.notify_all();
  if (t_current == t.get()) {
    t->thread.detach();  // the callback returns to a loop that now ends
    return TIMERR_NOERROR;
  }
  t->joining = true;
  lock.unlock();
  if (t->thread.joinable()) t->thread.join();
  return TIMERR_NOERROR;
}

void HostRunDueTimers() {
  if (t_current) return;  // a callback that sleeps does not wait for itself
  TimerState& s = Timers();
  std::unique_lock lock(s.mutex);
  if (s.timers.empty()) return;
  s.changed.notify_all();
  s.changed.wait(lock, [&] {
    uint64_t now = HostVirtualMicroseconds();
    for (const auto& [id, t] : s.timers) {
      // A callback that killed its own timer still runs until it returns.
      if (t->inCallback || (!t->dead && t->dueUs <= now)) return false;
    }
    return true;
  });
}
