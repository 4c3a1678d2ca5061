// The scalar routines of Pow and Powr, both precisions.
//
// Special pairs follow the rules of pow (a negative base under an integer
// exponent) and of powr (defined through b log2 a only); every special
// result is formed by arithmetic, so that the matching exception flags are
// raised.  The ordinary pair, X = |a| > 0 finite and y finite non-zero:
//
//   log2 X = k + log2 m,  m in [1, 2), by three table stages
//            u = m g1 g2 g3 close to kappa (~1/ln 2), with the exact error
//            eps = m g1 g2 g3 - u and the tabled logarithms of the g's,
//            log2 m = -log2(g1 g2 g3) + log2(kappa) + log2(1 + (u - kappa)/kappa),
//            the last by a polynomial in M = u - kappa + eps;
//   y log2 X as Pi + rho (Pi an exact product of halves), rounded to a
//            multiple of 1/128: N/128 + t;
//   X^y = 2^(N >> 7) 2^((N mod 128)/128) 2^t, the table row in two parts.
//
// Single precision carries every two-part sum in floats, double precision
// in doubles; the compatible build rounds the products that the AVX2 build
// fuses (the exact products of halves are the same either way).  Results
// that overflow give +-Inf with status 3; below the normal range the scaling
// is undone by a last multiplication, so the result rounds once.  Pow never
// reports an underflow; Powr reports 4 below 2^-136 (single) or 2^-1032
// (double).
#include "vecmath/divpow/pow_rare.h"

#include <bit>
#include <cmath>

#include "cvn_xel.h"
#include "vecmath/divpow/tables.h"
#include "vecmath/explog/tables.h"
#include "vecmath/simd.h"

