// A description of the machine: processor class, clock and features,
// memory and system version; and a line appended to a text file.
//
// Rules: the processor is asked through platform/cpu.h, so tests can give
// it made-up answers. Nothing here keeps state. Main thread only (the clock
// measurement busy-waits for a few milliseconds).
#pragma once

#include <cstdint>

// Processor classes (GetCpuType).
enum CpuType : int32_t {
  kCpu386 = 1,                    // no identification, alignment check fixed
  kCpu486 = 2,                    // no identification, alignment check settable
  kCpuUnknown = 0x1001,           // no version leaf, or an unknown maker
  kCpuIntel = 0x1002,             // any family not listed below
  kCpuIntelFamily5Late = 0x1003,  // family 5, model 4 or above
  kCpuIntelFamily6Early = 0x1004,  // family 6, model below 3
  kCpuIntelFamily6Mid = 0x1005,   // family 6, models 3 to 6
  kCpuIntelFamily6Late = 0x1006,  // family 6, model 7 or above
  kCpuIntelFamily14 = 0x1007,     // family 14 or above
  kCpuAmd = 0x2001,               // any family not listed below
  kCpuAmdFamily5Early = 0x2002,   // family 5, model 6 or 7
  kCpuAmdFamily5Model8 = 0x2003,  // family 5, model 8
  kCpuAmdFamily5Late = 0x2004,    // family 5, model 9 or above
  kCpuAmdFamily6Early = 0x2005,   // family 6, models 0 to 2
  kCpuAmdFamily6Model3 = 0x2006,  // family 6, model 3
  kCpuAmdFamily6Mid = 0x2007,     // family 6, models 4 to 6
  kCpuAmdFamily6Late = 0x2008,    // family 6, model 7 or above
  kCpuCyrix = 0x3001,
};

// Packed as the record is laid out: copy a field before binding a reference
// or taking its address.
#pragma pack(push, 1)
struct SystemInfo {
  uint32_t TotalPhysicalMemory;  // bytes, at most 0xFFFFFFFF
  uint8_t MemoryLoad;            // percent in use
  int32_t Platform;              // 1 Win32s, 2 95 family, 3 NT family, 0 other, -1 unknown
  int32_t SafeMode;
  int32_t MajorVersion;
  int32_t MinorVersion;
  int32_t BuildNumber;
  int32_t ProcessorClass;        // a CpuType
  int32_t ClockMHz;
  int32_t HasFpu;
  int32_t HasConditionalMoves;
  int32_t HasMmx;
  int32_t HasSse;                // Intel classes only
  int32_t HasSse2;
  int32_t Has3DNow;              // AMD classes only
  int32_t HasExtended3DNow;
};
#pragma pack(pop)
static_assert(sizeof(SystemInfo) == 61, "SystemInfo is packed");

// 1 when the processor identification instruction exists.
[[nodiscard]] int HasCpuid();
// The standard feature word (leaf 1, EDX); 0 without the instruction or
// the leaf.
[[nodiscard]] uint32_t GetCpuFeatures();
[[nodiscard]] int32_t GetCpuType();
// The processor clock in MHz: measured against the performance counter and
// rounded to a nominal clock when within 2 of one; 0 when unknown.
[[nodiscard]] int32_t GetCpuMHz();
// Zeroes the record and fills it.
void GetSystemInfoRecord(SystemInfo* info);
// Formats into 4096 bytes and appends the text to the file (a Windows-form
// path). The length written; 0 for an empty text (nothing written); -1 when
// the file cannot be opened.
int AppendToLog(const char* fileName, const char* format, ...) __attribute__((format(printf, 2, 3)));
