// MIDI through the sequencer: a one-note file written here plays a tone of
// the note's pitch in the manual output's mix, stop silences it, and the
// codes before open and without the synthesizer or its soundfont.
#include "engine/media/midi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/media/tests/sound_fixture.h"
#include "platform/directsound.h"
#include "platform/hostctl.h"
#include "platform/winmm.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

// A format 0 file, 480 ticks a quarter at the default 120 beats a minute:
// a flute (program 74) plays A4 (note 69, 440 Hz) for two seconds.
std::vector<uint8_t> OneNoteFile() {
  const std::vector<uint8_t> track = {
      0x00, 0xC0, 73,          // program change: flute
      0x00, 0x90, 69,   100,   // note on
      0x8F, 0x00, 0x80, 69,   64,  // 1920 ticks later: note off
      0x00, 0xFF, 0x2F, 0x00,  // end of track
  };
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 0};
  for (uint8_t b : track) file.push_back(b);
  file[21] = uint8_t(track.size());
  return file;
}

// The frequency of the strongest component between 100 and 2000 Hz of one
// side of the mix, in steps of 1 Hz.
double PeakFrequency(const std::vector<int16_t>& mix) {
  double best = 0, bestPower = -1;
  const size_t n = mix.size() / 2;
  for (double hz = 100; hz <= 2000; hz += 1) {
    const double w = 2 * M_PI * hz / 44100, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
      const double s = double(mix[2 * i]) + c * s1 - s2;
      s2 = s1;
      s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    if (power > bestPower) {
      bestPower = power;
      best = hz;
    }
  }
  return best;
}

bool Silent(const std::vector<int16_t>& mix) {
  for (int16_t s : mix)
    if (s != 0) return false;
  return true;
}

int32_t Status() {
  int32_t state = -1;
  EXPECT_EQ(GetMIDIStatus(&state), state);
  return state;
}

class MidiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostResetDirectSound();
    HostResetMixer();
    HostResetMci();
    HostSetAudioOutput(kHostAudioManual);
    ASSERT_TRUE(folder.Made());
    file = folder.Write("ONE.MID", OneNoteFile());
  }
  void TearDown() override {
    CloseMIDI();
    HostResetMci();
    HostResetDirectSound();
    HostResetMixer();
  }
  TempFolder folder{"midi"};
  std::string file;
};

TEST_F(MidiTest, AOneNoteFilePlaysTheNotesPitchAndStopSilencesIt) {
  ASSERT_EQ(OpenMIDI(file.c_str()), 0);
  EXPECT_EQ(Status(), kCDAudioStopped);
  EXPECT_TRUE(Silent(RenderMix(4410)));  // nothing before play
  ASSERT_EQ(PlayMIDI(), 0);
  EXPECT_EQ(Status(), kCDAudioPlaying);
  (void)RenderMix(11025);  // past the attack
  std::vector<int16_t> tone = RenderMix(22050);
  EXPECT_GT(PeakOf(tone, 0), 1000);
  EXPECT_NEAR(PeakFrequency(tone), 440, 4);
  ASSERT_EQ(StopMIDI(), 0);
  EXPECT_EQ(Status(), kCDAudioStopped);
  EXPECT_TRUE(Silent(RenderMix(4410)));

  // Played again from the start, the file ends by itself (the player waits
  // a little for the last notes to fade).
  ASSERT_EQ(PlayMIDI(), 0);
  (void)RenderMix(6 * 44100);
  EXPECT_EQ(Status(), kCDAudioStopped);
  EXPECT_EQ(GetSoundError(), 0);
}

TEST_F(MidiTest, TheSynthesizerLineAtZeroSilencesIt) {
  HostConfigureMixerLine(3, true, 2, 0, 65535, 0, 0);  // the synthesizer line
  ASSERT_EQ(OpenMIDI(file.c_str()), 0);
  ASSERT_EQ(PlayMIDI(), 0);
  EXPECT_TRUE(Silent(RenderMix(22050)));
  EXPECT_EQ(Status(), kCDAudioPlaying);
}

TEST_F(MidiTest, EveryCallBeforeOpenGivesNotOpenAndASecondOpenIsRefused) {
  int32_t state = 0;
  for (int32_t result : {PlayMIDI(), StopMIDI(), GetMIDIStatus(&state)}) EXPECT_EQ(result, kSoundMIDINotOpen);
  EXPECT_EQ(GetSoundError(), kSoundMIDINotOpen);
  CloseMIDI();  // nothing to close
  ASSERT_EQ(OpenMIDI(file.c_str()), 0);
  EXPECT_EQ(OpenMIDI(file.c_str()), kSoundMIDIAlreadyOpen);
  CloseMIDI();
  EXPECT_EQ(GetSoundError(), 0);
  EXPECT_EQ(PlayMIDI(), kSoundMIDINotOpen);
}

TEST_F(MidiTest, OpenFailsWithTheCommandCodeWithoutAFileASynthesizerOrASoundfont) {
  const std::string text = folder.Write("TEXT.MID", {'n', 'o', 't', ' ', 'm', 'i', 'd', 'i', 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(OpenMIDI(folder.WindowsPath("NONE.MID").c_str()), kSoundMIDICommandFailed);
  EXPECT_EQ(OpenMIDI(text.c_str()), kSoundMIDICommandFailed);
  {
    ScopedEnv soundfont("HOST_SOUNDFONT", folder.HostPath("none.sf2"));
    EXPECT_EQ(OpenMIDI(file.c_str()), kSoundMIDICommandFailed);
  }
  HostSetSynthLibrary("libnone-such-synth.so");
  EXPECT_EQ(OpenMIDI(file.c_str()), kSoundMIDICommandFailed);
  EXPECT_EQ(GetSoundError(), kSoundMIDICommandFailed);
  HostSetSynthLibrary(nullptr);
  EXPECT_EQ(OpenMIDI(file.c_str()), 0);
}

TEST_F(MidiTest, ScriptedFaultsGiveTheCommandCode) {
  ASSERT_EQ(OpenMIDI(file.c_str()), 0);
  const std::vector<std::pair<uint32_t, int32_t (*)()>> cases = {
      {MCI_PLAY, [] { return PlayMIDI(); }},
      {MCI_STOP, [] { return StopMIDI(); }},
      {MCI_STATUS, [] { return GetMIDIStatus(nullptr); }},
  };
  for (const auto& [message, call] : cases) {
    SCOPED_TRACE(message);
    HostFailMciCommands(message, MCIERR_HARDWARE, 1);
    EXPECT_EQ(call(), kSoundMIDICommandFailed);
    EXPECT_EQ(GetSoundError(), kSoundMIDICommandFailed);
  }
  HostSetMciModeAnswer(MCI_MODE_NOT_READY);
  EXPECT_EQ(Status(), kCDAudioOther);
}

}  // namespace
