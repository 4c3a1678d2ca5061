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

// N groups of a pass side by side (ah::each): flag, park the flagged
// lanes on 0.75, the arithmetic, the sign of x.  A single group (compute(),
// the strided kernel's one-element tail) is the case N = 1.
template <class L, int N, class Flag, class Arithmetic>
[[gnu::always_inline]] inline void atanpi_groups(const L (&x)[N], L (&y)[N],
                                                 typename L::M (&rare)[N], Flag flag,
                                                 Arithmetic arithmetic) {
  L A[N];
  ah::each<N>([&](int j) {
    rare[j] = flag(x[j]);
    A[j] = ah::abs_of(parked(x[j], rare[j], 0.75));
  });
  arithmetic(A, y);
  ah::each<N>([&](int j) { y[j] = ah::with_sign_bits(y[j], ah::sign_bits(x[j])); });
}
template <class L, class Groups>
[[gnu::always_inline]] inline L one_group(L x, typename L::M &rare, Groups groups) {
  const L xs[1] = {x};
  L y[1];
  typename L::M r[1];
  groups(xs, y, r);
  rare = r[0];
  return y[0];
}

// HA: the row of |x| (against 1 the breakpoints' products are the
// breakpoints themselves: |x|'s high word against theirs), then the
// quotient and the polynomial.
template <bool fused_tail, class L, int N>
[[gnu::always_inline]] inline void atanpi_ha(const L (&A)[N], L (&w)[N]) {
  const L one(1.0);
  ah::HalfTurnRow<L> r[N];
  ah::HalfTurn<L> h[N];
  ah::each<N>([&](int j) { r[j] = ah::halfturn_row(ah::breakpoints_passed(A[j], one), A[j], one); });
  ah::halfturn_ha<fused_tail>(r, h);
  ah::each<N>([&](int j) { w[j] = h[j].w; });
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
    const f64x1 A[1] = {f64x1(v)};
    f64x1 w[1];
    atanpi_ha<true>(A, w);
    y = w[0].v;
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

// Each kernel computes the groups of a full pass side by side
// (groups_at_once), so that the processor finds independent steps next to
// each chain of dependent ones; `split` is the strided kernel's one-element
// tail.
template <class Kernel>
struct AtanpiGroups : AtanpiBase {
  static constexpr int groups_at_once = Kernel::unit_block / AtanpiBase::V::lanes;
  template <class L, int N>
  static void compute_groups(const L (&x)[N], L (&y)[N], typename L::M (&rare)[N]) {
    Kernel::template groups<false>(x, y, rare);
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return one_group(x, rare, [](const auto &xs, auto &y, auto &r) { Kernel::template groups<false>(xs, y, r); });
  }
  template <class L>
  static L compute_strided_tail(L x, typename L::M &rare) {
    return one_group(x, rare, [](const auto &xs, auto &y, auto &r) { Kernel::template groups<true>(xs, y, r); });
  }
};

// HA.  The compatible build's one-element tail computes as its vectors do.
struct HAArithmetic {
#if CVN_XEL_AVX2
  static constexpr int unit_block = 16;
#else
  static constexpr int unit_block = 4;
#endif
  template <bool split, class L, int N>
  static void groups(const L (&x)[N], L (&y)[N], typename L::M (&rare)[N]) {
    atanpi_groups(
        x, y, rare, [](L v) { return ha_flagged(v); },
        [](const L (&A)[N], L (&w)[N]) { atanpi_ha<!(split && CVN_XEL_AVX2)>(A, w); });
  }
};
struct AtanpiHA : AtanpiGroups<HAArithmetic> {
  static constexpr int unit_block = HAArithmetic::unit_block;
  static constexpr int strided_block = HAArithmetic::unit_block;
};
using AtanpiCompat = AtanpiHA;

#if CVN_XEL_AVX2

// EP and LA: |x| < 2^-1020 or |x| >= 2^993 (biased exponents below 3, from
// 0x7E0); the octant of |x| against 1.
template <class L, int N, class Arithmetic>
[[gnu::always_inline]] inline void octant_groups(const L (&x)[N], L (&y)[N],
                                                 typename L::M (&rare)[N], Arithmetic arithmetic) {
  atanpi_groups(
      x, y, rare, [](L v) { return ah::outside_exponents(v, 3, 0x7E0); },
      [&](const L (&A)[N], L (&w)[N]) {
        ah::HalfTurnOctant<L> o[N];
        ah::each<N>([&](int j) { o[j] = ah::halfturn_octant(A[j], L(1.0)); });
        arithmetic(o, w);
      });
}

struct EPArithmetic {
  static constexpr int unit_block = 32;
  template <bool split, class L, int N>
  static void groups(const L (&x)[N], L (&y)[N], typename L::M (&rare)[N]) {
    octant_groups(x, y, rare, [](const auto &o, auto &w) { ah::halfturn_ep<!split>(o, w); });
  }
};
struct AtanpiEP : AtanpiGroups<EPArithmetic> {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
};

// The tail rounds every step of the correction and y P + o apart.
struct LAArithmetic {
  static constexpr int unit_block = 32;
  template <bool split, class L, int N>
  static void groups(const L (&x)[N], L (&y)[N], typename L::M (&rare)[N]) {
    octant_groups(x, y, rare, [](const auto &o, auto &w) { ah::halfturn_la<!split, false, !split>(o, w); });
  }
};
struct AtanpiLA : AtanpiGroups<LAArithmetic> {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dAtanpi, AtanpiLA, AtanpiHA, AtanpiEP, AtanpiCompat)
