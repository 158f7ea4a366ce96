// Files for tests: whole-file reads and writes, and standard tools run as
// oracles. Temporary folders are TempFolder (temp_folder.h).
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
