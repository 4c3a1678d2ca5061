// tan(x degrees), single precision ("vsTand").
//
// |x| = 360 n + 5.625 k + s exactly: a multiple of 737280 (360 times 2048)
// comes off first, then the multiple of 5.625 nearest the rest, leaving
// |s| <= about 2.8125 degrees; tan(x deg) = tan(A + B) with tan A = tan(j pi/32),
// j = k mod 32, from sTandTable32 and tan B an odd polynomial of t = s pi/180.
// Arguments above 2^38 are folded first: the exponent e becomes 153 +
// (e - 153) mod 12, which keeps the residue modulo 360 (2^12 = 1 mod 45, and
// the values stay multiples of 8).  Exact multiples of 90 give signed zeros
// and infinities from the bits of k; the pole row holds FLT_MAX, so that
// near 90 degrees the formula turns into -1/tan B.  The sign of x is applied
// last.  Only Inf and NaN reach the rare-case routine.
//   EP: t + c3 t^3, one Newton step on the reciprocal estimate;
//   LA: degree 5, and one correction of the quotient;
//   HA: t, the table entry, numerator and denominator as float pairs.
//
// Compatible build: the signed x reduced to multiples of 1.40625 degrees and
// sTanTable128 (pole plus polynomial) without fused operations; arguments
// below 2^-97 go to the rare-case routine, which gives x pi/180.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/stan128.h"

namespace {

using namespace cvn::xel::strig;

struct Constants {
  uint32_t limit;          // 2^38: beyond, the folding
  uint32_t fold_base;      // 153
  uint32_t by_three;       // 43692 / 2^17 ~ 1/3
  uint32_t sign_mantissa;  // 0x807FFFFF
  uint32_t inv_360;        // RN(1/360)
  uint32_t turns_shifter;  // 1.5 2^34: to a multiple of 2048 turns
  uint32_t d360;
  uint32_t shifter;        // 1.5 2^23
  uint32_t steps;          // RN(32/180): steps of 5.625 degrees
  uint32_t step;           // 5.625
  uint32_t degree_hi, degree_lo;  // pi/180 as a float pair
  uint32_t c3, c5;         // tan t ~ t + c3 t^3 + c5 t^5
  uint32_t flt_max;
  uint32_t one;
  // Compatible build
  uint32_t tiny;           // 2^-97: below it the rare-case routine
  uint32_t steps128;       // RN(128/180): steps of 1.40625 degrees
  uint32_t step128;        // 1.40625
  uint32_t degree_head, degree_tail;  // pi/180 cut to 12 bits and the rest
};
constexpr Constants C = {
    0x52800000, 153, 43692, 0x807FFFFF, 0x3B360B61, 0x50C00000, 0x43B40000, 0x4B400000,
    0x3E360B61, 0x40B40000, 0x3C8EFA35, 0x2F14A74E, 0x3EAAAAA6, 0x3E08B888, 0x7F7FFFFF,
    0x3F800000, 0x0F000000, 0x3F360B61, 0x3FB40000, 0x3C8F0000, 0xB6395DAD,
};
constexpr uint64_t kDegreeDouble = 0x3F91DF46A2529D39;  // pi/180

// The rare-case routine of every level: Inf gives the default NaN and a domain
// error, a NaN comes back quieted, a finite x gives x pi/180 in double.
int32_t tand_callout(const float *in, float *out) {
  const float x = *in;
  const double X = x;
  const uint32_t b = std::bit_cast<uint32_t>(x);
  if ((b & kExponent) == kExponent) {
    if ((b & 0x007FFFFF) == 0) {
      *out = (float)(X * opaque(0.0));
      return XEL_ERRSTATUS_DOMAIN;
    }
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  *out = (float)(X * std::bit_cast<double>(kDegreeDouble));
  return XEL_ERRSTATUS_NONE;
}

struct TandBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsTand";
  static int32_t callout(const float *x, float *y) { return tand_callout(x, y); }
};

// The lanes above 2^38 (and Inf, NaN) folded into [2^26, 2^38): e' = e - 153,
// e' mod 12 = 4 (q mod 3) + e' mod 4 with q = e'/4, q mod 3 from a product.
// The sign bit of a is kept.  Inf and NaN, always among the folded lanes,
// are the rare ones.
template <class L>
[[gnu::always_inline]] inline L fold_degrees(L a, typename L::M &rare) {
  using I = typename L::I;
  const auto large = above(a, C.limit);
  if (__builtin_expect(any(large), 0)) {
    rare = rare | inf_or_nan(a);
    const I e = srl(as_int(a), 23) & I(0xFF);
    const I e1 = e - I(C.fold_base);
    const I q3 = srl(mul_lo(srl(e1, 2), I(C.by_three)), 15) & I(3);
    const I field = sll(q3, 2) + (e1 & I(3)) + I(C.fold_base);
    a = select(large, as_float((as_int(a) & splat<L>(C.sign_mantissa)) | sll(field, 23)), a);
  }
  return a;
}

// a = 737280 m + r = (32 / steps) k + s, every step exact for |a| <= 2^38 (a
// multiple of 2048 turns first, so that r stays below 2^19); K holds k in
// its low bits.
template <class L>
[[gnu::always_inline]] inline L reduce_degrees(L a, uint32_t steps, uint32_t step, L &K) {
  const L turns = constant<L>(C.turns_shifter), shifter = constant<L>(C.shifter);
  const L m = mul_add(a, constant<L>(C.inv_360), turns) - turns;
  const L r = neg_mul_add(m, constant<L>(C.d360), a);
  K = mul_add(r, constant<L>(steps), shifter);
  return neg_mul_add(K - shifter, constant<L>(step), r);
}

enum class Level { la, ha, ep };

#if CVN_XEL_AVX2

template <Level level>
struct Tand : TandBase {
  static constexpr int unit_block = 32, strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = typename L::M{};
    const L a = fold_degrees(magnitude(x), rare);
    L K;
    const L s = reduce_degrees(a, C.steps, C.step, K);  // steps of 5.625 degrees
    const I j = as_int(K) & I(31);
    const L one = constant<L>(C.one);
    const L T = lookup(floats(sTandTable32), j);
    L R, t;
    if constexpr (level == Level::ha) {
      const L deg = constant<L>(C.degree_hi);
      const L th = s * deg;
      const L tl = fma(s, constant<L>(C.degree_lo), fma(deg, s, neg(th)));
      t = th;
      const L T_lo = lookup(floats(sTandTable32) + 32, j);
      // P = tan(th + tl), N = T + P and D = 1 - T P as pairs.
      const L th2 = th * th;
      const L w = th * fma(constant<L>(C.c5), th2, constant<L>(C.c3));
      const L u = neg(fma(w, th2, tl));
      const L Ph = th - u;
      const L Pl = (th - Ph) - u;
      const L Nh = T + Ph;
      const L Nl = Pl + (T_lo + (Ph - (Nh - T)));
      const L Dh = fnma(Ph, T, one);
      const L eD = fma(Ph, T, Dh - one);
      const L Dl = fma(T_lo, Ph, fma(T, Pl, eD));
      const L y0 = rcp_estimate(Dh);
      const L y1 = fma(y0, fma(Dl, y0, fnma(Dh, y0, one)), y0);
      const L Rh = Nh * y1;
      const L c = fma(neg(Dl), Rh, fma(Dh, Rh, neg(Nh))) - Nl;
      R = fnma(c, y1, Rh);
    } else {
      t = s * constant<L>(C.degree_hi);
      const L t2 = t * t;
      const L P = level == Level::ep ? fma(t * constant<L>(C.c3), t2, t)
                                     : fma(t * fma(constant<L>(C.c5), t2, constant<L>(C.c3)), t2, t);
      const L N = T + P;
      const L D = fnma(T, P, one);
      const L y0 = rcp_estimate(D);
      const L y1 = fma(y0, fnma(D, y0, one), y0);
      R = N * y1;
      if constexpr (level == Level::la) R = fnma(fma(D, R, neg(N)), y1, R);
    }
    // Exact multiples of 90: k mod 16 = 0 and t = 0, tested at once on
    // (K << 27) | t (bit 4 of k lands in the sign, which the comparison
    // ignores); the value is a zero, or an infinity in the pole row, with
    // bit 5 of k as its sign.
    const auto exact = as_float(sll(as_int(K), 27) | as_int(t)) == L(0.0f);
    const I pole = select(T == constant<L>(C.flt_max), splat<L>(kExponent), I(0));
    const L special = as_float(sll(as_int(K), 26) | pole);
    return flip(select(exact, special, R), sign_of(x));
  }
};

