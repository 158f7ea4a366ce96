// ResolveFullPath: a folder path made absolute against a base folder,
// component by component.
#include <cctype>
#include <cstring>
#include <string>

#include "engine/base/drive_files.h"
#include "engine/base/paths.h"
#include "platform/win32.h"

namespace {

constexpr size_t kMaxComponent = 511;
constexpr char kForbidden[] = "<>:/|\"*?";

struct Resolver {
  std::string out;
  size_t rootLength = 0;
  bool check = false;
};

// Appends one component; 0 or an error.
int AddComponent(Resolver& r, const std::string& name) {
  if (name.empty()) return kPathBadComponent;
  if (name == ".") return 0;
  if (name == "..") {
    // Remove the last folder. The backslash before it must lie after the
    // root, so a step that would leave only the root fails as well.
    if (r.out.size() <= r.rootLength) return kPathAboveRoot;
    size_t before = r.out.find_last_of('\\', r.out.size() - 2);
    if (before == std::string::npos || before < r.rootLength) return kPathAboveRoot;
    r.out.resize(before + 1);
    return 0;
  }
  if (name[0] == '.') return kPathBadComponent;
  if (name.size() > kMaxComponent) return kPathComponentTooLong;
  if (name.find_first_of(kForbidden) != std::string::npos) return kPathForbiddenCharacter;
  size_t previous = r.out.size();
  r.out += name;
  r.out += '\\';
  if (r.check && !DirectoryExists(r.out.c_str())) {
    r.out.resize(previous);
    return kPathMissingFolder;
  }
  return 0;
}

// Walks the backslash-separated components of text; a final backslash ends
// the text without an empty component.
int AddComponents(Resolver& r, const char* text, const char** lastPart) {
  const char* p = text;
  while (*p) {
    const char* end = std::strchr(p, '\\');
    if (!end) end = p + std::strlen(p);
    if (lastPart) *lastPart = p;
    int result = AddComponent(r, std::string(p, size_t(end - p)));
    if (result < 0) return result;
    p = *end ? end + 1 : end;
  }
  return 0;
}

}  // namespace

int ResolveFullPath(char* out, size_t outSize, const char* path, const char* base, int check, const char** lastPart) {
  if (lastPart) *lastPart = nullptr;
  if (!out || outSize == 0) return kPathNoMemory;
  out[0] = 0;
  if (!path) return kPathBadComponent;

  char current[2048];
  if (!base) {
    DWORD n = GetCurrentDirectoryA(sizeof current, current);
    if (n == 0 || n >= sizeof current) return kPathNoMemory;
    base = current;
  }

  Resolver r;
  r.check = check != 0;
  const char* basePart = base;
  const char* pathPart = path;
  if (std::strncmp(basePart, "\\\\?\\", 4) == 0 || std::strncmp(pathPart, "\\\\?\\", 4) == 0) r.out = "\\\\?\\";
  if (std::strncmp(basePart, "\\\\?\\", 4) == 0) basePart += 4;
  if (std::strncmp(pathPart, "\\\\?\\", 4) == 0) pathPart += 4;

  // The base needs a root that ends with a backslash, as it stands: a UNC
  // server and share without their final backslash are not a usable base.
  char baseRoot[2048];
  int baseRootLength = GetPathRoot(baseRoot, sizeof baseRoot, basePart);
  if (baseRootLength <= 0 || baseRoot[baseRootLength - 1] != '\\') return kPathBadBase;
  const char* baseFolders = basePart + baseRootLength;

  char pathRoot[2048];
  int pathRootLength = GetPathRoot(pathRoot, sizeof pathRoot, pathPart);
  if (pathRootLength < 0) return kPathBadRoot;

  bool useBaseFolders;
  const char* rest = pathPart + (pathRootLength > 0 ? pathRootLength : 0);
  bool sameDrive = pathRootLength >= 2 && pathRoot[1] == ':' && baseRoot[1] == ':' &&
                   std::toupper(static_cast<unsigned char>(pathRoot[0])) ==
                       std::toupper(static_cast<unsigned char>(baseRoot[0]));
  if (sameDrive) {
    r.out += pathRoot[0];
    r.out += ":\\";
    useBaseFolders = pathRootLength == 2;  // "C:NAME" is relative to the base's folders
  } else if (pathRootLength > 0) {
    r.out += pathRoot;
    if (r.out.back() != '\\') r.out += '\\';
    if (check) {
      bool driveOk = true;
      if (pathRoot[1] == ':') {
        int letter = std::toupper(static_cast<unsigned char>(pathRoot[0])) - 'A';
        driveOk = (GetLogicalDrives() >> letter) & 1;
      }
      if (!driveOk || !DirectoryExists(r.out.c_str())) {
        r.out.clear();
        return kPathMissingRoot;
      }
    }
    useBaseFolders = false;
  } else {
    r.out += baseRoot;
    useBaseFolders = pathPart[0] != '\\';
    if (pathPart[0] == '\\') rest = pathPart + 1;
  }
  r.rootLength = r.out.size();

  int result = 0;
  if (useBaseFolders) result = AddComponents(r, baseFolders, nullptr);
  if (result == 0) result = AddComponents(r, rest, lastPart);
  if (result < 0) return result;
  if (r.out.size() >= outSize) return kPathNoMemory;
  std::memcpy(out, r.out.c_str(), r.out.size() + 1);
  return int(r.out.size());
}
