// Two-argument arctangent and hypotenuse, ns per element, every slot of the
// unit-stride tables, on pairs uniform in [-10, 10]^2 (every direction),
// beside SLEEF's u10 and u35 arctangents and u05 and u35 hypotenuses and
// libmvec's (the AVX2 build), and for the half-turn arctangent, which has
// no vector peer, scalar loops of the C library's atan2f(a, b)/pi and
// atan2(a, b)/pi.  Targets: HA as fast as SLEEF u10 (u05 for Hypot), LA and
// EP as libmvec, Atan2pi four times the scalar loop.
#include <immintrin.h>

#include <cmath>

#include "harness.h"

#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
__m256 _ZGVdN8vv_atan2f(__m256, __m256);
__m256d _ZGVdN4vv_atan2(__m256d, __m256d);
__m256 _ZGVdN8vv_hypotf(__m256, __m256);
__m256d _ZGVdN4vv_hypot(__m256d, __m256d);
}
#endif

namespace {

using namespace cvn::bench;

const PairFunction kFunctions[] = {
    {"sAtan2", false, {-10, -10}, {10, 10}},   {"dAtan2", true, {-10, -10}, {10, 10}},
    {"sAtan2pi", false, {-10, -10}, {10, 10}}, {"dAtan2pi", true, {-10, -10}, {10, 10}},
    {"sHypot", false, {-10, -10}, {10, 10}},   {"dHypot", true, {-10, -10}, {10, 10}},
};

template <typename T>
void atan2pi_step(size_t i, const T *a, const T *b, T *r, T *) {
  if constexpr (sizeof(T) == 4)
    r[i] = atan2f(a[i], b[i]) / (float)M_PI;
  else
    r[i] = atan2(a[i], b[i]) / M_PI;
}

const bool registered = [] {
  for (const PairFunction &f : kFunctions) register_pair_slots(f, true);
  register_peer<float, 1>("glibc/sAtan2pi", kFunctions[2], atan2pi_step<float>);
  register_peer<double, 1>("glibc/dAtan2pi", kFunctions[3], atan2pi_step<double>);
  compare("sAtan2pi", "LA HA EP", "glibc/sAtan2pi");
  compare("dAtan2pi", "LA HA EP", "glibc/dAtan2pi");
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  register_peer<float, 8>("sleef/sAtan2/u10", kFunctions[0], binary_step<Sleef_atan2f8_u10avx2, float>);
  register_peer<double, 4>("sleef/dAtan2/u10", kFunctions[1], binary_step<Sleef_atan2d4_u10avx2, double>);
  register_peer<float, 8>("sleef/sAtan2/u35", kFunctions[0], binary_step<Sleef_atan2f8_u35avx2, float>);
  register_peer<double, 4>("sleef/dAtan2/u35", kFunctions[1], binary_step<Sleef_atan2d4_u35avx2, double>);
  register_peer<float, 8>("sleef/sHypot/u05", kFunctions[4], binary_step<Sleef_hypotf8_u05avx2, float>);
  register_peer<double, 4>("sleef/dHypot/u05", kFunctions[5], binary_step<Sleef_hypotd4_u05avx2, double>);
  register_peer<float, 8>("sleef/sHypot/u35", kFunctions[4], binary_step<Sleef_hypotf8_u35avx2, float>);
  register_peer<double, 4>("sleef/dHypot/u35", kFunctions[5], binary_step<Sleef_hypotd4_u35avx2, double>);
  compare("sAtan2", "HA", "sleef/sAtan2/u10");
  compare("dAtan2", "HA", "sleef/dAtan2/u10");
  compare("sHypot", "HA", "sleef/sHypot/u05");
  compare("dHypot", "HA", "sleef/dHypot/u05");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  register_peer<float, 8>("libmvec/sAtan2", kFunctions[0], binary_step<_ZGVdN8vv_atan2f, float>);
  register_peer<double, 4>("libmvec/dAtan2", kFunctions[1], binary_step<_ZGVdN4vv_atan2, double>);
  register_peer<float, 8>("libmvec/sHypot", kFunctions[4], binary_step<_ZGVdN8vv_hypotf, float>);
  register_peer<double, 4>("libmvec/dHypot", kFunctions[5], binary_step<_ZGVdN4vv_hypot, double>);
  compare("sAtan2", "LA EP", "libmvec/sAtan2");
  compare("dAtan2", "LA EP", "libmvec/dAtan2");
  compare("sHypot", "LA EP", "libmvec/sHypot");
  compare("dHypot", "LA EP", "libmvec/dHypot");
#endif
  return true;
}();

}  // namespace
