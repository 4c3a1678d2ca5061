// Normal distribution function, single precision ("vsCdfNorm").
//
// Phi(x) = Q(-x) with the upper tail Q(y) = Phi(-y).  t = min(|x|, clamp)
// = x0 + d, x0 = k h on a grid of step h (1/32 EP, 1/64 LA and HA), from
// the bits of t plus a shifter whose last place is h:
//   Q(x0 + d) = Q(x0) - phi(x0) d I(K, d^2),  K = x0 d,
//   I = int_0^1 exp(-K v - d^2 v^2/2) dv = 1 - K/2 + (K^2 - d^2)/6 + ...
// with Q(x0) and the density phi(x0) from row k, scaled by 2^48 (EP, LA) or
// 2^64 (HA) so that they stay normal floats where Phi is subnormal.  I is
// 1 + K p(K) (EP), 1 + K Pa(K) + d^2 Pb(K) (LA) or 1 - K/2 + K^2 Pa(K) +
// d^2 Pb(K) (HA), fits made by tools/erf_tables.py.  HA carries Q(x0) to
// about 29 bits (T0 + m 2^-29 T1, T0 rounded toward zero) and the rounding
// error of T0 - T1 d.  The last step scales back and gives Q(|x|) for
// negative x or 1 - Q(x) for positive x with one rounding: fma(s, +-2^-p,
// 0 or 1).  At the clamp the row scales back to 0.
//
// Lanes with x <= -14.170185 (where Phi falls to half the smallest
// subnormal) and NaN go to the rare-case routine: -Inf gives +0, -14.170185
// gives 2^-149, and below it Phi rounds to 0, reported as underflow.
//
// Compatible build, all slots: HA without fused operations.
#include "vecmath/erf/lanes.h"
#include "vecmath/erf/rare.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint32_t flag_magnitude;  // 14.170185089111328: negative x this large are flagged
  uint32_t one;
  uint32_t clamp;           // 14.171875 (HA; EP's is 14.1875)
  uint32_t shifter;         // 2^17 (HA; EP's is 2^18)
  uint32_t floor48, floor32;
  uint32_t two_m48, two_m64;
  uint32_t two_48, two_64;
  uint32_t exponent, packed, lowest_exponent;
  uint32_t half, two_m6;
  uint64_t threshold;       // -14.170185089111328 as a double
  uint64_t rsqrt2;          // 1/sqrt(2)
};
constexpr Constants C = {
    0x4162B914, 0x3F800000, 0x4162C000, 0x48000000,
    0x27800000, 0x2F800000, 0x27800000, 0x1F800000, 0x57800000, 0x5F800000,
    0x7F800000, 0x03FFFFFF, 0x00800000, 0x3F000000, 0x3C800000,
    0xC02C572280000000, 0x3FE6A09E667F3BCD,
};

// x <= -14.170185089111328 or NaN: the ordered comparison -14.170185 < x
// fails.
template <class L>
typename L::M flagged(L x) {
  const IntOf<L> a = as_int(magnitude(x));
  return ((as_int(x) < IntOf<L>(0)) & (a > pattern<L>(C.flag_magnitude - 1))) |
         (a > pattern<L>(C.exponent));
}

// Q(|x|) for negative x and 1 - Q(x) for positive x from s = 2^p Q(|x|),
// rounded once: fma(s, -+2^-p, 0 or 1), without a fused operation
// (s - 2^p) (-2^-p) for positive x.
template <class L>
L from_upper_tail(L s, L x, uint32_t scale, uint32_t one_over_scale) {
  const IntOf<L> positive_x = sra(as_int(x), 31) ^ IntOf<L>(-1);
  const L c = as_float(positive_x & pattern<L>(C.one));
  const L shift = as_float(positive_x & pattern<L>(one_over_scale | 0x80000000));
  const L signed_scale = as_float(pattern<L>(scale) | (positive_x & pattern<L>(0x80000000)));
  return scale_back(s, signed_scale, c, shift);
}

