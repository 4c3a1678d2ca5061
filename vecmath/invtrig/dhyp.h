// The pieces shared by the double-precision hyperbolic sine and cosine
// kernels.
//
// The sixteenth-of-ln 2 split (Sinh HA, and both functions in the
// compatible build):
//   |x| = k ln2/16 + r, |r| <= ln2/32, k = 16 m + j,
//   2^(k/16)/2 = ah + al,  2^(-k/16)/2 = bh + bl
// with the rows of 2^(+-j/16)/2 in two parts scaled by 2^(+-m) on their
// exponent fields; k = 1 is taken as 0, so that below 3 ln2/32 nothing is
// subtracted from |x| and sinh keeps its relative accuracy.  Lanes from
// 669.775390625 on go to the rare-case routine, which keeps the scaled low
// parts normal.
//
// The rare-case routines form e^|x|/2 in double:
//   |x| = (64 k + j) ln2/64 + r,  e^|x|/2 = 2^(k-1) 2^(j/64) e^r
// with 2^(j/64) in two parts (the table of dExp HA) and 2^(k-1) built on
// the exponent field, as 2^1023 times 2 at the top.
#pragma once

#include "vecmath/explog/tables.h"
#include "vecmath/invtrig/dtables.h"
#include "vecmath/invtrig/lanes.h"
#include "vecmath/trig/dreduce.h"

