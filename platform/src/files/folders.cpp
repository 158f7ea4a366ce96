// Drives, the current folder, file attributes and the user's special folders.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host_internal.h"
#include "platform/drives.h"

namespace {

// Answers Win32 questions about drives, the current folder, file attributes and special folders
// from the host's file system and environment. Paths coming in are mapped to host form before they
// are tested, and host folders are mapped back before they are copied out. A copy is made only
// when the text and its terminator fit.
bool CopyOut(const std::string& value, char* buffer, size_t size) {
  if (!buffer || value.size() >= size) return false;
  std::memcpy(buffer, value.c_str(), value.size() + 1);
  return true;
}

std::string Home() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "";
}

// A variable that is not an absolute path is ignored in favour of the fallback under HOME; without
// HOME the result is empty.
std::string XdgFolder(const char* variable, const char* fallback) {
  const char* v = std::getenv(variable);
  if (v && *v == '/') return v;
  std::string home = Home();
  return home.empty() ? "" : home + "/" + fallback;
}

}  // namespace

UINT GetDriveTypeA(const char* root) {
  if (!root || !root[0] || root[1] != ':') return DRIVE_NO_ROOT_DIR;
  return HostDriveType(root[0]);
}

// Bit 0 stands for A, so drives C and D alone give 4 + 8 = 12.
DWORD GetLogicalDrives() {
  DWORD mask = 0;
  for (int i = 0; i < 26; ++i)
    if (HostDriveType(char('A' + i)) != DRIVE_NO_ROOT_DIR) mask |= DWORD(1) << i;
  return mask;
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
  char host[PATH_MAX];
  if (!getcwd(host, sizeof host)) return 0;
  std::string path = WindowsPathFromHost(host);
  // Longer than 3 characters, so that a root such as "C:\" keeps its backslash.
  if (path.size() > 3 && path.back() == '\\') path.pop_back();
  // Too small a buffer returns the size needed with the terminator, success the length without it:
  // "C:\game" asks for 8 and returns 7.
  if (!buffer || path.size() >= size) return DWORD(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return DWORD(path.size());
}

DWORD GetFileAttributesA(const char* path) {
  std::string host = HostPathFromWindows(path);
  struct stat st;
  if (host.empty() || stat(host.c_str(), &st) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (access(host.c_str(), W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is given only when no other attribute is set.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Zero and an empty string tell the caller there is no such folder.
UINT GetWindowsDirectoryA(char* buffer, UINT size) {
  if (buffer && size) buffer[0] = 0;
  return 0;
}

UINT GetSystemDirectoryA(char* buffer, UINT size) {
  if (buffer && size) buffer[0] = 0;
  return 0;
}

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE, DWORD, char* path) {
  if (path) path[0] = 0;
  std::string host;
  switch (folder) {
    case 5:  // documents
      host = XdgFolder("XDG_DOCUMENTS_DIR", "Documents");
      break;
    case 16:  // desktop
      host = XdgFolder("XDG_DESKTOP_DIR", "Desktop");
      break;
    case 26:  // application data
      host = XdgFolder("XDG_CONFIG_HOME", ".config");
      break;
    case 28:  // local application data
      host = XdgFolder("XDG_DATA_HOME", ".local/share");
      break;
    default:
      return HRESULT(0x80070057);  // invalid argument
  }
  struct stat st;
  // The folder must already exist; it is not created here.
  if (host.empty() || stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return HRESULT(0x80070002);
  return CopyOut(WindowsPathFromHost(host.c_str()), path, MAX_PATH) ? S_OK : HRESULT(0x8007007A);
}
