// RIFF WAVE parsing, field by field, little-endian.
#include "engine/media/wave_parse.h"

#include <cstring>

namespace {

constexpr uint32_t kMinimumImage = 32;
// 12 bytes of RIFF header, then the 8-byte header of the format chunk.
constexpr uint32_t kFormatOffset = 20;
constexpr uint32_t kFormatFieldsEnd = kFormatOffset + 16;
constexpr uint32_t kChunkHeader = 8;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool LooksLikeChunkId(const uint8_t* p) {
  for (int i = 0; i < 4; ++i)
    if (p[i] < 0x20 || p[i] > 0x7E) return false;
  return true;
}

}  // namespace

// Gives 1 on success; on 0 *wave is left untouched. Data points into bytes, so the image must
// outlive the result.
int ParseWave(const uint8_t* bytes, uint32_t size, WaveImage* wave) {
  if (!bytes || !wave || size < kMinimumImage) return 0;
  if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0 ||
      std::memcmp(bytes + 12, "fmt ", 4) != 0)
    return 0;
  // The format fields are read only when they lie in the image: 32 bytes
  // are not enough for them.
  if (size < kFormatFieldsEnd) return 0;
  WaveImage w = {};
  const uint8_t* f = bytes + kFormatOffset;
  w.FormatTag = U16(f);
  w.Channels = U16(f + 2);
  w.Rate = U32(f + 4);
  w.AverageBytesPerSecond = U32(f + 8);
  w.BlockAlign = U16(f + 12);
  w.Bits = U16(f + 14);
  if (w.FormatTag != 1 || (w.Channels != 1 && w.Channels != 2) || (w.Bits != 8 && w.Bits != 16)) return 0;
  // Summed in 64 bits, as a chunk size near 4 GiB would wrap in 32.
  const uint64_t formatEnd = uint64_t(kFormatOffset) + U32(bytes + 16);
  if (formatEnd > size) return 0;

  uint64_t position = formatEnd;
  // Each pass advances by at least the 8-byte header, so the search ends.
  for (;;) {
    if (position + kChunkHeader > size) return 0;
    const uint8_t* chunk = bytes + position;
    const uint32_t chunkSize = U32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      const uint64_t available = size - (position + kChunkHeader);
      // A size beyond the image is cut to what is there, then to whole frames: 1003 bytes of
      // 16-bit stereo become 1000.
      uint64_t dataBytes = chunkSize < available ? chunkSize : available;
      const uint32_t frame = uint32_t(w.Bits / 8) * w.Channels;
      dataBytes -= dataBytes % frame;
      w.Data = chunk + kChunkHeader;
      w.DataBytes = uint32_t(dataBytes);
      *wave = w;
      return 1;
    }
    uint64_t next = position + kChunkHeader + chunkSize;
    // The pad byte after an odd chunk is skipped only if an id follows it and none stands before:
    // 5 bytes at 36 end at 49, and "data" at 50 moves next there.
    if ((chunkSize & 1) && next + 1 + kChunkHeader <= size && !LooksLikeChunkId(bytes + next) &&
        LooksLikeChunkId(bytes + next + 1))
      ++next;
    position = next;
  }
}
