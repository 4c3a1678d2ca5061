// Single-precision complex logarithm kernels:
//
//   ln(x + iy) = 0.5 ln s + i atan2(y, x),  s = x^2 + y^2,
//
// s formed in double (both squares exact, one rounding).  Where |s - 1| >
// 0.03 the logarithm of s comes from its exponent and fraction; nearer, from
// t = (max(x^2, y^2) - 1) + min(x^2, y^2), which is s - 1 without the
// cancellation, and a short polynomial in t.  Both are computed for every
// lane and one is kept.
//
// HA: ln s = k ln 2 - ln r_j + ln(1 + u), u = r_j m - 1, from the 65-row
// table (r_j with 8 bits, -ln r_j as hi + lo) in single precision; the near
// polynomial of degree 4 in double.  The angle over five intervals of
// |y|/|x| (base + atan(num/den), |num/den| <= 0.375), the quotient in
// double from the reciprocal estimate and one cubic step, then split into
// two floats.
// EP: ln s from the 20 leading fraction bits (no table) and a degree-5
// polynomial, degree 2 near 1; the angle from the octant, one Newton step
// on the reciprocal estimate and a degree-7 odd polynomial.
// LA: HA's far logarithm, a degree-4 single-precision polynomial near 1;
// the angle from the octant, one division and a degree-17 odd polynomial.
//
// Flagged to the rare-case routine: a part below 2^-125 in magnitude
// (zeros and subnormals included) or from 2^123 (infinities and NaNs
// included).  The others keep s a normal double, every quotient in [-1, 1]
// and the estimates finite.  The logarithm never reports.
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/atan2_hypot/sangle.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/scalar_power/tables.h"
#include "vecmath/simd.h"

extern "C" {
int32_t cvn_xel_kernel_cLn_HA_callout(const float in[2], float out[2]);
int32_t cvn_xel_kernel_cLn_EP_callout(const float in[2], float out[2]);
int32_t cvn_xel_kernel_cLn_LA_callout(const float in[2], float out[2]);
}

