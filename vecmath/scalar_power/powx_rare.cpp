// The rare-case routines of Powx, both precisions, every slot: one
// computation in double.  The single-precision routines widen a and b
// (under denormals-are-zero a subnormal float widens to a zero of its sign),
// run the same steps and round the result once to float.
//
// Special pairs are settled by rules in a fixed order; the only statuses are
// XEL_ERRSTATUS_DOMAIN for a zero base under a negative exponent and for a
// negative finite base under a finite non-integer exponent.  Every other
// pair, finite non-zero a (negative only under an integer b) and finite b,
// is computed in double-double:
//
//   log2 |a| = k + log2 G, G in [1, 2), by three reductions G g1 g2 g3 that
//              end next to L (log2 e cut to 23 bits) with the exact error of
//              the product, the tabled logarithms of the g's (hi parts on a
//              2^-42 grid, so their sums are exact) and a quartic in
//              G g1 g2 g3 - L;
//   b log2 |a| = yh + ylo, yh an exact product of 27-bit halves, rounded to
//              a multiple of 1/128: n + jj/128 + f;
//   |a|^b = 2^n 2^(jj/128) 2^f, the table row in two parts and a quintic.
//
// Overflow gives +-Inf and underflow +-0 or a subnormal, rounded once (the
// scaling of a result below the normal range is undone by one last product),
// never with a status.
#include "vecmath/scalar_power/powx_rare.h"

#include <bit>

#include "cvn_xel.h"
#include "vecmath/divpow/tables.h"
#include "vecmath/explog/tables.h"
#include "vecmath/scalar_power/tables.h"
#include "vecmath/simd.h"

