// Tangent, double precision ("vdTan").
//
// HA:  x = N pi/16 + r_hi + r_lo (pi/16 in three parts), tan x = (T + t) /
//      (1 - T t) with T + T' = tan(k pi/16) from a 16-row table, k = N mod 16,
//      and t = tan r as a head and a tail (dparts.h); above 65536.0035 the
//      reduction by 2 pi/512 of any size, its step moved to the pi/16 grid.
// LA:  |x| = N pi/2 + r with pi/2 in three parts, tan r = r (1 + r^2 a(r^2)) /
//      (1 + r^2 b(r^2)), degrees 7 over 6; odd N gives -Q/P.  One division.
// EP:  the same with pi/2 in two parts and degrees 5 over 4 (about 2^-35).
// LA and EP above 128000: the reduction by 2 pi/512 and, per row j mod 256
// of a 256-row table, tan(x_j + r) = c2 / (c0 - r) + c3 + c5 r + r g(r), the
// pole term from the reciprocal estimate refined to fourth order.
// Only the infinities are errors.  The compatible build runs HA (without
// fused multiply-adds, see dparts.h) in all slots.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/dparts.h"

namespace cvn::xel::trig {

namespace {

struct Constants {
  uint64_t th;       // 65536.0035: HA
  uint64_t m16;      // 16/pi
  uint64_t p[3];     // pi/16 rounded, the rest cut to 29 bits, the rounded rest
  uint64_t q[2];     // pi/256 in two parts
  uint64_t le;       // 128000: LA and EP
  uint64_t m2;       // 2/pi
  uint64_t h[3];     // pi/2 in parts, the second cut toward zero
  uint64_t ep_p[3];  // e2 e1 e0
  uint64_t ep_q[3];  // f2 f1 f0
  uint64_t la_a[3];  // a3 a2 a1
  uint64_t la_b[4];  // b3 b2 b1 1
};
constexpr Constants C = {
    0x40F000000E4DB24C, 0x40145F306DC9C883,
    {0x3FC921FB54442D18, 0x3C61A62633000000, 0x3A645C06E0E68948},
    {0x3F8921FB54442D18, 0x3C21A62633145C07},
    0x40FF400000000000, 0x3FE45F306DC9C883,
    {0x3FF921FB54442D18, 0x3C91A62633145C06, 0x394C1CD129024E09},
    {0x3F545C936ED9193A, 0xBFC079FF5BF6A4DF, 0x3FF27E949512AA02},
    {0x3F92E825CC67D220, 0xBFE072E2E400EC37, 0x3FF27E949510E8DE},
    {0xBEDF637DCE2A3800, 0x3F66FC6FDCE5D301, 0xBFC06B97BE36D389},
    {0xBF2B525B03BC92A6, 0x3F97E7B68AC28A56, 0xBFDD8B213470BEEE, 0x3FF0000000000000},
};

// x = N pi/16 + r_hi + r_lo, k = N mod 16.
template <class L>
TrigReduced<L> reduce_pi16(L x) {
  using I = typename L::I;
  const L S = L::from_bits(kShifter);
  const L P1 = L::from_bits(C.p[0]), P2 = L::from_bits(C.p[1]), P3 = L::from_bits(C.p[2]);
#if CVN_XEL_AVX2
  const L K = fma(x, L::from_bits(C.m16), S), N = K - S;
  const L t1 = fnma(N, P1, x);  // exact
  const L t2 = fnma(N, P2, t1);
  const L e2 = fnma(N, P2, t1 - t2);
  const L t3 = fnma(N, P3, t2);
  const L u = fma(N, P3, t3 - t2);
  const L r_hi = t3, r_lo = e2 - u;
#else
  const L K = x * L::from_bits(C.m16) + S, N = K - S;
  const L p1 = N * P1, p2 = N * P2, p3 = N * P3;  // N P2 exact
  const L t1 = (x - p1) - product_error(N, P1, p1);
  const L t2 = t1 - p2;
  const L t3 = t2 - p3;
  const L r_hi = t3;
  const L r_lo = sum_error(t1, neg(p2), t2) + (sum_error(t2, neg(p3), t3) - product_error(N, P3, p3));
#endif
  return {as_int(K) & I(15), r_hi, r_lo};
}

// The large reduction's step j pi/256 moved to the pi/16 grid: k = the
// nearest multiple of 16 (halves toward the sign of the remainder), the
// remainder grown by m pi/256 with m = j - 16 k in -8 .. 8.
template <class L>
TrigReduced<L> reduce_large_pi16(L x) {
  using I = typename L::I;
  const TrigReduced<L> b = cvn_xel_kernel_dTrigReduceLarge(x);
  const I kk = srl(b.j + I(8) - srl(as_int(b.hi), 63), 4);
  const L m = to_double(b.j - sll(kk, 4) + I(8)) - L(8.0);
  const L Q1 = L::from_bits(C.q[0]), Q2 = L::from_bits(C.q[1]);
#if CVN_XEL_AVX2
  const L r_hi = fma(m, Q1, b.hi);
  const L eps = b.hi - fnma(m, Q1, r_hi);
  const L r_lo = b.lo + fma(m, Q2, eps);
#else
  const L p = m * Q1;
  const L r_hi = b.hi + p;
  const L r_lo = b.lo + (m * Q2 + (sum_error(b.hi, p, r_hi) + product_error(m, Q1, p)));
#endif
  return {kk & I(15), r_hi, r_lo};
}

struct TanBase : Defaults<double> {
  static constexpr const char *name = "vdTan";
  static int32_t callout(const double *x, double *y) { return inf_nan_rare(x, y); }
};

struct TanHA : TanBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const TrigReduced<L> r =
        two_paths<Rare::inf_nan>(x, above(x, C.th), rare, [](L v) { return reduce_pi16(v); },
                                 [](L v) { return reduce_large_pi16(v); });
    L t_hi, t_lo, T, Tl;
    tan_series(r.hi, r.lo, t_hi, t_lo);
    gather_pair(doubles(cvn_xel_kernel_dTan_HA_table), sll(r.j, 1), T, Tl);
    return tan_join(T, Tl, t_hi, t_lo);
  }
};

