// Exponential and natural logarithm kernels, ns per element, every slot of
// the unit-stride tables, beside SLEEF (1.0- and 3.5-ulp AVX2 functions) and
// libmvec (AVX2) in the AVX2 build.  SLEEF has its exponentials in the
// 1.0-ulp form only.
#include <immintrin.h>

#include "harness.h"

// __m256 as a template argument drops its alignment attribute, harmlessly.
#pragma GCC diagnostic ignored "-Wignored-attributes"

#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
#include <sleef.h>
// Plain signatures for the peers (SLEEF declares its functions const).
#define PEER(name, V) \
  static V name##_(V x) { return name(x); }
PEER(Sleef_expf8_u10avx2, __m256)
PEER(Sleef_logf8_u10avx2, __m256)
PEER(Sleef_logf8_u35avx2, __m256)
PEER(Sleef_expd4_u10avx2, __m256d)
PEER(Sleef_logd4_u10avx2, __m256d)
PEER(Sleef_logd4_u35avx2, __m256d)
#endif

#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
extern "C" {
__m256 _ZGVdN8v_expf(__m256);
__m256 _ZGVdN8v_logf(__m256);
__m256d _ZGVdN4v_exp(__m256d);
__m256d _ZGVdN4v_log(__m256d);
}
#endif

namespace {

using namespace cvn::bench;

struct Function {
  const char *name;
  bool is_double;
  double lo, hi;
};
const Function kFunctions[] = {
    {"sExp", false, -80.0, 80.0},
    {"sLn", false, 1e-5, 1e5},
    {"dExp", true, -700.0, 700.0},
    {"dLn", true, 1e-5, 1e5},
};

template <typename T, typename V, int W, V (*F)(V)>
void peer(const char *label, const Function &f) {
  benchmark::RegisterBenchmark(label, [f](benchmark::State &s) { unary_peer<T, V, W, F>(s, f.lo, f.hi); })
      ->Arg(1000)
      ->Arg(1000000);
}

const bool registered = [] {
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot) {
      if (f.is_double)
        register_unary_slot<double>(f.name, slot, f.lo, f.hi);
      else
        register_unary_slot<float>(f.name, slot, f.lo, f.hi);
    }
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  peer<float, __m256, 8, Sleef_expf8_u10avx2_>("sleef/sExp/u10", kFunctions[0]);
  peer<float, __m256, 8, Sleef_logf8_u10avx2_>("sleef/sLn/u10", kFunctions[1]);
  peer<float, __m256, 8, Sleef_logf8_u35avx2_>("sleef/sLn/u35", kFunctions[1]);
  peer<double, __m256d, 4, Sleef_expd4_u10avx2_>("sleef/dExp/u10", kFunctions[2]);
  peer<double, __m256d, 4, Sleef_logd4_u10avx2_>("sleef/dLn/u10", kFunctions[3]);
  peer<double, __m256d, 4, Sleef_logd4_u35avx2_>("sleef/dLn/u35", kFunctions[3]);
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  peer<float, __m256, 8, _ZGVdN8v_expf>("libmvec/sExp", kFunctions[0]);
  peer<float, __m256, 8, _ZGVdN8v_logf>("libmvec/sLn", kFunctions[1]);
  peer<double, __m256d, 4, _ZGVdN4v_exp>("libmvec/dExp", kFunctions[2]);
  peer<double, __m256d, 4, _ZGVdN4v_log>("libmvec/dLn", kFunctions[3]);
#endif
  return true;
}();

}  // namespace
