#include "engine/media/mpeg_synthesis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/media/mpeg_simd.h"
#include "engine/media/pcm_output.h"

namespace {

// The synthesis window of the standard, first half (taps 0..256) in units of
// 2^-16; the second half mirrors it.
constexpr int32_t kWindowHalf[257] = {
    0, -1, -1, -1, -1, -1, -1, -2, -2, -2, -2, -3, -3, -4, -4, -5,
    -5, -6, -7, -7, -8, -9, -10, -11, -13, -14, -16, -17, -19, -21, -24, -26,
    -29, -31, -35, -38, -41, -45, -49, -53, -58, -63, -68, -73, -79, -85, -91, -97,
    -104, -111, -117, -125, -132, -139, -147, -154, -161, -169, -176, -183, -190, -196, -202, -208,
    -213, -218, -222, -225, -227, -228, -228, -227, -224, -221, -215, -208, -200, -189, -177, -163,
    -146, -127, -106, -83, -57, -29, 2, 36, 72, 111, 153, 197, 244, 294, 347, 401,
    459, 519, 581, 645, 711, 779, 848, 919, 991, 1064, 1137, 1210, 1283, 1356, 1428, 1498,
    1567, 1634, 1698, 1759, 1817, 1870, 1919, 1962, 2001, 2032, 2057, 2075, 2085, 2087, 2080, 2063,
    2037, 2000, 1952, 1893, 1822, 1739, 1644, 1535, 1414, 1280, 1131, 970, 794, 605, 402, 185,
    -45, -288, -545, -814, -1095, -1388, -1692, -2006, -2330, -2663, -3004, -3351, -3705, -4063, -4425, -4788,
    -5153, -5517, -5879, -6237, -6589, -6935, -7271, -7597, -7910, -8209, -8491, -8755, -8998, -9219, -9416, -9585,
    -9727, -9838, -9916, -9959, -9966, -9935, -9863, -9750, -9592, -9389, -9139, -8840, -8492, -8092, -7640, -7134,
    -6574, -5959, -5288, -4561, -3776, -2935, -2037, -1082, -70, 998, 2122, 3300, 4533, 5818, 7154, 8540,
    9975, 11455, 12980, 14548, 16155, 17799, 19478, 21189, 22929, 24694, 26482, 28289, 30112, 31947, 33791, 35640,
    37489, 39336, 41176, 43006, 44821, 46617, 48390, 50137, 51853, 53534, 55178, 56778, 58333, 59838, 61289, 62684,
    64019, 65290, 66494, 67629, 68692, 69679, 70590, 71420, 72169, 72835, 73415, 73908, 74313, 74630, 74856, 74992,
    75038,
};

struct SynthesisTables {
  // 1 / (2 cos(k pi / 2N)) for the odd k below N, for N = 32, 16, 8, 4, 2:
  // the butterflies of the fast cosine transform.
  float cosines[31];
  // The window by step (the ring's vectors, newest first). A step reads the
  // first half of its v vector when even, the second when odd; the ring
  // keeps the x values without the signs v gives them, which the window
  // carries instead. Outputs j and 32 - j read the same x at every step, so
  // each value is taken twice: by the window of output j (0..15) and of
  // output 32 - j (lane 0: none, as output 16 reads x0, at the odd steps).
  alignas(16) float windowLow[16][16];
  alignas(16) float windowHigh[16][16];
  float window16[16];
  SynthesisTables() {
    int n = 0;
    for (int size = 32; size >= 2; size /= 2)
      for (int k = 1; k < size; k += 2)
        cosines[n++] = static_cast<float>(1.0 / (2.0 * std::cos(k * M_PI / (2.0 * size))));
    // The window is the symmetric prototype, with the sign of every odd
    // block of 64 taps changed (the matrixing's cosines alternate there).
    auto tap = [](int i) {
      const double h = kWindowHalf[i <= 256 ? i : 512 - i] / 65536.0;
      return (i / 64) % 2 ? -h : h;
    };
    // The coefficients of step t: in v's first half (even t: +x16..x31,
    // 0, -x31..-x17) or its second (odd t: -x16..-x1, -x0..-x15).
    auto window = [&tap](int t, int j) {
      const double w = tap(64 * (t / 2) + (t & 1) * 32 + j);
      return static_cast<float>((t & 1) || j >= 16 ? -w : w);
    };
    for (int t = 0; t < 16; ++t) {
      for (int j = 0; j < 16; ++j) {
        windowLow[t][j] = window(t, j);
        windowHigh[t][j] = j ? window(t, 32 - j) : 0.0f;
      }
      window16[t] = (t & 1) ? window(t, 16) : 0.0f;
    }
  }
};

const SynthesisTables& Tables() {
  static const SynthesisTables tables;
  return tables;
}

// X[m] = sum x[k] cos(m (2k + 1) pi / 2N), by splitting into even and odd
// halves; c holds the N/2 butterfly constants followed by the smaller ones.
template <int N>
[[gnu::always_inline]] inline void FastCosine(const float* x, float* out, const float* c) {
  if constexpr (N == 1) {
    out[0] = x[0];
  } else {
    float a[N / 2], b[N / 2], ea[N / 2], eb[N / 2];
    for (int i = 0; i < N / 2; ++i) {
      a[i] = x[i] + x[N - 1 - i];
      b[i] = (x[i] - x[N - 1 - i]) * c[i];
    }
    FastCosine<N / 2>(a, ea, c + N / 2);
    FastCosine<N / 2>(b, eb, c + N / 2);
    for (int k = 0; k < N / 2; ++k) {
      out[2 * k] = ea[k];
      out[2 * k + 1] = eb[k] + (k + 1 < N / 2 ? eb[k + 1] : 0.0f);
    }
  }
}

#if defined(__SSE2__)
// The same transform four values to a register: the splits reverse the
// second half in a register, and the merges interleave the even outputs
// with the sums of neighbouring odd ones. Every value is computed by the
// same operations in the same order as above.
using mpeg_simd::NextLanes;
using mpeg_simd::Reverse;
using mpeg_simd::ShiftIn;

// N values in N/4 registers to the halves' N/8 registers each.
template <int N>
[[gnu::always_inline]] inline void Split(const __m128* in, __m128* a, __m128* b, const float* c) {
  for (int i = 0; i < N / 8; ++i) {
    const __m128 r = Reverse(in[N / 4 - 1 - i]);
    a[i] = _mm_add_ps(in[i], r);
    b[i] = _mm_mul_ps(_mm_sub_ps(in[i], r), _mm_loadu_ps(c + 4 * i));
  }
}

template <int N>
[[gnu::always_inline]] inline void Merge(const __m128* ea, const __m128* eb, __m128* out) {
  for (int i = 0; i < N / 8; ++i) {
    const __m128 next = i + 1 < N / 8 ? eb[i + 1] : _mm_setzero_ps();
    const __m128 odd = _mm_add_ps(eb[i], NextLanes(eb[i], next));
    out[2 * i] = _mm_unpacklo_ps(ea[i], odd);
    out[2 * i + 1] = _mm_unpackhi_ps(ea[i], odd);
  }
}

// Four 4-point transforms side by side, one value of each to a register.
[[gnu::always_inline]] inline void FastCosine4x4(__m128* p, const float* c) {
  __m128 t0 = p[0], t1 = p[1], t2 = p[2], t3 = p[3];
  _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
  const __m128 zero = _mm_setzero_ps();
  const __m128 a0 = _mm_add_ps(t0, t3), a1 = _mm_add_ps(t1, t2);
  const __m128 b0 = _mm_mul_ps(_mm_sub_ps(t0, t3), _mm_set1_ps(c[0]));
  const __m128 b1 = _mm_mul_ps(_mm_sub_ps(t1, t2), _mm_set1_ps(c[1]));
  const __m128 c2 = _mm_set1_ps(c[2]);
  const __m128 e0 = _mm_add_ps(a0, a1), e1 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(a0, a1), c2), zero);
  const __m128 f0 = _mm_add_ps(b0, b1), f1 = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b0, b1), c2), zero);
  t0 = e0;
  t1 = _mm_add_ps(f0, f1);
  t2 = e1;
  t3 = _mm_add_ps(f1, zero);
  _MM_TRANSPOSE4_PS(t0, t1, t2, t3);
  p[0] = t0;
  p[1] = t1;
  p[2] = t2;
  p[3] = t3;
}

