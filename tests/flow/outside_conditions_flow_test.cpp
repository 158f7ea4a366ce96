// The real program against what it finds outside: an input script it cannot
// take whole, and a settings store that is damaged, locked by another
// process or not a file at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app/autoplay.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_folder.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A run of the program with its own folders, removed with the object: the
// settings store's folder (which also holds the log and the script) and the
// runtime folder.
class ProgramRun {
 private:
  TempFolder dirFolder_{"flow-outside"}, runtimeFolder_{"flow-outside-runtime"};

 public:
  explicit ProgramRun(const std::string& scriptText)
      : dir(dirFolder_.Host()), script(dir + "/input.txt"), runtime_(runtimeFolder_.Host()) {
    WriteFile(script, scriptText);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  ChildProcess Start(const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = {"HOST_RUNTIME_DIR=" + runtime_,     "HOST_REGISTRY_DIR=" + dir,
                                    "HOST_LOG=" + dir + "/host.log",    "HOST_INPUT_SCRIPT=" + script,
                                    "HOST_CLOCK=virtual",               "SDL_VIDEODRIVER=dummy",
                                    "SDL_AUDIODRIVER=dummy"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return StartChild(RUKALDO_EXE, {}, env);
  }
  std::string Log() const { return ReadTextFile(dir + "/host.log"); }

  const std::string dir;
  const std::string script;

 private:
  const std::string runtime_;
};

TEST(OutsideConditionsFlow, AnInputScriptItCannotTakeEndsTheRunBeforeItStarts) {
  struct {
    const char* name;
    std::string script;
    const char* reason;
  } cases[] = {
      {"negative time", "100 key A press\n-5 key B press\n200 close\n", "negative time"},
      {"over-long line", "100 key A press\n100 text " + std::string(1500, 'x') + "\n200 close\n",
       "longer than 1023 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run(c.script);
    ChildProcess p = run.Start();
    EXPECT_EQ(WaitChild(p, 20000), 1);
    std::string said = ChildStderr(p);
    EXPECT_NE(said.find(run.script), std::string::npos) << said;
    EXPECT_NE(said.find("line 2:"), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
    EXPECT_EQ(run.Log().find("window-shown"), std::string::npos);  // nothing ran
  }
}

// An odd frame list would otherwise read as a shorter one, or as none
// (every frame captured).
TEST(OutsideConditionsFlow, AFrameListItCannotReadEndsTheRunBeforeItStarts) {
  ProgramRun run("200 close\n");
  const TempFolder frames("flow-outside-frames");
  ASSERT_TRUE(frames.Made());
  ChildProcess p = run.Start({"HOST_FRAME_CAPTURE=" + frames.Host(), "HOST_FRAME_CAPTURE_FRAMES=1,5x"});
  EXPECT_EQ(WaitChild(p, 20000), 1);
  const std::string said = ChildStderr(p);
  EXPECT_NE(said.find("HOST_FRAME_CAPTURE_FRAMES: cannot read \"1,5x\""), std::string::npos) << said;
  EXPECT_EQ(run.Log().find("window-shown"), std::string::npos);  // nothing ran
}

// The store's text holding the AutoPlay policy that every start turns off
// and every exit puts back: a start and an exit each rewrite the store.
std::string StoreWithPolicy(const std::string& extraLines) {
  return "rukaldo-host registry 1\n" + extraLines + "key \"HKEY_CURRENT_USER\\" + kAutoPlayPolicyKey +
         "\" \"\"\nvalue \"" + kAutoPlayPolicyValue + "\" 4 \"%91%00%00%00\"\n";
}

TEST(OutsideConditionsFlow, ARunKeepsEveryLineOfADamagedStore) {
  const std::string damaged =
      "key \"HKEY_CURRENT_USER\\Software\\Bad%G1Name\" \"\"\n"
      "value \"under bad\" 1 \"x%00\"\n"
      "\x01\xFF garbage\n"
      "value \"cut\" 1 \"abc\n";
  ProgramRun run("200 close\n");
  const std::string store = run.dir + "/store.txt";
  WriteFile(store, StoreWithPolicy(damaged));
  ChildProcess p = run.Start();
  EXPECT_EQ(WaitChild(p, 20000), 0) << ChildStderr(p);
  std::string after = ReadTextFile(store);
  EXPECT_NE(after.find(damaged), std::string::npos) << after;
  EXPECT_NE(after.find("\" 4 \"%91%00%00%00\"\n"), std::string::npos) << after;  // the policy is back
  EXPECT_NE(run.Log().find("window-shown"), std::string::npos);
}

TEST(OutsideConditionsFlow, AStoreLockHeldElsewhereDelaysTheStartOnlyAFewSeconds) {
  ProgramRun run("200 close\n");
  const std::string store = run.dir + "/store.txt";
  const std::string text = StoreWithPolicy("");
  WriteFile(store, text);
  int lock = open((run.dir + "/store.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  auto start = std::chrono::steady_clock::now();
  ChildProcess p = run.Start();
  EXPECT_EQ(WaitChild(p, 30000), 0) << ChildStderr(p);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  close(lock);
  EXPECT_EQ(ReadTextFile(store), text);  // its change failed, so nothing was to be put back
  EXPECT_NE(run.Log().find("window-shown"), std::string::npos);
}

TEST(OutsideConditionsFlow, AStoreThatIsAFifoIsRefusedWithoutHangingTheStart) {
  ProgramRun run("200 close\n");
  const std::string store = run.dir + "/store.txt";
  ASSERT_EQ(mkfifo(store.c_str(), 0600), 0);
  ChildProcess p = run.Start();
  EXPECT_EQ(WaitChild(p, 20000), 0) << ChildStderr(p);
  EXPECT_NE(ChildStderr(p).find(store), std::string::npos) << ChildStderr(p);
  struct stat st;
  ASSERT_EQ(lstat(store.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_NE(run.Log().find("window-shown"), std::string::npos);
}

}  // namespace
