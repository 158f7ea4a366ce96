// String and memory utilities on code page 1252 text.
#pragma once

#include <cstddef>

// Copies src without its leading and trailing blanks (space and tab) into
// dst, which may be src itself; at most dstSize - 1 characters are kept.
char* TrimString(char* dst, size_t dstSize, const char* src);
