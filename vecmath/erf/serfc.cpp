// Complementary error function, single precision ("vsErfc").
//
// t = min(|x|, clamp) = x0 + d, x0 = k h on a grid of step h (1/32 EP,
// 1/64 LA and HA), from the bits of t plus a shifter whose last place is h:
//   erfc(x0 + d) = erfc(x0) - D d (1 - x0 d + ((2 x0^2 - 1)/3) d^2 + ...),
// with erfc(x0) and D = (2/sqrt(pi)) e^(-x0^2) from row k, both scaled by
// 2^48 (EP, LA) or 2^64 (HA) so that every table value and intermediate is
// a normal float even where erfc is subnormal.  The series is 1 + K p(K)
// (EP), 1 + K Pa(K) + d^2 Pb(K) (LA) or 1 - K + K^2 Pa(K) + d^2 Pb(K) (HA),
// K = x0 d.  HA carries erfc(x0) to about 29 bits (W0 + D j 2^-29, W0
// rounded down) and the rounding error of W0 - D d.  The last step scales
// back and reflects negative arguments, erfc(-y) = 2 - erfc(y), in one
// rounding: fma(s, +-2^-p, 0 or 2).  The last row is (0, 0): a clamped lane
// gives 0 or 2.
//
// Lanes with x >= 10.054194 (and NaN) go to the rare-case routine: +Inf
// gives +0, erfc of 0x4120DDFB is 2^-149, and beyond it erfc rounds to 0,
// reported as underflow.
//
// Compatible build, all slots: HA without fused operations (see
// less_product and scale_back).
#include "vecmath/erf/lanes.h"
#include "vecmath/erf/rare.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint32_t flag_from;    // 10.054194: larger x are flagged (the pattern below it)
  uint32_t one;
  uint32_t ep_clamp;     // 10.0625
  uint32_t shifter;      // 2^17 (HA; EP's is 2^18)
  uint32_t floor48;      // 2^-48
  uint32_t floor32;      // 2^-32
  uint32_t two_m48, two_m64;
  uint32_t ep[3];        // c1 .. c3
  uint32_t la_a[4];      // A1 .. A4
  uint32_t la_b[2];      // B1, B2
  uint32_t ha_clamp;     // 10.046875
  uint32_t ha_a[4];      // a1 .. a4
  uint32_t ha_b[3];      // b1 .. b3
  uint32_t exponent;
  uint32_t packed;       // j and D's exponent offset and fraction in word 1
  uint32_t two_m6;
  uint32_t two_49, two_65;
};
constexpr Constants C = {
    0x4120DDFA, 0x3F800000,
    0x41210000, 0x48000000, 0x27800000, 0x2F800000, 0x27800000, 0x1F800000,
    {0xBEAB6147, 0x3F2B4F03, 0xBF7FFF8B},
    {0x3E08A7CA, 0xBEAACF22, 0x3F2AAAA6, 0xBF7FFFFC},
    {0x3F005B36, 0xBEAB4EDB},
    0x4120C000,
    {0xBD362FD7, 0x3E08A294, 0xBEAAAAA7, 0x3F2AAAA8},
    {0xBECD2E81, 0x3F004465, 0xBEAAAA8B},
    0x7F800000, 0x03FFFFFF, 0x3C800000, 0x58000000, 0x60000000,
};

// x >= 10.054194 or NaN.
template <class L>
typename L::M flagged(L x) {
  return (as_int(x) > pattern<L>(C.flag_from)) | (as_int(magnitude(x)) > pattern<L>(C.exponent));
}

// s 2^-p for positive x and 2 - s 2^-p for negative x, rounded once:
// fma(s, +-2^-p, c) with c = 1 - (1 with the sign of x), 0 or 2; without a
// fused operation (s - 2^(p+1)) (-2^-p).
template <class L>
L reflected(L s, L x, uint32_t scale, uint32_t two_over_scale) {
  const IntOf<L> sign = sign_bit(x);
  const L c = constant<L>(C.one) - with_sign(constant<L>(C.one), sign);
  const L shift = as_float(sra(as_int(x), 31) & pattern<L>(two_over_scale | 0x80000000));
  return scale_back(s, with_sign(constant<L>(scale), sign), c, shift);
}

