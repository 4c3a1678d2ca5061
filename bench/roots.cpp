// Rounding, reciprocal and root kernels per element, beside the bare
// instructions (a loop of vsqrtps, vdivps or vroundps with nothing else) and
// SLEEF's correctly rounded square roots.  The HA square roots should stay
// within 1.2x of the bare square-root loop and the exact functions within
// 1.2x of the bare rounding loop; LA and EP are cheaper than HA.
#include <immintrin.h>

#include <cmath>

#include "harness.h"
#if CVN_HAVE_SLEEF
#include <sleef.h>
#endif

namespace {

using cvn::bench::register_unary_slot;
using cvn::bench::unary_peer;

// One vector of each precision, wrapped so that it can be a template
// argument, and the peers' functions on it.
#if CVN_XEL_AVX2
struct F {
  __m256 v;
};
struct D {
  __m256d v;
};
constexpr int kF = 8, kD = 4;
F bare_sqrt_f(F x) { return {_mm256_sqrt_ps(x.v)}; }
D bare_sqrt_d(D x) { return {_mm256_sqrt_pd(x.v)}; }
F bare_div_f(F x) { return {_mm256_div_ps(_mm256_set1_ps(1.0f), x.v)}; }
D bare_div_d(D x) { return {_mm256_div_pd(_mm256_set1_pd(1.0), x.v)}; }
F bare_round_f(F x) { return {_mm256_round_ps(x.v, _MM_FROUND_TO_POS_INF)}; }
D bare_round_d(D x) { return {_mm256_round_pd(x.v, _MM_FROUND_TO_POS_INF)}; }
#if CVN_HAVE_SLEEF
F sleef_sqrt_f(F x) { return {Sleef_sqrtf8_u05avx2(x.v)}; }
D sleef_sqrt_d(D x) { return {Sleef_sqrtd4_u05avx2(x.v)}; }
#endif
#else
struct F {
  __m128 v;
};
struct D {
  __m128d v;
};
constexpr int kF = 4, kD = 2;
F bare_sqrt_f(F x) { return {_mm_sqrt_ps(x.v)}; }
D bare_sqrt_d(D x) { return {_mm_sqrt_pd(x.v)}; }
F bare_div_f(F x) { return {_mm_div_ps(_mm_set1_ps(1.0f), x.v)}; }
D bare_div_d(D x) { return {_mm_div_pd(_mm_set1_pd(1.0), x.v)}; }
#if CVN_HAVE_SLEEF
F sleef_sqrt_f(F x) { return {Sleef_sqrtf4_u05sse2(x.v)}; }
D sleef_sqrt_d(D x) { return {Sleef_sqrtd2_u05sse2(x.v)}; }
#endif
#endif

template <typename T, typename V, int W, V (*Fn)(V)>
void peer(const char *name, double lo, double hi) {
  benchmark::RegisterBenchmark(name,
                               [=](benchmark::State &s) { unary_peer<T, V, W, Fn>(s, lo, hi); })
      ->Arg(1000)
      ->Arg(1000000);
}

const int registered = [] {
  for (const char *f : {"Sqrt", "InvSqrt", "Inv"})
    for (int slot : {XEL_SLOT_HA, XEL_SLOT_LA, XEL_SLOT_EP}) {
      register_unary_slot<float>(std::string("s") + f, slot, 0.01, 1000.0);
      register_unary_slot<double>(std::string("d") + f, slot, 0.01, 1000.0);
    }
  peer<float, F, kF, bare_sqrt_f>("bare/sqrt_f32", 0.01, 1000.0);
  peer<double, D, kD, bare_sqrt_d>("bare/sqrt_f64", 0.01, 1000.0);
  peer<float, F, kF, bare_div_f>("bare/div_f32", 0.01, 1000.0);
  peer<double, D, kD, bare_div_d>("bare/div_f64", 0.01, 1000.0);
#if CVN_HAVE_SLEEF
  peer<float, F, kF, sleef_sqrt_f>(CVN_XEL_AVX2 ? "sleef/sqrtf8_u05avx2" : "sleef/sqrtf4_u05sse2",
                                   0.01, 1000.0);
  peer<double, D, kD, sleef_sqrt_d>(CVN_XEL_AVX2 ? "sleef/sqrtd4_u05avx2" : "sleef/sqrtd2_u05sse2",
                                    0.01, 1000.0);
#endif

  for (const char *f :
       {"Ceil", "Floor", "Trunc", "Rint", "NearbyInt", "Round", "Frac", "Abs", "Sqr"}) {
    register_unary_slot<float>(std::string("s") + f, XEL_SLOT_HA, -1000.0, 1000.0);
    register_unary_slot<double>(std::string("d") + f, XEL_SLOT_HA, -1000.0, 1000.0);
  }
#if CVN_XEL_AVX2
  peer<float, F, kF, bare_round_f>("bare/round_f32", -1000.0, 1000.0);
  peer<double, D, kD, bare_round_d>("bare/round_f64", -1000.0, 1000.0);
#endif
  return 0;
}();

}  // namespace
