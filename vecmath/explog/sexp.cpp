// Exponential, single precision ("vsExp").
//
// EP, LA:  x = N ln2 + r,        e^x = 2^N p(r),  p of degree 3 (EP) or 5 (LA)
// HA:      x = N ln2/4 + r,      e^x = 2^(N/4) (1 + r + c2 r^2 + c3 r^3 + c4 r^4),
//          2^(j/4), j = N mod 4, in two parts from an 8-lane permutation
// Compatible build, all slots:
//          x = N ln2/128 + r,    e^x = 2^(N/128) (1 + r + r^2/2), 128-row table
// N comes from one addition of a rounding shifter, and the power of two is
// added to the exponent field as an integer.  Lanes with |x| > 87.33654 (or
// NaN) go to the rare-case routines, so the vector paths never leave the
// normal range; under XEL_ERRMODE_NOERR those beyond the overflow and
// underflow bounds get +Inf and +0 at once.
#include "vecmath/explog/exp_rare.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;

struct Constants {
  uint32_t abs_mask;
  uint32_t flag_bound;  // 87.33654: larger |x| (and NaN) are flagged
  uint32_t overflow;    // 88.72283: larger x overflow
  uint32_t underflow;   // -103.97208: smaller x give 0
  uint32_t subnormal;   // -87.33654: smaller x give subnormal results
  uint32_t shifter;     // 1.5 2^23
  uint32_t inv_ln2;     // RN(1/ln 2)
  uint32_t ln2;         // RN(ln 2)
  uint32_t ln2_hi;      // ln 2, low 9 significand bits zero
  uint32_t ln2_lo;      // RN(ln 2 - ln2_hi)
  uint32_t ep[4];       // c3 .. c0
  uint32_t la[6];       // c5 .. c0
  uint32_t ha_k;        // RN(4/ln 2)
  uint32_t ha_shifter;  // 1.5 2^23 + 508: exponent bias 4 x 127 built in
  uint32_t ha_ln2_hi;   // ln 2/4, low 12 significand bits zero
  uint32_t ha_ln2_lo;   // RN(ln 2/4 - ha_ln2_hi)
  uint32_t ha[3];       // c4 .. c2
  uint32_t exponent;    // exponent field mask
  uint32_t ha_hi[8];    // RN(2^(j/4)), j = 0..3, twice
  uint32_t ha_lo[8];    // RN((2^(j/4) - hi) / hi), twice
  uint32_t max;         // largest float
  uint32_t min_sub;     // smallest subnormal
  uint32_t two_m60;     // 2^-60
  uint32_t cp_k;        // RN(128/ln 2)
  uint32_t cp_ln2_hi;   // ln 2/128 rounded up to 12 significant bits
  uint32_t cp_ln2_lo;   // RN(ln 2/128 - cp_ln2_hi), negative
  uint32_t half;
  uint32_t cp_bias;     // 127 x 128
};
constexpr Constants C = {
    0x7FFFFFFF, 0x42AEAC4F, 0x42B17217, 0xC2CFF1B4, 0xC2AEAC4F, 0x4B400000,
    0x3FB8AA3B, 0x3F317218, 0x3F317200, 0x35BFBE8E,
    {0x3E2963AC, 0x3F00F2D6, 0x3F8003DE, 0x3F800000},
    {0x3C07D9FE, 0x3D2B8392, 0x3E2AACAC, 0x3EFFFF34, 0x3F7FFFFE, 0x3F800000},
    0x40B8AA3B, 0x4B4001FC, 0x3E317000, 0x3705FDF4,
    {0x3D2ABB12, 0x3E2ABB12, 0x3EFFFFFF},
    0x7F800000,
    {0x3F800000, 0x3F9837F0, 0x3FB504F3, 0x3FD744FD, 0x3F800000, 0x3F9837F0, 0x3FB504F3,
     0x3FD744FD},
    {0x00000000, 0x33092801, 0x329302AE, 0xB27CE182, 0x00000000, 0x33092801, 0x329302AE,
     0xB27CE182},
    0x7F7FFFFF, 0x00000001, 0x21800000,
    0x4338AA3B, 0x3BB18000, 0xB5DE8083, 0x3F000000, 0x3F80,
};

constexpr float bound(uint32_t bits) { return std::bit_cast<float>(bits); }

// Lanes whose result may leave the normal range, and NaN.  Their vector
// result is discarded, so they compute on 0 instead, which raises no flag.
template <class L>
typename L::M flagged(L &x) {
  using I = typename L::I;
  const typename L::M rare = (as_int(x) & I(C.abs_mask)) > I(C.flag_bound);
  x = select(rare, L(0.0f), x);
  return rare;
}

