// Files for tests: whole-file reads and writes, standard tools run as
// oracles, and a temporary folder reached through its Windows-form path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Runs a shell command line of the test's own making, its output discarded;
// the command's status.
int RunTool(const std::string& command);

// A fresh folder, removed with the object.
class TempWindowsFolder {
 public:
  explicit TempWindowsFolder(const char* tag);
  ~TempWindowsFolder();
  TempWindowsFolder(const TempWindowsFolder&) = delete;
  TempWindowsFolder& operator=(const TempWindowsFolder&) = delete;
  // Writes the file and answers its Windows-form path.
  std::string Write(const char* name, const std::vector<uint8_t>& bytes);
  std::string Path(const char* name) const;

 private:
  std::string host_, windows_;
};
