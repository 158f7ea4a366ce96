// Where a data file of the game is: the program's own folder first, then the
// product's folder on the CD.
//
// Rules: the format is always a literal of the game's; a name read from
// data travels as an argument ("%s", name), never as the format. The output
// holds at most kDataPathSize - 1 characters, cut when longer. Main thread
// only.
#pragma once

#include <cstddef>

inline constexpr size_t kDataPathSize = 1024;

// Formats the name into a buffer of its own, then writes the program
// folder's path of it to out (kDataPathSize characters), or, when no file
// is there, SecondaryDataRoot followed by the name (the bare name when the
// root is empty). Returns out.
char* MakeDataPath(char* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
