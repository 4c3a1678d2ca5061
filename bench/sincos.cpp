// Sine-cosine pair kernels, ns per element, every slot of the unit-stride
// and the strided tables, beside SLEEF (1.0- and 3.5-ulp sincos, 0.5-ulp sincospi) and
// libmvec's sincos (AVX2 build).
#include <immintrin.h>

#include "harness.h"

#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
// The vector variants take the addresses of the results as vectors of
// pointers: eight 64-bit pointers in two registers for floats.
extern "C" {
void _ZGVdN8vvv_sincosf(__m256, __m256i, __m256i, __m256i, __m256i);
void _ZGVdN4vvv_sincos(__m256d, __m256i, __m256i);
}
#endif

namespace {

using namespace cvn::bench;

const PairFunction kFunctions[] = {
    {"sSinCos", false, {-10, 0}, {10, 0}},
    {"sSinCospi", false, {-10, 0}, {10, 0}},
    {"dSinCos", true, {-10, 0}, {10, 0}},
    {"dSinCospi", true, {-10, 0}, {10, 0}},
};

const bool registered = [] {
  for (const PairFunction &f : kFunctions) {
    register_pair_slots(f, false);
    register_pair_strided_slots(f);
  }
  // dSinCos EP beyond 2^23: every element through the scalar reduction.
  benchmark::RegisterBenchmark("xel/dSinCos/EP/huge", [](benchmark::State &s) {
    two_result_slot<double>(s, "dSinCos", 2, 1e6 * 0x1p23, 1e7 * 0x1p23);
  })->Apply(sizes);
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  register_peer<float, 8>("sleef/sSinCos/u10", kFunctions[0], pair_step<Sleef_sincosf8_u10avx2, float>);
  register_peer<float, 8>("sleef/sSinCos/u35", kFunctions[0], pair_step<Sleef_sincosf8_u35avx2, float>);
  register_peer<float, 8>("sleef/sSinCospi/u05", kFunctions[1], pair_step<Sleef_sincospif8_u05avx2, float>);
  register_peer<double, 4>("sleef/dSinCos/u10", kFunctions[2], pair_step<Sleef_sincosd4_u10avx2, double>);
  register_peer<double, 4>("sleef/dSinCos/u35", kFunctions[2], pair_step<Sleef_sincosd4_u35avx2, double>);
  register_peer<double, 4>("sleef/dSinCospi/u05", kFunctions[3], pair_step<Sleef_sincospid4_u05avx2, double>);
  compare("sSinCos", "HA", "sleef/sSinCos/u10");
  compare("dSinCos", "HA", "sleef/dSinCos/u10");
  // No 3.5-ulp half-turn pair: every slot against the 0.5-ulp one.
  compare("sSinCospi", "LA HA EP", "sleef/sSinCospi/u05");
  compare("dSinCospi", "LA HA EP", "sleef/dSinCospi/u05");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  register_peer<float, 8>("libmvec/sSinCos", kFunctions[0], [](size_t i, const float *a, const float *, float *r, float *s) {
    _ZGVdN8vvv_sincosf(_mm256_loadu_ps(a + i), addresses(r + i, 0), addresses(r + i, 4),
                       addresses(s + i, 0), addresses(s + i, 4));
  });
  register_peer<double, 4>("libmvec/dSinCos", kFunctions[2], [](size_t i, const double *a, const double *, double *r, double *s) {
    _ZGVdN4vvv_sincos(_mm256_loadu_pd(a + i), addresses(r + i, 0), addresses(s + i, 0));
  });
  compare("sSinCos", "LA EP", "libmvec/sSinCos");
  compare("dSinCos", "LA EP", "libmvec/dSinCos");
#endif
  return true;
}();

}  // namespace
