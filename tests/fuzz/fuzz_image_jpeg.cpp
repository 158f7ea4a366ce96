// JPEG decoding of arbitrary bytes through the memory source: the size
// query, the full decode and the dispatch. The decoder allocates what the
// header announces, so pictures above 4 million pixels are only measured.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/graphics/decoders/image_decode.h"
#include "engine/graphics/decoders/jpeg_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  int width = 0, height = 0;
  if (GetJPEGSizeFromMemory(data, int(size), &width, &height) != 0) return 0;
  if (int64_t(width) * height > 4000000) return 0;
  uint8_t* pixels = nullptr;
  if (DecodeJPEGFromMemory(data, int(size), &pixels, &width, &height) == 0) {
    const size_t bytes = size_t(width) * height * 3 + 1;
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum = uint8_t(sum + pixels[i]);
    std::free(pixels);
  } else if (pixels) {
    std::abort();
  }
  uint8_t palette[kGFXPaletteBytes];
  ImageInfoBlock info;
  int format = 0;
  if (DecodeJPEGImage(data, int(size), &pixels, &format, palette, &info, 1) && pixels) std::abort();
  return 0;
}
