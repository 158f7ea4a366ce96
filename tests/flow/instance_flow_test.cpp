// Single instance under pressure: many starts at the same moment, a start
// that died, and private folders that cannot be used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/game_hooks.h"
#include "platform/hostctl.h"
#include "platform/win32.h"
#include "tests/support/child_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

// The atom the game claims its single instance by.
const std::string kInstanceAtom = std::string("qzdxatom") + GameTitle;

// A folder for one test's runs, removed at the end, with a private runtime
// folder inside.
struct RunFolder {
  RunFolder() : dir(folder.Host()), runtime(dir + "/runtime") { mkdir(runtime.c_str(), 0700); }
  TempFolder folder{"flow-instance"};
  std::string Write(const char* name, const char* text) const {
    std::string path = dir + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "w")) {
      std::fputs(text, f);
      std::fclose(f);
    }
    return path;
  }
  std::vector<std::string> Env(const std::string& runtimeDir) const {
    return {"HOST_RUNTIME_DIR=" + runtimeDir, "HOST_REGISTRY_DIR=" + dir, "SDL_VIDEODRIVER=dummy",
            "SDL_AUDIODRIVER=dummy"};
  }
  std::string dir, runtime;
};

// This process looks for the game's window and atom in a run's runtime
// folder for the scope, and in the test program's own again after (left on
// the run's folder, which goes with the run, later tests of the program
// would find no window and make no atom).
class LookInRuntimeFolder {
 public:
  explicit LookInRuntimeFolder(const std::string& dir) : setting_(std::in_place, "HOST_RUNTIME_DIR", dir) {
    EXPECT_TRUE(HostReadRuntimeSettingAgain());
  }
  ~LookInRuntimeFolder() {
    setting_.reset();
    EXPECT_TRUE(HostReadRuntimeSettingAgain());
  }
  LookInRuntimeFolder(const LookInRuntimeFolder&) = delete;
  LookInRuntimeFolder& operator=(const LookInRuntimeFolder&) = delete;

 private:
  std::optional<ScopedEnv> setting_;
};

// The child's status and standard error; its stderr file goes.
struct Ended {
  int status;
  std::string err;
};
Ended Finish(ChildProcess& p, int timeoutMs) {
  Ended e{WaitChild(p, timeoutMs), ChildStderr(p)};
  return e;
}

