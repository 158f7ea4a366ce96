// A recursive lock over the platform's critical section.
#pragma once

#include "platform/win32.h"

namespace kestrova {

class CSyncLock {
 public:
  CSyncLock() { InitializeCriticalSection(&section_); }
  ~CSyncLock() { DeleteCriticalSection(&section_); }
  CSyncLock(const CSyncLock&) = delete;
  CSyncLock& operator=(const CSyncLock&) = delete;
  void Enter() { EnterCriticalSection(&section_); }
  void Leave() { LeaveCriticalSection(&section_); }

 private:
  CRITICAL_SECTION section_;
};

// Holds a lock for a scope.
class CSyncGuard {
 public:
  explicit CSyncGuard(CSyncLock& lock) : lock_(lock) { lock_.Enter(); }
  ~CSyncGuard() { lock_.Leave(); }
  CSyncGuard(const CSyncGuard&) = delete;
  CSyncGuard& operator=(const CSyncGuard&) = delete;

 private:
  CSyncLock& lock_;
};

}  // namespace kestrova
