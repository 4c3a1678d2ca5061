// Two-argument arctangent in half-turns, single precision ("vsAtan2pi"):
// atan2(a, b)/pi in [-1, 1].
//
// HA: the five intervals of the radian kernel (bases atan(c)/pi), the
// reduced quotient from the reciprocal estimate refined in double precision
// and scaled there by 1/pi into a float head and tail, a degree-9
// polynomial correction in float.
// LA: the octant, q = N/D divided, q P(q^2) of degree 17 with 1/pi folded
// into the coefficients.  EP: the same from the estimate with one Newton
// step, degree 7.
// Then 1 - R for b < 0 and the sign of a.
//
// Zeros, subnormals, infinities, NaNs and magnitudes from 2^123 (HA: also
// below 2^-103) go to the rare-case routine: the radian angle of the
// radian kernel's routine times 1/pi in double precision, rounded once; it
// reports the pairs of zeros.
#include "vecmath/atan2_hypot/sangle.h"

namespace cvn::xel::atan2_hypot {

namespace {

constexpr uint64_t kInvPi = 0x3FD45F306DC9C883;  // 1/pi, double

// Bases {hi, lo} of atan(c)/pi, c = 0, 1/2, 1, 2, infinity.
constexpr uint32_t kBase[5][2] = {{0x00000000, 0x00000000},
                                  {0x3E172029, 0xB098833E},
                                  {0x3E800000, 0x00000000},
                                  {0x3EB46FEC, 0xB26CEF98},
                                  {0x3F000000, 0x00000000}};
// atan(q) = q (1 + p), p = c1 s + ... + c4 s^4, s = q^2, |q| <= 0.375.
constexpr uint32_t kHA[4] = {0xBEAAAA6C, 0x3E4CAA3B, 0xBE0F4E4E, 0x3DAE1329};
// atan(q)/pi = q P(q^2), P of degree 8 (LA: c1 .. c9) and 3 (EP: c1 .. c4).
constexpr uint32_t kLA[9] = {0x3EA2F983, 0xBDD94C33, 0x3D8253BA, 0xBD391B64, 0x3D0A6574,
                             0xBCC21EBE, 0x3C5AB246, 0xBBA26EDA, 0x3A62DBF5};
constexpr uint32_t kEP[4] = {0x3EA2F023, 0xBDD4324D, 0x3D4987CD, 0xBC62FED0};

struct Atan2piBase : Defaults<float> {
  static constexpr const char *name = "vsAtan2pi";
  static constexpr int arguments = 2;
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  // The pairs of zeros (and, under denormals-are-zero, of subnormals)
  // report a domain error; their results are +-0 or +-1.
  static int32_t callout(const float *a, const float *b, float *r) {
    bool zeros;
    const double angle = single_angle(*a, *b, zeros);
    *r = (float)(angle * f64(kInvPi));
    return zeros ? XEL_ERRSTATUS_DOMAIN : XEL_ERRSTATUS_NONE;
  }
};

// R in [0, 1/2] to the quadrant: 1 + (-R) for b < 0 (never a zero or NaN
// here), then the sign of a.
template <class L>
[[gnu::always_inline]] inline L quadrant(L R, L a, L b) {
  using I = typename L::I;
  const L Rb = select(sign_of(b) == I(0), R, L(1.0f) + (-R));
  return or_sign(Rb, sign_of(a));
}

// The HA path: q = N/D in double from a float reciprocal r0 of D (the
// estimate, or in the compatible build the rounded quotient 1/D),
// r0 (1 + d)(1 + d^2) with d = 1 - D r0, good to about 2^-44; Q = q/pi as a
// float head and tail; the polynomial and the sum in float.
template <class L>
[[gnu::always_inline]] inline L ha_path(L a, L b) {
  using DL = DoubleLanes<L>;
  using D = typename DL::D;
  const L Y = magnitude(a), X = magnitude(b);
  const Reduced<L> R = reduce(Y, X, kBase);
#if CVN_XEL_AVX2
  const L r0s = cvn::xel::roots::rcp_estimate(R.V);
#else
  const L r0s = L(1.0f) / R.V;
#endif
  D q[DL::count], Q[DL::count], rest[DL::count];
  for (int k = 0; k < DL::count; ++k) {
    const D V = DL::part(R.V, k), r0 = DL::part(r0s, k);
    const D e = V * r0, t1 = D(2.0) - e;
    const D t3 = e * e + (t1 - e);
    q[k] = DL::part(R.U, k) * ((t1 * t3) * r0);
    Q[k] = q[k] * D::from_bits(kInvPi);
  }
  const L Ph = DL::join(Q);
  for (int k = 0; k < DL::count; ++k) rest[k] = Q[k] - DL::part(Ph, k);
  const L Pl = DL::join(rest), qs = DL::join(q);
  const L s = qs * qs, s2 = s * s;
  const auto c = [](int i) { return L::from_bits(kHA[i - 1]); };
  const L p = s2 * mul_add(c(4), s2, c(2)) + s * mul_add(c(3), s2, c(1));
  const L S = R.hi + Ph;
  const L E = Ph - (S - R.hi);
  const L T = mul_add(Ph, p, Pl + R.lo) + E;
  return quadrant(S + T, a, b);
}

// The octant of LA and EP: N/D = Y/X on and below the diagonal, -X/Y above.
template <class L>
struct Octant {
  L N, D, base;
};
template <class L>
[[gnu::always_inline]] inline Octant<L> octant(L a, L b) {
  const L Y = magnitude(a), X = magnitude(b);
  const auto below = ~(as_int(Y) > as_int(X));
  return {select(below, Y, -X), select(below, X, Y), select(below, L(0.0f), L(0.5f))};
}

#if CVN_XEL_AVX2

struct Atan2piHA : Atan2piBase {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = outside(a, 0x0C000000) | outside(b, 0x0C000000);
    return ha_path(a, b);
  }
};

// LA and EP: R = q P + base, fused in the vector passes and rounded as a
// product and a sum in the strided kernel's one-element tail.
template <bool fused>
struct LAArithmetic : Atan2piBase {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = outside(a, 0x01000000) | outside(b, 0x01000000);
    const Octant<L> o = octant(a, b);
    const L q = o.N / o.D, s = q * q;
    L P = L::from_bits(kLA[8]);
    for (int i = 7; i >= 0; --i) P = fma(P, s, L::from_bits(kLA[i]));
    return quadrant(fused ? fma(q, P, o.base) : q * P + o.base, a, b);
  }
};
struct Atan2piLA : LAArithmetic<true> {
  template <class L>
  static L compute_strided_tail(L a, L b, typename L::M &rare) {
    return LAArithmetic<false>::compute(a, b, rare);
  }
};