// +Inf and NaN (x x, quieted) with status 0; from 10.054194928818097 on +0
// and underflow; 0x4120DDFB, the one float below that bound the kernels
// send, gives erfc rounded once (2^-149).
int32_t erfc_rare(const float *in, float *out) {
  const float x = *in;
  if (x != x) {
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (x == __builtin_inff()) {
    *out = 0.0f;
    return XEL_ERRSTATUS_NONE;
  }
  const double X = x;
  if (X >= from_bits(0x40241BBF700DC3FB)) {
    *out = underflowed_zero();
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  *out = (float)erfc_far_tail(X);
  return XEL_ERRSTATUS_NONE;
}

// Self gives unflagged(x), the result of a lane that is not flagged.
template <class Self>
struct ErfcBase : cvn::xel::Defaults<float>, OnStandIn<Self> {
  static constexpr const char *name = "vsErfc";
  static int32_t callout(const float *x, float *y) { return erfc_rare(x, y); }
  template <class L>
  static typename L::M flags(L x) {
    return flagged(x);
  }
};

#if CVN_XEL_AVX2

// EP and LA: s = W0 - d W1 (1 + m), m = K p(K) (EP, grid 1/32) or
// K Pa(K) + d^2 Pb(K) (LA, grid 1/64), scale 2^-48.
struct EpSeries {
  template <class L>
  static L m(L K, L) {
    return K * fma(fma(constant<L>(C.ep[0]), K, constant<L>(C.ep[1])), K, constant<L>(C.ep[2]));
  }
};
struct LaSeries {
  template <class L>
  static L m(L K, L d) {
    L Pa = fma(constant<L>(C.la_a[0]), K, constant<L>(C.la_a[1]));
    Pa = fma(fma(Pa, K, constant<L>(C.la_a[2])), K, constant<L>(C.la_a[3]));
    const L Pb = fma(constant<L>(C.la_b[0]), K, constant<L>(C.la_b[1]));
    return fma(Pa, K, Pb * (d * d));
  }
};

template <class Series, const uint32_t *table, uint32_t shifter>
struct ErfcShort : ErfcBase<ErfcShort<Series, table, shifter>> {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  template <class L>
  static L unflagged(L x) {
    const GridPoint<L> g(x, C.ep_clamp, shifter, C.floor48);
    const L s = less_slope(table, g.k, g.d, Series::m(g.x0 * g.d, g.d));
    return reflected(s, x, C.two_m48, C.two_49);
  }
};
using ErfcEP = ErfcShort<EpSeries, erfc_ep_bits, 0x48800000>;
using ErfcLA = ErfcShort<LaSeries, erfc_la_bits, 0x48000000>;

#endif

// The row of the HA table: W0, D and j 2^-29.
template <class L>
struct HaRow {
  L W0, D, cj;
  explicit HaRow(IntOf<L> k) {
    L row[2];
    table_row<2>(erfc_ha_bits, k, row);
    W0 = row[0];
    const IntOf<L> w1 = as_int(row[1]);
    D = as_float((w1 & pattern<L>(C.packed)) + (as_int(W0) & pattern<L>(C.exponent)));
    cj = as_float(srl(w1, 26) | pattern<L>(C.two_m6)) - constant<L>(C.two_m6);
  }
};

template <class L>
L ha_pa(L K) {
  L Pa = mul_add(constant<L>(C.ha_a[0]), K, constant<L>(C.ha_a[1]));
  return mul_add(mul_add(Pa, K, constant<L>(C.ha_a[2])), K, constant<L>(C.ha_a[3]));
}
template <class L>
L ha_pb(L K) {
  return mul_add(mul_add(constant<L>(C.ha_b[0]), K, constant<L>(C.ha_b[1])), K,
                 constant<L>(C.ha_b[2]));
}

// HA, and the compatible build's kernel.
struct ErfcHA : ErfcBase<ErfcHA> {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 16;
  template <class L>
  static L unflagged(L x) {
    const GridPoint<L> g(x, C.ha_clamp, C.shifter, C.floor32);
    const L d = g.d, K = g.x0 * d;
    const HaRow<L> r(g.k);
    const L z = mul_add(d, d * (d * ha_pb(K)), negative(r.cj));
    const L v = mul_add(d, mul_add(K * K, ha_pa(K), negative(K)), z);
    return reflected(less_product(r.W0, r.D, d, v), x, C.two_m64, C.two_65);
  }
};

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sErfc, ErfcLA, ErfcHA, ErfcEP, ErfcHA)
