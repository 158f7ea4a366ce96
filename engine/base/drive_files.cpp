/*
 * Answers drive and file questions through the Win32 attribute and drive-type calls, and finds a
 * drive by trying FileExists on each letter in turn.
 */
#include "engine/base/drive_files.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/win32.h"

int IsCdRomDrive(char letter) {
  int upper = std::toupper(static_cast<unsigned char>(letter));
  if (upper < 'A' || upper > 'Z') return 0;
  char root[4] = {char(upper), ':', '\\', 0};
  return GetDriveTypeA(root) == DRIVE_CDROM ? 1 : 0;
}

int FileExists(const char* path) {
  if (!path || !*path) return 0;
  FILE* f = HostOpenFile(path, "rb");
  if (!f) return 0;
  std::fclose(f);
  // A folder opens for reading on this host; it is not a file.
  return (GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
}

char FindDriveWithFile(const char* pathWithoutDrive) {
  // 4090 characters plus the two of "C:" and the terminator make 4093, which fits the buffer, so
  // the path is never cut short.
  if (!pathWithoutDrive || std::strlen(pathWithoutDrive) > 4090) return 0;
  char path[4096];
  for (char letter = 'C'; letter <= 'Z'; ++letter) {
    std::snprintf(path, sizeof path, "%c:%s", letter, pathWithoutDrive);
    if (FileExists(path)) return letter;
  }
  return 0;
}

int DirectoryExists(const char* directory) {
  if (!directory || !*directory) return 0;
  DWORD attributes = GetFileAttributesA(directory);
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would pass
  // as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}
