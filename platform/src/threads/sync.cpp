// Events, threads and critical sections over POSIX threads.
//
// All events and threads share one mutex and one condition variable: a set
// wakes every waiter, and each waiter looks again at the objects it waits
// for. Events change a few times a second at most, so the broadcast costs
// nothing worth a finer design, and waiting for any of several objects
// needs no more than this.
//
// On the virtual clock a wait's timeout is virtual time: it ends when the
// clock has moved past it. When nothing moves the clock that far, the wait
// ends by real time and moves the clock itself: on the main thread after
// its timeout, elsewhere only after a long slack (the main thread is then
// blocked), so that a worker's waits never move the game's time. The thread
// that moves the clock then waits until every thread that the move woke
// (its deadline passed, or an object it waits for was set) or that was made
// runnable has run to its next wait: a playback thread woken at its frame's
// time has taken that frame before the game draws, so runs repeat frame for
// frame.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>

#include "host_internal.h"
#include "platform/hostctl.h"
#include "platform/win32.h"

namespace {

enum class SyncKind { kEvent, kThread };

// A thread that left a wait on the virtual clock and has not yet come to its
// next one (nor ended, nor moved the clock itself).
struct RunningMark {
  bool set = false;
};

struct SyncObject {
  SyncKind kind = SyncKind::kEvent;
  bool manualReset = false;
  bool signalled = false;  // a thread: it has ended
  // Threads only.
  LPTHREAD_START_ROUTINE start = nullptr;
  void* parameter = nullptr;
  DWORD result = STILL_ACTIVE;
  DWORD id = 0;
  bool suspended = false;
  bool handleOpen = true;
  bool running = false;  // the thread still holds the record
  // A thread made runnable that has not yet begun: a move of the virtual
  // clock waits for it as for a woken one.
  RunningMark startMark;
};

// A thread inside a wait on the virtual clock.
struct VirtualWaiter {
  const HANDLE* handles = nullptr;
  DWORD count = 0;
  bool waitAll = false;
  uint64_t deadlineUs = UINT64_MAX;  // none for a wait without end
};

struct SyncState {
  std::mutex lock;
  std::condition_variable changed;
  std::set<SyncObject*> objects;
  DWORD nextThreadId = 1;
  std::set<VirtualWaiter*> waiters;
  std::set<RunningMark*> running;
};

SyncState& Sync() {
  static auto* s = new SyncState;
  return *s;
}

thread_local DWORD currentThreadId = 0;
thread_local RunningMark runningMark;

// How long a clock move waits for the threads it woke; one that takes longer
// (blocked elsewhere, or busy without waiting) is no longer waited for.
constexpr auto kSettleBound = std::chrono::milliseconds(500);
// How much longer than its timeout a wait off the main thread lasts in real
// time when the clock does not reach its end.
constexpr std::chrono::milliseconds kWorkerSlack{2000}, kNoSlack{0};
// A timeout of this many milliseconds never ends.
constexpr DWORD kInfinite = 0xFFFFFFFFu;

// Under the lock.
void ClearRunning(SyncState& s) {
  if (!runningMark.set) return;
  runningMark.set = false;
  s.running.erase(&runningMark);
  s.changed.notify_all();
}

void MarkRunning(SyncState& s) {
  runningMark.set = true;
  s.running.insert(&runningMark);
}

SyncObject* Find(HANDLE handle) {
  auto* object = static_cast<SyncObject*>(handle);
  return Sync().objects.count(object) && object->handleOpen ? object : nullptr;
}

// True when the object counts as set; an auto-reset event is taken.
bool TakeIfSet(SyncObject* object) {
  if (!object->signalled) return false;
  if (object->kind == SyncKind::kEvent && !object->manualReset) object->signalled = false;
  return true;
}

// Whether the waiter would leave its wait now (without taking anything).
bool WaiterReady(const VirtualWaiter& w, uint64_t nowUs) {
  if (nowUs >= w.deadlineUs) return true;
  bool all = true;
  for (DWORD i = 0; i < w.count; ++i) {
    SyncObject* object = Find(w.handles[i]);
    if (!object) return true;  // it leaves with WAIT_FAILED
    if (object->signalled && !w.waitAll) return true;
    all = all && object->signalled;
  }
  return w.waitAll && all;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kMinimumStack = 1u << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr size_t kMinimumStack = 1u << 20;
#else
constexpr size_t kMinimumStack = 64u << 10;
#endif
#else
constexpr size_t kMinimumStack = 64u << 10;
#endif

// How long a suspended thread waits between looks at its handle.
constexpr auto kSuspendedPoll = std::chrono::milliseconds(50);

void* ThreadMain(void* argument) {
  auto* object = static_cast<SyncObject*>(argument);
  SyncState& s = Sync();
  bool run = true;
  {
    std::unique_lock<std::mutex> guard(s.lock);
    currentThreadId = object->id;
    // A suspended thread whose handle is closed before ResumeThread never runs.
    while (object->suspended && object->handleOpen) s.changed.wait_for(guard, kSuspendedPoll);
    run = !object->suspended;
    if (object->startMark.set) {
      object->startMark.set = false;
      s.running.erase(&object->startMark);
    }
    if (run) MarkRunning(s);
  }
  DWORD result = run ? object->start(object->parameter) : 0;
  std::lock_guard<std::mutex> guard(s.lock);
  ClearRunning(s);
  object->result = result;
  object->signalled = true;
  object->running = false;
  if (!object->handleOpen) {
    s.objects.erase(object);
    delete object;
  }
  s.changed.notify_all();
  return nullptr;
}

}  // namespace

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char* name) {
  if (name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* object = new (std::nothrow) SyncObject;
  if (!object) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  object->manualReset = manualReset != FALSE;
  object->signalled = initialState != FALSE;
  std::lock_guard<std::mutex> guard(Sync().lock);
  Sync().objects.insert(object);
  return object;
}

BOOL SetEvent(HANDLE event) {
  SyncState& s = Sync();
  std::lock_guard<std::mutex> guard(s.lock);
  SyncObject* object = Find(event);
  if (!object || object->kind != SyncKind::kEvent) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->signalled = true;
  s.changed.notify_all();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  std::lock_guard<std::mutex> guard(Sync().lock);
  SyncObject* object = Find(event);
  if (!object || object->kind != SyncKind::kEvent) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->signalled = false;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs) { return WaitForMultipleObjects(1, &object, FALSE, timeoutMs); }

namespace {

// Takes what the wait asks for: WAIT_OBJECT_0 + i, WAIT_FAILED, or
// WAIT_TIMEOUT when nothing is set yet. Under the lock.
DWORD TryTake(DWORD count, const HANDLE* handles, BOOL waitAll) {
  SyncObject* objects[MAXIMUM_WAIT_OBJECTS];
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = Find(handles[i]);
    if (!objects[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  if (waitAll) {
    if (std::all_of(objects, objects + count, [](SyncObject* o) { return o->signalled; })) {
      for (DWORD i = 0; i < count; ++i) TakeIfSet(objects[i]);
      return WAIT_OBJECT_0;
    }
  } else {
    for (DWORD i = 0; i < count; ++i)
      if (TakeIfSet(objects[i])) return WAIT_OBJECT_0 + i;
  }
  return WAIT_TIMEOUT;
}

DWORD WaitVirtual(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
  SyncState& s = Sync();
  // The main thread moves the clock: its wait lasts as long in real time when
  // nothing ends it. Another thread waits for the main thread to move the
  // clock, and only when that stays still far longer (the main thread
  // blocked on this one) does its wait move the clock itself.
  const auto realLimit = std::chrono::milliseconds(timeoutMs) + (HostIsMainThread() ? kNoSlack : kWorkerSlack);
  const auto realDeadline = std::chrono::steady_clock::now() + realLimit;
  std::unique_lock<std::mutex> guard(s.lock);
  ClearRunning(s);
  VirtualWaiter waiter{handles, count, waitAll != FALSE,
                       timeoutMs == kInfinite ? UINT64_MAX : HostVirtualMicroseconds() + uint64_t(timeoutMs) * 1000};
  s.waiters.insert(&waiter);
  DWORD result = WAIT_TIMEOUT;
  bool realTimedOut = false;
  for (;;) {
    // Handles are looked up again after every wake: one may have been closed.
    result = TryTake(count, handles, waitAll);
    if (result != WAIT_TIMEOUT || HostVirtualMicroseconds() >= waiter.deadlineUs || realTimedOut) break;
    realTimedOut = s.changed.wait_until(guard, realDeadline) == std::cv_status::timeout;
  }
  s.waiters.erase(&waiter);
  const uint64_t now = HostVirtualMicroseconds();
  if (result == WAIT_TIMEOUT && now < waiter.deadlineUs) {
    // Nothing moved the clock as far: the time waited counts as a sleep.
    guard.unlock();
    HostClockWaitTick(uint32_t((waiter.deadlineUs - now + 999) / 1000));
    return WAIT_TIMEOUT;
  }
  MarkRunning(s);
  s.changed.notify_all();
  return result;
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (timeoutMs != 0 && HostClockIsVirtual()) return WaitVirtual(count, handles, waitAll, timeoutMs);
  SyncState& s = Sync();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> guard(s.lock);
  if (timeoutMs != 0) ClearRunning(s);
  for (bool timedOut = false;;) {
    const DWORD result = TryTake(count, handles, waitAll);
    if (result != WAIT_TIMEOUT) return result;
    if (timedOut) break;
    timedOut = s.changed.wait_until(guard, deadline) == std::cv_status::timeout;
  }
  guard.unlock();
  // On the virtual clock the time waited counts as a sleep of that length.
  HostClockWaitTick(timeoutMs);
  return WAIT_TIMEOUT;
}

void HostClockMoverGoesOn() {
  SyncState& s = Sync();
  std::lock_guard<std::mutex> guard(s.lock);
  ClearRunning(s);
}

void HostSettleVirtualWaiters() {
  SyncState& s = Sync();
  std::unique_lock<std::mutex> guard(s.lock);
  ClearRunning(s);
  s.changed.notify_all();
  const auto bound = std::chrono::steady_clock::now() + kSettleBound;
  auto unsettled = [&] {
    if (!s.running.empty()) return true;
    const uint64_t now = HostVirtualMicroseconds();
    return std::any_of(s.waiters.begin(), s.waiters.end(), [&](VirtualWaiter* w) { return WaiterReady(*w, now); });
  };
  while (unsettled()) {
    if (s.changed.wait_until(guard, bound) == std::cv_status::timeout) {
      // Those still running are not waited for again until their next wait.
      s.running.clear();
      return;
    }
  }
}

HANDLE CreateThread(void*, size_t stackSize, LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* object = new (std::nothrow) SyncObject;
  if (!object) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  object->kind = SyncKind::kThread;
  object->manualReset = true;
  object->start = start;
  object->parameter = parameter;
  object->suspended = (flags & CREATE_SUSPENDED) != 0;
  object->running = true;
  SyncState& s = Sync();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    object->id = s.nextThreadId++;
    s.objects.insert(object);
    if (!object->suspended) {
      object->startMark.set = true;
      s.running.insert(&object->startMark);
    }
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  size_t size = std::max(stackSize, kMinimumStack);
  if (stackSize) pthread_attr_setstacksize(&attributes, size);
  pthread_t thread;
  int failed = pthread_create(&thread, &attributes, ThreadMain, object);
  pthread_attr_destroy(&attributes);
  if (failed) {
    std::lock_guard<std::mutex> guard(s.lock);
    s.running.erase(&object->startMark);
    s.objects.erase(object);
    delete object;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId) *threadId = object->id;
  return object;
}

DWORD ResumeThread(HANDLE thread) {
  SyncState& s = Sync();
  std::lock_guard<std::mutex> guard(s.lock);
  SyncObject* object = Find(thread);
  if (!object || object->kind != SyncKind::kThread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFFu;
  }
  DWORD previous = object->suspended ? 1 : 0;
  if (object->suspended && object->running) {
    object->startMark.set = true;
    s.running.insert(&object->startMark);
  }
  object->suspended = false;
  s.changed.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  std::lock_guard<std::mutex> guard(Sync().lock);
  SyncObject* object = Find(thread);
  if (!object || object->kind != SyncKind::kThread || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = object->signalled ? object->result : STILL_ACTIVE;
  return TRUE;
}

BOOL SetThreadPriority(HANDLE thread, int) {
  std::lock_guard<std::mutex> guard(Sync().lock);
  SyncObject* object = Find(thread);
  return object && object->kind == SyncKind::kThread ? TRUE : FALSE;
}

DWORD GetCurrentThreadId() {
  if (currentThreadId == 0) {
    std::lock_guard<std::mutex> guard(Sync().lock);
    currentThreadId = Sync().nextThreadId++;
  }
  return currentThreadId;
}

BOOL HostCloseSyncHandle(HANDLE handle) {
  SyncState& s = Sync();
  std::lock_guard<std::mutex> guard(s.lock);
  SyncObject* object = Find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->handleOpen = false;
  if (object->kind == SyncKind::kThread && object->running) {
    s.changed.notify_all();  // a suspended thread ends without running
    return TRUE;             // the thread frees its record when it ends
  }
  s.objects.erase(object);
  delete object;
  return TRUE;
}

// ---- critical sections ----------------------------------------------------------

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  if (section) section->impl = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (!section) return;
  delete static_cast<std::recursive_mutex*>(section->impl);
  section->impl = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->lock(); }

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
  return static_cast<std::recursive_mutex*>(section->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(CRITICAL_SECTION* section) { static_cast<std::recursive_mutex*>(section->impl)->unlock(); }
