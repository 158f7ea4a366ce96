/*
 * Serves an MPEG audio stream from a file or a caller's memory block: it finds frame headers,
 * loads frame bodies and hands out their bits. Both sources go through one positioned read, so the
 * sync search, tag skipping and frame loading work alike on either. A caller runs FindSync, which
 * leaves the position just past the four header bytes, then ReadFrame for the bytes that follow,
 * then ReadBits on the buffered frame. Seeking moves only the position and frame counter, so a new
 * sync and frame load must come next.
 */
#include "engine/media/mpeg_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/media/mpeg_header.h"
#include "platform/files.h"

namespace {

constexpr size_t kCacheBytes = 64 * 1024;

// Headers of one stream agree on the sync, version and sampling frequency
// bits, and on being single channel or not.
bool SameStream(uint32_t a, uint32_t b) {
  constexpr uint32_t kFixedBits = 0xFFF80C00u;  // sync, version, sampling frequency
  const bool monoA = ((a >> 6) & 3u) == 3u;
  const bool monoB = ((b >> 6) & 3u) == 3u;
  return (a & kFixedBits) == (b & kFixedBits) && monoA == monoB;
}

}  // namespace

// Feeds the low n bits of value, highest first. The register's outgoing top bit is compared with
// each input bit, and the polynomial is applied only when they differ.
void CMPEGCrc16::AddBits(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    const bool bit = ((value >> i) & 1u) != 0;
    const bool top = (crc_ & 0x8000u) != 0;
    crc_ = static_cast<uint16_t>(crc_ << 1);
    if (bit != top) crc_ ^= 0x8005u;
  }
}

CMPEGStream::~CMPEGStream() { Close(); }

bool CMPEGStream::Open(const char* windowsPath) {
  Close();
  FILE* f = HostOpenFile(windowsPath, "rb");
  if (!f) return false;
  if (std::fseek(f, 0, SEEK_END) != 0) {
    std::fclose(f);
    return false;
  }
  const long end = std::ftell(f);
  if (end < 0) {
    std::fclose(f);
    return false;
  }
  file_ = f;
  size_ = end;
  cache_.resize(kCacheBytes);
  SkipTag();
  return true;
}

bool CMPEGStream::OpenMemory(const uint8_t* data, size_t size) {
  Close();
  if (!data && size) return false;
  // Gives an empty stream a non-null memory pointer, so it still counts as memory-backed.
  static const uint8_t kEmpty = 0;
  memory_ = data ? data : &kEmpty;
  size_ = static_cast<int64_t>(size);
  SkipTag();
  return true;
}

// The copy shares the file handle or memory but never closes it, so the owner must outlive it. It
// has its own cache and position, and every cache fill seeks first, so reads by the two may
// alternate.
std::unique_ptr<CMPEGStream> CMPEGStream::Borrow() const {
  auto copy = std::make_unique<CMPEGStream>();
  copy->file_ = file_;
  copy->borrowed_ = true;
  copy->memory_ = memory_;
  copy->size_ = size_;
  copy->position_ = position_;
  copy->dataStart_ = dataStart_;
  if (file_) copy->cache_.resize(kCacheBytes);
  std::memcpy(copy->frame_, frame_, sizeof(frame_));
  copy->frameBytes_ = frameBytes_;
  copy->bitPosition_ = bitPosition_;
  copy->haveFirst_ = haveFirst_;
  copy->firstHeader_ = firstHeader_;
  copy->currentFrame_ = currentFrame_;
  copy->highestFrame_ = highestFrame_;
  return copy;
}

void CMPEGStream::Close() {
  if (file_ && !borrowed_) std::fclose(file_);
  file_ = nullptr;
  memory_ = nullptr;
  borrowed_ = false;
  size_ = position_ = dataStart_ = 0;
  cacheBytes_ = 0;
  frameBytes_ = bitPosition_ = 0;
  haveFirst_ = false;
  currentFrame_ = highestFrame_ = -1;
}

// Returns the number of bytes copied, which is short at the end of the data or on a file error.
size_t CMPEGStream::ReadAt(int64_t offset, uint8_t* dst, size_t n) {
  if (offset < 0 || offset >= size_) return 0;
  n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), size_ - offset));
  if (memory_) {
    std::memcpy(dst, memory_ + offset, n);
    return n;
  }
  if (!file_) return 0;
  size_t done = 0;
  while (done < n) {
    const int64_t at = offset + static_cast<int64_t>(done);
    // A refill starts at the wanted byte, not at an aligned block. With 65536 bytes cached from 0,
    // a 4-byte read at 65534 takes two bytes, refills at 65536 and takes two more.
    if (at < cacheStart_ || at >= cacheStart_ + static_cast<int64_t>(cacheBytes_)) {
      cacheStart_ = at;
      cacheBytes_ = 0;
      if (std::fseek(file_, static_cast<long>(at), SEEK_SET) != 0) return done;
      cacheBytes_ = std::fread(cache_.data(), 1, cache_.size(), file_);
      if (cacheBytes_ == 0) return done;
    }
    const size_t from = static_cast<size_t>(at - cacheStart_);
    const size_t take = std::min(n - done, cacheBytes_ - from);
    std::memcpy(dst + done, cache_.data() + from, take);
    done += take;
  }
  return done;
}

