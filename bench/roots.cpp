// Rounding, reciprocal and root kernels per element, beside the bare
// instructions (a loop of vsqrtps, vdivps or vroundps with nothing else) and
// SLEEF's correctly rounded square roots.  The HA square roots should stay
// within 1.2x of the bare square-root loop and the exact functions within
// 1.2x of the bare rounding loop; LA and EP are cheaper than HA.
//
// Cube roots and the powers 3/2 and 2/3 beside SLEEF's and libmvec's cube
// roots and powers (exponent vectors 1.5, 2/3 and -1/3) and a bare x sqrt(x)
// loop: Cbrt HA at least as fast as SLEEF's 1-ulp cube root, LA and EP as
// libmvec's; InvCbrt and Pow2o3 the same plus one division or one square;
// Pow3o2 HA at least as fast as x sqrt(x), LA and EP faster than HA; all
// faster than the powers.
#include <immintrin.h>

#include <cmath>

#include "harness.h"
#if CVN_HAVE_SLEEF
#include <sleef.h>
#endif

namespace {

using cvn::bench::compare;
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
F x_sqrt_f(F x) { return {_mm256_mul_ps(x.v, _mm256_sqrt_ps(x.v))}; }
D x_sqrt_d(D x) { return {_mm256_mul_pd(x.v, _mm256_sqrt_pd(x.v))}; }
F inv_sqrt_f(F x) { return {_mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(x.v))}; }
D inv_sqrt_d(D x) { return {_mm256_div_pd(_mm256_set1_pd(1.0), _mm256_sqrt_pd(x.v))}; }
#if CVN_HAVE_SLEEF
F sleef_sqrt_f(F x) { return {Sleef_sqrtf8_u05avx2(x.v)}; }
D sleef_sqrt_d(D x) { return {Sleef_sqrtd4_u05avx2(x.v)}; }
F sleef_cbrt10_f(F x) { return {Sleef_cbrtf8_u10avx2(x.v)}; }
F sleef_cbrt35_f(F x) { return {Sleef_cbrtf8_u35avx2(x.v)}; }
D sleef_cbrt10_d(D x) { return {Sleef_cbrtd4_u10avx2(x.v)}; }
D sleef_cbrt35_d(D x) { return {Sleef_cbrtd4_u35avx2(x.v)}; }
__m256 sleef_powf(__m256 x, __m256 y) { return Sleef_powf8_u10avx2(x, y); }
__m256d sleef_pow(__m256d x, __m256d y) { return Sleef_powd4_u10avx2(x, y); }
#endif
#if CVN_HAVE_MVEC
extern "C" {
__m256 _ZGVdN8v_cbrtf(__m256);
__m256d _ZGVdN4v_cbrt(__m256d);
__m256 _ZGVdN8vv_powf(__m256, __m256);
__m256d _ZGVdN4vv_pow(__m256d, __m256d);
}
F mvec_cbrt_f(F x) { return {_ZGVdN8v_cbrtf(x.v)}; }
D mvec_cbrt_d(D x) { return {_ZGVdN4v_cbrt(x.v)}; }
#endif
// A peer's power with the constant exponent num/den.
template <__m256 (*pow)(__m256, __m256), int num, int den>
F pow_f(F x) {
  return {pow(x.v, _mm256_set1_ps((float)num / den))};
}
template <__m256d (*pow)(__m256d, __m256d), int num, int den>
D pow_d(D x) {
  return {pow(x.v, _mm256_set1_pd((double)num / den))};
}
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
F x_sqrt_f(F x) { return {_mm_mul_ps(x.v, _mm_sqrt_ps(x.v))}; }
D x_sqrt_d(D x) { return {_mm_mul_pd(x.v, _mm_sqrt_pd(x.v))}; }
F inv_sqrt_f(F x) { return {_mm_div_ps(_mm_set1_ps(1.0f), _mm_sqrt_ps(x.v))}; }
D inv_sqrt_d(D x) { return {_mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(x.v))}; }
#if CVN_HAVE_SLEEF
F sleef_sqrt_f(F x) { return {Sleef_sqrtf4_u05sse2(x.v)}; }
D sleef_sqrt_d(D x) { return {Sleef_sqrtd2_u05sse2(x.v)}; }
#endif
#endif

// The peers of the slots: a bare instruction loop, or a general power with
// the function's exponent.
struct NamedPeer {
  const char *function, *peer;
};
constexpr NamedPeer kBareInstructionPeers[] = {{"Sqrt", "sqrt"}, {"Inv", "div"}, {"InvSqrt", "inv_sqrt"}};
[[maybe_unused]] constexpr NamedPeer kPowerPeers[] = {{"InvCbrt", "-1o3"}, {"Pow2o3", "2o3"}, {"Pow3o2", "1.5"}};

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
  peer<float, F, kF, inv_sqrt_f>("bare/inv_sqrt_f32", 0.01, 1000.0);
  peer<double, D, kD, inv_sqrt_d>("bare/inv_sqrt_f64", 0.01, 1000.0);
  for (const auto &[f, bare] : kBareInstructionPeers) {
    compare(std::string("s") + f, "LA HA EP", std::string("bare/") + bare + "_f32");
    compare(std::string("d") + f, "LA HA EP", std::string("bare/") + bare + "_f64");
  }