// The rare-case routine of HA and of the compatible build, in double.
int32_t exp_rare_double(const float *x, float *y) {
  if (explog::exp_infinite_or_nan(x, y)) return XEL_ERRSTATUS_NONE;
  const double xd = *x;
  if (xd > bound(C.overflow)) {
    *y = (float)explog::overflowing();
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (xd < bound(C.underflow)) {
    *y = (float)explog::underflowing();
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  const explog::ExpReduced e = explog::exp_reduce(xd);
  if (xd >= bound(C.subnormal)) {
    *y = (float)explog::exp_normal(e);
    return XEL_ERRSTATUS_NONE;
  }
  *y = (float)explog::exp_below_normal(e);
  return XEL_ERRSTATUS_UNDERFLOW;
}

struct ExpBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsExp";
  static constexpr int unit_block = 32;
  static constexpr bool noerr_shortcut = true;
  static constexpr float noerr_overflow = bound(C.overflow);
  static constexpr float noerr_underflow = bound(C.underflow);
};

#if CVN_XEL_AVX2

// The rare-case routine of LA and EP, in single precision.
int32_t exp_rare_single(const float *x, float *y) {
  if (explog::exp_infinite_or_nan(x, y)) return XEL_ERRSTATUS_NONE;
  const float v = *x;
  if (v > bound(C.overflow)) {
    const float big = opaque(bound(C.max));
    *y = big * big;
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (v < bound(C.underflow)) {
    const float tiny = opaque(bound(C.min_sub));
    *y = tiny * tiny;
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  const auto [N, p] = explog::exp_single(v);
  auto pow2 = [](int32_t e) { return std::bit_cast<float>((uint32_t)(e + 127) << 23); };
  if (v >= bound(C.subnormal)) {
    *y = N + 127 <= 254 ? p * pow2(N) : (p * pow2(127)) * 2.0f;
    return XEL_ERRSTATUS_NONE;
  }
  *y = (p * pow2(N + 60)) * bound(C.two_m60);
  return XEL_ERRSTATUS_UNDERFLOW;
}

// LA and EP: x = N ln 2 + r with ln 2 in two parts (LA) or one (EP).
template <bool two_part_ln2, const auto &coefficients, int strided>
struct ExpByPowersOfTwo : ExpBase {
  static constexpr int strided_block = strided;
  static int32_t callout(const float *x, float *y) { return exp_rare_single(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = flagged(x);
    const L t = fma(x, L::from_bits(C.inv_ln2), L::from_bits(C.shifter));
    const L n = t - L::from_bits(C.shifter);
    const L r = two_part_ln2
                    ? fnma(n, L::from_bits(C.ln2_lo), fnma(n, L::from_bits(C.ln2_hi), x))
                    : fnma(n, L::from_bits(C.ln2), x);
    // The low bits of t hold N: shifted into the exponent field of p.
    return as_float(as_int(horner_fused(r, coefficients)) + sll(as_int(t), 23));
  }
};
using ExpLA = ExpByPowersOfTwo<true, C.la, 32>;
using ExpEP = ExpByPowersOfTwo<false, C.ep, 8>;

struct ExpHA : ExpBase {
  static constexpr int strided_block = 8;
  static int32_t callout(const float *x, float *y) { return exp_rare_double(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = not_le(as_float(as_int(x) & I(C.abs_mask)), L::from_bits(C.flag_bound));
    x = select(rare, L(0.0f), x);
    const L t = fma(x, L::from_bits(C.ha_k), L::from_bits(C.ha_shifter));
    const L n = t - L::from_bits(C.ha_shifter);
    const L r = fnma(n, L::from_bits(C.ha_ln2_lo), fnma(n, L::from_bits(C.ha_ln2_hi), x));
    const I j = as_int(t) & I(3);
    const L scale = as_float(sll(as_int(t), 21) & I(C.exponent));  // 2^floor(N/4)
    const L s = scale * lookup8(explog::floats(C.ha_hi), j);
    L m = fma(fma(L::from_bits(C.ha[0]), r, L::from_bits(C.ha[1])), r, L::from_bits(C.ha[2]));
    m = fma(m, r * r, lookup8(explog::floats(C.ha_lo), j));
    return fma(r + m, s, s);
  }
};

#else

struct ExpCompat : ExpBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  static int32_t callout(const float *x, float *y) { return exp_rare_double(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = flagged(x);
    const L u = x * L::from_bits(C.cp_k) + L::from_bits(C.shifter);
    const L n = u - L::from_bits(C.shifter);
    const I j2 = sll(as_int(u) & I(127), 1);  // row j of (hi, lo) pairs
    const L scale = as_float(sll(as_int(u) + I(C.cp_bias), 16) & I(C.exponent));
    const L r = (x - L::from_bits(C.cp_ln2_hi) * n) - n * L::from_bits(C.cp_ln2_lo);
    const L q = r + (r * r) * L::from_bits(C.half);
    const float *table = explog::floats(explog::sexp_compat_bits);
    L hi, lo;
    lookup_pair(table, j2, hi, lo);
    return scale * (hi + (lo + q * hi));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sExp, ExpLA, ExpHA, ExpEP, ExpCompat)
