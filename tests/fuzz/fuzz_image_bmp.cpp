// BMP decoding of arbitrary bytes, with and without the file header, header
// only and full; every byte of a decoded picture is read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/graphics/decoders/image_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  uint8_t palette[kGFXPaletteBytes];
  ImageInfoBlock info;
  int format = 0;
  uint8_t* pixels = nullptr;
  for (int withoutFileHeader = 0; withoutFileHeader <= 1; ++withoutFileHeader) {
    int header = DecodeBMPImage(data, int(size), withoutFileHeader, &pixels, &format, palette, &info, 1);
    if (header && pixels) std::abort();
    int full = DecodeBMPImage(data, int(size), withoutFileHeader, &pixels, &format, palette, &info, 0);
    if ((full && !header) || (!full && pixels)) std::abort();
    if (!full) continue;
    const size_t bytes = size_t(info.width) * info.height * (info.bits / 8);
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum = uint8_t(sum + pixels[i]);
    std::free(pixels);
  }
  return 0;
}
