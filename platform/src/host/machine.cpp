// Memory status and the system version, from the kernel.
#include "platform/machine.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/hostctl.h"

namespace {

// An answer that stands in for the kernel's in GetVersionExA once set is true. With ok false that
// call fails and the four numbers go unused.
struct VersionAnswer {
  bool set = false;
  bool ok = true;
  uint32_t platformId = 0, major = 0, minor = 0, build = 0;
};

struct MachineState {
  std::mutex lock;
  VersionAnswer version;
};

MachineState& State() {
  static MachineState* state = new MachineState;
  return *state;
}

// The leading number of text at *p, moving past it and one following dot.
DWORD TakeNumber(const char** p) {
  uint64_t v = 0;
  while (**p >= '0' && **p <= '9') {
    // Stops growing once v reaches 0xFFFFFFFF but still consumes the digits, so the next field
    // starts in the right place and v cannot overflow 64 bits.
    if (v < 0xFFFFFFFFu) v = v * 10 + uint64_t(**p - '0');
    ++*p;
  }
  if (**p == '.') ++*p;
  return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : DWORD(v);
}

}  // namespace

void HostSetVersionAnswer(bool ok, uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build) {
  MachineState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.version = VersionAnswer{true, ok, platformId, major, minor, build};
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  std::memset(status, 0, sizeof *status);
  status->dwLength = sizeof *status;
  struct sysinfo info;
  // On failure the caller sees zero sizes with dwLength filled in.
  if (sysinfo(&info) != 0) return;
  uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  uint64_t total = uint64_t(info.totalram) * unit;
  uint64_t avail = (uint64_t(info.freeram) + uint64_t(info.bufferram)) * unit;
  // Keeps total - avail below from wrapping around, as both are unsigned.
  if (avail > total) avail = total;
  status->dwTotalPhys = size_t(total);
  status->dwAvailPhys = size_t(avail);
  status->dwTotalPageFile = size_t(total + uint64_t(info.totalswap) * unit);
  status->dwAvailPageFile = size_t(avail + uint64_t(info.freeswap) * unit);
  status->dwTotalVirtual = size_t(0x7FFFFFFFFFFFull);
  status->dwAvailVirtual = status->dwTotalVirtual;
  // Percentage in use, rounded down: a total of 8000 with 3000 available gives 500000 / 8000 = 62.
  status->dwMemoryLoad = total ? DWORD((total - avail) * 100 / total) : 0;
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
  // The caller must fill in the size beforehand, and only an exact match is accepted.
  if (!info || info->dwOSVersionInfoSize != sizeof *info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  VersionAnswer answer;
  {
    MachineState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    // Copied under the lock, so the rest works on one consistent answer without holding it.
    answer = s.version;
  }
  *info = OSVERSIONINFOA{};
  info->dwOSVersionInfoSize = sizeof *info;
  if (answer.set) {
    if (!answer.ok) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    info->dwPlatformId = answer.platformId;
    info->dwMajorVersion = answer.major;
    info->dwMinorVersion = answer.minor;
    info->dwBuildNumber = answer.build;
    return TRUE;
  }
  struct utsname name;
  info->dwPlatformId = VER_PLATFORM_HOST;
  if (uname(&name) == 0) {
    // A release of "5.15.0-91-generic" gives 5, 15 and 0, the last stopping at the dash. A missing
    // field reads as 0, and so do all three if uname fails, though the call still returns TRUE.
    const char* p = name.release;
    info->dwMajorVersion = TakeNumber(&p);
    info->dwMinorVersion = TakeNumber(&p);
    info->dwBuildNumber = TakeNumber(&p);
  }
  return TRUE;
}
