// Inverse trigonometric and inverse hyperbolic real functions in x87
// extended precision: arccosine and arcsine (one arcsine kernel), the
// inverse hyperbolic cosine, sine and tangent.
//
//   asin x = x + sum a_k x^k on |x| <= 1/2; above, asin x = pi/2 - 2 asin s
// with s = sqrt((1 - |x|)/2), the root refined by one Newton step so that it
// is known to twice the format.
//   acosh x = ln(x + sqrt(x^2 - 1)), asinh x = ln(x + sqrt(x^2 + 1)) by the
// table-logarithm core on the sum in two parts; near 1, acosh x = s (1 + a
// series in t) with t = x - 1, s = sqrt(2t).
//   atanh x = ln((1 + x)/(1 - x))/2 by the table-logarithm core on the
// quotient in two parts, or its odd series below 1/4.
#include <cstdint>

#include "vecmath/complex_elem/ext_real.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/extended.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_elem {
namespace {

using cvn::ext::make;
using cvn::ext::Sum;
using cvn::ext::two_product;
using cvn::ext::two_sum;
using cvn::simd::opaque;

constexpr long double kSplit52 = 0x1.8p52L, kSplit53 = 0x1.8p53L, kSplit32 = 0x1.8p32L;

long double split(long double x, long double K) {
  const long double kx = K * x;
  return (x + kx) - kx;
}
// x rounded to a multiple of 2^-11 (for 1 <= x < 32): (x + 1.5 2^52) - 1.5 2^52.
long double to_2m11(long double x) { return (x + kSplit52) - kSplit52; }

// pi and pi/2 as an extended head of 32 bits and a rest, and rounded.
constexpr long double kPiHead = make(0x4000, 0xC90FDAA200000000);
constexpr long double kPiRest = make(0x3FDE, 0x85A308D313198A2E);
constexpr long double kPiOver2Head = make(0x3FFF, 0xC90FDAA200000000);
constexpr long double kPiOver2Rest = make(0x3FDD, 0x85A308D313198A2E);
constexpr long double kPi = make(0x4000, 0xC90FDAA22168C235);
constexpr long double kPiOver2 = make(0x3FFF, 0xC90FDAA22168C235);

// The arcsine kernel's coefficients: w^3 as 0.1666259765625 plus a low part,
// then w^5 .. w^25 (short form, |w| < 1/4) or w^5 as 0.07501220703125 plus a
// low part and w^7 .. w^37 (long form).
constexpr long double kW3Head = 0.1666259765625L;
constexpr long double kW5Head = 0.07501220703125L;
struct ShortForm {
  long double w3lo;
  long double a[11];  // w^5 .. w^25
};
constexpr ShortForm kShort = {make(0x3FF0, 0xAAAAAAAAAAAAAA45),
                              {make(0x3FFB, 0x99999999999999C4), make(0x3FFA, 0xB6DB6DB6DB6D44C2),
                               make(0x3FF9, 0xF8E38E38E42EB98D), make(0x3FF9, 0xB745D17419B769C6),
                               make(0x3FF9, 0x8E276288523D9B65), make(0x3FF8, 0xE4CCC63D185BB5E8),
                               make(0x3FF8, 0xBD4492FCC966A166), make(0x3FF8, 0x9FDDAB5A1ED5D6F2),
                               make(0x3FF8, 0x8A750B5F4DEFA97B), make(0x3FF7, 0xDD5A2BEBE7917F3C),
                               make(0x3FF8, 0x9910A6D3C4A1C288)}};
struct LongForm {
  long double w3lo, w5lo;
  long double a[16];  // w^7 .. w^37
};
constexpr LongForm kLong = {make(0x3FF0, 0xAAAAAAAAAAAAA6C3),
                            make(0xBFEE, 0xCCCCCCCCCCB010DD),
                            {make(0x3FFA, 0xB6DB6DB6DB6C665E), make(0x3FF9, 0xF8E38E38E4928D22),
                             make(0x3FF9, 0xB745D1741FB15458), make(0x3FF9, 0x8E27627FC31E0C15),
                             make(0x3FF8, 0xE4CCCAB15F6C53FB), make(0x3FF8, 0xBD43EEC0A130D62C),
                             make(0x3FF8, 0x9FEC9B2505D12803), make(0x3FF8, 0x8994F84CB3D7C8E9),
                             make(0x3FF7, 0xED9A644B9976EBF2), make(0x3FF7, 0xE0CBAF278FE185AB),
                             make(0x3FF6, 0xEDA04D0965EB32D5), make(0x3FF8, 0xD9B7D893A2485751),
                             make(0xBFF9, 0x95C394CB1B7E3A64), make(0x3FFA, 0xCAD73E22F028F11F),
                             make(0xBFFA, 0xDA62FBBB5A2C344A), make(0x3FFA, 0xA709ABAB5C15445B)}};
// asin x below 2^-7, by range.
constexpr long double kAsinG[4] = {
    make(0x3FFC, 0xAAAAAAAAAAAAAAA8), make(0x3FFB, 0x9999999999A35123),
    make(0x3FFA, 0xB6DB6DA9D2265CFF), make(0x3FF9, 0xF8EAD3BC1D5C897E)};
constexpr long double kAsinH[2] = {make(0x3FFC, 0xAAAAAAAAAAAA8F9B),
                                   make(0x3FFB, 0x99999A24E2BE9F00)};
constexpr long double kAsinI3 = make(0x3FFC, 0xAAAAAAAAAF8AAAAB);

// acosh near 1: b1 = -0.083343505859375 + lo, b2 = 0.0187530517578125 + lo,
// then b3 .. b14; and k1 .. k6 below 1 + 2^-9.
constexpr long double kB1Head = -0.083343505859375L, kB2Head = 0.0187530517578125L;
constexpr long double kB1lo = make(0x3FEE, 0xAAAAAAAAAAAABBE2),
                      kB2lo = make(0xBFEC, 0xCCCCCCCCCCEE51BB);
constexpr long double kB[12] = {make(0xBFF7, 0xB6DB6DB6DB6C967F), make(0x3FF5, 0xF8E38E38E2CCB7CA),
                                make(0xBFF4, 0xB745D17431B06DD9), make(0x3FF3, 0x8E27626F5B60166A),
                                make(0xBFF1, 0xE4CCCB455FF1265E), make(0x3FF0, 0xBD43A3967B917D2D),
                                make(0xBFEF, 0x9FED354B60B23F86), make(0x3FEE, 0x896152B0B2798ECD),
                                make(0xBFEC, 0xEE295C159CA77461), make(0x3FEB, 0xCA8F37D942DDC7F5),
                                make(0xBFEA, 0x982DD8FF30AF193D), make(0x3FE8, 0x91554E2C4D5A887B)};
constexpr long double kK[6] = {make(0xBFFB, 0xAAAAAAAAAAAAAAAB), make(0x3FF9, 0x99999999999991FC),
                               make(0xBFF7, 0xB6DB6DB6DAA3489A), make(0x3FF5, 0xF8E38E2CE9BD3DC5),
                               make(0xBFF4, 0xB7459D8AB016D1DF), make(0x3FF3, 0x8DAF81641FDBBD0C)};

// asinh below 1/2: x^3 as -0.1666259765625 + lo, x^5 as 0.07501220703125 +
// lo, then x^7 .. x^41; and below 2^-7 by range.
constexpr long double kN3lo = make(0xBFF0, 0xAAAAAAAAAAAAA4F4),
                      kN5lo = make(0xBFEE, 0xCCCCCCCCCCDA1199);
constexpr long double kN[18] = {make(0xBFFA, 0xB6DB6DB6DB6D7CDF), make(0x3FF9, 0xF8E38E38E37A660C),
                                make(0xBFF9, 0xB745D1745AB65679), make(0x3FF9, 0x8E276275F0D8B153),
                                make(0xBFF8, 0xE4CCCCC53B2B6DAD), make(0x3FF8, 0xBD43C3590B394CC2),
                                make(0xBFF8, 0x9FEF23ADFCD5B9B2), make(0x3FF8, 0x89777282FB20A5DC),
                                make(0xBFF7, 0xEF9B4CAC46A5D68C), make(0x3FF7, 0xD332BF3BF70C20A7),
                                make(0xBFF7, 0xBBC27127575F33F5), make(0x3FF7, 0xA776D37FA072B97F),
                                make(0xBFF7, 0x93D963226E9D4700), make(0x3FF6, 0xFA949A9EE7D10B83),
                                make(0xBFF6, 0xC050EAC5B7611B9F), make(0x3FF5, 0xF35A46E95BC481A0),
                                make(0xBFF4, 0xDA3C78A1EE10AEEB), make(0x3FF2, 0xC9FD6FAFCA065956)};
constexpr long double kM[4] = {make(0xBFFC, 0xAAAAAAAAAAAAAAA2), make(0x3FFB, 0x9999999999873740),
                               make(0xBFFA, 0xB6DB6DA49D1129BE), make(0x3FF9, 0xF8DB343A637318E8)};
constexpr long double kO[2] = {make(0xBFFC, 0xAAAAAAAAAAAA81F4), make(0x3FFB, 0x999998F9999A2624)};
constexpr long double kP3 = make(0xBFFC, 0xAAAAAAAAA4E81B4F);

// atanh below 1/4: x^3 as 0.333251953125 + lo, x^5 as 0.199951171875 + lo,
// then x^7 .. x^25; and below 2^-7 by range.
constexpr long double kT3Head = 0.333251953125L, kT5Head = 0.199951171875L;
constexpr long double kT3lo = make(0x3FF1, 0xAAAAAAAAAAAAA85D),
                      kT5lo = make(0x3FF0, 0xCCCCCCCCCCD91231);
constexpr long double kT[10] = {make(0x3FFC, 0x924924924923A689), make(0x3FFB, 0xE38E38E38F6F2BD7),
                                make(0x3FFB, 0xBA2E8BA26C10FBD1), make(0x3FFB, 0x9D89D8BE20131B39),
                                make(0x3FFB, 0x888882C89F673CA2), make(0x3FFA, 0xF0F2559E1C27AC5C),
                                make(0x3FFA, 0xD7768B6EF27933B4), make(0x3FFA, 0xC4B4D8B7D8AC035B),
                                make(0x3FFA, 0xA2F3033683474AF2), make(0x3FFA, 0xF19FC1302505C9A7)};
constexpr long double kTG[4] = {make(0x3FFD, 0xAAAAAAAAAAAAAAA6), make(0x3FFC, 0xCCCCCCCCCCDF148A),
                                make(0x3FFC, 0x92492485866528C7), make(0x3FFB, 0xE39580AFC2E762A5)};
constexpr long double kTH[2] = {make(0x3FFD, 0xAAAAAAAAAAAA8164), make(0x3FFC, 0xCCCCCDA8715FE46E)};
constexpr long double kTI3 = make(0x3FFD, 0xAAAAAAAAB112AAAB);

struct Parts {
  long double lead, trail;
};

// An odd series c1 x + c3 x^3 + c5 x^5 + sum a_i x^(2i + first) with the x^3
// and x^5 coefficients as a short head (exact on the exact head of x^3, x^5)
// and a low part; the rest as two Horner chains in x^4.  x = a + b (b may
// be 0); returns the sum as a + (b + the rest).
Parts odd_series(long double a, long double b, long double c3hi, long double c3lo, long double c5hi,
                 long double c5lo, const long double *rest, int n, long double split_k) {
  const long double x = a + b;
  const long double xh = split(x, split_k), xl = x - xh;
  const long double x2h = xh * xh, x2l = xl * (x + xh), x2 = x2h + x2l;
  const long double x3h = x2h * xh, x3 = x2 * x, x3l = x3 - x3h;
  const long double x4 = x2 * x2, x5 = x3 * x2;
  // rest[0] x^7 + rest[1] x^9 + ...: even-indexed ones in one chain, odd in
  // the other, both in x^4.
  long double even = 0, odd = 0;
  for (int i = n - 1; i >= 0; --i) {
    if (i % 2 == 0)
      even = even * x4 + rest[i];
    else
      odd = odd * x4 + rest[i];
  }
  const long double tail = (x5 * x2) * (even + x2 * odd);
  const long double head3 = c3hi * x3h;
  const long double rest35 = (c3hi * x3l + c3lo * x3) + (c5hi + c5lo) * x5;
  const Sum s = two_sum(a, head3);
  return {s.s, ((s.e + b) + rest35) + tail};
}

// The arcsine kernel on w = a + b, |w| <= 1/2.
Parts asin_kernel(long double a, long double b) {
  const long double w = a + b;
  if ((w < 0 ? -w : w) < 0.25L)
    return odd_series(a, b, kW3Head, kShort.w3lo, 0, kShort.a[0], kShort.a + 1, 10, kSplit52);
  return odd_series(a, b, kW3Head, kLong.w3lo, kW5Head, kLong.w5lo, kLong.a, 16, kSplit52);
}

// The root of w = w_hi + w_lo as s_hi + s_lo: s = sqrt(w), s_hi = s split by
// 1.5 2^52 (or s itself), s_lo0 = s - s_hi and s_lo = ((w - s_hi^2 - s_hi
// s_lo0)/s + s_lo0)/2, one Newton step with the square of s_hi exact.
Parts refined_root(long double w_hi, long double w_lo, bool split_head) {
  const long double s = sqrt_ext(w_hi + w_lo);
  const long double sh = split_head ? split(s, kSplit52) : s, sl0 = s - sh;
  const Sum p = two_product(sh, sh);
  const long double residual = (((w_hi - p.s) - p.e) + w_lo) - sh * sl0;
  return {sh, 0.5L * (residual / s + sl0)};
}

// asin of |x| in [1/2, 1) as pi/2 - 2 asin(s): returns 2 asin(s) in parts.
Parts twice_asin_of_root(long double ax) {
  const long double w = 0.5L * (1.0L - ax);  // exact
  const Parts s = refined_root(w, 0, true);
  const Parts t = asin_kernel(s.lead, s.trail);
  return {2.0L * t.lead, 2.0L * t.trail};
}

// head - (lead + trail) + rest, compensated.
long double minus_parts(long double head, long double rest, const Parts &p) {
  const Sum s = two_sum(head, -p.lead);
  return s.s + ((s.e - p.trail) + rest);
}

// asin x for |x| < 1/2 in parts (x = lead + trail exactly where the
// series is short).
Parts small_asin(long double x, int e) {
  if (e >= 0x3FF8) return asin_kernel(x, 0);  // 2^-7 <= |x| < 1/2
  const long double x2 = x * x, x3 = x2 * x;
  if (e >= 0x3FF3)
    return {x, x3 * (kAsinG[0] + x2 * (kAsinG[1] + x2 * (kAsinG[2] + x2 * kAsinG[3])))};
  if (e >= 0x3FED) return {x, x3 * (kAsinH[0] + kAsinH[1] * x2)};
  return {x, kAsinI3 * x3};
}

enum class Arc { cos, sin };

long double arc(long double x, Arc which) {
  const int e = cvn::ext::exponent(x);
  const bool negative = cvn::ext::sign(x);
  const long double tiny = opaque(cvn::ext::kTiny);
  if (e == 0x7FFF) {
    if ((cvn::ext::bits(x).significand << 1) != 0) return x * opaque(1.0L);
    return cvn::ext::invalid();
  }
  const long double ax = negative ? -x : x;
  if (ax == 1.0L) {
    if (which == Arc::sin) return negative ? -(kPiOver2 - tiny) : kPiOver2 - tiny;
    return negative ? kPi - tiny : 0.0L;
  }
  if (ax > 1.0L) return cvn::ext::invalid();
  if (ax >= 0.5L) {
    const Parts t = twice_asin_of_root(ax);
    if (which == Arc::cos) return negative ? minus_parts(kPiHead, kPiRest, t) : t.lead + t.trail;
    const long double r = minus_parts(kPiOver2Head, kPiOver2Rest, t);
    return negative ? -r : r;
  }
  if (e >= 0x3FB4) {  // 2^-75 <= |x| < 1/2
    const Parts s = small_asin(x, e);
    if (which == Arc::sin) return s.lead + s.trail;
    return minus_parts(kPiOver2Head, kPiOver2Rest, s);
  }
  if (which == Arc::cos) return kPiOver2Head + (kPiOver2Rest - x);
  if (x == 0) return x;
  if (e == 0) return x + (negative ? -tiny : tiny) * tiny;
  return (x * 0x1p75L + opaque(x)) * 0x1p-75L;
}

// sqrt(2t) (1 + t P(t)) for 1 < x < 1.25, t = x - 1.
long double acosh_near_one(long double t, bool long_series) {
  const Parts s = refined_root(t + t, 0, false);
  long double series;
  if (long_series) {
    const long double th = split(t, kSplit52), tl = t - th;
    const long double t2h = th * th, t2 = t2h + tl * (t + th);
    long double p = kB[11];
    for (int i = 10; i >= 0; --i) p = p * t + kB[i];  // b3 .. b14
    series = (kB1Head * t + kB2Head * t2h) +
             ((kB1lo * t + kB2lo * t2 + kB2Head * (t2 - t2h)) + (t2 * t) * p);
  } else {
    long double p = kK[5];
    for (int i = 4; i >= 0; --i) p = p * t + kK[i];
    series = t * p;
  }
  const long double s_full = s.lead + s.trail;
  return s.lead + (s.trail + s_full * series);
}

}  // namespace

