// Row converters for the video file facility's hot paths: packed 24- and
// 32-bit rows into RGB565 or XRGB, and planar YUV rows into XRGB or RGB565.
// Each works in one pass, eight to sixteen pixels at a time with SSE2 (byte
// shuffles where the processor has SSSE3 or AVX-512's byte permutes, 32 or
// 64 YUV pixels with AVX2 or AVX-512, chosen at run time), the ends (and
// machines without SSE2) through scalar code giving the same pixels.
#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VFW_X86_TARGETS 1
#endif

#include "vfw_internal.h"

namespace {

inline uint16_t Pack565(uint32_t r, uint32_t g, uint32_t b) { return uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3); }

// BT.601 with six fraction bits in 16-bit lanes, as the vector code works:
// luma is the high half of (Y << 8) times its factor, each chroma term the
// high half of (C - 128) << 8 times its factor, and a channel is
// clamp((luma + chroma + bias) >> 6). Video range doubles the blue product
// (its factor does not fit 15 bits); full range (the JPEG formats) does not.
struct YuvFactors {
  int luma, redV, greenU, greenV, blueU, blueDoubling, bias;
};
constexpr YuvFactors kVideoRange{19071, 26149, 6406, 13320, 16531, 1, -1160};
constexpr YuvFactors kFullRange{16384, 22970, 5638, 11700, 29033, 0, 32};

inline int HighHalf(int centred, int factor) { return (centred * 256 * factor) >> 16; }

inline uint32_t ChannelOf(int luma, int term) { return uint32_t(std::clamp((luma + term) >> 6, 0, 255)); }

inline uint32_t YuvPixel(uint8_t y, uint8_t u, uint8_t v, const YuvFactors& k) {
  const int cu = int(u) - 128, cv = int(v) - 128;
  const int luma = (int(y) * k.luma) >> 8;
  return ChannelOf(luma, HighHalf(cv, k.redV) + k.bias) << 16 |
         ChannelOf(luma, k.bias - HighHalf(cu, k.greenU) - HighHalf(cv, k.greenV)) << 8 |
         ChannelOf(luma, (HighHalf(cu, k.blueU) << k.blueDoubling) + k.bias);
}

#if defined(__SSE2__)
// Four packed 24-bit pixels (twelve bytes, sixteen read) spread to one a
// 32-bit lane, the fourth byte of each lane clear.
inline __m128i Spread24(const uint8_t* s) {
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i lane = _mm_set_epi32(0, 0, 0, 0x00FFFFFF);
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(a, lane), _mm_and_si128(_mm_slli_si128(a, 1), _mm_slli_si128(lane, 4))),
                      _mm_or_si128(_mm_and_si128(_mm_slli_si128(a, 2), _mm_slli_si128(lane, 8)),
                                   _mm_and_si128(_mm_slli_si128(a, 3), _mm_slli_si128(lane, 12))));
}

// Four XRGB lanes to RGB565 in the lanes' low halves, sign-extended so that
// a signed pack keeps them.
inline __m128i Lanes565(__m128i v) {
  const __m128i p = _mm_or_si128(
      _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 8), _mm_set1_epi32(0xF800)),
                   _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(0x07E0))),
      _mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x001F)));
  return _mm_srai_epi32(_mm_slli_epi32(p, 16), 16);
}

// Sixteen pixels' red, green and blue bytes; with halfChroma eight chroma
// samples each serve two pixels, else sixteen serve one each.
struct Bytes16 {
  __m128i red, green, blue;
};

