// dErfc, ns per element, every slot of the unit-stride table, beside SLEEF's
// erfc (1.5 ulp) and libmvec's erfc (AVX2) in the AVX2 build.  Targets: HA
// at least as fast as SLEEF's erfc u15, LA and EP at least as fast as
// libmvec's erfc.
#include <immintrin.h>

#include "harness.h"

// __m256d as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
// A plain signature for the peer (SLEEF declares its functions const).
static __m256d sleef_erfc_u15(__m256d x) { return Sleef_erfcd4_u15avx2(x); }
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" __m256d _ZGVdN4v_erfc(__m256d);
#endif

namespace {

using namespace cvn::bench;

// Arguments over the whole range of results that are neither 2 nor 0.
constexpr double kLo = -6.0, kHi = 27.0;

const bool registered = [] {
  for (int slot = 0; slot < 3; ++slot) register_unary_slot<double>("dErfc", slot, kLo, kHi);
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  register_unary_peer<double, __m256d, 4, sleef_erfc_u15>("sleef/dErfc/u15", kLo, kHi);
  compare("dErfc", "HA", "sleef/dErfc/u15");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  register_unary_peer<double, __m256d, 4, _ZGVdN4v_erfc>("libmvec/dErfc", kLo, kHi);
  compare("dErfc", "LA EP", "libmvec/dErfc");
#endif
  return true;
}();

}  // namespace
