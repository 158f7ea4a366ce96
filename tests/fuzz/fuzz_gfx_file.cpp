// Opens arbitrary bytes as an image archive, walks and searches it, and reads
// each entry's blocks and data; a short read must fail and leave no byte
// unset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/gfx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  CGFXFile archive;
  if (!archive.OpenMemory("fuzz", bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    if (archive.GetLastError() >= 0) std::abort();
    return 0;
  }
  std::vector<std::string> names;
  uint8_t info[kGFXInfoSize], palette[kGFXPaletteSize], chunk[64];
  for (const char* n = archive.FirstImage(); n && names.size() < 64; n = archive.NextImage()) {
    names.push_back(n);
    if (!archive.GetImageInfo(info)) std::abort();
    if (archive.GetPalette(palette) != ((info[5] & 1) ? 1 : 0)) std::abort();
    std::memset(chunk, 0xEE, sizeof chunk);
    const uint32_t count = 1 + info[0] % sizeof chunk;
    // A short read fails, and the bytes the file did not have read as zero.
    if (!archive.ReadImageData(chunk, count) &&
        (archive.GetLastError() != kGFXFileReadFailed || chunk[count - 1] != 0))
      std::abort();
  }
  // Selecting by name may fail on a damaged directory; only a crash counts.
  for (const std::string& name : names) (void)archive.SelectImage(name.c_str());
  for (const char* n = archive.FindFirst("*a*"); n; n = archive.FindNext()) {
    if (!archive.GetImageInfo(info)) std::abort();
  }
  return 0;
}
