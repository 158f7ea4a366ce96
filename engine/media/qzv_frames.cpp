/*
 * Decodes the video frames of an opened QZV file and hands them out as stored pixels or as RGB565.
 * DecodeVideoFrame replays frames from a key frame, or from just after the last one decoded, up to
 * the one asked for. Zlib and LZW frames patch 8 x 8 blocks into the picture, while Theora frames
 * only leave their YUV planes held. Those planes are turned into BGR when Picture is called, or
 * straight into RGB565 by the rectangle conversion, which picks vector code by processor. Any
 * failed decode blackens the picture and forgets the position, so the next request starts again
 * from a key frame.
 */
#include "engine/media/qzv_frames.h"

#include <theora/theora.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// The wide paths need per-function target attributes and __builtin_cpu_supports, which GCC and
// Clang offer. This switch covers the AVX-512 path too.
#define QZV_AVX2 1
#endif

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/base/compression.h"
#include "engine/media/video_player.h"

namespace {

constexpr uint32_t kBlockSide = 8;
constexpr uint32_t kBlockPixels = kBlockSide * kBlockSide;

// Rounds up to a multiple: 321 to 8 is 328 / 8 * 8 = 328, and 321 to 16 is 336 / 16 * 16 = 336. A
// value that is already a multiple stays as it is.
uint32_t RoundUp(uint32_t v, uint32_t to) { return (v + to - 1) / to * to; }

// Low bits are dropped, not rounded: (255, 128, 0) gives 31 << 11 | 32 << 5 | 0 = 0xFC00. The
// vector code masks the same bits, so any change here must be made there too.
uint16_t To565(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
}

// BT.601 in 16-bit lanes with six fraction bits, as the vector code works:
// luma is Y * kLuma >> 8 (the high half of Y << 8 times kLuma), each chroma
// term the high half of its centred value << 8 times its factor, and a
// channel is clamp((luma + chroma + kBias) >> 6). Sums stay inside 16 bits
// but for blue, whose saturating add can only exceed 32767 where the clamp
// gives 255 anyway; so the scalar and vector pixels are the same.
constexpr int kLuma = 19071;   // 1.164 * 64 * 256
constexpr int kRedV = 26149;   // 1.596 * 64 * 256
constexpr int kGreenU = 6406;  // 0.391 * 64 * 256
constexpr int kGreenV = 13320; // 0.813 * 64 * 256
// The full factor would be about 33063, beyond the 32767 a signed 16-bit lane can hold, hence the
// half.
constexpr int kBlueU = 16531;  // 2.018 * 64 * 256 / 2: the product is doubled
// The first part is about -1192, and the half is 32 because the final shift drops six bits.
constexpr int kBias = -1160;   // -16 * 1.164 * 64, plus a half for rounding

// The shift rounds down, also below zero, as the signed high-half multiply of the vector code
// does: -1 with 6406 is -1639936 >> 16 = -26, not -25. A division here would make scalar and
// vector pixels differ.
inline int HighHalf(int centred, int factor) { return (centred * 256 * factor) >> 16; }

// Chroma terms with six fraction bits and the bias already added, so a pixel needs just one
// addition per channel.
struct Chroma {
  int red, green, blue;
};

inline Chroma ChromaTerms(uint8_t u, uint8_t v) {
  const int cu = int(u) - 128;
  const int cv = int(v) - 128;
  // Blue is doubled after the high half is taken, losing its lowest bit just as the vector code
  // does. For u = 129 that is 64 * 2 = 128, where the full product would give 129.
  return {HighHalf(cv, kRedV) + kBias, kBias - HighHalf(cu, kGreenU) - HighHalf(cv, kGreenV),
          HighHalf(cu, kBlueU) * 2 + kBias};
}

// Video black and white land on the ends of the range: y = 16 gives 1191 - 1160 = 31, shifted to
// 0, and y = 235 gives 17506 - 1160 = 16346, shifted to 255. Brighter or more coloured values rely
// on the clamp.
inline uint8_t Channel(int luma, int term) { return uint8_t(std::clamp((luma + term) >> 6, 0, 255)); }

inline int Luma(uint8_t y) { return (int(y) * kLuma) >> 8; }

inline uint16_t Pixel565(uint8_t y, const Chroma& c) {
  const int luma = Luma(y);
  return To565(Channel(luma, c.red), Channel(luma, c.green), Channel(luma, c.blue));
}

// Pixels [x, end) of one row: y at the row's luma, u and v at its chroma.
void RowTo565Scalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t x, uint32_t end,
                    uint16_t* out) {
  // The planes are indexed from the start of the row, but out points at the pixel for x. One
  // chroma sample serves two pixels, so x may be odd here.
  for (; x < end; ++x, ++out) *out = Pixel565(y[x], ChromaTerms(u[x / 2], v[x / 2]));
}