template <bool fused>
struct EPArithmetic : Atan2piBase {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = outside(a, 0x01000000) | outside(b, 0x01000000);
    const Octant<L> o = octant(a, b);
    const L r0 = cvn::xel::roots::rcp_estimate(o.D);
    const L q = o.N * (r0 * (L(2.0f) - o.D * r0));
    const L s = q * q, s2 = s * s;
    const auto c = [](int i) { return L::from_bits(kEP[i - 1]); };
    const L P = fma(fma(c(4), s2, c(2)), s, fma(c(3), s2, c(1)));
    return quadrant(fused ? fma(q, P, o.base) : q * P + o.base, a, b);
  }
};
struct Atan2piEP : EPArithmetic<true> {
  template <class L>
  static L compute_strided_tail(L a, L b, typename L::M &rare) {
    return EPArithmetic<false>::compute(a, b, rare);
  }
};

#else

struct Atan2piCompat : Atan2piBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = outside(a, 0x0C000000) | outside(b, 0x0C000000);
    return ha_path(a, b);
  }
};

#endif

}  // namespace

}  // namespace cvn::xel::atan2_hypot

using namespace cvn::xel::atan2_hypot;

extern "C" int32_t cvn_xel_kernel_sAtan2pi_HA_callout(const float *a, const float *b, float *r) {
  return Atan2piBase::callout(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_sAtan2pi_LA_callout(const float *a, const float *b, float *r) {
  return Atan2piBase::callout(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_sAtan2pi_EP_callout(const float *a, const float *b, float *r) {
  return Atan2piBase::callout(a, b, r);
}

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_sAtan2pi, Atan2piLA, Atan2piHA, Atan2piEP, )
#else
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_sAtan2pi, _HA, Atan2piCompat, Atan2piCompat, XEL_SLOT_HA)
#endif
