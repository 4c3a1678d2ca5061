// Real helpers of the complex inverse functions and logarithms in x87
// extended precision: absolute values, the square root, the two-argument
// arctangent, ln(1 + x) and the table-logarithm core they share with the
// extended logarithm.
//
//   ln(2^e (hi + lo)) = e ln 2 - ln R_j + ln(1 + u),  u = R_j (hi + lo) - 1,
// R_j ~ 1 / (1 + (j + 1/2)/256) from the first eight fraction bits, so that
// |u| < 2^-9 and ln(1 + u) = u + u^2 P(u); R_j hi is exact for a short hi.
//   sqrt(y) = r (y + y t q(t)),  t = r^2 y - 1,  r ~ 1/sqrt(y) to 11 bits.
//   atan2: the quotient of the smaller by the larger magnitude less the
// nearest c = k/128 is z = (b - c a)/(a + c b), and atan(b/a) = atan(c) +
// atan z with atan c (turned by quarters) from the angle table.
#include <bit>
#include <cstdint>

#include "vecmath/complex_elem/ext_real.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/complex_elem/tables.h"
#include "vecmath/explog/lnext.h"
#include "vecmath/explog/tables.h"
#include "vecmath/extended.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_elem {
namespace {

using cvn::ext::Bits;
using cvn::ext::make;
using cvn::ext::Sum;
using cvn::ext::two_product;
using cvn::ext::two_sum;
using cvn::simd::opaque;

constexpr double dbl(uint64_t b) { return std::bit_cast<double>(b); }

// ln(1 + u) = u + u^2 P(u) on |u| < 2^-9, and ln 2 as a head of 32 bits
// and a rest.
constexpr long double kLn2Hi = make(0x3FFE, 0xB17217F700000000);
constexpr long double kLn2Lo = make(0x3FDE, 0xD1CF79ABC9E3B398);
constexpr long double kP[6] = {make(0xBFFE, 0x8000000000000041), make(0x3FFD, 0xAAAAAAAAAAAAABEA),
                               make(0xBFFC, 0xFFFFFFFFEFE6E52E), make(0x3FFC, 0xCCCCCCCCB4796149),
                               make(0xBFFC, 0xAAAAFBDE6BC3DEDD), make(0x3FFC, 0x92497ECBBF12A224)};

// atan z = z + z^3 Q(z^2) on |z| <= 2^-8.
constexpr long double kQ[4] = {make(0xBFFD, 0xAAAAAAAAAAAAAA90), make(0x3FFC, 0xCCCCCCCCCC9BA8E3),
                               make(0xBFFC, 0x9249247C9586E873), make(0x3FFB, 0xE38521D9D93223AC)};

// Extended pi/2, pi, pi/4, 3pi/4 (rounded), and pi/2 and pi as a double of
// 31 bits and a double rest.
constexpr long double kPiOver2 = make(0x3FFF, 0xC90FDAA22168C235);
constexpr long double kPi = make(0x4000, 0xC90FDAA22168C235);
constexpr long double kPiOver4 = make(0x3FFE, 0xC90FDAA22168C235);
constexpr long double kThreePiOver4 = make(0x4000, 0x96CBE3F9990E91A8);
constexpr double kPiOver2Hi = dbl(0x3FF921FB54400000), kPiOver2Lo = dbl(0x3DD0B4611A626331);
constexpr double kPiHi = dbl(0x400921FB54400000), kPiLo = dbl(0x3DE0B4611A626331);
// pi/2 as an extended head of 32 bits and an extended rest.
constexpr long double kPiOver2Head = make(0x3FFF, 0xC90FDAA200000000);
constexpr long double kPiOver2Rest = make(0x3FDD, 0x85A308D313198A2E);

// atan x = x + x^3 (j3 + j5 x^2) and x + l3 x^3 for small |x|, and for the
// reciprocal of a large one.
constexpr long double kJ3 = make(0xBFFD, 0xAAAAAAAAAAAA5CAB);
constexpr long double kJ5 = make(0x3FFC, 0xCCCCCBBA83A9592E);
constexpr long double kL3 = make(0xBFFD, 0xAAAAAAAAA2AAAAAB);

// ln(1 + x) for 2^-14 <= |x| < 2^-4: c2 = -1/2 + c2lo, c3 = 0.333251953125 +
// c3lo, then c4 .. c15.
constexpr long double kC2lo = make(0xBFB8, 0xF3556BEDF347381B);
constexpr long double kC3hi = 0.333251953125L;
constexpr long double kC3lo = make(0x3FF1, 0xAAAAAAAAAAAAAE0B);
constexpr long double kC[12] = {make(0xBFFC, 0xFFFFFFFFFFFFFDC8), make(0x3FFC, 0xCCCCCCCCCCCCC4DB),
                                make(0xBFFC, 0xAAAAAAAAAAC29AA6), make(0x3FFC, 0x92492492495E3D85),
                                make(0xBFFB, 0xFFFFFFFF1C24EE70), make(0x3FFB, 0xE38E38E1EEF728D6),
                                make(0xBFFB, 0xCCCCCEF9579EE1AB), make(0x3FFB, 0xBA2E8ED53DD41B7C),
                                make(0xBFFB, 0xAAA7D30EB78F432A), make(0x3FFB, 0x9D8655962E9BF835),
                                make(0xBFFB, 0x942CF1C706A18E69), make(0x3FFB, 0x8A8D17883EEBFFAE)};
// 2^-25 <= |x| < 2^-14 and 2^-38 <= |x| < 2^-25.
constexpr long double kS[4] = {make(0xBFFD, 0xFFFFFFFFFFFFFFE5), make(0x3FFD, 0xAAAAAAAAAAAAAA6F),
                               make(0xBFFD, 0x80000006AAAAAAA0), make(0x3FFC, 0xCCCCCCDCCD38EDD5)};
constexpr long double kT2 = make(0xBFFE, 0x8000000000001000);
constexpr long double kT3 = make(0x3FFD, 0xAAAAAAAAAAAAD111);

// Splitting: hi = (x + K x) - K x keeps about 64 - log2 K bits of x.
long double split(long double x, long double K) {
  const long double kx = K * x;
  return (x + kx) - kx;
}
constexpr long double kSplit48 = 0x1.8p48L, kSplit52 = 0x1.8p52L, kSplit24 = 0x1.8p24L;

bool is_nan(long double x) {
  const Bits b = cvn::ext::bits(x);
  return (b.sign_exponent & 0x7FFF) == 0x7FFF && (b.significand << 1) != 0;
}
bool is_inf(long double x) {
  const Bits b = cvn::ext::bits(x);
  return (b.sign_exponent & 0x7FFF) == 0x7FFF && (b.significand << 1) == 0;
}
long double with_sign(long double v, bool negative) { return negative ? -v : v; }

// z + z^3 Q(z^2).
long double atan_small(long double z) {
  const long double z2 = z * z;
  return z + (z2 * z) * (kQ[0] + z2 * (kQ[1] + z2 * (kQ[2] + z2 * kQ[3])));
}

// The nearest integer to q >= 0 (below 2^31).
int nearest(long double q) { return (int)(uint32_t)cvn::ext::bits(q + 0x1.8p63L).significand; }

// atan(num / den) - atan(c) for c = k/128 next to num/den <= 1: z = (num - c
// den)/(den + c num) as zh + zl, and p = z^3 Q(z^2) + zl.
struct AtanReduced {
  long double zh, p;
};
AtanReduced atan_reduced(long double num, long double den, long double c) {
  const long double ah = split(den, kSplit48), al = den - ah;
  const long double bh = split(num, kSplit48), bl = num - bh;
  const long double num_hi = bh - c * ah, num_lo = bl - c * al;
  const long double den_hi = ah + c * bh, den_lo = c * bl + al;
  const long double rho = 1.0L / (den_lo + den_hi);
  const long double rho_hi = split(rho, kSplit48), rho_lo = rho - rho_hi;
  // rho den - 1, with the product by den's head exact (its rounding would
  // otherwise be most of the correction).
  const Sum rd = two_product(rho, den_hi);
  const long double excess = ((rd.s - 1.0L) + rd.e) + den_lo * rho;
  const long double zh = rho_hi * num_hi;
  const long double zl = rho_hi * num_lo + (num_lo + num_hi) * (rho_lo - excess * rho);
  const long double z = zh + zl, z2 = z * z;
  const long double p = (z2 * z) * (kQ[0] + z2 * (kQ[1] + z2 * (kQ[2] + z2 * kQ[3]))) + zl;
  return {zh, p};
}
// T[j] + (zh + p) and T[j] - (zh + p), compensated.
long double table_plus(int j, const AtanReduced &z) {
  const Pair &T = angle_row(j);
  const Sum s = two_sum((long double)T.hi, z.zh);
  return s.s + ((s.e + (long double)T.lo) + z.p);
}
long double table_minus(int j, const AtanReduced &z) {
  const Pair &T = angle_row(j);
  return ((long double)T.hi - z.zh) + ((long double)T.lo - z.p);
}

// head + t + rest, head a constant's head, with the rounding error of the
// first sum carried to the rest.
long double plus_rest(long double head, long double t, long double rest) {
  const Sum s = two_sum(head, t);
  return s.s + (s.e + rest);
}

}  // namespace

