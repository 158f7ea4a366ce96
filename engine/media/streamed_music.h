// Music played from a compressed file on a decode thread: CMP3File (MPEG
// audio through the engine's decoder) and COggVorbisFile (vorbisfile). Both
// are collected objects, so music still playing at shut-down ends in the
// collector's sweep, before the sound bank goes.
//
// Open codes: 0; -2 the sound bank is not started; -1 no memory; otherwise
// the decode thread's start code - 10, so a body's own code c before it
// was ready gives c - 20 (an MPEG file that cannot be opened -22, an Ogg
// file -21, an Ogg stream in another rate or channel count -23, no MPEG
// frame header -23). Main thread only.
#pragma once

#include <memory>

#include "engine/base/collector.h"
#include "engine/media/decode_thread.h"

class CStreamedMusicFile : public CGCObject {
 public:
  ~CStreamedMusicFile() override;

  // Stops and deletes the decode thread; last error 0.
  int Close();
  // 1 while the worker runs (also while the last sound plays out).
  [[nodiscard]] int IsPlaying();
  // Clamped to 0..100 and passed to a running decode thread.
  void SetVolume(int volume);
  [[nodiscard]] int GetVolume() const { return volume_; }
  [[nodiscard]] int GetLastError() const { return lastError_; }
  // The volume the decode thread gave its output last (-1: none), for tests.
  [[nodiscard]] int OutputVolume() const { return thread_ ? thread_->OutputVolume() : -1; }

 protected:
  CStreamedMusicFile() = default;
  [[nodiscard]] int OpenWith(DecodeBody body, const char* fileName, int loop);

 private:
  std::unique_ptr<CDecodeThread> thread_;
  int lastError_ = 0;
  int volume_ = 100;
};

class CMP3File final : public CStreamedMusicFile {
 public:
  GC_RUNTIME_CLASS(CMP3File)
  // fileName in Windows form; loop: play again from the start at the end.
  [[nodiscard]] int Open(const char* fileName, int loop);
};

class COggVorbisFile final : public CStreamedMusicFile {
 public:
  GC_RUNTIME_CLASS(COggVorbisFile)
  [[nodiscard]] int Open(const char* fileName, int loop);
};

// The bodies, for the decode thread's own tests and the benchmark.
int MPEGDecodeBody(DecodeContext& context);
int OggVorbisDecodeBody(DecodeContext& context);
// The frame-size callbacks: 32 decoded frames of the header's samples per
// frame (MPEG) or of 1152 sample frames (Ogg Vorbis), and the rate.
PCMFrameSize MPEGFrameSize(const void* header, int channels);
PCMFrameSize OggVorbisFrameSize(const void* info, int channels);