void RowToBgrScalar(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t width, uint8_t* out) {
  for (uint32_t x = 0; x < width; ++x, out += 3) {
    const Chroma c = ChromaTerms(u[x / 2], v[x / 2]);
    const int luma = Luma(y[x]);
    // Bytes go out as blue, green, red, the order in which ConvertTo565 reads 24-bit pixels back.
    out[0] = Channel(luma, c.blue);
    out[1] = Channel(luma, c.green);
    out[2] = Channel(luma, c.red);
  }
}

#if defined(__SSE2__)
// The chroma terms of eight chroma samples, each doubled out to the two
// pixels it covers: [0] for the first eight pixels, [1] for the next eight.
struct ChromaLanes {
  __m128i red[2], green[2], blue[2];
};

// Loads exactly eight bytes from each plane, so the caller must have sixteen pixels left and start
// at an even one.
inline ChromaLanes SixteenChroma(const uint8_t* u, const uint8_t* v) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi8(char(0x80));
  // (c - 128) << 8: the byte flipped to signed and put in the high half.
  const __m128i cu = _mm_unpacklo_epi8(zero, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), flip));
  const __m128i cv = _mm_unpacklo_epi8(zero, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), flip));
  const __m128i bias = _mm_set1_epi16(kBias);
  const __m128i red = _mm_add_epi16(_mm_mulhi_epi16(cv, _mm_set1_epi16(kRedV)), bias);
  const __m128i green = _mm_sub_epi16(
      bias, _mm_add_epi16(_mm_mulhi_epi16(cu, _mm_set1_epi16(kGreenU)), _mm_mulhi_epi16(cv, _mm_set1_epi16(kGreenV))));
  const __m128i blue = _mm_add_epi16(_mm_slli_epi16(_mm_mulhi_epi16(cu, _mm_set1_epi16(kBlueU)), 1), bias);
  // Unpacking a register with itself repeats each term: a, b, c, d becomes a, a, b, b, c, c, d, d,
  // matching two pixels per chroma sample.
  return {{_mm_unpacklo_epi16(red, red), _mm_unpackhi_epi16(red, red)},
          {_mm_unpacklo_epi16(green, green), _mm_unpackhi_epi16(green, green)},
          {_mm_unpacklo_epi16(blue, blue), _mm_unpackhi_epi16(blue, blue)}};
}

// Sixteen luma samples with their chroma into sixteen RGB565 pixels.
inline void Sixteen565(const uint8_t* y, const ChromaLanes& c, uint16_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  const __m128i k = _mm_set1_epi16(kLuma);
  // A zero byte below each luma byte makes Y << 8. That reaches 65280, so the multiply has to be
  // the unsigned one, unlike those for chroma.
  const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, luma), k);
  const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, luma), k);
  // The saturating add matters for bright blue: y = 255 and u = 255 give 18996 + 15240 = 34236,
  // held at 32767 and then packed to 255. A wrapping add would turn negative and pack to 0. The
  // unsigned pack does the clamping to 0..255.
  auto channel = [&](const __m128i (&term)[2]) {
    return _mm_packus_epi16(_mm_srai_epi16(_mm_adds_epi16(lo, term[0]), 6),
                            _mm_srai_epi16(_mm_adds_epi16(hi, term[1]), 6));
  };
  const __m128i red = channel(c.red);
  const __m128i green = channel(c.green);
  const __m128i blue = channel(c.blue);
  // The pixels' high bytes: red's top five bits and green's top three; the
  // low bytes: green's next three and blue's top five.
  const __m128i high = _mm_or_si128(_mm_and_si128(red, _mm_set1_epi8(char(0xF8))),
                                    _mm_and_si128(_mm_srli_epi16(green, 5), _mm_set1_epi8(0x07)));
  // SSE2 has no byte shifts, so the 16-bit shifts drag bits in from the neighbouring byte; the
  // masks remove them.
  const __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(green, 3), _mm_set1_epi8(char(0xE0))),
                                   _mm_and_si128(_mm_srli_epi16(blue, 3), _mm_set1_epi8(0x1F)));
  // Low byte first makes each pair a little-endian 16-bit pixel.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(low, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(low, high));
}
#endif

