// Tangent, single precision ("vsTan").
//
// HA: x = N pi/32 + r (pi/32 in three parts, r as a float pair), tan(N pi/32)
//     a float pair from sTanTable32, tan r = r + r^3 (C3 + C5 r^2), joined by
//     tan(A + B) = (T + t)/(1 - T t) in pair arithmetic and a reciprocal
//     estimate refined once, the quotient corrected once.  The pole row holds
//     T = -2^128, which turns the formula into -1/t.
// LA: |x| = N pi/2 + r (pi/2 in three parts), tan r = P/Q (degree 3 over 4),
//     y = P/Q or -Q/P by the parity of N, one division.
// EP: the same with pi/2 in two parts and a refined reciprocal estimate.
// Above 8256 (and for Inf, NaN) the lanes take the large-argument reduction:
// HA moves its index to the pi/32 grid, LA and EP evaluate sTanTable128 (pole
// plus polynomial) at |x| mod pi.  The sign of x is applied last in LA and
// EP; HA reduces the signed x.
//
// Compatible build, all slots: |x| = N pi/2 + r in double, tan r = P/Q
// (degree 3 over 4), the double quotient rounded once; above 10000 the
// sTanTable128 path without fused operations.
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"
#include "vecmath/trig/sreduce.h"
#include "vecmath/trig/stan128.h"
#include "vecmath/trig/stanpair.h"

namespace {

using namespace cvn::xel::strig;

struct Constants {
  uint32_t limit;           // 8256: larger |x| take the large-argument path
  uint32_t shifter;         // 1.5 2^23
  uint32_t one;
  // HA
  uint32_t k32_pi;          // RN(32/pi)
  uint32_t p1, p2, p3;      // pi/32 in three parts (within 5.3e-21)
  uint32_t step_hi, step_lo;  // pi/128 as a float pair
  // LA and EP
  uint32_t two_over_pi;     // RN(2/pi)
  uint32_t h, m, l;         // pi/2 in three parts (EP: the first two)
  uint32_t la_p[2];         // P1, P0: tan r ~ r (P0 + P1 r^2) / (Q0 + Q1 r^2 + Q2 r^4)
  uint32_t la_q[3];         // Q2, Q1, Q0
  uint32_t two;             // Newton step of the reciprocal
  uint32_t row_mask;        // j mod 128: tan has period pi
  // Compatible build
  uint32_t compat_limit;    // 10000
  uint64_t pio2_hi, pio2_lo;  // pi/2, low 18 bits of the head zero
  uint64_t a1, b1, b2;      // tan r ~ (r + A1 r^3)/(1 + B1 r^2 + B2 r^4)
};
constexpr Constants C = {
    0x46010000, 0x4B400000, 0x3F800000,
    0x4122F983, 0x3DC90FDA, 0x31A22000, 0x2A34611A,
    0x3CC90FDB, 0xB03BBD2E,
    0x3F22F983, 0x3FC90FDB, 0xB33BBD2E, 0xA6F72CED,
    {0xBDC433B4, 0x3F7FFFFC}, {0x3C1F336B, 0xBEDBB7AB, 0x3F7FFFFC},
    0x40000000, 0x7F,
    0x461C4000, 0x3FF921FB54440000, 0x3D868C234C4C6629,
    0xBFB8867706ED6612, 0xBFDB76F5E7F08C11, 0x3F83E66EA6AA37F2,
};

template <class Self, uint32_t limit>
struct TanBase : cvn::xel::Defaults<float>, BeyondLimit<Self, limit> {
  static constexpr const char *name = "vsTan";
  static int32_t callout(const float *x, float *y) { return radian_callout(x, y); }
};

#if CVN_XEL_AVX2

struct TanHA : TanBase<TanHA, C.limit> {
  static constexpr int unit_block = 16, strided_block = 16;
  template <class L>
  static L main_path(L x) {
    using I = typename L::I;
    const L shifter = constant<L>(C.shifter);
    const L y = fma(x, constant<L>(C.k32_pi), shifter);
    const L n = y - shifter;
    const I q = as_int(y) & I(31);  // N mod 32, negative N included
    // x - N pi/32 with the two low parts' rounding errors kept: r3 + (e1 - e2).
    const L p2 = constant<L>(C.p2), p3 = constant<L>(C.p3);
    const L r1 = fnma(constant<L>(C.p1), n, x);
    const L r2 = fnma(n, p2, r1);
    const L e1 = fnma(p2, n, r1 - r2);
    const L r3 = fnma(n, p3, r2);
    const L e2 = fma(p3, n, r3 - r2);
    return sum(q, r3, e1 - e2);
  }
  // x = 2 pi (m + j/256) + R: j/4 steps of pi/32 and i = j - 4 m steps of
  // pi/128 (-2 to 2, the tie j mod 4 = 2 going to the side of R), so that
  // |r| stays within pi/64.
  template <class L>
  static L large(L x) {
    using I = typename L::I;
    const Reduced<L> R = sTrigReduceLarge(x);
    const I m = srl(R.j + I(2) - srl(as_int(R.hi), 31), 2);
    const L i = to_float(R.j - sll(m, 2));
    const L step_hi = constant<L>(C.step_hi);
    const L hi = fma(i, step_hi, R.hi);
    const L lo = R.lo + fma(i, constant<L>(C.step_lo), R.hi - fnma(step_hi, i, hi));
    return sum(m & I(31), hi, lo);
  }
  template <class L>
  static L sum(typename L::I q, L r_hi, L r_lo) {
    const float *table = floats(sTanTable32);
    return tan_pair_sum(lookup32(table, q), lookup32(table + 32, q), r_hi, r_lo);
  }
};

// |x| mod pi on the 128-row table: z the reduced remainder as one float
// (|z| <= about pi/256) and the row of j mod 128.
template <class L>
[[gnu::always_inline]] inline Tan128Row<L> large_row(L ax, L &z) {
  const Reduced<L> R = sTrigReduceLarge(ax);
  z = R.lo + R.hi;
  return tan128_row<L>(R.j & typename L::I(C.row_mask));
}

// LA and EP share the rational function; EP reduces with pi/2 in two parts
// instead of three, takes a refined reciprocal estimate in place of LA's
// division, and evaluates the table more simply.
template <bool ep>
struct TanRational : TanBase<TanRational<ep>, C.limit> {
  static constexpr int unit_block = 16, strided_block = 32;

