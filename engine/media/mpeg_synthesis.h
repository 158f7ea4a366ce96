// The polyphase synthesis filter shared by the three layers: 32 subband
// samples in, 32 PCM samples of one channel out.
#pragma once

#include <cstdint>

class CPCMOutput;

class CSynthesisFilter {
 public:
  CSynthesisFilter(int channel, float scale);
  void Reset();
  void InputSample(float value, int subband) { samples_[subband & 31] = value; }
  // New v vector from the 32 inputs, windowed with the 15 before it; each
  // output is the sum times the scale, truncated and clamped to 16 bits.
  // The inputs are zero afterwards.
  void CalculatePCM(CPCMOutput& output);
  // The same from 32 subband samples given at once (Layer III's hybrid
  // filterbank output); the filter's own inputs are left alone.
  void CalculatePCM(const float* samples, CPCMOutput& output);
  [[nodiscard]] int Channel() const { return channel_; }

 private:
  int channel_;
  float scale_;
  // The 16 most recent v vectors (64 values each) as a ring.
  alignas(16) float v_[16][64];
  int position_ = 15;
  alignas(16) float samples_[32];
};
