// HOST_LOG: a line per notable platform event, for tests and diagnosis.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include "platform/hostctl.h"

void HostLog(const char* format, ...) {
  static std::mutex lock;
  const char* path = std::getenv("HOST_LOG");
  if (!path || !*path) return;
  std::lock_guard<std::mutex> guard(lock);
  FILE* f = std::fopen(path, "a");
  if (!f) return;
  std::fprintf(f, "%d ", int(getpid()));
  va_list args;
  va_start(args, format);
  std::vfprintf(f, format, args);
  va_end(args);
  std::fputc('\n', f);
  std::fclose(f);
}
