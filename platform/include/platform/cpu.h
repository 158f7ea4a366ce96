// The processor's identification instruction and time-stamp counter.
//
// On x86-64 these ask the processor itself; elsewhere the identification
// instruction counts as absent. Tests replace the answers with a made-up
// processor's (HostSetCpuAnswers in platform/hostctl.h).
#pragma once

#include <cstdint>

struct CpuIdRegisters {
  uint32_t eax, ebx, ecx, edx;
};

// Whether the identification instruction exists (bit 21 of the flags
// register can be changed).
bool CpuHasIdInstruction();
// Whether bit 18 of the flags register (alignment check) can be changed.
bool CpuAlignmentCheckToggles();
// The registers one identification leaf answers, as the processor gives
// them: a leaf above the highest one is not checked here. All zero without
// the instruction.
CpuIdRegisters CpuIdentify(uint32_t leaf);
// The time-stamp counter; 0 without one.
uint64_t CpuReadTimeStamp();
