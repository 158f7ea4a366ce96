// Processor identification: the real processor on x86-64, or a test's
// made-up one.
#include "platform/cpu.h"

#include <mutex>

#include "platform/hostctl.h"
#include "platform/win32.h"

#if defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace {

struct CpuState {
  std::mutex lock;
  bool faked = false;
  HostCpuAnswers answers{};
};

// Allocated on first use and never deleted, so the lock and answers stay usable while other static
// objects are being destroyed at exit.
CpuState& State() {
  static CpuState* state = new CpuState;
  return *state;
}

// Copies the answers out under the lock, so a caller works on one consistent set even if another
// thread replaces them. When it returns false, *out is left untouched.
bool Faked(HostCpuAnswers* out) {
  CpuState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.faked) *out = s.answers;
  return s.faked;
}

CpuIdRegisters FromArray(const uint32_t r[4]) { return CpuIdRegisters{r[0], r[1], r[2], r[3]}; }

}  // namespace

// Null switches back to the real processor; the old answers stay stored but are not consulted.
void HostSetCpuAnswers(const HostCpuAnswers* answers) {
  CpuState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.faked = answers != nullptr;
  if (answers) s.answers = *answers;
}

// Every x86-64 processor has the identification instruction and a settable
// alignment-check flag, so neither needs probing there.
bool CpuHasIdInstruction() {
  HostCpuAnswers a;
  if (Faked(&a)) return a.hasIdInstruction;
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

bool CpuAlignmentCheckToggles() {
  HostCpuAnswers a;
  if (Faked(&a)) return a.alignmentCheckToggles;
#if defined(__x86_64__)
  return true;
#else
  return false;
#endif
}

CpuIdRegisters CpuIdentify(uint32_t leaf) {
  HostCpuAnswers a;
  if (Faked(&a)) {
    // A made-up processor without the instruction reads as zeros for every leaf, whatever its leaf
    // fields hold.
    if (!a.hasIdInstruction) return CpuIdRegisters{0, 0, 0, 0};
    switch (leaf) {
      case 0: return FromArray(a.leaf0);
      case 1: return FromArray(a.leaf1);
      case 0x80000000u: return FromArray(a.extendedLeaf0);
      case 0x80000001u: return FromArray(a.extendedLeaf1);
      default: return CpuIdRegisters{0, 0, 0, 0};
    }
  }
#if defined(__x86_64__)
  CpuIdRegisters r;
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
  return r;
#else
  return CpuIdRegisters{0, 0, 0, 0};
#endif
}

uint64_t CpuReadTimeStamp() {
  HostCpuAnswers a;
  if (Faked(&a)) {
    int64_t count = 0, frequency = 0;
    if (!a.timeStampMHz || !QueryPerformanceCounter(&count) || !QueryPerformanceFrequency(&frequency) ||
        frequency <= 0)
      return 0;
    // Whole seconds and the remainder are scaled separately, because multiplying the full count
    // first would overflow 64 bits much sooner. With count 25000000, frequency 10000000 and
    // timeStampMHz 500, 2 seconds give 1000000000 and the remaining 5000000 counts give 250000000,
    // so 1250000000 in all.
    return uint64_t(count) / uint64_t(frequency) * a.timeStampMHz * 1000000u +
           uint64_t(count) % uint64_t(frequency) * a.timeStampMHz * 1000000u / uint64_t(frequency);
  }
#if defined(__x86_64__)
  return __rdtsc();
#else
  return 0;
#endif
}
