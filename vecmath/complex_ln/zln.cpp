// Double-precision complex logarithm kernels:
//
//   ln(x + iy) = 0.5 ln(M^2 + m^2) + i atan2(y, x),  M, m = max, min(|x|, |y|).
//
// Near |z| = 1 (sqrt(15/32) < M <= sqrt(17/16) and |M^2 + m^2 - 1| <= 1/16)
// d = M^2 + m^2 - 1 is formed as u + t from the exact squares of three-piece
// splits, and ln(1 + d) = u + (u^2 Q(u) + t).  Elsewhere:
//
// HA, LA: M^2 + m^2 = T + lo exactly (two-piece splits); T = 2^e g, j =
//   round(64 (g - 1)), a_j ~ 1/(1 + j/64) with 11 bits and -ln a_j = b_j + c_j
//   from the double logarithm's 65-row table; g = g_hi + g_lo with g_hi of
//   32 bits, lo joining g_lo at g's scale; r = a_j g - 1 with its head exact,
//   ln = (e LN2_HI + b_j + r_hi) + (r^2 P(r) + (a_j g_lo + e LN2_LO + c_j)).
// EP: s = M^2 + m^2 once rounded; g rounded to g_hi = 1 + j/256, (ln g_hi,
//   1/g_hi) from a 257-row table, r = (g - g_hi)/g_hi, a cubic in r.
//
// The angle is the double two-argument arctangent's vector arithmetic of
// the same accuracy (HA: five intervals and a refined seed; EP: the octant,
// one refinement, degree 19; LA: the octant divided, degree 39).
//
// Flagged to the rare-case routine: a part below 2^-500 (zeros and
// subnormals included) or from 2^500 (infinities and NaNs included); the
// vector path then runs on zeros.  For the others M^2 + m^2 lies in
// [2^-1000, 2^1001].  The logarithm never reports.
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/atan2_hypot/dradian.h"
#include "vecmath/complex_ln/tables.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"
#include "vecmath/simd.h"

extern "C" {
int32_t cvn_xel_kernel_zLn_HA_callout(const double in[2], double out[2]);
int32_t cvn_xel_kernel_zLn_EP_callout(const double in[2], double out[2]);
int32_t cvn_xel_kernel_zLn_LA_callout(const double in[2], double out[2]);
}

