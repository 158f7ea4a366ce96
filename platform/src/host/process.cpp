// Process facts: last error, error mode, module path, command line, COM.
#include <pthread.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "host_internal.h"
#include "platform/drives.h"

namespace {

struct ProcessState {
  UINT errorMode = 0;
  std::string commandLine;
  bool haveArgs = false;
  pthread_t mainThread = pthread_self();
  int comCount = 0;
  HostModule* module = reinterpret_cast<HostModule*>(uintptr_t(0x400000));
};

ProcessState& Process() {
  static ProcessState state;
  return state;
}

// The main thread is the one that starts the process, noted before main:
// left to the first caller, a thread of a test program (a sound callback, a
// waiter) that asked first would own the message pump and SDL for good.
[[maybe_unused]] const bool kMainThreadNoted = (Process(), true);

thread_local DWORD lastError = 0;

// Quotes one argument so that the Windows argument rules give it back.
std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace

void HostSetProgramArguments(int argc, char** argv) {
  ProcessState& p = Process();
  p.mainThread = pthread_self();
  p.commandLine.clear();
  for (int i = 0; i < argc; ++i) {
    if (i) p.commandLine += ' ';
    p.commandLine += QuoteArgument(argv[i]);
  }
  p.haveArgs = true;
}

bool HostIsMainThread() { return pthread_equal(pthread_self(), Process().mainThread); }

DWORD GetLastError() { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

UINT SetErrorMode(UINT mode) {
  UINT previous = Process().errorMode;
  Process().errorMode = mode;
  return previous;
}

HINSTANCE GetModuleHandleA(const char* name) { return name ? nullptr : Process().module; }

DWORD GetModuleFileNameA(HINSTANCE, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  char host[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", host, sizeof host - 1);
  if (n <= 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    buffer[0] = 0;
    return 0;
  }
  host[n] = 0;
  std::string path = WindowsPathFromHost(host);
  if (path.empty()) path = host;
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(122);  // insufficient buffer
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return DWORD(path.size());
}

const char* GetCommandLineA() {
  ProcessState& p = Process();
  if (!p.haveArgs) {
    // A program without HostSetProgramArguments (a test) still has a name.
    char host[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", host, sizeof host - 1);
    host[n > 0 ? n : 0] = 0;
    p.commandLine = QuoteArgument(host);
    p.haveArgs = true;
  }
  return p.commandLine.c_str();
}

HRESULT CoInitialize(void*) {
  // Only the count is kept: nothing here needs a component model.
  return Process().comCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (Process().comCount > 0) --Process().comCount;
}