// An ID3v2 tag before the first frame: "ID3", version, flags, a syncsafe
// size (and a footer when flagged). Album art in a tag is full of false sync.
void CMPEGStream::SkipTag() {
  uint8_t tag[10];
  dataStart_ = 0;
  if (ReadAt(0, tag, sizeof(tag)) != sizeof(tag) || std::memcmp(tag, "ID3", 3) != 0) return;
  if ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80u) return;
  // Each size byte carries seven bits: 0, 0, 2, 1 gives 2 * 128 + 1 = 257, and the 10-byte tag
  // header makes 267.
  int64_t bytes = (static_cast<int64_t>(tag[6]) << 21) | (tag[7] << 14) | (tag[8] << 7) | tag[9];
  bytes += 10;
  if (tag[5] & 0x10u) bytes += 10;
  dataStart_ = position_ = std::min(bytes, size_);
}

void CMPEGStream::SetFirstHeader(uint32_t header) {
  haveFirst_ = true;
  firstHeader_ = header;
}

bool CMPEGStream::HeaderFollows(int64_t offset, uint32_t header) {
  MPEGHeaderFields fields;
  if (!ParseMPEGHeader(header, fields)) return false;
  const int64_t next = offset + MPEGFrameSize(fields);
  // A frame ending exactly at the end of the data passes without a successor.
  if (next + 4 > size_) return next == size_;
  uint8_t b[4];
  if (ReadAt(next, b, 4) != 4) return false;
  const uint32_t word = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  MPEGHeaderFields nextFields;
  return ParseMPEGHeader(word, nextFields) && SameStream(word, header);
}

bool CMPEGStream::FindSync(uint32_t& header, bool strict) {
  // Until a first header is set there is nothing to compare with, so the search falls back to
  // checking the following header.
  strict = strict && haveFirst_;
  bool skipped = false;
  for (;;) {
    uint8_t b[4];
    if (ReadAt(position_, b, 4) != 4) return false;
    const uint32_t word = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    MPEGHeaderFields fields;
    bool ok = ParseMPEGHeader(word, fields);
    if (ok && strict) ok = SameStream(word, firstHeader_);
    // A first header, or one found after skipped bytes, must be followed
    // by another of its stream: a lone match inside data is noise.
    if (ok && (!strict || skipped)) ok = HeaderFollows(position_, word);
    if (ok) {
      header = word;
      position_ += 4;
      ++currentFrame_;
      highestFrame_ = std::max(highestFrame_, currentFrame_);
      return true;
    }
    ++position_;
    skipped = true;
  }
}

bool CMPEGStream::ReadFrame(size_t bytes) {
  frameBytes_ = 0;
  bitPosition_ = 0;
  if (bytes > kFrameBufferBytes) return false;
  if (ReadAt(position_, frame_, bytes) != bytes) return false;
  position_ += static_cast<int64_t>(bytes);
  frameBytes_ = bytes;
  // ReadBits always loads five bytes, so near the frame's end it runs past the data and must find
  // zeros there.
  std::memset(frame_ + bytes, 0, 16);
  return true;
}

uint32_t CMPEGStream::ReadBits(int n) {
  if (n <= 0) return 0;
  if (n > 32) n = 32;
  const size_t at = bitPosition_;
  bitPosition_ += static_cast<size_t>(n);
  if (at >= frameBytes_ * 8) return 0;
  const size_t byte = at >> 3;
  uint64_t v = 0;
  for (int i = 0; i < 5; ++i) v = (v << 8) | frame_[byte + static_cast<size_t>(i)];
  // Five bytes cover the worst case, 7 + 32 = 39 bits. For 12 bits at position 13, loading starts
  // at byte 1 and the shift is 40 - 5 - 12 = 23.
  v >>= (40 - static_cast<int>(at & 7) - n);
  return static_cast<uint32_t>(v & ((uint64_t{1} << n) - 1));
}

bool CMPEGStream::SeekFixed(int64_t offset, int frame) {
  offset += dataStart_;
  if (offset < 0 || offset > size_) return false;
  position_ = offset;
  // FindSync increments the counter, so the next header found gets the number frame.
  currentFrame_ = frame - 1;
  return true;
}

bool CMPEGStream::SeekPadded(int64_t offset, int frame) { return SeekFixed(offset, frame); }