namespace cvn::xel::complex_ln {
namespace {

using namespace cvn::simd;
namespace radian = cvn::xel::atan2_hypot::radian;

template <class L>
[[gnu::always_inline]] inline L k64(uint64_t b) {
  return L::from_bits(b);
}
template <class L>
[[gnu::always_inline]] inline typename L::I i64(uint64_t b) {
  return typename L::I((int64_t)b);
}

constexpr uint64_t kSplit = 0xFFFFFFFFF8000000;  // the top 26 significant bits
constexpr uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFF, kFraction = 0x000FFFFFFFFFFFFF;
constexpr uint64_t kOne = 0x3FF0000000000000;

template <class L>
[[gnu::always_inline]] inline L head(L v) {
  return as_float(as_int(v) & i64<L>(kSplit));
}

// The lanes of one pass: the larger and smaller magnitude (zeros where the
// element is flagged) and the near-|z| = 1 mask.
template <class L>
struct Parts {
  L M, m;
  typename L::M near;
};
template <class L>
[[gnu::always_inline]] inline Parts<L> parts(Cx<L> z, typename L::M &rare) {
  using I = typename L::I;
  rare = atan2_hypot::outside_exponents(z.re, 0x20B, 0x5F3) |
         atan2_hypot::outside_exponents(z.im, 0x20B, 0x5F3);
  const L zero(0.0);
  const L ax = select(rare, zero, as_float(as_int(z.re) & i64<L>(kMagnitude)));
  const L ay = select(rare, zero, as_float(as_int(z.im) & i64<L>(kMagnitude)));
  const auto x_larger = as_int(ax) > as_int(ay);
  Parts<L> p{select(x_larger, ax, ay), select(x_larger, ay, ax), {}};
  // sqrt(15/32) < M <= sqrt(17/16), then |M^2 + m^2 - 1| <= 1/16 with M and
  // m taken as zero outside the window (magnitudes ordered as integers).
  const I bM = as_int(p.M);
  const auto window = (bM > i64<L>(0x3FE5E8ADD236A58F)) & ~(bM > i64<L>(0x3FF07E0F66AFED07));
  const L Mw = select(window, p.M, zero), mw = select(window, p.m, zero);
  const L v = mul_add(mw, mw, mul_add(Mw, Mw, L(-1.0)));
  p.near = window & ~((as_int(v) & i64<L>(kMagnitude)) > i64<L>(0x3FB0000000000000));
  return p;
}

// s + e = a + b exactly, in the six operations the near path is written with.
template <class L>
[[gnu::always_inline]] inline L two_sum(L a, L b, L &e) {
  const L s = a + b, bb = a - s;
  e = (b + bb) + (a - (s + bb));
  return s;
}

// M^2 + m^2 - 1 = u + t near |z| = 1: each part v = v_h + v_rh + v_rl (26,
// 26 and the last bits), whose squares' pieces are exact products:
// P1 = v_h^2, P2 = 2 v_h v_rh, P3 = 2 v_h v_rl + v_rh^2, P4 = 2 v_rh v_rl + v_rl^2.
template <class L>
struct Square {
  L P1, A, tail;  // A = P2 + P3 rounded, tail its error plus P4
};
template <class L>
[[gnu::always_inline]] inline Square<L> square(L v) {
  const L vh = head(v), vr = v - vh, vrh = head(vr), vrl = vr - vrh;
  const L twice = vh + vh;
  const L P2 = twice * vrh, P3 = twice * vrl + vrh * vrh;
  const L P4 = (vrh + vrh) * vrl + vrl * vrl;
  const L A = P2 + P3;
  return {vh * vh, A, (P3 - (A - P2)) + P4};
}
// ln(1 + d) = u + (u^2 Q(u) + t), Q's coefficients lowest first.
template <class L, size_t N>
[[gnu::always_inline]] inline L near_log(L M, L m, const uint64_t (&Q)[N]) {
  const Square<L> a = square(M), b = square(m);
  const L S = a.P1 + b.P1;
  const L e0 = b.P1 - (S - a.P1);
  L e1, e2, e3;
  const L s1 = two_sum(S - L(1.0), e0, e1);
  const L s2 = two_sum(s1, a.A, e2);
  const L u = two_sum(s2, b.A, e3);
  const L t = (((e1 + e2) + e3) + a.tail) + b.tail;
  return u + mul_add(u * u, horner(u, Q), t);
}

// ln(M^2 + m^2) of HA and LA from the 65-row table: T + lo the sum of
// squares exactly, T = 2^e g; P's coefficients highest first.
template <class L, size_t N>
[[gnu::always_inline]] inline L table_log(L M, L m, const uint64_t (&P)[N]) {
  using I = typename L::I;
  const L Mh = head(M), Ml = M - Mh, mh = head(m), ml = m - mh;
  const L eM = mul_add(Ml, M, Mh * Ml), em = mul_add(ml, m, mh * ml);  // M^2 - Mh^2, m^2 - mh^2
  const L Mh2 = Mh * Mh, mh2 = mh * mh;
  const L S1 = Mh2 + mh2, e1 = mh2 - (S1 - Mh2);
  const L S2 = S1 + eM, e2 = eM - (S2 - S1);
  const L T = S2 + em, e3 = em - (T - S2);
  const L lo = e1 + (e2 + e3);
  const I E = srl(as_int(T), 52);
  const L e = to_double(E) - L(1023.0);
  const L g = as_float((as_int(T) & i64<L>(kFraction)) | i64<L>(kOne));
  const L scale = as_float(sll(I(0x7FE) - E, 52));  // 2^-e
  const I j = as_int(g + k64<L>(0x42D0000000000040)) & I(0x7F);  // round(64 (g - 1))
  const I row = sll(j, 1) + j;
  const double *R = explog::doubles(explog::ln_callout_bits);
  const L a = lookup(R, row), b = lookup(R + 1, row), c = lookup(R + 2, row);
  const L shift = k64<L>(0x4140000000000000);  // 2^21: g_hi has 32 bits
  const L g_hi = (g + shift) - shift;
  const L g_lo = mul_add(lo, scale, g - g_hi);
  const L r_hi = mul_add(a, g_hi, L(-1.0));
  const L r = mul_add(a, g_lo, r_hi);
  const L H = mul_add(e, k64<L>(0x3FE62E42FEFA3800), b) + r_hi;  // LN2_HI
  const L low = mul_add(a, g_lo, mul_add(e, k64<L>(0x3D2EF35793C76730), c));  // LN2_LO
  return H + mul_add(r * r, horner(r, P), low);
}

template <class L>
[[gnu::always_inline]] inline Cx<L> assemble(const Parts<L> &p, L near, L far, L angle) {
  return {L(0.5) * select(p.near, near, far), angle};
}

template <int32_t (*routine)(const double *, double *), int unit, int strided>
struct LnBase : Defaults<double> {
  static constexpr const char *name = "vzLn";
  static constexpr bool complex = true;
  static constexpr int unit_block = unit;
  static constexpr int strided_block = strided;
  static int32_t callout(const double *a, double *r) { return routine(a, r); }
};

// ln(1 + r) = r + r^2 (p0 + ... + p6 r^6) and ln(1 + d) = d + d^2 (q0 + ...
// + q9 d^9) of HA, highest coefficient first.
constexpr uint64_t kHAMain[7] = {0xBFC000B405A2836D, 0x3FC249C02481059D, 0xBFC555555228B38F,
      0x3FC9999997B36C81, 0xBFD0000000000262, 0x3FD5555555555613,
      0xBFE0000000000000};
constexpr uint64_t kHANear[10] = {0x3FB7820E9766E2B0, 0xBFB9D5CF64C0CD03, 0x3FBC71826BA0DDF7,
      0xBFBFFFC27495CE53, 0x3FC24924A446D630, 0xBFC555556314A98E,
      0x3FC9999999955B1D, 0xBFCFFFFFFFFD7E87, 0x3FD5555555555584,
      0xBFE0000000000008};

// Sixteen elements a pass in the AVX2 build, four in the compatible one
// (its strided kernel, without fused steps).
struct LnHA : LnBase<cvn_xel_kernel_zLn_HA_callout, CVN_XEL_AVX2 ? 16 : 4, CVN_XEL_AVX2 ? 16 : 4> {
  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    const Parts<L> p = parts(z, rare);
    const L zero(0.0);
    const L x = select(rare, zero, z.re), y = select(rare, zero, z.im);
    return assemble(p, near_log(p.M, p.m, kHANear), table_log(p.M, p.m, kHAMain),
                    radian::ha_path(y, x));
  }
};

#if CVN_XEL_AVX2

struct LnEP : LnBase<cvn_xel_kernel_zLn_EP_callout, 8, 16> {
  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using I = typename L::I;
    const Parts<L> p = parts(z, rare);
    static constexpr uint64_t kNear[5] = {
        0xBFC570ED54C3DECE, 0x3FC9B52E67C4D001, 0xBFCFFFF296D2991F,
        0x3FD5555025388A5E, 0xBFE000000065CC63};
    // s = 2^e g; g rounded to g_hi = 1 + j/256 (ties up), r = (g - g_hi)/g_hi,
    // ln s = e ln 2 + ln g_hi + r (c1 + c2 r + c3 r^2).
    const L s = fma(p.m, p.m, p.M * p.M);
    const I E = srl(as_int(s), 52);
    const L e = to_double(E) - L(1023.0);
    const L g = as_float((as_int(s) & i64<L>(kFraction)) | i64<L>(kOne));
    // k: the top 9 fraction bits plus one, halved.
    const I k = srl((srl(as_int(s), 43) & I(0x1FF)) + I(1), 1);
    const L g_hi = as_float(i64<L>(kOne) + sll(k, 44));
    L T, R;
    lookup_pair(explog::doubles(ep_log_bits), sll(k, 1), T, R);
    const L r = R * (g - g_hi);
    const L far = fma(r, fma(r, fma(r, k64<L>(0x3FD5555856DF3D52), k64<L>(0xBFE0000180C4E9AD)),
                             k64<L>(0x3FEFFFFFFFFFF65D)),
                      fma(e, k64<L>(0x3FE62E42FEFA39EF), T));
    const L zero(0.0);
    const L x = select(rare, zero, z.re), y = select(rare, zero, z.im);
    return assemble(p, near_log(p.M, p.m, kNear), far, radian::ep_angle(y, x));
  }
};

