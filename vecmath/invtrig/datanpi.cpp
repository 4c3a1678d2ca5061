// Arc tangent over pi, double precision ("vdAtanpi"): atan(x)/pi in
// [-1/2, 1/2], the arithmetic of the two-argument kernels in half-turns
// (dhalfturn.h) on the ratio |x|/1, the sign of x ORed in last.
//
// EP:  y = |x| up to 1, -1/|x| (plus 1/2) above, the reciprocal seed
//      refined to third order; y P(y^2) of degree 19.
// LA:  refined to fifth order, degree 43.
// HA:  five intervals of |x| by its high word, the quotient over pi as a
//      double-double, atan(u)/pi = q + q Q(u^2) added to the base's head
//      and tail.  Also the compatible build's kernel, from the quotient
//      1/(pi den) and exact products.
// The strided kernels' one-element tails round the last fused steps apart
// (EP and LA y P + o and LA's correction; HA's Q and Q q).
// Zeros, subnormals and |x| < 2^-1020 (2^-994 in HA), |x| >= 2^993 (2^1021
// in HA), the infinities and NaNs go to the rare-case routine, which never
// reports.
#include "vecmath/atan2_hypot/dhalfturn.h"
#include "vecmath/invtrig/lanes.h"

namespace {

using namespace cvn::simd;
namespace ah = cvn::xel::atan2_hypot;
using cvn::xel::invtrig::parked;

struct Constants {
  uint64_t huge, tiny;       // 2^54, 2^-53
  uint64_t scale, unscale;   // 2^82, 2^-82
  uint64_t splitter;         // 2^27 + 1
  uint64_t ipi_hi, ipi_lo;   // 1/pi to 25 significant bits, and the rest
};
constexpr Constants C = {0x4350000000000000, 0x3CA0000000000000, 0x4510000000000000,
                         0x3AD0000000000000, 0x41A0000002000000, 0x3FD45F3070000000,
                         0xBE21B1BBEAD603D9};

double d(uint64_t b) { return std::bit_cast<double>(b); }

// The HA arithmetic on the lanes of x, with the sign of x.
template <bool fused_tail, class L>
[[gnu::always_inline]] inline L atanpi_ha(L x) {
  const L A = ah::abs_of(x), one(1.0);
  // Against 1 the breakpoints' products are the breakpoints themselves:
  // the row is |x|'s high word against theirs.
  const ah::HalfTurn<L> h =
      ah::halfturn_ha<fused_tail>(ah::halfturn_row(ah::breakpoints_passed(A, one), A, one));
  return ah::with_sign_bits(h.w, ah::sign_bits(x));
}

// The rare cases, with the sign of x: +-1/2 for the infinities and |x| >=
// 2^54; below 2^-53, |x|/pi formed at the scale 2^82 (exact) from |x| cut
// into 26-bit halves against the two parts of 1/pi, and brought back by one
// rounding product (the only rounding into the subnormal range); the NaN
// quieted.  The kernels send nothing between; the HA arithmetic serves it.
// The fused steps are those of the AVX2 build in both builds.
int32_t atanpi_rare(const double *in, double *out) {
  const double x = *in;
  const uint64_t m = std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFF;
  if (m > 0x7FF0000000000000) {
    *out = x + x;
    return XEL_ERRSTATUS_NONE;
  }
  const double v = __builtin_fabs(x);
  double y;
  if (v >= d(C.huge)) {
    y = 0.5;
  } else if (v < d(C.tiny)) {
    const double V = v * d(C.scale), VK = V * d(C.splitter);
    const double Vh = VK - (VK - V), Vl = V - Vh;
    double t = Vl * d(C.ipi_lo);
    t = __builtin_fma(d(C.ipi_lo), Vh, t);
    t = __builtin_fma(Vl, d(C.ipi_hi), t);
    y = (t + Vh * d(C.ipi_hi)) * d(C.unscale);
  } else {
    return *out = atanpi_ha<true>(f64x1(x)).v, XEL_ERRSTATUS_NONE;
  }
  *out = __builtin_copysign(y, x);
  return XEL_ERRSTATUS_NONE;
}

struct AtanpiBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAtanpi";
  static int32_t callout(const double *x, double *y) { return atanpi_rare(x, y); }
};

// |x| < 2^-994 or |x| >= 2^1021 (biased exponents below 0x01D, from 0x7FC);
// the compatible build from 2^993 on, where its exact products in halves
// would overflow (the routine's result is the same 1/2).
template <class L>
[[gnu::always_inline]] inline typename L::M ha_flagged(L x) {
  return ah::outside_exponents(x, 0x01D, CVN_XEL_AVX2 ? 0x7FC : 0x7E0);
}

struct AtanpiHA : AtanpiBase {
#if CVN_XEL_AVX2
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
#else
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
#endif
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = ha_flagged(x);
    return atanpi_ha<true>(parked(x, rare, 0.75));
  }
  template <class L>
  static L compute_strided_tail(L x, typename L::M &rare) {
    rare = ha_flagged(x);
    return atanpi_ha<CVN_XEL_AVX2 == 0>(parked(x, rare, 0.75));
  }
};
using AtanpiCompat = AtanpiHA;

#if CVN_XEL_AVX2

// EP and LA: |x| < 2^-1020 or |x| >= 2^993 (biased exponents below 3, from
// 0x7E0).
template <class L>
[[gnu::always_inline]] inline L low_path(L x, typename L::M &rare, auto arithmetic) {
  rare = ah::outside_exponents(x, 3, 0x7E0);
  const L xs = parked(x, rare, 0.75);
  const L w = arithmetic(ah::halfturn_octant(ah::abs_of(xs), L(1.0)));
  return ah::with_sign_bits(w, ah::sign_bits(x));
}

struct AtanpiEP : AtanpiBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return low_path(x, rare, [](const auto &o) { return ah::halfturn_ep<true>(o); });
  }
  template <class L>
  static L compute_strided_tail(L x, typename L::M &rare) {
    return low_path(x, rare, [](const auto &o) { return ah::halfturn_ep<false>(o); });
  }
};

struct AtanpiLA : AtanpiBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return low_path(x, rare, [](const auto &o) { return ah::halfturn_la<true, false, true>(o); });
  }
  template <class L>
  static L compute_strided_tail(L x, typename L::M &rare) {
    return low_path(x, rare, [](const auto &o) { return ah::halfturn_la<false, false, false>(o); });
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dAtanpi, AtanpiLA, AtanpiHA, AtanpiEP, AtanpiCompat)
