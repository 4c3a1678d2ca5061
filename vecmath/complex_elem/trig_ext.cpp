// Sine, cosine and tangent of x87 extended values, and the reduction of
// huge arguments modulo pi/4.
//
// Small |x| by short odd and even series.  Otherwise x = j pi/4 + r with j
// even and |r| <= pi/4: the product of j with pi/4 in pieces short enough to
// be exact is taken from |x| with every rounding error kept, so r is known
// to far beyond the format even next to a multiple of pi/4; from 2^30 on,
// |x| 4/pi is formed from 31-bit pieces of 4/pi (trig_reduce_ext).  Then
//   sin r = r + r P(r^2),  cos r = 1 + Q(r^2),
// whose leading coefficients are short so that they multiply the head of
// r^2 exactly, and the quadrant j/2 picks and signs the two.  The tangent
// reduces the same way and adds the angle k pi/64 nearest to r by the
// addition theorem with its tabled tan, -cot and tan + cot.
#include <bit>
#include <cstdint>

#include "vecmath/complex_elem/ext_real.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/complex_elem/tables.h"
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

constexpr long double kSplit52 = 0x1.8p52L, kSplit53 = 0x1.8p53L;

// Series of sin and cos for |x| < 2^-5, by range.
struct SmallTrig {
  long double s1, c1;              // |x| < 2^-19
  long double s1b, s2b, c1b, c2b;  // |x| < 2^-11
  long double S[4], C[4];          // |x| < 2^-5
};
constexpr SmallTrig kSmall = {
    make(0xBFFC, 0xAAAAAAAAAA884444),
    make(0xBFFD, 0xFFFFFFFFFFAA0000),
    make(0xBFFC, 0xAAAAAAAAAAAAA8CA),
    make(0x3FF8, 0x88888874E04E0633),
    make(0xBFFD, 0xFFFFFFFFFFFFF96F),
    make(0x3FFA, 0xAAAAAA884444473E),
    {make(0xBFFC, 0xAAAAAAAAAAAAAAAA), make(0x3FF8, 0x88888888888830E6),
     make(0xBFF2, 0xD00D00CF1CE4A850), make(0x3FEC, 0xB8EE0E12BDEADA13)},
    {make(0xBFFD, 0xFFFFFFFFFFFFFFFF), make(0x3FFA, 0xAAAAAAAAAAA9B9AD),
     make(0xBFF5, 0xB60B60B4C13A3733), make(0x3FEF, 0xD00B8C0F465D9116)},
};

// The core polynomials on |r| <= pi/4: P(z) = (A1 + A1r) z + (A2 + A2r) z^2 +
// S3 z^3 + ... + S9 z^9 and Q(z) = (B1 + eps) z + (B2 + B2r) z^2 + C3 z^3 +
// ... + C9 z^9; A1, A2, B1, B2 have at most 11 bits.
struct Core {
  long double A1, A2, B1, B2;
  long double A1r, A2r, eps, B2r;
  long double S[7];  // S3 .. S9
  long double C[7];  // C3 .. C9
};
constexpr Core kCore = {
    -0.1666259765625L,
    0.00830078125L,
    -0.5L,
    0.041015625L,
    make(0xBFF0, 0xAAAAAAAAAAAAAAAB),
    make(0x3FF0, 0x8888888888888884),
    make(0x3FB2, 0xABEC40714050C9AF),
    make(0x3FF4, 0xAAAAAAAAAAAAAAA5),
    {make(0xBFF2, 0xD00D00D00D00CFFB), make(0x3FEC, 0xB8EF1D2AB6397771),
     make(0xBFE5, 0xD7322B3FA9C82DF0), make(0x3FDE, 0xB092309CA8E0B798),
     make(0xBFD6, 0xD73F9DF8B7A1CEF7), make(0x3FCE, 0xCA949FED3A4F8A69),
     make(0xBFC6, 0x967BC63B3FE9053C)},
    {make(0xBFF5, 0xB60B60B60B60B5DD), make(0x3FEF, 0xD00D00D00D006EDC),
     make(0xBFE9, 0x93F27DBBC47E5D08), make(0x3FE2, 0x8F76C77EFC0FC2CA),
     make(0xBFDA, 0xC9CBA3A10E36FE20), make(0x3FD2, 0xD73D83472C35360A),
     make(0xBFCA, 0xB28DFB9BA5869F05)},
};

