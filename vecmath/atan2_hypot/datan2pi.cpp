// Two-argument arctangent in half-turns, double precision ("vdAtan2pi"):
// atan2(a, b)/pi in [-1, 1].
//
// EP: the octant by A <= B, the quotient from a refined reciprocal seed,
// an odd polynomial of degree 19 for atan(t)/pi.  LA: a fourth-order
// refinement of the seed, degree 43.  HA: five intervals of A/B (bases
// atan(H)/pi as head and tail), the denominator times pi as a double-double,
// M + q = s/pi from a twice-refined seed and its remainder, atan(s)/pi =
// M + M z P(z) with z = (pi M)^2; lanes with M <= 0 (about half of all
// directions) leave for the rare-case routine with the out-of-range inputs.
// Then 1 - w for b < 0 and a's sign.
//
// Rare-case routine: pairs of zeros, infinities and NaNs (zeros report), then the angle in
// radians as a double-double (the 114-row arctangent table) times 1/pi as
// a 25-bit head and a tail, rounded once.
#include "vecmath/atan/arg.h"
#include "vecmath/atan2_hypot/dhalfturn.h"
#include "vecmath/scale.h"

namespace cvn::xel::atan2_hypot {

namespace {

constexpr uint64_t kIotaHi = 0x3FD45F3070000000;  // 1/pi, 25 significant bits
constexpr uint64_t kIotaLo = 0xBE21B1BBEAD603D9;  // 1/pi - iota_hi
constexpr uint64_t kHalfPi[2] = {0x3FF921FB54442D18, 0x3C91A62633145C07};

inline double signed_as(double v, double a) { return (bits(a) >> 63) ? -v : v; }

// (hi + lo)/pi rounded once: hi cut to 26 bits, so that its product with
// the 25-bit head of 1/pi is exact, the rest gathered by fused steps.
double over_pi(double hi, double lo) {
  const Split h = split(hi);
  const double L = h.lo + lo;
  const double ih = f64(kIotaHi), il = f64(kIotaLo);
  return ih * h.hi + mul_add(ih, L, mul_add(il, h.hi, il * L));
}

int32_t atan2pi_rare(const double *pa, const double *pb, double *pr) {
  const double one = opaque(1.0), a = *pa * one, b = *pb * one;
  constexpr uint64_t kInf = 0x7FF0000000000000;
  const uint64_t ma = bits(a) & kMagnitudeD, mb = bits(b) & kMagnitudeD;
  const bool b_negative = bits(b) >> 63;
  if (ma > kInf || mb > kInf) {  // a NaN: a's, then b's, quiet
    *pr = ma > kInf ? a : b;
    return XEL_ERRSTATUS_NONE;
  }
  if (ma == kInf) {
    *pr = signed_as(mb == kInf ? (b_negative ? 0.75 : 0.25) : 0.5, a);
    return XEL_ERRSTATUS_NONE;
  }
  if (mb == kInf) {
    *pr = signed_as(b_negative ? 1.0 : 0.0, a);
    return XEL_ERRSTATUS_NONE;
  }
  if (ma == 0) {
    *pr = signed_as(b_negative ? 1.0 : 0.0, a);
    return mb == 0 ? XEL_ERRSTATUS_DOMAIN : XEL_ERRSTATUS_NONE;
  }
  if (mb == 0) {
    *pr = signed_as(0.5, a);
    return XEL_ERRSTATUS_NONE;
  }
  // Unbiased exponents (by ilogb for subnormals), in place of scaling both
  // magnitudes by 2^128 or 2^-128 first.
  const double A = f64(ma), B = f64(mb);
  const int fa = (int)(ma >> 52), fb = (int)(mb >> 52);
  const int ea = fa != 0 ? fa - 1023 : __builtin_ilogb(A);
  const int eb = fb != 0 ? fb - 1023 : __builtin_ilogb(B), d = ea - eb;
  double r;
  if (d <= -54) {
    if (b_negative) {
      r = 1.0;
    } else {
      // A/(pi B) without intermediate underflow: the quotient of the
      // significands as a double-double, over pi, scaled once.
      const double mA = times_two_to(A, -ea), mB = times_two_to(B, -eb);
      const double qh = mA / mB;
#if CVN_XEL_AVX2
      const double ql = __builtin_fma(-qh, mB, mA) / mB;
#else
      const Pair<double> p = exact_product(qh, mB);
      const double ql = ((mA - p.hi) - p.lo) / mB;
#endif
      r = times_two_to(over_pi(qh, ql), d);
    }
  } else if (d >= 74) {
    r = 0.5;
  } else if (d >= 54) {
    const double v = f64(kHalfPi[1]) - (b_negative ? -B : B) / A;
    const double ih = f64(kIotaHi), il = f64(kIotaLo), h = f64(kHalfPi[0]);
    r = opaque(h * ih) + mul_add(ih, v, mul_add(il, h, il * v));
  } else {
    const atan::Parts U = atan::arg_positive_parts(B, A, b_negative);
    r = over_pi(U.hi, U.lo);
  }
  *pr = signed_as(r, a);
  return XEL_ERRSTATUS_NONE;
}

struct Atan2piBase : Defaults<double> {
  static constexpr const char *name = "vdAtan2pi";
  static constexpr int arguments = 2;
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  static int32_t callout(const double *a, const double *b, double *r) {
    return atan2pi_rare(a, b, r);
  }
};

// EP and LA: w in [0, 1/2] to the quadrant: b's sign, 1 added for b <= 0
// (never a zero here), a's sign.
template <class L>
[[gnu::always_inline]] inline L octant_quadrant(L w, L a, L b) {
  using I = typename L::I;
  const I sb = sign_bits(b);
  w = with_sign_bits(w, sb) + select(sb == I(0), L(0.0), L(1.0));
  return with_sign_bits(w, sign_bits(a));
}

template <class L>
[[gnu::always_inline]] inline typename L::M flagged(L a, L b) {
  return outside_exponents(a, 3, 0x7E0) | outside_exponents(b, 3, 0x7E0);
}

template <class L>
[[gnu::always_inline]] inline L ha_path(L a, L b, typename L::M &rare) {
  using I = typename L::I;
  const L A = abs_of(a), B = abs_of(b);
  const HalfTurn<L> h = halfturn_ha<true>(halfturn_row(breakpoints_passed(A, B), A, B));
  // M <= 0 (and |M| below 2^-906) goes to the routine with the inputs.
  const I hm = high_word(h.M);
  rare = rare | (I((int64_t)0x075 << 20) > hm) | (hm > I(((int64_t)0x7C0 << 20) - 1));
  // b's sign flips w's (w > 0 here), 1 added for b < 0, a's sign.
  const I sb = sign_bits(b);
  const L w1 = as_float(as_int(h.w) ^ sb) + select(sb == I(0), L(0.0), L(1.0));
  return with_sign_bits(w1, sign_bits(a));
}

struct Atan2piHA : Atan2piBase {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = outside_exponents(a, 0x075, 0x7C0) | outside_exponents(b, 0x075, 0x7C0);
    return ha_path(a, b, rare);
  }
};

#if CVN_XEL_AVX2

// EP: the octant's quotient from the seed refined to third order; the
// strided kernel's one-element tail rounds P t + off apart.
template <bool fused_end>
struct EPArithmetic : Atan2piBase {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = flagged(a, b);
    const L w = halfturn_ep<fused_end>(halfturn_octant(abs_of(a), abs_of(b)));
    return octant_quadrant(w, a, b);
  }
};
struct Atan2piEP : EPArithmetic<true> {
  template <class L>
  static L compute_strided_tail(L a, L b, typename L::M &rare) {
    return EPArithmetic<false>::compute(a, b, rare);
  }
};

