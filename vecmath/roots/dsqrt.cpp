// Square root, double precision ("vdSqrt").
//
// x = 4^k Y with Y in [1, 4): the single-precision estimate of Y cut to a
// float (the low 29 fraction bits dropped) times s = 2^-k gives
// R0 ~ 1/sqrt(x), and with eps = 1 - R0^2 x,
//   1/sqrt(x) = R0 (1 - eps)^(-1/2) = R0 (1 + eps Q(eps)),
// Q of degree 1 (EP) or 3 (LA, HA) near the series coefficients 1/2, 3/8,
// 5/16, 35/128.  Then sqrt(x) = R0 x (1 + eps Q); HA adds the correction
// R0 x eps Q to R0 x in one fused operation, within 0.03 ulp before the
// last rounding, so exact roots come out exact.  Every argument outside
// 2^-1022 <= x < 2^1021 goes to the rare-case routine (sqrt_rare.h): above,
// R0^2 may be subnormal, or flushed to zero, where the estimate of Y near 4
// is below 1/2, as the processor's may be.  The
// compatible build computes HA in all slots with rounded products and sums,
// x split into a 26-bit head and a tail so that the residual stays exact;
// below 2^-970 the tail could be subnormal, and flushed, so those arguments
// go to the routine there.
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/roots/sqrt_rare.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

// 2^-1022 <= x < 2^1021; compatible build 2^-970 <= x < 2^1021.
#if CVN_XEL_AVX2
const PatternRange<double> kVector = {0x8010000000000000, (int64_t)0xFFAFFFFFFFFFFFFF};
#else
const PatternRange<double> kVector = {0x8350000000000000, (int64_t)0xFC6FFFFFFFFFFFFF};
#endif

template <class L>
struct Seed {
  L x;   // the argument, 1 in the lanes of the rare-case routine
  L R0;  // ~ 1/sqrt(x)
};
template <class L>
[[gnu::always_inline]] inline Seed<L> seed(L x, typename L::M &rare) {
  const L xs = ordinary(x, kVector, rare);
  return {xs, rsqrt_seed(xs)};
}

struct SqrtBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdSqrt";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 8;  // gathered
  static int32_t callout(const double *x, double *y) { return sqrt_rare(x, y); }
};

#if CVN_XEL_AVX2

struct SqrtEP : SqrtBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Seed<L> s = seed(x, rare);
    const L eps = seed_residual(s.x, s.R0);
    return s.R0 * (s.x * horner_fused(eps, kInvSqrtSeriesEP));
  }
};

struct SqrtLA : SqrtBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Seed<L> s = seed(x, rare);
    const L eps = seed_residual(s.x, s.R0);
    const L p = fma(eps, horner_fused(eps, kInvSqrtSeries), L::from_bits(0x3FF0000000000000));
    return s.R0 * (s.x * p);
  }
};

struct SqrtHA : SqrtBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Seed<L> s = seed(x, rare);
    const L eps = seed_residual(s.x, s.R0);
    const L v = s.x * (s.R0 * (eps * horner_fused(eps, kInvSqrtSeries)));
    return fma(s.R0, s.x, v);
  }
};

#else

struct SqrtCompat : SqrtBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Seed<L> s = seed(x, rare);
    const Split<L> xs = split26(s.x);
    const L eps = seed_residual(xs, s.R0);
    const L t = eps * horner_rounded(eps, kInvSqrtSeries);
    return (((t * s.R0) * s.x) + xs.tail * s.R0) + xs.head * s.R0;
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dSqrt, SqrtLA, SqrtHA, SqrtEP, SqrtCompat)
