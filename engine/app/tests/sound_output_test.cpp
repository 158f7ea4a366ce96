// Sound as the program starts it: a 440 Hz sample played through the sound
// bank reaches SDL's disk driver (measured with sox), and the subsystems'
// stop closes CD audio and MIDI. The game plays no sound of its own yet, so
// the sample is played here, after the program's own start-up steps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/app/main_window.h"
#include "engine/media/cd_audio.h"
#include "engine/media/midi.h"
#include "engine/media/sound_bank.h"
#include "platform/directsound.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"
#include "tests/support/private_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

const bool kPrivateStore = (UsePrivateRegistryStore(), true);

class SoundOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostResetDirectSound();
    HostResetMixer();
    HostResetMci();
    ASSERT_TRUE(folder.Made());
  }
  void TearDown() override {
    StopSubsystems();
    DestroyMainWindow();
    DrainPaintMessages();
    App.QuitReceived = 0;
    HostSetDriveMap(nullptr);
    HostResetMci();
    HostResetDirectSound();
    HostResetMixer();
  }
  // Start-up as the program runs it, without a display.
  static void Start() {
    PreInitApplication(GetModuleHandleA(nullptr));
    GraphicsConfig.Enabled = 0;
    ASSERT_EQ(CreateMainWindow(), 1);
    ASSERT_EQ(StartSubsystems(), 1) << GetErrorText();
  }
  TempFolder folder{"sound-output"};
};

TEST_F(SoundOutputTest, ASamplePlayedThroughTheBankReachesSDLsDiskDriver) {
  if (RunTool("sox --version") != 0) GTEST_SKIP() << "sox is needed";
  const std::string raw = folder.HostPath("out.raw");
  ASSERT_EQ(RunTool("sox -n -r 44100 -b 16 -c 1 " + folder.HostPath("tone.wav") + " synth 1 sine 440 vol 0.5"), 0);
  ScopedEnv driver("SDL_AUDIODRIVER", "disk"), diskFile("SDL_DISKAUDIOFILE", raw);
  HostSetAudioOutput(kHostAudioSdl);
  Start();
  SampleHandle tone = LoadSampleFromFile(folder.WindowsPath("tone.wav").c_str(), 1, 0);
  ASSERT_GE(tone, 0) << GetSoundError();
  ASSERT_EQ(PlaySample(tone, kSamplePlayLooping, nullptr, 0, 1.0f), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  StopSubsystems();  // closes the device, which finishes the file

  FILE* pipe = popen(("sox -t raw -r 44100 -e signed -b 16 -c 2 " + raw + " -n remix 1 stat 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[256];
  int frequency = -1;
  double maximum = 0, seconds = 0;
  while (std::fgets(line, sizeof line, pipe)) {
    std::sscanf(line, "Rough frequency: %d", &frequency);
    std::sscanf(line, "Maximum amplitude: %lf", &maximum);
    std::sscanf(line, "Length (seconds): %lf", &seconds);
  }
  pclose(pipe);
  EXPECT_GT(seconds, 0.3);
  EXPECT_NEAR(frequency, 440, 5);
  // The lines start at full volume; the start-up only balances them.
  EXPECT_NEAR(maximum, 0.5, 0.02);
}

TEST_F(SoundOutputTest, TheSubsystemsStopClosesCDAudioAndMIDI) {
  HostSetAudioOutput(kHostAudioManual);
  HostSetDriveMap(("D=cdrom:" + folder.Host()).c_str());
  const std::vector<uint8_t> midi = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0,
                                     'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
  const std::string file = folder.Write("END.MID", midi);
  Start();
  ASSERT_EQ(OpenCDAudio('D'), 0);
  ASSERT_EQ(OpenMIDI(file.c_str()), 0);
  StopSubsystems();
  int32_t state = 0;
  EXPECT_EQ(GetCDAudioStatus(&state), kSoundCDNotOpen);
  EXPECT_EQ(GetMIDIStatus(&state), kSoundMIDINotOpen);
}

}  // namespace
