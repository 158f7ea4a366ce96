#include "engine/media/qzv_frames.h"

#include <theora/theora.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/compression.h"
#include "engine/media/video_player.h"

namespace {

constexpr uint32_t kBlockSide = 8;
constexpr uint32_t kBlockPixels = kBlockSide * kBlockSide;

uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

int Clamp255(int v) { return std::clamp(v, 0, 255); }

uint16_t To565(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
}

// BT.601 in 13-bit fixed point: each channel is
// clamp((kLuma * (Y - 16) + chroma terms) >> 13) over centred U and V.
constexpr int kLuma = 9535;
constexpr int kBlueU = 16531;
constexpr int kGreenU = 3203;
constexpr int kGreenV = 6660;
constexpr int kRedV = 13074;

struct Rgb {
  int red, green, blue;
};

inline Rgb YuvToRgb(int y, int u, int v) {
  const int luma = kLuma * (y - 16);
  const int cu = u - 128;
  const int cv = v - 128;
  return {Clamp255((luma + kRedV * cv) >> 13), Clamp255((luma - kGreenU * cu - kGreenV * cv) >> 13),
          Clamp255((luma + kBlueU * cu) >> 13)};
}

// Pixels [x, end) of one row: y at the row's luma, u and v at its chroma.
void RowTo565Scalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t x, uint32_t end,
                    uint16_t* out) {
  for (; x < end; ++x, ++out) {
    const Rgb c = YuvToRgb(y[x], u[x / 2], v[x / 2]);
    *out = To565(uint8_t(c.red), uint8_t(c.green), uint8_t(c.blue));
  }
}

void RowToBgrScalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t width, uint8_t* out) {
  for (uint32_t x = 0; x < width; ++x, out += 3) {
    const Rgb c = YuvToRgb(y[x], u[x / 2], v[x / 2]);
    out[0] = uint8_t(c.blue);
    out[1] = uint8_t(c.green);
    out[2] = uint8_t(c.red);
  }
}

#if defined(__SSE2__)
// Eight pixels from an even x. The products are exact: 16 x 16-bit halves
// joined to 32 bits, and pmaddwd for the two green terms; the sums before
// the shift are the scalar ones, so the pixels are too.
inline __m128i Eight565(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i luma8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y));
  const __m128i ys = _mm_sub_epi16(_mm_unpacklo_epi8(luma8, zero), _mm_set1_epi16(16));
  const __m128i k = _mm_set1_epi16(kLuma);
  const __m128i lumaLo = _mm_mullo_epi16(ys, k);
  const __m128i lumaHi = _mm_mulhi_epi16(ys, k);
  const __m128i luma0 = _mm_unpacklo_epi16(lumaLo, lumaHi);
  const __m128i luma1 = _mm_unpackhi_epi16(lumaLo, lumaHi);
  int32_t u4, v4;
  std::memcpy(&u4, u, 4);
  std::memcpy(&v4, v, 4);
  const __m128i c128 = _mm_set1_epi16(128);
  const __m128i cu = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(u4), zero), c128);
  const __m128i cv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v4), zero), c128);
  const __m128i kb = _mm_set1_epi16(kBlueU);
  const __m128i kr = _mm_set1_epi16(kRedV);
  const __m128i blue4 = _mm_unpacklo_epi16(_mm_mullo_epi16(cu, kb), _mm_mulhi_epi16(cu, kb));
  const __m128i red4 = _mm_unpacklo_epi16(_mm_mullo_epi16(cv, kr), _mm_mulhi_epi16(cv, kr));
  const __m128i green4 = _mm_madd_epi16(_mm_unpacklo_epi16(cu, cv), _mm_set1_epi32(int32_t(
                                                                      uint32_t(uint16_t(-kGreenV)) << 16 |
                                                                      uint16_t(-kGreenU))));
  auto channel = [&](__m128i c4) {
    const __m128i lo = _mm_srai_epi32(_mm_add_epi32(luma0, _mm_unpacklo_epi32(c4, c4)), 13);
    const __m128i hi = _mm_srai_epi32(_mm_add_epi32(luma1, _mm_unpackhi_epi32(c4, c4)), 13);
    return _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(lo, hi), zero), _mm_set1_epi16(255));
  };
  const __m128i red = _mm_slli_epi16(_mm_and_si128(channel(red4), _mm_set1_epi16(0xF8)), 8);
  const __m128i green = _mm_slli_epi16(_mm_and_si128(channel(green4), _mm_set1_epi16(0xFC)), 3);
  const __m128i blue = _mm_srli_epi16(channel(blue4), 3);
  return _mm_or_si128(_mm_or_si128(red, green), blue);
}
#endif

