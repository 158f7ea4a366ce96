// Run-time services with the behaviour the program relies on.
//
// - The random generator gives values 0..32767 by the classic run-time rule,
//   so tracks, shuffles and class names are reproducible from a seed.
// - Exit handlers run last registered first, exactly once each, when the
//   process ends through CrtExit. A CrtExit called while the handlers run
//   (a fatal error during shut-down) runs only the handlers not yet run and
//   then ends the process; no handler is entered twice.
// - The shell status of an exit code: 0 stays 0; any other code gives its low
//   byte, or 1 when that byte is 0, so no failure looks like success.
#pragma once

#include <cstdint>

#define CRT_RAND_MAX 0x7FFF

void CrtSrand(uint32_t seed);
int CrtRand();

// Returns 0, or -1 when the table of handlers is full.
int CrtAtExit(void (*handler)());
[[noreturn]] void CrtExit(int32_t code);
// Whether CrtExit is running the handlers.
bool CrtExitInProgress();
int CrtShellStatus(int32_t code);

// ---- environment ------------------------------------------------------------
// The variable's value, or null when it is not set.
const char* CrtGetEnv(const char* name);
// "NAME=value" sets the variable, "NAME=" removes it; 0, or -1 for text
// without '=' or an empty name.
int CrtPutEnv(const char* assignment);