constexpr double dbl(uint64_t b) { return std::bit_cast<double>(b); }

// 4/pi as a double; pi/4 in three pieces below 2^17 and in five from there
// to 2^30 (the leading ones short enough that j times them is exact).
constexpr double kFourOverPi = dbl(0x3FF45F306DC9C883);
constexpr double kPi4Three[3] = {dbl(0x3FE921FB54442D00), dbl(0x3CE8469898CC5180),
                                 dbl(0xB9DFC8F8CBB5BF6C)};
constexpr double kPi4Five[5] = {dbl(0x3FE921FB54400000), dbl(0x3DC0B4611A600000),
                                dbl(0x3B93198A2E000000), dbl(0x396B839A25200000),
                                dbl(0x37027044533E63A0)};
// pi/4 in two pieces for the huge reduction.
constexpr double kPi4Two[2] = {dbl(0x3FE921FB54400000), dbl(0x3DC0B4611A626331)};

// The tangent's series and its step pi/64 (in two pieces).
struct Tangent {
  long double a1, b1, b2;
  long double c[4];  // |v| < 2^-10
  long double d[6];  // tan
  long double f[6];  // cot
  long double sixty_four_over_pi;
};
constexpr Tangent kTan = {
    make(0x3FFD, 0xAAAAAAAAAB333444),
    make(0x3FFD, 0xAAAAAAAAAAAAA736),
    make(0x3FFC, 0x888888BFCC6B5D1A),
    {make(0x3FFD, 0xAAAAAAAAAAAAAAAB), make(0x3FFC, 0x8888888888888889),
     make(0x3FFA, 0xDD0DD0DD0DA37AD5), make(0x3FF9, 0xB327AD54E4AE415D)},
    {make(0x3FFD, 0xAAAAAAAAAAAAAAAB), make(0x3FFC, 0x88888888888889BC),
     make(0x3FFA, 0xDD0DD0DD0D75E827), make(0x3FF9, 0xB327A4464A5BED85),
     make(0x3FF8, 0x9136FBF9450380C3), make(0x3FF6, 0xEC1ACDFA377C81F7)},
    {make(0x3FFD, 0xAAAAAAAAAAAAAAAB), make(0x3FF9, 0xB60B60B60B60B60C),
     make(0x3FF6, 0x8AB355E008AAFD63), make(0x3FF2, 0xDDEBBC99BFAA9234),
     make(0x3FEF, 0xB35477029EF47093), make(0x3FEC, 0x915B6CEADEC1E375)},
    make(0x4003, 0xA2F9836E4E44152A),
};
constexpr double kPi64[2] = {dbl(0x3FA921FB54400000), dbl(0x3D80B4611A626331)};

// x for |x| < 2^-75 with the inexact flag: (2^75 x - x) 2^-75 (and the
// tangent's and hyperbolic sine's + x twin) is x under rounding to nearest.
long double tiny_odd(long double x) { return (x * 0x1p75L - opaque(x)) * 0x1p-75L; }
// 1 with the inexact flag.
long double one_inexact() { return 1.0L - opaque(cvn::ext::kTiny); }

// The integer part of a non-negative value below 2^64.
uint64_t integer_part(long double v) {
  const int e = cvn::ext::exponent(v) - 16383;
  if (e < 0) return 0;
  return cvn::ext::bits(v).significand >> (63 - e);
}

// |x| = j pi/4 + r + c, j even (j/2 mod 4 the quadrant), with q1 = q + 1 for
// q = floor(|x| 4/pi), so that j is q1 rounded down to even; |x| >= 2^-5,
// finite.
struct Reduction {
  uint32_t q1;
  long double r, c;
};

Reduction reduce(long double ax) {
  if (cvn::ext::exponent(ax) >= 0x401D) {
    const Reduced red = trig_reduce_ext(ax);
    return {red.q + 1, red.hi, red.lo};
  }
  const long double y = ax * (long double)kFourOverPi;
  if (y < 1) return {1, ax, 0};
  const uint32_t q = (uint32_t)integer_part(y);
  const long double j = (long double)((q + 1) & ~1u);
  // j times the first piece is exact, and so is |x| minus it (both are
  // multiples of the finer grid, and the difference is below 1).
  const bool three = cvn::ext::exponent(ax) < 0x4010;
  const double *pieces = three ? kPi4Three : kPi4Five;
  long double r = ax - j * (long double)pieces[0], c = 0;
  for (int k = 1; k < (three ? 3 : 5); ++k) {
    const Sum s = two_sum(r, -(j * (long double)pieces[k]));
    r = s.s;
    c += s.e;
  }
  return {q + 1, r, c};
}