namespace cvn::xel::invtrig {

struct DHypConstants {
  uint64_t log2e;           // RN(log2 e)
  uint64_t shifter16;       // 1.5 2^48: its last place is 1/16
  uint64_t ln2_lead;        // ln 2 with the low 16 bits of the significand zero
  uint64_t ln2_trail;
  uint64_t odd[3];          // c3, c5, c7 of sinh r = r + r^3 (c3 + ...)
  uint64_t even[4];         // c2, c4, c6, c8 of cosh r - 1
  uint64_t bound16;         // 669.775390625's high word, all low bits set
  // The rare-case routines.
  uint64_t overflow;        // the double just above ln(2 DBL_MAX)
  uint64_t largest;         // DBL_MAX
  uint64_t inv_ln2_64;      // 64/ln 2
  uint64_t shifter52;       // 1.5 2^52
  uint64_t ln2_64_lead, ln2_64_trail;
  uint64_t e[5];            // e1..e5 of e^r - 1 - r
};
inline constexpr DHypConstants kDHyp = {
    0x3FF71547652B82FE, 0x42F8000000000000, 0x3FE62E42FEFA0000, 0x3D7CF79ABC9E3B3A,
    {0x3FC5555555555CA6, 0x3F8111110EDC6EDA, 0x3F2A026D06015EC6},
    {0x3FE0000000000000, 0x3FA5555555554B4C, 0x3F56C16C1902580B, 0x3EFA01AC1B806259},
    0x4084EE33FFFFFFFF,
    0x408633CE8FB9F87E, 0x7FEFFFFFFFFFFFFF, 0x40571547652B82FE, 0x4338000000000000,
    0x3F862E42FEFA0000, 0x3D1CF79ABC9E3B3A,
    {0x3FE0000000000000, 0x3FC55555555548F8, 0x3FA5555555558FCC, 0x3F8111123AAF20D3,
     0x3F56C16A1C2A3FFD},
};

// The lanes whose |x| has a high word above `bound` (its low word all
// ones): the large arguments, infinities and NaNs.
template <class L>
[[gnu::always_inline]] inline typename L::M hyp_flagged(L x, uint64_t bound) {
  return magnitude_above(x, bound);
}

// |x| split by sixteenths of ln 2, for |x| below 669.775390625.
template <class L>
struct Split16 {
  L r, r2, ah, al, bh, bl;
  L sh;  // sinh r
  L pe;  // cosh r - 1
};
template <class L>
[[gnu::always_inline]] inline Split16<L> split16(L ax) {
  using I = typename L::I;
  const DHypConstants &c = kDHyp;
  const L shifter = k<L>(c.shifter16);
  L y = mul_add(ax, k<L>(c.log2e), shifter);
  y = select(as_int(y) == splat<L>(c.shifter16 + 1), shifter, y);  // k = 1 as 0
  const L kq = y - shifter;
  const I j = as_int(y) & I(15);
  const I E = sll(as_int(y) & I(~int64_t(15)), 48);  // m in the exponent field
  Split16<L> s;
  // kq ln2_lead is exact (14 and 37 significant bits), and so is its
  // difference from |x| from k = 2 on.
  s.r = neg_mul_add(kq, k<L>(c.ln2_trail), neg_mul_add(kq, k<L>(c.ln2_lead), ax));
  s.r2 = s.r * s.r;
  const double *t = doubles(dsinh_ha_bits);
  s.ah = as_float(as_int(lookup(t, j)) + E);
  s.al = as_float(as_int(lookup(t + 16, j)) + E);
  s.bh = as_float(as_int(lookup(t + 32, j)) - E);
  // A low part below 2^(m-1023) would leave the exponent range: it is
  // below the result's last place by far, and dropped.
  const L blo = lookup(t + 48, j);
  s.bl = select((as_int(blo) & splat<L>(0x7FFFFFFFFFFFFFFF)) < E, L(0.0), as_float(as_int(blo) - E));
  const auto o = [&](int i) { return k<L>(c.odd[i]); };
  const auto e = [&](int i) { return k<L>(c.even[i]); };
  const L po = s.r2 * mul_add(s.r2, mul_add(s.r2, o(2), o(1)), o(0));
  s.sh = mul_add(po, s.r, s.r);
  s.pe = s.r2 * mul_add(s.r2, mul_add(s.r2, mul_add(s.r2, e(3), e(2)), e(1)), e(0));
  return s;
}

// sinh|x| = Shi + Slo + (cosh r - 1) sinh a0 + sinh r cosh a0 on the split,
// a0 = k ln2/16, sinh a0 = Shi + Slo to about twice the working precision.
template <class L>
[[gnu::always_inline]] inline L sinh16(const Split16<L> &s) {
  const L Chi = s.ah + s.bh, Shi = s.ah - s.bh;
  const L Slo = (s.al - (s.bh + (Shi - s.ah))) - s.bl;
#if CVN_XEL_AVX2
  return Shi + fma(s.sh, Chi, mul_add(s.pe, Shi, Slo));
#else
  // Without a fused step sinh r cosh a0 is formed exactly: its rounding
  // alone would add up to an eighth of an ulp of the result.
  const L p = s.sh * Chi;
  return Shi + (p + (trig::product_error(s.sh, Chi, p) + mul_add(s.pe, Shi, Slo)));
#endif
}
// cosh|x| in the same way, cosh a0 = Chi + Clo (ah >= bh: the sum's error
// is (bh - (Chi - ah)) exactly).
template <class L>
[[gnu::always_inline]] inline L cosh16(const Split16<L> &s) {
  const L Chi = s.ah + s.bh, Shi = s.ah - s.bh;
  const L Clo = (s.al + (s.bh - (Chi - s.ah))) + s.bl;
  return Chi + mul_add(s.sh, Shi, mul_add(s.pe, Chi, Clo));
}

// e^a/2 for a in [669, 710.475860073944): the reduction by 64ths of ln 2
// (its first step fused or not, as the function's routine has it) and e^r
// - 1 = r + r^2 P(r), fused where a product is added (in the compatible
// build too: the routine's results are the same in both builds).
inline double exp_half(double a, bool fused_reduction) {
  const DHypConstants &c = kDHyp;
  const auto d = [](uint64_t b) { return from_bits64(b); };
  const double shifter = d(c.shifter52);
  const double t = fused_reduction ? __builtin_fma(a, d(c.inv_ln2_64), shifter)
                                   : a * d(c.inv_ln2_64) + shifter;
  const int32_t k = (int32_t)bits(t);
  const double kd = t - shifter;
  const double r = __builtin_fma(-kd, d(c.ln2_64_trail), __builtin_fma(-kd, d(c.ln2_64_lead), a));
  double P = d(c.e[4]);
  for (int i = 3; i >= 0; --i) P = __builtin_fma(r, P, d(c.e[i]));
  const double p = __builtin_fma(r * P, r, r);  // e^r - 1
  const int j = k & 63, m = k >> 6;
  const double *T = explog::doubles(explog::dexp_ha_bits);
  const double v = __builtin_fma(p, T[2 * j], T[2 * j + 1]) + T[2 * j];
  const uint64_t biased = (uint64_t)(m + 1022) & 2047;
  if (biased == 2047) return v * 0x1p1023 * 2.0;
  return v * from_bits64(biased << 52);
}

// The rare cases of a function whose large finite arguments overflow:
// `special` for infinities and NaNs (status 0), `overflowed` (status 3) from
// the overflow threshold on, otherwise e^|x|/2 with the sign `sign`.
template <class Special, class Overflowed>
int32_t hyp_rare(double x, double *y, bool fused_reduction, bool odd, Special special,
                 Overflowed overflowed) {
  const double a = __builtin_fabs(x);
  if ((bits(x) & 0x7FF0000000000000) == 0x7FF0000000000000) {
    *y = special(x);
    return XEL_ERRSTATUS_NONE;
  }
  if (a >= from_bits64(kDHyp.overflow)) {
    *y = overflowed(x);
    return XEL_ERRSTATUS_OVERFLOW;
  }
  const double v = exp_half(a, fused_reduction);
  *y = odd ? __builtin_copysign(v, x) : v;
  return XEL_ERRSTATUS_NONE;
}

}  // namespace cvn::xel::invtrig
