/*
 * Builds the device outputs from a request, and tracks where each channel's next 16-bit sample
 * goes in an interleaved byte block.
 */
#include "engine/media/pcm_stream_output.h"

#include <new>

namespace {

template <class Output>
std::unique_ptr<CPCMOutput> Create(const PCMOutputRequest& request) {
  if (!request.frameSize) return nullptr;
  const int channels = request.mode == 3 || request.forceMono ? 1 : 2;
  const PCMFrameSize size = request.frameSize(request.info, channels);
  std::unique_ptr<CPCMOutput> output(new (std::nothrow) Output(request, channels, size));
  if (output) output->owner = request.owner;
  return output;
}

}  // namespace

std::unique_ptr<CPCMOutput> CreateWaveOutOutput(const PCMOutputRequest& request) {
  return Create<CWaveOutOutput>(request);
}

std::unique_ptr<CPCMOutput> CreateDSoundOutput(const PCMOutputRequest& request) {
  if (!request.device) return nullptr;
  return Create<CDSoundOutput>(request);
}

void CInterleavedBlock::Reset(int channels, size_t bytes) {
  channels_ = channels == 1 ? 1 : 2;
  bytes_ = bytes;
  Rewind();
}

void CInterleavedBlock::Rewind() {
  position_[0] = 0;
  // The right channel starts just after the left's first sample; in stereo, Put then moves each by
  // 4 bytes.
  position_[1] = 2;
}

size_t CInterleavedBlock::Filled() const {
  size_t frames = position_[0] / size_t(2 * channels_);
  if (channels_ == 2) {
    // The channel that is behind decides: positions 12 and 10 mean 3 left and 2 right samples, so
    // 8 bytes count.
    const size_t right = (position_[1] - 2) / 4;
    if (right < frames) frames = right;
  }
  return frames * size_t(2 * channels_);
}