struct Parts {
  long double lead, trail;
};
long double signed_sum(const Parts &p, bool negative) {
  return negative ? (-p.lead) + (-p.trail) : p.lead + p.trail;
}

// sin r and cos r of r = rh + rl + rc, rh a multiple of 2^-11, rc a small
// correction kept apart so that a tiny r is not rounded before its sine is
// formed.  The short coefficients times rh^2 and rh^4 are exact, so the heads
// Ph and Qh (P and Q to multiples of 2^-10) make rh + rh Ph and 1 + Qh exact.
void core(long double rh, long double rl, long double rc, Parts &sin_r, Parts &cos_r) {
  const Core &k = kCore;
  const long double rl_full = rl + rc, r = rh + rl_full;
  const long double zh = rh * rh, dz = rl_full * (rh + r);  // z - rh^2
  const long double z = zh + dz, dz2 = dz * (z + zh);       // z^2 - rh^4
  long double ps = k.S[6], qs = k.C[6];
  for (int i = 5; i >= 0; --i) {
    ps = ps * z + k.S[i];
    qs = qs * z + k.C[i];
  }
  const long double p_exact = k.A1 * zh + k.A2 * (zh * zh);
  const long double p_tail = (k.A1 * dz + k.A2 * dz2) + z * (k.A1r + z * (k.A2r + z * ps));
  const long double ph = (p_exact + kSplit53) - kSplit53;
  const long double pl = (p_exact - ph) + p_tail;
  const long double q_exact = k.B1 * zh + k.B2 * (zh * zh);
  const long double q_tail = (k.B1 * dz + k.B2 * dz2) + z * (k.eps + z * (k.B2r + z * qs));
  const long double qh = (q_exact + kSplit53) - kSplit53;
  const long double ql = (q_exact - qh) + q_tail;
  // rh + rh Ph and rl are exact, and rl may be as large as the sum: their
  // sum is kept in two parts.
  const Sum lead = two_sum(rh + rh * ph, rl);
  sin_r = {lead.s, lead.e + ((rc + rl_full * ph) + r * pl)};
  cos_r = {1.0L + qh, ql};
}

SinCos small_sin_cos(long double x, int e) {
  const SmallTrig &k = kSmall;
  const long double x2 = x * x;
  if (e < 0x3FEC) return {x + k.s1 * (x2 * x), 1.0L + k.c1 * x2};
  if (e < 0x3FF4) return {x + (x2 * x) * (k.s1b + k.s2b * x2), 1.0L + x2 * (k.c1b + k.c2b * x2)};
  return {x + (x2 * x) * (k.S[0] + x2 * (k.S[1] + x2 * (k.S[2] + x2 * k.S[3]))),
          1.0L + x2 * (k.C[0] + x2 * (k.C[1] + x2 * (k.C[2] + x2 * k.C[3])))};
}

SinCos sin_cos(long double x, bool underflow_for_denormal) {
  const int e = cvn::ext::exponent(x);
  if (e == 0) {
    if (x == 0) return {x, 1.0L};
    if (underflow_for_denormal) cvn::ext::raise_underflow();
    return {tiny_odd(x), one_inexact()};
  }
  if (e < 0x3FB4) return {tiny_odd(x), one_inexact()};
  if (e < 0x3FFA) return small_sin_cos(x, e);
  if (e == 0x7FFF) {
    if (cvn::ext::bits(x).significand << 1 == 0) {  // an infinity: the default NaN
      const long double nan = opaque(__builtin_inf()) * 0.0;
      return {nan, nan};
    }
    const long double nan = x * opaque(1.0L);
    return {nan, nan};
  }
  const Reduction red = reduce(x < 0 ? -x : x);
  const long double full = red.r + red.c;
  const long double rh = (full + kSplit52) - kSplit52;
  Parts s, c;
  core(rh, red.r - rh, red.c, s, c);  // red.r - rh is exact
  const bool swap = (red.q1 >> 1) & 1;
  const bool neg_sin = (((red.q1 >> 2) & 1) != 0) != cvn::ext::sign(x);
  const bool neg_cos = ((red.q1 + 2) >> 2) & 1;
  return {signed_sum(swap ? c : s, neg_sin), signed_sum(swap ? s : c, neg_cos)};
}

