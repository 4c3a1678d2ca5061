// Logarithm of one plus x, single precision ("vsLog1p").
//
// s = 1 + x rounded, a = max(1, x), b = min(1, x), so that b + (a - s) is the
// rounding error of s.
// EP, LA:  s = 2^e m with m in [2/3, 4/3) about 0x3F2AAAAB, z = (m - 1) + lo
//          2^-e with lo the rounding error of s, and
//            ln(1 + x) = e ln 2 + z + z^2 Q(z),  Q of degree 3 (EP) or 7 (LA).
// HA:      sh the head of s (s itself for |x| < 2^-12), sl = (1 + x) - sh,
//          k = round(1/M8) in [128, 256] from the processor's reciprocal
//          estimate of M8 = 2^-8 times the significand of sh (an exact division
//          in the compatible build), R = k 2^(119 - Eb) ~ 1/sh, r = sh R - 1 +
//          sl R in two parts, and
//            ln(1 + x) = (Eb - 127) ln 2 - ln(k/256) + ln(1 + r),
//          the exponent and table terms in two parts (H, L) from a 129-row
//          table with the bias folded in, ln(1 + r) of degree 3, and a
//          compensated sum.
// Flagged: x <= -1, x >= 2^127 (EP, LA) or x > 2^118 (HA), infinities and NaNs;
// the rare-case routine gives the exceptional results and ln(1 + x) of large x
// from a 65-row table.  Every result has the sign bit of x ORed in.  The
// compatible build's strided kernel computes HA with every product and sum
// rounded; its unit-stride kernel works in double one element at a time in
// the caller's environment (scalar_1p.h).
#include <iterator>
#include <utility>

#include "vecmath/explog/lanes.h"
#include "vecmath/explog/ln_rare.h"
#include "vecmath/explog/scalar_1p.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;
using explog::splat;

struct Constants {
  uint32_t split;        // 2/3 rounded up
  uint32_t ln2;          // RN(ln 2)
  uint32_t ep[4];        // c5 .. c2
  uint32_t la[8];        // c9 .. c2
  uint32_t upper;        // 2^118: larger x (and NaN) are flagged in HA
  uint32_t small;        // 2^-12: below it the head of 1 + x is 1 + x
  uint32_t truncate;     // clears the low 8 bits
  uint32_t scaled;       // exponent field of 2^-8
  uint32_t scale_base;   // 2^119
  uint32_t ln2_hi;       // ln 2, 16 significant bits
  uint32_t ln2_lo;       // the rest, shortened
  uint32_t ha[2];        // c3, c2
};
constexpr Constants C = {
    0x3F2AAAAB, 0x3F317218,
    {0x3E612933, 0xBE88E8FE, 0x3EAA7160, 0xBF000000},
    {0x3E0D84ED, 0xBE1AD9E3, 0x3E0FCB12, 0xBE28AD37, 0x3E4CE190, 0xBE80058E, 0x3EAAAA94, 0xBF000000},
    0x7A800000, 0x39800000, 0xFFFFFF00, 0x3B800000, 0x7B000000, 0x3F317200, 0x35BFBE00,
    {0x3EAAAB39, 0xBF000036},
};

// Coefficients c8 .. c2 of the rare-case routine.
constexpr uint32_t kRareQ[7] = {0xBE0005A0, 0x3E124E01, 0xBE2AAAAB, 0x3E4CCCCD,
                                0xBE800000, 0x3EAAAAAB, 0xBF000000};

float f32(uint32_t b) { return std::bit_cast<float>(b); }

// ln s for s = 1 + x >= 2^118: s = 2^e m, j = round(64 (m - 1)), c ~ 1/(1 +
// j/64) on a grid of 1/128 with -ln c = hi + lo, r = c m - 1 = rh + rl, and
//   ln s = e ln 2 - ln c + ln(1 + r),
// with e ln 2 - ln c carried in two parts and every sum compensated.
float log1p_large(float s) {
  const uint32_t b = std::bit_cast<uint32_t>(s);
  const float e = (float)((int)(b >> 23) - 127);
  const float m = f32((b & 0x007FFFFF) | 0x3F800000);
  const float *row = explog::floats(explog::slog1p_callout_bits) +
                     3 * (std::bit_cast<uint32_t>(m + 131073.0f) & 0x7F);
  const float c = row[0], hi = row[1], lo = row[2];
  const float eh = e * f32(0x3F317200), el = e * f32(0x35BFBE8E);
  const float Hs = eh + hi;
  const float Herr = hi - (Hs - eh);
  const float L = Herr + (el + lo);
  const float mh = (m + 8192.0f) - 8192.0f, ml = m - mh;
  const float rh = mul_add(mh, c, -1.0f), rl = c * ml, r = rh + rl;
  const float A = Hs + rh, B = L + rl;
  const float Berr = rl - (B - L);
  const float R = A + B;
  const float Rerr = B - (R - A);
  const float Q = horner(f32x1(r), kRareQ).v;
  return R + (Rerr + mul_add(r * Q, r, Berr));
}

// The rare-case routine of every slot.
int32_t log1p_rare(const float *x, float *y) {
  const float s = 1.0f + *x;  // never subnormal
  int32_t status;
  float X;
  int adjust;
  if (explog::log_special<0>(&s, y, status, X, adjust)) return status;
  *y = log1p_large(s);
  return XEL_ERRSTATUS_NONE;
}

struct Log1pBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsLog1p";
  static constexpr int unit_block = 32;
  static int32_t callout(const float *x, float *y) { return log1p_rare(x, y); }
};

