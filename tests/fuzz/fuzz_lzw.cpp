// Decodes arbitrary LZW streams into a bounded buffer, and checks that the
// input itself survives a compression round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/compression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Exactly the capacity, so that any write past it is caught.
  const uint32_t capacity = (static_cast<uint32_t>(data[0]) << 8 | data[1]) * 4;
  const uint8_t* stream = data + 2;
  const uint32_t streamSize = static_cast<uint32_t>(size - 2);
  std::vector<unsigned char> out(capacity);
  uint32_t length = capacity;
  int32_t result = DecompressLZW(out.data(), &length, stream, streamSize);
  if (result >= 0 && (static_cast<uint32_t>(result) != length || length > capacity)) std::abort();

  uint32_t packedLength = LZWCompressBound(streamSize);
  std::vector<unsigned char> packed(packedLength);
  result = CompressLZW(packed.data(), &packedLength, stream, streamSize);
  if (result < 0) std::abort();
  std::vector<unsigned char> back(streamSize);
  uint32_t backLength = streamSize;
  result = DecompressLZW(back.data(), &backLength, packed.data(), packedLength);
  if (result != static_cast<int32_t>(streamSize)) std::abort();
  // An empty vector's data() may be null, which memcmp must never see.
  if (streamSize && std::memcmp(back.data(), stream, streamSize) != 0) std::abort();
  return 0;
}
