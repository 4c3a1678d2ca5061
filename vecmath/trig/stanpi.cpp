// tan(pi x), single precision ("vsTanpi").
//
// The period is 1, so every finite x reduces exactly.  Above 2^20 (HA: 2^16)
// |x| first loses the multiple of 512 nearest to it (all of it from 2^31 on).
// LA, EP: |x| = m + r with m a multiple of 1/2 and |r| <= 1/4;
//         tan(pi x) = tan(pi r) or -cot(pi r) by the parity of 2m, tan(pi r)
//         a rational function (LA degree 3 over 4, EP 3 over 2), one division.
// HA:     |x| = m + r with m a multiple of 1/32 and |r| <= 1/64; tan(pi m) a
//         float pair from sTanpiTable64 (two turns, so that the signs of zeros
//         and infinities come from the row) and the pair sum of stanpair.h.
// The sign of x is applied last: tanpi(-x) = -tanpi(x) bit for bit.  Multiples
// of 1/2 give signed zeros and infinities without a status; only Inf and NaN
// go to the rare-case routine, and only Inf is reported.
//
// Compatible build: LA and EP without fused operations; HA reduces the signed
// x to a multiple of 1/128 and evaluates sTanTable128 (pole plus polynomial)
// at pi r, with arguments below 2^-103 sent to the rare-case routine.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/stan128.h"
#include "vecmath/trig/stanpair.h"

namespace {

using namespace cvn::xel::strig;

struct Constants {
  uint32_t limit_la_ep;   // 2^20
  uint32_t limit_ha;      // 2^16
  uint32_t limit_turns;   // 2^31: from here on every float is a multiple of 512
  uint32_t big_shifter;   // 1.5 2^32: adding it rounds to a multiple of 512
  uint32_t half_shifter;  // 1.5 2^22: to a multiple of 1/2
  uint32_t ep_p[2];       // P3, P1: tan(pi r) ~ r (P1 + P3 r^2) / (Q0 + Q2 r^2)
  uint32_t ep_q[2];       // Q2, Q0
  uint32_t la_p[2];       // P3, P1: tan(pi r) ~ r (P1 + P3 r^2) / (Q0 + Q2 r^2 + Q4 r^4)
  uint32_t la_q[3];       // Q4, Q2, Q0
  uint32_t step_shifter;  // 1.5 2^18: to a multiple of 1/32
  uint32_t pi_hi, pi_lo;  // pi as a float pair
  uint32_t quarter;       // 1 + 2^-23: turns the pole rows' FLT_MAX into Inf
  uint32_t flt_max;
  uint32_t tiny;          // 2^-14: below it the rare-case routine gives x pi
  uint32_t pi;
  // Compatible build, HA
  uint32_t compat_tiny;   // 2^-103: below it the rare-case routine
  uint32_t grid_shifter;  // 1.5 2^16: to a multiple of 1/128
  uint32_t pi_head, pi_tail;  // pi cut to 12 bits and the rest
  uint32_t half_pi;       // RN(pi/2): the pole distance of row 0
};
constexpr Constants C = {
    0x49800000, 0x47800000, 0x4F000000, 0x4FC00000, 0x4AC00000,
    {0xC009A99A, 0x40490FD6}, {0xC07E2A1E, 0x3F800000},
    {0xC03E1BF0, 0x40490FD7}, {0x3F724E71, 0xC0878864, 0x3F7FFFFC},
    0x48C00000, 0x40490FDB, 0xB3BBBD2E, 0x3F800001, 0x7F7FFFFF, 0x38800000, 0x40490FDB,
    0x0C000000, 0x47C00000, 0x40491000, 0xB715777A, 0x3FC90FDB,
};

// The rare-case routine of every level: Inf gives the default NaN and a domain
// error, a NaN comes back quieted, and |x| < 2^-14 (the compatible HA kernel
// sends those below 2^-103) gives x pi.
int32_t tanpi_callout(const float *in, float *out) {
  const float x = *in;
  const uint32_t b = std::bit_cast<uint32_t>(x);
  if ((b & kExponent) == kExponent) {
    if ((b & 0x007FFFFF) != 0) {
      *out = x + x;
      return XEL_ERRSTATUS_NONE;
    }
    *out = x * opaque(0.0f);
    return XEL_ERRSTATUS_DOMAIN;
  }
  if ((b & kAbs) < C.tiny) *out = x * std::bit_cast<float>(C.pi);
  return XEL_ERRSTATUS_NONE;
}

struct TanpiBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsTanpi";
  static int32_t callout(const float *x, float *y) { return tanpi_callout(x, y); }
};

// a' = a - ((a + c) - c), c = 1.5 2^32 below 2^31 and 0 from there: the
// multiple of 512 nearest to a removed (an even quotient on a tie), which
// keeps tan(pi a) and the parity of 2a; +0 for every a >= 2^31.  Applied to
// the lanes above `limit` when the vector holds one; the Inf and NaN lanes,
// always among them, are the rare ones.
template <class L>
[[gnu::always_inline]] inline L fold_turns(L a, uint32_t limit, typename L::M &rare) {
  const auto large = above(a, limit);
  rare = typename L::M{};
  if (__builtin_expect(any(large), 0)) {
    rare = inf_or_nan(a);
    const L c = select(as_int(magnitude(a)) < splat<L>(C.limit_turns), constant<L>(C.big_shifter),
                       L(0.0f));
    a = select(large, a - ((a + c) - c), a);
  }
  return a;
}