template <bool kFull>
inline Bytes16 YuvSixteen(const uint8_t* y, const uint8_t* u, const uint8_t* v, bool halfChroma) {
  constexpr YuvFactors k = kFull ? kFullRange : kVideoRange;
  const __m128i zero = _mm_setzero_si128();
  const __m128i flip = _mm_set1_epi8(char(0x80));
  const __m128i bias = _mm_set1_epi16(short(k.bias));
  const __m128i luma8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  const __m128i lumaLo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, luma8), _mm_set1_epi16(short(k.luma)));
  const __m128i lumaHi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, luma8), _mm_set1_epi16(short(k.luma)));
  // Chroma for pixels 0-7 and 8-15: eight samples doubled, or sixteen.
  __m128i cu[2], cv[2];
  if (halfChroma) {
    const __m128i u8 = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), flip);
    const __m128i v8 = _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), flip);
    const __m128i u16 = _mm_unpacklo_epi8(zero, u8), v16 = _mm_unpacklo_epi8(zero, v8);
    cu[0] = _mm_unpacklo_epi16(u16, u16);
    cu[1] = _mm_unpackhi_epi16(u16, u16);
    cv[0] = _mm_unpacklo_epi16(v16, v16);
    cv[1] = _mm_unpackhi_epi16(v16, v16);
  } else {
    const __m128i u8 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)), flip);
    const __m128i v8 = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), flip);
    cu[0] = _mm_unpacklo_epi8(zero, u8);
    cu[1] = _mm_unpackhi_epi8(zero, u8);
    cv[0] = _mm_unpacklo_epi8(zero, v8);
    cv[1] = _mm_unpackhi_epi8(zero, v8);
  }
  __m128i channel[3][2];
  for (int h = 0; h < 2; ++h) {
    const __m128i luma = h ? lumaHi : lumaLo;
    const __m128i red = _mm_add_epi16(_mm_mulhi_epi16(cv[h], _mm_set1_epi16(short(k.redV))), bias);
    const __m128i green =
        _mm_sub_epi16(bias, _mm_add_epi16(_mm_mulhi_epi16(cu[h], _mm_set1_epi16(short(k.greenU))),
                                          _mm_mulhi_epi16(cv[h], _mm_set1_epi16(short(k.greenV)))));
    const __m128i blue =
        _mm_add_epi16(_mm_slli_epi16(_mm_mulhi_epi16(cu[h], _mm_set1_epi16(short(k.blueU))), k.blueDoubling), bias);
    channel[0][h] = _mm_srai_epi16(_mm_adds_epi16(luma, red), 6);
    channel[1][h] = _mm_srai_epi16(_mm_adds_epi16(luma, green), 6);
    channel[2][h] = _mm_srai_epi16(_mm_adds_epi16(luma, blue), 6);
  }
  return {_mm_packus_epi16(channel[0][0], channel[0][1]), _mm_packus_epi16(channel[1][0], channel[1][1]),
          _mm_packus_epi16(channel[2][0], channel[2][1])};
}

inline void StoreXrgb(const Bytes16& c, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i red = c.red, green = c.green, blue = c.blue;
  const __m128i bgLo = _mm_unpacklo_epi8(blue, green), bgHi = _mm_unpackhi_epi8(blue, green);
  const __m128i rLo = _mm_unpacklo_epi8(red, zero), rHi = _mm_unpackhi_epi8(red, zero);
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o, _mm_unpacklo_epi16(bgLo, rLo));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(bgLo, rLo));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(bgHi, rHi));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(bgHi, rHi));
}

// The pixels' high bytes: red's top five bits and green's top three; the low
// bytes: green's next three and blue's top five.
inline void Store565(const Bytes16& c, uint16_t* out) {
  const __m128i high = _mm_or_si128(_mm_and_si128(c.red, _mm_set1_epi8(char(0xF8))),
                                    _mm_and_si128(_mm_srli_epi16(c.green, 5), _mm_set1_epi8(0x07)));
  const __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(c.green, 3), _mm_set1_epi8(char(0xE0))),
                                   _mm_and_si128(_mm_srli_epi16(c.blue, 3), _mm_set1_epi8(0x1F)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(low, high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(low, high));
}
#endif

inline uint16_t XrgbTo565(uint32_t p) { return Pack565(p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF); }

