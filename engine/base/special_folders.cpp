// Special folders: the shell's answer first, then the system folders, then
// the folder values the shell keeps in the registry.
#include <cstring>

#include "engine/base/paths.h"
#include "engine/base/registry_settings.h"
#include "platform/registry.h"
#include "platform/win32.h"

namespace {

// The two folders that have a system call of their own to fall back on when the shell gives no
// answer.
constexpr int kWindowsFolder = 36;
constexpr int kSystemFolder = 37;

struct FolderValue {
  int folder;
  const char* valueName;
  bool machine;  // under the local machine, else the current user
};

// Identifiers that are not listed have no registry fallback. Each identifier appears once, which
// FromRegistry relies on; value names may repeat, as "Administrative Tools" does for 47 and 48,
// told apart by the machine flag.
constexpr FolderValue kFolderValues[] = {
    {2, "Programs", false},          {5, "Personal", false},         {6, "Favorites", false},
    {7, "Startup", false},           {8, "Recent", false},           {9, "SendTo", false},
    {11, "Start Menu", false},       {16, "Desktop", false},         {19, "NetHood", false},
    {20, "Fonts", false},            {21, "Templates", false},       {24, "Common Startup", true},
    {25, "Common Desktop", true},    {26, "AppData", false},         {27, "PrintHood", false},
    {28, "Local AppData", false},    {31, "Common Favorites", true}, {32, "Cache", false},
    {33, "Cookies", false},          {34, "History", false},         {35, "Common AppData", true},
    {39, "My Pictures", false},      {45, "Common Templates", true}, {46, "Common Documents", true},
    {47, "Administrative Tools", true}, {48, "Administrative Tools", false},
};

// Tried in this order. A value that is not REG_SZ is refused by ReadRegistryString, and the second
// key then gets its turn.
constexpr const char* kShellFolderKeys[] = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders",
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
};

// Looks the folder up in the table and takes the first key with a non-empty text. A failed read
// leaves path empty, so nothing from the first key remains when the second is tried.
bool FromRegistry(int folder, char* path, size_t size) {
  for (const FolderValue& v : kFolderValues) {
    if (v.folder != folder) continue;
    for (const char* key : kShellFolderKeys) {
      if (ReadRegistryString(v.machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, key, v.valueName, path,
                             DWORD(size)) >= 0 &&
          path[0])
        return true;
    }
    return false;
  }
  return false;
}

}  // namespace

int GetSpecialFolderPath(int folder, char* out, size_t outSize) {
  if (!out || outSize == 0) return 0;
  out[0] = 0;
  char path[MAX_PATH] = "";
  // SUCCEEDED also accepts success codes that come without a path, hence the test of the first
  // character.
  bool found = SUCCEEDED(SHGetFolderPathA(nullptr, folder, nullptr, 0, path)) && path[0];
  if (!found && folder == kWindowsFolder) found = GetWindowsDirectoryA(path, sizeof path) > 0;
  if (!found && folder == kSystemFolder) found = GetSystemDirectoryA(path, sizeof path) > 0;
  if (!found) found = FromRegistry(folder, path, sizeof path);
  if (!found) return 0;
  size_t length = std::strlen(path);
  bool slash = length > 0 && path[length - 1] == '\\';
  // total is the length with its final backslash, kept what fits of it. "C:\Temp" has 7
  // characters, so total is 8: a buffer of 20 keeps all 8, a buffer of 8 keeps 7 and drops the
  // backslash.
  size_t total = length + (slash ? 0 : 1);
  size_t kept = total < outSize ? total : outSize - 1;
  size_t copied = kept < length ? kept : length;
  std::memcpy(out, path, copied);
  // True only when the backslash had to be added and also fits.
  if (kept > length) out[length] = '\\';
  out[kept] = 0;
  return int(kept);
}
