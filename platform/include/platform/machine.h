// Memory status, system version and boot mode of the machine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32.h"

struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;  // percent in use
  size_t dwTotalPhys;
  size_t dwAvailPhys;
  size_t dwTotalPageFile;
  size_t dwAvailPageFile;
  size_t dwTotalVirtual;
  size_t dwAvailVirtual;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
// This host is none of those.
#define VER_PLATFORM_HOST 3

struct OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // sizeof(OSVERSIONINFOA), or the call fails
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};
// The kernel's version numbers, from its release text ("6.1.0-13" gives 6,
// 1, 0).
BOOL GetVersionExA(OSVERSIONINFOA* info);

// GetSystemMetrics index: non-zero after a fail-safe boot; always 0 here.
#ifndef SM_CLEANBOOT
#define SM_CLEANBOOT 67
#endif
