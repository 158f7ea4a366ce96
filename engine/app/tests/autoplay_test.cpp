// AutoPlay suppression: the user's policy value while the program runs and
// after, and the system messages the first hook refuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/app/autoplay.h"
#include "engine/base/registry_settings.h"
#include "platform/registry.h"
#include "tests/support/private_store.h"

namespace {

// A private store for this test program, set before the store is first used.
const bool kPrivateStore = (UsePrivateRegistryStore(), true);

const DWORD kAbsent = 0xDEAD0000;

void SetPolicy(DWORD value) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kAutoPlayPolicyKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  if (value == kAbsent)
    RegDeleteValueA(key, kAutoPlayPolicyValue);
  else
    ASSERT_EQ(WriteRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, value), 0);
  RegCloseKey(key);
}

// The policy value, or kAbsent.
DWORD Policy() {
  DWORD value;
  return ReadRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, &value) == 0 ? value : kAbsent;
}

// What the hook does with a message: its answer and the continue flag after.
std::pair<LRESULT, int> Filter(UINT message, WPARAM wParam = 0) {
  int flag = 1;
  LRESULT r = FilterSystemMessages(nullptr, message, wParam, 0, &flag);
  return {r, flag};
}

class AutoPlayTest : public ::testing::Test {
 protected:
  void TearDown() override { RestoreAutoPlay(); }
  const UINT cancel_ = RegisterWindowMessageA("QueryCancelAutoPlay");
};

TEST_F(AutoPlayTest, PolicyIsAllDrivesOffWhileRunningAndPutBackAfter) {
  // 0xFFFFFFFF included: no policy value may be mistaken for "none saved".
  for (DWORD original : {DWORD(0x91), DWORD(0), DWORD(0xFFFFFFFF)}) {
    SCOPED_TRACE(::testing::Message() << "policy " << std::hex << original);
    SetPolicy(original);
    EXPECT_EQ(DisableAutoPlay(), 0);
    EXPECT_EQ(Policy(), 255u) << original;
    // A second call while running must not save the 255 as the user's value.
    DisableAutoPlay();
    EXPECT_EQ(Filter(cancel_), std::make_pair(LRESULT(1), 0));
    RestoreAutoPlay();
    EXPECT_EQ(Policy(), original);
    // Once restored, the disc's AutoPlay question is left to others.
    EXPECT_EQ(Filter(cancel_), std::make_pair(LRESULT(0), 1));
    RestoreAutoPlay();
    EXPECT_EQ(Policy(), original);
  }
}

TEST_F(AutoPlayTest, WithoutPolicyValueNothingIsWrittenButAutoPlayIsStillCancelled) {
  SetPolicy(kAbsent);
  DisableAutoPlay();
  EXPECT_EQ(Policy(), kAbsent);
  EXPECT_EQ(Filter(cancel_), std::make_pair(LRESULT(1), 0));
  RestoreAutoPlay();
  EXPECT_EQ(Policy(), kAbsent);
}

TEST_F(AutoPlayTest, PolicyOfAnotherTypeIsLeftAlone) {
  SetPolicy(kAbsent);
  ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, "91"), 0);
  DisableAutoPlay();
  RestoreAutoPlay();
  char text[8];
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, text, sizeof text), 0);
  EXPECT_STREQ(text, "91");
  SetPolicy(kAbsent);
}

TEST_F(AutoPlayTest, ScreenSaverAndMonitorPowerAreRefusedAlways) {
  struct {
    UINT message;
    WPARAM wParam;
    LRESULT result;
    int flag;
  } cases[] = {
      {WM_SYSCOMMAND, SC_SCREENSAVE, 1, 0},
      {WM_SYSCOMMAND, SC_MONITORPOWER, 1, 0},
      {WM_SYSCOMMAND, SC_MONITORPOWER | 0x000F, 1, 0},  // the low four bits are the system's own
      {WM_SYSCOMMAND, SC_CLOSE, 0, 1},
      {WM_SYSCOMMAND, SC_MINIMIZE, 0, 1},
      {WM_KEYDOWN, SC_SCREENSAVE, 0, 1},
      {WM_PAINT, 0, 0, 1},
  };
  for (bool running : {false, true}) {
    SCOPED_TRACE(running ? "while AutoPlay is off" : "before start-up");
    if (running) DisableAutoPlay();
    for (const auto& c : cases)
      EXPECT_EQ(Filter(c.message, c.wParam), std::make_pair(c.result, c.flag)) << c.message << " " << c.wParam;
  }
}

}  // namespace
