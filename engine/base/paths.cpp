/*
 * Splits and tests Windows-form paths by scanning the text for backslashes, colons and dots. The
 * functions that cut a part out of a path find where it starts and how long it is, then leave the
 * bounds check and the copy to CopySpan, while the tests only scan. Nothing here asks the disk, so
 * an answer speaks of the form of the text and not of what exists. No state is kept, so the calls
 * need no order.
 */
#include "engine/base/paths.h"

#include <cctype>
#include <cstring>

namespace {

constexpr char kLongPrefix[] = "\\\\?\\";

const char* SkipLongPrefix(const char* path) {
  return std::strncmp(path, kLongPrefix, 4) == 0 ? path + 4 : path;
}

int CopySpan(char* out, size_t outSize, const char* from, size_t length) {
  // Equal lengths fail too, since the terminator needs one byte more: "C:\" needs a buffer of 4.
  if (length >= outSize) {
    out[0] = 0;
    return 0;
  }
  // memmove because out may be the path itself.
  std::memmove(out, from, length);
  out[length] = 0;
  return 1;
}

// Start of the file-name part: after the last backslash, else after the
// first colon, else the start.
const char* NamePart(const char* path) {
  if (const char* b = std::strrchr(path, '\\')) return b + 1;
  if (const char* c = std::strchr(path, ':')) return c + 1;
  return path;
}

}  // namespace

int GetPathDirectory(char* out, size_t outSize, const char* path) {
  if (!out || outSize == 0) return 0;
  if (!path) {
    out[0] = 0;
    return 1;
  }
  const char* cut = std::strrchr(path, '\\');
  if (!cut) cut = std::strchr(path, ':');
  // The + 1 keeps the separator: "C:\a\b.txt" gives "C:\a\" and "C:b.txt" gives "C:".
  return CopySpan(out, outSize, path, cut ? size_t(cut - path) + 1 : 0);
}

int GetPathTitle(char* out, size_t outSize, const char* path) {
  if (!out || outSize == 0) return 0;
  if (!path) {
    out[0] = 0;
    return 1;
  }
  const char* start = NamePart(path);
  // Searching from the name part keeps a dot in a folder name out of it. Only the last dot cuts,
  // so "a.tar.gz" gives "a.tar".
  const char* dot = std::strrchr(start, '.');
  size_t length = dot ? size_t(dot - start) : std::strlen(start);
  return CopySpan(out, outSize, start, length);
}

int GetPathExtension(char* out, size_t outSize, const char* path) {
  if (!out || outSize == 0) return 0;
  const char* slash = path ? std::strrchr(path, '\\') : nullptr;
  const char* dot = path ? std::strrchr(slash ? slash : path, '.') : nullptr;
  if (!dot) {
    out[0] = 0;
    return 1;
  }
  return CopySpan(out, outSize, dot, std::strlen(dot));
}

int IsFullPath(const char* path) {
  if (!path) return 0;
  const char* p = SkipLongPrefix(path);
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' && p[2] == '\\') return 1;
  if (p[0] != '\\' || p[1] != '\\') return 0;
  // \\server\share\ with both names present
  const char* server = p + 2;
  const char* afterServer = std::strchr(server, '\\');
  // An empty server or share name, as in "\\\share\", is refused.
  if (!afterServer || afterServer == server) return 0;
  const char* share = afterServer + 1;
  const char* afterShare = std::strchr(share, '\\');
  return afterShare && afterShare != share ? 1 : 0;
}

int PathHasDirectory(const char* path) {
  if (!path) return 0;
  const char* p = SkipLongPrefix(path);
  if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') p += 2;
  if (!*p) return 0;
  if (p[0] == '\\' && p[1] == '\\') {
    // Past the UNC root, \\server\share\, any backslash names a folder.
    const char* q = p + 2;
    // Stops just past the backslash after the share: for "\\s\h\f" q is at "f", so no folder is
    // found, while "\\s\h\d\f" still has one.
    for (int separators = 0; *q && separators < 2; ++q)
      if (*q == '\\') ++separators;
    return std::strchr(q, '\\') ? 1 : 0;
  }
  if (p[0] == '\\') return 1;
  return std::strchr(p, '\\') ? 1 : 0;
}

int PathHasFileName(const char* path) {
  if (!path) return 0;
  const char* name = std::strrchr(path, '\\');
  name = name ? name + 1 : path;
  return *name && *name != '.' ? 1 : 0;
}

int PathHasExtension(const char* path) {
  if (!path) return 0;
  const char* slash = std::strrchr(path, '\\');
  return std::strchr(slash ? slash : path, '.') ? 1 : 0;
}

int GetPathRoot(char* out, size_t outSize, const char* path) {
  if (!out || outSize == 0) return -1;
  out[0] = 0;
  if (!path) return 0;
  if (path[0] && path[1] == ':') {
    int letter = std::toupper(static_cast<unsigned char>(path[0]));
    if (letter < 'A' || letter > 'Z') return -1;
    // "C:\dir" has a root of 3 characters, "C:dir" one of 2, which ResolveFullPath takes as
    // relative to the drive's folders.
    size_t length = path[2] == '\\' ? 3 : 2;
    return CopySpan(out, outSize, path, length) ? int(length) : -1;
  }
  if (path[0] == '\\' && path[1] == '\\') {
    int separators = 0;
    size_t i = 0;
    // The fourth backslash ends the root and is counted in i, so "\\s\h\d" gives 6. With three,
    // the share runs to the end of the text and the root lacks its final backslash.
    for (; path[i] && separators < 4; ++i)
      if (path[i] == '\\') ++separators;
    if (separators < 3) return -1;
    return CopySpan(out, outSize, path, i) ? int(i) : -1;
  }
  return 0;
}

int AddTrailingBackslash(char* path, size_t pathSize) {
  if (!path) return 0;
  size_t length = std::strlen(path);
  if (length > 0 && path[length - 1] == '\\') return 0;
  // Needs room for the backslash and the moved terminator.
  if (length + 1 >= pathSize) return 0;
  path[length] = '\\';
  path[length + 1] = 0;
  return 1;
}

int PathReservedOperation() { return -1; }
