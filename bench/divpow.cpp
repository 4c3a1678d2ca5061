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

struct Function {
  const char *name;
  bool is_double;
  double lo[2], hi[2];
};
const Function kFunctions[] = {
    {"sDiv", false, {-100, 0.5}, {100, 100}},   {"dDiv", true, {-100, 0.5}, {100, 100}},
    {"sPow", false, {0.1, -5}, {10, 5}},        {"dPow", true, {0.1, -5}, {10, 5}},
    {"sPowr", false, {0.1, -5}, {10, 5}},       {"dPowr", true, {0.1, -5}, {10, 5}},
};

template <typename T, int W, typename Step>
void peer(const char *label, const Function &f, Step step) {
  benchmark::RegisterBenchmark(label, [f, step](benchmark::State &s) {
    peer_loop<T, W>(s, f.lo, f.hi, step);
  })->Apply(sizes);
}

const bool registered = [] {
  static const char *const slots[3] = {"LA", "HA", "EP"};
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot)
      benchmark::RegisterBenchmark((std::string("xel/") + f.name + "/" + slots[slot]).c_str(),
                                   [f, slot](benchmark::State &s) {
                                     if (f.is_double)
                                       binary_slot<double>(s, f.name, slot, f.lo, f.hi);
                                     else
                                       binary_slot<float>(s, f.name, slot, f.lo, f.hi);
                                   })
          ->Apply(sizes);
#if CVN_XEL_AVX2
  peer<float, 8>("vdivps/sDiv", kFunctions[0], binary_step<_mm256_div_ps, float>);
  peer<double, 4>("vdivpd/dDiv", kFunctions[1], binary_step<_mm256_div_pd, double>);
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  peer<float, 8>("sleef/sPow/u10", kFunctions[2], binary_step<Sleef_powf8_u10avx2, float>);
  peer<double, 4>("sleef/dPow/u10", kFunctions[3], binary_step<Sleef_powd4_u10avx2, double>);
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  peer<float, 8>("libmvec/sPow", kFunctions[2], binary_step<_ZGVdN8vv_powf, float>);
  peer<double, 4>("libmvec/dPow", kFunctions[3], binary_step<_ZGVdN4vv_pow, double>);
#endif
  return true;
}();

}  // namespace