// LA: refined to fifth order; the one-element tail forms y1 and t P + off
// from rounded products.
template <bool fused_end>
struct LAArithmetic : Atan2piBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = flagged(a, b);
    const L w = halfturn_la<true, fused_end, fused_end>(halfturn_octant(abs_of(a), abs_of(b)));
    return octant_quadrant(w, a, b);
  }
};
struct Atan2piLA : LAArithmetic<true> {
  template <class L>
  static L compute_strided_tail(L a, L b, typename L::M &rare) {
    return LAArithmetic<false>::compute(a, b, rare);
  }
};

#else

struct Atan2piCompat : Atan2piHA {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
};

#endif

}  // namespace

}  // namespace cvn::xel::atan2_hypot

using namespace cvn::xel::atan2_hypot;

extern "C" int32_t cvn_xel_kernel_dAtan2pi_HA_callout(const double *a, const double *b,
                                                      double *r) {
  return atan2pi_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_dAtan2pi_LA_callout(const double *a, const double *b,
                                                      double *r) {
  return atan2pi_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_dAtan2pi_EP_callout(const double *a, const double *b,
                                                      double *r) {
  return atan2pi_rare(a, b, r);
}

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_dAtan2pi, Atan2piLA, Atan2piHA, Atan2piEP, )
#else
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_dAtan2pi, _HA, Atan2piCompat, Atan2piCompat, XEL_SLOT_HA)
#endif
