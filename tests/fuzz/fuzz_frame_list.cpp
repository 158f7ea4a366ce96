// Reads arbitrary text as the HOST_FRAME_CAPTURE_FRAMES list: refused
// alike whatever the output, else at most one ordered range per
// comma-separated entry, and a smaller output gives the same count and the
// same leading ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/hostctl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string list(reinterpret_cast<const char*>(data), size);
  size_t entries = 1;
  for (char c : list.substr(0, list.find('\0'))) entries += c == ',';

  HostFrameRange ranges[16];
  const size_t count = HostParseFrameList(list.c_str(), ranges, 16);
  if (count == kHostFrameListInvalid) {
    if (HostParseFrameList(list.c_str(), nullptr, 0) != kHostFrameListInvalid) std::abort();
    return 0;
  }
  if (count > entries) std::abort();
  HostFrameRange few[2];
  if (HostParseFrameList(list.c_str(), few, 2) != count || HostParseFrameList(list.c_str(), nullptr, 0) != count)
    std::abort();
  for (size_t i = 0; i < count && i < 2; ++i)
    if (few[i].first != ranges[i].first || few[i].last != ranges[i].last) std::abort();
  for (size_t i = 0; i < count && i < 16; ++i)
    if (ranges[i].first > ranges[i].last) std::abort();
  return 0;
}
