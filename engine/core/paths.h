// Path operations on Windows-form paths (backslash separators, drive
// letters). Plain functions on caller buffers; main thread only.
#pragma once

#include <cstddef>

// out := the path up to and including its last backslash; without one, up to
// and including its first colon; without either, empty. out may be the path
// itself. A folder that does not fit in outSize gives an empty out and 0
// (a cut folder would name another place); else 1.
int GetPathDirectory(char* out, size_t outSize, const char* path);
