// Drive and file tests on Windows-form paths.
#pragma once

// 1 when the letter (either case) is a CD-ROM drive.
[[nodiscard]] int IsCdRomDrive(char letter);
// The first letter from C to Z whose drive holds "%c:%s"; 0 when none does.
char FindDriveWithFile(const char* pathWithoutDrive);
// 1 when the file exists and opens for reading.
[[nodiscard]] int FileExists(const char* path);
// 1 when the folder exists (an empty drive root included).
[[nodiscard]] int DirectoryExists(const char* directory);
