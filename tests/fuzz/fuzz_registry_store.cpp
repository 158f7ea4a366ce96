// Reads arbitrary text as the registry store and rewrites it: the rewrite of
// a rewrite is the same text, and no line that was kept unread is lost.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/hostctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t kept = 0, keptAgain = 0;
  const std::string once = HostRewriteRegistryStore(text, &kept);
  const std::string twice = HostRewriteRegistryStore(once, &keptAgain);
  if (twice != once || keptAgain != kept) std::abort();
  return 0;
}
