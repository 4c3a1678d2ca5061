// atan(Y/X) in double-double arithmetic.
//
// With Y scaled into [1, 2) (X by the same power of two), q = Y/X:
//   q < 1/8:  t = Y/X,                   atan = t + t s P(s)
//   q >= 1/8: t = (Y - b X)/(X + b Y),   atan = atan(b) + t + t s P(s)
// where b = 2^e (1.25 or 1.75) keeps q's exponent and first fraction bit,
// so |t| < 1/8, atan(b) comes from row 2 (e + 3) + m of the table (hi with
// 26 bits, lo), s = t_hi^2 and P is the degree-6 polynomial of
// (atan(t) - t)/t^3.  The products b X and b Y, t's remainder and the sums
// are carried exactly (fused products, or Dekker's splitting without them);
// only t s P(s), below 2^-9 |t|, is rounded, so the double-double argument
// is good to about 2^-100 relative before its one rounding.
#include "vecmath/atan/arg.h"

#include <bit>
#include <cmath>

#include "vecmath/atan/tables.h"
#include "vecmath/simd.h"

namespace cvn::xel::atan {

namespace {

using simd::mul_add;

struct DD {
  double hi, lo;
};

inline double d(uint64_t b) { return std::bit_cast<double>(b); }

// a + b = s + e exactly.
inline DD two_sum(double a, double b) {
  const double s = a + b, v = s - a;
  return {s, (a - (s - v)) + (b - v)};
}
// a b = p + e exactly (no overflow or underflow here).
inline DD two_prod(double a, double b) {
  const double p = a * b;
#if CVN_XEL_AVX2
  return {p, std::fma(a, b, -p)};
#else
  constexpr double split = 134217729.0;  // 2^27 + 1
  const double ca = a * split, cb = b * split;
  const double ah = ca - (ca - a), bh = cb - (cb - b);
  const double al = a - ah, bl = b - bh;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
#endif
}
// (n_hi + n_lo) / (d_hi + d_lo): the quotient of the heads and one
// correction by the exact remainder.
inline DD divide(DD n, DD den) {
  const double t = n.hi / den.hi;
  const DD p = two_prod(t, den.hi);
  const double r = (((n.hi - p.hi) - p.lo) + n.lo) - t * den.lo;
  return {t, r / den.hi};
}

// (atan(t) - t) / t^3 = c1 + c2 s + ... + c7 s^6, |t| < 1/8.
constexpr uint64_t kP[7] = {0xBFD5555555555555, 0x3FC99999999991BB, 0xBFC2492492382A27,
                            0x3FBC71C6F9B157D3, 0xBFB745BE69CCA475, 0x3FB3AB7C1048AFD1,
                            0xBFB029BD34239994};
constexpr uint64_t kPi[2] = {0x400921FB54442D18, 0x3CA1A62633145C07};

}  // namespace

double arg_positive(double X, double Y, bool negative) {
  return arg_positive_parts(X, Y, negative).hi;
}

Parts arg_positive_parts(double X, double Y, bool negative) {
  // Y into [1, 2), X by the same power of two: on the exponent fields
  // where both are normal and the scaled X stays normal (the quotient is below
  // 2^54 either way), else by ldexp; the values are the same.
  const uint64_t yb = std::bit_cast<uint64_t>(Y), xb = std::bit_cast<uint64_t>(X);
  const int64_t ey = (int64_t)(yb >> 52) - 1023;
  const int64_t ex = (int64_t)(xb >> 52);
  if (ey > -1023 && ex > 0 && ex - ey > 0 && ex - ey < 2047) {
    Y = std::bit_cast<double>(yb - ((uint64_t)ey << 52));
    X = std::bit_cast<double>(xb - ((uint64_t)ey << 52));
  } else {
    const int e = std::ilogb(Y);
    X = std::ldexp(X, -e);
    Y = std::ldexp(Y, -e);
  }
  const double q = Y / X;
  DD t, base{0.0, 0.0};
  if (q < 0.125) {
    t = divide({Y, 0.0}, {X, 0.0});
  } else {
    const uint64_t qb = std::bit_cast<uint64_t>(q);
    int j = int(((qb >> 32) - 0x3FC00000) >> 19);
    if (j > 113) j = 113;
    const double b = d((qb & 0xFFF8000000000000) | 0x0004000000000000);
    // Y and b X lie within a factor 2 of each other, so Y - (b X)_hi is exact.
    const DD bx = two_prod(b, X), by = two_prod(b, Y);
    const DD num = two_sum(Y - bx.hi, -bx.lo);
    const DD den0 = two_sum(X, by.hi);
    const DD den = two_sum(den0.hi, den0.lo + by.lo);
    t = divide(num, den);
    base = {d(atan_table[2 * j]), d(atan_table[2 * j + 1])};
  }
  const double s = t.hi * t.hi;
  double P = d(kP[6]);
  for (int i = 5; i >= 0; --i) P = mul_add(P, s, d(kP[i]));
  const DD a = two_sum(base.hi, t.hi);
  const double a_lo = a.lo + (base.lo + (t.lo + t.hi * (s * P)));
  // hi + lo, hi rounded once from the double-double; its error in lo.
  const auto parts = [](double h, double l) {
    const double r = h + l;
    return Parts{r, (h - r) + l};
  };
  if (!negative) return parts(a.hi, a_lo);
  const DD r = two_sum(d(kPi[0]), -a.hi);
  return parts(r.hi, r.lo + (d(kPi[1]) - a_lo));
}

}  // namespace cvn::xel::atan
