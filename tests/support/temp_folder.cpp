/*
 * Makes a uniquely named directory and keeps its host and Windows-form paths. A non-empty host
 * path marks ownership, and Remove goes by it; moving empties the source, so one object deletes
 * the folder. Write stores through the host path and hands back the Windows one.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "platform/drives.h"
#include "tests/support/test_files.h"

namespace {

// TMPDIR when set, else /tmp.
std::string TempRoot() {
  const char* root = std::getenv("TMPDIR");
  // Trailing slashes go, so "/var/tmp/" gives "/var/tmp", but a lone "/" stays.
  std::string dir = root != nullptr && *root != '\0' ? root : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

TempFolder::TempFolder(const char* tag) {
  std::string pattern = TempRoot() + "/rukaldo-" + tag + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) return;
  host_ = pattern;
  windows_ = WindowsPathFromHost(host_.c_str());
}

TempFolder::~TempFolder() { Remove(); }

TempFolder::TempFolder(TempFolder&& other) noexcept
    : host_(std::exchange(other.host_, {})), windows_(std::exchange(other.windows_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    host_ = std::exchange(other.host_, {});
    windows_ = std::exchange(other.windows_, {});
  }
  return *this;
}

void TempFolder::Remove() {
  if (host_.empty()) return;
  // Taking an error code keeps file system errors from throwing out of the destructor or the
  // noexcept move.
  std::error_code ignored;
  std::filesystem::remove_all(host_, ignored);
  host_.clear();
  windows_.clear();
}

std::string TempFolder::HostPath(const std::string& name) const { return host_ + "/" + name; }

std::string TempFolder::WindowsPath(const std::string& name) const { return windows_ + "\\" + name; }

std::string TempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  WriteBytes(HostPath(name), bytes);
  return WindowsPath(name);
}