#if defined(VFW_X86_TARGETS)
// Packed 24- or 32-bit pixels to RGB565 eight at a time where the processor
// has SSSE3: byte shuffles gather each pixel's blue and red into one 16-bit
// lane and its green into another's high byte. Two loads per step, the
// second 8 (24-bit) or 16 (32-bit) bytes on, so nothing past the eight
// pixels is read. Returns the pixels done.
__attribute__((target("ssse3"))) int Packed565Ssse3(const uint8_t* s, int count, int bytes, bool rgbOrder,
                                                    uint16_t* o) {
  alignas(16) int8_t pick[4][16];  // blue-red from the first load, the second; green the same
  const int second = bytes == 3 ? 8 : 16;
  const int red = rgbOrder ? 0 : 2, blue = rgbOrder ? 2 : 0;
  for (int i = 0; i < 8; ++i) {
    const bool late = i * bytes + bytes > 16;
    const int at = i * bytes - (late ? second : 0);
    for (int k = 0; k < 2; ++k) {
      pick[k][2 * i] = k == int(late) ? int8_t(at + blue) : int8_t(-128);
      pick[k][2 * i + 1] = k == int(late) ? int8_t(at + red) : int8_t(-128);
      pick[2 + k][2 * i] = int8_t(-128);
      pick[2 + k][2 * i + 1] = k == int(late) ? int8_t(at + 1) : int8_t(-128);
    }
  }
  const __m128i br0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pick[0]));
  const __m128i br1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pick[1]));
  const __m128i g0 = _mm_load_si128(reinterpret_cast<const __m128i*>(pick[2]));
  const __m128i g1 = _mm_load_si128(reinterpret_cast<const __m128i*>(pick[3]));
  int x = 0;
  for (; count - x >= 8; x += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + bytes * x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + bytes * x + second));
    const __m128i blueRed = _mm_or_si128(_mm_shuffle_epi8(a, br0), _mm_shuffle_epi8(b, br1));
    const __m128i green = _mm_or_si128(_mm_shuffle_epi8(a, g0), _mm_shuffle_epi8(b, g1));
    const __m128i p = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(blueRed, _mm_set1_epi16(short(0xF800))),
                     _mm_and_si128(_mm_srli_epi16(green, 5), _mm_set1_epi16(0x07E0))),
        _mm_srli_epi16(_mm_and_si128(blueRed, _mm_set1_epi16(0x00F8)), 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), p);
  }
  return x;
}

// Packed 24-bit pixels to XRGB four at a time by one byte shuffle (sixteen
// bytes read from 3x, so two pixels more stay for the end). Returns the
// pixels done.
__attribute__((target("ssse3"))) int Packed24ToXrgbSsse3(const uint8_t* s, int count, bool rgbOrder, uint32_t* o) {
  alignas(16) int8_t pick[16];
  for (int i = 0; i < 4; ++i) {
    pick[4 * i] = int8_t(3 * i + (rgbOrder ? 2 : 0));
    pick[4 * i + 1] = int8_t(3 * i + 1);
    pick[4 * i + 2] = int8_t(3 * i + (rgbOrder ? 0 : 2));
    pick[4 * i + 3] = int8_t(-128);
  }
  const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(pick));
  int x = 0;
  for (; count - x >= 6; x += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x),
                     _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * x)), shuffle));
  return x;
}

// Packed 24- or 32-bit pixels to RGB565 32 at a time where the processor
// has AVX-512 byte permutes: one permute gathers each pixel's blue and red
// into a 16-bit lane, another its green into the lane's high byte. The
// second load is masked to the step's own bytes, so nothing past the 32
// pixels is read. Returns the pixels done.
struct VbmiPicks {
  alignas(64) uint8_t blueRed[64];
  alignas(64) uint8_t green[64];  // even bytes cleared by the mask
};