#if CVN_XEL_AVX2

// tan x above 128000: row j mod 256 of the large-argument table, r = hi + lo
// rounded; the pole term c2 / (c0 - r) as y c2 with y a reciprocal refined
// from the estimate, y0 (1 + e + e^2 + e^3 + e^4).
template <class L>
L tan_large(L x) {
  using I = typename L::I;
  const TrigReduced<L> b = cvn_xel_kernel_dTrigReduceLarge(x);
  const L rho = b.hi + b.lo;
  const I row = b.j & I(255);
  const I at = sll(row, 3) + sll(row, 2) + row;  // 13 columns a row
  const double *table = doubles(cvn_xel_kernel_dTan_LA_EP_table);
  L c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15;
  gather_row4(table, at, c0, c1, c2, c3);
  gather_row4(table, at + I(4), c4, c5, c6, c7);
  gather_row4(table, at + I(8), c8, c9, c10, c11);
  gather_row4(table, at + I(12), c12, c13, c14, c15);
  const L u0 = fma(c5, rho, c3), u1 = fma(c7, rho, c6);
  const L u2 = fma(c9, rho, c8), u3 = fma(c11, rho, c10);
  const L one(1.0);
  const L d = c0 - rho;
  const L y0 = reciprocal_estimate(d);
  const L e = fnma(d, y0, one);
  const L y = fma(fma(e * e, y0, y0), fma(e, e, e), y0);
  const L P0 = fma(y, c2, u0);
  const L z = rho * rho, z2 = z * z;
  const L G = fma(fma(c12, z, u3), z2, fma(u2, z, u1));
  return fma(G, rho, P0);
}

// tan |x| = P/Q or -Q/P by the parity of the multiple of pi/2, the sign of x
// applied after.
template <bool LA>
struct TanLAEP : TanBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return two_paths<Rare::inf_nan>(x, above(x, C.le), rare, [](L v) { return in_range(v); },
                                    [](L v) { return tan_large(v); });
  }
  template <class L>
  static L in_range(L x) {
    using I = typename L::I;
    const L y = abs(x);
    const L S = L::from_bits(kShifter);
    const L K = fma(y, L::from_bits(C.m2), S), N = K - S;
    L r = fnma(N, L::from_bits(C.h[0]), y);
    r = fnma(N, L::from_bits(C.h[1]), r);
    if constexpr (LA) r = fnma(N, L::from_bits(C.h[2]), r);
    const L z = r * r;
    L P, Q;
    if constexpr (LA) {
      P = fma(z * horner_fused(z, C.la_a), r, r);
      Q = horner_fused(z, C.la_b);
    } else {
      P = r * horner_fused(z, C.ep_p);
      Q = horner_fused(z, C.ep_q);
    }
    const typename L::M odd = (as_int(K) & I(1)) > I(0);
    return flip(select(odd, Q, P) / select(odd, P, Q), low_bit_as_sign(K) ^ sign_of(x));
  }
};
using TanLA = TanLAEP<true>;
using TanEP = TanLAEP<false>;

#endif

}  // namespace

}  // namespace cvn::xel::trig

using namespace cvn::xel::trig;
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dTan, TanLA, TanHA, TanEP, TanHA)
