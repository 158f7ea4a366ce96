// The real program, run as a user would: it opens its window, keeps a single
// instance, and ends cleanly by its close box, Ctrl+Q or a terminate signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/game_hooks.h"
#include "platform/win32.h"
#include "tests/support/child_process.h"
#include "tests/support/private_store.h"
#include "tests/support/temp_folder.h"

namespace {

// The single-instance atom of the game: "qzdxatom" and its name.
const std::string kInstanceAtomName = std::string("qzdxatom") + GameTitle;
const char* const kInstanceAtom = kInstanceAtomName.c_str();

// One private runtime folder for this test program and the programs it starts,
// so atoms and windows of other runs never meet these.
const std::string& RuntimeDir() { return UsePrivateRuntimeFolder(); }

// A run's settings store, log and input script sit in its folder, removed
// with the record.
struct ProgramRun {
  TempFolder folder{"flow"};
  std::string log;
  std::vector<std::string> env;
};

ProgramRun PrepareRun(const char* script, bool virtualClock) {
  ProgramRun run;
  const std::string& dir = run.folder.Host();
  run.log = dir + "/host.log";
  run.env = {"HOST_RUNTIME_DIR=" + RuntimeDir(), "HOST_REGISTRY_DIR=" + dir, "HOST_LOG=" + run.log,
             "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  if (virtualClock) run.env.push_back("HOST_CLOCK=virtual");
  if (script) {
    std::string path = dir + "/input.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(script, f);
    std::fclose(f);
    run.env.push_back("HOST_INPUT_SCRIPT=" + path);
  }
  return run;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(ProgramFlow, UserEndsTheProgramWithStatusZero) {
  struct {
    const char* name;
    const char* script;
  } cases[] = {
      {"close box", "200 close\n"},
      {"Ctrl+Q", "200 key Left Ctrl down\n210 key Q press\n220 key Left Ctrl up\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run = PrepareRun(c.script, true);
    ChildProcess p = StartChild(RUKALDO_EXE, {}, run.env);
    EXPECT_EQ(WaitChild(p, 20000), 0) << c.name << "\n" << ChildStderr(p);
    std::string log = ReadTextFile(run.log);
    EXPECT_NE(log.find("window-shown 640x480"), std::string::npos) << c.name << "\n" << log;
    EXPECT_EQ(log.find("message-box"), std::string::npos) << c.name;
  }
}

TEST(ProgramFlow, SecondInstanceRestoresTheFirstAndEnds) {
  RuntimeDir();
  ProgramRun first = PrepareRun(nullptr, false);
  ChildProcess one = StartChild(RUKALDO_EXE, {}, first.env);
  ASSERT_TRUE(WaitFor([] { return FindWindowA(nullptr, GameTitle) != nullptr; }, 20000));

  ProgramRun second = PrepareRun(nullptr, false);
  ChildProcess two = StartChild(RUKALDO_EXE, {}, second.env);
  EXPECT_EQ(WaitChild(two, 10000), 0) << ChildStderr(two);
  EXPECT_EQ(ReadTextFile(second.log).find("window-shown"), std::string::npos);  // it showed nothing

  // The first one is asked to restore, then to show itself.
  EXPECT_TRUE(WaitFor(
      [&] {
        std::string log = ReadTextFile(first.log);
        size_t restore = log.find("remote-show 9");
        return restore != std::string::npos && log.find("remote-show 5", restore) != std::string::npos;
      },
      10000))
      << ReadTextFile(first.log);

  // A terminate signal closes it as its close box would.
  kill(one.pid, SIGTERM);
  EXPECT_EQ(WaitChild(one, 10000), 0) << ChildStderr(one);
  EXPECT_EQ(GlobalFindAtomA(kInstanceAtom), 0);  // removed at exit
}

TEST(ProgramFlow, StaleAtomWithoutWindowStillStartsAndIsRemoved) {
  RuntimeDir();
  ASSERT_NE(GlobalAddAtomA(kInstanceAtom), 0);  // left by a run that crashed
  ProgramRun run = PrepareRun("200 close\n", true);
  ChildProcess p = StartChild(RUKALDO_EXE, {}, run.env);
  EXPECT_EQ(WaitChild(p, 20000), 0) << ChildStderr(p);
  EXPECT_NE(ReadTextFile(run.log).find("window-shown"), std::string::npos);
  EXPECT_EQ(GlobalFindAtomA(kInstanceAtom), 0);
}

}  // namespace