// The picks for 3- or 4-byte pixels, B G R or R G B, worked out once a
// program rather than on every row.
const VbmiPicks& VbmiPicksFor(int bytes, bool rgbOrder) {
  static const auto tables = [] {
    std::array<VbmiPicks, 4> t{};
    for (int k = 0; k < 4; ++k) {
      const int size = k < 2 ? 3 : 4, red = k % 2 ? 0 : 2, blue = k % 2 ? 2 : 0;
      for (int i = 0; i < 32; ++i) {
        t[size_t(k)].blueRed[2 * i] = uint8_t(i * size + blue);
        t[size_t(k)].blueRed[2 * i + 1] = uint8_t(i * size + red);
        t[size_t(k)].green[2 * i + 1] = uint8_t(i * size + 1);
      }
    }
    return t;
  }();
  return tables[size_t((bytes == 4 ? 2 : 0) + (rgbOrder ? 1 : 0))];
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int Packed565Vbmi(const uint8_t* s, int count, int bytes,
                                                                        bool rgbOrder, uint16_t* o) {
  const VbmiPicks& picks = VbmiPicksFor(bytes, rgbOrder);
  const __m512i blueRedPick = _mm512_load_si512(picks.blueRed);
  const __m512i greenPick = _mm512_load_si512(picks.green);
  const __mmask64 highBytes = 0xAAAAAAAAAAAAAAAAull;
  const __mmask64 rest = bytes == 3 ? 0xFFFFFFFFull : ~0ull;  // of the second 64 bytes
  int x = 0;
  for (; count - x >= 32; x += 32) {
    const uint8_t* p = s + bytes * x;
    const __m512i a = _mm512_loadu_si512(p);
    const __m512i b = _mm512_maskz_loadu_epi8(rest, p + 64);
    const __m512i blueRed = _mm512_permutex2var_epi8(a, blueRedPick, b);
    const __m512i green = _mm512_maskz_permutex2var_epi8(highBytes, a, greenPick, b);
    // Red's top five bits, then green's top six (its low two bits land
    // under blue's), then blue's top five: each ternary logic takes the
    // first operand's bits where the mask (0xCA: mask ? b : c) has them.
    const __m512i redGreen =
        _mm512_ternarylogic_epi32(_mm512_set1_epi16(short(0xF800)), blueRed, _mm512_srli_epi16(green, 5), 0xCA);
    _mm512_storeu_si512(o + x, _mm512_ternarylogic_epi32(_mm512_set1_epi16(0x001F), _mm512_srli_epi16(blueRed, 3),
                                                         redGreen, 0xCA));
  }
  return x;
}

// Packed 24-bit pixels to XRGB sixteen at a time by one byte permute, the
// load masked to their 48 bytes. Returns the pixels done.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int Packed24ToXrgbVbmi(const uint8_t* s, int count,
                                                                             bool rgbOrder, uint32_t* o) {
  struct Pick {
    alignas(64) uint8_t bytes[64];  // every fourth cleared by the mask
  };
  static const auto picks = [] {
    std::array<Pick, 2> t{};
    for (int order = 0; order < 2; ++order)
      for (int i = 0; i < 16; ++i) {
        t[size_t(order)].bytes[4 * i] = uint8_t(3 * i + (order ? 2 : 0));
        t[size_t(order)].bytes[4 * i + 1] = uint8_t(3 * i + 1);
        t[size_t(order)].bytes[4 * i + 2] = uint8_t(3 * i + (order ? 0 : 2));
      }
    return t;
  }();
  const __m512i shuffle = _mm512_load_si512(picks[rgbOrder ? 1 : 0].bytes);
  const __mmask64 colourBytes = 0x7777777777777777ull;
  int x = 0;
  for (; count - x >= 16; x += 16) {
    const __m512i a = _mm512_maskz_loadu_epi8(0xFFFFFFFFFFFFull, s + 3 * x);
    _mm512_storeu_si512(o + x, _mm512_maskz_permutexvar_epi8(colourBytes, shuffle, a));
  }
  return x;
}

bool HasVbmi() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi");
  return has;
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}

// The chroma terms of 32 pixels whose samples each serve two, doubled out
// to the pixels' order in the luma unpacks: lo holds pixels 0-7 and 16-23,
// hi 8-15 and 24-31 (the 128-bit halves unpack each on their own).
struct Chroma32 {
  __m256i red[2], green[2], blue[2];
};

template <bool kFull>
__attribute__((target("avx2"), always_inline)) inline void ChromaAvx2(const uint8_t* u, const uint8_t* v, Chroma32& c) {
  constexpr YuvFactors k = kFull ? kFullRange : kVideoRange;
  const __m128i flip = _mm_set1_epi8(char(0x80));
  const __m256i bias = _mm256_set1_epi16(short(k.bias));
  const __m256i cu = _mm256_slli_epi16(
      _mm256_cvtepu8_epi16(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)), flip)), 8);
  const __m256i cv = _mm256_slli_epi16(
      _mm256_cvtepu8_epi16(_mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), flip)), 8);
  const __m256i red = _mm256_add_epi16(_mm256_mulhi_epi16(cv, _mm256_set1_epi16(short(k.redV))), bias);
  const __m256i green =
      _mm256_sub_epi16(bias, _mm256_add_epi16(_mm256_mulhi_epi16(cu, _mm256_set1_epi16(short(k.greenU))),
                                              _mm256_mulhi_epi16(cv, _mm256_set1_epi16(short(k.greenV)))));
  const __m256i blue = _mm256_add_epi16(
      _mm256_slli_epi16(_mm256_mulhi_epi16(cu, _mm256_set1_epi16(short(k.blueU))), k.blueDoubling), bias);
  c.red[0] = _mm256_unpacklo_epi16(red, red);
  c.red[1] = _mm256_unpackhi_epi16(red, red);
  c.green[0] = _mm256_unpacklo_epi16(green, green);
  c.green[1] = _mm256_unpackhi_epi16(green, green);
  c.blue[0] = _mm256_unpacklo_epi16(blue, blue);
  c.blue[1] = _mm256_unpackhi_epi16(blue, blue);
}

