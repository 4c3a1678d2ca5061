// The processor's reciprocal and reciprocal-square-root estimates (RCPPS,
// RSQRTPS and their scalar forms): the one place the library issues them.
//
// The architecture fixes only their relative error, at most 1.5 2^-12, and
// their special cases (a subnormal or zero input reads as a zero of its
// sign and gives an infinity, an infinity gives a zero, a tiny result is
// flushed to zero, rsqrt of a negative number is the default NaN).  The
// values themselves differ between makers and generations, so no result of
// the library may rely on more than that.
//
// The shipped libraries use the instructions.  The test build of the kernel
// library (CVN_XEL_CHECK_BUILD) sends every estimate through a switch
// that can replace it with any estimate the architecture allows: the ends
// of the error band, values spread over it, or a fixed software estimate;
// see vecmath/estimate.cpp.
#pragma once

#include <immintrin.h>

namespace cvn::xel::estimate {

#if CVN_XEL_CHECK_BUILD
float rcp(float x);
float rsqrt(float x);

inline __m128 rcp_ps(__m128 x) {
  alignas(16) float v[4];
  _mm_store_ps(v, x);
  for (float &e : v) e = rcp(e);
  return _mm_load_ps(v);
}
inline __m128 rsqrt_ps(__m128 x) {
  alignas(16) float v[4];
  _mm_store_ps(v, x);
  for (float &e : v) e = rsqrt(e);
  return _mm_load_ps(v);
}
inline float rcp_ss(float x) { return rcp(x); }
inline float rsqrt_ss(float x) { return rsqrt(x); }
#if CVN_XEL_AVX2
inline __m256 rcp_ps(__m256 x) {
  return _mm256_set_m128(rcp_ps(_mm256_extractf128_ps(x, 1)), rcp_ps(_mm256_castps256_ps128(x)));
}
inline __m256 rsqrt_ps(__m256 x) {
  return _mm256_set_m128(rsqrt_ps(_mm256_extractf128_ps(x, 1)),
                         rsqrt_ps(_mm256_castps256_ps128(x)));
}
#endif
#else
inline __m128 rcp_ps(__m128 x) { return _mm_rcp_ps(x); }
inline __m128 rsqrt_ps(__m128 x) { return _mm_rsqrt_ps(x); }
inline float rcp_ss(float x) { return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x))); }
inline float rsqrt_ss(float x) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x))); }
#if CVN_XEL_AVX2
inline __m256 rcp_ps(__m256 x) { return _mm256_rcp_ps(x); }
inline __m256 rsqrt_ps(__m256 x) { return _mm256_rsqrt_ps(x); }
#endif
#endif

}  // namespace cvn::xel::estimate
