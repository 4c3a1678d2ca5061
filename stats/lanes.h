// What the statistics kernels add to the project's lane types: double lanes
// loaded from float data, a reduction of the lanes in a fixed order, the
// product-plus-sum that is fused in the AVX2 build and rounded twice in the
// compatible build, the masking of observations of weight zero, the
// magnitude of lanes and which of them are finite.
#pragma once

#include "vecmath/simd.h"

namespace cvn::stats {

using V = simd::wide_f64;
constexpr int64_t kLanes = V::lanes;

inline V load(const double *p) { return V::load(p); }
inline V load(const float *p) {
#if CVN_XEL_AVX2
  return _mm256_cvtps_pd(_mm_loadu_ps(p));
#else
  return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i_u *>(p))));
#endif
}

// The sum of the lanes, always in the same order, so that a reduction gives
// the same bits wherever its data stand.
inline double sum(V v) {
#if CVN_XEL_AVX2
  const __m128d h = _mm_add_pd(_mm256_castpd256_pd128(v.v), _mm256_extractf128_pd(v.v, 1));
#else
  const __m128d h = v.v;
#endif
  return _mm_cvtsd_f64(_mm_add_sd(h, _mm_unpackhi_pd(h, h)));
}

using simd::mul_add;

// x where the weight w is not zero (NaN weights included), +0 where it is:
// an observation of weight zero then adds exactly nothing, whatever its
// value, since every contribution is w times a finite number.
inline V weighted_only(V x, V w) {
#if CVN_XEL_AVX2
  return _mm256_and_pd(x.v, _mm256_cmp_pd(w.v, _mm256_setzero_pd(), _CMP_NEQ_UQ));
#else
  return _mm_and_pd(x.v, _mm_cmpneq_pd(w.v, _mm_setzero_pd()));
#endif
}
inline double weighted_only(double x, double w) { return w == 0 ? 0.0 : x; }

// |x|, the sign bit cleared (NaNs kept as they are otherwise).
inline V magnitude(V x) {
#if CVN_XEL_AVX2
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x.v);
#else
  return _mm_andnot_pd(_mm_set1_pd(-0.0), x.v);
#endif
}
inline double magnitude(double x) { return __builtin_fabs(x); }

// Bit l set where lane l of x is finite (neither infinite nor NaN).
inline unsigned finite_lanes(V x) {
#if CVN_XEL_AVX2
  return (unsigned)_mm256_movemask_pd(
      _mm256_cmp_pd(magnitude(x).v, _mm256_set1_pd(__builtin_inf()), _CMP_LT_OQ));
#else
  return (unsigned)_mm_movemask_pd(_mm_cmplt_pd(magnitude(x).v, _mm_set1_pd(__builtin_inf())));
#endif
}

// Lanes stored as T (double, or float rounded from them), and lanes rounded
// to T as doubles.
inline void store(double *p, V v) { v.store(p); }
inline void store(float *p, V v) {
#if CVN_XEL_AVX2
  _mm_storeu_ps(p, _mm256_cvtpd_ps(v.v));
#else
  _mm_storel_pi(reinterpret_cast<__m64 *>(p), _mm_cvtpd_ps(v.v));
#endif
}
template <class T>
inline V rounded_to(V v) {
  if constexpr (sizeof(T) == 8) {
    return v;
  } else {
#if CVN_XEL_AVX2
    return _mm256_cvtps_pd(_mm256_cvtpd_ps(v.v));
#else
    return _mm_cvtps_pd(_mm_cvtpd_ps(v.v));
#endif
  }
}

// x where v is finite, +0 where it is not.
inline V finite_only(V x, V v) {
#if CVN_XEL_AVX2
  return _mm256_and_pd(x.v, _mm256_cmp_pd(magnitude(v).v, _mm256_set1_pd(__builtin_inf()), _CMP_LT_OQ));
#else
  return _mm_and_pd(x.v, _mm_cmplt_pd(magnitude(v).v, _mm_set1_pd(__builtin_inf())));
#endif
}

}  // namespace cvn::stats