long double fabs_ext(long double x) {
  if (is_nan(x)) {
    Bits b = cvn::ext::bits(x);
    b.sign_exponent &= 0x7FFF;
    return std::bit_cast<long double>(b);
  }
  return x * (cvn::ext::sign(x) ? -1.0L : 1.0L);
}

RootArgument root_argument(long double x) {
  int e = cvn::ext::exponent(x);
  if (e == 0x7FFF) return {true, x + opaque((long double)__builtin_inf())};
  if (x == 0) return {true, x};
  if (cvn::ext::sign(x)) return {true, cvn::ext::invalid()};
  int adjust = 0;
  if (e == 0) {
    x *= 0x1p200L;
    adjust = 200;
    e = cvn::ext::exponent(x);
  }
  const int E = e - 16383 - adjust, p = E & 1;
  const uint64_t sig = cvn::ext::bits(x).significand;
  const long double m = make(0x3FFF, sig);
  return {false, 0.0L, E, p, sig, p ? m + m : m};
}

long double sqrt_ext(long double x) {
  const RootArgument a = root_argument(x);
  if (a.settled) return a.value;
  const long double y = a.m;
  const int k = (int)(((a.sig >> 55) & 0xFF) + ((a.sig >> 54) & 1)) + 256 * a.p;
  const double *seed = root_seeds(), *series = root_series();
  const long double r = seed[k];
  const long double t = r * r * y - 1.0L;
  long double q = series[6];
  for (int i = 5; i >= 0; --i) q = q * t + series[i];
  // r (y + y t q): r y exactly in two parts, the correction on its head.
  const Sum ry = two_product(r, y);
  return cvn::ext::scale(ry.s + (ry.e + (ry.s * t) * q), (a.E - a.p) / 2);
}

