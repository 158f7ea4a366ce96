/*
 * Opens a QZV container from a file or from memory and turns its header and tables into checked,
 * ready-to-use lists. Both ways in close whatever was open, set the byte source and its size, then
 * run the same Load; if that fails, they close again, so a half-filled object is not left behind.
 * Load finds each chunk with a fresh walk of the chain and rewrites table offsets from
 * DATA-relative to absolute, so a reader can pass an entry straight to ReadAt. The largest entry
 * sizes are gathered on the way, for sizing read buffers once.
 */
#include "engine/media/qzv_format.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "engine/media/video_player.h"
#include "platform/files.h"

namespace {

constexpr uint64_t kFirstChunk = kQZVMagicSize;
constexpr uint32_t kChunkHeaderSize = 8;

bool RateUsable(uint32_t rate) { return rate == 11025 || rate == 22050 || rate == 44100; }

}  // namespace

// The index bits are rrrgggbb, and each field is stretched so that its highest value gives 255.
// Index 174 is 101 011 10: red 5 * 255 / 7 = 182, green 3 * 255 / 7 = 109, blue 2 * 255 / 3 = 170.
void QZVDefaultPalette(uint8_t palette[kQZVPaletteSize]) {
  for (int i = 0; i < 256; ++i) {
    palette[i * 3] = static_cast<uint8_t>((i >> 5) * 255 / 7);
    palette[i * 3 + 1] = static_cast<uint8_t>(((i >> 2) & 7) * 255 / 7);
    palette[i * 3 + 2] = static_cast<uint8_t>((i & 3) * 255 / 3);
  }
}

int32_t CQZVFile::Open(const char* fileName, int wantVideo, int wantAudio) {
  Close();
  // The previous file is already closed here, so even a call that wants nothing ends with the
  // object closed.
  if (!wantVideo && !wantAudio) return kVideoNothingWanted;
  file_ = fileName ? HostOpenFile(fileName, "rb") : nullptr;
  if (!file_) return kVideoQZVNotOpened;
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    Close();
    return kVideoQZVReadFailed;
  }
  const long end = std::ftell(file_);
  if (end < 0) {
    Close();
    return kVideoQZVReadFailed;
  }
  // The end position becomes the bound for every later read and chunk walk; the file is not
  // measured again.
  size_ = static_cast<uint64_t>(end);
  const int32_t result = Load(wantVideo, wantAudio);
  if (result != 0) Close();
  return result;
}

int32_t CQZVFile::OpenMemory(const uint8_t* data, size_t size, int wantVideo, int wantAudio) {
  Close();
  if (!wantVideo && !wantAudio) return kVideoNothingWanted;
  // An empty span still counts as an open file that cannot be read.
  static const uint8_t kEmpty = 0;
  // IsOpen tests the pointer, so null data gets a stand-by address with size 0; the read of the
  // magic then fails with kVideoQZVReadFailed.
  memory_ = data ? data : &kEmpty;
  size_ = data ? size : 0;
  const int32_t result = Load(wantVideo, wantAudio);
  if (result != 0) Close();
  return result;
}

// Works on an object that was never opened as well. The palette goes back to the 3-3-2 one here,
// which is why Load only has to touch it for 8-bit video.
void CQZVFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
  memory_ = nullptr;
  size_ = 0;
  header_ = QZVHeader{};
  videoEnabled_ = soundEnabled_ = false;
  frames_.clear();
  frames_.shrink_to_fit();
  sound_.clear();
  sound_.shrink_to_fit();
  QZVDefaultPalette(palette_);
  hasPalette_ = false;
  videoHeaders_.clear();
  soundHeaders_.clear();
  largestFrame_ = largestSoundBlock_ = 0;
}

