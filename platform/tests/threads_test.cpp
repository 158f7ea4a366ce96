// Events (manual and auto reset, waits for one or any with time-outs),
// threads with a stack size and recursive critical sections.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/file_mapping.h"
#include "platform/win32.h"

namespace {

// The two events start in opposite states. The manual one satisfies wait after wait until it is
// reset; the automatic one is used up by the first wait.
TEST(Events, ManualStaysSetAutoIsTakenByOneWaiter) {
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  ASSERT_TRUE(manual && automatic);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 10), WAIT_TIMEOUT);

  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(manual));
  EXPECT_TRUE(CloseHandle(automatic));
  EXPECT_FALSE(CloseHandle(automatic));
  // A closed handle makes the wait fail at once, which is a different answer from a time-out.
  EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_FAILED);
}

TEST(Events, WaitForAnyGivesTheLowestSetIndexAndTakesOnlyIt) {
  HANDLE events[3];
  for (HANDLE& e : events) e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Set in the order 2, 1, so an answer by time of setting would differ from one by index. The
  // second wait then finds 2 still set.
  SetEvent(events[2]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 5), WAIT_TIMEOUT);
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 5), WAIT_TIMEOUT);  // not all at once
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);           // and nothing taken
  EXPECT_EQ(WaitForMultipleObjects(0, events, FALSE, 0), WAIT_FAILED);
  for (HANDLE e : events) CloseHandle(e);
}

// Shared by the test and its thread; it lives on the test's stack and must outlast the thread. The
// counter is atomic because the thread changes it while the test may look.
struct Worker {
  HANDLE stop;
  HANDLE started;
  std::atomic<int> rounds{0};
};

// Waits only with a bound, and always on its stop request too.
DWORD WorkerMain(void* parameter) {
  auto* w = static_cast<Worker*>(parameter);
  char big[256 * 1024];  // needs the stack size asked for
  big[0] = 1;
  big[sizeof big - 1] = 2;
  SetEvent(w->started);
  HANDLE waits[] = {w->stop};
  while (WaitForMultipleObjects(1, waits, FALSE, 5) == WAIT_TIMEOUT) ++w->rounds;
  // The sum reads back both ends of the buffer: 7 + (1 + 2) - 3 is 7, the code the test expects.
  return 7 + DWORD(big[0] + big[sizeof big - 1]) - 3;
}

TEST(Threads, RunWithTheirStackEndOnStopAndReportTheirResult) {
  Worker w;
  w.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  w.started = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  DWORD id = 0;
  // 512 KB leaves room for the worker's 256 KB buffer.
  HANDLE thread = CreateThread(nullptr, 512 * 1024, WorkerMain, &w, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  // Once this event is set the worker loops until it is told to stop, so the checks for a running
  // thread cannot come too late.
  ASSERT_EQ(WaitForSingleObject(w.started, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(w.stop);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);  // stays set once ended
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
  CloseHandle(w.stop);
  CloseHandle(w.started);
}

DWORD CountOnce(void* parameter) {
  ++*static_cast<std::atomic<int>*>(parameter);
  return 0;
}

TEST(Threads, SuspendedRunOnlyAfterResumeAndNotAtAllWhenClosedFirst) {
  std::atomic<int> runs{0};
  HANDLE thread = CreateThread(nullptr, 0, CountOnce, &runs, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, 30), WAIT_TIMEOUT);
  EXPECT_EQ(runs.load(), 0);
  // The result is the suspend count before the call, 1 for a thread created suspended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(runs.load(), 1);
  CloseHandle(thread);

  HANDLE never = CreateThread(nullptr, 0, CountOnce, &runs, CREATE_SUSPENDED, nullptr);
  CloseHandle(never);
  // Gives a thread that was wrongly let loose time to count. The total must stay at the 1 from the
  // first thread.
  Sleep(150);
  EXPECT_EQ(runs.load(), 1);
}

// The value is a plain int on purpose: if the section failed to exclude, additions by several
// threads could be lost.
struct Shared {
  CRITICAL_SECTION section;
  int value = 0;
};

DWORD AddUnderLock(void* parameter) {
  auto* s = static_cast<Shared*>(parameter);
  for (int i = 0; i < 10000; ++i) {
    EnterCriticalSection(&s->section);
    EnterCriticalSection(&s->section);  // re-entered by its owner
    ++s->value;
    // The inner leave must not free the section, since the owner has entered it twice.
    LeaveCriticalSection(&s->section);
    LeaveCriticalSection(&s->section);
  }
  return 0;
}

TEST(CriticalSections, AreRecursiveAndExclude) {
  Shared s;
  InitializeCriticalSection(&s.section);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(CreateThread(nullptr, 0, AddUnderLock, &s, 0, nullptr));
  EXPECT_EQ(WaitForMultipleObjects(DWORD(threads.size()), threads.data(), TRUE, 10000), WAIT_OBJECT_0);
  // Four threads of 10000 additions each.
  EXPECT_EQ(s.value, 40000);
  for (HANDLE t : threads) CloseHandle(t);
  // Succeeds only if the workers left as often as they entered; a missing leave would keep the
  // section with a thread that has ended.
  EXPECT_TRUE(TryEnterCriticalSection(&s.section));
  LeaveCriticalSection(&s.section);
  DeleteCriticalSection(&s.section);
}

}  // namespace
