// The mixer module: opening, the four lines in percent, centring, fades
// without drift, the restore at close, its codes, and its message hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/media/audio_mixer.h"
#include "engine/media/media_imports.h"
#include "engine/media/sound_bank.h"
#include "engine/media/tests/sound_fixture.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"
#include "tests/support/test_files.h"

namespace {

// Runs the mixer module against lines whose presence, channels, range and values the Host calls
// script, and checks both the percentages it reports and the raw values it leaves behind. A test
// arranges the lines or failures first and then calls OpenMixer, because opening reads the
// start-up values that CloseMixer later writes back. The host's lines and the module's open state
// outlast a test, so the fixture resets both on either side of each one.
class AudioMixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostResetMixer();
    CloseMixer();
  }
  // The close comes before the reset, because it still writes the start-up values into the lines.
  // The reset then wipes those, so the next test inherits nothing.
  void TearDown() override {
    CloseMixer();
    HostResetMixer();
  }
};

TEST_F(AudioMixerTest, CentringThenTenFadesAndRestoresLeaveTheWaveLineWhereItWas) {
  HostConfigureMixerLine(1, true, 2, 0, 65535, 52000, 31000);
  ASSERT_EQ(OpenMixer(), 0);
  EXPECT_EQ(OpenMixer(), kMixerAlreadyOpen);
  // The start-up centring: each line to the mean of its two sides.
  int32_t l = 0, r = 0;
  ASSERT_EQ(GetWaveVolume(&l, &r), 0);
  EXPECT_EQ(l, 79);  // 52000 of 65535, to the nearest percent
  EXPECT_EQ(r, 47);
  ASSERT_EQ(SetWaveVolume((l + r) / 2, (l + r) / 2), 0);
  int32_t centred = 0;
  ASSERT_EQ(GetWaveVolume(&centred, &r), 0);
  // The mean of 79 and 47 is 63. That is 41287.05 of 65535, and a stored 41287 is a hair under 63
  // percent, so a read that cut off instead of rounding would answer 62.
  EXPECT_EQ(centred, 63);
  EXPECT_EQ(r, 63);
  // The music fade of the game: read, fade to nothing, set the read value.
  for (int cycle = 0; cycle < 10; ++cycle) {
    int32_t left = 0, right = 0;
    ASSERT_EQ(GetWaveVolume(&left, &right), 0);
    // From 63 the steps of 7 land exactly on 0 after ten sets. A loss of one percent in a read or
    // a set would add up over the ten cycles and show in the last check.
    for (int step = left; step >= 0; step -= 7) ASSERT_EQ(SetWaveVolume(step, step), 0);
    ASSERT_EQ(SetWaveVolume(left, right), 0);
  }
  ASSERT_EQ(GetWaveVolume(&l, &r), 0);
  EXPECT_EQ(l, centred);
  EXPECT_EQ(r, centred);
}

TEST_F(AudioMixerTest, CloseMixerPutsTheStartUpValuesBack) {
  const uint32_t start[4][2] = {{60000, 50000}, {40000, 41000}, {1000, 2000}, {65535, 0}};
  // The lines are numbered master 0, wave 1, CD 2 and synth 3. Each has its own pair of values, so
  // a restore to the wrong line or side would be noticed.
  for (int line = 0; line < 4; ++line) HostConfigureMixerLine(line, true, 2, 0, 65535, start[line][0], start[line][1]);
  ASSERT_EQ(OpenMixer(), 0);
  ASSERT_EQ(SetMasterVolume(10, 20), 0);
  ASSERT_EQ(SetWaveVolume(0, 0), 0);
  ASSERT_EQ(SetCDVolume(100, 100), 0);
  ASSERT_EQ(SetSynthVolume(150, -20), 0);  // clamped to 100 and 0
  uint32_t left = 0, right = 0;
  HostGetMixerLineValues(3, &left, &right);
  EXPECT_EQ(left, 65535u);
  EXPECT_EQ(right, 0u);
  CloseMixer();
  // The raw values are compared, not percentages. Going through percent would lose them: 60000 is
  // 91.55 percent, and 92 percent would come back as 60292.
  for (int line = 0; line < 4; ++line) {
    ASSERT_TRUE(HostGetMixerLineValues(line, &left, &right));
    EXPECT_EQ(left, start[line][0]) << line;
    EXPECT_EQ(right, start[line][1]) << line;
  }
  int32_t l;
  EXPECT_EQ(GetMasterVolume(&l, nullptr), kMixerNotOpen);
  EXPECT_EQ(SetSynthVolume(1, 1), kMixerNotOpen);
  EXPECT_EQ(GetSoundError(), kMixerNotOpen);
}

TEST_F(AudioMixerTest, TheWaveLineAtZeroSilencesTheMix) {
  HostResetDirectSound();
  HostSetAudioOutput(kHostAudioManual);
  ASSERT_EQ(InitSound(), 0);
  ASSERT_EQ(OpenMixer(), 0);
  ToolFolder folder;
  WriteBytes(folder.HostPath("loud.wav"), MakeWave(44100, 16, 1, Bytes16(std::vector<int16_t>(100, 12000))));
  SampleHandle h = LoadSampleFromFile(folder.WindowsPath("loud.wav").c_str(), 1, 0);
  ASSERT_GT(h, 0);
  // The sample has to loop: it holds 100 frames, and the five renders below take 250.
  ASSERT_EQ(PlaySample(h, kSamplePlayLooping, nullptr, 0, 1.0f), 0);
  EXPECT_EQ(PeakOf(RenderMix(50), 0), 12000);
  ASSERT_EQ(SetWaveVolume(0, 0), 0);
  EXPECT_EQ(PeakOf(RenderMix(50), 0), 0);
  EXPECT_EQ(PeakOf(RenderMix(50), 1), 0);
  ASSERT_EQ(SetWaveVolume(100, 50), 0);
  // One render serves both checks, so left and right are judged from the same 50 frames.
  std::vector<int16_t> half = RenderMix(50);
  EXPECT_EQ(PeakOf(half, 0), 12000);
  // Half of 65535 is no whole number, so the right side may be one off 6000.
  EXPECT_NEAR(PeakOf(half, 1), 6000, 1);
  ASSERT_EQ(SetMasterVolume(0, 100), 0);  // the master line governs it too
  EXPECT_EQ(PeakOf(RenderMix(50), 0), 0);
  CloseMixer();
  ShutdownSound();
  HostResetDirectSound();
}