  template <class L>
  static L main_path(L x) {
    return flip(rational(magnitude(x)), sign_of(x));
  }
  template <class L>
  static L large(L x) {
    return flip(table(magnitude(x)), sign_of(x));
  }

  // The large path: f/(d - z) + g(z).
  template <class L>
  static L table(L ax) {
    L z;
    const Tan128Row<L> row = large_row(ax, z);
    const L one = constant<L>(C.one);
    const L f = row[kPole];
    if constexpr (ep) {
      const L D = row[kDHi] - z;
      const L rc = rcp_estimate(D);
      const L w = rc * f;
      const L pole = fma(w, fnma(D, rc, one), w);
      const L poly = fma(fma(z * z, fma(row[kT4], z, row[kT3]), fma(row[kT2], z, row[kT1Lo])), z,
                         fma(row[kT1Hi], z, row[kT0Hi]));
      return pole + poly;
    } else {
      // d - z = D_h + D_l with D_h of 12 bits and the estimate c of 1/D_h cut
      // to 12 bits, so that eps = 1 - D_h c is exact; 1/(D_h + D_l) =
      // c + c kappa rho to third order, kappa = eps - delta + delta^2.
      const L d_hi = row[kDHi];
      const L e1 = d_hi - z;
      const L D_h = as_float(as_int(e1) & splat<L>(kHead12));
      const L D_l = ((d_hi - e1) - z) + ((e1 - D_h) + row[kDLo]);
      const L c = as_float(as_int(rcp_estimate(D_h)) & splat<L>(kHead12));
      const L eps = fnma(D_h, c, one);
      const L rho = fma(c, eps, c) * fma(eps, eps, one);
      const L u = fma(row[kT1Hi], z, row[kT0Hi]);
      const L u_err = fma(row[kT1Hi], z, row[kT0Hi] - u);
      const L delta = D_l * rho;
      const L kappa = fma(delta, delta, neg(delta - eps));
      const L v = fma(c, f, u);
      const L v_err = fma(c, f, neg(v));
      const L k = fma(kappa * rho, f, u_err) + (v_err + u);
      const L h = fma(z * z, fma(row[kT4], z, row[kT3]), fma(row[kT2], z, row[kT1Lo]));
      return v + fma(h, z, row[kT0Lo] + k);
    }
  }

  template <class L>
  static L rational(L ax) {
    using I = typename L::I;
    const L shifter = constant<L>(C.shifter);
    const L s = fma(ax, constant<L>(C.two_over_pi), shifter);
    const L n = s - shifter;
    L r = fnma(n, constant<L>(C.h), ax);
    r = fnma(n, constant<L>(C.m), r);
    if constexpr (!ep) r = fnma(n, constant<L>(C.l), r);
    const L w = r * r;
    const L P = r * fma(constant<L>(C.la_p[0]), w, constant<L>(C.la_p[1]));
    const L Q = horner_fused(w, C.la_q);
    // tan(r + pi/2) = -Q/P: numerator and denominator swap for odd N.
    const auto odd = (as_int(s) & I(1)) > I(0);
    const L num = select(odd, Q, P), den = select(odd, P, Q);
    L y;
    if constexpr (ep) {
      const L rc = rcp_estimate(den);
      y = num * (rc * fnma(den, rc, constant<L>(C.two)));
    } else {
      y = num / den;
    }
    return flip(y, sll(as_int(s), 31));
  }
};
using TanLA = TanRational<false>;
using TanEP = TanRational<true>;

#else

struct TanCompat : TanBase<TanCompat, C.compat_limit> {
  static constexpr int unit_block = 4, strided_block = 4;
  template <class L>
  static L main_path(L x) {
    return flip(rational(magnitude(x)), sign_of(x));
  }
  template <class L>
  static L large(L x) {
    const Reduced<L> R = sTrigReduceLarge(magnitude(x));
    const Tan128Row<L> row = tan128_row<L>(R.j & typename L::I(C.row_mask));
    return flip(tan128_value<true, false>(row, R.hi, R.lo), sign_of(x));
  }
  template <class L>
  static L rational(L ax) {
    const L shifter = constant<L>(C.shifter);
    const L t = ax * constant<L>(C.two_over_pi) + shifter;
    const L parity = to_float(as_int(t) & typename L::I(1));  // N mod 2
    const L y = in_double(
        [](auto X, auto N, auto parity) {
          using D = decltype(X);
          const D r = (X - N * D::from_bits(C.pio2_hi)) - N * D::from_bits(C.pio2_lo);
          const D z = r * r;
          const D P = r + (D::from_bits(C.a1) * r) * z;
          const D Q = z * (D::from_bits(C.b2) * z + D::from_bits(C.b1)) + D(1.0);
          const auto swap = parity == D(1.0);
          return select(swap, Q, P) / select(swap, P, Q);
        },
        ax, t - shifter, parity);
    return flip(y, sll(as_int(t), 31));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sTan, TanLA, TanHA, TanEP, TanCompat)