using TandLA = Tand<Level::la>;
using TandHA = Tand<Level::ha>;
using TandEP = Tand<Level::ep>;

#else

template <Level level>
struct TandCompat : TandBase {
  static constexpr int unit_block = 4, strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = as_int(magnitude(x)) < splat<L>(C.tiny);
    L K;  // the signed x in steps of 1.40625 degrees
    const L s = reduce_degrees(fold_degrees(x, rare), C.steps128, C.step128, K);
    const Tan128Row<L> row = tan128_row<L>(as_int(K) & I(127));
    L value, t;
    if constexpr (level == Level::ep) {
      t = s * constant<L>(C.degree_hi);
      const L one = constant<L>(C.one);
      const L pole_distance = row[kDHi] - t;
      const L d1 = select(pole_distance == L(0.0f), one, pole_distance);  // as in tan128_value
      const L y = one / d1;
      const L q = row[kPole] * y;
      const L e = one - d1 * y;
      value = (q + e * q) + ((row[kT0Hi] + row[kT1Hi] * t) +
                             t * ((row[kT1Lo] + row[kT2] * t) + (row[kT3] + row[kT4] * t) * (t * t)));
    } else if constexpr (level == Level::la) {
      t = s * constant<L>(C.degree_hi);
      value = tan128_value<false, false>(row, t, L(0.0f));
    } else {
      // t = th + tl: s cut to 12 bits times pi/180 cut to 12 bits is exact.
      const L sh = as_float(as_int(s) & splat<L>(kHead12));
      t = sh * constant<L>(C.degree_head);
      const L tl = sh * constant<L>(C.degree_tail) + (s - sh) * constant<L>(C.degree_hi);
      value = tan128_value<true, false>(row, t, tl);
    }
    // Multiples of 90: row 64 at t = 0 is a pole, an infinity with bit 7 of k
    // as its sign; row 0 at t = 0 a zero with that sign and x's.
    const auto infinite = (row[kDHi] - t == L(0.0f)) & ~(row[kPole] == L(0.0f));
    const auto zero = value == L(0.0f);
    const I k_sign = sll(as_int(K), 24) & splat<L>(kSign);
    value = select(zero, as_float(k_sign ^ sign_of(x)), value);
    return select(infinite, as_float(k_sign | splat<L>(kExponent)), value);
  }
};

using TandLA = TandCompat<Level::la>;
using TandHA = TandCompat<Level::ha>;
using TandEP = TandCompat<Level::ep>;

#endif

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sTand, _LA, TandLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_sTand, _HA, TandHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sTand, _EP, TandEP, XEL_SLOT_EP)
