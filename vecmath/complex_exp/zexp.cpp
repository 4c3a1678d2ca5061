// Double-precision complex exponential kernels:
//
//   exp(x + iy) = e^x cos y + i e^x sin y.
//
// HA (unit stride): elements with both parts below 512 in magnitude in
// double-double arithmetic.  e^x = 2^m H (1 + R + p), N = round(x 64/ln 2)
// = 64 m + j, r = x - N ln2/64, p = e^r - 1 by a degree-6 polynomial, (H, R)
// row j of the rows of 2^(j/64) with a relative correction, carried as
// Ehi + Elo (Ehi of 26 bits).  cos y and sin y from the rows at k pi/32,
// y = k pi/32 + rs + rl: the table point's sum V with its two rounding
// errors, the corrections of degree 9 and 8 added, then split into a head
// of 26 bits and a tail, so that each part is a product of two heads
// (exact) plus small terms, rounded once.  The sine is scaled by 2^100 on
// the way so that a subnormal imaginary part is still rounded once.  The
// other elements go to the extended routine, which this kernel calls
// itself and whose overflow it reports.  The kernel keeps the caller's
// rounding and flushing and reads no mode (x87 at 64-bit precision for the
// extended routine).
//
// LA/EP: plain double arithmetic with fused operations.  e^x from the rows
// of 2^(j/64) with an absolute correction and a degree-5 polynomial, scaled
// by adding m to the exponent field; sin |y| and cos |y| from the 512 rows
// at k pi/256 with degree-5 and degree-6 corrections, |y| reduced by pi/256
// in three parts, or, above 65536.00349206588, against the bits of 1/(2 pi).
// Each part is one product.  Flagged: |x| >= 708.39599609375, y infinite,
// NaNs.
//
// HA strided: every element through the extended chain, reporting under
// "vzExpI".  The compatible build fills every slot with the HA method
// without fused operations, four elements a pass.
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/complex_elem/parts.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/simd.h"
#include "vecmath/trig/dparts.h"
#include "vecmath/trig/dreduce.h"
#include "vecmath/trig/dtables.h"

namespace cvn::xel::complex_exp {
namespace {

using namespace cvn::simd;
using trig::above;
using trig::doubles;

constexpr uint64_t kShifter = 0x4338000000000000;  // 1.5 2^52

// v with the bits outside `mask` cleared from its encoding.
template <class L>
[[gnu::always_inline]] inline L head(L v, int64_t mask) {
  return as_float(as_int(v) & typename L::I(mask));
}

// The elements the HA vector method leaves: the extended routine on a copy,
// and the overflow status formed here.
int32_t exp_ha_rare(const double *a, double *r) {
  const cvn_xel_complex16 in = {a[0], a[1]};
  cvn_xel_complex16 out;
  cvn_xel_kernel_zExpScalar(&out, &in);
  r[0] = out.real, r[1] = out.imag;
  return complex_elem::exp_status(in, out);
}

// The table point's sum of a row (A, Sv, Sl, B): V = Sv + B rs + A rs (B rs
// exact) with the rounding errors e1, e2 of its two sums.
template <class L>
struct PointSum {
  L V, e1, e2;
};
template <class L>
[[gnu::always_inline]] inline PointSum<L> point_sum(L A, L Sv, L B, L rs) {
  const L b = B * rs, a = A * rs;
  const L V1 = Sv + b, V = a + V1;
  return {V, (Sv - V1) + b, (V1 - V) + a};
}

struct ExpHA : ComplexDefaults<double, exp_ha_rare, CVN_XEL_AVX2 ? 8 : 4> {
  static constexpr const char *name = "vzExp";
  // The caller's rounding and flushing, no mode; the x87 unit at 64 bits
  // for the extended routine.
  static constexpr Env env = Env::caller_rounding_x87_64;

  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using I = typename L::I;
    using M = typename L::M;
    // Both parts below 512 (a NaN fails); a failing part computes as 0.
    const M x_in = ~above(z.re, 0x407FFFFFFFFFFFFF), y_in = ~above(z.im, 0x407FFFFFFFFFFFFF);
    rare = ~(x_in & y_in);
    const L x = select(x_in, z.re, L(0.0)), y = select(y_in, z.im, L(0.0));
    const L SH = L::from_bits(kShifter);

