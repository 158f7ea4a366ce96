/*
 * Trims blanks by narrowing a range inside the source, then moving it in one step.
 */
#include "engine/core/strings.h"

#include <cstring>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

char* TrimString(char* dst, size_t dstSize, const char* src) {
  if (!dst || dstSize == 0) return dst;
  if (!src) {
    dst[0] = 0;
    return dst;
  }
  const char* start = src;
  while (IsBlank(*start)) ++start;
  size_t length = std::strlen(start);
  while (length > 0 && IsBlank(start[length - 1])) --length;
  if (length > dstSize - 1) length = dstSize - 1;
  // When trimming in place, start points into dst, so the ranges can overlap.
  std::memmove(dst, start, length);
  dst[length] = 0;
  return dst;
}
