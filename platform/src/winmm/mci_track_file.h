// One CD audio track read from its file: a RIFF WAVE of PCM or an Ogg
// Vorbis stream, 44100 Hz, one or two channels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace mci {

class TrackFile {
 public:
  ~TrackFile();
  // Null when the file is not a track that can be played.
  static std::unique_ptr<TrackFile> Open(const std::string& path);
  // The track's sample frames.
  uint64_t Frames() const { return frames_; }
  bool Seek(uint64_t frame);
  // Up to `frames` stereo frames as floats in the range of 16-bit samples;
  // the frames read (fewer at the end, or on a read error).
  int Read(float* out, int frames);

 private:
  TrackFile() = default;
  bool OpenWave(const std::string& path);
  bool OpenVorbis(const std::string& path);

  FILE* file_ = nullptr;
  void* vorbis_ = nullptr;  // OggVorbis_File, when the track is Ogg
  uint64_t dataOffset_ = 0;
  uint64_t frames_ = 0;
  uint64_t cursor_ = 0;
  int channels_ = 0;
  int bits_ = 16;
};

}  // namespace mci
