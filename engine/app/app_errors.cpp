// The error text and the fatal path.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/app/app.h"
#include "engine/app/app_state.h"
#include "platform/crt.h"

namespace {

void BuildErrorText(int32_t code, const char* format, va_list args) {
  // While the program is already ending with an error, that first error is
  // what the user must see; a later one (from shut-down) keeps it.
  if ((App.ExitInProgress || CrtExitInProgress()) && App.ExitCode != 0) return;
  char message[1024];
  if (format) {
    std::vsnprintf(message, sizeof message, format, args);
  } else {
    message[0] = 0;
  }
  App.ExitCode = code;
  long magnitude = std::labs(long(code));
  // A message longer than the text is cut to it.
  int written = message[0] ? std::snprintf(App.ErrorText, sizeof App.ErrorText, "Error %05ld: %s", magnitude, message)
                           : std::snprintf(App.ErrorText, sizeof App.ErrorText, "Error %05ld", magnitude);
  if (written < 0) App.ErrorText[0] = 0;
}

}  // namespace

int32_t SetErrorMessage(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  BuildErrorText(code, format, args);
  va_end(args);
  return code;
}

void FatalError(int32_t code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  BuildErrorText(code, format, args);
  va_end(args);
  CrtExit(App.ExitCode);
}

int32_t GetExitCode() { return App.ExitCode; }
const char* GetErrorText() { return App.ErrorText; }
