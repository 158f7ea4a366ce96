// The virtual clock's hold on the other threads: the SDL sound output mixes
// as the clock moves (not as the sound card asks), a timed wait on another
// thread ends when the clock passes its timeout, and a move of the clock
// returns only once the threads it woke have come to their next wait (or,
// for one blocked elsewhere, after a bounded time). A test's virtual clock
// hands back to the clock the settings choose.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/directsound.h"
#include "platform/file_mapping.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/scoped_env.h"

namespace {

constexpr uint32_t kStartTick = 50000;

WAVEFORMATEX MonoFormat() {
  WAVEFORMATEX f = {};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = 44100;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = 2 * 44100;
  return f;
}

class VirtualClockSound : public ::testing::Test {
 protected:
  void SetUp() override {
    HostResetDirectSound();
    HostResetMixer();
    HostSetAudioOutput(kHostAudioSdl);  // SDL's dummy driver: it pulls in real time
    DirectSoundCreate8Proc create = GetDirectSoundEntry(LoadDirectSoundLibrary("DSOUND.DLL"), "DirectSoundCreate8");
    ASSERT_NE(create, nullptr);
    ASSERT_EQ(create(nullptr, &ds_, nullptr), DS_OK);
    ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
    WAVEFORMATEX f = MonoFormat();
    DSBUFFERDESC d = {sizeof d, 0x101E2, 2 * 44100, 0, &f, {}};  // one second
    ASSERT_EQ(ds_->CreateSoundBuffer(&d, &buffer_, nullptr), DS_OK);
  }
  void TearDown() override {
    if (buffer_) buffer_->Release();
    if (ds_) ds_->Release();
    HostResetDirectSound();
    HostResetMixer();
    HostSetAudioOutput(-1);
  }
  DWORD PlayCursor() {
    DWORD play = 0;
    EXPECT_EQ(buffer_->GetCurrentPosition(&play, nullptr), DS_OK);
    return play;
  }

  ScopedVirtualClock clock_{kStartTick};
  IDirectSound8* ds_ = nullptr;
  IDirectSoundBuffer* buffer_ = nullptr;
};

TEST_F(VirtualClockSound, TheCursorMovesWithTheClockAndNotWithRealTime) {
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(PlayCursor(), 0u) << "real time passing moves no cursor";
  HostAdvanceClock(250);
  EXPECT_EQ(PlayCursor(), 2u * 44100 / 4);
  HostAdvanceClock(1000);  // once round the looped second
  EXPECT_EQ(PlayCursor(), 2u * 44100 / 4);
}

// A thread that waits for the buffer's notification, and counts.
TEST_F(VirtualClockSound, ANotificationsWaiterHasRunWhenTheClockMoveReturns) {
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(buffer_->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)), DS_OK);
  HANDLE half = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  const DSBPOSITIONNOTIFY at = {44100, half};  // half a second in
  ASSERT_EQ(notify->SetNotificationPositions(1, &at), DS_OK);
  std::atomic<int> heard{0};
  struct Waiter {
    HANDLE events[2];
    std::atomic<int>* heard;
  } waiter{{stop, half}, &heard};
  // Made while the clock stands: its first move waits for it to begin.
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* w = static_cast<Waiter*>(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a slow start
        while (WaitForMultipleObjects(2, w->events, FALSE, 60000) != WAIT_OBJECT_0) ++*w->heard;
        return 0;
      },
      &waiter, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(buffer_->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  HostAdvanceClock(499);
  EXPECT_EQ(heard.load(), 0);
  HostAdvanceClock(2);
  EXPECT_EQ(heard.load(), 1);
  HostAdvanceClock(1000);
  EXPECT_EQ(heard.load(), 2);
  SetEvent(stop);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  for (HANDLE h : {thread, half, stop}) CloseHandle(h);
  notify->Release();
}