// One channel's bytes: clamp((luma + term) >> 6).
__attribute__((target("avx2"), always_inline)) inline __m256i ChannelAvx2(__m256i lo, __m256i hi,
                                                                          const __m256i (&term)[2]) {
  return _mm256_packus_epi16(_mm256_srai_epi16(_mm256_adds_epi16(lo, term[0]), 6),
                             _mm256_srai_epi16(_mm256_adds_epi16(hi, term[1]), 6));
}

// 32 pixels of one luma row with their chroma terms, stored as 565 or XRGB
// in the row's order.
template <bool kFull, typename Out>
__attribute__((target("avx2"), always_inline)) inline void LumaAvx2(const uint8_t* y, const Chroma32& c, Out* out) {
  constexpr YuvFactors k = kFull ? kFullRange : kVideoRange;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y));
  const __m256i lo = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(zero, luma), _mm256_set1_epi16(short(k.luma)));
  const __m256i hi = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(zero, luma), _mm256_set1_epi16(short(k.luma)));
  const __m256i r8 = ChannelAvx2(lo, hi, c.red), g8 = ChannelAvx2(lo, hi, c.green), b8 = ChannelAvx2(lo, hi, c.blue);
  if constexpr (sizeof(Out) == 2) {
    const __m256i high = _mm256_or_si256(_mm256_and_si256(r8, _mm256_set1_epi8(char(0xF8))),
                                         _mm256_and_si256(_mm256_srli_epi16(g8, 5), _mm256_set1_epi8(0x07)));
    const __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g8, 3), _mm256_set1_epi8(char(0xE0))),
                                        _mm256_and_si256(_mm256_srli_epi16(b8, 3), _mm256_set1_epi8(0x1F)));
    const __m256i first = _mm256_unpacklo_epi8(low, high);
    const __m256i second = _mm256_unpackhi_epi8(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(first, second, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_permute2x128_si256(first, second, 0x31));
  } else {
    // Four pixels a quarter: [0-3 | 16-19], [4-7 | 20-23], [8-11 | 24-27], [12-15 | 28-31].
    const __m256i bgLo = _mm256_unpacklo_epi8(b8, g8), bgHi = _mm256_unpackhi_epi8(b8, g8);
    const __m256i rLo = _mm256_unpacklo_epi8(r8, zero), rHi = _mm256_unpackhi_epi8(r8, zero);
    const __m256i a = _mm256_unpacklo_epi16(bgLo, rLo), b = _mm256_unpackhi_epi16(bgLo, rLo);
    const __m256i cc = _mm256_unpacklo_epi16(bgHi, rHi), d = _mm256_unpackhi_epi16(bgHi, rHi);
    auto* o = reinterpret_cast<__m256i*>(out);
    _mm256_storeu_si256(o, _mm256_permute2x128_si256(a, b, 0x20));
    _mm256_storeu_si256(o + 1, _mm256_permute2x128_si256(cc, d, 0x20));
    _mm256_storeu_si256(o + 2, _mm256_permute2x128_si256(a, b, 0x31));
    _mm256_storeu_si256(o + 3, _mm256_permute2x128_si256(cc, d, 0x31));
  }
}

// 32 pixels a step of a row whose chroma samples each serve two pixels, and
// of the row below it when y1 is given (4:2:0 rows share their chroma, so
// its terms are worked out once), where the processor has AVX2. Returns the
// pixels done.
template <bool kFull, typename Out>
__attribute__((target("avx2"))) int YuvAvx2(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v,
                                            int count, Out* out0, Out* out1) {
  int x = 0;
  for (; count - x >= 32; x += 32) {
    Chroma32 c;
    ChromaAvx2<kFull>(u + x / 2, v + x / 2, c);
    LumaAvx2<kFull>(y0 + x, c, out0 + x);
    if (y1) LumaAvx2<kFull>(y1 + x, c, out1 + x);
  }
  return x;
}