[[gnu::always_inline]] inline void FastCosine32(const float* samples, __m128* x, const float* c) {
  for (int i = 0; i < 8; ++i) x[i] = _mm_loadu_ps(samples + 4 * i);
  __m128 a[4], b[4];
  Split<32>(x, a, b, c);
  __m128 aa[2], ab[2], ba[2], bb[2];
  Split<16>(a, aa, ab, c + 16);
  Split<16>(b, ba, bb, c + 16);
  __m128 q[8];
  Split<8>(aa, &q[0], &q[1], c + 24);
  Split<8>(ab, &q[2], &q[3], c + 24);
  Split<8>(ba, &q[4], &q[5], c + 24);
  Split<8>(bb, &q[6], &q[7], c + 24);
  FastCosine4x4(q, c + 28);
  FastCosine4x4(q + 4, c + 28);
  __m128 eaa[2], eab[2], eba[2], ebb[2];
  Merge<8>(&q[0], &q[1], eaa);
  Merge<8>(&q[2], &q[3], eab);
  Merge<8>(&q[4], &q[5], eba);
  Merge<8>(&q[6], &q[7], ebb);
  __m128 ea[4], eb[4];
  Merge<16>(eaa, eab, ea);
  Merge<16>(eba, ebb, eb);
  Merge<32>(ea, eb, x);
}
#endif

}  // namespace

