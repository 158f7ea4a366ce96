// Events, threads and critical sections over POSIX threads.
//
// All events and threads share one mutex and one condition variable: a set
// wakes every waiter, and each waiter looks again at the objects it waits
// for. Events change a few times a second at most, so the broadcast costs
// nothing worth a finer design, and waiting for any of several objects
// needs no more than this.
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
};

struct SyncState {
  std::mutex lock;
  std::condition_variable changed;
  std::set<SyncObject*> objects;
  DWORD nextThreadId = 1;
};

SyncState& Sync() {
  static auto* s = new SyncState;
  return *s;
}

thread_local DWORD currentThreadId = 0;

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
  }
  DWORD result = run ? object->start(object->parameter) : 0;
  std::lock_guard<std::mutex> guard(s.lock);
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

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  SyncState& s = Sync();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> guard(s.lock);
  // Handles are looked up again after every wake: one may have been closed.
  for (bool timedOut = false;; ) {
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
    if (timedOut) break;
    timedOut = s.changed.wait_until(guard, deadline) == std::cv_status::timeout;
  }
  guard.unlock();
  // On the virtual clock the time waited counts as a sleep of that length.
  HostClockWaitTick(timeoutMs);
  return WAIT_TIMEOUT;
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
