// Processor identification and clock, memory and version, and the log line.
#include "engine/base/system_info.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/base/registry_settings.h"
#include "platform/cpu.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/win32.h"

namespace {

// Bits of the standard feature word that leaf 1 returns in EDX. The two 3DNow bits below apply to
// EDX of the extended leaf instead.
constexpr uint32_t kFeatureFpu = 1u << 0;
constexpr uint32_t kFeatureTimeStamp = 1u << 4;
constexpr uint32_t kFeatureConditionalMoves = 1u << 15;
constexpr uint32_t kFeatureMmx = 1u << 23;
constexpr uint32_t kFeatureSse = 1u << 25;
constexpr uint32_t kFeatureSse2 = 1u << 26;
constexpr uint32_t kExtendedFeature3DNow = 1u << 31;
constexpr uint32_t kExtendedFeature3DNowExtensions = 1u << 30;

// At most this many rounds are timed. The two lengths after it are counts of the reference clock,
// so their duration depends on its frequency: 1000 units last 100 microseconds at 10 MHz and 10
// milliseconds on the timer fallback.
constexpr int kMaxRounds = 20;
constexpr int64_t kSettleUnits = 50;
constexpr int64_t kRoundUnits = 1000;

// Clocks sold, in the order they are tried.
constexpr int32_t kNominalClocks[] = {550, 500, 450, 433, 400, 366, 350, 333, 300, 266, 233, 200,
                                      166, 150, 133, 120, 100, 90,  75,  66,  60,  50,  33,  20};
constexpr int32_t kHundredSteps[] = {0, 33, 50, 66};

struct Vendor {
  char text[13];
};

// Leaf 0 spells the maker in EBX, EDX, ECX order, low byte first: "Genu", "ineI", "ntel". The 13th
// byte stays zero from the initialiser, so the text can go to strcmp.
Vendor VendorOf(const CpuIdRegisters& leaf0) {
  Vendor v{};
  const uint32_t words[3] = {leaf0.ebx, leaf0.edx, leaf0.ecx};
  for (int w = 0; w < 3; ++w)
    for (int b = 0; b < 4; ++b) v.text[w * 4 + b] = char(words[w] >> (8 * b));
  return v;
}

// The order of the two tests matters: CpuIdentify must not run on a processor without the
// instruction. EAX of leaf 0 is the highest standard leaf.
bool HasVersionLeaf() { return HasCpuid() && CpuIdentify(0).eax >= 1; }

// Family 5 below model 4 and families 7 to 13 fall through to kCpuIntel.
int32_t IntelClass(int family, int model) {
  if (family == 5 && model >= 4) return kCpuIntelFamily5Late;
  if (family == 6) return model < 3 ? kCpuIntelFamily6Early : model <= 6 ? kCpuIntelFamily6Mid : kCpuIntelFamily6Late;
  if (family >= 14) return kCpuIntelFamily14;
  return kCpuIntel;
}

// A family 5 model below 6 leaves its block without a return and ends as kCpuAmd, as does any
// family other than 5 and 6.
int32_t AmdClass(int family, int model) {
  if (family == 5) {
    if (model == 6 || model == 7) return kCpuAmdFamily5Early;
    if (model == 8) return kCpuAmdFamily5Model8;
    if (model >= 9) return kCpuAmdFamily5Late;
  }
  if (family == 6) {
    if (model <= 2) return kCpuAmdFamily6Early;
    if (model == 3) return kCpuAmdFamily6Model3;
    if (model <= 6) return kCpuAmdFamily6Mid;
    return kCpuAmdFamily6Late;
  }
  return kCpuAmd;
}

// Snaps to a nominal clock at most 2 MHz away, first from the table, then from the steps of each
// hundred between 600 and 2366. 1331 becomes 1300 + 33 = 1333, while 2400 comes back unchanged,
// and so does the 0 of a failed measurement.
int32_t RoundToNominal(int32_t mhz) {
  for (int32_t nominal : kNominalClocks)
    if (mhz >= nominal - 2 && mhz <= nominal + 2) return nominal;
  for (int32_t hundred = 600; hundred <= 2300; hundred += 100)
    for (int32_t step : kHundredSteps)
      if (mhz >= hundred + step - 2 && mhz <= hundred + step + 2) return hundred + step;
  return mhz;
}

// The reference clock of the measurement: the performance counter, or the
// millisecond timer in units of 10 microseconds.
struct Reference {
  bool performance;
  int64_t frequency;
  int64_t Read() const {
    if (performance) {
      int64_t count = 0;
      QueryPerformanceCounter(&count);
      return count;
    }
    return int64_t(GetTickCount()) * 100;
  }
};

Reference ChooseReference() {
  int64_t frequency = 0;
  // Below 10 counts a second the microsecond formula would divide by zero;
  // such a counter is no better than none.
  if (QueryPerformanceFrequency(&frequency) && frequency >= 10) return Reference{true, frequency};
  // 100000 units a second matches Read, which multiplies milliseconds by 100, so the same
  // microsecond formula serves both clocks.
  return Reference{false, 100000};
}

// Clock cycles per microsecond are the clock in MHz. Rounds repeat until the last three estimates
// agree or kMaxRounds is used up, and the answer is taken over the total of all counted rounds. It
// is 0 when no round could be counted.
int32_t MeasureClock() {
  const Reference ref = ChooseReference();
  const int64_t perTenth = ref.frequency / 10;
  uint64_t allTicks = 0;
  int64_t allMicroseconds = 0;
  int64_t estimates[kMaxRounds];
  int rounds = 0;
  for (int attempt = 0; attempt < kMaxRounds; ++attempt) {
    int64_t start = ref.Read(), begin;
    // Spinning until the reference has moved on makes begin a fresh reading. With the millisecond
    // timer it falls right after a tick, so the round does not start partway through one.
    while ((begin = ref.Read()) - start < kSettleUnits) {
    }
    uint64_t ticksBegin = CpuReadTimeStamp();
    int64_t end;
    while ((end = ref.Read()) - begin < kRoundUnits) {
    }
    uint64_t ticks = CpuReadTimeStamp() - ticksBegin;
    // At 10 MHz perTenth is 1000000, so 1000 units give 1000 * 100000 / 1000000 = 100
    // microseconds.
    int64_t microseconds = (end - begin) * 100000 / perTenth;
    // A zero length would be a divisor below. The skipped round still uses up an attempt, so the
    // loop ends.
    if (microseconds <= 0) continue;
    allTicks += ticks;
    allMicroseconds += microseconds;
    // Adding half the divisor rounds to the nearest MHz: 66650 ticks in 100 microseconds give 667.
    estimates[rounds++] = int64_t((ticks + uint64_t(microseconds) / 2) / uint64_t(microseconds));
    if (rounds >= 3) {
      // Compares each estimate with the mean of the three without dividing; 3 here means 1 MHz.
      // 500, 501, 502 agree (-3, 0, 3), but 500, 500, 502 do not, as 3 * 502 - 1502 is 4.
      int64_t sum = estimates[rounds - 1] + estimates[rounds - 2] + estimates[rounds - 3];
      bool agree = true;
      for (int i = rounds - 3; i < rounds; ++i) agree = agree && 3 * estimates[i] - sum >= -3 && 3 * estimates[i] - sum <= 3;
      if (agree) break;
    }
  }
  if (allMicroseconds <= 0) return 0;
  uint64_t mhz = allTicks / uint64_t(allMicroseconds);
  return mhz > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(mhz);
}

bool IsNtPlatform() {
  OSVERSIONINFOA version{};
  // The size must be filled in before the call, or GetVersionExA fails; a failure counts as not
  // NT.
  version.dwOSVersionInfoSize = sizeof version;
  return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace

int HasCpuid() { return CpuHasIdInstruction() ? 1 : 0; }

uint32_t GetCpuFeatures() {
  if (!HasVersionLeaf()) return 0;
  return CpuIdentify(1).edx;
}

int32_t GetCpuType() {
  // Without the instruction, the alignment check flag tells the two apart: a 386 cannot toggle it.
  if (!HasCpuid()) return CpuAlignmentCheckToggles() ? kCpu486 : kCpu386;
  CpuIdRegisters leaf0 = CpuIdentify(0);
  if (leaf0.eax < 1) return kCpuUnknown;
  uint32_t version = CpuIdentify(1).eax;
  // Only the base family and model fields are read, four bits each. A version of 0x673 gives
  // family 6, model 7.
  int family = int((version >> 8) & 15), model = int((version >> 4) & 15);
  Vendor vendor = VendorOf(leaf0);
  if (std::strcmp(vendor.text, "GenuineIntel") == 0) return IntelClass(family, model);
  if (std::strcmp(vendor.text, "AuthenticAMD") == 0) return AmdClass(family, model);
  if (std::strcmp(vendor.text, "CyrixInstead") == 0) return kCpuCyrix;
  return kCpuUnknown;
}

// The measuring thread keeps its priority: raising it to time-critical needs
// a privilege here, and the agreement test of the rounds already rejects
// disturbed measurements.
int32_t GetCpuMHz() {
  // Without a time stamp counter nothing can be measured, so NT's own registry figure is used,
  // unrounded; other systems report 0.
  if (!HasCpuid() || !(GetCpuFeatures() & kFeatureTimeStamp)) {
    if (!IsNtPlatform()) return 0;
    DWORD mhz = 0;
    if (ReadRegistryDword(HKEY_LOCAL_MACHINE, "HARDWARE\\Description\\System\\CentralProcessor\\0", "~MHz", &mhz) != 0)
      return 0;
    return mhz > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(mhz);
  }
  return RoundToNominal(MeasureClock());
}

void GetSystemInfoRecord(SystemInfo* info) {
  if (!info) return;
  *info = SystemInfo{};
  MEMORYSTATUS memory{};
  memory.dwLength = sizeof memory;
  GlobalMemoryStatus(&memory);
  // The field may be wider than 32 bits in a 64-bit build, so larger amounts are capped instead of
  // wrapping.
  info->TotalPhysicalMemory = memory.dwTotalPhys > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(memory.dwTotalPhys);
  info->MemoryLoad = uint8_t(memory.dwMemoryLoad > 100 ? 100 : memory.dwMemoryLoad);
  info->SafeMode = GetSystemMetrics(SM_CLEANBOOT) != 0 ? 1 : 0;

  // Stays -1, with the version numbers at zero, when the version query fails; 0 is kept for a
  // platform id not listed.
  info->Platform = -1;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExA(&version)) {
    switch (version.dwPlatformId) {
      case VER_PLATFORM_WIN32s: info->Platform = 1; break;
      case VER_PLATFORM_WIN32_WINDOWS: info->Platform = 2; break;
      case VER_PLATFORM_WIN32_NT: info->Platform = 3; break;
      default: info->Platform = 0; break;
    }
    info->MajorVersion = int32_t(version.dwMajorVersion);
    info->MinorVersion = int32_t(version.dwMinorVersion);
    info->BuildNumber = int32_t(version.dwBuildNumber);
  }

  info->ProcessorClass = GetCpuType();
  info->ClockMHz = GetCpuMHz();
  // There is no feature word to read, so the FPU is reported as present and the other features
  // keep their zeros.
  if (!HasCpuid()) {
    info->HasFpu = 1;
    return;
  }
  uint32_t features = GetCpuFeatures();
  info->HasFpu = (features & kFeatureFpu) ? 1 : 0;
  info->HasConditionalMoves = (features & kFeatureConditionalMoves) ? 1 : 0;
  info->HasMmx = (features & kFeatureMmx) ? 1 : 0;
  // The range also takes in kCpuUnknown (0x1001), so an unknown maker's SSE bits are reported too;
  // AMD and Cyrix classes keep 0.
  if (info->ProcessorClass >= 0x1000 && info->ProcessorClass <= 0x1FFF) {
    info->HasSse = (features & kFeatureSse) ? 1 : 0;
    info->HasSse2 = (features & kFeatureSse2) ? 1 : 0;
  }
  // The two AMD features are reported by the extended leaf; in the standard
  // feature word those bits mean other things.
  if (info->ProcessorClass >= 0x2000 && info->ProcessorClass <= 0x2FFF && CpuIdentify(0x80000000u).eax >= 0x80000001u) {
    uint32_t extended = CpuIdentify(0x80000001u).edx;
    info->Has3DNow = (extended & kExtendedFeature3DNow) ? 1 : 0;
    info->HasExtended3DNow = (extended & kExtendedFeature3DNowExtensions) ? 1 : 0;
  }
}

int AppendToLog(const char* fileName, const char* format, ...) {
  if (!format) return 0;
  char text[4096];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return 0;
  // vsnprintf returns the length the full text would have had, so it cannot serve as the write
  // count: a 5000-character text is cut to 4095 here. Leaving on an empty text before the open
  // keeps the file untouched.
  size_t length = std::strlen(text);
  if (length == 0) return 0;
  FILE* f = HostOpenFile(fileName, "a+");
  if (!f) return -1;
  size_t written = std::fwrite(text, 1, length, f);
  std::fclose(f);
  return int(written);
}
