/*
 * Gathers each channel's samples at its own write position in one interleaved frame, until
 * WriteBuffer appends the filled part to the growing result and rewinds both channels. Float
 * values take a parallel frame with separate positions, so the two forms advance independently. A
 * 16-bit sample without room or with a channel out of range is counted as dropped, while such a
 * float is discarded uncounted.
 */
#include "engine/media/pcm_output.h"

#include <algorithm>

CMemoryPCMOutput::CMemoryPCMOutput(int channels, size_t frameCapacity, bool keepUnscaled)
    : channels_(channels == 1 ? 1 : 2), capacity_(frameCapacity) {
  wantsUnscaled_ = keepUnscaled;
  frame_.assign(capacity_ * static_cast<size_t>(channels_), 0);
  if (keepUnscaled) frameUnscaled_.assign(frame_.size(), 0.0f);
}

void CMemoryPCMOutput::Append(int channel, int16_t sample) {
  if (channel < 0 || channel >= channels_ || position_[channel] >= capacity_) {
    ++dropped_;
    return;
  }
  // In stereo, the right channel's sample at position 3 lands at index 3 * 2 + 1 = 7.
  frame_[position_[channel]++ * static_cast<size_t>(channels_) + static_cast<size_t>(channel)] = sample;
}

void CMemoryPCMOutput::AppendSamples(int channel, const int16_t* samples, int n) {
  if (channel < 0 || channel >= channels_ || n < 0) {
    dropped_ += static_cast<size_t>(n < 0 ? 0 : n);
    return;
  }
  const size_t room = capacity_ - position_[channel];
  const size_t take = std::min(room, static_cast<size_t>(n));
  const size_t stride = static_cast<size_t>(channels_);
  int16_t* to = frame_.data() + position_[channel] * stride + static_cast<size_t>(channel);
  for (size_t i = 0; i < take; ++i) to[i * stride] = samples[i];
  position_[channel] += take;
  dropped_ += static_cast<size_t>(n) - take;
}

void CMemoryPCMOutput::AppendUnscaled(int channel, float value) {
  if (!wantsUnscaled_ || channel < 0 || channel >= channels_ || positionUnscaled_[channel] >= capacity_) return;
  frameUnscaled_[positionUnscaled_[channel]++ * static_cast<size_t>(channels_) + static_cast<size_t>(channel)] =
      value;
}

void CMemoryPCMOutput::WriteBuffer(int /*flag*/) {
  ++buffers_;
  // The longer channel sets the length: with 1152 left and 1000 right samples, 1152 frames go out.
  const size_t frames = channels_ == 1 ? position_[0] : std::max(position_[0], position_[1]);
  samples_.insert(samples_.end(), frame_.begin(), frame_.begin() + static_cast<ptrdiff_t>(frames * channels_));
  // Zeroed so that a channel coming up short in the next frame ends in silence, not in this
  // frame's samples.
  std::fill(frame_.begin(), frame_.end(), int16_t{0});
  if (wantsUnscaled_) {
    const size_t n = channels_ == 1 ? positionUnscaled_[0] : std::max(positionUnscaled_[0], positionUnscaled_[1]);
    unscaled_.insert(unscaled_.end(), frameUnscaled_.begin(),
                     frameUnscaled_.begin() + static_cast<ptrdiff_t>(n * channels_));
    std::fill(frameUnscaled_.begin(), frameUnscaled_.end(), 0.0f);
  }
  position_[0] = position_[1] = 0;
  positionUnscaled_[0] = positionUnscaled_[1] = 0;
}

void CMemoryPCMOutput::Clear() {
  samples_.clear();
  unscaled_.clear();
  buffers_ = dropped_ = 0;
  position_[0] = position_[1] = 0;
  positionUnscaled_[0] = positionUnscaled_[1] = 0;
}