long double atan2_ext(long double y, long double x) {
  if (is_nan(y) || is_nan(x)) return y * x;
  const bool sy = cvn::ext::sign(y), sx = cvn::ext::sign(x);
  const long double tiny = opaque(cvn::ext::kTiny);
  if (is_inf(y)) {
    if (!is_inf(x)) return with_sign(kPiOver2 - tiny, sy);
    return with_sign(sx ? kThreePiOver4 : kPiOver4, sy);
  }
  if (is_inf(x)) return sx ? with_sign(kPi - tiny, sy) : with_sign(0.0L, sy);
  if (y == 0) return sx ? with_sign(kPi - tiny, sy) : y;
  if (x == 0) return with_sign(kPiOver2 - tiny, sy);
  int ey = cvn::ext::exponent(y), ex = cvn::ext::exponent(x);
  if (ey < 8192 && ex < 8192) {
    y *= 0x1p8192L;
    x *= 0x1p8192L;
  } else if (ey > 24574 && ex > 24574) {
    y *= 0x1p-8192L;
    x *= 0x1p-8192L;
  }
  ey = cvn::ext::exponent(y);
  ex = cvn::ext::exponent(x);
  const long double a = sy ? -y : y, b = sx ? -x : x;
  if (b <= a) {  // within pi/4 of +-pi/2
    if (ey <= ex + 12) {
      const int k = nearest(128.0L * b / a);
      const AtanReduced z = atan_reduced(b, a, k / 128.0L);
      return with_sign(sx ? table_plus(256 + k, z) : table_minus(256 - k, z), sy);
    }
    if (ey <= ex + 75) {
      const long double t = atan_small(b / a);
      return with_sign(plus_rest(kPiOver2Hi, sx ? t : -t, kPiOver2Lo), sy);
    }
    return with_sign(kPiOver2 - tiny, sy);
  }
  if (ex <= ey + 12) {
    const int k = nearest(128.0L * a / b);
    const AtanReduced z = atan_reduced(a, b, k / 128.0L);
    return with_sign(sx ? table_minus(512 - k, z) : table_plus(k, z), sy);
  }
  if (ex > ey + 75) return sx ? with_sign(kPi - tiny, sy) : y / x;
  if (sx) return with_sign(plus_rest(kPiHi, -atan_small(a / b), kPiLo), sy);
  // a/b with the rest of the division carried on.
  const long double q = a / b;
  const Sum qb = two_product(q, b);
  const long double ql = ((a - qb.s) - qb.e) / b, q2 = q * q;
  return with_sign(q + (ql + (q2 * q) * (kQ[0] + q2 * (kQ[1] + q2 * (kQ[2] + q2 * kQ[3])))), sy);
}