// NaN (x x, quieted) and -Inf (+0) with status 0; below -14.170185089111328
// +0 and underflow; -14.170185089111328 itself gives Phi rounded once
// (2^-149).
int32_t cdfnorm_rare(const float *in, float *out) {
  const float x = *in;
  if (x != x) {
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (x == -__builtin_inff()) {
    *out = 0.0f;
    return XEL_ERRSTATUS_NONE;
  }
  const double X = x;
  if (X < from_bits(C.threshold)) {
    *out = underflowed_zero();
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  *out = (float)(0.5 * erfc_far_tail(-X * from_bits(C.rsqrt2)));
  return XEL_ERRSTATUS_NONE;
}

struct CdfNormBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsCdfNorm";
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const float *x, float *y) { return cdfnorm_rare(x, y); }
};

// HA, and the compatible build's kernel.
struct CdfNormHA : CdfNormBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  template <class L>
  static L compute(L x_in, typename L::M &rare) {
    rare = flagged(x_in);
    const L x = stand_in(x_in, rare);
    const CdfNormSeries &S = cdfnorm_series();
    const GridPoint<L> g(x, C.clamp, C.shifter, C.floor32);
    const L d = g.d, K = g.x0 * d;
    L Pa = mul_add(constant<L>(S.ha_a[0]), K, constant<L>(S.ha_a[1]));
    Pa = mul_add(mul_add(Pa, K, constant<L>(S.ha_a[2])), K, constant<L>(S.ha_a[3]));
    const L Pb = mul_add(mul_add(constant<L>(S.ha_b[0]), K, constant<L>(S.ha_b[1])), K,
                         constant<L>(S.ha_b[2]));
    // Row k: T0, T1 and m 2^-29; the last row decodes to T0 = 2^-126, T1 = 0.
    L row[2];
    table_row<2>(cdfnorm_ha_bits, g.k, row);
    const L T0 = row[0];
    const IntOf<L> w1 = as_int(row[1]);
    const L T1 = as_float((w1 & pattern<L>(C.packed)) + (as_int(T0) & pattern<L>(C.exponent)) -
                          pattern<L>(C.lowest_exponent));
    const L cm = as_float(srl(w1, 26) | pattern<L>(C.two_m6)) - constant<L>(C.two_m6);
    const L z = mul_add(d, d * (d * Pb), negative(cm));
    const L v = mul_add(d, mul_add(K * K, Pa, negative(constant<L>(C.half) * K)), z);
    return from_upper_tail(less_product(T0, T1, d, v), x, C.two_m64, C.two_64);
  }
};

#if CVN_XEL_AVX2

// EP and LA: s = T0 - d T1 (1 + m), m = K p(K) (EP, grid 1/32) or
// K Pa(K) + d^2 Pb(K) (LA, grid 1/64), scale 2^-48.
struct EpSeries {
  template <class L>
  static L m(L K, L) {
    const CdfNormSeries &S = cdfnorm_series();
    return K * fma(fma(constant<L>(S.ep[0]), K, constant<L>(S.ep[1])), K, constant<L>(S.ep[2]));
  }
};
struct LaSeries {
  template <class L>
  static L m(L K, L d) {
    const CdfNormSeries &S = cdfnorm_series();
    L Pa = fma(constant<L>(S.la_a[0]), K, constant<L>(S.la_a[1]));
    Pa = fma(fma(Pa, K, constant<L>(S.la_a[2])), K, constant<L>(S.la_a[3]));
    const L Pb = fma(constant<L>(S.la_b[0]), K, constant<L>(S.la_b[1]));
    return fma(Pa, K, Pb * (d * d));
  }
};

template <class Series, const uint32_t *table, uint32_t clamp, uint32_t shifter, int unit>
struct CdfNormShort : CdfNormBase {
  static constexpr int unit_block = unit;
  template <class L>
  static L compute(L x_in, typename L::M &rare) {
    rare = flagged(x_in);
    const L x = stand_in(x_in, rare);
    const GridPoint<L> g(x, clamp, shifter, C.floor48);
    const L s = less_slope(table, g.k, g.d, Series::m(g.x0 * g.d, g.d));
    return from_upper_tail(s, x, C.two_m48, C.two_48);
  }
};
using CdfNormEP = CdfNormShort<EpSeries, cdfnorm_ep_bits, 0x41630000, 0x48800000, 32>;
using CdfNormLA = CdfNormShort<LaSeries, cdfnorm_la_bits, 0x4162C000, 0x48000000, 16>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sCdfNorm, CdfNormLA, CdfNormHA, CdfNormEP, CdfNormHA)