// 1/(h + l) as a head and a correction (one step of Newton's method with the
// exact residual).
Parts reciprocal(long double h, long double l) {
  const long double q = 1.0L / (h + l);
  const Sum p = two_product(q, h);
  const long double residual = ((1.0L - p.s) - p.e) - q * l;
  return {q, q * residual};
}

// tan s or -cot s of s = sr + sc (sc small), |s| <= pi/4 (slightly more
// after a huge reduction).
long double tan_reduced(long double sr, long double sc, bool cot) {
  const Tangent &k = kTan;
  const long double s = sr + sc;
  const long double scaled = (s < 0 ? -s : s) * k.sixty_four_over_pi;
  if (scaled < 1) {
    const long double s2 = s * s;
    if (!cot) {
      long double p = k.d[5];
      for (int i = 4; i >= 0; --i) p = p * s2 + k.d[i];
      return sr + (sc + s * (s2 * p));
    }
    long double p = k.f[5];
    for (int i = 4; i >= 0; --i) p = p * s2 + k.f[i];
    const Parts inv = reciprocal(sr, sc);
    return -inv.lead + (s * p - inv.trail);
  }
  // s = a + u, a = k pi/64: tan(a + u) from tan a, -cot a, tan a + cot a and
  // t = tan u.  sr less k pi/64's head is exact (both lie on the grid of sr,
  // and the difference is below pi/128).
  const int m = (int)integer_part(scaled);
  const int kk = s < 0 ? -m : m;
  const long double uh = sr - kk * (long double)kPi64[0];
  const long double ul = sc - kk * (long double)kPi64[1];
  const long double u = uh + ul, u2 = u * u;
  long double p = k.d[5];
  for (int i = 4; i >= 0; --i) p = p * u2 + k.d[i];
  const long double th = uh, tl = ul + u * (u2 * p);  // tan u = th + tl
  const Pair &T = tan_row(kk), &C = neg_cot_row(kk), &B = tan_plus_cot_row(kk);
  // m even: tan(a + u) = tan a + B t / (cot a - t)
  // m odd: -cot(a + u) = -cot a + B t / (tan a + t)
  const long double dh = cot ? T.hi : -C.hi, dl = cot ? T.lo : -C.lo;
  const Sum d = two_sum(dh, cot ? th : -th);
  const long double d_lo = d.e + (dl + (cot ? tl : -tl));
  const Parts inv = reciprocal(d.s, d_lo);
  const Sum n = two_product((long double)B.hi, th);
  const long double n_lo = n.e + ((long double)B.hi * tl + (long double)B.lo * (th + tl));
  const Sum f = two_product(n.s, inv.lead);
  const long double f_lo = f.e + (n.s * inv.trail + n_lo * inv.lead);
  const Pair &R = cot ? C : T;
  const Sum r = two_sum((long double)R.hi, f.s);
  return r.s + ((r.e + (long double)R.lo) + f_lo);
}

}  // namespace

SinCos sin_cos_ext(long double x) { return sin_cos(x, true); }
long double sin_ext(long double x) { return sin_cos(x, true).sin; }
long double cos_ext(long double x) { return sin_cos(x, false).cos; }

