// DDS decoding of arbitrary bytes: the compressed image block must describe
// only levels inside itself, and is read back whole.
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
  int header = DecodeDDSImage(data, int(size), &pixels, &format, palette, &info, 1);
  if (header && pixels) std::abort();
  int full = DecodeDDSImage(data, int(size), &pixels, &format, palette, &info, 0);
  if ((full && !header) || (!full && pixels)) std::abort();
  if (!full) return 0;
  CompressedImageHeader block;
  if (!ReadCompressedImageHeader(pixels, info.packedSize, &block) || block.levelCount == 0) std::abort();
  volatile uint8_t sum = 0;
  for (uint32_t level = 0; level < block.levelCount; ++level)
    for (uint32_t i = 0; i < block.levelSizes[level]; ++i) sum = uint8_t(sum + pixels[block.levelOffsets[level] + i]);
  std::free(pixels);
  return 0;
}
