#include "tests/support/test_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/drives.h"
#include "tests/support/child_process.h"

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

TempWindowsFolder::TempWindowsFolder(const char* tag)
    : host_(MakeTempDir(tag)), windows_(WindowsPathFromHost(host_.c_str())) {}

TempWindowsFolder::~TempWindowsFolder() { std::filesystem::remove_all(host_); }

std::string TempWindowsFolder::Write(const char* name, const std::vector<uint8_t>& bytes) {
  WriteBytes(host_ + "/" + name, bytes);
  return Path(name);
}

std::string TempWindowsFolder::Path(const char* name) const { return windows_ + "\\" + name; }