    // e^x = 2^m (Ehi + Elo).
    const L t = mul_add(x, L::from_bits(0x40571547652B82FE), SH);
    const I N = as_int(t) - as_int(SH);
    const L n = t - SH;
    const L r = neg_mul_add(n, L::from_bits(0x3D1CF79ABC9E3B3A),
                            neg_mul_add(n, L::from_bits(0x3F862E42FEFA0000), x));
    L q = mul_add(r, L::from_bits(0x3F56C16A1C2A3FFD), L::from_bits(0x3F8111123AAF20D3));
    q = mul_add(r, q, L::from_bits(0x3FA5555555558FCC));
    q = mul_add(r, q, L::from_bits(0x3FC55555555548F8));
    q = mul_add(r, q, L(0.5));
    const L p = mul_add(r * q, r, r);
    L H, R;
    gather_pair(doubles(explog::exp_callout_bits), sll(N & I(int64_t(63)), 1), H, R);
    const L u = H * (R + p);
    const L E = H + u;
    const L f = u - (E - H);
    const L Ehi = head(E, int64_t(0xFFFFFFFFF8000000));
    const L Elo = f + (E - Ehi);
    // 2^m, m = floor(N/64) between -739 and 738: the exponent field m + 1023.
    const L scale = as_float(sll(srl(N + I(int64_t(64 * 1023)), 6), 52));

    // y = k pi/32 + rs + rl.
    const L t2 = mul_add(y, L::from_bits(0x40245F306DC9C883), SH);
    const I k = as_int(t2) - as_int(SH);
    const L kappa = t2 - SH;
    const L v = neg_mul_add(kappa, L::from_bits(0x3FB921FB54400000), y);
    const L w = kappa * L::from_bits(0x3D90B4611A600000);
    const L rs = v - w;
    const L rl = neg_mul_add(kappa, L::from_bits(0x3B63198A2E037073), (v - rs) - w);
    const L zz = rs * rs;
    L ps = mul_add(zz, L::from_bits(0x3EC71DE3A556C734), L::from_bits(0xBF2A01A01A01A01A));
    ps = mul_add(zz, ps, L::from_bits(0x3F81111111111111));
    ps = mul_add(zz, ps, L::from_bits(0xBFC5555555555555));
    const L sigma = rs * (zz * ps);  // sin rs - rs
    L pc = mul_add(zz, L::from_bits(0x3EFA01A01A01A01A), L::from_bits(0xBF56C16C16C16C17));
    pc = mul_add(zz, pc, L::from_bits(0x3FA5555555555555));
    pc = mul_add(zz, pc, L(-0.5));
    const L gamma = zz * pc;  // cos rs - 1

    // cos y from row k + 16 as ch + cl.
    const double *rows = doubles(trig::cvn_xel_kernel_dSin_EP_table);
    L A, Sv, Sl, B;
    gather_row4(rows, sll((k + I(int64_t(16))) & I(int64_t(63)), 2), A, Sv, Sl, B);
    L Ct = A + B;
    PointSum<L> c = point_sum(A, Sv, B, rs);
    const L L1 = mul_add(neg_mul_add(Sv, rs, Ct), rl, Sl);
    const L L2 = (L1 + c.e1) + c.e2;
    const L Lc = mul_add(Sv, gamma, mul_add(sigma, Ct, L2));
    const L cs = c.V + Lc;
    const L ce = Lc - (cs - c.V);
    const L ch = head(cs, int64_t(0xFFFFFFFFF8000000));
    const L cl = ce + (cs - ch);

    // sin y from row k, in the negated form, scaled by 2^100, as sh + sl.
    gather_row4(rows, sll(k & I(int64_t(63)), 2), A, Sv, Sl, B);
    Ct = A + B;
    const PointSum<L> s = point_sum(A, Sv, B, rs);
    const L l1 = mul_add(mul_add(rs, Sv, trig::neg(Ct)), rl, trig::neg(Sl));
    const L l2 = (l1 - s.e1) - s.e2;
    const L lambda = neg_mul_add(Sv, gamma, neg_mul_add(sigma, Ct, l2));
    const L hi = L::from_bits(0x4630000000000000) * s.V;
    const L lo = L::from_bits(0xC630000000000000) * lambda;
    const L sum = lo + hi;
    const L se = lo - (sum - hi);
    const L sh = head(sum, int64_t(0xFFFFFFFFF8000000));
    const L sl = se - (sh - sum);

    const L re = mul_add(ch, Ehi, mul_add(cl, Ehi, mul_add(Elo, ch, Elo * cl))) * scale;
    const L P = Ehi * sh;
    const L Q = mul_add(sl, Ehi, mul_add(Elo, sh, Elo * sl));
    const L Pt = head(P, int64_t(0xFFFFFFFF00000000));
    const L g = L::from_bits(0x39B0000000000000) * scale;
    L im = mul_add(g, Pt, g * (Q - (Pt - P)));
    // e^x (+-0) = +-0: the zero imaginary part keeps its sign.
    im = select(above(y, 0), im, y);
    return {re, im};
  }
};

#if CVN_XEL_AVX2
int32_t exp_la_ep_rare(const double *a, double *r) {
  return cvn_xel_kernel_zExp_LA_EP_callout(reinterpret_cast<const cvn_xel_complex16 *>(a),
                                           reinterpret_cast<cvn_xel_complex16 *>(r));
}

struct ExpLAEP : ComplexDefaults<double, exp_la_ep_rare, 8> {
  static constexpr const char *name = "vzExp";

  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using I = typename L::I;
    const L x = z.re, SH = L::from_bits(kShifter);
    // |x| >= 708.39599609375 (its high word above 0x4086232A), y infinite,
    // NaNs.
    rare = above(x, 0x4086232AFFFFFFFF) | trig::inf_or_nan(z.im);

