// The pieces shared by the hyperbolic cosine and sine kernels.
//
// EP, LA (the power-of-two split):
//   |x| = k ln 2 + r, |r| <= ln2/2,  A = 2^(k-1), B = 2^(-k-1)
//   cosh|x| = S cosh r + D sinh r,  sinh|x| = D cosh r + S sinh r
// with S = A + B and D = A - B rounded, A and B made on the exponent field.
// HA (the sixteenth-of-ln 2 split):
//   |x| = N ln2/16 + r, |r| <= ln2/32, row i = N of a 256-row table of cubics
//   at the nodes i ln2/16; from N = 256 on the rows 240 + N mod 16 stand for
//   e^(x_i + r)/2 and the exponent of the value is raised by m = (N - i)/16.
// The rare-case routines form e^|x|/2 in double:
//   |x| = (64 k + j) ln2/64 + r,  e^|x|/2 = 2^(k-1) 2^(j/64) e^r
// with the reduction and series of the exponential's rare cases and the
// table of 2^(j/64) in two parts.
//
// The compatible build's unit-stride kernels work in x87 extended precision,
// one element at a time: e^|x| = 2^n 2^f, f in [-1/2, 1/2], 2^f by its
// series, and (e^|x| +- e^-|x|)/2, the sine below 1/2 by its own series.
#pragma once

#include "vecmath/explog/exp_rare.h"
#include "vecmath/explog/tables.h"
#include "vecmath/invtrig/lanes.h"
#include "vecmath/invtrig/tables.h"

namespace cvn::xel::invtrig {

struct HypConstants {
  uint32_t log2e;       // RN(log2 e)
  uint32_t shifter;     // 1.5 2^23
  uint32_t ln2_hi;      // ln 2 to 12 significant bits
  uint32_t ln2_lo;
  uint32_t half;        // 2^-1, the base of the assembled powers of two
  uint32_t ep[4];       // Q0, Q2 (sinh r / r), E0, E2 ((cosh r - 1) / r^2)
  uint32_t la[5];       // s3, s5 (odd part), c2, c4, c6 (even part)
  uint32_t ha_shifter;  // 1.5 2^19: its last place is 1/16
  uint32_t la_bound;    // 87.33654: EP and LA flag from here (Cosh) or above (Sinh)
  uint32_t ha_bound;    // 88.70117: HA flags above
  uint32_t overflow;    // 89.41599: from here on the result overflows
};
inline constexpr HypConstants kHyp = {
    0x3FB8AA3B, 0x4B400000, 0x3F317000, 0x3805FDF4, 0x3F000000,
    {0x3F7FFBC9, 0x3E2CCD2E, 0x3EFFFB2F, 0x3D2CA395},
    {0x3E2AAA57, 0x3C091461, 0x3F000000, 0x3D2AAA72, 0x3AB6A8A3},
    0x49400000, 0x42AEAC4E, 0x42B16700, 0x42B2D4FD,
};

template <class L>
struct PowerSplit {
  L r, S, D;
};
template <class L>
[[gnu::always_inline]] inline PowerSplit<L> power_split(L ax) {
  using I = typename L::I;
  const L shifter = k<L>(kHyp.shifter);
  const L t = mul_add(ax, k<L>(kHyp.log2e), shifter);
  const L kf = t - shifter;
  const L r = neg_mul_add(kf, k<L>(kHyp.ln2_lo), neg_mul_add(kf, k<L>(kHyp.ln2_hi), ax));
  const I K = sll(as_int(t), 23);
  const L A = as_float(splat<L>(kHyp.half) + K), B = as_float(splat<L>(kHyp.half) - K);
  return {r, A + B, A - B};
}

// The EP polynomials Q ~ sinh(r)/r and E ~ (cosh(r) - 1)/r^2 in r^2.
template <class L>
struct EvenOdd {
  L odd, even;
};
template <class L>
[[gnu::always_inline]] inline EvenOdd<L> ep_parts(L r2) {
  const auto e = [](int i) { return k<L>(kHyp.ep[i]); };
  return {mul_add(r2, e(1), e(0)), mul_add(r2, e(3), e(2))};
}
// The LA polynomials: Podd ~ sinh r, Peven ~ cosh r - 1.
template <class L>
[[gnu::always_inline]] inline EvenOdd<L> la_parts(L r) {
  const auto c = [](int i) { return k<L>(kHyp.la[i]); };
  const L r2 = r * r;
  return {mul_add(r, r2 * mul_add(r2, c(1), c(0)), r),
          r2 * mul_add(r2, mul_add(r2, c(4), c(3)), c(2))};
}

// HA: r, the table row i and the pattern m 2^23 that raises the exponent.
template <class L>
struct SixteenthSplit {
  L r;
  typename L::I row, scale;
};
template <class L>
[[gnu::always_inline]] inline SixteenthSplit<L> sixteenth_split(L ax) {
  using I = typename L::I;
  const L shifter = k<L>(kHyp.ha_shifter);
  const L t = mul_add(ax, k<L>(kHyp.log2e), shifter);
  const I N = as_int(t) ^ splat<L>(kHyp.ha_shifter);
  const L kf = t - shifter;
  const L r = neg_mul_add(kf, k<L>(kHyp.ln2_lo), neg_mul_add(kf, k<L>(kHyp.ln2_hi), ax));
  const I row = (sll(srl(I(0xFF) - N, 28), 4) | N) & I(0xFF);
  return {r, row, sll(N - row, 19)};
}

// A0 + r (A1 + r (A2 + r A3)) from the row's four columns.
template <class L>
[[gnu::always_inline]] inline L row_cubic(const L (&A)[4], L r) {
  return mul_add(mul_add(mul_add(r, A[3], A[2]), r, A[1]), r, A[0]);
}

// e^d/2 in double for 87 <= d < 89.42.
inline double half_exp(double d) {
  using namespace explog;
  const ExpRareConstants &K = kExpRare;
  const auto [N, r] = reduce64(d, K.k64, K.ln2_64_hi, K.ln2_64_lo);
  const double q = horner(f64x1(r), K.a).v;
  const double p = mul_add(q * r, r, r);
  const double *row = doubles(dexp_ha_bits) + 2 * (N & 63);
  return (row[0] + mul_add(row[0], p, row[1])) * pow2((N >> 6) - 1);
}

// The rare cases of both functions: infinities and NaNs by `special`, then
// the overflow from 89.41599 on (an infinity of sign `sign` with status 3),
// then e^|x|/2 with the sign bit `sign`.
template <typename Special>
inline int32_t hyp_rare(float x, uint64_t sign, float *out, Special special) {
  const uint32_t b = bits(x);
  if ((b & kInfinity) == kInfinity) {
    *out = special(x);
    return XEL_ERRSTATUS_NONE;
  }
  const double d = __builtin_fabs((double)x);
  const double big = opaque(std::bit_cast<double>(0x7FEFFFFFFFFFFFFFull));
  if (d >= (double)from_bits(kHyp.overflow)) {
    *out = (float)std::bit_cast<double>(std::bit_cast<uint64_t>(big * big) | sign);
    return XEL_ERRSTATUS_OVERFLOW;
  }
  *out = (float)std::bit_cast<double>(std::bit_cast<uint64_t>(half_exp(d)) | sign);
  return XEL_ERRSTATUS_NONE;
}

// x87 extended precision, for the compatible build's unit-stride kernels.
struct ExtendedExp {
  long double e, inverse;  // e^a and e^-a
};
ExtendedExp extended_exp(float a);
// sinh a for 0 <= a < 1/2 by its series.
long double extended_sinh_series(long double a);

}  // namespace cvn::xel::invtrig