namespace cvn::xel::complex_ln {
namespace {

using namespace cvn::simd;
using cvn::xel::roots::rcp_estimate;

template <class L>
[[gnu::always_inline]] inline L k32(uint32_t b) {
  return L::from_bits(b);
}
template <class D>
[[gnu::always_inline]] inline D k64(uint64_t b) {
  return D::from_bits(b);
}

constexpr uint32_t kSign = 0x80000000, kMagnitude = 0x7FFFFFFF;
constexpr uint32_t kHalf = 0x3F000000;
constexpr uint32_t kPi = 0x40490FDB, kHalfPi = 0x3FC90FDB;  // pi, pi/2 rounded to float
constexpr uint64_t kNear = 0x3F9EB851EB851EB8;              // 0.03

// Rows (hi, lo, r) of the far logarithm of HA and LA: r = 1/(1 + j/64) to a
// multiple of 2^-8, hi = -ln r truncated to a multiple of 2^-14, lo the rest.
inline const float *log_rows() {
  return reinterpret_cast<const float *>(cvn::xel::powx::slog_la_bits);
}

// A part is out of range below 2^-125 (zeros and subnormals) and from 2^123
// (infinities and NaNs): its magnitude pattern minus 0x81000000, as a signed
// integer, is at least -0x04000000.
template <class L>
[[gnu::always_inline]] inline typename L::M out_of_range(L v) {
  using I = typename L::I;
  const I d = (as_int(v) & I((int32_t)kMagnitude)) - I((int32_t)0x81000000u);
  return d > I((int32_t)0xFBFFFFFFu);
}

// a > c for a not NaN, by the maximum (the compatible build's double lanes
// have no ordered comparison): exactly 0.03 is not beyond it.
template <class D>
[[gnu::always_inline]] inline typename D::M beyond(D a, D c) {
  return ~(max(a, c) == c);
}

// What both branches start from, per vector of double lanes: s, t and the
// far-branch mask; H the high words of s as 32-bit lanes.
template <class L>
struct Start {
  using DL = DoubleLanes<L>;
  using D = typename DL::D;
  D s[DL::count], t[DL::count];
  typename D::M far[DL::count];
  typename L::I H;
};
template <class L>
[[gnu::always_inline]] inline Start<L> start(Cx<L> z) {
  using DL = DoubleLanes<L>;
  using D = typename DL::D;
  const typename D::I magnitude(int64_t(0x7FFFFFFFFFFFFFFF));
  Start<L> st;
  typename D::I high[DL::count];
#pragma GCC unroll 2
  for (int h = 0; h < DL::count; ++h) {
    const D X = DL::part(z.re, h), Y = DL::part(z.im, h);
    const D XX = X * X, YY = Y * Y;
    st.s[h] = mul_add(X, X, YY);
    st.far[h] = beyond(as_float(as_int(st.s[h] - D(1.0)) & magnitude), k64<D>(kNear));
    st.t[h] = (max(XX, YY) - D(1.0)) + min(XX, YY);
    high[h] = srl(as_int(st.s[h]), 32);
  }
  st.H = DL::join_words(high);
  return st;
}

// The real part 0.5 L, L the far value (float lanes) where the branch is
// far, the near value (double lanes, rounded here) elsewhere.
template <class L>
[[gnu::always_inline]] inline L real_part(
    const Start<L> &st, L far, const typename DoubleLanes<L>::D (&near)[DoubleLanes<L>::count]) {
  using DL = DoubleLanes<L>;
  typename DL::D v[DL::count];
#pragma GCC unroll 2
  for (int h = 0; h < DL::count; ++h) v[h] = select(st.far[h], DL::part(far, h), near[h]);
  return k32<L>(kHalf) * DL::join(v);
}

// The same with a near value in float lanes (widened exactly).
template <class L>
[[gnu::always_inline]] inline L real_part(const Start<L> &st, L far, L near) {
  using DL = DoubleLanes<L>;
  typename DL::D v[DL::count];
#pragma GCC unroll 2
  for (int h = 0; h < DL::count; ++h) v[h] = DL::part(near, h);
  return real_part(st, far, v);
}

// The far logarithm of HA and LA, in single precision: k = exponent of s,
// m in [1, 2) its significand, m_h the 8 leading fraction bits of m, m_l the
// rest (rounded to float); j = the 7 leading fraction bits halved, rounded
// up; a = r_j m_h - 1 is exact (r_j has 8 bits), u = a + r_j m_l, and
//   ln s = (k LN2H + (hi + a)) + ((Q u^2 + (k LN2L + lo)) + m_l r_j),
// Q = -1/2 + u/3 - u^2/4, k LN2H exact.
template <class L>
[[gnu::always_inline]] inline L table_log(const Start<L> &st) {
  using DL = DoubleLanes<L>;
  using D = typename DL::D;
  using I = typename L::I;
  using DI = typename D::I;
  D mh[DL::count], ml[DL::count];
#pragma GCC unroll 2
  for (int h = 0; h < DL::count; ++h) {
    const D m = as_float((as_int(st.s[h]) & DI(int64_t(0x000FFFFFFFFFFFFF))) |
                         DI(int64_t(0x3FF0000000000000)));
    mh[h] = as_float(as_int(m) & DI(int64_t(0xFFFFF00000000000)));
    ml[h] = m - mh[h];
  }
  const L m_h = DL::join(mh), m_l = DL::join(ml);
  const L k = to_float(srl(st.H, 20) - I(1023));
  const I j = srl((st.H & I(0xFE000)) + I(0x2000), 14);
  const I row = sll(j, 1) + j;
  const float *T = log_rows();
  const L hi = lookup(T, row), lo = lookup(T + 1, row), r = lookup(T + 2, row);
  const L a = mul_add(r, m_h, L(-1.0f));
  const L u = mul_add(r, m_l, a);
  const L Q = mul_add(mul_add(k32<L>(0xBE800000), u, k32<L>(0x3EAAAAAB)), u, k32<L>(0xBF000000));
  const L high = mul_add(k32<L>(0x3F314000), k, hi + a);  // LN2H
  L low = mul_add(Q, u * u, mul_add(k, k32<L>(0x3A485FDF), lo));  // LN2L
  low = mul_add(m_l, r, low);
  return high + low;
}

// x's sign on a non-negative angle A, pi added where x is negative, then
// y's sign: the angle of the quadrant.
template <class L>
[[gnu::always_inline]] inline L quadrant(L A, Cx<L> z) {
  using I = typename L::I;
  const I sign((int32_t)kSign);
  const I sx = as_int(z.re) & sign;
  const L v = as_float(as_int(A) | sx) + select(sx == I(0), L(0.0f), k32<L>(kPi));
  return as_float(as_int(v) | (as_int(z.im) & sign));
}

// What the three accuracies' policies share: the name, the complex frame,
// the pass sizes and the accuracy's rare-case routine.
template <int32_t (*routine)(const float *, float *), int unit, int strided>
struct LnBase : Defaults<float> {
  static constexpr const char *name = "vcLn";
  static constexpr bool complex = true;
  static constexpr int unit_block = unit;
  static constexpr int strided_block = strided;
  static int32_t callout(const float *a, float *r) { return routine(a, r); }
};

// Sixteen elements a pass in the AVX2 build, eight in the compatible one (its
// strided kernel).
struct LnHA : LnBase<cvn_xel_kernel_cLn_HA_callout, CVN_XEL_AVX2 ? 16 : 8, CVN_XEL_AVX2 ? 16 : 8> {
  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    using I = typename L::I;
    rare = out_of_range(z.re) | out_of_range(z.im);
    const Start<L> st = start(z);
    // Near |z| = 1: t (w1 + w2 t + w3 t^2 + w4 t^3) in double.
    static constexpr uint64_t W[] = {0x3FEFFFFFF513801B, 0xBFDFFFFFD7F0886A, 0x3FD5584A45EEEF6F,
                                     0xBFD002F5040E29D7};
    D near[DL::count];
#pragma GCC unroll 2
    for (int h = 0; h < DL::count; ++h) {
      const D t = st.t[h];
      D p = mul_add(k64<D>(W[3]), t, k64<D>(W[2]));
      p = mul_add(p, t, k64<D>(W[1]));
      p = mul_add(p, t, k64<D>(W[0]));
      near[h] = t * p;
    }
    const L re = real_part(st, table_log(st), near);

