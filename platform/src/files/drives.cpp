// Drive map and Windows-form path mapping.
#include "platform/drives.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns Windows-form paths into host paths and back through one shared table of 26 drive letters,
// parsed from a setting string on first use and replaced whole when a new setting is given. A
// letter with an empty folder does not exist. Towards the host, the drive's folder is the base and
// the other components are matched one by one against the real directories without regard to case.
// Towards Windows, the longest folder that holds the path picks the letter.
struct Drive {
  std::string folder;  // host folder, no trailing slash except "/"
  unsigned type = DRIVE_NO_ROOT_DIR;
};

struct DriveMap {
  Drive drives[26];
};

std::string TrimSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

unsigned TypeFromName(const std::string& name) {
  if (strcasecmp(name.c_str(), "cdrom") == 0) return DRIVE_CDROM;
  if (strcasecmp(name.c_str(), "removable") == 0) return DRIVE_REMOVABLE;
  if (strcasecmp(name.c_str(), "remote") == 0) return DRIVE_REMOTE;
  if (strcasecmp(name.c_str(), "ramdisk") == 0) return DRIVE_RAMDISK;
  return DRIVE_FIXED;
}

// Malformed entries are skipped and a later entry for a letter replaces an earlier one.
// "d=cdrom:/mnt/disc/" fills index 3 with "/mnt/disc" and DRIVE_CDROM, while "C=fixed:" leaves C
// without a folder and so removes it.
DriveMap Parse(const char* setting) {
  DriveMap m;
  m.drives['C' - 'A'] = {"/", DRIVE_FIXED};
  std::string s = setting ? setting : "";
  size_t pos = 0;
  while (pos < s.size()) {
    size_t end = s.find(';', pos);
    if (end == std::string::npos) end = s.size();
    std::string entry = s.substr(pos, end - pos);
    pos = end + 1;
    // L=TYPE:FOLDER
    if (entry.size() < 4 || entry[1] != '=' || !std::isalpha(static_cast<unsigned char>(entry[0]))) continue;
    // The first colon ends the type, so further colons belong to the folder.
    size_t colon = entry.find(':', 2);
    if (colon == std::string::npos) continue;
    int letter = std::toupper(static_cast<unsigned char>(entry[0])) - 'A';
    m.drives[letter] = {TrimSlash(entry.substr(colon + 1)), TypeFromName(entry.substr(2, colon - 2))};
  }
  return m;
}

DriveMap& Map() {
  static DriveMap map = Parse(std::getenv("HOST_DRIVES"));
  return map;
}

}  // namespace

void HostSetDriveMap(const char* setting) { Map() = Parse(setting); }

namespace {

// The entry of a folder whose name matches without regard to case; the name
// itself when none does.
std::string MatchComponent(const std::string& folder, const std::string& name) {
  // The exact spelling is tried first: it wins over a neighbour that differs in case and saves
  // reading the directory. lstat also finds a link whose target is gone.
  std::string probe = (folder == "/" ? "/" : folder + "/") + name;
  struct stat st;
  if (lstat(probe.c_str(), &st) == 0) return name;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return name;
  // With no match the given spelling stays, so a file about to be created gets the name asked for.
  std::string found = name;
  while (dirent* e = readdir(dir)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      found = e->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

std::string HostPathFromWindows(const char* windowsPath) {
  if (!windowsPath) return {};
  std::string path = windowsPath;
  std::string base;
  size_t pos = 0;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const Drive& d = Map().drives[std::toupper(static_cast<unsigned char>(path[0])) - 'A'];
    if (d.folder.empty()) return {};  // no such drive: nothing can be found there
    base = d.folder;
    pos = 2;
  }
  std::vector<std::string> parts;
  std::string part;
  // Runs one step past the end with a made-up '/', which flushes the last component. Doubled
  // separators add no empty parts.
  for (; pos <= path.size(); ++pos) {
    char c = pos < path.size() ? path[pos] : '/';
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  bool absolute = !base.empty() || (!path.empty() && (path[0] == '\\' || path[0] == '/'));
  std::string out = base.empty() ? (absolute ? "/" : "") : base;
  std::string folder = absolute ? out : ".";
  for (const std::string& p : parts) {
    std::string name = (p == "." || p == "..") ? p : MatchComponent(folder, p);
    if (out.empty()) {
      out = name;
    } else if (out.back() == '/') {
      out += name;
    } else {
      out += "/" + name;
    }
    folder = out;
  }
  if (out.empty()) out.assign(1, '.');
  return out;
}

// With C at "/" and D at "/mnt/disc", "/mnt/disc/a" becomes "D:\a", but "/mnt/disc2" becomes
// "C:\mnt\disc2", because a folder must end at a slash or at the path's end.
std::string WindowsPathFromHost(const char* hostPath) {
  if (!hostPath || hostPath[0] != '/') return {};
  std::string path = hostPath;
  int best = -1;
  size_t bestLength = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& f = Map().drives[i].folder;
    if (f.empty()) continue;
    bool holds = f == "/" || (path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/'));
    // The strict comparison gives the lowest letter when two drives share a folder.
    if (holds && (best < 0 || f.size() > bestLength)) {
      best = i;
      bestLength = f.size();
    }
  }
  if (best < 0) return {};
  std::string rest = Map().drives[best].folder == "/" ? path : path.substr(bestLength);
  std::string out(1, char('A' + best));
  out += ':';
  // The path is the drive's folder itself, so the result is its root, as in "D:\".
  if (rest.empty()) rest.assign(1, '/');
  for (char c : rest) out += c == '/' ? '\\' : c;
  return out;
}

unsigned HostDriveType(char letter) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return DRIVE_NO_ROOT_DIR;
  const Drive& d = Map().drives[std::toupper(static_cast<unsigned char>(letter)) - 'A'];
  return d.folder.empty() ? DRIVE_NO_ROOT_DIR : d.type;
}
