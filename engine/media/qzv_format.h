// The QZV container: the engine's own file of video frames and sound.
//
// Layout (little-endian): the 13-byte magic "Archivo QZV." 0x1A, then chunks
// of {4-character id, u32 size, size bytes} to the end of the file, in any
// order. A chunk is looked up by walking the chain from offset 13 and taking
// the first with its id; one of size 0 counts as absent; unknown ids are
// skipped. "FHDR" (32 bytes) is the header below, "VTBL" 16 bytes per frame
// {offset, size, sound position, flags (bit 0 key)}, "ATBL" 8 bytes per
// second of sound {offset, size}, "VPAL" 768 bytes {red, green, blue}, and
// "DATA" the frame data and sound blocks the tables address, counted from
// its first data byte. "VHDR" (Theora) and "AHDR" (Vorbis) hold exactly
// three packets of {u32 length, bytes}.
//
// Rules: Open answers 0 or a negative VideoPlayerError and leaves the file
// closed on failure. Beyond the format's own checks it refuses, with
// kVideoQZVBadChunk, what would make a reader divide by zero or overrun:
// video with 0 frames per second or a depth other than 8, 16 or 24 (24 for
// Theora), sound at a rate other than 11025, 22050 or 44100, with bits
// other than 8 or 16, channels other than 1 or 2 or a codec other than PCM
// and Vorbis, and table entries that lie outside "DATA". A chunk the file
// is too short to hold (DATA included) is a failed read. ReadAt is not
// safe to call from two threads at once: the player serialises it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

inline constexpr size_t kQZVMagicSize = 13;
inline constexpr uint8_t kQZVMagic[kQZVMagicSize] = {'A', 'r', 'c', 'h', 'i', 'v', 'o', ' ',
                                                     'Q', 'Z', 'V', '.', 0x1A};
inline constexpr uint32_t kQZVHeaderSize = 32;
inline constexpr uint32_t kQZVFrameEntrySize = 16;
inline constexpr uint32_t kQZVSoundEntrySize = 8;
inline constexpr uint32_t kQZVPaletteSize = 768;
inline constexpr uint32_t kQZVPacketHeaderSize = 12;  // {u32 bytes, u32 granule, u32 packet number}
inline constexpr uint32_t kQZVKeyFrame = 1;

enum QZVVideoCodec : uint32_t {
  kQZVVideoZlib = 1,
  kQZVVideoLZW = 2,
  kQZVVideoTheora = 3,
};

enum QZVAudioCodec : uint32_t {
  kQZVAudioPCM = 1,
  kQZVAudioVorbis = 2,
};

struct QZVHeader {
  uint32_t frames = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t bitsPerPixel = 0;
  uint16_t framesPerSecond = 0;
  uint32_t videoCodec = 0;
  uint32_t soundLength = 0;  // samples per channel
  uint16_t soundRate = 0;
  uint8_t soundBits = 0;
  uint8_t soundChannels = 0;
  uint32_t soundCodec = 0;
};

struct QZVFrameEntry {
  uint64_t offset = 0;  // absolute in the file once opened
  uint32_t size = 0;    // 0: the picture does not change
  uint32_t soundPosition = 0;
  uint32_t flags = 0;
};

struct QZVSoundEntry {
  uint64_t offset = 0;  // absolute in the file once opened
  uint32_t size = 0;
};

using QZVBytes = std::vector<uint8_t>;

class CQZVFile {
 public:
  CQZVFile() = default;
  ~CQZVFile() { Close(); }
  CQZVFile(const CQZVFile&) = delete;
  CQZVFile& operator=(const CQZVFile&) = delete;

  // A Windows-form path through the drive map.
  [[nodiscard]] int32_t Open(const char* fileName, int wantVideo, int wantAudio);
  // The same over bytes the caller keeps alive until Close.
  [[nodiscard]] int32_t OpenMemory(const uint8_t* data, size_t size, int wantVideo, int wantAudio);
  void Close();

  [[nodiscard]] bool IsOpen() const { return file_ || memory_; }
  // Reads exactly size bytes at an absolute offset.
  [[nodiscard]] bool ReadAt(uint64_t offset, void* dst, uint32_t size);

  const QZVHeader& Header() const { return header_; }
  bool VideoEnabled() const { return videoEnabled_; }
  bool SoundEnabled() const { return soundEnabled_; }
  const std::vector<QZVFrameEntry>& Frames() const { return frames_; }
  const std::vector<QZVSoundEntry>& SoundBlocks() const { return sound_; }
  // Only for 8-bit video; the 3-3-2 palette otherwise.
  const uint8_t* Palette() const { return palette_; }
  bool HasPalette() const { return hasPalette_; }
  // The three "VHDR" packets (Theora video) or "AHDR" packets (Vorbis sound)
  // when that video or sound is enabled; an absent chunk, or one the three
  // do not fill exactly, fails the open.
  const std::vector<QZVBytes>& VideoHeaders() const { return videoHeaders_; }
  const std::vector<QZVBytes>& SoundHeaders() const { return soundHeaders_; }
  uint32_t LargestFrame() const { return largestFrame_; }
  uint32_t LargestSoundBlock() const { return largestSoundBlock_; }

 private:
  struct Chunk {
    uint64_t data = 0;  // absolute offset of the first data byte
    uint32_t size = 0;
    bool present = false;
  };
  int32_t Load(int wantVideo, int wantAudio);
  Chunk Find(const char id[4]);
  bool Holds(const Chunk& chunk) const;
  int32_t ReadPackets(const Chunk& chunk, std::vector<QZVBytes>* packets);

  FILE* file_ = nullptr;
  const uint8_t* memory_ = nullptr;
  uint64_t size_ = 0;
  QZVHeader header_;
  bool videoEnabled_ = false;
  bool soundEnabled_ = false;
  std::vector<QZVFrameEntry> frames_;
  std::vector<QZVSoundEntry> sound_;
  uint8_t palette_[kQZVPaletteSize] = {};
  bool hasPalette_ = false;
  std::vector<QZVBytes> videoHeaders_;
  std::vector<QZVBytes> soundHeaders_;
  uint32_t largestFrame_ = 0;
  uint32_t largestSoundBlock_ = 0;
};

// Entry i of the 3-3-2 palette a player shows when no palette is loaded.
void QZVDefaultPalette(uint8_t palette[kQZVPaletteSize]);

// Little-endian fields of the format.
inline uint32_t QZVRead32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t QZVRead16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