#if defined(QZV_AVX2)
// The same as Sixteen565 over 32 pixels, for processors that have AVX2 (the
// 128-bit halves unpack and pack each on their own, so the chroma is
// doubled out and the pixels stored in the halves' order). Returns the x it
// stopped at.
__attribute__((target("avx2"))) uint32_t Rows565Avx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                     const uint8_t* v, uint32_t x, uint32_t end, uint16_t* out0,
                                                     uint16_t* out1) {
  const __m256i zero = _mm256_setzero_si256();
  const __m128i flip = _mm_set1_epi8(char(0x80));
  const __m256i bias = _mm256_set1_epi16(kBias);
  const __m256i k = _mm256_set1_epi16(kLuma);
  // Needs x even and not above end, since the unsigned difference would otherwise wrap. With y1
  // null, out1 is neither advanced nor written.
  for (; end - x >= 32; x += 32, out0 += 32, out1 += y1 ? 32 : 0) {
    const __m256i cu = _mm256_slli_epi16(
        _mm256_cvtepu8_epi16(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x / 2)), flip)), 8);
    const __m256i cv = _mm256_slli_epi16(
        _mm256_cvtepu8_epi16(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x / 2)), flip)), 8);
    const __m256i red = _mm256_add_epi16(_mm256_mulhi_epi16(cv, _mm256_set1_epi16(kRedV)), bias);
    const __m256i green = _mm256_sub_epi16(bias, _mm256_add_epi16(_mm256_mulhi_epi16(cu, _mm256_set1_epi16(kGreenU)),
                                                                  _mm256_mulhi_epi16(cv, _mm256_set1_epi16(kGreenV))));
    const __m256i blue = _mm256_add_epi16(_mm256_slli_epi16(_mm256_mulhi_epi16(cu, _mm256_set1_epi16(kBlueU)), 1), bias);
    // Each unpack works inside its half, so the first of a pair covers pixels 0-7 and 16-23, the
    // second 8-15 and 24-31. Luma is split the same way below, so terms and luma line up.
    const __m256i terms[3][2] = {{_mm256_unpacklo_epi16(red, red), _mm256_unpackhi_epi16(red, red)},
                                 {_mm256_unpacklo_epi16(green, green), _mm256_unpackhi_epi16(green, green)},
                                 {_mm256_unpacklo_epi16(blue, blue), _mm256_unpackhi_epi16(blue, blue)}};
    // The chroma terms are worked out once and used for both rows, which is the gain from taking
    // rows in pairs.
    for (int r = 0; r < (y1 ? 2 : 1); ++r) {
      const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>((r ? y1 : y0) + x));
      const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, luma), k);
      const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, luma), k);
      __m256i c[3];
      for (int i = 0; i < 3; ++i)
        c[i] = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(lo, terms[i][0]), 6),
                                   _mm256_srai_epi16(_mm256_adds_epi16(hi, terms[i][1]), 6));
      const __m256i high = _mm256_or_si256(_mm256_and_si256(c[0], _mm256_set1_epi8(char(0xF8))),
                                           _mm256_and_si256(_mm256_srli_epi16(c[1], 5), _mm256_set1_epi8(0x07)));
      const __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(c[1], 3), _mm256_set1_epi8(char(0xE0))),
                                          _mm256_and_si256(_mm256_srli_epi16(c[2], 3), _mm256_set1_epi8(0x1F)));
      const __m256i first = _mm256_unpacklo_epi8(low, high);
      const __m256i second = _mm256_unpackhi_epi8(low, high);
      uint16_t* out = r ? out1 : out0;
      // The first register holds pixels 0-7 and 16-23, the second 8-15 and 24-31. Selector 0x20
      // joins the two low halves into pixels 0-15, and 0x31 the two high halves into 16-31.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_permute2x128_si256(first, second, 0x31));
    }
  }
  return x;
}

