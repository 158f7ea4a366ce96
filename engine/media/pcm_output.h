// PCM stream outputs: the decoders hand 16-bit samples one at a time to an
// output, which collects them into buffers of a fixed size and gives a full
// frame away on WriteBuffer. The device outputs (waveOut, DirectSound) derive
// from the same interface; CMemoryPCMOutput keeps everything in memory for
// the tools, the tests and the benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CPCMOutput {
 public:
  virtual ~CPCMOutput() = default;
  [[nodiscard]] virtual bool IsOpen() const = 0;
  // One sample of a channel at that channel's write position; a sample past
  // the end of the buffer is dropped, never written beyond it.
  virtual void Append(int channel, int16_t sample) = 0;
  // n samples of one channel in a row; outputs may do this in one step.
  virtual void AppendSamples(int channel, const int16_t* samples, int n) {
    for (int i = 0; i < n; ++i) Append(channel, samples[i]);
  }
  // The frame's samples are complete.
  virtual void WriteBuffer(int flag) = 0;
  virtual void Stop() = 0;
  [[nodiscard]] virtual int GetVolume() const { return volume_; }
  virtual void SetVolume(int volume) { volume_ = volume < 0 ? 0 : (volume > 100 ? 100 : volume); }

  // The value before truncation, in full-scale units (-1..1), for outputs that
  // ask for it (the decoding tool's float form); the filters test the flag so
  // the ordinary outputs pay nothing.
  [[nodiscard]] bool WantsUnscaled() const { return wantsUnscaled_; }
  virtual void AppendUnscaled(int /*channel*/, float /*value*/) {}

  // The decode thread that owns the output (set by the factories).
  void* owner = nullptr;

 protected:
  bool wantsUnscaled_ = false;

 private:
  int volume_ = 100;
};

// Collects the samples of every frame in memory, interleaved by channel.
class CMemoryPCMOutput final : public CPCMOutput {
 public:
  // frameCapacity: sample frames one WriteBuffer may hold (1152 for MPEG);
  // keepUnscaled: also keep the float values before truncation.
  CMemoryPCMOutput(int channels, size_t frameCapacity, bool keepUnscaled = false);

  [[nodiscard]] bool IsOpen() const override { return true; }
  void Append(int channel, int16_t sample) override;
  void AppendSamples(int channel, const int16_t* samples, int n) override;
  void AppendUnscaled(int channel, float value) override;
  void WriteBuffer(int flag) override;
  void Stop() override { stopped_ = true; }

  [[nodiscard]] int Channels() const { return channels_; }
  [[nodiscard]] const std::vector<int16_t>& Samples() const { return samples_; }
  [[nodiscard]] const std::vector<float>& Unscaled() const { return unscaled_; }
  // WriteBuffer calls so far, and samples that did not fit their buffer.
  [[nodiscard]] size_t Buffers() const { return buffers_; }
  [[nodiscard]] size_t Dropped() const { return dropped_; }
  [[nodiscard]] bool Stopped() const { return stopped_; }
  // Forgets the samples (keeps the capacity), for outputs reused in a loop.
  void Clear();

 private:
  int channels_;
  size_t capacity_;
  std::vector<int16_t> frame_;
  std::vector<float> frameUnscaled_;
  size_t position_[2] = {0, 0};
  size_t positionUnscaled_[2] = {0, 0};
  std::vector<int16_t> samples_;
  std::vector<float> unscaled_;
  size_t buffers_ = 0;
  size_t dropped_ = 0;
  bool stopped_ = false;
};
