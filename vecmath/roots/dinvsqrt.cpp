// Inverse square root, double precision ("vdInvSqrt").
//
// x = 4^K f with f in [1, 4): y0 = the single-precision estimate of f (its
// fraction cut to 23 bits) times 2^-K, exact, and with e = 1 - x y0^2
// (y0^2 exact),
//   EP     y0 (a0 + a1 e + a2 e^2),
//   LA/HA  y0 (1 + b1 e + b2 e^2 + b3 e^3 + b4 e^4),
// the expansion of (1 - e)^(-1/2) with adjusted coefficients.  Arguments
// outside 2^-1020 (EP) or 2^-970 (LA/HA) <= x < 2^1021 go to the rare-case
// routine (invsqrt_rare.h): above, y0^2 may be subnormal, or flushed to
// zero, where the estimate of f near 4 is below 1/2.  The compatible build
// computes LA/HA in all slots with rounded products and sums, from the
// estimate cut to 13 bits, x split into a 26-bit head and a tail so that the
// residual stays exact (below 2^-970 the tail could be subnormal).
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"
#include "vecmath/roots/invsqrt_rare.h"
#include "vecmath/roots/lanes.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

// 2^-1020 <= x < 2^1021 (EP) and 2^-970 <= x < 2^1021 (LA/HA).
const PatternRange<double> kVectorEP = {0x8030000000000000, (int64_t)0xFF8FFFFFFFFFFFFF};
const PatternRange<double> kVector = {0x8350000000000000, (int64_t)0xFC6FFFFFFFFFFFFF};

struct InvSqrtBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdInvSqrt";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;  // gathered
  static int32_t callout(const double *x, double *y) { return invsqrt_rare(x, y); }
};

#if CVN_XEL_AVX2

struct InvSqrtEP : InvSqrtBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kVectorEP, rare), y0 = rsqrt_seed(xs);
    return y0 * horner_fused(seed_residual(xs, y0), kInvSqrtSeriesEP);
  }
};

struct InvSqrtLAHA : InvSqrtBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kVector, rare), y0 = rsqrt_seed(xs);
    const L e = seed_residual(xs, y0);
    return fma(e * horner_fused(e, kInvSqrtSeries), y0, y0);
  }
};

#else

struct InvSqrtCompat : InvSqrtBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kVector, rare), y0 = rsqrt_seed(xs);
    const L e = seed_residual(split26(xs), y0);
    return (e * horner_rounded(e, kInvSqrtSeries)) * y0 + y0;
  }
};

#endif

}  // namespace

CVN_XEL_KERNELS_LAHA_EP(cvn_xel_kernel_dInvSqrt, InvSqrtLAHA, InvSqrtEP, InvSqrtCompat)