long double acos_ext(long double x) { return arc(x, Arc::cos); }
long double asin_ext(long double x) { return arc(x, Arc::sin); }

long double acosh_ext(long double x) {
  const int e = cvn::ext::exponent(x);
  if (e == 0x7FFF)
    return cvn::ext::sign(x) && (cvn::ext::bits(x).significand << 1) == 0 ? cvn::ext::invalid()
                                                                          : x * opaque(1.0L);
  if (!(x >= 1.0L)) return cvn::ext::invalid();
  const uint32_t d = cvn::ext::key(x) - 0x3FFF8000u;  // x - 1 in units of 2^-15
  if (d >= 0x2000) {                                  // x >= 1.25
    if (e < 0x4004) {                                 // x < 32
      // x^2 - 1 in two parts: the head's square less 1 is exact.
      const long double xh = to_2m11(x), xl = x - xh;
      const Sum w = two_sum(xh * xh - 1.0L, xl * (x + xh));
      const Parts r = refined_root(w.s, w.e, false);
      const Sum h = two_sum(r.lead, xh);
      return table_log(h.s, h.e + (r.trail + xl));
    }
    if (e < 0x4021) {  // x < 2^34: x + sqrt(x^2 - 1) = 2x - 1/(x + sqrt(x^2 - 1))
      const long double t = x + x, th = split(t, kSplit32);
      long double correction;
      if (e < 0x400A)
        correction = -1.0L / (x + sqrt_ext((x + 1.0L) * (x - 1.0L)));
      else if (e < 0x4011)
        correction = -1.0L / (t - 1.0L / t);
      else
        correction = -1.0L / t;
      return table_log(th, (t - th) + correction);
    }
    // ln x + ln 2.
    const int E = e - 16383;
    const long double m = cvn::ext::scale(x, -E), mh = to_2m11(m);
    return table_log(mh, m - mh, LogSum::ordinary, E + 1);
  }
  if (d >= 0x40) return acosh_near_one(x - 1.0L, true);  // 1 + 2^-9 <= x < 1.25
  if (x == 1.0L) return 0.0L;
  return acosh_near_one(x - 1.0L, false);
}

