// The real program and sound: without an audio device start-up fails with
// the sound bank's code, and "nosound" on the command line runs without one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(SoundFlow, NoAudioDeviceIsFatalUnlessTheCommandLineSaysNosound) {
  TempFolder folder("sound-flow");
  ASSERT_TRUE(folder.Made());
  const std::string& dir = folder.Host();
  std::string script = dir + "/input.txt";
  FILE* f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("200 close\n", f);
  std::fclose(f);
  // A driver that does not exist stands for a machine without sound.
  const std::vector<std::string> env = {"HOST_RUNTIME_DIR=" + dir, "HOST_REGISTRY_DIR=" + dir,
                                        "HOST_INPUT_SCRIPT=" + script, "HOST_CLOCK=virtual",
                                        "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=none-such", "HOST_AUDIO_OUTPUT=sdl"};
  ChildProcess failing = StartChild(RUKALDO_EXE, {}, env);
  EXPECT_NE(WaitChild(failing, 20000), 0);
  EXPECT_NE(ChildStderr(failing).find("Error 12009: No puedo inicializar subsistema de sonidos."), std::string::npos)
      << ChildStderr(failing);

  ChildProcess quiet = StartChild(RUKALDO_EXE, {"nosound"}, env);
  EXPECT_EQ(WaitChild(quiet, 20000), 0) << ChildStderr(quiet);
  EXPECT_EQ(ChildStderr(quiet).find("Error"), std::string::npos);
}

}  // namespace
