// The device outputs of the music decode thread: CWaveOutOutput plays
// through wave out with five rotating buffers, CDSoundOutput through one
// looping DirectSound buffer of 80 segments. Both block the decoder while it
// runs ahead of the sound, and every wait is bounded: a stop request (the
// request's stop event) or a device that stopped taking sound ends it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/media/pcm_output.h"
#include "platform/directsound.h"
#include "platform/winmm.h"

// One output buffer's size in bytes (32 decoded frames) and the sample rate.
struct PCMFrameSize {
  int bufferBytes = 0;
  int rate = 0;
};
// Turns a channel count into the frame size, from the frame header or the
// stream information the request carries.
using PCMFrameSizeCallback = PCMFrameSize (*)(const void* info, int channels);

struct PCMOutputRequest {
  void* owner = nullptr;            // the decode thread
  IDirectSound8* device = nullptr;  // the DirectSound output's sound object
  HANDLE stopEvent = nullptr;       // set when the decode thread is asked to stop
  const void* info = nullptr;       // the frame header or the stream information
  int mode = 0;                     // 3: single channel
  bool forceMono = false;
  PCMFrameSizeCallback frameSize = nullptr;
};

// Null when out of memory or the request is incomplete; the output may still
// not be open (IsOpen).
[[nodiscard]] std::unique_ptr<CPCMOutput> CreateWaveOutOutput(const PCMOutputRequest& request);
[[nodiscard]] std::unique_ptr<CPCMOutput> CreateDSoundOutput(const PCMOutputRequest& request);

// Writes 16-bit little-endian interleaved samples of one buffer; each channel
// keeps its own byte position and a sample past the end is dropped.
class CInterleavedBlock {
 public:
  void Reset(int channels, size_t bytes);
  void Put(int channel, int16_t sample, uint8_t* data) {
    if (channel < 0 || channel >= channels_) return;
    size_t& p = position_[channel];
    if (p + 2 > bytes_) return;
    data[p] = uint8_t(uint16_t(sample));
    data[p + 1] = uint8_t(uint16_t(sample) >> 8);
    p += size_t(2 * channels_);
  }
  void Rewind();
  // Bytes holding whole sample frames so far.
  [[nodiscard]] size_t Filled() const;

 private:
  int channels_ = 1;
  size_t bytes_ = 0;
  size_t position_[2] = {0, 0};
};

class CWaveOutOutput final : public CPCMOutput {
 public:
  static constexpr int kBuffers = 5;
  static constexpr int kFramesPerBuffer = 32;

  CWaveOutOutput(const PCMOutputRequest& request, int channels, const PCMFrameSize& size);
  ~CWaveOutOutput() override;
  CWaveOutOutput(const CWaveOutOutput&) = delete;
  CWaveOutOutput& operator=(const CWaveOutOutput&) = delete;

  [[nodiscard]] bool IsOpen() const override { return open_; }
  void Append(int channel, int16_t sample) override {
    block_.Put(channel, volumeTable_[size_t(int(sample) + 32768)], data_[current_].data());
  }
  void WriteBuffer(int flag) override;
  void Stop() override { stopped_ = true; }
  void SetVolume(int volume) override;

 private:
  static void Callback(HWAVEOUT waveOut, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2);
  void Send(int index, size_t bytes);
  // Waits until the buffer is free; false when the stop was asked for or the
  // device stopped taking sound (the output is then stopped).
  bool WaitFree(int index);
  void Pause(DWORD ms);

  HANDLE stopEvent_;
  HWAVEOUT waveOut_ = nullptr;
  int channels_;
  size_t bufferBytes_;
  std::vector<uint8_t> data_[kBuffers];
  WAVEHDR headers_[kBuffers] = {};
  std::atomic<int> busy_[kBuffers] = {};
  bool prepared_[kBuffers] = {};
  CInterleavedBlock block_;
  int current_ = 0;
  int frame_ = 0;
  int filled_ = 0;
  bool open_ = false;
  bool stopped_ = false;
  std::vector<int16_t> volumeTable_;
};

class CDSoundOutput final : public CPCMOutput {
 public:
  static constexpr int kSegments = 80;
  // Segments written ahead of the play cursor at most (about 2 s at
  // 44.1 kHz), and written before the buffer starts playing.
  static constexpr int kLead = 40;

  CDSoundOutput(const PCMOutputRequest& request, int channels, const PCMFrameSize& size);
  ~CDSoundOutput() override;
  CDSoundOutput(const CDSoundOutput&) = delete;
  CDSoundOutput& operator=(const CDSoundOutput&) = delete;

  [[nodiscard]] bool IsOpen() const override { return open_; }
  void Append(int channel, int16_t sample) override { block_.Put(channel, sample, staging_.data()); }
  void WriteBuffer(int flag) override;
  void Stop() override { stopped_ = true; }
  void SetVolume(int volume) override;

  // The buffer's volume in hundredths of a decibel for a volume of 0..100.
  [[nodiscard]] static LONG BufferVolume(int volume);
  [[nodiscard]] IDirectSoundBuffer* Buffer() const { return buffer_; }

 private:
  // Copies the staging block into the next segment once the cursor allows.
  void WriteSegment();
  bool CopyToSegment(int segment, const uint8_t* data);
  // Moves the count of segments played on from the play cursor; false when
  // the cursor cannot be read.
  bool UpdatePlayed();
  bool StartPlaying();
  // Waits for a notification or the stop, at most ms; false on the stop.
  bool WaitEvent(DWORD ms);

  IDirectSound8* device_;
  HANDLE stopEvent_;
  IDirectSoundBuffer* buffer_ = nullptr;
  IDirectSoundNotify* notify_ = nullptr;
  HANDLE event_ = nullptr;
  int channels_;
  size_t segmentBytes_;
  std::vector<uint8_t> staging_;
  CInterleavedBlock block_;
  int64_t written_ = 0;  // segments written since the start
  int64_t played_ = 0;   // segments the cursor has entered since the start
  int lastSegment_ = 0;
  int calls_ = 0;
  bool playing_ = false;
  bool open_ = false;
  bool stopped_ = false;
};