// a = m + r exactly, with m the multiple of the shifter's unit nearest to a
// (ties to even) held in the low bits of t = a + shifter.
template <class L>
[[gnu::always_inline]] inline L grid(L a, uint32_t shifter_bits, L &t) {
  const L shifter = constant<L>(shifter_bits);
  t = a + shifter;
  return a - (t - shifter);
}

// LA and EP, both builds.
template <bool la, int unit, int strided>
struct TanpiRational : TanpiBase {
  static constexpr int unit_block = unit, strided_block = strided;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    L t;
    const L r = grid(fold_turns(magnitude(x), C.limit_la_ep, rare), C.half_shifter, t);
    const I k2 = as_int(t) & I(3);  // 2m mod 4
    const L r2 = r * r;
    const L N = r * mul_add(constant<L>(la ? C.la_p[0] : C.ep_p[0]), r2,
                            constant<L>(la ? C.la_p[1] : C.ep_p[1]));
    L D;
    if constexpr (la)
      D = horner(r2, C.la_q);
    else
      D = mul_add(r2, constant<L>(C.ep_q[0]), constant<L>(C.ep_q[1]));
    // tan(pi (m + r)) = -cot(pi r) where 2m is odd.
    const auto odd = (k2 & I(1)) > I(0);
    const L q = select(odd, D, N) / select(odd, N, D);
    // At r = 0 the quotient is +0 (even) or +Inf (odd); k2 in the two top
    // bits gives +0, +Inf, -0, -Inf.
    const L y = select(r == L(0.0f), as_float(as_int(q) | sll(k2, 30)), flip(q, sll(k2, 31)));
    return flip(y, sign_of(x));
  }
};

#if CVN_XEL_AVX2

struct TanpiHA : TanpiBase {
  static constexpr int unit_block = 32, strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    L t;
    const L r = grid(fold_turns(magnitude(x), C.limit_ha, rare), C.step_shifter, t);
    const I j = as_int(t) & I(63);  // 32 m mod 64
    // pi r = h + l: the product's rounding error exactly, then the low part of pi.
    const L pi_hi = constant<L>(C.pi_hi);
    const L h = pi_hi * r;
    const L l = fma(r, constant<L>(C.pi_lo), fma(pi_hi, r, neg(h)));
    const float *table = floats(sTanpiTable64);
    const L T_hi = lookup(table, j);
    const L y = tan_pair_sum(T_hi, lookup(table + 64, j), h, l);
    // Exact multiples of 1/4 (j a multiple of 8 and r = 0): the row's value,
    // which the pole rows turn into +-Inf with the overflow flag.
    const auto quarter = as_float(sll(as_int(t), 28)) + h == L(0.0f);
    const auto pole = quarter & (magnitude(T_hi) == constant<L>(C.flt_max));
    const L exact = T_hi * select(pole, constant<L>(C.quarter), L(1.0f));
    return flip(select(quarter, exact, y), sign_of(x));
  }
};

using TanpiLA = TanpiRational<true, 32, 32>;
using TanpiEP = TanpiRational<false, 32, 32>;

#else

struct TanpiCompatHA : TanpiBase {
  static constexpr int unit_block = 4, strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = inf_or_nan(x) | (as_int(magnitude(x)) < splat<L>(C.compat_tiny));
    // The signed x less its multiple of 512 (every lane), then of 1/128.
    const L c = select(as_int(magnitude(x)) < splat<L>(C.limit_turns), constant<L>(C.big_shifter),
                       L(0.0f));
    L t;
    const L r = grid(x - ((x + c) - c), C.grid_shifter, t);
    const I k = as_int(t) & I(127);                 // 128 m mod 128
    const I parity = sll(as_int(t) & I(128), 24);  // floor(m) mod 2
    // P + P_lo = pi r: r cut to 12 bits times pi cut to 12 bits is exact.
    const L r_hi = as_float(as_int(r) & splat<L>(kHead12));
    const L r_lo = r - r_hi;
    const L H = constant<L>(C.pi_head) * r_hi;
    const L lo = r_hi * constant<L>(C.pi_tail) + r_lo * constant<L>(C.pi_hi);
    const L P = lo + H;
    const L P_lo = lo + (H - P);
    const Tan128Row<L> row = tan128_row<L>(k);
    const L value = tan128_value<true, true>(row, P, P_lo);
    // Integers: a zero with the sign of x and the parity; odd multiples of 1/2
    // (row 64 at P = 0): an infinity with the sign of the parity.
    const L e1 = row[kDHi] - P;
    const auto zero = (P == L(0.0f)) & (e1 == constant<L>(C.half_pi));
    const auto infinite = (e1 == L(0.0f)) & ~(row[kPole] == L(0.0f));
    const L special = as_float(select(zero, sign_of(x) ^ parity, parity | splat<L>(kExponent)));
    return select(zero | infinite, special, value);
  }
};

using TanpiLA = TanpiRational<true, 4, 4>;
using TanpiEP = TanpiRational<false, 4, 4>;
using TanpiHA = TanpiCompatHA;

#endif

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sTanpi, _LA, TanpiLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_sTanpi, _HA, TanpiHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sTanpi, _EP, TanpiEP, XEL_SLOT_EP)
