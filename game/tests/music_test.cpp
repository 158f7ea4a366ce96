// The streamed-music loaders and their fade: MP3 and Ogg Vorbis files made
// at test time by lame and oggenc, found in the program folder, played
// looped on the sound bank's manual output; the fade bounded by the virtual
// clock; a failed open ends the program with its code and text.
#include "game/music.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "engine/media/sound_bank.h"
#include "engine/media/streamed_music.h"
#include "platform/crt.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/scoped_clock.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_files.h"

namespace {

bool ToolsPresent() { return RunTool("(command -v sox && command -v lame && command -v oggenc) >/dev/null 2>&1") == 0; }

class StreamedMusicLoaders : public testing::Test {
 protected:
  void SetUp() override {
    if (!ToolsPresent()) GTEST_SKIP() << "sox, lame and oggenc are needed";
    ASSERT_TRUE(program_.Made());
    std::filesystem::create_directories(program_.HostPath("SFX"));
    std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s\\", program_.Windows().c_str());
    HostResetDirectSound();
    HostResetMixer();
    HostSetAudioOutput(kHostAudioManual);
    ASSERT_EQ(InitSound(), 0);
  }
  void TearDown() override {
    ShutdownSound();
    HostResetDirectSound();
    HostResetMixer();
    HostSetAudioOutput(-1);
    App.ModuleDirectory[0] = 0;
  }
  // One second of a tone in the program folder's SFX, made by the command
  // (%1 the WAVE file, %2 the result).
  void Make(const std::string& name, const std::string& command) {
    const std::string wav = program_.HostPath("tone.wav"), out = program_.HostPath("SFX/" + name);
    ASSERT_EQ(RunTool("sox -n -r 44100 -c 2 -b 16 '" + wav + "' synth 1 sine 440 vol 0.5"), 0);
    std::string line = command;
    line.replace(line.find("%1"), 2, "'" + wav + "'");
    line.replace(line.find("%2"), 2, "'" + out + "'");
    ASSERT_EQ(RunTool(line), 0);
  }
  // Mixes `seconds` of the manual output, at about ten times real time.
  static void Hear(double seconds) {
    std::vector<int16_t> chunk(2 * 4410);
    for (int i = 0; i < int(seconds * 10); ++i) {
      (void)HostRenderAudio(chunk.data(), 4410);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  TempFolder program_{"game-music"};
};

TEST_F(StreamedMusicLoaders, PlayLoopedPastTheirEndAndFadeForThreeSecondsOfTheClock) {
  ASSERT_NO_FATAL_FAILURE(Make("musica.mp3", "lame --quiet -b 128 %1 %2"));
  ASSERT_NO_FATAL_FAILURE(Make("musica.ogg", "oggenc --quiet -s 1 -o %2 %1"));
  CMP3File mp3;
  COggVorbisFile ogg;
  struct {
    const char* what;
    CStreamedMusicFile* file;
  } cases[] = {{"mp3", &mp3}, {"ogg", &ogg}};
  LoadMP3Stream(&mp3, "SFX\\musica.mp3");
  LoadOggStream(&ogg, "SFX\\MUSICA.OGG");  // any case, as data names come
  // Past the one-second files' end: looped, both still play.
  Hear(2.5);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.file->IsPlaying(), 1);
  }
  std::optional<ScopedVirtualClock> clock;  // handed back at the test's end
  if (!HostClockIsVirtual()) clock.emplace(1000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.file->SetVolume(80);
    const uint32_t start = HostClockElapsed();
    StopStreamWithFade(c.file, 1);
    const uint32_t took = HostClockElapsed() - start;
    EXPECT_GE(took, kMusicFadeMs);
    EXPECT_LT(took, kMusicFadeMs + 200);
    EXPECT_EQ(c.file->GetVolume(), 0) << "the last step of the ramp is silence";
    EXPECT_EQ(c.file->IsPlaying(), 0);
  }
}

TEST_F(StreamedMusicLoaders, AFadeOfMusicThatDoesNotPlayClosesAtOnce) {
  std::optional<ScopedVirtualClock> clock;
  if (!HostClockIsVirtual()) clock.emplace(1000);
  CMP3File never;
  never.SetVolume(70);
  const uint32_t start = HostClockElapsed();
  StopStreamWithFade(&never, 1);
  EXPECT_LT(HostClockElapsed() - start, 5u);
  EXPECT_EQ(never.GetVolume(), 70);
  EXPECT_EQ(never.IsPlaying(), 0);
}

TEST_F(StreamedMusicLoaders, AFailedOpenEndsTheProgramWithItsCode) {
  const std::vector<uint8_t> noise(4096, 0x5A);
  program_.Write("SFX/ruido.mp3", noise);
  program_.Write("SFX/ruido.ogg", noise);
  struct {
    const char* what;
    bool ogg;
    const char* name;
  } cases[] = {
      {"mp3 in neither folder", false, "SFX\\falta.mp3"},
      {"ogg in neither folder", true, "SFX\\falta.ogg"},
      {"mp3 that is no MPEG audio", false, "SFX\\ruido.mp3"},
      {"ogg that is no Ogg stream", true, "SFX\\ruido.ogg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          PreInitApplication(GetModuleHandleA(nullptr));
          CrtAtExit(ShowExitError);
          std::snprintf(App.ModuleDirectory, sizeof App.ModuleDirectory, "%s\\", program_.Windows().c_str());
          if (c.ogg) {
            COggVorbisFile file;
            LoadOggStream(&file, c.name);
          } else {
            CMP3File file;
            LoadMP3Stream(&file, c.name);
          }
          CrtExit(0);
        },
        ::testing::ExitedWithCode(CrtShellStatus(kStreamOpenFailed)), "Error 01702: No puedo cargar sonidos\\.");
  }
}

}  // namespace
