// Register shuffles the MPEG filterbanks share (SSE2, which every x86-64
// has; other targets take the plain loops beside each use).
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

namespace mpeg_simd {

// [v3, v2, v1, v0]
inline __m128 Reverse(__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3)); }
// [b0, a0, a1, a2]
inline __m128 ShiftIn(__m128 a, __m128 b) {
  return _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(a), 4)), b);
}
// [a1, a2, a3, b0]
inline __m128 NextLanes(__m128 a, __m128 b) {
  const __m128 t = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 3, 3));
  return _mm_shuffle_ps(a, t, _MM_SHUFFLE(2, 0, 2, 1));
}

}  // namespace mpeg_simd
#endif