// The processor is asked once and the answer kept. Calling the AVX2 function without this test
// would stop the program on an illegal instruction where AVX2 is lacking.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// The same over 64 pixels where the processor has AVX-512 (byte and word
// instructions); its four 128-bit quarters unpack and pack each on their
// own, as the AVX2 halves do, and a quadword permute puts them in order.
__attribute__((target("avx512f,avx512bw"))) uint32_t Rows565Avx512(const uint8_t* y0, const uint8_t* y1,
                                                                   const uint8_t* u, const uint8_t* v, uint32_t x,
                                                                   uint32_t end, uint16_t* out0, uint16_t* out1) {
  const __m512i zero = _mm512_setzero_si512();
  const __m256i flip = _mm256_set1_epi8(char(0x80));
  const __m512i bias = _mm512_set1_epi16(kBias);
  const __m512i k = _mm512_set1_epi16(kLuma);
  // Indices 0-7 pick quadwords of the first register and 8-15 those of the second; one quarter is
  // two quadwords, or eight pixels. Pairs 0,1 then 8,9 then 2,3 then 10,11 therefore give pixels
  // 0-7, 8-15, 16-23 and 24-31. The other table does the same for pixels 32-63.
  const __m512i firstHalf = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i secondHalf = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  for (; end - x >= 64; x += 64, out0 += 64, out1 += y1 ? 64 : 0) {
    const __m512i cu = _mm512_slli_epi16(
        _mm512_cvtepu8_epi16(_mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x / 2)), flip)),
        8);
    const __m512i cv = _mm512_slli_epi16(
        _mm512_cvtepu8_epi16(_mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x / 2)), flip)),
        8);
    const __m512i red = _mm512_add_epi16(_mm512_mulhi_epi16(cv, _mm512_set1_epi16(kRedV)), bias);
    const __m512i green = _mm512_sub_epi16(bias, _mm512_add_epi16(_mm512_mulhi_epi16(cu, _mm512_set1_epi16(kGreenU)),
                                                                  _mm512_mulhi_epi16(cv, _mm512_set1_epi16(kGreenV))));
    const __m512i blue = _mm512_add_epi16(_mm512_slli_epi16(_mm512_mulhi_epi16(cu, _mm512_set1_epi16(kBlueU)), 1), bias);
    const __m512i terms[3][2] = {{_mm512_unpacklo_epi16(red, red), _mm512_unpackhi_epi16(red, red)},
                                 {_mm512_unpacklo_epi16(green, green), _mm512_unpackhi_epi16(green, green)},
                                 {_mm512_unpacklo_epi16(blue, blue), _mm512_unpackhi_epi16(blue, blue)}};
    for (int r = 0; r < (y1 ? 2 : 1); ++r) {
      const __m512i luma = _mm512_loadu_si512((r ? y1 : y0) + x);
      const __m512i lo = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, luma), k);
      const __m512i hi = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, luma), k);
      __m512i c[3];
      for (int i = 0; i < 3; ++i)
        c[i] = _mm512_packus_epi16(_mm512_srai_epi16(_mm512_adds_epi16(lo, terms[i][0]), 6),
                                   _mm512_srai_epi16(_mm512_adds_epi16(hi, terms[i][1]), 6));
      // Bytes from the first source where the mask has its bits, else from
      // the second (0xCA: mask ? b : c).
      const __m512i high = _mm512_ternarylogic_epi32(_mm512_set1_epi8(char(0xF8)), c[0], _mm512_srli_epi16(c[1], 5), 0xCA);
      const __m512i low = _mm512_ternarylogic_epi32(_mm512_set1_epi8(char(0xE0)), _mm512_slli_epi16(c[1], 3),
                                                    _mm512_srli_epi16(c[2], 3), 0xCA);
      const __m512i first = _mm512_unpacklo_epi8(low, high);
      const __m512i second = _mm512_unpackhi_epi8(low, high);
      uint16_t* out = r ? out1 : out0;
      _mm512_storeu_si512(out, _mm512_permutex2var_epi64(first, firstHalf, second));
      _mm512_storeu_si512(out + 32, _mm512_permutex2var_epi64(first, secondHalf, second));
    }
  }
  return x;
}

bool HasAvx512() {
  // Both features are tested because the function is built for both: the byte and word operations
  // come from the BW part.
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}
#endif