namespace cvn::xel::divpow {
namespace {

using cvn::simd::mul_add;
using cvn::simd::opaque;

template <typename T>
using Bits = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
template <typename T>
Bits<T> bits(T x) {
  return std::bit_cast<Bits<T>>(x);
}
template <typename T>
T from_bits(Bits<T> b) {
  return std::bit_cast<T>(b);
}

// Horner's scheme from the highest coefficient, one mul_add a step.
template <typename T, typename B, size_t N>
T horner(T x, const B (&c)[N]) {
  T p = from_bits<T>(c[0]);
  for (size_t i = 1; i < N; ++i) p = mul_add(p, x, from_bits<T>(c[i]));
  return p;
}

// 0: not an integer (infinities and NaNs included), 1: odd, 2: even.
template <typename T>
int integer_class(T y) {
  constexpr int fraction = sizeof(T) == 4 ? 23 : 52, bias = sizeof(T) == 4 ? 127 : 1023;
  const Bits<T> a = bits(y) & (~Bits<T>(0) >> 1);
  if (a == 0) return 2;
  const int e = (int)(a >> fraction) - bias;
  if (e < 0 || e > bias) return 0;  // |y| < 1, infinities, NaNs
  if (e > fraction) return 2;       // every such value is even
  if (a & ((Bits<T>(1) << (fraction - e)) - 1)) return 0;
  return (a >> (fraction - e)) & 1 ? 1 : 2;
}

// v = h + l, h with half the significant bits (Veltkamp's splitting).
template <typename T>
struct Split {
  T h, l;
};
template <typename T>
Split<T> split(T v) {
  const T t = v * (sizeof(T) == 4 ? T(4097) : T(134217729));
  const T h = t - (t - v);
  return {h, v - h};
}

// ---------------------------------------------------------------------------
// Double precision
// ---------------------------------------------------------------------------

struct DoubleConstants {
  uint64_t kappa;
  uint64_t c[4];  // c3 .. c0
  uint64_t e[5];  // e5 .. e1
  uint64_t shifter;  // 3 2^44: rounds to a multiple of 1/128
};
constexpr DoubleConstants D = {
    0x3FF7154740000000,
    {0xBFB550472A9012D8, 0x3FC47FD462B6DEE1, 0xBFD62E4346694107, 0x3E79C3A6966457E8},
    {0x3F55D87FE78A6731, 0x3F83B2AB6FBA4E77, 0x3FAC6B08D704A0C0, 0x3FCEBFBDFF82C58F,
     0x3FE62E42FEFA39EF},
    0x42C8000000000000};

double dconst(uint64_t b) { return from_bits<double>(b); }

struct Stage {
  double g, hi, lo;
};
const Stage *stage(const uint64_t *table) { return reinterpret_cast<const Stage *>(table); }

int32_t ordinary(double X, double y, double s, bool powr, double *out) {
  const double big = opaque(dconst(0x7FE0000000000000)), tiny = opaque(dconst(0x0010000000000000));
  if (X == 0) {  // a subnormal base under denormals-are-zero (powr only)
    if (y > 0) {
      *out = X * X;
      return XEL_ERRSTATUS_NONE;
    }
    *out = opaque(1.0) / (X * X);
    return XEL_ERRSTATUS_DOMAIN;
  }
  int32_t o = 0;
  if (X < dconst(0x0010000000000000)) {
    X *= dconst(0x4C70000000000000);  // 2^200
    o = -200;
  }
  const auto hi_word = [](double v) { return (int32_t)(bits(v) >> 32); };
  const int32_t k = ((hi_word(X) - 0x3FE7C000) >> 20) + o;
  const double m = from_bits<double>((bits(X) & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
  const Stage &s1 = stage(dpow_stage1_bits)[((hi_word(m) & 0xFC000) + 0x4000) >> 15];
  const double p1 = m * s1.g;
  const Stage &s2 = stage(dpow_stage2_bits)[((hi_word(p1) & 0xFC00) + 0x400) >> 11];
  const double p2 = p1 * s2.g;
  const Stage &s3 = stage(dpow_stage3_bits)[((hi_word(p2) & 0xFF0) + 0x10) >> 5];
  const double u = p2 * s3.g;
  // eps = m R - u exactly, R = g1 g2 g3 (exact: 15 + 15 + 23 bits).
  const double R = (s1.g * s2.g) * s3.g;
  const Split<double> ms = split(m), Rs = split(R);
  double eps = mul_add(Rs.h, ms.h, -u);
  eps = mul_add(Rs.h, ms.l, eps);
  eps = mul_add(Rs.l, ms.h, eps);
  eps = mul_add(Rs.l, ms.l, eps);
  const double M = u - dconst(D.kappa);                  // exact
  const double K = (((double)k + s1.hi) + s2.hi) + s3.hi;  // exact: multiples of 2^-42
  const double lambda = (s2.lo + s3.lo) + s1.lo;
  const double T = K + M, delta1 = (K - T) + M;

  // |y log2 X| >= 2048: beyond the range; below 2^-60: 1 to the last bit.
  const int ET = (int)((bits(T) >> 52) & 0x7FF), Ey = (int)((bits(y) >> 52) & 0x7FF);
  if (ET + Ey >= 2057) {
    if ((T > 0) == (y > 0)) {
      *out = s * (big * big);
      return XEL_ERRSTATUS_OVERFLOW;
    }
    *out = s * (tiny * tiny);
    return powr ? XEL_ERRSTATUS_UNDERFLOW : XEL_ERRSTATUS_NONE;
  }
  if (ET + Ey <= 1984) {
    *out = s * (1.0 + tiny);
    return XEL_ERRSTATUS_NONE;
  }

  const double Mp = M + eps;
  const double P = horner(Mp, D.c) * Mp;
  const double lambda1 = (delta1 + eps) + lambda;
  const double S1 = T + P, delta2 = (T - S1) + P;
  const double S2 = S1 + lambda1, delta3 = (S1 - S2) + lambda1;
  const double Lhi = S2, Llo = delta2 + delta3;

  // y log2 X = Pi + rho, Pi exact.
  const Split<double> Ls = split(Lhi), ys = split(y);
  const double Pi = Ls.h * ys.h;
  double rho = Ls.l * ys.l;
  rho = mul_add(Ls.l, ys.h, rho);
  rho = mul_add(ys.l, Ls.h, rho);
  rho = mul_add(Llo, y, rho);
  const double shifter = dconst(D.shifter);
  const double S = Pi + shifter;
  const int32_t N = (int32_t)bits(S);
  const double t = (Pi - (S - shifter)) + rho;
  const int32_t n = N >> 7;
  const double *row = explog::doubles(explog::dexp10_bits) + 2 * (N & 127);
  const double q = horner(t, D.e) * t;
  const double r_lo = mul_add(q, row[0], row[1]);
  const double r = r_lo + row[0];

  const int32_t e = n + (int32_t)((bits(r) >> 52) & 0x7FF) - 1023;
  if (e >= 1024) {
    *out = s * (big * big);
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (e >= -1022) {
    *out = s * from_bits<double>((bits(r) & 0x800FFFFFFFFFFFFF) | ((uint64_t)(e + 1023) << 52));
    return XEL_ERRSTATUS_NONE;
  }
  // Below the normal range: r 2^(n + 200), then 2^-200 last.
  const double sigma = from_bits<double>((uint64_t)((n + 1223) & 0x7FF) << 52);
  const double down = dconst(0x3370000000000000);  // 2^-200
  const int32_t below = powr ? XEL_ERRSTATUS_UNDERFLOW : XEL_ERRSTATUS_NONE;
  if (e >= -1032) {
    const Split<double> rs = split(r);
    const double r2 = (row[0] - r) + r_lo;  // the rounding error of r
    *out = powr ? mul_add(rs.h * sigma, down, down * ((r2 + rs.l) * sigma)) + tiny * tiny
                : (s * down) * mul_add(r2 + rs.l, sigma, rs.h * sigma) + tiny * tiny;
    return XEL_ERRSTATUS_NONE;
  }
  if (e >= -1084) {
    *out = (s * down) * (r * sigma) - tiny * tiny;
    return below;
  }
  *out = s * (tiny * tiny);
  return below;
}

// ---------------------------------------------------------------------------
// Single precision
// ---------------------------------------------------------------------------

struct SingleConstants {
  uint32_t kappa;
  uint32_t c[4];  // c4 .. c1
  uint32_t e[3];  // e3 .. e1
  uint32_t shifter;  // 1.5 2^16: rounds to a multiple of 1/128
};
constexpr SingleConstants F = {0x3FB88000,
                               {0xBDAB1EA1, 0x3E246F69, 0xBEB1C35D, 0x3A6A6369},
                               {0x3D635847, 0x3E75FDF0, 0x3F317218},
                               0x47C00000};

float fconst(uint32_t b) { return from_bits<float>(b); }

struct SingleStage {
  float g, hi, lo;
};
const SingleStage *stage(const uint32_t *table) {
  return reinterpret_cast<const SingleStage *>(table);
}

// a + b as s and its rounding error, |a| >= |b| or a a small integer.
struct TwoSum {
  float s, e;
};
TwoSum two_sum(float a, float b) {
  const float s = a + b;
  return {s, (a - s) + b};
}

int32_t ordinary(float X, float y, float s, bool powr, float *out) {
  const float big = opaque(fconst(0x7F000000)), tiny = opaque(fconst(0x00800000));
  if (X == 0) {  // a subnormal base under denormals-are-zero (powr only)
    if (y > 0) {
      *out = X * X;
      return XEL_ERRSTATUS_NONE;
    }
    *out = opaque(1.0f) / (X * X);
    return XEL_ERRSTATUS_DOMAIN;
  }
  int32_t o = 0;
  if (X < fconst(0x00800000)) {
    X *= fconst(0x5F800000);  // 2^64
    o = -64;
  }
  const int32_t k = ((int32_t)(bits(X) - 0x3F380000) >> 23) + o;
  const float m = from_bits<float>((bits(X) & 0x007FFFFF) | 0x3F800000);
  const SingleStage &s1 = stage(spow_stage1_bits)[((bits(m) & 0x780000) + 0x80000) >> 20];
  const float p1 = m * s1.g;
  const SingleStage &s2 = stage(spow_stage2_bits)[((bits(p1) & 0x1E0000) + 0x20000) >> 18];
  const float p2 = p1 * s2.g;
  const SingleStage &s3 = stage(spow_stage3_bits)[((bits(p2) & 0x7C000) + 0x4000) >> 15];
  const float u = p2 * s3.g;
  const float R = (s1.g * s2.g) * s3.g;  // exact: 7 + 7 + 10 bits
  const Split<float> ms = split(m), Rs = split(R);
  float eps = mul_add(Rs.h, ms.h, -u);
  eps = mul_add(Rs.h, ms.l, eps);
  eps = mul_add(Rs.l, ms.h, eps);
  eps = mul_add(Rs.l, ms.l, eps);
  const float M = u - fconst(F.kappa);  // exact
  const TwoSum S1 = two_sum((float)k, s1.hi), S2 = two_sum(S1.s, s2.hi), S3 = two_sum(S2.s, s3.hi);
  const float lambda = (((S3.e + (S1.e + S2.e)) + s1.lo) + s2.lo) + s3.lo;
  const TwoSum Tsum = two_sum(S3.s, M);
  const float T = Tsum.s, delta1 = Tsum.e;

  const int ET = (int)((bits(T) >> 23) & 0xFF), Ey = (int)((bits(y) >> 23) & 0xFF);
  if (ET + Ey >= 265) {
    if ((T > 0) == (y > 0)) {
      *out = s * (big * big);
      return XEL_ERRSTATUS_OVERFLOW;
    }
    *out = s * (tiny * tiny);
    return powr ? XEL_ERRSTATUS_UNDERFLOW : XEL_ERRSTATUS_NONE;
  }
  if (ET + Ey <= 192) {
    *out = s * (1.0f + tiny);
    return XEL_ERRSTATUS_NONE;
  }

  const float Mp = M + eps;
  const float P = horner(Mp, F.c) * Mp;
  const float lambda1 = (delta1 + eps) + lambda;
  const TwoSum S4 = two_sum(T, P), S5 = two_sum(S4.s, lambda1);
  const float Lhi = S5.s, Llo = S4.e + S5.e;

  const Split<float> Ls = split(Lhi), ys = split(y);
  const float Pi = Ls.h * ys.h;  // exact
  // Rounded to a multiple of 1/128 from Pi + rho, so that t stays within
  // 1/256 and the low terms, for Powr as for Pow: rounding from Pi alone
  // left t up to about 0.02, where the cubic put results near the top of
  // the range up to 1.35 ulp off.
  const float shifter = fconst(F.shifter);
  const float rho = mul_add(Ls.l, ys.h, Ls.h * ys.l);
  const TwoSum Z = two_sum(Pi, rho);
  float delta4 = mul_add(ys.l, Ls.l, Z.e);
  delta4 = mul_add(Llo, y, delta4);
  const float S = Z.s + shifter;
  const float t = (Z.s - (S - shifter)) + delta4;
  const int32_t n = (int32_t)(bits(S) << 10) >> 17;
  const float *row = explog::floats(explog::sexp_compat_bits) + 2 * (bits(S) & 127);
  const float q = horner(t, F.e) * t;
  const float r_lo = mul_add(q, row[0], row[1]);
  const float r = r_lo + row[0];

  const int32_t e = n + (int32_t)((bits(r) >> 23) & 0xFF) - 127;
  if (e >= 128) {
    *out = s * (big * big);
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (e >= -126) {
    *out = s * from_bits<float>((bits(r) & 0x807FFFFF) | ((uint32_t)(e + 127) << 23));
    return XEL_ERRSTATUS_NONE;
  }
  const float sigma = from_bits<float>((uint32_t)((n + 191) & 0xFF) << 23);  // 2^(n + 64)
  const float down = fconst(0x1F800000);                                     // 2^-64
  if (e >= -136) {
    const Split<float> rs = split(r);
    const float r2 = (row[0] - r) + r_lo;
    *out = powr ? mul_add(rs.h * sigma, down, down * ((r2 + rs.l) * sigma)) + tiny * tiny
                : s * (down * mul_add(r2 + rs.l, sigma, rs.h * sigma) + tiny * tiny);
    return XEL_ERRSTATUS_NONE;
  }
  if (e >= -159) {
    if (powr) {
      *out = (r * sigma) * down + tiny * tiny;
      return XEL_ERRSTATUS_UNDERFLOW;
    }
    *out = (s * down) * (r * sigma) - tiny * tiny;
    return XEL_ERRSTATUS_NONE;
  }
  *out = s * (tiny * tiny);
  return powr ? XEL_ERRSTATUS_UNDERFLOW : XEL_ERRSTATUS_NONE;
}

// ---------------------------------------------------------------------------
// Special pairs, both precisions
// ---------------------------------------------------------------------------

template <typename T>
T zero_by_nan() {
  return opaque(T(0)) / opaque(T(0));  // the default NaN, raising invalid
}

template <typename T>
int32_t pow_rare(T x, T y, T *r) {
  if (x == T(1) || y == T(0)) {
    opaque(x + y);  // invalid for a signalling NaN
    const T one = opaque(T(1));
    *r = one * one;
    return XEL_ERRSTATUS_NONE;
  }
  if (std::isnan(x) || std::isnan(y)) {
    *r = x + y;
    return XEL_ERRSTATUS_NONE;
  }
  const int cls = integer_class(y);
  const T s = std::signbit(x) && cls == 1 ? T(-1) : T(1);
  if (x == T(0)) {
    if (y < 0) {
      *r = s / (x * x);
      return XEL_ERRSTATUS_DOMAIN;
    }
    *r = (x * x) * s;
    return XEL_ERRSTATUS_NONE;
  }
  if (x == T(-1) && (cls != 0 || std::isinf(y))) {
    *r = cls == 1 ? T(-1) : T(1);
    return XEL_ERRSTATUS_NONE;
  }
  if (std::isinf(x) || std::isinf(y)) {
    if (std::fabs(x) < 1)
      *r = y < 0 ? -y : T(0);  // y infinite
    else
      *r = y < 0 ? opaque(T(0)) * s : y * (x * x) * s;
    return XEL_ERRSTATUS_NONE;
  }
  if (x < 0 && cls == 0) {
    *r = zero_by_nan<T>();
    return XEL_ERRSTATUS_DOMAIN;
  }
  return ordinary(std::fabs(x), y, s, false, r);
}

template <typename T>
int32_t powr_rare(T x, T y, T *r) {
  constexpr Bits<T> magnitude = ~Bits<T>(0) >> 1;
  constexpr Bits<T> infinity = sizeof(T) == 4 ? 0x7F800000 : 0x7FF0000000000000;
  const Bits<T> ax = bits(x) & magnitude, ay = bits(y) & magnitude;
  const bool x_nan = ax > infinity, y_nan = ay > infinity;
  const bool y_positive = !std::signbit(y) && !y_nan;
  if (x_nan || (bits(x) == infinity && ay == 0) || (ax == 0 && ay == 0)) {
    *r = zero_by_nan<T>();
    return XEL_ERRSTATUS_NONE;
  }
  if (ax == 0 && y_positive) {
    *r = T(0);
    return XEL_ERRSTATUS_NONE;
  }
  if (ax == 0 && !y_nan) {
    *r = opaque(T(1)) / opaque(T(0));
    return XEL_ERRSTATUS_NONE;
  }
  if (x == T(1)) {
    if (ay < infinity) {
      *r = T(1);
      return XEL_ERRSTATUS_NONE;
    }
    *r = zero_by_nan<T>();
    return XEL_ERRSTATUS_NONE;
  }
  if (std::signbit(x)) {
    *r = zero_by_nan<T>();
    return XEL_ERRSTATUS_DOMAIN;
  }
  if (ay == 0) {
    opaque(x + y);  // invalid for a signalling NaN
    const T one = opaque(T(1));
    *r = one * one;
    return XEL_ERRSTATUS_NONE;
  }
  if (y_nan) {
    *r = x + y;
    return XEL_ERRSTATUS_NONE;
  }
  if (bits(x) == infinity) {
    // A subnormal y under denormals-are-zero is neither: +Inf times zero.
    *r = y > 0 ? x : y < 0 ? T(0) : x * y;
    return XEL_ERRSTATUS_NONE;
  }
  if (ay == infinity) {
    *r = (x < 1) == (y < 0) ? std::fabs(y) : T(0);
    return XEL_ERRSTATUS_NONE;
  }
  return ordinary(x, y, T(1), true, r);
}

}  // namespace

// Pow reads a subnormal argument as a zero under denormals-are-zero (and
// quiets a signalling NaN on the way).
int32_t spow_rare(const float *a, const float *b, float *r) {
  const float x = *a == 0 ? *a + *a : *a, y = *b == 0 ? *b + *b : *b;
  return pow_rare(x, y, r);
}
int32_t dpow_rare(const double *a, const double *b, double *r) {
  return pow_rare(*a * opaque(1.0), *b * opaque(1.0), r);
}
int32_t spowr_rare(const float *a, const float *b, float *r) { return powr_rare(*a, *b, r); }
int32_t dpowr_rare(const double *a, const double *b, double *r) { return powr_rare(*a, *b, r); }

}  // namespace cvn::xel::divpow