Reduced trig_reduce_ext(long double v) {
  const long double vs = (v < 0 ? -v : v) * 0x1p-217L;
  const long double xh = cvn::ext::clear_low(vs, 32), xl = vs - xh;
  const int d = cvn::ext::exponent(v) - 0x4021;
  int i = d / 31;  // toward zero
  const int rho = d - 31 * i;
  // The sum of the products, kept as s + c + c2: each addition's error goes
  // to c exactly, and c's own rounding errors to c2.
  long double s = 0, c = 0, c2 = 0;
  auto add = [&](long double t) {
    const Sum a = two_sum(s, t);
    const Sum b = two_sum(c, a.e);
    s = a.s;
    c = b.s;
    c2 += b.e;
  };
  if (rho >= 17) {
    // The two largest products less their multiple of 2^24 ulps, a multiple
    // of 8 that does not change the octant.
    const Sum S = two_sum(pi4_piece(i) * xl, pi4_piece(i + 1) * xh);
    const long double W = cvn::ext::clear_low(S.s + S.e, 24);
    s = S.s - W;
    add(S.e);  // up to a few units: it counts for the octant
    ++i;
  }
  // Products before these are multiples of 8.
  add(pi4_piece(i) * xl);
  add(pi4_piece(i + 1) * xh);
  add(pi4_piece(i + 1) * xl);
  add(pi4_piece(i + 2) * xh);
  const uint64_t I = integer_part(s);
  s -= (long double)I;  // exact, and so is taking 1 from what remains
  if (I & 1) s -= 1.0L;
  for (int k = 2; k <= 6; ++k) {
    add(pi4_piece(i + k) * xl);
    add(pi4_piece(i + k + 1) * xh);
  }
  const Sum F = two_sum(s, c);
  const long double f_lo = F.e + c2;
  // F pi/4: the head of F times the first piece of pi/4 is exact.
  const long double fa = cvn::ext::clear_low(F.s, 32), fb = F.s - fa;
  const long double pa = kPi4Two[0], pb = kPi4Two[1];
  const Sum r = two_sum(fa * pa, fb * pa + (F.s * pb + f_lo * (pa + pb)));
  const long double hi = (r.s + 6144.0L) - 6144.0L;
  return {(uint32_t)I, (double)hi, (double)((r.s - hi) + r.e)};
}

long double tan_ext(long double v) {
  const Tangent &k = kTan;
  const int e = cvn::ext::exponent(v);
  if (e == 0) {
    if (v == 0) return v;
    cvn::ext::raise_underflow();
    return (v + v * 0x1p75L) * 0x1p-75L;
  }
  if (e < 0x3FB4) return (opaque(v) + v * 0x1p75L) * 0x1p-75L;
  const long double v2 = v * v;
  if (e < 0x3FEC) return v + (v2 * v) * k.a1;
  if (e < 0x3FF3) return v + (v2 * v) * (k.b1 + k.b2 * v2);
  if (e < 0x3FF5) {
    const long double v4 = v2 * v2;
    return v + v * ((k.c[3] * v4 + k.c[1]) * v4 + (k.c[2] * v4 + k.c[0]) * v2);
  }
  if (e == 0x7FFF) {
    if (cvn::ext::bits(v).significand << 1 == 0) return cvn::ext::invalid();
    return v * opaque(1.0L);
  }
  const Reduction red = reduce(v < 0 ? -v : v);
  return v < 0 ? tan_reduced(-red.r, -red.c, (red.q1 >> 1) & 1)
               : tan_reduced(red.r, red.c, (red.q1 >> 1) & 1);
}

}  // namespace cvn::xel::complex_elem

using namespace cvn::xel::complex_elem;

extern "C" {

void cvn_xel_kernel_SinCosExt(long double *x, long double *sin, long double *cos) {
  const SinCos sc = sin_cos_ext(*x);
  *sin = sc.sin;
  *cos = sc.cos;
}
long double *cvn_xel_kernel_SinExt(long double *r, long double *x) {
  *r = sin_ext(*x);
  return r;
}
long double *cvn_xel_kernel_CosExt(long double *r, long double *x) {
  *r = cos_ext(*x);
  return r;
}
uint32_t cvn_xel_kernel_TrigReduceExt(long double *v, int32_t, double *r) {
  const Reduced red = trig_reduce_ext(*v);
  r[0] = red.hi;
  r[1] = red.lo;
  return red.q;
}
long double *cvn_xel_kernel_zTanhScalar_trig(long double *r, long double *x) {
  *r = tan_ext(*x);
  return r;
}

// The complex exponential kernels' rare-case chains call these under their
// own names.
void cvn_xel_kernel_zExp_LA_EP_sincos(long double *x, long double *sin, long double *cos)
    __attribute__((alias("cvn_xel_kernel_SinCosExt")));
void cvn_xel_kernel_zExpI_HA_sincos(long double *x, long double *sin, long double *cos)
    __attribute__((alias("cvn_xel_kernel_SinCosExt")));
uint32_t cvn_xel_kernel_zExp_LA_EP_reduce(long double *v, int32_t unused, double *r)
    __attribute__((alias("cvn_xel_kernel_TrigReduceExt")));
uint32_t cvn_xel_kernel_zExpI_HA_reduce(long double *v, int32_t unused, double *r)
    __attribute__((alias("cvn_xel_kernel_TrigReduceExt")));

}  // extern "C"
