// What the MPEG audio tests share: fixtures made by the encoders (or the
// Layer I frame generator), the reference decode, our decode in memory and
// the measures of their difference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/mpeg_decode.h"
#include "tests/support/temp_folder.h"

// True when the encoders, sox and the reference decoders are installed.
bool MPEGToolsPresent();

// Runs a command line with %1 replaced by the input and %2 by the output
// host path; false when it fails.
bool MakeWith(const std::string& command, const std::string& input, const std::string& output);

// Random valid Layer I frames at 48 kHz, 448 kbit/s, without checksum:
// mode 0 stereo, 1 joint stereo, 3 single channel. Allocations 0..14 and
// sample codes are random; scale factors are kept small enough that the
// sum stays near full scale, where the float references agree.
std::vector<uint8_t> MakeLayerIFrames(int frames, int mode, uint32_t seed);

// Random valid Layer III frames at 44.1 kHz, 128 kbit/s, stereo, without
// checksum or reservoir: granules in turn long, start, short, mixed short
// and stop blocks, with random scale factors and gains and small big values.
std::vector<uint8_t> MakeLayerIIIFrames(int frames, uint32_t seed);

struct MPEGDecoded {
  MPEGDecodeResult result = kMPEGNoHeader;
  int channels = 0;
  std::vector<int16_t> pcm;
  std::vector<float> unscaled;
  MPEGLoopCounts counts;
};
// Decodes a file by its Windows-form path, keeping the floats too.
MPEGDecoded DecodeFile(const std::string& windowsPath);
MPEGDecoded DecodeBytes(const std::vector<uint8_t>& bytes);

// mpg123's float decode of a host path (-q --no-gapless -e f32), and
// ffmpeg's float decoder of the layer (mp1float, mp2float, mp3float).
std::vector<float> ReferenceFloats(const std::string& hostPath);
std::vector<float> FfmpegFloats(const std::string& hostPath, int layer);

struct Difference {
  double maxLsb = 0, rmsLsb = 0;
};
// Of interleaved float streams, channel c (or all when c < 0), in LSB of
// 16 bits.
Difference FloatDifference(const std::vector<float>& a, const std::vector<float>& b, int channels, int c);
// Of our 16-bit output against clamp(trunc(32768 ref)).
Difference PcmDifference(const std::vector<int16_t>& pcm, const std::vector<float>& ref, int channels, int c);
