// What the sound bank and mixer tests share: a bank started on the manual
// output, hand-made WAVE images, and measures of the mix.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/media/sound_bank.h"
#include "tests/support/temp_folder.h"

// A RIFF WAVE image: the fmt chunk, then `between` bytes of extra chunks
// (already framed), then the data chunk with `statedSize` (or the real size
// when 0xFFFFFFFF).
std::vector<uint8_t> MakeWave(uint32_t rate, uint16_t bits, uint16_t channels, const std::vector<uint8_t>& data,
                              uint16_t tag = 1, const std::vector<uint8_t>& between = {},
                              uint32_t statedSize = 0xFFFFFFFFu);
// 16-bit samples as little-endian bytes.
std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples);
std::vector<int16_t> SineSamples(int frames, double hz, double rate, double amplitude);

// Mixes frames on the manual output; stereo pairs.
std::vector<int16_t> RenderMix(int frames);
double PeakOf(const std::vector<int16_t>& mix, int side);
int ZeroCrossingsOf(const std::vector<int16_t>& mix, int side);

// A fresh folder that tools write into by its host path and the bank reads
// by its Windows-form path; removed with the object.
struct ToolFolder {
  std::string HostPath(const char* name) const { return folder.HostPath(name); }
  std::string WindowsPath(const char* name) const { return folder.WindowsPath(name); }
  TempFolder folder{"sound"};
  const std::string& host = folder.Host();
  const std::string& windows = folder.Windows();
};

class SoundBankTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};
