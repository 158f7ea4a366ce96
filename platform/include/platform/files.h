// File access for Windows-form paths, through the drive map.
#pragma once

#include <cstdio>

// fopen for a Windows-form path; mode as fopen's.
FILE* HostOpenFile(const char* windowsPath, const char* mode);
// Creates a new file for writing; fails when the file exists already, so a
// caller that looks for a free name never overwrites one.
FILE* HostCreateNewFile(const char* windowsPath);
