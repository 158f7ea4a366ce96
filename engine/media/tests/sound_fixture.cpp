/*
 * Makes WAVE images in memory, draws mixed frames from the manual output and measures them, and
 * brackets each bank test with a clean start and stop. The mix is interleaved stereo, so both
 * measures begin at the index of their side, 0 or 1, and step by two. Output advances only as far
 * as a test asks, which lets positions and levels be checked to the frame.
 */
#include "engine/media/tests/sound_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "engine/media/media_imports.h"
#include "platform/drives.h"
#include "platform/hostctl.h"
#include "tests/support/child_process.h"

namespace {

void Put16(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back(uint8_t(x));
  v->push_back(uint8_t(x >> 8));
}

void Put32(std::vector<uint8_t>* v, uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}

void PutId(std::vector<uint8_t>* v, const char* id) {
  for (int i = 0; i < 4; ++i) v->push_back(uint8_t(id[i]));
}

}  // namespace

std::vector<uint8_t> MakeWave(uint32_t rate, uint16_t bits, uint16_t channels, const std::vector<uint8_t>& data,
                              uint16_t tag, const std::vector<uint8_t>& between, uint32_t statedSize) {
  std::vector<uint8_t> w;
  PutId(&w, "RIFF");
  // The RIFF size covers "WAVE" (4), the fmt chunk with its header (24), the extra chunks, and the
  // data chunk with its header (8). It follows the real data even when statedSize gives the data
  // chunk a false length.
  Put32(&w, uint32_t(4 + 24 + between.size() + 8 + data.size()));
  PutId(&w, "WAVE");
  PutId(&w, "fmt ");
  Put32(&w, 16);
  Put16(&w, tag);
  Put16(&w, channels);
  Put32(&w, rate);
  Put32(&w, rate * channels * bits / 8);
  Put16(&w, uint16_t(channels * bits / 8));
  Put16(&w, bits);
  for (uint8_t b : between) w.push_back(b);
  PutId(&w, "data");
  Put32(&w, statedSize == 0xFFFFFFFFu ? uint32_t(data.size()) : statedSize);
  for (uint8_t b : data) w.push_back(b);
  return w;
}

std::vector<uint8_t> Bytes16(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  for (int16_t s : samples) Put16(&b, uint16_t(s));
  return b;
}

std::vector<int16_t> SineSamples(int frames, double hz, double rate, double amplitude) {
  std::vector<int16_t> s;
  for (int i = 0; i < frames; ++i) s.push_back(int16_t(std::lround(amplitude * std::sin(2 * M_PI * hz * i / rate))));
  return s;
}

std::vector<int16_t> RenderMix(int frames) {
  std::vector<int16_t> out(size_t(frames) * 2);
  EXPECT_EQ(HostRenderAudio(out.data(), frames), frames);
  return out;
}

double PeakOf(const std::vector<int16_t>& mix, int side) {
  double peak = 0;
  // Widened to double before the absolute value, so -32768 counts as 32768 and does not overflow.
  for (size_t i = size_t(side); i < mix.size(); i += 2) peak = std::max(peak, std::fabs(double(mix[i])));
  return peak;
}

int ZeroCrossingsOf(const std::vector<int16_t>& mix, int side) {
  int n = 0;
  // Zero counts as positive, so silence has no crossings and a sample of exactly 0 is not counted
  // twice.
  for (size_t i = size_t(side) + 2; i < mix.size(); i += 2)
    if ((mix[i - 2] < 0) != (mix[i] < 0)) ++n;
  return n;
}

void SoundBankTest::SetUp() {
  HostResetDirectSound();
  HostResetMixer();
  HostSetAudioOutput(kHostAudioManual);
  SetMediaImports(nullptr);
  ASSERT_EQ(InitSound(), 0);
}

void SoundBankTest::TearDown() {
  // The bank lets go of the device before the host state under it is reset.
  ShutdownSound();
  HostResetDirectSound();
  HostResetMixer();
}

