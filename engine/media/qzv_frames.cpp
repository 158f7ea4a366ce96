#include "engine/media/qzv_frames.h"

#include <theora/theora.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/compression.h"
#include "engine/media/video_player.h"

namespace {

constexpr uint32_t kBlockSide = 8;
constexpr uint32_t kBlockPixels = kBlockSide * kBlockSide;

uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

uint16_t To565(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
}

}  // namespace

// The legacy decoder and the BT.601 tables, in 13-bit fixed point.
struct CQZVFrameDecoder::TheoraState {
  theora_info info;
  theora_comment comment;
  theora_state state;
  bool decoding = false;
  int y[256], ub[256], ug[256], vg[256], vr[256];

  TheoraState() {
    theora_info_init(&info);
    theora_comment_init(&comment);
    std::memset(&state, 0, sizeof state);
    for (int i = 0; i < 256; ++i) {
      y[i] = 9535 * (i - 16);
      ub[i] = 16531 * (i - 128);
      ug[i] = 3203 * (i - 128);
      vg[i] = 6660 * (i - 128);
      vr[i] = 13074 * (i - 128);
    }
  }
  ~TheoraState() {
    if (decoding) theora_clear(&state);
    theora_comment_clear(&comment);
    theora_info_clear(&info);
  }
};

CQZVFrameDecoder::CQZVFrameDecoder() = default;
CQZVFrameDecoder::~CQZVFrameDecoder() { Close(); }

void CQZVFrameDecoder::Close() {
  delete theora_;
  theora_ = nullptr;
  file_ = nullptr;
  header_ = QZVHeader{};
  lastDecoded_ = kQZVNoFrame;
  picture_ = {};
  read_ = {};
  unpack_ = {};
  pitch_ = bytesPerPixel_ = blocksAcross_ = blocks_ = bitmapBytes_ = 0;
}

int32_t CQZVFrameDecoder::Open(CQZVFile* file) {
  Close();
  if (!file || !file->VideoEnabled()) return kVideoNoVideo;
  file_ = file;
  header_ = file->Header();
  try {
    read_.resize(file->LargestFrame());
    if (header_.videoCodec == kQZVVideoZlib || header_.videoCodec == kQZVVideoLZW) {
      bytesPerPixel_ = header_.bitsPerPixel / 8u;
      const uint32_t w8 = RoundUp(header_.width, kBlockSide);
      const uint32_t h8 = RoundUp(header_.height, kBlockSide);
      pitch_ = w8 * bytesPerPixel_;
      picture_.assign(size_t{pitch_} * h8, 0);
      blocksAcross_ = w8 / kBlockSide;
      blocks_ = blocksAcross_ * (h8 / kBlockSide);
      bitmapBytes_ = blocks_ / 8;
      unpack_.assign(1 + size_t{bitmapBytes_} + size_t{blocks_} * kBlockPixels * bytesPerPixel_, 0);
      return 0;
    }
    if (header_.videoCodec != kQZVVideoTheora) {
      Close();
      return kVideoQZVUnknownCodec;
    }
    bytesPerPixel_ = 3;
    const uint32_t w16 = RoundUp(header_.width, 16);
    const uint32_t h16 = RoundUp(header_.height, 16);
    pitch_ = w16 * 3;
    picture_.assign(size_t{pitch_} * h16, 0);
    theora_ = new TheoraState;
  } catch (const std::bad_alloc&) {
    Close();
    return kVideoOutOfMemory;
  }
  const std::vector<QZVBytes>& headers = file->VideoHeaders();
  for (size_t i = 0; i < headers.size(); ++i) {
    ogg_packet packet{};
    packet.packet = const_cast<unsigned char*>(headers[i].data());
    packet.bytes = static_cast<long>(headers[i].size());
    packet.b_o_s = i == 0;
    if (theora_decode_header(&theora_->info, &theora_->comment, &packet) != 0) {
      Close();
      return kVideoQZVBadChunk;
    }
  }
  // The conversion reads W16 x H16 luma and quarter-size chroma planes.
  const theora_info& info = theora_->info;
  if (headers.size() != 3 || info.width != RoundUp(header_.width, 16) || info.height != RoundUp(header_.height, 16) ||
      info.pixelformat != OC_PF_420 || theora_decode_init(&theora_->state, &theora_->info) != 0) {
    Close();
    return kVideoQZVBadChunk;
  }
  theora_->decoding = true;
  return 0;
}

void CQZVFrameDecoder::Blacken() {
  std::fill(picture_.begin(), picture_.end(), uint8_t{0});
  lastDecoded_ = kQZVNoFrame;
}

bool CQZVFrameDecoder::DecodeVideoFrame(uint32_t frame) {
  if (!file_) return false;
  if (frame == lastDecoded_) return true;
  const std::vector<QZVFrameEntry>& frames = file_->Frames();
  if (frame >= frames.size()) {
    Blacken();
    return false;
  }
  uint32_t start = frame;
  while (start > 0 && !(frames[start].flags & kQZVKeyFrame)) --start;
  if (lastDecoded_ != kQZVNoFrame && lastDecoded_ < frame && start <= lastDecoded_) start = lastDecoded_ + 1;
  for (uint32_t f = start; f <= frame; ++f) {
    if (frames[f].size != 0 && !ApplyFrame(f)) {
      Blacken();
      return false;
    }
  }
  lastDecoded_ = frame;
  return true;
}