// Pixels [x, x + count) of one or two rows that share their chroma row
// (y1 null for one): 64, 32 or sixteen at a time from an even x, the ends
// one by one.
void RowsTo565(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint32_t x, uint32_t count,
               uint16_t* out0, uint16_t* out1) {
  const uint32_t end = x + count;
  // An odd start is used up by one scalar pixel, because the vector code doubles each chroma
  // sample from an even pixel on. With x = 5 and count = 40, pixel 5 goes alone, an AVX2 step
  // takes 6-37, and 38-44 are left for the scalar tail.
  uint32_t head = x % 2 != 0 && x < end ? x + 1 : x;
  RowTo565Scalar(y0, u, v, x, head, out0);
  if (y1) RowTo565Scalar(y1, u, v, x, head, out1);
  x = head;
#if defined(QZV_AVX2)
  // As x moves on, x + count - end is the number of pixels already written: at x = 38 in a run of
  // 40 from 5 it is 38 + 40 - 45 = 33. Each stage returns where it stopped, so the narrower ones
  // continue from there.
  if (HasAvx512())
    x = Rows565Avx512(y0, y1, u, v, x, end, out0 + (x + count - end), y1 ? out1 + (x + count - end) : nullptr);
  if (HasAvx2()) x = Rows565Avx2(y0, y1, u, v, x, end, out0 + (x + count - end), y1 ? out1 + (x + count - end) : nullptr);
#endif
#if defined(__SSE2__)
  for (; end - x >= 16; x += 16) {
    const ChromaLanes c = SixteenChroma(u + x / 2, v + x / 2);
    Sixteen565(y0 + x, c, out0 + (x + count - end));
    if (y1) Sixteen565(y1 + x, c, out1 + (x + count - end));
  }
#endif
  // Takes what is left below sixteen pixels, or the whole run where no vector code is built in.
  RowTo565Scalar(y0, u, v, x, end, out0 + (x + count - end));
  if (y1) RowTo565Scalar(y1, u, v, x, end, out1 + (x + count - end));
}

}  // namespace

// The legacy decoder, and the planes of the frame it decoded last while the
// picture holds that frame.
struct CQZVFrameDecoder::TheoraState {
  theora_info info;
  theora_comment comment;
  theora_state state;
  // Set once theora_decode_init has succeeded, so the destructor does not clear a state that was
  // never set up.
  bool decoding = false;
  // Holds pointers into the decoder's own memory, not a copy of the frame; they must not be used
  // after the state is cleared.
  yuv_buffer planes{};
  bool planesHeld = false;

  TheoraState() {
    theora_info_init(&info);
    theora_comment_init(&comment);
    std::memset(&state, 0, sizeof state);
  }
  ~TheoraState() {
    // The state refers to info, so it is cleared before info is.
    if (decoding) theora_clear(&state);
    theora_comment_clear(&comment);
    theora_info_clear(&info);
  }
};

CQZVFrameDecoder::CQZVFrameDecoder() = default;
CQZVFrameDecoder::~CQZVFrameDecoder() { Close(); }

// Also run by Open and the destructor, and harmless on a decoder that was never opened. The held
// planes go together with the Theora state, so pictureBehind_ must be dropped with them.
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