// The same 64 pixels a step where the processor has AVX-512 (byte and word
// instructions): the four 128-bit quarters unpack and pack each on their
// own, as the AVX2 halves do.
struct Chroma64 {
  __m512i red[2], green[2], blue[2];
};

template <bool kFull>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void ChromaAvx512(const uint8_t* u,
                                                                                    const uint8_t* v, Chroma64& c) {
  constexpr YuvFactors k = kFull ? kFullRange : kVideoRange;
  const __m256i flip = _mm256_set1_epi8(char(0x80));
  const __m512i bias = _mm512_set1_epi16(short(k.bias));
  const __m512i cu = _mm512_slli_epi16(
      _mm512_cvtepu8_epi16(_mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u)), flip)), 8);
  const __m512i cv = _mm512_slli_epi16(
      _mm512_cvtepu8_epi16(_mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v)), flip)), 8);
  const __m512i red = _mm512_add_epi16(_mm512_mulhi_epi16(cv, _mm512_set1_epi16(short(k.redV))), bias);
  const __m512i green =
      _mm512_sub_epi16(bias, _mm512_add_epi16(_mm512_mulhi_epi16(cu, _mm512_set1_epi16(short(k.greenU))),
                                              _mm512_mulhi_epi16(cv, _mm512_set1_epi16(short(k.greenV)))));
  const __m512i blue = _mm512_add_epi16(
      _mm512_slli_epi16(_mm512_mulhi_epi16(cu, _mm512_set1_epi16(short(k.blueU))), k.blueDoubling), bias);
  c.red[0] = _mm512_unpacklo_epi16(red, red);
  c.red[1] = _mm512_unpackhi_epi16(red, red);
  c.green[0] = _mm512_unpacklo_epi16(green, green);
  c.green[1] = _mm512_unpackhi_epi16(green, green);
  c.blue[0] = _mm512_unpacklo_epi16(blue, blue);
  c.blue[1] = _mm512_unpackhi_epi16(blue, blue);
}

__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i ChannelAvx512(__m512i lo, __m512i hi,
                                                                                        const __m512i (&term)[2]) {
  return _mm512_packus_epi16(_mm512_srai_epi16(_mm512_adds_epi16(lo, term[0]), 6),
                             _mm512_srai_epi16(_mm512_adds_epi16(hi, term[1]), 6));
}

