// Double-precision Erf kernels, ns per element, every slot of the
// unit-stride table, beside SLEEF's erf (1.0 ulp) and libmvec's (AVX2) in the
// AVX2 build.  Targets: HA at least as fast as SLEEF's erf u10, LA and EP at
// least as fast as libmvec's erf.
#include <immintrin.h>

#include "harness.h"

// __m256d as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
// A plain signature for the peer (SLEEF declares its functions const).
static __m256d sleef_erf_u10(__m256d x) { return Sleef_erfd4_u10avx2(x); }
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" __m256d _ZGVdN4v_erf(__m256d);
#endif

namespace {

using namespace cvn::bench;

constexpr double kLo = -6.0, kHi = 6.0;

const bool registered = [] {
  for (int slot = 0; slot < 3; ++slot) register_unary_slot<double>("dErf", slot, kLo, kHi);
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  register_unary_peer<double, __m256d, 4, sleef_erf_u10>("sleef/dErf/u10", kLo, kHi);
  compare("dErf", "HA", "sleef/dErf/u10");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  register_unary_peer<double, __m256d, 4, _ZGVdN4v_erf>("libmvec/dErf", kLo, kHi);
  compare("dErf", "LA EP", "libmvec/dErf");
#endif
  return true;
}();

}  // namespace