    // e^x = 2^m (c0 + c1 + c0 p): m added to the exponent field.
    const L t = fma(x, L::from_bits(0x40571547652B82FE), SH);
    const L n = t - SH;
    const L r = fnma(n, L::from_bits(0x3D1CF79ABC9E3B3A), fnma(n, L::from_bits(0x3F862E42FEFA0000), x));
    L q = fma(r, L::from_bits(0x3F8111112D9F549B), L::from_bits(0x3FA555573F218B93));
    q = fma(r, q, L::from_bits(0x3FC555555555653E));
    q = fma(r, q, L::from_bits(0x3FDFFFFFFFFFDB3B));
    const L p = fma(r * r, q, r);
    L c0, c1;
    gather_pair(doubles(explog::dexp_ha_bits), sll(as_int(t) & I(int64_t(63)), 1), c0, c1);
    const L E = fma(c0, p, c1) + c0;
    const L Mx = as_float(as_int(E) + sll(as_int(t) & I(~int64_t(63)), 46));

    // |y| = k pi/256 + rs + rl.
    const L ay = trig::abs(z.im);
    const L t2 = fma(ay, L::from_bits(0x40545F306DC9C883), SH);
    I k = as_int(t2) & I(int64_t(511));
    const L kappa = t2 - SH;
    const L v = fnma(kappa, L::from_bits(0x3F8921FB54400000), ay);
    const L w = kappa * L::from_bits(0x3D60B4611A600000);
    L rs = v - w;
    L rl = fnma(kappa, L::from_bits(0x3B33198A2E037073), (v - rs) - w);
    const typename L::M wide = above(ay, 0x40F000000E4DB24C);
    if (__builtin_expect(movemask(wide) != 0, 0)) {
      const trig::TrigReduced<L> big = trig::cvn_xel_kernel_dTrigReduceLarge(ay);
      k = select(wide, big.j, k);
      rs = select(wide, big.hi, rs);
      rl = select(wide, big.lo, rl);
    }
    const L zz = rs * rs;
    const L sigma = rs * (zz * fma(zz, L::from_bits(0x3F81110FABB3551C),
                                   L::from_bits(0xBFC5555555554448)));
    const L gamma = zz * fma(zz, fma(zz, L::from_bits(0xBF56C16AB163B2D7),
                                     L::from_bits(0x3FA5555555554CCF)), L(-0.5));

    // Rows (A, B, Sv, Sl) of k pi/256; the cosine 128 rows on.
    const double *rows = doubles(trig::cvn_xel_kernel_dSin_table);
    L A, B, Sv, Sl;
    gather_row4(rows, sll(k, 2), A, B, Sv, Sl);
    L Ct = A + B;
    L q3 = fma(Ct, sigma, fma(fnma(Sv, rs, Ct), rl, Sl));
    const L b = rs * B, a = rs * A;
    const L V1 = Sv + b, V = V1 + a;
    const L e2 = a + (V1 - V), e1 = b + (Sv - V1);
    const L sine = V + fma(Sv, gamma, (q3 + e2) + e1);

    gather_row4(rows, sll((k + I(int64_t(128))) & I(int64_t(511)), 2), A, B, Sv, Sl);
    Ct = A + B;
    q3 = fma(Ct, sigma, fma(fnma(Sv, rs, Ct), rl, Sl));
    const L W1 = fma(B, rs, Sv), W = fma(A, rs, W1);
    const L q5 = fma(Sv, gamma, q3 + fma(rs, A, W1 - W));
    const L cosine = W + (q5 + fma(B, rs, Sv - W1));

    return {Mx * cosine, Mx * trig::flip(sine, trig::sign_of(z.im))};
  }
};
#endif

// Every element to the strided HA chain.
struct ExpStridedHA : ComplexEveryElement<double> {
  static constexpr const char *name = "vzExpI";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = unit_block;
  static int32_t callout(const double *a, double *r) {
    return cvn_xel_kernel_zExpI_HA_callout(reinterpret_cast<const cvn_xel_complex16 *>(a),
                                           reinterpret_cast<cvn_xel_complex16 *>(r));
  }
};

}  // namespace
}  // namespace cvn::xel::complex_exp

using namespace cvn::xel::complex_exp;

CVN_XEL_KERNELS_ONE(cvn_xel_kernel_zExp, _HA, ExpHA, ExpStridedHA, XEL_SLOT_HA)
#if CVN_XEL_AVX2
CVN_XEL_KERNELS_ONE(cvn_xel_kernel_zExp, _LA_EP, ExpLAEP, ExpLAEP, XEL_SLOT_LA)
#endif
