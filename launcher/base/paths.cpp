/*
 * Splits and joins Windows-form paths by their text alone, without asking the file system.
 * GetDirectory and GetFileBaseName test the path before the output, and store a result only once
 * it is complete.
 */
#include "launcher/base/paths.h"

#include <cstdlib>
#include <cstring>

#include "launcher/base/lib_error.h"

namespace kestrova {

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

int AppendBackslash(std::string* path) {
  if (!path) {
    SetLibError(kLibNullArgument);
    return 0;
  }
  SetLibError(kLibOk);
  // Returns 0 with kLibOk, which sets this case apart from a null path.
  if (!path->empty() && IsSeparator(path->back())) return 0;
  *path += '\\';
  return 1;
}

bool GetDirectory(std::string* out, const char* path) {
  if (!path) {
    SetLibError(kLibNullArgument);
    return false;
  }
  if (!out) {
    SetLibError(kLibNullOutput);
    return false;
  }
  std::string p = path;
  size_t last = std::string::npos;
  // Stops before index 0, so a sole leading separator reaches the branch below: "/setup" gives
  // "\".
  for (size_t i = p.size(); i-- > 1;)
    if (IsSeparator(p[i])) {
      last = i;
      break;
    }
  if (last != std::string::npos) {
    *out = p.substr(0, last + 1);
  } else if (!p.empty() && IsSeparator(p[0])) {
    out->assign(1, '\\');
  } else {
    size_t colon = p.find(':');
    *out = colon == std::string::npos ? "" : p.substr(0, colon + 1);
  }
  SetLibError(kLibOk);
  return true;
}

bool GetFileBaseName(std::string* out, const char* path) {
  if (!path) {
    SetLibError(kLibNullArgument);
    return false;
  }
  if (!out) {
    SetLibError(kLibNullOutput);
    return false;
  }
  std::string p = path;
  size_t start = 0;
  for (size_t i = p.size(); i-- > 0;)
    if (IsSeparator(p[i])) {
      start = i + 1;
      break;
    }
  // A start of 0 means no separator was found, so "C:programa.exe" is cut after the colon, at 2.
  if (start == 0) {
    size_t colon = p.find(':');
    if (colon != std::string::npos) start = colon + 1;
  }
  std::string name = p.substr(start);
  // Searches the cut name only, so a dot in a folder name does not count.
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  *out = name;
  SetLibError(kLibOk);
  return true;
}

char* StrDup(const char* text, bool emptyForNull) {
  // This null leaves the error code as it was; only a failed allocation sets kLibNoMemory.
  if (!text && !emptyForNull) return nullptr;
  if (!text) text = "";
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(std::malloc(n));
  if (!copy) {
    SetLibError(kLibNoMemory);
    return nullptr;
  }
  std::memcpy(copy, text, n);
  return copy;
}

}  // namespace kestrova