long double table_log(long double hi, long double lo, LogSum order, int extra) {
  const long double v = hi + lo;
  const int e_v = cvn::ext::exponent(v) - 16383;
  const int j = (int)((cvn::ext::bits(v).significand >> 55) & 0xFF);
  const long double R = cvn::xel::explog::floats(cvn::xel::explog::lnext_rcp_bits)[j];
  // A head of 32 bits makes R hi exact whatever the caller's split.
  const long double h = cvn::ext::scale(hi, -e_v), l = cvn::ext::scale(lo, -e_v);
  const long double h32 = (h + 0x1.8p32L) - 0x1.8p32L;
  const long double u_hi = R * h32 - 1.0L;
  const long double u_lo = R * ((h - h32) + l);
  const long double u = u_hi + u_lo;
  const int E = e_v + extra;
  const long double P = kP[0] + u * (kP[1] + u * (kP[2] + u * (kP[3] + u * (kP[4] + u * kP[5]))));
  // The large parts first: E ln2_hi + L_hi is exact (ln2_hi has 32 bits,
  // L_hi at most 40 on the grid 2^-48), and so is adding u_hi's rounding
  // error to the rest; a left-to-right sum would lose up to four ulps to the
  // cancellation of E ln 2 and L_hi next to 1.
  const long double tail = (u * u) * P, e = (long double)E;
  long double L_hi, L_lo;
  if (order == LogSum::asinh_table) {
    const LoHi &L = asinh_log_row(j);
    L_hi = L.hi, L_lo = L.lo;
  } else {
    const double *L = cvn::xel::explog::doubles(cvn::xel::explog::lnext_log_bits) + 2 * j;
    L_hi = L[0], L_lo = L[1];
  }
  const Sum s = two_sum(e * kLn2Hi + L_hi, u_hi);
  return s.s + (((s.e + u_lo) + (L_lo + e * kLn2Lo)) + tail);
}

long double log1p_ext(long double x) {
  const Bits b = cvn::ext::bits(x);
  const int e = b.sign_exponent & 0x7FFF;
  const bool negative = (b.sign_exponent & 0x8000) != 0;
  const uint32_t key =
      (negative ? 0x80000000u : 0u) | ((uint32_t)e << 16) | (uint32_t)(b.significand >> 48);
  if (e == 0x7FFF) return negative && !is_nan(x) ? cvn::ext::invalid() : x * opaque(1.0L);
  if (key >= 0xBFFF8000u) return x == -1.0L ? cvn::ext::divide_by_zero(true) : cvn::ext::invalid();
  if (e >= 0x3FFB) {  // |x| >= 2^-4
    if ((!negative && key < 0x40490000u) || (negative && key < 0xBFFE8000u)) {
      // 1 + x exactly as hi + lo.
      if (key < 0x401F0000u || negative) {  // |x| < 2^32
        const long double xh = split(x, kSplit48);
        return table_log(1.0L + xh, x - xh);
      }
      const long double xh = split(x, kSplit24);
      return table_log(xh, (x - xh) + 1.0L);
    }
    const long double v = negative ? x + 1.0L : x;  // exact for -1 < x <= -0.5
    const int E = cvn::ext::exponent(v) - 16383;
    const long double m = cvn::ext::scale(v, -E);
    const long double hi = (m + 0x1.8p32L) - 0x1.8p32L;
    return table_log(cvn::ext::scale(hi, E), cvn::ext::scale(m - hi, E));
  }
  if (e >= 0x3FF1) {  // 2^-14 <= |x| < 2^-4
    const long double xh = split(x, kSplit52), xl = x - xh;
    const long double x2h = xh * xh, x2l = (x + xh) * xl, x2 = x2h + x2l;
    // x - x^2/2 + 0.333251953125 x^3 in two pieces: the heads are exact.
    const long double x3h = x2h * xh;
    const Sum s = two_sum(x, -0.5L * x2h);
    const Sum s3 = two_sum(s.s, kC3hi * x3h);
    const long double x3 = x2 * x, x3l = x3 - x3h;
    long double odd = kC[11], even = kC[10];                   // c15, c14
    for (int i = 9; i >= 1; i -= 2) odd = odd * x2 + kC[i];    // c13 .. c5
    for (int i = 8; i >= 0; i -= 2) even = even * x2 + kC[i];  // c12 .. c4
    const long double tail =
        ((-0.5L * x2l + kC2lo * x2) + (kC3hi * x3l + kC3lo * x3)) + (x2 * x2) * (even + odd * x);
    return s3.s + ((s.e + s3.e) + tail);
  }
  if (e >= 0x3FE6) {  // 2^-25 <= |x| < 2^-14
    const long double x2 = x * x;
    return x + x2 * (kS[0] + x * (kS[1] + x * (kS[2] + x * kS[3])));
  }
  if (e >= 0x3FD9) return x + (kT2 + kT3 * x) * (x * x);  // 2^-38 <= |x| < 2^-25
  if (e >= 0x3FB4) return x - 0.5L * (x * x);             // 2^-75 <= |x| < 2^-38
  if (x == 0) return x;
  return ((0x1p75L - (negative ? -1.0L : 1.0L)) * opaque(x)) * 0x1p-75L;
}