TEST(InstanceFlow, OfTwentySimultaneousStartsExactlyOneStays) {
  constexpr int kStarts = 20;
#if defined(__SANITIZE_ADDRESS__)
  constexpr int kTrials = 10;  // each start is several times slower under the sanitizers
#else
  constexpr int kTrials = 50;
#endif
  RunFolder folder;
  LookInRuntimeFolder look(folder.runtime);  // this process looks for the window too
  std::vector<std::string> env = folder.Env(folder.runtime);
  std::string log = folder.dir + "/host.log";
  env.push_back("HOST_LOG=" + log);
  for (int trial = 0; trial < kTrials; ++trial) {
    unlink(log.c_str());
    std::vector<ChildProcess> starts;
    for (int i = 0; i < kStarts; ++i) starts.push_back(StartChild(RUKALDO_EXE, {}, env));
    // Every start but one finds the first and ends with 0; the one left runs.
    int ended = 0;
    std::string failures;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ended < kStarts - 1 && std::chrono::steady_clock::now() < deadline) {
      for (ChildProcess& p : starts) {
        int status;
        if (p.pid <= 0 || waitpid(p.pid, &status, WNOHANG) != p.pid) continue;
        p.pid = -1;
        ++ended;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
          failures += "a start ended with status " + std::to_string(status) + ": " + ReadTextFile(p.stderrPath);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ended, kStarts - 1) << "trial " << trial;
    EXPECT_EQ(failures, "") << "trial " << trial;
    EXPECT_NE(FindWindowA(nullptr, GameTitle), nullptr) << "trial " << trial;
    // Its display open, it ends on a terminate signal as on its close box.
    while (ReadTextFile(log).find("window-shown") == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int running = 0;
    for (ChildProcess& p : starts) {
      if (p.pid > 0) {
        ++running;
        kill(p.pid, SIGTERM);
        Ended e = Finish(p, 10000);
        EXPECT_EQ(e.status, 0) << "trial " << trial << "\n" << e.err;
      } else {
      }
    }
    EXPECT_EQ(running, 1) << "trial " << trial;
    EXPECT_EQ(GlobalFindAtomA(kInstanceAtom.c_str()), 0) << "trial " << trial;  // the one left removed it
    if (HasFailure()) break;
  }
}

TEST(InstanceFlow, StartThatDiedMidwayHoldsUpNoOne) {
  RunFolder folder;
  // A start killed between its atom and its window: it leaves the atom and
  // dies holding the start lock.
  pid_t dead = fork();
  if (dead == 0) {
    int fd = open((folder.runtime + "/start.lock").c_str(), O_RDWR | O_CREAT, 0600);
    flock(fd, LOCK_EX);
    setenv("HOST_RUNTIME_DIR", folder.runtime.c_str(), 1);
    GlobalAddAtomA(kInstanceAtom.c_str());
    raise(SIGKILL);
  }
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);

  std::vector<std::string> env = folder.Env(folder.runtime);
  env.push_back("HOST_CLOCK=virtual");
  env.push_back("HOST_INPUT_SCRIPT=" + folder.Write("input.txt", "200 close\n"));
  env.push_back("HOST_LOG=" + folder.dir + "/host.log");
  ChildProcess p = StartChild(RUKALDO_EXE, {}, env);
  Ended e = Finish(p, 20000);
  EXPECT_EQ(e.status, 0) << e.err;
  EXPECT_EQ(e.err.find("another start"), std::string::npos) << e.err;  // it never waited for the dead one
  EXPECT_NE(ReadTextFile(folder.dir + "/host.log").find("window-shown"), std::string::npos);
  LookInRuntimeFolder look(folder.runtime);
  EXPECT_EQ(GlobalFindAtomA(kInstanceAtom.c_str()), 0);  // the dead one's atom is gone with the run
}

TEST(InstanceFlow, UnusablePrivateFolderIsReportedOnStandardError) {
  RunFolder folder;
  std::string open = folder.dir + "/open";
  mkdir(open.c_str(), 0755);
  chmod(open.c_str(), 0755);  // whatever the umask
  std::string other = folder.dir + "/other";
  mkdir(other.c_str(), 0700);
  bool canGiveAway = chown(other.c_str(), 65534, 65534) == 0;  // only as root
  std::string file = folder.Write("file", "");
  std::string link = folder.dir + "/link";
  symlink(folder.runtime.c_str(), link.c_str());
  struct Case {
    const char* name;
    std::string dir;
  };
  std::vector<Case> cases = {
      {"open to other users", open},
      {"missing parent", folder.dir + "/missing/runtime"},
      {"a file", file},
      {"a link to a folder", link},
      {"too long for a socket", folder.dir + "/" + std::string(120, 'x')},
      {"too long for a path", folder.dir + "/" + std::string(5000, 'y')},
  };
  if (canGiveAway) cases.push_back({"another user's", other});
  for (const Case& c : cases) {
    std::vector<std::string> env = folder.Env(c.dir);
    env.push_back("HOST_CLOCK=virtual");
    env.push_back("HOST_INPUT_SCRIPT=" + folder.Write("input.txt", "200 close\n"));
    ChildProcess p = StartChild(RUKALDO_EXE, {}, env);
    Ended e = Finish(p, 20000);
    EXPECT_EQ(e.status, 0) << c.name << "\n" << e.err;  // it runs on, alone in its process
    EXPECT_NE(e.err.find("platform: the private folder " + c.dir + " cannot be used"), std::string::npos)
        << c.name << "\n" << e.err;
  }
}

}  // namespace