long double asinh_ext(long double x) {
  const int e = cvn::ext::exponent(x);
  if (e == 0x7FFF) return x;
  const bool negative = cvn::ext::sign(x);
  const long double a = negative ? -x : x;
  if (e >= 0x3FFE) {  // |x| >= 1/2
    long double r;
    if (e < 0x4004) {  // a < 32
      // a^2 + 1 in two parts: 1 plus the head's square is exact.
      const long double ah = to_2m11(a), al = a - ah;
      const Sum w = two_sum(1.0L + ah * ah, al * (a + ah));
      const Parts root = refined_root(w.s, w.e, false);
      const Sum h = two_sum(root.lead, ah);
      r = table_log(h.s, h.e + (root.trail + al), LogSum::asinh_table);
    } else if (e < 0x4025) {  // a < 2^38: a + sqrt(a^2 + 1) = 2a + 1/(a + sqrt(a^2 + 1))
      const long double t = a + a, th = split(t, kSplit32);
      long double correction;
      if (e < 0x400A)
        correction = 1.0L / (a + sqrt_ext(a * a + 1.0L));
      else if (e < 0x4011)
        correction = 1.0L / (t + 1.0L / t);
      else
        correction = 1.0L / t;
      r = table_log(th, (t - th) + correction, LogSum::asinh_table);
    } else {
      const int E = e - 16383;
      const long double m = cvn::ext::scale(a, -E), mh = to_2m11(m);
      r = table_log(mh, m - mh, LogSum::asinh_table, E + 1);
    }
    return negative ? -r : r;
  }
  if (e >= 0x3FF8) {  // 2^-7 <= |x| < 1/2
    const Parts p = odd_series(x, 0, -kW3Head, kN3lo, kW5Head, kN5lo, kN, 18, kSplit53);
    return p.lead + p.trail;
  }
  const long double x2 = x * x, x3 = x2 * x;
  if (e >= 0x3FF3) return x + (x3 * (kM[0] + kM[1] * x2) + (x3 * x2 * x2) * (kM[2] + kM[3] * x2));
  if (e >= 0x3FED) return x + x3 * (kO[0] + kO[1] * x2);
  if (e >= 0x3FB4) return x + kP3 * x3;
  if (x == 0) return x;
  const long double tiny = opaque(cvn::ext::kTiny);
  if (e == 0) return x - (negative ? -tiny : tiny) * tiny;
  return (x * 0x1p75L - opaque(x)) * 0x1p-75L;
}

