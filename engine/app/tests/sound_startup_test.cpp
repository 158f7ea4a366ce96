// Start-up's sound steps: the mixer lines centred and put back at stop, the
// sound bank started after them, and a bank failure reported as -12000 plus
// its code with everything stopped again.
#include <gtest/gtest.h>

#include <string>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/main_window.h"
#include "engine/app/message_hooks.h"
#include "engine/media/sound_bank.h"
#include "platform/directsound.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"
#include "tests/support/private_store.h"

namespace {

const bool kPrivateStore = (UsePrivateRegistryStore(), true);

void Start() {
  PreInitApplication(GetModuleHandleA(nullptr));
  GraphicsConfig.Enabled = 0;  // no display needed for these steps
  ASSERT_EQ(CreateMainWindow(), 1);
}

void Finish() {
  DestroyMainWindow();
  DrainPaintMessages();
  App.QuitReceived = 0;
  HostResetDirectSound();
  HostResetMixer();
}

TEST(SoundStartup, LinesAreCentredThenPutBackAndTheBankRunsBetween) {
  HostResetMixer();
  HostSetAudioOutput(kHostAudioManual);
  HostConfigureMixerLine(1, true, 2, 0, 65535, 52000, 31000);
  HostConfigureMixerLine(2, true, 2, 0, 65535, 65535, 0);
  Start();
  ASSERT_EQ(StartSubsystems(), 1) << GetErrorText();
  uint32_t l = 0, r = 0;
  ASSERT_TRUE(HostGetMixerLineValues(1, &l, &r));
  EXPECT_EQ(l, 65535u * 63 / 100);  // (79 + 47) / 2 percent on both sides
  EXPECT_EQ(r, l);
  ASSERT_TRUE(HostGetMixerLineValues(2, &l, &r));
  EXPECT_EQ(l, 65535u * 50 / 100);
  EXPECT_EQ(r, l);
  EXPECT_NE(GetSoundDevice(), nullptr);
  // The centring posted the mixer's change messages to the main window; the
  // hook chain takes them before the window procedure.
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, App.MainWindow, MM_MIXM_CONTROL_CHANGE, MM_MIXM_CONTROL_CHANGE, PM_REMOVE));
  LRESULT result = 1;
  EXPECT_TRUE(RunMessageHooks(msg.hwnd, msg.message, msg.wParam, msg.lParam, &result));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(RunMessageHooks(msg.hwnd, MM_MIXM_LINE_CHANGE, 0, 0, &result));
  StopSubsystems();
  EXPECT_EQ(GetSoundDevice(), nullptr);
  ASSERT_TRUE(HostGetMixerLineValues(1, &l, &r));
  EXPECT_EQ(l, 52000u);
  EXPECT_EQ(r, 31000u);
  ASSERT_TRUE(HostGetMixerLineValues(2, &l, &r));
  EXPECT_EQ(l, 65535u);
  EXPECT_EQ(r, 0u);
  Finish();
}

TEST(SoundStartup, ABankFailureStopsStartUpWithItsCode) {
  struct {
    int library;
    int32_t code;
  } cases[] = {{0, -12036}, {2, -12009}};
  for (const auto& c : cases) {
    HostConfigureMixerLine(1, true, 2, 0, 65535, 52000, 31000);
    HostSetAudioOutput(kHostAudioManual);
    HostSetDirectSoundLibrary(c.library);
    if (c.library == 2) HostFailDirectSoundCalls(kHostDSCreate, DSERR_NODRIVER, 1);
    Start();
    EXPECT_EQ(StartSubsystems(), 0);
    EXPECT_EQ(GetExitCode(), c.code);
    char expected[80];
    std::snprintf(expected, sizeof expected, "Error %05d: No puedo inicializar subsistema de sonidos.", -c.code);
    EXPECT_STREQ(GetErrorText(), expected);
    uint32_t l = 0, r = 0;
    ASSERT_TRUE(HostGetMixerLineValues(1, &l, &r));
    EXPECT_EQ(l, 52000u);  // the mixer was closed again
    Finish();
  }
}

}  // namespace