TEST_F(AudioMixerTest, MissingLinesControlsAndFailuresGiveEachLineItsCode) {
  struct {
    const char* what;
    void (*arrange)();
    int32_t expected;
  } opens[] = {
      {"no device", [] { HostSetMixerDevices(0); }, kMixerNone},
      {"no speakers line", [] { HostConfigureMixerLine(0, false, 2, 0, 65535, 0, 0); }, kMixerNoSpeakersLine},
      {"a master control without range", [] { HostConfigureMixerLine(0, true, 2, 7, 7, 7, 7); },
       kMixerOpenMasterNoVolume},
      {"master unreadable", [] { HostFailMixerCalls(kHostMixerRead, 0, 1); }, kMixerMasterReadFailed},
      {"wave-out probe refused: the mixer found by id",
       [] { HostFailMixerCalls(kHostWaveOutOpen, -1, 8); }, 0},
      {"neither probe nor capabilities", [] {
         HostFailMixerCalls(kHostWaveOutOpen, -1, 8);
         HostFailMixerCalls(kHostMixerGetCaps, -1, 1);
       }, kMixerNone},
  };
  for (const auto& c : opens) {
    // Each case starts from fresh lines, or the failure scripted for the one before would still
    // count. The close at the end is for the cases that do open.
    HostResetMixer();
    c.arrange();
    EXPECT_EQ(OpenMixer(), c.expected) << c.what;
    CloseMixer();
  }

  HostResetMixer();
  HostConfigureMixerLine(2, false, 2, 0, 65535, 0, 0);
  HostConfigureMixerLine(3, true, 1, 0, 65535, 32768, 32768);
  HostFailMixerCalls(kHostMixerRead, 1, 1);  // the wave line's start-up value cannot be read
  // Only the master line decides whether the mixer opens. An absent CD line and an unreadable wave
  // line leave the open at 0 and give their own codes when they are used.
  ASSERT_EQ(OpenMixer(), 0);
  int32_t l = -1, r = -1;
  EXPECT_EQ(GetWaveVolume(&l, &r), kMixerWaveNoVolume);
  EXPECT_EQ(SetWaveVolume(1, 1), kMixerWaveNoVolume);
  EXPECT_EQ(GetCDVolume(&l, &r), kMixerCDOrSynthNoVolume);
  // A one-channel line: the mean is set, and read back for both sides.
  ASSERT_EQ(SetSynthVolume(30, 71), 0);
  ASSERT_EQ(GetSynthVolume(&l, &r), 0);
  // The mean of 30 and 71 is 50.5, and 50 is read back.
  EXPECT_EQ(l, 50);
  EXPECT_EQ(r, 50);
  HostFailMixerCalls(kHostMixerRead, 3, 1);
  EXPECT_EQ(GetSynthVolume(&l, nullptr), kMixerSynthReadFailed);
  HostFailMixerCalls(kHostMixerWrite, 3, 1);
  EXPECT_EQ(SetSynthVolume(1, 1), kMixerSynthWriteFailed);
  HostFailMixerCalls(kHostMixerRead, 0, 1);
  EXPECT_EQ(GetMasterVolume(nullptr, &r), kMixerMasterReadFailed);
  HostFailMixerCalls(kHostMixerWrite, 0, 1);
  EXPECT_EQ(SetMasterVolume(1, 1), kMixerMasterWriteFailed);
}

// The import is a plain function pointer and cannot capture, so the window it answers with lives
// at namespace scope.
HWND testWindow = nullptr;
HWND TestWindow() { return testWindow; }

TEST_F(AudioMixerTest, ASetPostsItsChangeToTheMainWindowAndTheHookSwallowsIt) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "AudioMixerTest";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  testWindow = CreateWindowExA(0, "AudioMixerTest", "mixer", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(testWindow, nullptr);
  MediaImports imports{TestWindow};
  SetMediaImports(&imports);
  MSG msg;
  // Empties the queue of whatever creating the window left there, so the message found later comes
  // from the volume change.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
  }
  ASSERT_EQ(OpenMixer(), 0);
  ASSERT_EQ(SetCDVolume(40, 40), 0);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, MM_MIXM_CONTROL_CHANGE, MM_MIXM_CONTROL_CHANGE, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, testWindow);
  for (UINT message : {UINT(MM_MIXM_LINE_CHANGE), UINT(MM_MIXM_CONTROL_CHANGE), UINT(WM_PAINT)}) {
    int go = 1;
    // The hook returns 0 for all three messages. Whether it took one shows in go, which it clears
    // for the two mixer messages and leaves at 1 for WM_PAINT.
    EXPECT_EQ(MixerMessageHook(testWindow, message, 0, 0, &go), 0);
    EXPECT_EQ(go, message == WM_PAINT ? 1 : 0) << message;
  }
  CloseMixer();
  // The imports are a local object that names the window, so they are withdrawn before either goes
  // away.
  SetMediaImports(nullptr);
  DestroyWindow(testWindow);
  UnregisterClassA("AudioMixerTest", nullptr);
}

}  // namespace