CSynthesisFilter::CSynthesisFilter(int channel, float scale) : channel_(channel), scale_(scale) {
  (void)Tables();
  Reset();
}

void CSynthesisFilter::Reset() {
  std::memset(v_, 0, sizeof(v_));
  std::memset(samples_, 0, sizeof(samples_));
  position_ = 15;
}

void CSynthesisFilter::CalculatePCM(CPCMOutput& output) {
  CalculatePCM(samples_, output);
  std::memset(samples_, 0, sizeof(samples_));
}

void CSynthesisFilter::CalculatePCM(const float* samples, CPCMOutput& output) {
  const SynthesisTables& t = Tables();
  position_ = (position_ + 1) & 15;
  float* v = v_[position_];
  typedef float Vec4 __attribute__((vector_size(16)));
#if defined(__SSE2__)
  __m128 x[8];
  FastCosine32(samples, x, t.cosines);
  const __m128 kept[8] = {x[4], x[5], x[6], x[7],
                          ShiftIn(Reverse(x[3]), x[4]), ShiftIn(Reverse(x[2]), x[3]),
                          ShiftIn(Reverse(x[1]), x[2]), ShiftIn(Reverse(x[0]), x[1])};
  for (int k = 0; k < 8; ++k) _mm_store_ps(v + 4 * k, kept[k]);
  _mm_store_ps(v + 32, x[0]);
#else
  float x[32];
  FastCosine<32>(samples, x, t.cosines);
  for (int i = 0; i < 16; ++i) {
    v[i] = x[16 + i];
    v[16 + i] = x[16 - i];
  }
  v[32] = x[0];
#endif

  // Four-wide sums held in registers over the 16 vectors: outputs 0..15,
  // and 32 - j for j = 0..15 (lane 0 unused), and output 16.
  // Named sums: an array of them is kept in memory, each step waiting on
  // the store of the one before.
  Vec4 l0 = {}, l1 = {}, l2 = {}, l3 = {}, h0 = {}, h1 = {}, h2 = {}, h3 = {};
  float middle = 0.0f;
  // The 16 steps written out (ages as constants), oldest last, so that
  // only the ring slot is computed at run time.
  const float* ring = &v_[0][0];
  const int newest = position_;
  auto step = [&](auto ageConstant) {
    constexpr int age = decltype(ageConstant)::value;
    const float* slot = ring + ((newest - age) & 15) * 36;
    const float* vec = slot + (age & 1) * 16;
    const float* low = t.windowLow[age];
    const float* high = t.windowHigh[age];
    auto load = [](const float* p) {
      Vec4 r;
      std::memcpy(&r, p, sizeof(r));
      return r;
    };
    const Vec4 v0 = load(vec), v1 = load(vec + 4), v2 = load(vec + 8), v3 = load(vec + 12);
    l0 += v0 * load(low);
    l1 += v1 * load(low + 4);
    l2 += v2 * load(low + 8);
    l3 += v3 * load(low + 12);
    h0 += v0 * load(high);
    h1 += v1 * load(high + 4);
    h2 += v2 * load(high + 8);
    h3 += v3 * load(high + 12);
    if constexpr ((age & 1) != 0) middle += slot[32] * t.window16[age];
  };
  [&]<int... Age>(std::integer_sequence<int, Age...>) {
    (step(std::integral_constant<int, Age>{}), ...);
  }(std::make_integer_sequence<int, 16>{});
  // Outputs 16..31 are output 16, then the high sums from j = 15 down.
  Vec4 a0 = l0, a1 = l1, a2 = l2, a3 = l3, a4, a5, a6, a7;
#if defined(__SSE2__)
  auto sse = [](Vec4 a) {
    __m128 r;
    std::memcpy(&r, &a, sizeof(r));
    return r;
  };
  auto vec4 = [](__m128 a) {
    Vec4 r;
    std::memcpy(&r, &a, sizeof(r));
    return r;
  };
  a4 = vec4(ShiftIn(Reverse(sse(h3)), _mm_set_ss(middle)));
  a5 = vec4(ShiftIn(Reverse(sse(h2)), sse(h3)));
  a6 = vec4(ShiftIn(Reverse(sse(h1)), sse(h2)));
  a7 = vec4(ShiftIn(Reverse(sse(h0)), sse(h1)));
#else
  float highSums[16], upper[16];
  const Vec4 highs[4] = {h0, h1, h2, h3};
  std::memcpy(highSums, highs, sizeof(highSums));
  upper[0] = middle;
  for (int m = 1; m < 16; ++m) upper[m] = highSums[16 - m];
  std::memcpy(&a4, upper, sizeof(a4));
  std::memcpy(&a5, upper + 4, sizeof(a5));
  std::memcpy(&a6, upper + 8, sizeof(a6));
  std::memcpy(&a7, upper + 12, sizeof(a7));
#endif
  if (output.WantsUnscaled()) {
    const Vec4 acc[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
    float sums[32];
    std::memcpy(sums, acc, sizeof(sums));
    for (int j = 0; j < 32; ++j) output.AppendUnscaled(channel_, sums[j]);
  }
  // Scaled, clamped to the 16-bit range in float (so the conversion never
  // overflows), then truncated toward zero.
  alignas(16) int16_t pcm[32];
#if defined(__SSE2__)
  const __m128 scale = _mm_set1_ps(scale_);
  const __m128 high = _mm_set1_ps(32767.0f);
  const __m128 low = _mm_set1_ps(-32768.0f);
  auto convert = [&](Vec4 sum) {
    __m128 scaled;
    std::memcpy(&scaled, &sum, sizeof(scaled));
    return _mm_cvttps_epi32(_mm_max_ps(_mm_min_ps(_mm_mul_ps(scaled, scale), high), low));
  };
  auto* out = reinterpret_cast<__m128i*>(pcm);
  _mm_store_si128(out + 0, _mm_packs_epi32(convert(a0), convert(a1)));
  _mm_store_si128(out + 1, _mm_packs_epi32(convert(a2), convert(a3)));
  _mm_store_si128(out + 2, _mm_packs_epi32(convert(a4), convert(a5)));
  _mm_store_si128(out + 3, _mm_packs_epi32(convert(a6), convert(a7)));
#else
  const Vec4 acc[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
  float sums[32];
  std::memcpy(sums, acc, sizeof(sums));
  for (int j = 0; j < 32; ++j) {
    const float scaled = std::min(std::max(sums[j] * scale_, -32768.0f), 32767.0f);
    pcm[j] = static_cast<int16_t>(scaled);
  }
#endif
  output.AppendSamples(channel_, pcm, 32);
}
