// Opens arbitrary bytes as a general archive, with the trailer made to match
// so that the directory checks are reached, then reads every member whole,
// in pieces and after seeks, checking that the pieces agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/crc32.h"
#include "engine/base/fast_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  // An odd last byte keeps the trailer as it came, to reach the CRC check too.
  if (size >= 8 && !(data[size - 1] & 1)) {
    uint32_t crc = Crc32(0, bytes.data(), size - 4);
    for (int i = 0; i < 4; ++i) bytes[size - 4 + i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  CFastFile archive;
  if (archive.OpenMemory("fuzz", bytes.data(), static_cast<uint32_t>(bytes.size()), 2) != 0) {
    if (archive.GetLastError() != kFastFileBadArchive) std::abort();
    return 0;
  }
  std::vector<std::string> names;
  for (const char* n = archive.FindFirst("*"); n; n = archive.FindNext()) names.push_back(n);
  for (const std::string& name : names) {
    FastFileMember h = archive.OpenMember(name.c_str());
    if (h < 0) {
      if (h != kFastFileBadName && h != kFastFileNotFound) std::abort();
      continue;
    }
    if (!archive.Seek(h, 0, 2)) std::abort();
    const uint32_t length = archive.Tell(h);
    if (length > size) std::abort();
    std::vector<uint8_t> whole(length + 1), pieces(length + 1);
    if (!archive.Seek(h, 0, 0)) std::abort();
    if (length && !archive.Read(h, whole.data(), length)) std::abort();
    if (archive.Read(h, whole.data(), 1) || archive.GetLastError() != kFastFileReadPastEnd) std::abort();
    FastFileMember second = archive.OpenMember(name.c_str());
    if (second < 1) std::abort();
    for (uint32_t at = 0; at < length;) {
      uint32_t step = 1 + (at * 7) % 5;
      if (step > length - at) step = length - at;
      if (!archive.Read(second, pieces.data() + at, step)) std::abort();
      at += step;
    }
    if (std::memcmp(whole.data(), pieces.data(), length) != 0) std::abort();
    if (length && (!archive.Seek(second, 1, 2) || !archive.Read(second, pieces.data(), 1) ||
                   pieces[0] != whole[length - 1]))
      std::abort();
    archive.CloseMember(second);
    archive.CloseMember(h);
  }
  return 0;
}
