// Reads arbitrary text as the HOST_DRIVES drive map, then asks every letter
// for its type and root: a letter has a type only when it maps to a folder,
// its root is that folder, and a host folder maps back to a mapped letter.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/drives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string setting(reinterpret_cast<const char*>(data), size);
  HostSetDriveMap(setting.c_str());
  for (int c = 0; c < 256; ++c) {
    const unsigned type = HostDriveType(char(c));
    if (!std::isalpha(c)) {
      if (type != DRIVE_NO_ROOT_DIR) std::abort();
      continue;
    }
    if (type < DRIVE_NO_ROOT_DIR || type > DRIVE_RAMDISK || type != HostDriveType(char(std::toupper(c)))) std::abort();
    const char root[] = {char(c), ':', '\\', 0};
    const std::string folder = HostPathFromWindows(root);
    if ((type == DRIVE_NO_ROOT_DIR) != folder.empty()) std::abort();
    if (folder.empty() || folder[0] != '/') continue;
    const std::string back = WindowsPathFromHost(folder.c_str());
    if (back.size() < 3 || back[1] != ':' || back[2] != '\\' || HostDriveType(back[0]) == DRIVE_NO_ROOT_DIR)
      std::abort();
  }
  return 0;
}