TEST(VirtualClockWaits, ATimedWaitEndsWhenTheClockPassesItsTimeout) {
  ScopedVirtualClock clock(kStartTick);
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  struct Ticker {
    HANDLE never, stop;
    std::atomic<int> ticks{0};
    std::vector<DWORD> at;  // the tick each timeout ended at
  } ticker{never, stop, {}, {}};
  // 100 ms timeouts, as a video's frame clock keeps them; the real time
  // such a wait could take is far past what the test lets pass.
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* t = static_cast<Ticker*>(p);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a slow start
        HANDLE waits[2] = {t->stop, t->never};
        while (WaitForMultipleObjects(2, waits, FALSE, 100) == WAIT_TIMEOUT) {
          t->at.push_back(GetTickCount());
          ++t->ticks;
        }
        return 0;
      },
      &ticker, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const auto realStart = std::chrono::steady_clock::now();
  // The first move returns once the thread has begun its first wait, 10 ms
  // in; from there each 100 ms of the clock ends one wait, before the move
  // that reaches it returns.
  for (int i = 0; i <= 30; ++i) {
    SCOPED_TRACE(i);
    HostAdvanceClock(10);
    ASSERT_EQ(ticker.ticks.load(), i / 10);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(300));
  SetEvent(stop);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  ASSERT_EQ(ticker.at.size(), 3u);
  EXPECT_EQ(ticker.at[1] - ticker.at[0], 100u);
  EXPECT_EQ(ticker.at[2] - ticker.at[1], 100u);
  for (HANDLE h : {thread, never, stop}) CloseHandle(h);
}

// A woken thread that blocks on something the mover holds holds the mover up
// once, for a bounded time, and not again.
TEST(VirtualClockWaits, AWokenThreadThatBlocksElsewhereHoldsUpOneMoveOnly) {
  ScopedVirtualClock clock(kStartTick);
  HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  struct Blocked {
    HANDLE go;
    std::mutex held;
  } blocked{go, {}};
  std::unique_lock<std::mutex> hold(blocked.held);
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* b = static_cast<Blocked*>(p);
        if (WaitForSingleObject(b->go, 60000) == WAIT_OBJECT_0) std::lock_guard<std::mutex> wait(b->held);
        return 0;
      },
      &blocked, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  HostAdvanceClock(1);  // it has begun its wait
  SetEvent(go);
  auto start = std::chrono::steady_clock::now();
  HostAdvanceClock(1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) HostAdvanceClock(1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  hold.unlock();
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  for (HANDLE h : {thread, go}) CloseHandle(h);
}

// Left on a virtual clock, a later real-time test of the same program waits
// on a clock that nobody moves.
class ClockHandBack : public ::testing::Test {
 protected:
  void TearDown() override { HostUseClockSetting(); }  // the program's setting, once the test's is gone
};

TEST_F(ClockHandBack, AScopedVirtualClockGivesBackTheClockTheSettingsChoose) {
  const struct {
    const char* name;
    const char* mode;
    const char* start;
    bool virtualAfter;
    uint32_t tickAfter;  // on the virtual clock
  } cases[] = {{"no setting: real time", nullptr, nullptr, false, 0},
               {"virtual from its start", "virtual", "777", true, 777}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv mode("HOST_CLOCK", c.mode);
    ScopedEnv start("HOST_CLOCK_START", c.start);
    HostUseClockSetting();
    {
      ScopedVirtualClock clock(kStartTick);
      EXPECT_TRUE(HostClockIsVirtual());
      HostAdvanceClock(30);
      EXPECT_EQ(GetTickCount(), kStartTick + 30);
    }
    EXPECT_EQ(HostClockIsVirtual(), c.virtualAfter);
    const DWORD before = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (c.virtualAfter) {
      EXPECT_EQ(before, c.tickAfter);  // real time does not move it
      EXPECT_EQ(GetTickCount(), c.tickAfter);
    } else {
      EXPECT_GE(GetTickCount() - before, 20u);
    }
  }
}

}  // namespace
