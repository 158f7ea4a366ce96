// Reads arbitrary bytes as a WAVE image; an accepted one must describe PCM
// data that lies wholly inside the bytes, in whole frames, and every byte
// of it is read so that a wrong bound shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/media/wave_parse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // A copy of exactly the input's size, so a read past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  WaveImage wave;
  if (!ParseWave(bytes.data(), static_cast<uint32_t>(bytes.size()), &wave)) return 0;
  if (wave.FormatTag != 1 || (wave.Channels != 1 && wave.Channels != 2) || (wave.Bits != 8 && wave.Bits != 16))
    std::abort();
  const uint8_t* end = bytes.data() + bytes.size();
  if (wave.Data < bytes.data() || wave.Data + wave.DataBytes > end) std::abort();
  if (wave.DataBytes % (wave.Bits / 8 * wave.Channels) != 0) std::abort();
  volatile uint32_t sum = 0;
  for (uint32_t i = 0; i < wave.DataBytes; ++i) sum = sum + wave.Data[i];
  return 0;
}
