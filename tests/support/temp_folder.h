// A fresh folder for one test, removed whole with the object: made under
// TMPDIR when set (else /tmp), so a suite run can be pointed at a folder of
// its own and leaves nothing in the system's temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TempFolder {
 public:
  // The tag shows in the folder's name ("rukaldo-<tag>-XXXXXX"), to tell
  // which test a left-over came from.
  explicit TempFolder(const char* tag);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;

  // False when the folder could not be made (its paths are then empty).
  bool Made() const { return !host_.empty(); }
  // The folder's host path, and a file's inside it.
  const std::string& Host() const { return host_; }
  std::string HostPath(const std::string& name) const;
  // The folder's Windows-form path through the drive map (as it was when the
  // folder was made; empty when no drive holds it), and a file's inside it.
  const std::string& Windows() const { return windows_; }
  std::string WindowsPath(const std::string& name) const;
  // Writes the file and answers its Windows-form path.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

 private:
  void Remove();
  std::string host_, windows_;
};