template <bool kFull, typename Out>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline void LumaAvx512(const uint8_t* y, const Chroma64& c,
                                                                                  Out* out) {
  constexpr YuvFactors k = kFull ? kFullRange : kVideoRange;
  const __m512i zero = _mm512_setzero_si512();
  const __m512i luma = _mm512_loadu_si512(y);
  const __m512i lo = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(zero, luma), _mm512_set1_epi16(short(k.luma)));
  const __m512i hi = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(zero, luma), _mm512_set1_epi16(short(k.luma)));
  const __m512i r8 = ChannelAvx512(lo, hi, c.red), g8 = ChannelAvx512(lo, hi, c.green),
                b8 = ChannelAvx512(lo, hi, c.blue);
  if constexpr (sizeof(Out) == 2) {
    // Each byte from the first source where the mask has its bit, else
    // from the second (0xCA: mask ? b : c).
    const __m512i high =
        _mm512_ternarylogic_epi32(_mm512_set1_epi8(char(0xF8)), r8, _mm512_srli_epi16(g8, 5), 0xCA);
    const __m512i low = _mm512_ternarylogic_epi32(_mm512_set1_epi8(char(0xE0)), _mm512_slli_epi16(g8, 3),
                                                  _mm512_srli_epi16(b8, 3), 0xCA);
    // Quarter q of first holds pixels 16q to 16q + 7, of second the next eight.
    const __m512i first = _mm512_unpacklo_epi8(low, high);
    const __m512i second = _mm512_unpackhi_epi8(low, high);
    _mm512_storeu_si512(out, _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second));
    _mm512_storeu_si512(out + 32,
                        _mm512_permutex2var_epi64(first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), second));
  } else {
    // Quarter q of a holds pixels 16q to 16q + 3, of b the next four, and
    // so on: a four by four transpose of the quarters puts them in order.
    const __m512i bgLo = _mm512_unpacklo_epi8(b8, g8), bgHi = _mm512_unpackhi_epi8(b8, g8);
    const __m512i rLo = _mm512_unpacklo_epi8(r8, zero), rHi = _mm512_unpackhi_epi8(r8, zero);
    const __m512i a = _mm512_unpacklo_epi16(bgLo, rLo), b = _mm512_unpackhi_epi16(bgLo, rLo);
    const __m512i cc = _mm512_unpacklo_epi16(bgHi, rHi), d = _mm512_unpackhi_epi16(bgHi, rHi);
    const __m512i evens = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), odds = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
    const __m512i front = _mm512_setr_epi64(0, 1, 2, 3, 8, 9, 10, 11), back = _mm512_setr_epi64(4, 5, 6, 7, 12, 13, 14, 15);
    // [a0 b0 a1 b1], [a2 b2 a3 b3], and the same of c and d.
    const __m512i ab01 = _mm512_permutex2var_epi64(a, evens, b), ab23 = _mm512_permutex2var_epi64(a, odds, b);
    const __m512i cd01 = _mm512_permutex2var_epi64(cc, evens, d), cd23 = _mm512_permutex2var_epi64(cc, odds, d);
    _mm512_storeu_si512(out, _mm512_permutex2var_epi64(ab01, front, cd01));
    _mm512_storeu_si512(out + 16, _mm512_permutex2var_epi64(ab01, back, cd01));
    _mm512_storeu_si512(out + 32, _mm512_permutex2var_epi64(ab23, front, cd23));
    _mm512_storeu_si512(out + 48, _mm512_permutex2var_epi64(ab23, back, cd23));
  }
}

template <bool kFull, typename Out>
__attribute__((target("avx512f,avx512bw"))) int YuvAvx512(const uint8_t* y0, const uint8_t* y1, const uint8_t* u,
                                                          const uint8_t* v, int count, Out* out0, Out* out1) {
  int x = 0;
  for (; count - x >= 64; x += 64) {
    Chroma64 c;
    ChromaAvx512<kFull>(u + x / 2, v + x / 2, c);
    LumaAvx512<kFull>(y0 + x, c, out0 + x);
    if (y1) LumaAvx512<kFull>(y1 + x, c, out1 + x);
  }
  return x;
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return has;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// One row from pixel x on, sixteen at a time where there is SSE2.
template <bool kFull, typename Out>
void YuvRowFrom(int x, const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaShift, int count, Out* out) {
  constexpr YuvFactors k = kFull ? kFullRange : kVideoRange;
#if defined(__SSE2__)
  if (chromaShift <= 1)
    for (; count - x >= 16; x += 16) {
      const Bytes16 c = YuvSixteen<kFull>(y + x, u + (x >> chromaShift), v + (x >> chromaShift), chromaShift == 1);
      if constexpr (sizeof(Out) == 4)
        StoreXrgb(c, out + x);
      else
        Store565(c, out + x);
    }
#endif
  for (; x < count; ++x) {
    const uint32_t p = YuvPixel(y[x], u[x >> chromaShift], v[x >> chromaShift], k);
    if constexpr (sizeof(Out) == 4)
      out[x] = p;
    else
      out[x] = XrgbTo565(p);
  }
}

// One row into XRGB (Out uint32_t) or RGB565 (uint16_t), and the row below
// it on the same chroma when y1 is given.
template <bool kFull, typename Out>
void YuvRows(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, int chromaShift, int count,
             Out* out0, Out* out1) {
  int x = 0;
#if defined(VFW_X86_TARGETS)
  if (chromaShift == 1) {
    if (HasAvx512()) x = YuvAvx512<kFull>(y0, y1, u, v, count, out0, out1);
    // x is even, so its chroma sample is x / 2.
    if (HasAvx2())
      x += YuvAvx2<kFull>(y0 + x, y1 ? y1 + x : nullptr, u + x / 2, v + x / 2, count - x, out0 + x,
                          out1 ? out1 + x : nullptr);
  }
#endif
  YuvRowFrom<kFull>(x, y0, u, v, chromaShift, count, out0);
  if (y1) YuvRowFrom<kFull>(x, y1, u, v, chromaShift, count, out1);
}

}  // namespace

