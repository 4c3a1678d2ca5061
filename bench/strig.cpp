// Single-precision trigonometric kernels, ns per element, every slot of the
// unit-stride tables, on ordinary arguments (one period: [-pi, pi], [-1, 1]
// half-turns, [-180, 180] degrees) and on huge ones (|x| from 10^4 to 10^9,
// the large-argument paths), beside SLEEF (1.0- and 3.5-ulp, and the 0.5-ulp
// sinpi and cospi) and libmvec in the AVX2 build.  Targets: HA at least as
// fast as SLEEF u10 (Sinpi, Cospi: u05), LA and EP as libmvec; Tanpi, Sind,
// Cosd and Tand against the radian function of the same level.
#include <immintrin.h>

#include "harness.h"

// __m256 as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
#define PEER(name) \
  static __m256 name##_(__m256 x) { return name(x); }
PEER(Sleef_sinf8_u10avx2)
PEER(Sleef_cosf8_u10avx2)
PEER(Sleef_tanf8_u10avx2)
PEER(Sleef_sinf8_u35avx2)
PEER(Sleef_cosf8_u35avx2)
PEER(Sleef_tanf8_u35avx2)
PEER(Sleef_sinpif8_u05avx2)
PEER(Sleef_cospif8_u05avx2)
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
__m256 _ZGVdN8v_sinf(__m256);
__m256 _ZGVdN8v_cosf(__m256);
__m256 _ZGVdN8v_tanf(__m256);
}
#endif

namespace {

using namespace cvn::bench;

struct Function {
  const char *name;
  double period;  // ordinary arguments in [-period/2, period/2]
};
const Function kFunctions[] = {
    {"sSin", 2 * M_PI}, {"sCos", 2 * M_PI}, {"sTan", 2 * M_PI},
    {"sSinpi", 2.0},    {"sCospi", 2.0},    {"sTanpi", 2.0},
    {"sSind", 360.0},   {"sCosd", 360.0},   {"sTand", 360.0},
};
constexpr double kHugeLo = 1e4, kHugeHi = 1e9;

template <typename V, V (*F)(V)>
void peer(const std::string &label, double lo, double hi) {
  benchmark::RegisterBenchmark(label.c_str(),
                               [=](benchmark::State &s) { unary_peer<float, V, 8, F>(s, lo, hi); })
      ->Arg(1000)
      ->Arg(1000000);
}

// A peer on ordinary arguments of one period and on huge ones.
template <typename V, V (*F)(V)>
void peer_both(const std::string &label, double period) {
  peer<V, F>(label, -period / 2, period / 2);
  peer<V, F>(label + "/huge", kHugeLo, kHugeHi);
}

const bool registered = [] {
  static const char *const slots[3] = {"LA", "HA", "EP"};
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot) {
      const std::string name = f.name;
      register_unary_slot<float>(name, slot, -f.period / 2, f.period / 2);
      benchmark::RegisterBenchmark(("xel/" + name + "/" + slots[slot] + "/huge").c_str(),
                                   [=](benchmark::State &s) {
                                     unary_slot<float>(s, name, slot, kHugeLo, kHugeHi);
                                   })
          ->Arg(1000)
          ->Arg(1000000);
    }
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  peer_both<__m256, Sleef_sinf8_u10avx2_>("sleef/sSin/u10", 2 * M_PI);
  peer_both<__m256, Sleef_cosf8_u10avx2_>("sleef/sCos/u10", 2 * M_PI);
  peer_both<__m256, Sleef_tanf8_u10avx2_>("sleef/sTan/u10", 2 * M_PI);
  peer_both<__m256, Sleef_sinf8_u35avx2_>("sleef/sSin/u35", 2 * M_PI);
  peer_both<__m256, Sleef_cosf8_u35avx2_>("sleef/sCos/u35", 2 * M_PI);
  peer_both<__m256, Sleef_tanf8_u35avx2_>("sleef/sTan/u35", 2 * M_PI);
  peer_both<__m256, Sleef_sinpif8_u05avx2_>("sleef/sSinpi/u05", 2.0);
  peer_both<__m256, Sleef_cospif8_u05avx2_>("sleef/sCospi/u05", 2.0);
  for (const char *f : {"sSin", "sCos", "sTan"}) compare(f, "HA", std::string("sleef/") + f + "/u10");
  // No 3.5-ulp half-turn functions: every slot against the 0.5-ulp ones.
  for (const char *f : {"sSinpi", "sCospi"})
    compare(f, "LA HA EP", std::string("sleef/") + f + "/u05");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  peer_both<__m256, _ZGVdN8v_sinf>("libmvec/sSin", 2 * M_PI);
  peer_both<__m256, _ZGVdN8v_cosf>("libmvec/sCos", 2 * M_PI);
  peer_both<__m256, _ZGVdN8v_tanf>("libmvec/sTan", 2 * M_PI);
  for (const char *f : {"sSin", "sCos", "sTan"}) compare(f, "LA EP", std::string("libmvec/") + f);
#endif
  return true;
}();

}  // namespace