// Keeps the file pointer without owning it, so the file must stay open as long as frames are
// decoded. A failure after this point closes the decoder again.
int32_t CQZVFrameDecoder::Open(CQZVFile* file) {
  Close();
  if (!file || !file->VideoEnabled()) return kVideoNoVideo;
  file_ = file;
  header_ = file->Header();
  try {
    // One buffer fits any frame in the table, so no allocation is needed per frame.
    read_.resize(file->LargestFrame());
    if (header_.videoCodec == kQZVVideoZlib || header_.videoCodec == kQZVVideoLZW) {
      bytesPerPixel_ = header_.bitsPerPixel / 8u;
      // The picture is padded to whole blocks so that edge blocks can be copied without clipping.
      // At 320 x 240 and 16 bits the pitch is 640, there are 40 * 30 = 1200 blocks and 150 bitmap
      // bytes, and the unpack buffer is 1 + 150 + 1200 * 128 = 153751 bytes.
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
    // Theora codes whole 16 x 16 macroblocks, so the picture is padded to that size.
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
    // ogg_packet has a non-const data pointer, hence the cast. The packets go in the order stored,
    // and the first is marked as the beginning of the stream.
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
  // The stream's own size must match the padded container size: a width of 321 needs 336 here. The
  // decoder is initialised last in the chain, so it starts only when every other test has passed.
  if (headers.size() != 3 || info.width != RoundUp(header_.width, 16) || info.height != RoundUp(header_.height, 16) ||
      info.pixelformat != OC_PF_420 || theora_decode_init(&theora_->state, &theora_->info) != 0) {
    Close();
    return kVideoQZVBadChunk;
  }
  theora_->decoding = true;
  return 0;
}

// Dropping the planes makes conversions read the zeroed picture instead of an old frame, and
// clearing pictureBehind_ stops Picture from overwriting it. For 8-bit video zero is a palette
// index, so what is shown depends on entry 0.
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
  // Searches back to the nearest key frame; frame 0 serves as a start even without the flag.
  uint32_t start = frame;
  while (start > 0 && !(frames[start].flags & kQZVKeyFrame)) --start;
  // Going forward, the work already done is kept if no later key frame saves more. With keys at 0,
  // 10 and 20 and frame 12 decoded last, asking for 15 decodes 13 to 15, asking for 25 starts at
  // 20, and asking for 8 goes back to 0.
  if (lastDecoded_ != kQZVNoFrame && lastDecoded_ < frame && start <= lastDecoded_) start = lastDecoded_ + 1;
  for (uint32_t f = start; f <= frame; ++f) {
    // An entry of size 0 leaves the picture as it was and is passed over without a read.
    if (frames[f].size != 0 && !ApplyFrame(f)) {
      Blacken();
      return false;
    }
  }
  // Recorded only after the whole run succeeded, because each later request builds on this
  // picture.
  lastDecoded_ = frame;
  return true;
}

bool CQZVFrameDecoder::ApplyFrame(uint32_t frame) {
  const QZVFrameEntry& entry = file_->Frames()[frame];
  if (entry.size > read_.size() || !file_->ReadAt(entry.offset, read_.data(), entry.size)) return false;
  if (header_.videoCodec == kQZVVideoTheora) return ApplyTheoraFrame(entry.size);
  // Carries the capacity of the unpack buffer into the call. A negative result means failure, and
  // any other is taken as the number of bytes unpacked.
  uint32_t length = static_cast<uint32_t>(unpack_.size());
  const int32_t unpacked = header_.videoCodec == kQZVVideoZlib
                               ? UncompressZlib(unpack_.data(), &length, read_.data(), entry.size)
                               : DecompressLZW(unpack_.data(), &length, read_.data(), entry.size);
  if (unpacked < 0) return false;
  return ApplyBlockFrame(static_cast<uint32_t>(unpacked));
}

// The first byte tells the layout: 0 means every block follows, 1 means a bitmap comes first and
// then just the blocks whose bit is set. Unset blocks keep the pixels of the earlier frame, which
// is why frames must be applied in order.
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
    // The position never passes the unpacked length, so the subtraction cannot wrap. Data that
    // ends early may leave some blocks already changed; DecodeVideoFrame then blackens the
    // picture.
    if (unpacked - at < blockBytes) return false;
    const uint32_t bx = i % blocksAcross_;
    const uint32_t by = i / blocksAcross_;
    // With 40 blocks across at 16 bits and a pitch of 640, block 45 is column 5 of block row 1, at
    // byte 1 * 8 * 640 + 5 * 16 = 5200.
    uint8_t* dst = &picture_[size_t{by} * kBlockSide * pitch_ + size_t{bx} * blockRow];
    for (uint32_t row = 0; row < kBlockSide; ++row) {
      // The block's rows lie back to back in the unpacked data but one pitch apart in the picture.
      std::memcpy(dst + size_t{row} * pitch_, &unpack_[at], blockRow);
      at += blockRow;
    }
  }
  return true;
}

bool CQZVFrameDecoder::ApplyTheoraFrame(uint32_t size) {
  if (size < kQZVPacketHeaderSize) return false;
  const uint32_t bytes = QZVRead32(read_.data());
  // The size was checked to cover the 12-byte header, so this cannot wrap. Bytes after the packet
  // are ignored.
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
  // The conversions index the planes without further checks, so missing planes or other sizes are
  // refused here.
  if (!yuv.y || !yuv.u || !yuv.v || yuv.y_width != static_cast<int>(w16) || yuv.y_height != static_cast<int>(h16) ||
      yuv.uv_width != static_cast<int>(w16 / 2) || yuv.uv_height != static_cast<int>(h16 / 2))
    return false;
  theora_->planes = yuv;
  theora_->planesHeld = true;
  // Marks the BGR picture as out of date; the next Picture call brings it up to date.
  pictureBehind_ = true;
  return true;
}

