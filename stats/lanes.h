// The few vector operations the statistics kernels use, in double lanes:
// 4 lanes with fused multiply-add in the AVX2 build, 2 lanes with separate
// rounding of product and sum in the compatible build.  Float data are
// widened to double as they are loaded.
#pragma once

#include <cstdint>

#if CVN_XEL_AVX2
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

namespace cvn::stats {

#if CVN_XEL_AVX2
struct Lanes {
  using V = __m256d;
  static constexpr int width = 4;
  static V zero() { return _mm256_setzero_pd(); }
  static V set1(double x) { return _mm256_set1_pd(x); }
  static V load(const double *p) { return _mm256_loadu_pd(p); }
  static V load(const float *p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static V fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  // (l0 + l2) + (l1 + l3): a fixed order, so a reduction is reproducible.
  static double sum(V v) {
    __m128d h = _mm_add_pd(_mm256_castpd256_pd128(v), _mm256_extractf128_pd(v, 1));
    return _mm_cvtsd_f64(_mm_add_sd(h, _mm_unpackhi_pd(h, h)));
  }
};
#else
struct Lanes {
  using V = __m128d;
  static constexpr int width = 2;
  static V zero() { return _mm_setzero_pd(); }
  static V set1(double x) { return _mm_set1_pd(x); }
  static V load(const double *p) { return _mm_loadu_pd(p); }
  static V load(const float *p) {
    return _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double *>(p))));
  }
  // No fused operations in this build: the product is rounded, then the sum.
  static V fma(V a, V b, V c) { return a * b + c; }
  static double sum(V v) { return _mm_cvtsd_f64(_mm_add_sd(v, _mm_unpackhi_pd(v, v))); }
};
#endif

// The scalar twin of Lanes::fma for the tails, with the same rounding.
inline double fma1(double a, double b, double c) {
#if CVN_XEL_AVX2
  return __builtin_fma(a, b, c);
#else
  return a * b + c;
#endif
}

}  // namespace cvn::stats