#if CVN_HAVE_SLEEF
  peer<float, F, kF, sleef_sqrt_f>(CVN_XEL_AVX2 ? "sleef/sqrtf8_u05avx2" : "sleef/sqrtf4_u05sse2",
                                   0.01, 1000.0);
  peer<double, D, kD, sleef_sqrt_d>(CVN_XEL_AVX2 ? "sleef/sqrtd4_u05avx2" : "sleef/sqrtd2_u05sse2",
                                    0.01, 1000.0);
#endif

  for (const char *f : {"Cbrt", "InvCbrt", "Pow3o2", "Pow2o3"})
    for (int slot : {XEL_SLOT_HA, XEL_SLOT_LA, XEL_SLOT_EP}) {
      register_unary_slot<float>(std::string("s") + f, slot, 0.01, 1000.0);
      register_unary_slot<double>(std::string("d") + f, slot, 0.01, 1000.0);
    }
  peer<float, F, kF, x_sqrt_f>("bare/x_sqrt_f32", 0.01, 1000.0);
  peer<double, D, kD, x_sqrt_d>("bare/x_sqrt_f64", 0.01, 1000.0);
#if CVN_XEL_AVX2 && CVN_HAVE_SLEEF
  peer<float, F, kF, sleef_cbrt10_f>("sleef/cbrtf8_u10avx2", 0.01, 1000.0);
  peer<float, F, kF, sleef_cbrt35_f>("sleef/cbrtf8_u35avx2", 0.01, 1000.0);
  peer<double, D, kD, sleef_cbrt10_d>("sleef/cbrtd4_u10avx2", 0.01, 1000.0);
  peer<double, D, kD, sleef_cbrt35_d>("sleef/cbrtd4_u35avx2", 0.01, 1000.0);
  peer<float, F, kF, pow_f<sleef_powf, 3, 2>>("sleef/powf8_u10avx2/1.5", 0.01, 1000.0);
  peer<float, F, kF, pow_f<sleef_powf, 2, 3>>("sleef/powf8_u10avx2/2o3", 0.01, 1000.0);
  peer<float, F, kF, pow_f<sleef_powf, -1, 3>>("sleef/powf8_u10avx2/-1o3", 0.01, 1000.0);
  peer<double, D, kD, pow_d<sleef_pow, 3, 2>>("sleef/powd4_u10avx2/1.5", 0.01, 1000.0);
  peer<double, D, kD, pow_d<sleef_pow, 2, 3>>("sleef/powd4_u10avx2/2o3", 0.01, 1000.0);
  peer<double, D, kD, pow_d<sleef_pow, -1, 3>>("sleef/powd4_u10avx2/-1o3", 0.01, 1000.0);
  compare("sCbrt", "HA", "sleef/cbrtf8_u10avx2");
  compare("dCbrt", "HA", "sleef/cbrtd4_u10avx2");
  for (const auto &[f, e] : kPowerPeers) {
    compare(std::string("s") + f, "HA", std::string("sleef/powf8_u10avx2/") + e);
    compare(std::string("d") + f, "HA", std::string("sleef/powd4_u10avx2/") + e);
  }
#endif
#if CVN_XEL_AVX2 && CVN_HAVE_MVEC
  peer<float, F, kF, mvec_cbrt_f>("libmvec/cbrtf8", 0.01, 1000.0);
  peer<double, D, kD, mvec_cbrt_d>("libmvec/cbrt4", 0.01, 1000.0);
  peer<float, F, kF, pow_f<_ZGVdN8vv_powf, 3, 2>>("libmvec/powf8/1.5", 0.01, 1000.0);
  peer<float, F, kF, pow_f<_ZGVdN8vv_powf, 2, 3>>("libmvec/powf8/2o3", 0.01, 1000.0);
  peer<float, F, kF, pow_f<_ZGVdN8vv_powf, -1, 3>>("libmvec/powf8/-1o3", 0.01, 1000.0);
  peer<double, D, kD, pow_d<_ZGVdN4vv_pow, 3, 2>>("libmvec/pow4/1.5", 0.01, 1000.0);
  peer<double, D, kD, pow_d<_ZGVdN4vv_pow, 2, 3>>("libmvec/pow4/2o3", 0.01, 1000.0);
  peer<double, D, kD, pow_d<_ZGVdN4vv_pow, -1, 3>>("libmvec/pow4/-1o3", 0.01, 1000.0);
  compare("sCbrt", "LA EP", "libmvec/cbrtf8");
  compare("dCbrt", "LA EP", "libmvec/cbrt4");
  for (const auto &[f, e] : kPowerPeers) {
    compare(std::string("s") + f, "LA EP", std::string("libmvec/powf8/") + e);
    compare(std::string("d") + f, "LA EP", std::string("libmvec/pow4/") + e);
  }
#endif

  for (const char *f :
       {"Ceil", "Floor", "Trunc", "Rint", "NearbyInt", "Round", "Frac", "Abs", "Sqr"}) {
    register_unary_slot<float>(std::string("s") + f, XEL_SLOT_HA, -1000.0, 1000.0);
    register_unary_slot<double>(std::string("d") + f, XEL_SLOT_HA, -1000.0, 1000.0);
  }
#if CVN_XEL_AVX2
  peer<float, F, kF, bare_round_f>("bare/round_f32", -1000.0, 1000.0);
  peer<double, D, kD, bare_round_d>("bare/round_f64", -1000.0, 1000.0);
  for (const char *f : {"Ceil", "Floor", "Trunc", "Rint", "NearbyInt", "Round"}) {
    compare(std::string("s") + f, "HA", "bare/round_f32");
    compare(std::string("d") + f, "HA", "bare/round_f64");
  }
#endif
  return 0;
}();

}  // namespace
