// Division and power kernels, ns per element, every slot of the unit-stride
// tables, beside plain vdivps/vdivpd loops, SLEEF's 1.0-ulp powers and
// libmvec's (AVX2 build).
#include <immintrin.h>

#include "harness.h"

#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
__m256 _ZGVdN8vv_powf(__m256, __m256);
__m256d _ZGVdN4vv_pow(__m256d, __m256d);
}
#endif

namespace {

using namespace cvn::bench;

const PairFunction kFunctions[] = {
    {"sDiv", false, {-100, 0.5}, {100, 100}},   {"dDiv", true, {-100, 0.5}, {100, 100}},
    {"sPow", false, {0.1, -5}, {10, 5}},        {"dPow", true, {0.1, -5}, {10, 5}},
    {"sPowr", false, {0.1, -5}, {10, 5}},       {"dPowr", true, {0.1, -5}, {10, 5}},
};

const bool registered = [] {
  for (const PairFunction &f : kFunctions) register_pair_slots(f, true);
#if CVN_XEL_AVX2
  register_peer<float, 8>("vdivps/sDiv", kFunctions[0], binary_step<_mm256_div_ps, float>);
  register_peer<double, 4>("vdivpd/dDiv", kFunctions[1], binary_step<_mm256_div_pd, double>);
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  register_peer<float, 8>("sleef/sPow/u10", kFunctions[2], binary_step<Sleef_powf8_u10avx2, float>);
  register_peer<double, 4>("sleef/dPow/u10", kFunctions[3], binary_step<Sleef_powd4_u10avx2, double>);
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  register_peer<float, 8>("libmvec/sPow", kFunctions[2], binary_step<_ZGVdN8vv_powf, float>);
  register_peer<double, 4>("libmvec/dPow", kFunctions[3], binary_step<_ZGVdN4vv_pow, double>);
#endif
  return true;
}();

}  // namespace
