// Files opened by Windows-form paths.
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/drives.h"

// Opens or creates C streams after mapping the Windows-form path to the host, giving null when
// there is no such path.
FILE* HostOpenFile(const char* windowsPath, const char* mode) {
  std::string path = HostPathFromWindows(windowsPath);
  if (path.empty()) return nullptr;
  return std::fopen(path.c_str(), mode);
}

FILE* HostCreateNewFile(const char* windowsPath) {
  std::string path = HostPathFromWindows(windowsPath);
  if (path.empty()) return nullptr;
  // O_EXCL makes an existing file an error instead of truncating it.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}
