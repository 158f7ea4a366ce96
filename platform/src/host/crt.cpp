// Run-time generator and the process exit path.
#include "platform/crt.h"

#include <cstdio>
#include <cstdlib>

#include "host_internal.h"

namespace {

constexpr int kMaxHandlers = 32;

struct CrtState {
  uint32_t randState = 1;
  void (*handlers[kMaxHandlers])() = {};
  int handlerCount = 0;
  bool exiting = false;
  int32_t firstCode = 0;
};

CrtState crt;

}  // namespace

void CrtSrand(uint32_t seed) { crt.randState = seed; }

int CrtRand() {
  crt.randState = crt.randState * 214013u + 2531011u;
  return int((crt.randState >> 16) & 0x7FFF);
}

int CrtAtExit(void (*handler)()) {
  if (!handler || crt.handlerCount >= kMaxHandlers) return -1;
  crt.handlers[crt.handlerCount++] = handler;
  return 0;
}

bool CrtExitInProgress() { return crt.exiting; }

int CrtShellStatus(int32_t code) {
  if (code == 0) return 0;
  int status = int(uint32_t(code) & 0xFF);
  return status == 0 ? 1 : status;
}

void CrtExit(int32_t code) {
  // The first code wins: a failure reported while shutting down must not
  // turn a failed run into a clean one, nor a clean one into a crash.
  if (!crt.exiting) {
    crt.exiting = true;
    crt.firstCode = code;
  } else if (crt.firstCode == 0) {
    crt.firstCode = code;
  }
  // Each handler is taken off the table before it runs, so a nested CrtExit
  // from inside one goes on with the rest and never re-enters it.
  while (crt.handlerCount > 0) {
    void (*handler)() = crt.handlers[--crt.handlerCount];
    handler();
  }
  HostPlatformShutdown();
  std::fflush(nullptr);
  std::exit(CrtShellStatus(crt.firstCode));
}
