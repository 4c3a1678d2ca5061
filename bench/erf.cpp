// Single-precision error-function kernels, ns per element, every slot of
// the unit-stride tables, beside SLEEF (erf 1.0 ulp, erfc 1.5 ulp) and
// libmvec (AVX2) in the AVX2 build.  Targets: HA at least as fast as SLEEF's
// erf u10 and erfc u15 (Erf; Erfc and CdfNorm), LA and EP at least as fast
// as libmvec's erff and erfcf.  ErfInv, ErfcInv, CdfNormInv and Erfcx have
// no vector peer.
#include <immintrin.h>

#include "harness.h"

// __m256 as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
// Plain signatures for the peers (SLEEF declares its functions const).
static __m256 sleef_erf_u10(__m256 x) { return Sleef_erff8_u10avx2(x); }
static __m256 sleef_erfc_u15(__m256 x) { return Sleef_erfcf8_u15avx2(x); }
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
__m256 _ZGVdN8v_erff(__m256);
__m256 _ZGVdN8v_erfcf(__m256);
}
#endif

namespace {

using namespace cvn::bench;

struct Function {
  const char *name;
  double lo, hi;
};
const Function kFunctions[] = {
    {"sErf", -4.0, 4.0},          {"sErfc", -4.0, 10.0},       {"sCdfNorm", -10.0, 6.0},
    {"sErfInv", -0.999, 0.999},   {"sErfcInv", 0.001, 1.999},  {"sCdfNormInv", 0.001, 0.999},
    {"sErfcx", -9.0, 100.0},
};

template <__m256 (*F)(__m256)>
[[maybe_unused]] void peer(const char *label, const Function &f) {
  benchmark::RegisterBenchmark(label, [f](benchmark::State &s) { unary_peer<float, __m256, 8, F>(s, f.lo, f.hi); })
      ->Arg(1000)
      ->Arg(1000000);
}

const bool registered = [] {
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot) register_unary_slot<float>(f.name, slot, f.lo, f.hi);
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  peer<sleef_erf_u10>("sleef/sErf/u10", kFunctions[0]);
  peer<sleef_erfc_u15>("sleef/sErfc/u15", kFunctions[1]);
  compare("sErf", "HA", "sleef/sErf/u10");
  compare("sErfc", "HA", "sleef/sErfc/u15");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  peer<_ZGVdN8v_erff>("libmvec/sErf", kFunctions[0]);
  peer<_ZGVdN8v_erfcf>("libmvec/sErfc", kFunctions[1]);
  compare("sErf", "LA EP", "libmvec/sErf");
  compare("sErfc", "LA EP", "libmvec/sErfc");
#endif
  return true;
}();

}  // namespace
