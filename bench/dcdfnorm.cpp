// Double-precision normal distribution function, ns per element, every slot
// of the unit-stride table, beside Phi(x) = erfc(-x/sqrt(2))/2 from SLEEF's
// erfc (1.5 ulp) and libmvec's erfc (AVX2) in the AVX2 build, over the same
// arguments.  Targets: HA at least as fast as SLEEF's erfc u15, LA and EP at
// least as fast as libmvec's erfc.
#include <immintrin.h>

#include "harness.h"

// __m256d as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
static __m256d sleef_cdfnorm(__m256d x) {
  const __m256d y = _mm256_mul_pd(x, _mm256_set1_pd(-0.70710678118654752));
  return _mm256_mul_pd(Sleef_erfcd4_u15avx2(y), _mm256_set1_pd(0.5));
}
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" __m256d _ZGVdN4v_erfc(__m256d);
static __m256d mvec_cdfnorm(__m256d x) {
  const __m256d y = _mm256_mul_pd(x, _mm256_set1_pd(-0.70710678118654752));
  return _mm256_mul_pd(_ZGVdN4v_erfc(y), _mm256_set1_pd(0.5));
}
#endif

namespace {

using namespace cvn::bench;

// Phi over its whole range of results neither 0 nor 1.
constexpr double kLo = -38.0, kHi = 8.3;

template <__m256d (*F)(__m256d)>
[[maybe_unused]] void peer(const char *label) {
  benchmark::RegisterBenchmark(label, [](benchmark::State &s) {
    unary_peer<double, __m256d, 4, F>(s, kLo, kHi);
  })->Arg(1000)->Arg(1000000);
}

const bool registered = [] {
  for (int slot = 0; slot < 3; ++slot) register_unary_slot<double>("dCdfNorm", slot, kLo, kHi);
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  peer<sleef_cdfnorm>("sleef/dCdfNorm/erfc-u15");
  compare("dCdfNorm", "HA", "sleef/dCdfNorm/erfc-u15");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  peer<mvec_cdfnorm>("libmvec/dCdfNorm/erfc");
  compare("dCdfNorm", "LA EP", "libmvec/dCdfNorm/erfc");
#endif
  return true;
}();

}  // namespace
