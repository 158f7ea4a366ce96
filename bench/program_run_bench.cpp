// The real program as a user meets it: how long a start that is closed at
// once takes to end (headless), and the peak resident size of a run in a
// window on a display without a graphics processor (Xvfb), with each
// presenter (HOST_PRESENTER=software or accelerated).
//
// The program is RUKALDO_EXE when set, else program/Rukaldo of the build
// folder this benchmark sits in. The window runs need Xvfb (scripts/setup
// installs it); without it they are skipped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string ProgramPath() {
  if (const char* exe = std::getenv("RUKALDO_EXE"); exe && *exe) return exe;
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (self.parent_path().parent_path() / "program" / "Rukaldo").string();
}

// A scratch folder with a private runtime folder, a registry folder and an
// input script; removed with the object.
struct Scratch {
  std::string dir;
  explicit Scratch(const char* script) {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/rukaldo-bench-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data())) dir = buffer.data();
    mkdir((dir + "/runtime").c_str(), 0700);
    if (FILE* f = std::fopen((dir + "/input.txt").c_str(), "w")) {
      std::fputs(script, f);
      std::fclose(f);
    }
  }
  ~Scratch() {
    std::error_code error;
    std::filesystem::remove_all(dir, error);
  }
};

struct RunResult {
  int status = -1;
  long peakKb = 0;
};

// Runs the program to its end with the environment changed by set
// ("NAME=value") and drop (names removed); its standard error is discarded.
RunResult Run(const std::vector<std::string>& set, const std::vector<std::string>& drop) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& d : drop) replaced = replaced || d == name;
    for (const std::string& s : set) replaced = replaced || s.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), set.begin(), set.end());
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = ProgramPath();
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid;
  RunResult result;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0) {
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      result.peakKb = usage.ru_maxrss;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

// Start to end of a headless run closed by its first scripted event: the
// exit must not wait for any helper thread's polling.
void BM_ProgramStartToExit(benchmark::State& state) {
  Scratch scratch("1 close\n");
  std::vector<std::string> set = {"HOST_RUNTIME_DIR=" + scratch.dir + "/runtime", "HOST_REGISTRY_DIR=" + scratch.dir,
                                  "HOST_CLOCK=virtual", "HOST_INPUT_SCRIPT=" + scratch.dir + "/input.txt",
                                  "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (auto _ : state) {
    if (Run(set, {}).status != 0) {
      state.SkipWithError("the program did not end with status 0");
      break;
    }
  }
}
BENCHMARK(BM_ProgramStartToExit)->Unit(benchmark::kMillisecond)->UseRealTime();

// One Xvfb for the window runs, ended with the benchmark program.
class VirtualDisplay {
 public:
  static const std::string& Name() {
    static VirtualDisplay display;
    return display.name_;
  }
  ~VirtualDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  VirtualDisplay() {
    for (int number = 90 + int(getpid() % 100); number < 400 && name_.empty(); number += 7) {
      std::string display = ":" + std::to_string(number);
      std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
      if (access(lock.c_str(), F_OK) == 0) continue;
      char xvfb[] = "Xvfb";
      char screen[] = "-screen", zero[] = "0", size[] = "1024x768x24", nolisten[] = "-nolisten", tcp[] = "tcp";
      char* argv[] = {xvfb, display.data(), screen, zero, size, nolisten, tcp, nullptr};
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      int spawned = posix_spawnp(&pid_, "Xvfb", &actions, nullptr, argv, environ);
      posix_spawn_file_actions_destroy(&actions);
      if (spawned != 0) return;
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
      for (int i = 0; i < 200 && access(socket.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (access(socket.c_str(), F_OK) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
        name_ = display;
      } else {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
      }
    }
  }
  pid_t pid_ = -1;
  std::string name_;
};

// A second of the game's display in a window: the peak resident size of the
// whole run, in kilobytes, as the counter peak_kb.
void BM_ProgramPeakMemoryInWindow(benchmark::State& state, const char* presenter) {
  const std::string& display = VirtualDisplay::Name();
  if (display.empty()) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  Scratch scratch("1000 close\n");
  std::vector<std::string> set = {"HOST_RUNTIME_DIR=" + scratch.dir + "/runtime", "HOST_REGISTRY_DIR=" + scratch.dir,
                                  "HOST_CLOCK=virtual", "HOST_INPUT_SCRIPT=" + scratch.dir + "/input.txt",
                                  "HOST_PRESENTER=" + std::string(presenter), "DISPLAY=" + display,
                                  "SDL_AUDIODRIVER=dummy"};
  long peak = 0;
  for (auto _ : state) {
    RunResult r = Run(set, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
    if (r.status != 0) {
      state.SkipWithError("the program did not end with status 0");
      break;
    }
    peak = std::max(peak, r.peakKb);
  }
  state.counters["peak_kb"] = double(peak);
}
BENCHMARK_CAPTURE(BM_ProgramPeakMemoryInWindow, software, "software")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_ProgramPeakMemoryInWindow, accelerated, "accelerated")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
