// Checks arbitrary text as an input script: the loader answers, and a script
// it refuses names a line of the text and a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/hostctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int line = -1;
  std::string reason;
  if (HostCheckInputScript(text, &line, &reason)) {
    if (line != 0 || !reason.empty()) std::abort();
    return 0;
  }
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (line < 1 || size_t(line) > lines || reason.empty()) std::abort();
  return 0;
}
