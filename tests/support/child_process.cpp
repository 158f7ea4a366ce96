/*
 * Spawns a program with its standard error sent to a file, then polls for its end under a
 * deadline. StartChild returns a record whose pid stays -1 when the file cannot be opened or the
 * spawn fails, and WaitChild answers -1 for such a record at once. The error text can be read only
 * while the record, and with it the folder, is alive.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

extern char** environ;

ChildProcess StartChild(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env) {
  ChildProcess child;
  child.folder = std::make_unique<TempFolder>("child");
  child.stderrPath = child.folder->HostPath("stderr");
  int fd = open(child.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return child;

  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.push_back(*e);
  for (const std::string& add : env) {
    std::string name = add.substr(0, add.find('='));
    // An added entry replaces an inherited one of the same name. The = is part of the comparison,
    // so A=1 removes A=0 but leaves AB=0.
    for (auto it = envStrings.begin(); it != envStrings.end();)
      it = it->compare(0, name.size() + 1, name + "=") == 0 ? envStrings.erase(it) : it + 1;
    envStrings.push_back(add);
  }
  std::vector<char*> envp;
  // These pointers lead into envStrings, which must not change from here until the spawn.
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argStrings{program};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fd);
  return child;
}

int WaitChild(ChildProcess& child, int timeoutMs) {
  if (child.pid <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status;
    pid_t r = waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid) {
      child.pid = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // A death by signal is reported as a shell does it: SIGKILL, 9, gives 137.
      return 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      // Reaps the killed child, so that no zombie is left.
      waitpid(child.pid, &status, 0);
      child.pid = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ChildStderr(const ChildProcess& child) { return ReadTextFile(child.stderrPath); }