bool CQZVFrameDecoder::ApplyFrame(uint32_t frame) {
  const QZVFrameEntry& entry = file_->Frames()[frame];
  if (entry.size > read_.size() || !file_->ReadAt(entry.offset, read_.data(), entry.size)) return false;
  if (header_.videoCodec == kQZVVideoTheora) return ApplyTheoraFrame(entry.size);
  uint32_t length = static_cast<uint32_t>(unpack_.size());
  const int32_t unpacked = header_.videoCodec == kQZVVideoZlib
                               ? UncompressZlib(unpack_.data(), &length, read_.data(), entry.size)
                               : DecompressLZW(unpack_.data(), &length, read_.data(), entry.size);
  if (unpacked < 0) return false;
  return ApplyBlockFrame(static_cast<uint32_t>(unpacked));
}

bool CQZVFrameDecoder::ApplyBlockFrame(uint32_t unpacked) {
  if (unpacked < 1) return false;
  const uint8_t kind = unpack_[0];
  if (kind > 1) return false;
  const uint32_t blockRow = kBlockSide * bytesPerPixel_;
  const uint32_t blockBytes = kBlockSide * blockRow;
  size_t at = kind == 1 ? 1 + size_t{bitmapBytes_} : 1;
  if (at > unpacked) return false;
  const uint8_t* bitmap = &unpack_[1];
  for (uint32_t i = 0; i < blocks_; ++i) {
    if (kind == 1) {
      const size_t flagByte = 1 + size_t{i / 8};
      if (flagByte >= unpacked || !(bitmap[i / 8] >> (i % 8) & 1)) continue;
    }
    if (unpacked - at < blockBytes) return false;
    const uint32_t bx = i % blocksAcross_;
    const uint32_t by = i / blocksAcross_;
    uint8_t* dst = &picture_[size_t{by} * kBlockSide * pitch_ + size_t{bx} * blockRow];
    for (uint32_t row = 0; row < kBlockSide; ++row) {
      std::memcpy(dst + size_t{row} * pitch_, &unpack_[at], blockRow);
      at += blockRow;
    }
  }
  return true;
}

bool CQZVFrameDecoder::ApplyTheoraFrame(uint32_t size) {
  if (size < kQZVPacketHeaderSize) return false;
  const uint32_t bytes = QZVRead32(read_.data());
  if (bytes > size - kQZVPacketHeaderSize) return false;
  ogg_packet packet{};
  packet.packet = read_.data() + kQZVPacketHeaderSize;
  packet.bytes = static_cast<long>(bytes);
  packet.granulepos = QZVRead32(read_.data() + 4);
  packet.packetno = QZVRead32(read_.data() + 8);
  if (theora_decode_packetin(&theora_->state, &packet) != 0) return false;
  return ConvertTheoraPicture();
}

bool CQZVFrameDecoder::ConvertTheoraPicture() {
  yuv_buffer yuv{};
  if (theora_decode_YUVout(&theora_->state, &yuv) != 0) return false;
  const uint32_t w16 = pitch_ / 3;
  const uint32_t h16 = static_cast<uint32_t>(picture_.size() / pitch_);
  if (!yuv.y || !yuv.u || !yuv.v || yuv.y_width != static_cast<int>(w16) || yuv.y_height != static_cast<int>(h16) ||
      yuv.uv_width != static_cast<int>(w16 / 2) || yuv.uv_height != static_cast<int>(h16 / 2))
    return false;
  const TheoraState& t = *theora_;
  for (uint32_t row = 0; row < h16; ++row) {
    // Rows follow the decoder's own order and strides, whatever their sign.
    const unsigned char* y = yuv.y + static_cast<ptrdiff_t>(row) * yuv.y_stride;
    const unsigned char* u = yuv.u + static_cast<ptrdiff_t>(row / 2) * yuv.uv_stride;
    const unsigned char* v = yuv.v + static_cast<ptrdiff_t>(row / 2) * yuv.uv_stride;
    uint8_t* out = &picture_[size_t{row} * pitch_];
    for (uint32_t x = 0; x < w16; ++x) {
      const int luma = t.y[y[x]];
      const int cu = u[x / 2];
      const int cv = v[x / 2];
      out[x * 3] = Clamp255((luma + t.ub[cu]) >> 13);
      out[x * 3 + 1] = Clamp255((luma - t.ug[cu] - t.vg[cv]) >> 13);
      out[x * 3 + 2] = Clamp255((luma + t.vr[cv]) >> 13);
    }
  }
  return true;
}

void CQZVFrameDecoder::ConvertTo565(const uint8_t* palette, uint16_t* dst, size_t dstPitch) const {
  if (picture_.empty()) return;
  for (uint32_t row = 0; row < header_.height; ++row) {
    const uint8_t* src = &picture_[size_t{row} * pitch_];
    uint16_t* out = dst + row * dstPitch;
    for (uint32_t x = 0; x < header_.width; ++x) {
      switch (bytesPerPixel_) {
        case 1: {
          const uint8_t* rgb = palette + src[x] * 3;
          out[x] = To565(rgb[0], rgb[1], rgb[2]);
          break;
        }
        case 2:
          out[x] = QZVRead16(src + x * 2);
          break;
        default:
          out[x] = To565(src[x * 3 + 2], src[x * 3 + 1], src[x * 3]);
          break;
      }
    }
  }
}
