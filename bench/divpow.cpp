// Division and power kernels, ns per element, every slot of the unit-stride
// tables, beside plain vdivps/vdivpd loops, SLEEF's 1.0-ulp powers and
// libmvec's (AVX2 build).  The powers with a scalar exponent run on an
// exponent that no slot routes elsewhere (2.7), beside the same peers with
// that exponent broadcast: HA at least as fast as SLEEF, LA and EP at least
// as fast as libmvec.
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
  compare("sDiv", "LA HA EP", "vdivps/sDiv");
  compare("dDiv", "LA HA EP", "vdivpd/dDiv");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  register_peer<float, 8>("sleef/sPow/u10", kFunctions[2], binary_step<Sleef_powf8_u10avx2, float>);
  register_peer<double, 4>("sleef/dPow/u10", kFunctions[3], binary_step<Sleef_powd4_u10avx2, double>);
  compare("sPow", "HA", "sleef/sPow/u10");
  compare("dPow", "HA", "sleef/dPow/u10");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  register_peer<float, 8>("libmvec/sPow", kFunctions[2], binary_step<_ZGVdN8vv_powf, float>);
  register_peer<double, 4>("libmvec/dPow", kFunctions[3], binary_step<_ZGVdN4vv_pow, double>);
  compare("sPow", "LA EP", "libmvec/sPow");
  compare("dPow", "LA EP", "libmvec/dPow");
#endif
  return true;
}();

// Powers with a scalar exponent.
constexpr double kExponent = 2.7;

// Bases uniform in [0.1, 10]; every peer sees the exponent in each lane.
const PairFunction kPowx[] = {{"sPowx", false, {0.1, kExponent}, {10, kExponent}},
                              {"dPowx", true, {0.1, kExponent}, {10, kExponent}}};

template <typename T>
void powx_slot(benchmark::State &state, const std::string &name, int slot) {
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name);
  if (!rec) {
    state.SkipWithError(("no table " + name).c_str());
    return;
  }
  auto kernel = reinterpret_cast<void (*)(int, const T *, T, T *)>(rec->ttab[slot]);
  auto a = uniform_inputs<T>(n, 0.1, 10);
  std::vector<T> r(n);
  for (auto _ : state) {
    kernel((int)n, a.data(), (T)kExponent, r.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

const bool registered_powx = [] {
  static const char *const slots[3] = {"LA", "HA", "EP"};
  for (int slot = 0; slot < 3; ++slot) {
    benchmark::RegisterBenchmark((std::string("xel/sPowx/") + slots[slot]).c_str(),
                                 [slot](benchmark::State &s) { powx_slot<float>(s, "sPowx", slot); })
        ->Apply(sizes);
    benchmark::RegisterBenchmark((std::string("xel/dPowx/") + slots[slot]).c_str(),
                                 [slot](benchmark::State &s) { powx_slot<double>(s, "dPowx", slot); })
        ->Apply(sizes);
  }
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  register_peer<float, 8>("sleef/sPowx/u10", kPowx[0], binary_step<Sleef_powf8_u10avx2, float>);
  register_peer<double, 4>("sleef/dPowx/u10", kPowx[1], binary_step<Sleef_powd4_u10avx2, double>);
  compare("sPowx", "HA", "sleef/sPowx/u10");
  compare("dPowx", "HA", "sleef/dPowx/u10");
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  register_peer<float, 8>("libmvec/sPowx", kPowx[0], binary_step<_ZGVdN8vv_powf, float>);
  register_peer<double, 4>("libmvec/dPowx", kPowx[1], binary_step<_ZGVdN4vv_pow, double>);
  compare("sPowx", "LA EP", "libmvec/sPowx");
  compare("dPowx", "LA EP", "libmvec/dPowx");
#endif
  return true;
}();

}  // namespace
