// Settings that outlive a run: saved console variables and the AutoPlay
// policy, across real processes and whatever way they end.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/app/app.h"
#include "engine/app/autoplay.h"
#include "engine/app/main_window.h"
#include "engine/base/console_vars.h"
#include "engine/base/registry_settings.h"
#include "game/game_hooks.h"
#include "platform/crt.h"
#include "platform/registry.h"
#include "tests/support/child_process.h"
#include "tests/support/private_store.h"

namespace {

// The lambda runs on the first call only, so every test here shares one private store. Each test
// calls this before it touches a setting, and the child processes then work on that same store.
const std::string& RegistryDir() {
  static const std::string& dir = []() -> const std::string& {
    UsePrivateRuntimeFolder();
    return UsePrivateRegistryStore();
  }();
  return dir;
}

// A failed read gives 0xDEAD, which equals neither 255 (off) nor the 0x91 the tests store, so it
// cannot pass for either state.
DWORD PolicyValue() {
  DWORD value = 0;
  if (ReadRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, &value) < 0) return 0xDEAD;
  return value;
}

// Each EXPECT_EXIT body runs in a child process of its own, so nothing set in memory by the first
// reaches the second; only the store links them.
TEST(SettingsFlow, SavedVariableComesBackInTheNextRun) {
  RegistryDir();
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        CrtAtExit(ShutdownOnExit);
        RegisterVariable("flowvar", "1", VarSaved, nullptr, nullptr);
        SetVariable("flowvar", "7", 0);
        RegisterVariable("flowtemp", "1", 0, nullptr, nullptr);
        SetVariable("flowtemp", "9", 0);
        CrtExit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // Both variables are registered again with the default "1". The 7 can therefore only come from
  // the store, while flowtemp, registered without VarSaved, falls back from 9 to 1.
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        RegisterVariable("flowvar", "1", VarSaved, nullptr, nullptr);
        RegisterVariable("flowtemp", "1", 0, nullptr, nullptr);
        std::fprintf(stderr, "flowvar=%s flowtemp=%s\n", GetVariableString("flowvar"), GetVariableString("flowtemp"));
        CrtExit(0);
      },
      ::testing::ExitedWithCode(0), "flowvar=7 flowtemp=1");
}

TEST(SettingsFlow, AutoPlayIsOffWhileRunningAndBackAfterAFatalError) {
  RegistryDir();
  ASSERT_EQ(WriteRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, 0x91), 0);
  EXPECT_EXIT(
      {
        PreInitApplication(GetModuleHandleA(nullptr));
        CrtAtExit(ShowExitError);
        if (!CreateMainWindow() || !StartSubsystems()) CrtExit(1);
        CrtAtExit(ShutdownOnExit);
        DWORD running = 0;
        (void)ReadRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, &running);  // 0 on failure
        std::fprintf(stderr, "running=%lu\n", static_cast<unsigned long>(running));
        FatalError(-4321, "forced");
      },
      ::testing::ExitedWithCode(CrtShellStatus(-4321)), "running=255(.|\n)*Error 04321: forced");
  // Read in the parent once the child has ended, so this is what the fatal exit left in the store.
  EXPECT_EQ(PolicyValue(), 0x91u);
}

TEST(SettingsFlow, AutoPlayIsOffWhileTheProgramRunsAndBackAfterItCloses) {
  RegistryDir();
  ASSERT_EQ(WriteRegistryDword(HKEY_CURRENT_USER, kAutoPlayPolicyKey, kAutoPlayPolicyValue, 0x91), 0);
  std::vector<std::string> env = {"HOST_REGISTRY_DIR=" + RegistryDir(), "SDL_VIDEODRIVER=dummy",
                                  "SDL_AUDIODRIVER=dummy"};
  ChildProcess p = StartChild(RUKALDO_EXE, {}, env);
  bool off = false;
  // Up to 500 tries 20 ms apart, at least 10 s in all. Waiting for the window as well as the
  // policy keeps the signal below from arriving halfway through start-up.
  for (int i = 0; i < 500 && !off; ++i) {
    off = PolicyValue() == 255 && FindWindowA(nullptr, GameTitle) != nullptr;
    if (!off) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(off);
  kill(p.pid, SIGTERM);
  EXPECT_EQ(WaitChild(p, 10000), 0) << ChildStderr(p);
  // Checked only after WaitChild, because the policy is put back while the program exits.
  EXPECT_EQ(PolicyValue(), 0x91u);
}

}  // namespace