    // The angle: base (hi + lo) + atan(q), q = num/den over five intervals.
    static constexpr uint32_t kBase[5][2] = {{0x00000000, 0x00000000},
                                             {0x3EED6338, 0x31AC3768},
                                             {0x3F490FD8, 0x34288858},
                                             {0x3F8DB710, 0xB4DA2880},
                                             {0x3FC90FD8, 0x34A88858}};
    const I magnitude((int32_t)kMagnitude);
    const L ax = as_float(as_int(z.re) & magnitude), ay = as_float(as_int(z.im) & magnitude);
    const atan2_hypot::Reduced<L> R = atan2_hypot::reduce(ay, ax, kBase);
    // q = num/den in double: rho ~ 1/den, g1 = 1 + e and g3 = 1 + e^2 with
    // e = 1 - den rho, so rho g1 g3 = (1 - e^4)/den.  den rho is exact in
    // double (two 24-bit factors), so the unfused forms agree.
    const L rho = rcp_estimate(R.V);
    D q[DL::count];
#pragma GCC unroll 2
    for (int h = 0; h < DL::count; ++h) {
      const D N = DL::part(R.U, h), Dd = DL::part(R.V, h), r = DL::part(rho, h);
      const D g1 = mul_add(-Dd, r, D(2.0));
      const D g2 = mul_add(-r, Dd, g1);
      const D p = Dd * r;
      const D g3 = mul_add(p, p, g2);
      q[h] = (r * (g1 * g3)) * N;
    }
    const L qh = DL::join(q);
    D rest[DL::count];
#pragma GCC unroll 2
    for (int h = 0; h < DL::count; ++h) rest[h] = q[h] - DL::part(qh, h);
    const L ql = DL::join(rest);
    // atan(q) = q + q P(w), P = c1 w + c2 w^2 + c3 w^3 + c4 w^4, w = qh^2.
    const L w = qh * qh, w2 = w * w;
    const L P = mul_add(mul_add(k32<L>(0x3DAE1329), w2, k32<L>(0x3E4CAA3B)), w2,
                        w * mul_add(k32<L>(0xBE0F4E4E), w2, k32<L>(0xBEAAAA6C)));
    // For x < 0 the angle is pi_hi + (-(A) - pi_lo), the low part of pi
    // joining the low sum before A gets x's sign.
    const I sign((int32_t)kSign);
    const I sx = as_int(z.re) & sign;
    const auto positive = sx == I(0);
    const L lambda = as_float(as_int(select(positive, L(0.0f), k32<L>(0xB5ABBBD3))) ^ sx) +
                     (ql + R.lo);
    L A = qh + mul_add(P, qh, lambda);
    A = A + R.hi;
    A = as_float(as_int(A) | sx);
    const L im = select(positive, L(0.0f), k32<L>(0x40490FE0)) + A;
    return {re, as_float(as_int(im) | (as_int(z.im) & sign))};
  }
};

#if CVN_XEL_AVX2

// The octant: num/den = |y|/|x| on and below the diagonal, -|x|/|y| above
// it with pi/2 added.
template <class L>
struct Octant {
  L num, den, off;
};
template <class L>
[[gnu::always_inline]] inline Octant<L> octant(Cx<L> z) {
  using I = typename L::I;
  const I magnitude((int32_t)kMagnitude);
  const L ax = as_float(as_int(z.re) & magnitude), ay = as_float(as_int(z.im) & magnitude);
  const auto below = ~(as_int(ay) > as_int(ax));
  return {select(below, ay, -ax), select(below, ax, ay), select(below, L(0.0f), k32<L>(kHalfPi))};
}

struct LnEP : LnBase<cvn_xel_kernel_cLn_EP_callout, 16, 32> {
  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using I = typename L::I;
    rare = out_of_range(z.re) | out_of_range(z.im);
    const Start<L> st = start(z);
    // Far: the 20 leading fraction bits of s under the exponent of 1, halved
    // (and k raised by one) from about sqrt(2) on, so rho is in [0.7071,
    // 1.4142); ln s = k ln 2 + f P(f), f = rho - 1 exact.
    const I frac = st.H & I(0xFFFFF);
    const I c = (frac + I(0x95F61)) & I(0x100000);
    const L k = to_float(srl((st.H & I((int32_t)0xFFF00000u)) + c, 20) - I(1023));
    const L rho = as_float(sll(frac ^ (c ^ I(0x07F00000)), 3));
    const L f = rho - L(1.0f);
    L P = fma(k32<L>(0x3E3623C0), f, k32<L>(0xBE8B912B));
    P = fma(P, f, k32<L>(0x3EAC4F2A));
    P = fma(P, f, k32<L>(0xBEFFACF8));
    P = fma(P, f, k32<L>(0x3F7FFD83));
    const L far = fma(P, f, k * k32<L>(0x3F317218));
    // Near: tau (b1 + b2 tau), tau = t rounded to float.
    const L tau = DL::join(st.t);
    const L re = real_part(st, far, tau * fma(k32<L>(0xBF0009DB), tau, k32<L>(0x3F8004ED)));

