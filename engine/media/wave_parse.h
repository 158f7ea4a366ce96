// The RIFF WAVE reader of the sound bank: PCM, 8 or 16 bits, one or two
// channels, from a resource, a file or an archive member held in memory.
#pragma once

#include <cstdint>

struct WaveImage {
  uint16_t FormatTag;
  uint16_t Channels;
  uint32_t Rate;
  uint32_t AverageBytesPerSecond;
  uint16_t BlockAlign;
  uint16_t Bits;
  const uint8_t* Data;  // inside the image
  uint32_t DataBytes;   // whole frames, never past the image's end
};

// 1 and *wave filled when the image is a usable WAVE, else 0.
//
// The chunks after "fmt " are walked to the first "data" chunk. A chunk of
// odd size is followed by a pad byte in well-formed files and by none in
// some writers' files: the unpadded position is taken when a chunk id is
// there, else the padded one when one is there. A "data" size that runs past the image is
// cut to the bytes present, so no read ever leaves the image.
[[nodiscard]] int ParseWave(const uint8_t* bytes, uint32_t size, WaveImage* wave);