long double atanh_ext(long double x) {
  const int e = cvn::ext::exponent(x);
  const bool negative = cvn::ext::sign(x);
  if (e == 0x7FFF && (cvn::ext::bits(x).significand << 1) != 0) return x * opaque(1.0L);
  const long double a = negative ? -x : x;
  if (a == 1.0L) return cvn::ext::divide_by_zero(negative);
  if (a > 1.0L) return cvn::ext::invalid();  // and the infinities
  if (e >= 0x3FFD) {                         // 1/4 <= |x| < 1
    // (1 + a)/(1 - a) as hi + lo: both sums exactly in two parts, the
    // reciprocal corrected once.
    const Sum p = two_sum(1.0L, a), m = two_sum(1.0L, -a);
    const long double c = 1.0L / m.s;
    const Sum cm = two_product(c, m.s);
    const long double c_lo = c * (((1.0L - cm.s) - cm.e) - c * m.e);
    const Sum q = two_product(p.s, c);
    const long double r = table_log(q.s, q.e + (p.s * c_lo + p.e * c), LogSum::atanh);
    return negative ? -0.5L * r : 0.5L * r;
  }
  if (e >= 0x3FF8) {  // 2^-7 <= |x| < 1/4
    const Parts p = odd_series(x, 0, kT3Head, kT3lo, kT5Head, kT5lo, kT, 10, kSplit52);
    return p.lead + p.trail;
  }
  const long double x2 = x * x, x3 = x2 * x;
  if (e >= 0x3FF3) return x + x3 * (kTG[0] + x2 * (kTG[1] + x2 * (kTG[2] + x2 * kTG[3])));
  if (e >= 0x3FED) return x + x3 * (kTH[0] + kTH[1] * x2);
  if (e >= 0x3FB4) return x + kTI3 * x3;
  if (x == 0) return x;
  const long double tiny = opaque(cvn::ext::kTiny);
  if (e == 0) return x + (negative ? -tiny : tiny) * tiny;
  return (x * 0x1p75L + opaque(x)) * 0x1p-75L;
}

}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" {

long double *cvn_xel_kernel_AcosExt(long double *r, long double *x) {
  *r = acos_ext(*x);
  return r;
}
long double *cvn_xel_kernel_AsinExt(long double *r, long double *x) {
  *r = asin_ext(*x);
  return r;
}
long double *cvn_xel_kernel_AcoshExt(long double *r, long double *x) {
  *r = acosh_ext(*x);
  return r;
}
long double *cvn_xel_kernel_AsinhExt(long double *r, long double *x) {
  *r = asinh_ext(*x);
  return r;
}
long double *cvn_xel_kernel_zAtanhScalar_aux1(long double *r, long double *x) {
  *r = atanh_ext(*x);
  return r;
}

}  // extern "C"
