/*
 * Reads and writes whole files in binary mode, and runs shell commands through std::system.
 */
#include "tests/support/test_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int RunTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