namespace {

using cvn::simd::mul_add;
using cvn::simd::opaque;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
double dbl(uint64_t b) { return std::bit_cast<double>(b); }
int32_t high_word(double x) { return (int32_t)(bits(x) >> 32); }

constexpr uint64_t kL = 0x3FF7154740000000;        // log2 e to 23 bits
constexpr uint64_t kBig = 0x7FE0000000000000;      // 2^1023
constexpr uint64_t kTiny = 0x0010000000000000;     // 2^-1022
constexpr uint64_t kUp = 0x4C70000000000000;       // 2^200
constexpr uint64_t kDown = 0x3370000000000000;     // 2^-200
constexpr double kSplit = 134217729.0;             // 2^27 + 1
constexpr uint64_t kShifter = 0x42C8000000000000;  // 1.5 2^45
constexpr uint64_t kLog[4] = {0xBFB550472A9012D8, 0x3FC47FD462B6DEE1, 0xBFD62E4346694107,
                              0x3E79C3A6966457E8};  // d4 .. d1
constexpr uint64_t kExp[5] = {0x3F55D87FE78A6731, 0x3F83B2AB6FBA4E77, 0x3FAC6B08D704A0C0,
                              0x3FCEBFBDFF82C58F, 0x3FE62E42FEFA39EF};  // g5 .. g1

// One reduction stage: the short reciprocal g and the logarithm (hi, lo).
struct Stage {
  double g, hi, lo;
};
const Stage &row(const uint64_t *table, int i) {
  return reinterpret_cast<const Stage *>(table)[i];
}

template <size_t N>
double horner(double x, const uint64_t (&c)[N]) {
  double p = dbl(c[0]);
  for (size_t i = 1; i < N; ++i) p = mul_add(p, x, dbl(c[i]));
  return p;
}

struct Halves {
  double h, l;
};
Halves split(double v) {
  const double t = v * kSplit;
  const double h = t - (t - v);
  return {h, v - h};
}

// 0: not an integer (|b| < 1, infinities and NaNs included), 1: odd,
// 2: even; every |b| >= 2^53 is even.
int integer_class(double b) {
  const uint64_t m = bits(b) & 0x7FFFFFFFFFFFFFFF;
  const int e = (int)(m >> 52) - 1023;
  if (e < 0 || e > 1023) return 0;
  if (e >= 53) return 2;
  if (e < 52 && (m & ((uint64_t(1) << (52 - e)) - 1))) return 0;
  return e < 52 ? ((m >> (52 - e)) & 1 ? 1 : 2) : (m & 1 ? 1 : 2);
}

// s |a|^b for finite non-zero a and finite non-zero b.
double ordinary(double a, double b, double s) {
  const double big = opaque(dbl(kBig)), tiny = opaque(dbl(kTiny));
  double A = a < 0 ? -a : a;
  int32_t o = 0;
  if (A < dbl(kTiny)) {  // subnormal: scale into the normal range
    A *= dbl(kUp);
    o = -200;
  }
  const double k = (double)(((high_word(A) - 0x3FE7C000) >> 20) + o);
  const double G = dbl((bits(A) & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const Stage &s1 = row(cvn::xel::divpow::dpow_stage1_bits, ((high_word(G) & 0xFC000) + 0x4000) >> 15);
  const double G1 = G * s1.g;
  const Stage &s2 = row(cvn::xel::divpow::dpow_stage2_bits, ((high_word(G1) & 0xFC00) + 0x400) >> 11);
  const double G2 = G1 * s2.g;
  const Stage &s3 = row(cvn::xel::divpow::dpow_stage3_bits, ((high_word(G2) & 0xFF0) + 0x10) >> 5);
  const double G3 = G2 * s3.g;
  const double R = (s1.g * s2.g) * s3.g;  // exact: 15 + 15 + 23 bits
  const double H = ((k + s1.hi) + s2.hi) + s3.hi;  // exact: multiples of 2^-42
  const double Lo = (s2.lo + s3.lo) + s1.lo;
  const double z = G3 - dbl(kL);  // exact
  // err = G R - G3 exactly, from the products of the halves.
  const Halves Gs = split(G), Rs = split(R);
  const double err =
      mul_add(Rs.l, Gs.l, mul_add(Rs.l, Gs.h, mul_add(Rs.h, Gs.l, mul_add(Rs.h, Gs.h, -G3))));
  const double T0 = H + z, te = z + (H - T0);

  // |b log2 |a|| at least 2^10 (beyond the range) or below 2^-63 (the
  // result is s to the last bit).
  const int ET = (int)((bits(T0) >> 52) & 0x7FF), Eb = (int)((bits(b) >> 52) & 0x7FF);
  if (ET + Eb >= 0x809) {
    const double M = (b > 0) == (T0 > 0) ? big : tiny;
    return s * (M * M);
  }
  if (ET + Eb <= 0x7C0) return s * (1.0 + tiny);

  const double v = z + err;
  const double P = v * horner(v, kLog);
  const double S1 = P + T0, f1 = (T0 - S1) + P;
  const double lo2 = (te + err) + Lo;
  const double S2 = S1 + lo2, f2 = (S1 - S2) + lo2;

  const Halves Ss = split(S2), bs = split(b);
  const double yh = Ss.h * bs.h;
  const double ylo = mul_add(f1 + f2, b, mul_add(bs.l, Ss.h, mul_add(Ss.l, bs.h, Ss.l * bs.l)));
  const double shifter = dbl(kShifter);
  const double W = yh + shifter;
  const int32_t N = (int32_t)bits(W);
  const int32_t n = N >> 7;
  const double f = (yh - (W - shifter)) + ylo;
  const double q = f * horner(f, kExp);
  const double *E = cvn::xel::explog::doubles(cvn::xel::powx::exp2_bits) + 2 * (N & 0x7F);
  const double Vlo = mul_add(q, E[0], E[1]);
  const double V = Vlo + E[0];

  const int32_t x = n + (int32_t)((bits(V) >> 52) & 0x7FF) - 1023;
  if (x >= 1024) return s * (big * big);
  if (x >= -1022) return s * dbl((bits(V) & 0x800FFFFFFFFFFFFF) | ((uint64_t)(x + 1023) << 52));
  const double Z = dbl((uint64_t)((n + 1223) & 0x7FF) << 52);  // 2^(n + 200)
  const double down = s * dbl(kDown);
  if (x >= -1032) {
    const double Ve = (E[0] - V) + Vlo;  // the rounding error of V
    const Halves Vs = split(V);
    return mul_add(Vs.h * Z, down, down * ((Ve + Vs.l) * Z)) + tiny * tiny;
  }
  if (x >= -1084) return down * (V * Z) + tiny * tiny;
  return s * (tiny * tiny);
}

// The rules in their order, on the widened pair; `nan` gives the sum a + b
// in the element type (rule 3).
template <typename T>
int32_t rare(T at, T bt, T *r) {
  const double a = at, b = bt;  // exact, or a zero for a flushed subnormal
  const uint64_t ab = bits(a), bb = bits(b);
  const bool a_nan = (ab & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000;
  const bool b_nan = (bb & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000;
  if ((bb & 0x7FFFFFFFFFFFFFFF) == 0 || ab == 0x3FF0000000000000) {
    (void)opaque(T(opaque(at) + opaque(bt)));  // a signalling NaN raises invalid
    *r = T(1);
    return XEL_ERRSTATUS_NONE;
  }
  if (a_nan || b_nan) {
    *r = opaque(at) + opaque(bt);
    return XEL_ERRSTATUS_NONE;
  }
  const int cls = integer_class(b);
  const double s = (ab >> 63) && cls == 1 ? -1.0 : 1.0;
  const double A = a < 0 ? -a : a;
  const bool b_inf = (bb & 0x7FFFFFFFFFFFFFFF) == 0x7FF0000000000000;
  const bool a_inf = A == __builtin_inf();
  if (a == 0.0) {
    const double aa = opaque(a) * a;  // +0
    if (b < 0) {
      *r = T(s / aa);
      return XEL_ERRSTATUS_DOMAIN;
    }
    *r = T(s * aa);
    return XEL_ERRSTATUS_NONE;
  }
  if (a == -1.0 && (cls != 0 || b_inf)) {
    *r = T(cls == 1 ? -1.0 : 1.0);
    return XEL_ERRSTATUS_NONE;
  }
  if (b_inf && A < 1.0) {
    *r = T(b < 0 ? __builtin_inf() : 0.0);
    return XEL_ERRSTATUS_NONE;
  }
  if ((b_inf && A > 1.0) || a_inf) {
    *r = T(b < 0 ? s * 0.0 : opaque(a) * a * b * s);
    return XEL_ERRSTATUS_NONE;
  }
  if (a < 0 && cls == 0) {
    const double zero = opaque(0.0);
    *r = T(zero / zero);
    return XEL_ERRSTATUS_DOMAIN;
  }
  *r = T(ordinary(a, b, s));
  return XEL_ERRSTATUS_NONE;
}

}  // namespace

extern "C" {
int32_t cvn_xel_kernel_sPowx_LA_callout(const float *a, const float *b, float *r) {
  return rare(*a, *b, r);
}
int32_t cvn_xel_kernel_sPowx_HA_callout(const float *a, const float *b, float *r) {
  return rare(*a, *b, r);
}
int32_t cvn_xel_kernel_sPowx_EP_callout(const float *a, const float *b, float *r) {
  return rare(*a, *b, r);
}
int32_t cvn_xel_kernel_dPowx_LA_callout(const double *a, const double *b, double *r) {
  return rare(*a, *b, r);
}
int32_t cvn_xel_kernel_dPowx_HA_callout(const double *a, const double *b, double *r) {
  return rare(*a, *b, r);
}
int32_t cvn_xel_kernel_dPowx_EP_callout(const double *a, const double *b, double *r) {
  return rare(*a, *b, r);
}
}
