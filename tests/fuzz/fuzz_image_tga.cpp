// TGA decoding of arbitrary bytes, header-only and full; every byte of a
// decoded picture is read back so a buffer shorter than its picture shows.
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
  int header = DecodeTGAImage(data, int(size), &pixels, &format, palette, &info, 1);
  if (header && pixels) std::abort();
  int full = DecodeTGAImage(data, int(size), &pixels, &format, palette, &info, 0);
  if (full && !header) std::abort();
  if (!full && pixels) std::abort();
  if (full) {
    const size_t bytes = size_t(info.width) * info.height * (info.bits / 8);
    volatile uint8_t sum = 0;
    for (size_t i = 0; i < bytes; ++i) sum = uint8_t(sum + pixels[i]);
    std::free(pixels);
  }
  // The dispatch sees the same bytes as whatever their signature says.
  if (DecodeImageBytes(data, int(size), &pixels, &format, palette, &info, 1) && pixels) std::abort();
  return 0;
}
