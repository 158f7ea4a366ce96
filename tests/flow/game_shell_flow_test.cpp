// The real program with the game's hooks: it opens its display under the
// game's title with whatever options the game knows, and ends cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/game_hooks.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(GameShellFlow, ProgramShowsTheGamesTitleAndEndsWithStatusZero) {
  struct {
    const char* what;
    std::vector<std::string> args;
    const char* script;
  } cases[] = {
      {"no options, close box", {}, "200 close\n"},
      {"nosound, Ctrl+Q", {"NoSound"}, "200 key Left Ctrl down\n210 key Q press\n220 key Left Ctrl up\n"},
      {"-console and a +set, close box", {"-console", "+set", "numpista", "2"}, "200 close\n"},
  };
  const std::string shown = std::string("window-shown 640x480 \"") + GameTitle + "\"";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TempFolder folder("game-flow");
    ASSERT_TRUE(folder.Made());
    const std::string& dir = folder.Host();
    const std::string log = dir + "/host.log", script = dir + "/input.txt";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(c.script, f);
    std::fclose(f);
    const std::vector<std::string> env = {"HOST_RUNTIME_DIR=" + dir,     "HOST_REGISTRY_DIR=" + dir, "HOST_LOG=" + log,
                                          "HOST_INPUT_SCRIPT=" + script, "HOST_CLOCK=virtual",       "HOST_DRIVES=",
                                          "SDL_VIDEODRIVER=dummy",       "SDL_AUDIODRIVER=dummy"};
    ChildProcess p = StartChild(RUKALDO_EXE, c.args, env);
    EXPECT_EQ(WaitChild(p, 20000), 0) << c.what << "\n" << ChildStderr(p);
    const std::string text = ReadTextFile(log);
    EXPECT_NE(text.find(shown), std::string::npos) << c.what << "\n" << text;
    EXPECT_EQ(text.find("message-box"), std::string::npos) << c.what << "\n" << text;
  }
}

}  // namespace
