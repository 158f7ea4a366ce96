/*
 * Finds where a path's folder part ends and copies it whole or not at all.
 */
#include "engine/core/paths.h"

#include <cstring>

int GetPathDirectory(char* out, size_t outSize, const char* path) {
  if (!out || outSize == 0) return 0;
  if (!path) {
    out[0] = 0;
    return 1;
  }
  const char* cut = std::strrchr(path, '\\');
  if (!cut) cut = std::strchr(path, ':');
  size_t length = cut ? size_t(cut - path) + 1 : 0;
  if (length >= outSize) {
    out[0] = 0;
    return 0;
  }
  // memmove because out may overlap path.
  std::memmove(out, path, length);
  out[length] = 0;
  return 1;
}
