// Read-only files and whole-file mappings.
#include "platform/file_mapping.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/drives.h"
#include "tests/support/temp_folder.h"

namespace {

// Exercises opening, seeking, reading and mapping of read-only files through the Win32 calls. Each
// test creates its file with host stdio through Write, then opens it by its Windows path through
// OpenRead, so path translation is under test as well. The handle from there goes to ReadFile or
// to a mapping and then a view. folder_ has to stay declared ahead of host_ and windows_, which
// are references bound from it during construction.
class FileMappingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  // Returns the Windows path, ready for OpenRead. Empty text leaves a file of zero length, which
  // the Refusals test needs.
  std::string Write(const char* name, const std::string& text) {
    FILE* f = std::fopen((host_ + "/" + name).c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return windows_ + "\\" + name;
  }
  static HANDLE OpenRead(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_RANDOM_ACCESS,
                       nullptr);
  }
  TempFolder folder_{"mapping"};
  const std::string& host_ = folder_.Host();
  const std::string& windows_ = folder_.Windows();
};

TEST_F(FileMappingTest, ViewsOutliveTheirHandles) {
  const std::string path = Write("Data.Bin", "0123456789");
  HANDLE file = OpenRead(windows_ + "\\DATA.BIN");  // names resolve without regard to case
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // Starts at a value other than 0 so that the check below proves the call wrote the high half.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 10u);
  EXPECT_EQ(high, 0u);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The mapping has to keep the contents reachable by itself from here on.
  EXPECT_TRUE(CloseHandle(file));
  // A length of 0 maps everything from the offset to the end.
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_EQ(std::memcmp(view, "0123456789", 10), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
  EXPECT_FALSE(CloseHandle(mapping));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST_F(FileMappingTest, PositionedReads) {
  HANDLE file = OpenRead(Write("r.bin", "abcdefgh"));
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char buffer[8] = {};
  DWORD read = 0;
  EXPECT_EQ(SetFilePointer(file, 5, nullptr, FILE_BEGIN), 5u);
  EXPECT_TRUE(ReadFile(file, buffer, 8, &read, nullptr));
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(std::string(buffer, 3), "fgh");
  EXPECT_TRUE(ReadFile(file, buffer, 8, &read, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(read, 0u);
  // Eight bytes less 2 is 6, one back from there is 5, and 6 back from 5 would be -1, which is
  // refused.
  EXPECT_EQ(SetFilePointer(file, -2, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(file, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NEGATIVE_SEEK));
  LONG high = 1;  // 4 GiB + 2: past the end is allowed, reads then give nothing
  EXPECT_EQ(SetFilePointer(file, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  EXPECT_TRUE(ReadFile(file, buffer, 1, &read, nullptr));
  EXPECT_EQ(read, 0u);
  EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileMappingTest, Refusals) {
  EXPECT_EQ(OpenRead(windows_ + "\\missing.bin"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(OpenRead(windows_), INVALID_HANDLE_VALUE);  // a folder
  // The file exists, so this refusal differs from the missing-file one above.
  const std::string path = Write("w.bin", "x");
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ | 0x40000000u, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  HANDLE empty = OpenRead(Write("empty.bin", ""));
  ASSERT_NE(empty, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileMappingA(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_INVALID));
  EXPECT_EQ(MapViewOfFile(empty, FILE_MAP_READ, 0, 0, 0), nullptr);  // a file is not a mapping
  EXPECT_TRUE(CloseHandle(empty));
  // A valid address that no call ever handed out as a handle.
  int local = 0;
  EXPECT_FALSE(CloseHandle(&local));
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

}  // namespace
