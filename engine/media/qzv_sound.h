// Decoding a QZV file's sound one second at a time: PCM blocks, and Vorbis
// blocks of packets {u32 bytes, u32 granule, u32 packet number, bytes}.
//
// A Vorbis block is decoded on its own: the decoder restarts at the block's
// first packet, whose granule is the number of the first sample the
// following packets give (that first packet only primes the decoder), and
// samples before the block's second are dropped. A stream can therefore be
// entered at any second, after a seek or a loop, and give what a decode from
// the start gives; the writer lays the blocks out so (tools/qzv_writer.h).
//
// Rules: Open answers 0 or a negative VideoPlayerError (kVideoQZVBadChunk
// when the Vorbis headers do not decode or name another rate or channel
// count than the file's header). DecodeSecond always fills one second of
// interleaved samples as they are played (8-bit unsigned or 16-bit signed):
// the sound, then silence; it answers the bytes of sound, 0 for a block
// that cannot be read or a second past the end. A PCM block longer than a
// second gives only its first second; a packet record that does not fit in
// its block ends the block. One thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/media/qzv_format.h"

class CQZVSoundDecoder {
 public:
  CQZVSoundDecoder();
  ~CQZVSoundDecoder();
  CQZVSoundDecoder(const CQZVSoundDecoder&) = delete;
  CQZVSoundDecoder& operator=(const CQZVSoundDecoder&) = delete;

  // The file must be open with sound enabled and outlive the decoder's use.
  [[nodiscard]] int32_t Open(CQZVFile* file);
  void Close();

  [[nodiscard]] uint32_t BytesPerSecond() const { return bytesPerSecond_; }
  [[nodiscard]] uint32_t Seconds() const;
  // out holds BytesPerSecond() bytes.
  uint32_t DecodeSecond(uint32_t second, uint8_t* out);

 private:
  uint32_t DecodeVorbis(uint32_t second, uint32_t blockSize, uint32_t wanted, uint8_t* out);

  struct VorbisState;
  CQZVFile* file_ = nullptr;
  QZVHeader header_;
  uint32_t bytesPerSecond_ = 0;
  uint32_t bytesPerFrame_ = 0;
  std::vector<uint8_t> read_;
  VorbisState* vorbis_ = nullptr;
};