void HostPacked24To565(const uint8_t* s, int count, bool rgbOrder, uint16_t* o) {
  int x = 0;
#if defined(VFW_X86_TARGETS)
  if (HasVbmi()) x = Packed565Vbmi(s, count, 3, rgbOrder, o);
  if (HasSsse3()) x += Packed565Ssse3(s + 3 * x, count - x, 3, rgbOrder, o + x);
#endif
#if defined(__SSE2__)
  // Each step reads 28 bytes from 3x: two pixels more stay for the end.
  for (; count - x >= 10; x += 8) {
    __m128i lanes[2] = {Spread24(s + 3 * x), Spread24(s + 3 * x + 12)};
    if (rgbOrder)
      for (__m128i& v : lanes) {
        const __m128i green = _mm_and_si128(v, _mm_set1_epi32(0xFF00));
        v = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(v, 16), green),
                         _mm_and_si128(_mm_slli_epi32(v, 16), _mm_set1_epi32(0xFF0000)));
      }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packs_epi32(Lanes565(lanes[0]), Lanes565(lanes[1])));
  }
#endif
  const int r = rgbOrder ? 0 : 2, b = rgbOrder ? 2 : 0;
  for (; x < count; ++x) o[x] = Pack565(s[3 * x + r], s[3 * x + 1], s[3 * x + b]);
}

void HostXrgbTo565(const uint32_t* row, int count, uint16_t* out) {
  for (int x = 0; x < count; ++x) out[x] = XrgbTo565(row[x]);
}

void HostYuvRowTo565(const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaShift, bool fullRange,
                     int count, uint16_t* out, const uint8_t* y1, uint16_t* out1) {
  if (fullRange)
    YuvRows<true>(y, y1, u, v, chromaShift, count, out, out1);
  else
    YuvRows<false>(y, y1, u, v, chromaShift, count, out, out1);
}

void HostBgrx32To565(const uint8_t* s, int count, uint16_t* o) {
  int x = 0;
#if defined(VFW_X86_TARGETS)
  if (HasVbmi()) x = Packed565Vbmi(s, count, 4, false, o);
  if (HasSsse3()) x += Packed565Ssse3(s + 4 * x, count - x, 4, false, o + x);
#endif
#if defined(__SSE2__)
  for (; count - x >= 8; x += 8) {
    const __m128i lo = Lanes565(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x)));
    const __m128i hi = Lanes565(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * x + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), _mm_packs_epi32(lo, hi));
  }
#endif
  for (; x < count; ++x) o[x] = Pack565(s[4 * x + 2], s[4 * x + 1], s[4 * x]);
}

void HostPacked24ToXrgb(const uint8_t* s, int count, bool rgbOrder, uint32_t* o) {
  int x = 0;
#if defined(VFW_X86_TARGETS)
  if (HasVbmi()) x = Packed24ToXrgbVbmi(s, count, rgbOrder, o);
  if (HasSsse3()) x += Packed24ToXrgbSsse3(s + 3 * x, count - x, rgbOrder, o + x);
#endif
#if defined(__SSE2__)
  for (; count - x >= 6; x += 4) {
    __m128i v = Spread24(s + 3 * x);
    if (rgbOrder) {
      const __m128i green = _mm_and_si128(v, _mm_set1_epi32(0xFF00));
      v = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(v, 16), green), _mm_and_si128(_mm_slli_epi32(v, 16), _mm_set1_epi32(0xFF0000)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + x), v);
  }
#endif
  const int r = rgbOrder ? 0 : 2, b = rgbOrder ? 2 : 0;
  for (; x < count; ++x) o[x] = uint32_t(s[3 * x + r]) << 16 | uint32_t(s[3 * x + 1]) << 8 | s[3 * x + b];
}

void HostYuvRowToXrgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int chromaShift, bool fullRange,
                      int count, uint32_t* out, const uint8_t* y1, uint32_t* out1) {
  if (fullRange)
    YuvRows<true>(y, y1, u, v, chromaShift, count, out, out1);
  else
    YuvRows<false>(y, y1, u, v, chromaShift, count, out, out1);
}