struct LnLA : LnBase<cvn_xel_kernel_zLn_LA_callout, 8, 16> {
  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    const Parts<L> p = parts(z, rare);
    static constexpr uint64_t kMain[6] = {
        0x3FC1C14B148DC8DC, 0xBFC5538CCE361AE5, 0x3FC99996A49ACEC3,
        0xBFCFFFFFFD84A062, 0x3FD555555554DAAB, 0xBFDFFFFFFFFFFFF0};
    static constexpr uint64_t kNear[9] = {
        0xBFB9D43EE94FE2FC, 0x3FBCAC65688071E1, 0xBFBFFFC5BB8BC335,
        0x3FC2490AD3E330CB, 0xBFC5555561F1E3E6, 0x3FC99999A2D22D18,
        0xBFCFFFFFFFFDC885, 0x3FD555555554C16C, 0xBFE0000000000007};
    const L zero(0.0);
    const L x = select(rare, zero, z.re), y = select(rare, zero, z.im);
    return assemble(p, near_log(p.M, p.m, kNear), table_log(p.M, p.m, kMain),
                    radian::la_angle(y, x));
  }
};

#endif

}  // namespace
}  // namespace cvn::xel::complex_ln

using namespace cvn::xel::complex_ln;

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_zLn, LnLA, LnHA, LnEP, LnHA)
#else
// The compatible build: the unit-stride kernel is the element loop over the
// extended double-complex logarithm (ln_element.cpp); the strided one the HA
// method without fused operations.
extern "C" void cvn_xel_kernel_zLnI_HA(int n, const double *a, int inca, double *r, int incr) {
  cvn::xel::strided<LnHA>(n, a, inca, r, incr, cvn_xel_kernel_zLn_ttab, XEL_SLOT_HA);
}
#endif
