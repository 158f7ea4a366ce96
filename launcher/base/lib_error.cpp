/*
 * Keeps one error code per thread, so one thread's calls never change another's.
 */
#include "launcher/base/lib_error.h"

namespace kestrova {

namespace {
thread_local LibError lastError = kLibOk;
}  // namespace

LibError GetLibError() { return lastError; }
void SetLibError(LibError code) { lastError = code; }

}  // namespace kestrova
