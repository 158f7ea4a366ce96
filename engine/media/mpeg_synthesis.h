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
  // The 16 most recent v vectors as a ring. A v vector (64 values) holds
  // the 32 transform outputs x twice over with signs; the ring keeps only
  // what the windowing reads: x16..x31, then x16 down to x1, then x0 (and
  // pads to whole vectors).
  alignas(16) float v_[16][36];
  int position_ = 15;
  alignas(16) float samples_[32];
};
