// Exponential, double precision ("vdExp").
//
//   x = N ln2/2^k + r,  e^x = 2^(N >> k) 2^((N mod 2^k)/2^k) e^r
// EP:  2^k = 128,  ln 2/128 in one constant, e^r = 1 + r + c2 r^2
// LA:  2^k = 1024, ln 2/1024 in two parts,   e^r = 1 + r + c2 r^2 + c3 r^3
// HA:  2^k = 64,   ln 2/64 in two parts,     e^r - 1 = r + r^2 P(r), P of degree 3,
//      and 2^(j/64) in two parts: e^x = 2^M (hi + (hi q + lo))
// N comes from one addition of the shifter 1.5 2^52, the table row from its
// low bits and the power of two, added to the exponent field as an integer,
// from the others.  The compatible build computes HA in all slots, each fused
// step split into a rounded product and a rounded sum.  Lanes with
// |x| >= 708.396 (or NaN) go to the rare-case routine; under
// XEL_ERRMODE_NOERR those beyond the overflow and underflow bounds get +Inf
// and +0 at once.
#include "vecmath/explog/exp_rare.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;

struct Constants {
  uint64_t abs_mask;
  uint64_t flag_below;  // just below 708.39599609375: larger |x| (and NaN) are flagged
  uint64_t overflow;    // ln of the largest double: larger x overflow
  uint64_t normal_low;  // ln 2^-1022: smaller x give subnormal results
  uint64_t underflow;   // smaller x give 0
  uint64_t shifter;     // 1.5 2^52
  uint64_t one;
  uint64_t ep_k;        // 128 / ln 2
  uint64_t ep_ln2;      // ln 2 / 128
  uint64_t ep_c2;
  uint64_t la_k;        // 1024 / ln 2
  uint64_t la_ln2_hi;   // ln 2 / 1024 in two parts
  uint64_t la_ln2_lo;
  uint64_t la_c[2];     // c3, c2
  uint64_t ha_k;        // 64 / ln 2
  uint64_t ha_ln2_hi;   // ln 2 / 64 in two parts
  uint64_t ha_ln2_lo;
  uint64_t ha_b[4];     // B4 .. B1
};
constexpr Constants C = {
    0x7FFFFFFFFFFFFFFF, 0x4086232AFFFFFFFF, 0x40862E42FEFA39EF, 0xC086232BDD7ABCD2,
    0xC0874910D52D3051, 0x4338000000000000, 0x3FF0000000000000,
    0x40671547652B82FE, 0x3F762E42FEFA39EF, 0x3FDFFFFC2808F7E8,
    0x40971547652B82FE, 0x3F462E42FEC00000, 0x3D5D1CF79ABC9E3B,
    {0x3FC5555555555556, 0x3FE0000001EBFBE0},
    0x40571547652B82FE, 0x3F862E42FEFA0000, 0x3D1CF79ABC9E3B3A,
    {0x3F8111112D9F549B, 0x3FA555573F218B93, 0x3FC555555555653E, 0x3FDFFFFFFFFFDB3B},
};

constexpr double bound(uint64_t bits) { return std::bit_cast<double>(bits); }

// The rare-case routine of every slot.
int32_t exp_rare(const double *x, double *y) {
  if (explog::exp_infinite_or_nan(x, y)) return XEL_ERRSTATUS_NONE;
  if (*x > bound(C.overflow)) {
    *y = explog::overflowing();
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (*x < bound(C.underflow)) {
    *y = explog::underflowing();
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  const explog::ExpReduced e = explog::exp_reduce(*x);
  if (*x >= bound(C.normal_low)) {
    *y = explog::exp_normal(e);
    return XEL_ERRSTATUS_NONE;
  }
  *y = explog::exp_below_normal(e);
  return XEL_ERRSTATUS_UNDERFLOW;
}

// Lanes whose result may leave the normal range, and NaN (the integer test;
// HA compares |x| as a double, which selects the same lanes).  Their vector
// result is discarded, so they compute on 0 instead, which raises no flag.
template <class L>
typename L::M flagged(L &x) {
  using I = typename L::I;
  const typename L::M rare = (as_int(x) & I(C.abs_mask)) > I(C.flag_below);
  x = select(rare, L(0.0), x);
  return rare;
}

// y 2^(N >> k): the bits of the shifter sum t above the row bits, moved to
// the exponent field and added as an integer.
template <class L>
L scale(L y, L t, int row_bits) {
  using I = typename L::I;
  const I power = sll(as_int(t) & I(-(int64_t(1) << row_bits)), 52 - row_bits);
  return as_float(as_int(y) + power);
}

struct ExpBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdExp";
  static constexpr bool noerr_shortcut = true;
  static constexpr double noerr_overflow = bound(C.overflow);
  static constexpr double noerr_underflow = bound(C.underflow);
  static int32_t callout(const double *x, double *y) { return exp_rare(x, y); }
};

#if CVN_XEL_AVX2

struct ExpEP : ExpBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 4;
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = flagged(x);
    const L S = L::from_bits(C.shifter), one = L::from_bits(C.one);
    const L t = fma(x, L::from_bits(C.ep_k), S);
    const L r = fnma(t - S, L::from_bits(C.ep_ln2), x);
    const L p = fma(fma(L::from_bits(C.ep_c2), r, one), r, one);
    return scale(lookup(explog::doubles(explog::dexp_ep_bits), as_int(t) & I(127)) * p, t, 7);
  }
};

struct ExpLA : ExpBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 4;
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = flagged(x);
    const L S = L::from_bits(C.shifter), one = L::from_bits(C.one);
    const L t = fma(x, L::from_bits(C.la_k), S), n = t - S;
    const L r = fnma(n, L::from_bits(C.la_ln2_lo), fnma(n, L::from_bits(C.la_ln2_hi), x));
    const L p = fma(fma(horner_fused(r, C.la_c), r, one), r, one);
    return scale(lookup(explog::doubles(explog::dexp_la_bits), as_int(t) & I(1023)) * p, t, 10);
  }
};

struct ExpHA : ExpBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = not_le(as_float(as_int(x) & I(C.abs_mask)), L::from_bits(C.flag_below));
    x = select(rare, L(0.0), x);
    const L S = L::from_bits(C.shifter);
    const L t = fma(x, L::from_bits(C.ha_k), S), n = t - S;
    const L r = fnma(n, L::from_bits(C.ha_ln2_lo), fnma(n, L::from_bits(C.ha_ln2_hi), x));
    const L q = fma(r * r, horner_fused(r, C.ha_b), r);
    L hi, lo;
    lookup_pair(explog::doubles(explog::dexp_ha_bits), sll(as_int(t) & I(63), 1), hi, lo);
    return scale(fma(hi, q, lo) + hi, t, 6);
  }
};

#else

struct ExpCompat : ExpBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = flagged(x);
    const L S = L::from_bits(C.shifter);
    const L t = x * L::from_bits(C.ha_k) + S, n = t - S;
    const L r = (x - n * L::from_bits(C.ha_ln2_hi)) - n * L::from_bits(C.ha_ln2_lo);
    const L q = (r * r) * horner_rounded(r, C.ha_b) + r;
    L hi, lo;
    lookup_pair(explog::doubles(explog::dexp_ha_bits), sll(as_int(t) & I(63), 1), hi, lo);
    return scale((hi * q + lo) + hi, t, 6);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dExp, ExpLA, ExpHA, ExpEP, ExpCompat)
