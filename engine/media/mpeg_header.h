// The MPEG audio frame header: its fields, the frame sizes, the checksum,
// the padding table that seeking at 44.1 kHz uses, counts, names and timing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/media/mpeg_stream.h"

enum MPEGMode : int { kMPEGStereo = 0, kMPEGJointStereo = 1, kMPEGDualChannel = 2, kMPEGSingleChannel = 3 };

// Fields of a header word; false for what is no header: no 12-bit sync
// (MPEG-2.5 has 11), layer bits 00, free-format or forbidden bitrate,
// sampling frequency index 3.
struct MPEGHeaderFields {
  int layer = 0;       // 1..3
  int version = 1;     // 1 MPEG-1, 0 MPEG-2 LSF
  int protection = 1;  // 1: no checksum
  int bitrateIndex = 0;
  int frequencyIndex = 0;
  int padding = 0;
  int mode = 0;
  int modeExtension = 0;
  int copyright = 0;
  int original = 0;
};
[[nodiscard]] bool ParseMPEGHeader(uint32_t word, MPEGHeaderFields& fields);
// Whole frame size in bytes (header included) of a parsed header.
[[nodiscard]] int MPEGFrameSize(const MPEGHeaderFields& fields);
[[nodiscard]] int MPEGBitrate(const MPEGHeaderFields& fields);  // bits per second
[[nodiscard]] int MPEGSampleRate(const MPEGHeaderFields& fields);

class CMPEGHeader {
 public:
  // Finds the next header and reads its frame. For protected frames the
  // checksum register is started with the header's low 16 bits and given
  // out; otherwise crc is null.
  [[nodiscard]] bool ReadHeader(CMPEGStream& stream, CMPEGCrc16** crc);
  [[nodiscard]] bool SeekToFrame(CMPEGStream& stream, int frame);

  [[nodiscard]] int MaxFrameCount(const CMPEGStream& stream) const;
  [[nodiscard]] int MinFrameCount(const CMPEGStream& stream) const;
  // Milliseconds per frame, from the frame's real sample count.
  [[nodiscard]] float MsPerFrame() const;
  [[nodiscard]] float TotalMs(const CMPEGStream& stream) const;
  [[nodiscard]] const char* LayerName() const;
  [[nodiscard]] const char* SampleRateName() const;
  [[nodiscard]] const char* ModeName() const;
  [[nodiscard]] const char* VersionName() const;

  [[nodiscard]] int Layer() const { return f_.layer; }
  [[nodiscard]] int Version() const { return f_.version; }
  [[nodiscard]] int Protection() const { return f_.protection; }
  [[nodiscard]] int BitrateIndex() const { return f_.bitrateIndex; }
  [[nodiscard]] int FrequencyIndex() const { return f_.frequencyIndex; }
  [[nodiscard]] int Padding() const { return f_.padding; }
  [[nodiscard]] int Mode() const { return f_.mode; }
  [[nodiscard]] int ModeExtension() const { return f_.modeExtension; }
  [[nodiscard]] int Copyright() const { return f_.copyright; }
  [[nodiscard]] int Original() const { return f_.original; }
  [[nodiscard]] int Channels() const { return f_.mode == kMPEGSingleChannel ? 1 : 2; }
  [[nodiscard]] int SubbandLimit() const { return subbandLimit_; }
  [[nodiscard]] int IntensityBound() const { return intensityBound_; }
  // The Layer II allocation table: 0..3 the MPEG-1 tables A..D, 4 LSF's.
  [[nodiscard]] int AllocationTable() const { return allocationTable_; }
  [[nodiscard]] int FrameSize() const { return frameSize_; }
  [[nodiscard]] int FrameDataSize() const { return frameSize_ - 4; }
  [[nodiscard]] int MainDataSize() const { return mainDataSize_; }
  [[nodiscard]] int SampleRate() const { return MPEGSampleRate(f_); }
  [[nodiscard]] int SamplesPerFrame() const;
  [[nodiscard]] uint16_t StoredChecksum() const { return storedChecksum_; }
  // The register started for the frame just read; null when it has none.
  [[nodiscard]] CMPEGCrc16* ChecksumRegister() { return f_.protection ? nullptr : &crc_; }
  [[nodiscard]] uint32_t Word() const { return word_; }
  // Padded frames counted up to each frame read (44.1 and 22.05 kHz).
  [[nodiscard]] const std::vector<uint32_t>& PaddingTable() const { return paddingTable_; }

 private:
  void Decode(uint32_t word);

  MPEGHeaderFields f_;
  uint32_t word_ = 0;
  int subbandLimit_ = 0;
  int intensityBound_ = 0;
  int allocationTable_ = 0;
  int frameSize_ = 0;
  int mainDataSize_ = 0;
  uint16_t storedChecksum_ = 0;
  CMPEGCrc16 crc_;
  std::vector<uint32_t> paddingTable_;
};