long double atan_ext(long double x) {
  const int e = cvn::ext::exponent(x);
  const bool negative = cvn::ext::sign(x);
  const long double tiny = opaque(cvn::ext::kTiny);
  if (is_nan(x)) return x;
  if (e >= 0x3FFF + 65) return with_sign(kPiOver2 - tiny, negative);  // and the infinities
  const long double a = negative ? -x : x;
  if (e >= 0x3FFF + 11) {
    // pi/2 - 1/a + 1/(3a^3) - ..., pi/2 in two pieces.
    const long double z = -1.0L / a, z2 = z * z;
    const Sum s = two_sum(kPiOver2Head, z);
    return with_sign(s.s + ((s.e + kPiOver2Rest) + (z2 * z) * (kJ3 + kJ5 * z2)), negative);
  }
  if (e >= 0x3FF8) {  // 2^-7 <= |x| < 2^11
    if (a < 1) {
      const int k = nearest(128.0L * a);
      return with_sign(table_plus(k, atan_reduced(a, 1.0L, k / 128.0L)), negative);
    }
    const int k = nearest(128.0L / a);
    return with_sign(table_minus(256 - k, atan_reduced(1.0L, a, k / 128.0L)), negative);
  }
  if (e >= 0x3FF3) return atan_small(x);  // 2^-12 <= |x| < 2^-7
  const long double x2 = x * x;
  if (e >= 0x3FED) return x + (x2 * x) * (kJ3 + kJ5 * x2);  // 2^-18 <= |x| < 2^-12
  if (e >= 0x3FB4) return x + kL3 * (x2 * x);               // 2^-75 <= |x| < 2^-18
  if (x == 0) return x;
  if (e == 0) return x - (negative ? -tiny : tiny) * tiny;
  return (x * 0x1p75L - opaque(x)) * 0x1p-75L;
}

long double ln_ext(long double x) {
  long double r, copy = x;
  cvn_xel_kernel_LnExt(&r, &copy);
  return r;
}

}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" {

double cvn_xel_kernel_FabsD(double x) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFF);
}
long double *cvn_xel_kernel_FabsExt(long double *r, long double *x) {
  *r = fabs_ext(*x);
  return r;
}
long double *cvn_xel_kernel_SqrtExt(long double *r, long double *x) {
  *r = sqrt_ext(*x);
  return r;
}
long double *cvn_xel_kernel_Atan2Ext(long double *r, long double *y, long double *x) {
  *r = atan2_ext(*y, *x);
  return r;
}
long double *cvn_xel_kernel_Log1pExt(long double *r, long double *x) {
  *r = log1p_ext(*x);
  return r;
}
long double *cvn_xel_kernel_zAtanhScalar_aux2(long double *r, long double *x) {
  *r = atan_ext(*x);
  return r;
}

}  // extern "C"
