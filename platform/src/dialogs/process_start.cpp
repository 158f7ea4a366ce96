// Starting programs and opening documents, never through a shell: the
// program and its arguments are handed over as a list.
#include "platform/dialogs.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/hostctl.h"

extern char** environ;

namespace {

struct ProcessStartState {
  std::vector<pid_t> started;  // not yet seen to end
};

ProcessStartState& State() {
  static auto* state = new ProcessStartState;
  return *state;
}

// The launcher does not wait for what it starts; children that have ended
// since are reaped here, so they do not linger while it runs on.
void ReapEnded() {
  auto& pids = State().started;
  pids.erase(std::remove_if(pids.begin(), pids.end(), [](pid_t p) { return waitpid(p, nullptr, WNOHANG) != 0; }),
             pids.end());
}

bool Spawn(const std::string& program, bool searchPath, const std::vector<std::string>& args,
           const std::string& hostFolder) {
  ReapEnded();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!hostFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, hostFolder.c_str());
  pid_t pid = -1;
  int rc = searchPath ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    HostLog("start-failed \"%s\" %d", program.c_str(), rc);
    return false;
  }
  State().started.push_back(pid);
  HostLog("started \"%s\"", program.c_str());
  return true;
}

bool IsFile(const std::string& host) {
  struct stat st;
  return stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

BOOL StartProgram(const char* program, const std::vector<std::string>& arguments, const char* workingFolder) {
  if (!program || !*program) return FALSE;
  std::string host = HostPathFromWindows(program);
  if (!IsFile(host)) return FALSE;
  std::string folder = workingFolder && *workingFolder ? HostPathFromWindows(workingFolder) : "";
  return Spawn(host, false, arguments, folder) ? TRUE : FALSE;
}

INT_PTR OpenDocument(const char* document, int) {
  if (!document || !*document) return 0;
  std::string host = HostPathFromWindows(document);
  // The opener reports nothing back: a missing file must fail here.
  if (!IsFile(host)) return 0;
  return Spawn("xdg-open", true, {host}, "") ? 33 : 0;
}

std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> words;
  if (!commandLine) return words;
  const char* p = commandLine;
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return words;
  // The program: quotes group and are dropped; backslashes are its own.
  std::string program;
  bool quoted = false;
  for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p) {
    if (*p == '"') quoted = !quoted;
    else program += *p;
  }
  words.push_back(program);
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string word;
    quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t n = 0;
        while (*p == '\\') ++n, ++p;
        if (*p == '"') {
          word.append(n / 2, '\\');
          if (n % 2) {
            word += '"';
            ++p;
          }
        } else {
          word.append(n, '\\');
        }
        continue;
      }
      if (*p == '"') {
        // Two quotes inside a quoted part stand for one.
        if (quoted && p[1] == '"') {
          word += '"';
          p += 2;
          continue;
        }
        quoted = !quoted;
        ++p;
        continue;
      }
      word += *p++;
    }
    words.push_back(word);
  }
  return words;
}