bool CQZVFile::ReadAt(uint64_t offset, void* dst, uint32_t size) {
  // Subtracting after the first test avoids offset + size, which could wrap for a huge offset and
  // pass as in range.
  if (offset > size_ || size > size_ - offset) return false;
  if (size == 0) return true;
  if (memory_) {
    std::memcpy(dst, memory_ + offset, size);
    return true;
  }
  // fseek takes a long, which is 32 bits on Windows, so an offset that does not fit is refused
  // instead of being cut to a wrong position.
  if (!file_ || offset > static_cast<uint64_t>(LONG_MAX)) return false;
  if (std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(dst, 1, size, file_) == size;
}

// Walks the chain from the start on each call. A chunk of 32 bytes at offset 13 has its data at 21
// and the next chunk at 53. The answer does not promise that the data fits in the file: callers
// check that with Holds or through ReadAt.
CQZVFile::Chunk CQZVFile::Find(const char id[4]) {
  uint64_t at = kFirstChunk;
  uint8_t head[kChunkHeaderSize];
  while (at <= size_ && size_ - at >= kChunkHeaderSize && ReadAt(at, head, kChunkHeaderSize)) {
    const uint32_t size = QZVRead32(head + 4);
    if (std::memcmp(head, id, 4) == 0) {
      Chunk chunk;
      chunk.data = at + kChunkHeaderSize;
      chunk.size = size;
      // The walk ends at the first match even when it is empty, so a later chunk with the same id
      // is not considered.
      chunk.present = size != 0;
      return chunk;
    }
    // The sum is made in 64 bits and grows by at least 8, so a size near 4 GB cannot wrap the
    // position back and loop forever.
    at += kChunkHeaderSize + uint64_t{size};
  }
  return Chunk{};
}

bool CQZVFile::Holds(const Chunk& chunk) const { return chunk.data <= size_ && chunk.size <= size_ - chunk.data; }

// Splits a chunk into three length-prefixed packets. Lengths 10, 20 and 30 need a chunk of exactly
// 3 * 4 + 60 = 72 bytes. On failure the list may hold the packets read so far; the Close after a
// failed Load clears them.
int32_t CQZVFile::ReadPackets(const Chunk& chunk, std::vector<QZVBytes>* packets) {
  packets->clear();
  if (!chunk.present) return kVideoQZVBadChunk;
  if (!Holds(chunk)) return kVideoQZVReadFailed;
  QZVBytes bytes;
  try {
    bytes.resize(chunk.size);
  } catch (const std::bad_alloc&) {
    return kVideoOutOfMemory;
  }
  if (!ReadAt(chunk.data, bytes.data(), chunk.size)) return kVideoQZVReadFailed;
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // The position stays at or below the size throughout, so these subtractions cannot wrap, and a
    // length is compared with what is really left.
    if (bytes.size() - at < 4) return kVideoQZVBadChunk;
    const uint32_t length = QZVRead32(&bytes[at]);
    at += 4;
    if (length > bytes.size() - at) return kVideoQZVBadChunk;
    packets->emplace_back(bytes.begin() + static_cast<ptrdiff_t>(at),
                          bytes.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  }
  return at == bytes.size() ? 0 : kVideoQZVBadChunk;
}

// Cheap header checks come before the table reads, and the enabled flags are set last for their
// stream. An error return may leave fields partly filled, so callers must close after it.
int32_t CQZVFile::Load(int wantVideo, int wantAudio) {
  uint8_t magic[kQZVMagicSize];
  if (!ReadAt(0, magic, kQZVMagicSize)) return kVideoQZVReadFailed;
  if (std::memcmp(magic, kQZVMagic, kQZVMagicSize) != 0) return kVideoQZVBadChunk;

  const Chunk fhdr = Find("FHDR");
  if (!fhdr.present || fhdr.size != kQZVHeaderSize) return kVideoQZVBadChunk;
  uint8_t h[kQZVHeaderSize];
  if (!ReadAt(fhdr.data, h, kQZVHeaderSize)) return kVideoQZVReadFailed;
  header_.frames = QZVRead32(h);
  header_.width = QZVRead16(h + 4);
  header_.height = QZVRead16(h + 6);
  header_.bitsPerPixel = QZVRead16(h + 8);
  header_.framesPerSecond = QZVRead16(h + 10);
  header_.videoCodec = QZVRead32(h + 12);
  header_.soundLength = QZVRead32(h + 16);
  header_.soundRate = QZVRead16(h + 20);
  header_.soundBits = h[22];
  header_.soundChannels = h[23];
  header_.soundCodec = QZVRead32(h + 24);

  try {
    if (wantVideo) {
      if (header_.frames == 0) return kVideoNoVideo;
      // Timing divides by the rate and the buffers are sized by the depth.
      if (header_.framesPerSecond == 0 || header_.width == 0 || header_.height == 0) return kVideoQZVBadChunk;
      const uint16_t bits = header_.bitsPerPixel;
      if (bits != 8 && bits != 16 && bits != 24) return kVideoQZVBadChunk;
      if (header_.videoCodec == kQZVVideoTheora && bits != 24) return kVideoQZVBadChunk;
      const Chunk vtbl = Find("VTBL");
      // The product is taken in 64 bits: 0x10000001 frames times 16 would wrap to 16 in 32 bits
      // and match a tiny table.
      if (!vtbl.present || vtbl.size != uint64_t{header_.frames} * kQZVFrameEntrySize) return kVideoQZVBadChunk;
      // Sizes come from the file: nothing is allocated for bytes it lacks.
      if (!Holds(vtbl)) return kVideoQZVReadFailed;
      QZVBytes table(vtbl.size);
      if (!ReadAt(vtbl.data, table.data(), vtbl.size)) return kVideoQZVReadFailed;
      frames_.resize(header_.frames);
      for (uint32_t i = 0; i < header_.frames; ++i) {
        const uint8_t* e = &table[size_t{i} * kQZVFrameEntrySize];
        frames_[i] = QZVFrameEntry{QZVRead32(e), QZVRead32(e + 4), QZVRead32(e + 8), QZVRead32(e + 12)};
      }
    }
    if (wantAudio) {
      if (header_.soundLength == 0) return kVideoNoSound;
      // The block count divides by the rate, and the streaming sample takes
      // only these rates, depths and channel counts.
      if (!RateUsable(header_.soundRate)) return kVideoQZVBadChunk;
      if (header_.soundBits != 8 && header_.soundBits != 16) return kVideoQZVBadChunk;
      if (header_.soundChannels != 1 && header_.soundChannels != 2) return kVideoQZVBadChunk;
      if (header_.soundCodec != kQZVAudioPCM && header_.soundCodec != kQZVAudioVorbis) return kVideoQZVBadChunk;
      // Rounds up, so a last part-second has its own block: 44101 samples at 44100 give (44101 +
      // 44099) / 44100 = 2 blocks, and ATBL must be 16 bytes.
      const uint64_t blocks = (uint64_t{header_.soundLength} + header_.soundRate - 1) / header_.soundRate;
      const Chunk atbl = Find("ATBL");
      if (!atbl.present || atbl.size != blocks * kQZVSoundEntrySize) return kVideoQZVBadChunk;
      if (!Holds(atbl)) return kVideoQZVReadFailed;
      QZVBytes table(atbl.size);
      if (!ReadAt(atbl.data, table.data(), atbl.size)) return kVideoQZVReadFailed;
      sound_.resize(blocks);
      for (size_t i = 0; i < blocks; ++i) {
        const uint8_t* e = &table[i * kQZVSoundEntrySize];
        sound_[i] = QZVSoundEntry{QZVRead32(e), QZVRead32(e + 4)};
      }
    }
    if (wantVideo && header_.bitsPerPixel == 8) {
      const Chunk vpal = Find("VPAL");
      if (!vpal.present || vpal.size != kQZVPaletteSize) return kVideoQZVBadChunk;
      // No Holds test is needed here, since the target is a fixed array and ReadAt checks the
      // range itself.
      if (!ReadAt(vpal.data, palette_, kQZVPaletteSize)) return kVideoQZVReadFailed;
      hasPalette_ = true;
    }

    const Chunk data = Find("DATA");
    if (!data.present) return kVideoQZVBadChunk;
    if (!Holds(data)) return kVideoQZVReadFailed;
    // Entries outside DATA would size the read buffers from lies.
    for (QZVFrameEntry& f : frames_) {
      // Both values were 32-bit in the file and are added in 64 bits, so the sum cannot wrap past
      // the test. This must run before the offset is rebased.
      if (f.offset + f.size > data.size) return kVideoQZVBadChunk;
      f.offset += data.data;
      largestFrame_ = std::max(largestFrame_, f.size);
    }
    for (QZVSoundEntry& s : sound_) {
      if (s.offset + s.size > data.size) return kVideoQZVBadChunk;
      s.offset += data.data;
      largestSoundBlock_ = std::max(largestSoundBlock_, s.size);
    }

    if (wantVideo) {
      const uint32_t codec = header_.videoCodec;
      if (codec != kQZVVideoZlib && codec != kQZVVideoLZW && codec != kQZVVideoTheora) return kVideoQZVUnknownCodec;
      if (codec == kQZVVideoTheora) {
        // An absent chunk comes back with present false, which ReadPackets answers with
        // kVideoQZVBadChunk.
        const int32_t packets = ReadPackets(Find("VHDR"), &videoHeaders_);
        if (packets != 0) return packets;
      }
      videoEnabled_ = true;
    }
    if (wantAudio) {
      if (header_.soundCodec == kQZVAudioVorbis) {
        const int32_t packets = ReadPackets(Find("AHDR"), &soundHeaders_);
        if (packets != 0) return packets;
      }
      soundEnabled_ = true;
    }
  } catch (const std::bad_alloc&) {
    return kVideoOutOfMemory;
  }
  return 0;
}
