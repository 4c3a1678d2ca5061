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
#include "vecmath/atan2_hypot/dangle.h"

namespace cvn::xel::atan2_hypot {

namespace {

constexpr uint64_t kIotaHi = 0x3FD45F3070000000;  // 1/pi, 25 significant bits
constexpr uint64_t kIotaLo = 0xBE21B1BBEAD603D9;  // 1/pi - iota_hi
constexpr uint64_t kPiLo = 0x3CA1A62633145C07;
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
      const double mA = __builtin_ldexp(A, -ea), mB = __builtin_ldexp(B, -eb);
      const double qh = mA / mB;
#if CVN_XEL_AVX2
      const double ql = __builtin_fma(-qh, mB, mA) / mB;
#else
      const Pair<double> p = exact_product(qh, mB);
      const double ql = ((mA - p.hi) - p.lo) / mB;
#endif
      r = __builtin_ldexp(over_pi(qh, ql), d);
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
struct Octant {
  L N, D, off;
};
template <class L>
[[gnu::always_inline]] inline Octant<L> octant(L a, L b) {
  const L A = abs_of(a), B = abs_of(b);
  const auto below = ~(as_int(A) > as_int(B));
  return {select(below, A, -B), select(below, B, A), select(below, L(0.0), L(0.5))};
}

template <class L>
[[gnu::always_inline]] inline typename L::M flagged(L a, L b) {
  return outside_exponents(a, 3, 0x7E0) | outside_exponents(b, 3, 0x7E0);
}

// HA rows by k = 0..4 breakpoints passed: H, atan(H)/pi as head and tail;
// the last row takes -B/A (A and B left out of the reduction).
constexpr uint64_t kRows[5][3] = {
    {0x0000000000000000, 0x0000000000000000, 0x0000000000000000},
    {0x3FE0000000000000, 0x3FC2E4051D9DF308, 0x3C6995A23DB6B8D4},  // H = 1/2
    {0x3FF0000000000000, 0x3FD0000000000000, 0x0000000000000000},  // H = 1
    {0x3FF8000000000000, 0x3FD40574872217AF, 0xBC703AC36994C04E},  // H = 3/2
    {0x3FF0000000000000, 0x3FE0000000000000, 0x0000000000000000},  // above 39/16
};

// a b + c: fused in the AVX2 build; in the compatible build the product
// split exactly and added in two steps.
template <class L>
[[gnu::always_inline]] inline L fused(L a, L b, L c) {
#if CVN_XEL_AVX2
  return fma(a, b, c);
#else
  const Pair<L> p = exact_product(a, b);
  return (p.hi + c) + p.lo;
#endif
}

template <class L>
[[gnu::always_inline]] inline L ha_path(L a, L b, typename L::M &rare) {
  using I = typename L::I;
  const L A = abs_of(a), B = abs_of(b);
  const I k = breakpoints_passed(A, B);
  L H(0.0), Thi(0.0), Tlo(0.0);
  for (int j = 1; j < 5; ++j) {
    const auto at = k == I(j);
    H = select(at, L::from_bits(kRows[j][0]), H);
    Thi = select(at, L::from_bits(kRows[j][1]), Thi);
    Tlo = select(at, L::from_bits(kRows[j][2]), Tlo);
  }
  const auto last = k == I(4);
  const L Ak = select(last, L(0.0), A), Bk = select(last, L(0.0), B);
  const L Nm = fused(-H, B, Ak), Dn = fused(H, A, Bk);
  // Dn pi = Dh + Dl.
  const L pih = L::from_bits(kPiBits), pil = L::from_bits(kPiLo);
  const L Dh = pih * Dn;
  const L Dl = fused(Dn, pil, fused(pih, Dn, -Dh));
#if CVN_XEL_AVX2
  const L y0 = seed_of(Dh);
#else
  const L y0 = L(1.0) / Dh;
#endif
  const L e = fused(-y0, Dh, L(1.0));
  const L y1 = fused(y0, fused(e, e, e), y0);
  const L e2 = fused(-y1, Dl, fused(-y1, Dh, L(1.0)));
  const L y2 = fused(y1, e2, y1);
  const L M = Nm * y2;
  const L q = y2 * fused(-M, Dl, fused(-M, Dh, Nm));
  // M <= 0 (and |M| below 2^-906) goes to the routine with the inputs.
  const I hm = high_word(M);
  rare = rare | (I((int64_t)0x075 << 20) > hm) | (hm > I(((int64_t)0x7C0 << 20) - 1));
  const L sigma = pih * M, z = sigma * sigma, u = z * z;
  const auto c = [](int i) { return L::from_bits(kAtanHA[i - 1]); };
  L Po = c(11), Pe = c(12);
  for (int i = 9; i >= 1; i -= 2) Po = fused(Po, u, c(i));
  for (int i = 10; i >= 2; i -= 2) Pe = fused(Pe, u, c(i));
  const L Z = fused(u, Pe, z * Po);
  const L w = Thi + (M + fused(Z, M, Tlo + q));
  // b's sign flips w's (w > 0 here), 1 added for b < 0, a's sign.
  const I sb = sign_bits(b);
  const L w1 = as_float(as_int(w) ^ sb) + select(sb == I(0), L(0.0), L(1.0));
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

// EP: one refinement y0 (1 + e (1 - e))... of the seed, nothing fused.
template <bool fused_end>
struct EPArithmetic : Atan2piBase {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = flagged(a, b);
    const Octant<L> o = octant(a, b);
    const L y0 = seed_of(o.D);
    const L e = o.D * y0 - L(1.0);
    const L y1 = y0 + y0 * (e * (e - L(1.0)));
    const L t = o.N * y1, z = t * t, u = z * z;
    constexpr uint64_t c[10] = {0x3FD45F306CF77B05, 0xBFBB299337E33714, 0x3FB04BC92A8107F5,
                                0xBFA73E3559D3A6F6, 0x3FA1D4B346C946CD, 0xBF9B4B49880FA760,
                                0x3F92BCDB8589EE51, 0xBF84094ECA14A044, 0x3F6BDE7DB93E8B55,
                                0xBF42329940F01541};  // c0 .. c9
    L Po = L::from_bits(c[9]), Pe = L::from_bits(c[8]);
    for (int i = 7; i >= 1; i -= 2) Po = fma(Po, u, L::from_bits(c[i]));
    for (int i = 6; i >= 0; i -= 2) Pe = fma(Pe, u, L::from_bits(c[i]));
    const L P = fma(z, Po, Pe);
    return octant_quadrant(fused_end ? fma(P, t, o.off) : P * t + o.off, a, b);
  }
};
struct Atan2piEP : EPArithmetic<true> {
  template <class L>
  static L compute_strided_tail(L a, L b, typename L::M &rare) {
    return EPArithmetic<false>::compute(a, b, rare);
  }
};

// LA: y1 = y0 (1 - e + e^2 - e^3 + e^4), e from the exact product of y0
// with the high half of D.
template <bool fused_end>
struct LAArithmetic : Atan2piBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    rare = flagged(a, b);
    const Octant<L> o = octant(a, b);
    const L y0 = seed_of(o.D);
    const L Dh = as_float(as_int(o.D) & I((int64_t)0xFFFFFFFF00000000)), Dl = o.D - Dh;
    const L e = y0 * Dl + (Dh * y0 - L(1.0));
    L v = e - L(1.0);
    v = fma(e, v, L(1.0));
    v = fma(e, v, L(-1.0));
    v = e * v;
    const L y1 = fused_end ? fma(y0, v, y0) : y0 + y0 * v;
    const L t = o.N * y1, z = t * t;
    constexpr uint64_t c[22] = {
        0x3FD45F306DC9C883, 0xBFBB2995E7B7B5ED, 0x3FB04C26BE3AF8D5, 0xBFA7483758DF91CF,
        0x3FA21BB94433ED0A, 0xBF9DA1BAA68634EC, 0x3F9912AF904B4DD1, 0xBF95BAC83A460E3E,
        0x3F932BC4F824F7C6, 0xBF9124120821BA9D, 0x3F8EEA5306D0465F, 0xBF8BE48C140DF0C8,
        0x3F88CA8EE19B9723, 0xBF85278CBEF8B02E, 0x3F80BAD5CF20A9ED, 0xBF778AC56B6FECF2,
        0x3F6C3A72776AC84D, 0xBF5B8DDB0F1CD2C5, 0x3F44C3C0C907686F, 0xBF26798A20DC9977,
        0x3EFEE969B7DB1149, 0xBEC435D571D7FB69};  // c0 .. c21
    L P = L::from_bits(c[21]);
    for (int i = 20; i >= 0; --i) P = fma(P, z, L::from_bits(c[i]));
    return octant_quadrant(fused_end ? fma(t, P, o.off) : t * P + o.off, a, b);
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