    // The angle: u = num/den from the estimate and one Newton step,
    // atan u = u (a0 + a1 w + a2 w^2 + a3 w^3), w = u^2.
    const Octant<L> o = octant(z);
    const L r0 = rcp_estimate(o.den);
    const L u = o.num * (r0 * fma(-r0, o.den, L(2.0f)));
    const L w = u * u, w2 = w * w;
    const L A = fma(u,
                    fma(w, fma(k32<L>(0xBD324820), w2, k32<L>(0xBEA6A8A3)),
                        fma(k32<L>(0x3E1E481B), w2, k32<L>(0x3F7FF145))),
                    o.off);
    return {re, quadrant(A, z)};
  }
};

struct LnLA : LnBase<cvn_xel_kernel_cLn_LA_callout, 16, 16> {
  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    rare = out_of_range(z.re) | out_of_range(z.im);
    const Start<L> st = start(z);
    // Near: tau (b1 + b2 tau + b3 tau^2 + b4 tau^3) in single precision.
    const L tau = DL::join(st.t);
    L p = fma(k32<L>(0xBE8017A8), tau, k32<L>(0x3EAAC252));
    p = fma(p, tau, k32<L>(0xBEFFFFFF));
    p = fma(p, tau, L(1.0f));
    const L re = real_part(st, table_log(st), tau * p);

    // The angle: u = num/den divided, atan u = u (E + O w), E and O the
    // even and odd halves of the degree-8 polynomial in w = u^2.
    const Octant<L> o = octant(z);
    const L u = o.num / o.den;
    const L w = u * u, w2 = w * w;
    static constexpr uint32_t T[8] = {0xBEAAAA49, 0x3E4CB79F, 0xBE1161F8, 0x3DD96474,
                                      0xBD987629, 0x3D2BC384, 0xBC7F2631, 0x3B322CC0};
    const auto c = [](int i) { return k32<L>(T[i - 1]); };
    const L E = fma(fma(fma(fma(c(8), w2, c(6)), w2, c(4)), w2, c(2)), w2, L(1.0f));
    const L O = fma(fma(fma(c(7), w2, c(5)), w2, c(3)), w2, c(1));
    const L A = fma(fma(O, w, E), u, o.off);
    return {re, quadrant(A, z)};
  }
};

#endif

}  // namespace
}  // namespace cvn::xel::complex_ln

using namespace cvn::xel::complex_ln;

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_cLn, LnLA, LnHA, LnEP, LnHA)
#else
// The compatible build: the unit-stride kernel is the element loop over the
// double-complex logarithm (ln_element.cpp); the strided one the HA method
// without fused operations, eight elements a pass.
extern "C" void cvn_xel_kernel_cLnI_HA(int n, const float *a, int inca, float *r, int incr) {
  cvn::xel::strided<LnHA>(n, a, inca, r, incr, cvn_xel_kernel_cLn_ttab, XEL_SLOT_HA);
}
#endif