// Though const, the first call after a Theora decode writes the picture, so two threads must not
// make it at once. The pointer shows padded rows, wider than the video where its width is not a
// multiple of the block size.
const uint8_t* CQZVFrameDecoder::Picture() const {
  if (pictureBehind_) ConvertTheoraPicture();
  return picture_.data();
}

// Stays true after Picture has converted the frame. TheoraRowTo565 and TheoraRectTo565 use the
// planes without a test, so callers must ask this first.
bool CQZVFrameDecoder::HasTheoraPlanes() const { return theora_ && theora_->planesHeld; }

void CQZVFrameDecoder::ConvertTheoraPicture() const {
  pictureBehind_ = false;
  const yuv_buffer& yuv = theora_->planes;
  const uint32_t w16 = pitch_ / 3;
  const uint32_t h16 = static_cast<uint32_t>(picture_.size() / pitch_);
  // Converts the padded area too, not just the visible part. Each chroma row serves two luma rows,
  // hence row / 2 below.
  for (uint32_t row = 0; row < h16; ++row) {
    // Rows follow the decoder's own order and strides, whatever their sign.
    RowToBgrScalar(yuv.y + static_cast<ptrdiff_t>(row) * yuv.y_stride,
                   yuv.u + static_cast<ptrdiff_t>(row / 2) * yuv.uv_stride,
                   yuv.v + static_cast<ptrdiff_t>(row / 2) * yuv.uv_stride, w16, &picture_[size_t{row} * pitch_]);
  }
}

void CQZVFrameDecoder::TheoraRowTo565(uint32_t row, uint32_t x, uint32_t count, uint16_t* out) const {
  // A pitch of 0 will do, since a height of 1 can never form a pair of rows.
  TheoraRectTo565(x, row, count, 1, out, 0);
}

void CQZVFrameDecoder::TheoraRectTo565(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint16_t* dst,
                                       size_t dstPitch) const {
  const yuv_buffer& yuv = theora_->planes;
  // Rows follow the decoder's own order and strides, whatever their sign.
  auto luma = [&](uint32_t row) { return yuv.y + static_cast<ptrdiff_t>(row) * yuv.y_stride; };
  auto chroma = [&](const uint8_t* plane, uint32_t row) {
    return plane + static_cast<ptrdiff_t>(row / 2) * yuv.uv_stride;
  };
  // dstPitch counts 16-bit pixels, not bytes, and dst is the top left of the rectangle. With y = 3
  // and height = 4, row 3 goes alone, 4 and 5 as a pair, and 6 alone.
  const uint32_t end = y + height;
  for (uint32_t row = y; row < end;) {
    // Two rows at a time from an even row: they share one chroma row.
    const bool pair = row % 2 == 0 && end - row >= 2;
    uint16_t* out = dst + (row - y) * dstPitch;
    RowsTo565(luma(row), pair ? luma(row + 1) : nullptr, chroma(yuv.u, row), chroma(yuv.v, row), x, width, out,
              pair ? out + dstPitch : nullptr);
    row += pair ? 2 : 1;
  }
}

void CQZVFrameDecoder::ConvertTo565(const uint8_t* palette, uint16_t* dst, size_t dstPitch) const {
  // Before a successful Open there is no picture, and dst is left untouched.
  if (picture_.empty()) return;
  // Going straight from the planes skips the BGR picture. After Blacken no planes are held, so a
  // Theora video falls through to the loop and its zeroed 24-bit pixels.
  if (HasTheoraPlanes()) {
    TheoraRectTo565(0, 0, header_.width, header_.height, dst, dstPitch);
    return;
  }
  for (uint32_t row = 0; row < header_.height; ++row) {
    const uint8_t* src = &picture_[size_t{row} * pitch_];
    uint16_t* out = dst + row * dstPitch;
    for (uint32_t x = 0; x < header_.width; ++x) {
      switch (bytesPerPixel_) {
        case 1: {
          // The palette is read for 8-bit video alone; each index selects three bytes, red first.
          const uint8_t* rgb = palette + src[x] * 3;
          out[x] = To565(rgb[0], rgb[1], rgb[2]);
          break;
        }
        case 2:
          // Two-byte pixels are passed on with no change to their bits, just read as
          // little-endian.
          out[x] = QZVRead16(src + x * 2);
          break;
        default:
          out[x] = To565(src[x * 3 + 2], src[x * 3 + 1], src[x * 3]);
          break;
      }
    }
  }
}
