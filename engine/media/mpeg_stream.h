// MPEG audio file reader: frame sync, the current frame's data and a bit
// reader over it, and seeking. Files are outside input: the frame buffer is
// bounded, bits past the frame's data read as zeros, and a first header only
// counts when another header follows at its frame size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

// The standard's CRC-16 (generator 0x8005, start 0xFFFF), fed bit by bit.
class CMPEGCrc16 {
 public:
  void Reset() { crc_ = 0xFFFF; }
  // Feeds the n low bits of value, most significant first.
  void AddBits(uint32_t value, int n);
  [[nodiscard]] uint16_t Checksum() const { return crc_; }

 private:
  uint16_t crc_ = 0xFFFF;
};

class CMPEGStream {
 public:
  // The largest frame's data after its header (Layer I 448 kbit/s at 32 kHz,
  // or Layer II 384 kbit/s at 32 kHz, with padding, rounded up to words).
  static constexpr size_t kFrameBufferBytes = 1732;

  CMPEGStream() = default;
  ~CMPEGStream();
  CMPEGStream(const CMPEGStream&) = delete;
  CMPEGStream& operator=(const CMPEGStream&) = delete;

  // Opens a file by its Windows-form path, read-only.
  [[nodiscard]] bool Open(const char* windowsPath);
  // Reads from memory the caller keeps alive (the fuzz target, benchmarks).
  [[nodiscard]] bool OpenMemory(const uint8_t* data, size_t size);
  // A second reader over the same open file (borrowed: not closed by it),
  // with the same buffer and positions.
  [[nodiscard]] std::unique_ptr<CMPEGStream> Borrow() const;
  void Close();
  [[nodiscard]] bool IsOpen() const { return file_ != nullptr || memory_ != nullptr; }

  // Finds the next header (a big-endian word). Not strict: any valid MPEG-1
  // or MPEG-2 LSF header (the first frame). Strict: it must repeat the first
  // frame's version and sampling frequency and be single channel exactly
  // when the first frame was.
  [[nodiscard]] bool FindSync(uint32_t& header, bool strict);
  // Reads the frame's data after its header; false when the file ends first
  // or the count does not fit the frame buffer.
  [[nodiscard]] bool ReadFrame(size_t bytes);
  // The next n (0..32) bits of the frame data; zeros past its end.
  [[nodiscard]] uint32_t ReadBits(int n);
  // Bits of frame data read so far.
  [[nodiscard]] size_t BitPosition() const { return bitPosition_; }
  [[nodiscard]] size_t FrameBytes() const { return frameBytes_; }
  [[nodiscard]] const uint8_t* FrameData() const { return frame_; }

  [[nodiscard]] int64_t GetFileSize() const { return size_; }
  [[nodiscard]] int64_t Position() const { return position_; }
  // Stands at byte offset; the next FindSync gives frame number `frame`.
  [[nodiscard]] bool SeekFixed(int64_t offset, int frame);
  [[nodiscard]] bool SeekPadded(int64_t offset, int frame);

  [[nodiscard]] int CurrentFrame() const { return currentFrame_; }
  [[nodiscard]] int HighestFrame() const { return highestFrame_; }
  [[nodiscard]] bool HasFirstHeader() const { return haveFirst_; }
  // The first frame's header: sync, version and sampling frequency bits
  // are matched by strict searches, and its mode.
  void SetFirstHeader(uint32_t header);

 private:
  [[nodiscard]] size_t ReadAt(int64_t offset, uint8_t* dst, size_t n);
  [[nodiscard]] bool HeaderFollows(int64_t offset, uint32_t header);
  void SkipTag();

  FILE* file_ = nullptr;
  bool borrowed_ = false;
  const uint8_t* memory_ = nullptr;
  int64_t size_ = 0;
  int64_t position_ = 0;
  int64_t dataStart_ = 0;  // after a leading tag
  // Read-ahead block of the file.
  std::vector<uint8_t> cache_;
  int64_t cacheStart_ = 0;
  size_t cacheBytes_ = 0;

  // The frame data, with four spare words of zeros for reads past the end.
  uint8_t frame_[kFrameBufferBytes + 16] = {};
  size_t frameBytes_ = 0;
  size_t bitPosition_ = 0;

  bool haveFirst_ = false;
  uint32_t firstHeader_ = 0;
  int currentFrame_ = -1;
  int highestFrame_ = -1;
};