void RowTo565(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t x, uint32_t count, uint16_t* out) {
  const uint32_t end = x + count;
#if defined(__SSE2__)
  if (x % 2 != 0 && x < end) {
    RowTo565Scalar(y, u, v, x, x + 1, out++);
    ++x;
  }
  for (; end - x >= 8; x += 8, out += 8)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Eight565(y + x, u + x / 2, v + x / 2));
#endif
  RowTo565Scalar(y, u, v, x, end, out);
}

}  // namespace

// The legacy decoder, and the planes of the frame it decoded last while the
// picture holds that frame.
struct CQZVFrameDecoder::TheoraState {
  theora_info info;
  theora_comment comment;
  theora_state state;
  bool decoding = false;
  yuv_buffer planes{};
  bool planesHeld = false;

  TheoraState() {
    theora_info_init(&info);
    theora_comment_init(&comment);
    std::memset(&state, 0, sizeof state);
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
  pictureBehind_ = false;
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
  pictureBehind_ = false;
  if (theora_) theora_->planesHeld = false;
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
  // Only the planes are taken here: frames passed while catching up to the
  // one asked for are never converted.
  yuv_buffer yuv{};
  if (theora_decode_YUVout(&theora_->state, &yuv) != 0) return false;
  const uint32_t w16 = pitch_ / 3;
  const uint32_t h16 = static_cast<uint32_t>(picture_.size() / pitch_);
  if (!yuv.y || !yuv.u || !yuv.v || yuv.y_width != static_cast<int>(w16) || yuv.y_height != static_cast<int>(h16) ||
      yuv.uv_width != static_cast<int>(w16 / 2) || yuv.uv_height != static_cast<int>(h16 / 2))
    return false;
  theora_->planes = yuv;
  theora_->planesHeld = true;
  pictureBehind_ = true;
  return true;
}

const uint8_t* CQZVFrameDecoder::Picture() const {
  if (pictureBehind_) ConvertTheoraPicture();
  return picture_.data();
}

bool CQZVFrameDecoder::HasTheoraPlanes() const { return theora_ && theora_->planesHeld; }

void CQZVFrameDecoder::ConvertTheoraPicture() const {
  pictureBehind_ = false;
  const yuv_buffer& yuv = theora_->planes;
  const uint32_t w16 = pitch_ / 3;
  const uint32_t h16 = static_cast<uint32_t>(picture_.size() / pitch_);
  for (uint32_t row = 0; row < h16; ++row) {
    // Rows follow the decoder's own order and strides, whatever their sign.
    RowToBgrScalar(yuv.y + static_cast<ptrdiff_t>(row) * yuv.y_stride,
                   yuv.u + static_cast<ptrdiff_t>(row / 2) * yuv.uv_stride,
                   yuv.v + static_cast<ptrdiff_t>(row / 2) * yuv.uv_stride, w16, &picture_[size_t{row} * pitch_]);
  }
}

void CQZVFrameDecoder::TheoraRowTo565(uint32_t row, uint32_t x, uint32_t count, uint16_t* out) const {
  const yuv_buffer& yuv = theora_->planes;
  RowTo565(yuv.y + static_cast<ptrdiff_t>(row) * yuv.y_stride, yuv.u + static_cast<ptrdiff_t>(row / 2) * yuv.uv_stride,
           yuv.v + static_cast<ptrdiff_t>(row / 2) * yuv.uv_stride, x, count, out);
}

void CQZVFrameDecoder::ConvertTo565(const uint8_t* palette, uint16_t* dst, size_t dstPitch) const {
  if (picture_.empty()) return;
  if (HasTheoraPlanes()) {
    for (uint32_t row = 0; row < header_.height; ++row) TheoraRowTo565(row, 0, header_.width, dst + row * dstPitch);
    return;
  }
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