// Also the compatible build's strided kernel, every product and sum rounded.
struct Log1pHA : Log1pBase {
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 8;
  template <class L>
  static typename L::M flags(L x) {
    return ~explog::above_minus_one_up_to<L>(as_int(x), C.upper);
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = flags(x);
    return value(select(rare, L(0.0f), x), x);  // no flags from the lanes the routine settles
  }
  template <class L>
  static L unflagged(L x) {
    return value(x, x);
  }
  // The result from xs, x with the flagged lanes set to 0.
  template <class L>
  static L value(L xs, L x) {
    using I = typename L::I;
    const L one = L(1.0f), a = max(one, xs), b = min(one, xs), s = a + b;
    const typename L::M small = (as_int(xs) & splat<L>(0x7FFFFFFF)) < I(C.small);
    const L sh = select(small, s, as_float(as_int(s) & splat<L>(C.truncate)));
    const L sl = b + (a - sh);
    const L M8 = as_float((as_int(sh) & I(0x007FFFFF)) | I(C.scaled));
#if CVN_XEL_AVX2
    const L k = round_even(reciprocal_estimate(M8));
#else
    const L k = explog::nearest_integer(one / M8);
#endif
    const I Eb = srl(as_int(sh), 23);
    const L R = k * as_float(I(C.scale_base) - (as_int(sh) & I(0x7F800000)));
    const L rhi = mul_add(sh, R, L(-1.0f));
    const L rlo = sl * R;
    const L r = rhi + rlo;
    const L rerr = rlo - (r - rhi);
    const L P = mul_add(mul_add(L::from_bits(C.ha[0]), r, L::from_bits(C.ha[1])), r * r, rerr);
    // Row k from the bits of k: 8 (k - 128) bytes from the row of 128.
    const I row2 = srl(as_int(k), 15) - I(0x8600);
    const float *table = explog::floats(explog::slog1p_ha_bits);
    const L ef = to_float(Eb);
    L hi, lo;
    lookup_pair(table, row2, hi, lo);
    const L H = mul_add(ef, L::from_bits(C.ln2_hi), hi);
    const L Lo = mul_add(ef, L::from_bits(C.ln2_lo), lo);
    const L S = r + H;
    const L err = r - (S - H);
    return explog::or_sign((P + (Lo + err)) + S, x);
  }
};

#if CVN_XEL_AVX2

// EP and LA differ only in the polynomial.  The four groups of a pass go
// side by side, so that the long chain of the polynomial's dependent steps
// in one group overlaps the others' (four measured faster than two or one).
template <const auto &coefficients>
struct Log1pTwoThirds : Log1pBase {
  static constexpr int strided_block = 32;
  static constexpr int groups_at_once = 4;
  template <class L>
  static typename L::M flags(L x) {
    return ~explog::above_minus_one_up_to<L>(as_int(x), 0x7EFFFFFF);
  }
  template <class L, int N>
  static void compute_groups(const L (&x)[N], L (&y)[N], typename L::M (&rare)[N]) {
    L xs[N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
      rare[j] = flags(x[j]);
      xs[j] = select(rare[j], L(0.0f), x[j]);
    }
    finish(xs, x, y);
  }
  template <class L, int N>
  static void unflagged_groups(const L (&x)[N], L (&y)[N]) {
    finish(x, x, y);
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs[1] = {x};
    L y[1];
    typename L::M r[1];
    compute_groups(xs, y, r);
    rare = r[0];
    return y[0];
  }
  template <class L>
  static L unflagged(L x) {
    const L xs[1] = {x};
    L y[1];
    finish(xs, xs, y);
    return y[0];
  }
  // The results from x and xs, x with the flagged lanes set to 0.
  template <class L, int N>
  static void finish(const L (&xs)[N], const L (&x)[N], L (&y)[N]) {
    using I = typename L::I;
    const L one = L(1.0f);
    L z[N], Q[N];
    I e[N];
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
      const L a = max(one, xs[j]), b = min(one, xs[j]), s = a + b;
      const L lo = b + (a - s);
      const I u = as_int(s) - I(C.split);
      e[j] = sra(u, 23);
      const L m = as_float((u & I(0x007FFFFF)) + I(C.split));
      z[j] = (m - one) + lo * as_float(I(0x3F800000) - sll(e[j], 23));
      Q[j] = L::from_bits(coefficients[0]);
    }
    // Q(z) by Horner's rule, each step fused.
    [&]<size_t... i>(std::index_sequence<i...>) {
      const auto step = [&](uint32_t c) {
#pragma GCC unroll 8
        for (int j = 0; j < N; ++j) Q[j] = fma(Q[j], z[j], L::from_bits(c));
      };
      (step(coefficients[i + 1]), ...);
    }(std::make_index_sequence<std::size(coefficients) - 1>());
#pragma GCC unroll 8
    for (int j = 0; j < N; ++j) {
      const L v = fma(z[j] * Q[j], z[j], z[j]);
      y[j] = explog::or_sign(fma(to_float(e[j]), L::from_bits(C.ln2), v), x[j]);
    }
  }
};
using Log1pLA = Log1pTwoThirds<C.la>;
using Log1pEP = Log1pTwoThirds<C.ep>;

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sLog1p, Log1pLA, Log1pHA, Log1pEP, )
#else
CVN_XEL_KERNELS2(cvn_xel_kernel_sLog1p, _HA, explog::Log1pScalar<float>, Log1pHA, XEL_SLOT_HA)
#endif
