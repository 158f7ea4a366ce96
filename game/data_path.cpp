/*
 * Builds a data file's path by formatting its name once, then joining it to one folder and,
 * failing that, to the other.
 */
#include "game/data_path.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/app/app.h"
#include "engine/base/drive_files.h"
#include "game/data_folder.h"

namespace {

// out := folder followed by name, cut to kDataPathSize - 1 characters.
void JoinPath(char* out, const char* folder, const char* name) {
  // The folder is cut first and the name gets the rest: after a 1000-character folder, 23
  // characters of the name fit, and the terminator still lands inside the buffer.
  const size_t folderLength = std::min(std::strlen(folder), kDataPathSize - 1);
  std::memcpy(out, folder, folderLength);
  const size_t nameLength = std::min(std::strlen(name), kDataPathSize - 1 - folderLength);
  std::memcpy(out + folderLength, name, nameLength);
  out[folderLength + nameLength] = 0;
}

}  // namespace

char* MakeDataPath(char* out, const char* format, ...) {
  char name[kDataPathSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(name, sizeof name, format, args);
  va_end(args);
  JoinPath(out, GetModuleDirectory(), name);
  // This second path is not tested, so callers that treat a missing file differently ask
  // FileExists themselves.
  if (!FileExists(out)) JoinPath(out, SecondaryDataRoot, name);
  return out;
}
