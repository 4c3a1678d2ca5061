// Steps shared by the double-precision trigonometric kernels: lane tests on
// the bits, the reduction by pi/256, the sine rebuilt from the 512-row table
// (which also gives the cosine, 128 rows on, and the degree functions), the
// tangent series and the tangent addition formula in head-and-tail
// arithmetic, and the rare-case routine of the kernels that hand over only
// infinities and NaNs.
//
// Each step is written for the AVX2 build with the fused operations the
// method prescribes; the compatible build has no fused multiply-add and
// forms the same heads and tails with exact products (Dekker) and exact sums
// (Knuth), so its results may differ in the last bit.
#pragma once

#include <bit>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/polynomial.h"
#include "vecmath/simd.h"
#include "vecmath/trig/dreduce.h"
#include "vecmath/trig/dtables.h"

namespace cvn::xel::trig {

using namespace cvn::simd;

constexpr uint64_t kAbsMask = 0x7FFFFFFFFFFFFFFF;
constexpr uint64_t kSignBit = 0x8000000000000000;
constexpr uint64_t kMaxFinite = 0x7FEFFFFFFFFFFFFF;
constexpr uint64_t kShifter = 0x4338000000000000;  // 1.5 2^52

template <class L>
inline typename L::I magnitude_bits(L x) {
  using I = typename L::I;
  return as_int(x) & I(int64_t(kAbsMask));
}
template <class L>
inline L abs(L x) {
  return as_float(magnitude_bits(x));
}
// x with its sign bit flipped where `sign` has it.
template <class L>
inline L flip(L x, typename L::I sign) {
  return as_float(as_int(x) ^ sign);
}
template <class L>
inline typename L::I sign_of(L x) {
  using I = typename L::I;
  return as_int(x) & I(int64_t(kSignBit));
}
template <class L>
inline L neg(L x) {
  using I = typename L::I;
  return flip(x, I(int64_t(kSignBit)));
}
// Lanes with |x| above the double `bound` or a NaN: one integer comparison,
// quiet in both builds.
template <class L>
inline typename L::M above(L x, uint64_t bound) {
  using I = typename L::I;
  return magnitude_bits(x) > I(int64_t(bound));
}
// Lanes holding an infinity or a NaN.
template <class L>
inline typename L::M inf_or_nan(L x) {
  return above(x, kMaxFinite);
}
// The lowest bit of t's pattern moved to the sign bit.
template <class L>
inline typename L::I low_bit_as_sign(L t) {
  return sll(as_int(t), 63);
}

template <class L>
inline TrigReduced<L> select(typename L::M m, const TrigReduced<L> &a, const TrigReduced<L> &b) {
  return {select(m, a.j, b.j), select(m, a.hi, b.hi), select(m, a.lo, b.lo)};
}

// Which lanes go to the rare-case routine: those of the large path (it has
// no path in line), or only the infinities and NaNs among them.
enum class Rare { large, inf_nan };

// path(x) for every lane, except where `large` holds: there path sees 0
// (so that it raises no flag for those lanes) and the result is big(x).
// A vector without a large lane runs neither the blend nor big, and flags
// nothing.
template <Rare R, class L, class Path, class Big>
inline auto two_paths(L x, typename L::M large, typename L::M &rare, Path path, Big big) {
  if (__builtin_expect(movemask(large) == 0, 1)) {
    rare = large;
    return path(x);
  }
  const auto small = path(select(large, L(0.0), x));
  if constexpr (R == Rare::large) {
    rare = large;
    return small;
  } else {
    rare = inf_or_nan(x);
    return select(large, big(x), small);
  }
}

// The rare-case routine of every kernel that hands over only infinities and
// NaNs: an infinity gives the default NaN of x 0 (invalid raised) and a
// domain error, a NaN comes back quiet (x x; a signalling NaN raises
// invalid); a finite argument leaves the vector result in place.
inline int32_t inf_nan_rare(const double *x, double *y) {
  const uint64_t b = std::bit_cast<uint64_t>(*x);
  if ((b & 0x7FF0000000000000) != 0x7FF0000000000000) return XEL_ERRSTATUS_NONE;
  if ((b & 0x000FFFFFFFFFFFFF) == 0) {
    *y = *x * opaque(0.0);
    return XEL_ERRSTATUS_DOMAIN;
  }
  *y = *x * *x;
  return XEL_ERRSTATUS_NONE;
}

// The scalar sine of the EP rare-case routines of Sin (quarter 0) and Cos
// (quarter 1, sin(x + pi/2)) for finite |x| > 2^23, within about 0.5 ulp.
double sin_ep_scalar(double x, int quarter);

// The EP rare-case routine of Sin (quarter 0) and Cos (quarter 1): infinities
// and NaNs as inf_nan_rare, finite arguments by sin_ep_scalar.
template <int Quarter>
int32_t sin_ep_rare(const double *x, double *y) {
  const uint64_t b = std::bit_cast<uint64_t>(*x);
  if ((b & 0x7FF0000000000000) == 0x7FF0000000000000) return inf_nan_rare(x, y);
  *y = sin_ep_scalar(*x, Quarter);
  return XEL_ERRSTATUS_NONE;
}

// ---------------------------------------------------------------------------
// Exact sums and products
// ---------------------------------------------------------------------------

// (a + b) - RN(a + b) exactly, for any a and b (Knuth).
template <class L>
inline L sum_error(L a, L b, L s) {
  const L bb = s - a;
  return (a - (s - bb)) + (b - bb);
}

// a b + c: one fused operation, or in the compatible build RN(a b) + c
// rounded again.
template <class L>
inline L fused(L a, L b, L c) {
  return mul_add(a, b, c);
}

// ---------------------------------------------------------------------------
// Reduction by pi/256: x = N pi/256 + rh + rl, j = N mod 512, |rh| <= pi/512
// (plus the rounding of N), for |x| up to 65536.0035.
// ---------------------------------------------------------------------------

struct Pi256Constants {
  uint64_t k;             // 256/pi
  uint64_t p1, p2, p3;    // pi/256 in 31 + 32 bits and the rounded rest
};
inline constexpr Pi256Constants kPi256 = {0x40545F306DC9C883, 0x3F8921FB54400000,
                                          0x3D60B4611A600000, 0x3B33198A2E037073};

template <class L>
inline TrigReduced<L> reduce_pi256(L x) {
  using I = typename L::I;
  const L S = L::from_bits(kShifter);
  const L P1 = L::from_bits(kPi256.p1), P2 = L::from_bits(kPi256.p2),
          P3 = L::from_bits(kPi256.p3);
#if CVN_XEL_AVX2
  const L t0 = fma(x, L::from_bits(kPi256.k), S), N = t0 - S;
  // x - N P1 is exact (a multiple of 2^-37 below 2^-8); rl carries the
  // rounding error of rh and the third part.
  const L t = fnma(N, P1, x);
  const L rh = fnma(N, P2, t);
  const L e = fnma(P2, N, t - rh);
  return {as_int(t0) & I(511), rh, fnma(N, P3, e)};
#else
  const L t0 = x * L::from_bits(kPi256.k) + S, N = t0 - S;
  // N P1 = p1 + q1 exactly; x - p1 is exact (Sterbenz, or p1 = 0) and so is
  // the difference less q1.
  const L p1 = N * P1, p2 = N * P2;
  const L t = (x - p1) - product_error(N, P1, p1);
  const L rh = t - p2;
  const L e = sum_error(t, L(0.0) - p2, rh) - product_error(N, P2, p2);
  return {as_int(t0) & I(511), rh, e - N * P3};
#endif
}

// ---------------------------------------------------------------------------
// sin(a_j + rh + rl) from row j of cvn_xel_kernel_dSin_table, (C_lo, C_hi,
// S_hi, S_lo) with cos a_j = C_lo + C_hi and sin a_j = S_hi + S_lo:
//   S_hi + (C_hi + C_lo) rh     head, C_hi rh exact (a power of two)
//   + its rounding errors c + cos a_j (sin rh - rh) + sin a_j (cos rh - 1)
//   + rl (cos a_j - rh sin a_j) + S_lo
// with sin r - r = r^3 (s3 + s5 r^2), cos r - 1 = r^2 (-1/2 + c4 r^2 + c6 r^4)
// for |r| <= pi/512.  Row j + 128 gives the cosine; the degree functions
// read the same rows.
// ---------------------------------------------------------------------------

struct RebuildConstants {
  uint64_t s5, s3;        // sin r - r
  uint64_t c6, c4, half;  // cos r - 1 (half = -0.5)
};
inline constexpr RebuildConstants kRebuild = {0x3F81110FABB3551C, 0xBFC5555555554448,
                                              0xBF56C16AB163B2D7, 0x3FA5555555554CCF,
                                              0xBFE0000000000000};

template <class L>
inline L sin_from_row(typename L::I j, L rh, L rl) {
  L Clo, Chi, Shi, Slo;
  gather_row4(doubles(cvn_xel_kernel_dSin_table), sll(j, 2), Clo, Chi, Shi, Slo);
  const L z = rh * rh;
  const L ps = rh * (z * fused(L::from_bits(kRebuild.s5), z, L::from_bits(kRebuild.s3)));
  const L pc =
      z * fused(fused(L::from_bits(kRebuild.c6), z, L::from_bits(kRebuild.c4)), z,
                L::from_bits(kRebuild.half));
  const L B = Clo + Chi;
#if CVN_XEL_AVX2
  const L u = fma(Chi, rh, Shi);
  const L H = fma(Clo, rh, u);
  const L c = fma(Chi, rh, Shi - u) + fma(rh, Clo, u - H);
  const L D = fnma(rh, Shi, B);
  return (fma(pc, Shi, fma(ps, B, c)) + fma(rl, D, Slo)) + H;
#else
  const L p = Chi * rh, q = Clo * rh;  // p exact
  const L u = Shi + p;
  const L H = u + q;
  const L c = sum_error(Shi, p, u) + (sum_error(u, q, H) + product_error(Clo, rh, q));
  const L D = B - rh * Shi;
  return ((pc * Shi + (ps * B + c)) + (rl * D + Slo)) + H;
#endif
}

// ---------------------------------------------------------------------------
// Tangent of r = r_hi + r_lo, |r| <= pi/32, as t_hi + t_lo:
//   tan r = r + r^3 (c3 + c5 r^2 + ... + c11 r^8)
// and its join with a table value T + T', tan(A + r) = (T + t) / (1 - T t),
// in head-and-tail arithmetic: one division, two corrections of the
// reciprocal and one of the quotient.  A pole row holds T + T' = +-2^1024,
// two finite values, which make the formula -1/t (|t| < 0.1 keeps T t
// finite).
// ---------------------------------------------------------------------------

inline constexpr uint64_t kTanSeries[5] = {0x3F825CCCC7C9FA5D, 0x3F9664AB664EFBA9,
                                           0x3FABA1BA489D25CA, 0x3FC11111110B0802,
                                           0x3FD55555555555DC};  // c11 .. c3

template <class L>
inline void tan_series(L r_hi, L r_lo, L &t_hi, L &t_lo) {
  const L z = r_hi * r_hi;
#if CVN_XEL_AVX2
  const L v = r_hi * horner_fused(z, kTanSeries);
  const L b = fma(neg(z), v, neg(r_lo));  // -(r_hi^3 p + r_lo)
#else
  const L v = r_hi * horner_rounded(z, kTanSeries);
  const L b = neg(z) * v + neg(r_lo);  // the zeros' signs of the fused form
#endif
  t_hi = r_hi - b;
  t_lo = (r_hi - t_hi) - b;
}

template <class L>
inline L tan_join(L T, L Tl, L t_hi, L t_lo) {
  const L one(1.0);
  // Numerator s_hi + s_lo = T + t (|T| >= |t| unless T = 0).
  const L s_hi = T + t_hi;
  const L s_lo = t_lo + (Tl + (t_hi - (s_hi - T)));
#if CVN_XEL_AVX2
  // Denominator d_hi - d_c = 1 - T t; d_hi - 1 is exact, the innermost fused
  // step gives the rounding error of d_hi.
  const L d_hi = fnma(t_hi, T, one);
  const L d_c = fma(Tl, t_hi, fma(T, t_lo, fma(t_hi, T, d_hi - one)));
  const L y0 = one / d_hi;
  const L y1 = fma(fnma(d_hi, y0, one), y0, y0);
  const L y2 = fma(fma(d_c, y1, fnma(d_hi, y1, one)), y1, y1);
  const L q = s_hi * y2;
  L w = fma(q, d_hi, neg(s_hi));
  w = fnma(q, d_c, w);
  w = w - s_lo;
  return fnma(y2, w, q);
#else
  // The pole row's T t would overflow the exact products: there the
  // quotient is -1 / t, numerator -1 and denominator t.  Elsewhere p + pe =
  // T t_hi exactly, d_hi - 1 is exact and so is p + (d_hi - 1), the rounding
  // error of d_hi.  One reciprocal suffices: the residual of the quotient is
  // formed exactly enough that one correction makes it good to about 2^-100.
  using M = typename L::M;
  const M pole = above(T, 0x4340000000000000);  // |T| > 2^53
  const L Tp = select(pole, L(0.0), T), Tlp = select(pole, L(0.0), Tl);
  const L p = t_hi * Tp;
  const L d0 = one - p;
  const L c0 = Tlp * t_hi + (Tp * t_lo + ((p + (d0 - one)) + product_error(t_hi, Tp, p)));
  const L n_hi = select(pole, L(-1.0), s_hi), n_lo = select(pole, L(0.0), s_lo);
  // t = 0 in the pole row only where the caller replaces the value (exact
  // multiples of a right angle): divide by 1 there, raising nothing.
  const L d_hi = select(pole, select(t_hi == L(0.0), one, t_hi), d0);
  const L d_c = select(pole, neg(t_lo), c0);
  const L y = one / d_hi;
  const L q = n_hi * y;
  const L m = q * d_hi;  // m - n_hi is exact
  const L w = (((m - n_hi) + product_error(q, d_hi, m)) - q * d_c) - n_lo;
  return q - y * w;
#endif
}

}  // namespace cvn::xel::trig
