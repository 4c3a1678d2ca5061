// The rare-case routines of the single-precision complex exponential: one
// element at a time in double precision, for the elements the vector path
// flags (real part too large, imaginary part above 10000, NaN or infinity).
//
//   exp(x + iy) = e^x cos y + i e^x sin y, each part a double product
// rounded once to float.  e^x from 2^(j/64) and a degree-6 polynomial;
// sin and cos from the table of j pi/32 with the angle's sine and cosine
// split so that the leading sum is rounded once; arguments from 2^17 on
// reduced by pi/4 in three to five parts, from 2^30 on by the bits of 4/pi.
//
// The HA and LA/EP kernels have a chain each under their own names; both
// are this one code.  Every fused step is a rounded product and a rounded
// sum in the compatible build.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/complex_exp/tables.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/simd.h"

namespace cvn::xel::complex_exp {
namespace {

using cvn::simd::mul_add;
using cvn::simd::opaque;

inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
inline double from(uint64_t b) { return std::bit_cast<double>(b); }
inline uint32_t fbits(float x) { return std::bit_cast<uint32_t>(x); }

constexpr double kShift52 = 6755399441055744.0;  // 1.5 2^52

// e^x for a double x.
double exp_d(double x) {
  const uint64_t b = bits(x);
  const int e = (int)((b >> 52) & 0x7FF);
  if (e == 0x7FF) return b == 0xFFF0000000000000 ? 0.0 : x * x;
  if (e <= 0x3CA) return 1.0 + x;
  if (x > from(0x40862E42FEFA39EF)) return opaque(DBL_MAX) * DBL_MAX;
  if (x < from(0xC0874910D52D3051)) {
    const double t = opaque(from(0x0010000000000001));
    return t * t;
  }
  // N = round(x 64/ln 2) = 64 m + j; r = x - N ln2/64 in two parts.
  const double K = opaque(x * from(0x40571547652B82FE)) + kShift52;
  const double N = K - kShift52;
  const uint32_t n = (uint32_t)bits(K);
  const int j = (int)(n & 63);
  const uint32_t m = n >> 6;
  double r = mul_add(-N, from(0x3F862E42FEFA0000), x);
  r = mul_add(-from(0x3D1CF79ABC9E3B3A), N, r);
  double Q = mul_add(r, from(0x3F56C16A1C2A3FFD), from(0x3F8111123AAF20D3));
  Q = mul_add(r, Q, from(0x3FA5555555558FCC));
  Q = mul_add(r, Q, from(0x3FC55555555548F8));
  Q = mul_add(r, Q, 0.5);
  const double p = mul_add(Q * r, r, r);  // e^r - 1
  const explog::Exp2Row &row = explog::exp_callout_row(j);  // the double exponential's rows
  const double y = (p + row.lo) * row.hi;
  if (x >= from(0xC086232BDD7ABCD2)) {
    const uint32_t field = (m + 1023) & 0x7FF;
    if (field > 2046) return ((y + row.hi) * from((uint64_t)(field - 1) << 52)) * 2.0;
    return (y + row.hi) * from((uint64_t)field << 52);
  }
  // A subnormal result, rounded once: the sum is formed 2^60 higher and cut
  // to the bits that survive the scaling down before it.
  const uint32_t field = (m + 1083) & 0x7FF;
  const double S = from((uint64_t)field << 52), down = from(0x3C30000000000000);
  const double a = y * S, bb = row.hi * S;
  if (field <= 50) return (a + bb) * down;
  const double h = a + bb, l = (bb - h) + a;
  const double C = from(0x41F8000000000000);
  const double hc = h * C;
  const double h1 = (h + hc) - hc;
  return h1 * down + (l + (h - h1)) * down;
}

struct DD {
  double hi, lo;
};
inline DD two_sum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// |y| >= 2^17: y = (4k + q) pi/2 + hi + lo, |hi| <= pi/4; returns q.
int32_t reduce(double y, double out[2]) {
  const uint64_t b = bits(y);
  const bool negative = (b >> 63) != 0;
  const double sigma = negative ? -1.0 : 1.0;
  const double ay = from(b & 0x7FFFFFFFFFFFFFFF);
  const int e = (int)((b >> 52) & 0x7FF);
  double hi, lo, N;
  if (e < 0x41D) {
    // N pi/4 steps, N even, by a rounded product with 4/pi.
    const double t = ay * from(0x3FF45F306DC9C883);
    const double f = std::trunc(t);
    N = f + std::fmod(f, 2.0);
    if (e < 0x416) {
      const double Q1 = from(0x3FE921FB54000000), Q2 = from(0x3E010B4612000000),
                   Q3 = from(0xBC2676733C000000), Q4 = from(0x3A61701B839A2520);
      const double h0 = mul_add(-Q1, N, ay);
      const double h1 = h0 - N * Q2, e1 = (h0 - h1) - N * Q2;
      const double h2 = h1 - N * Q3, e2 = (h1 - h2) - N * Q3;
      hi = h2;
      lo = mul_add(-N, Q4, e1 + e2);
    } else {
      const double Q1 = from(0x3FE921FA00000000), Q2 = from(0x3EA5444300000000),
                   Q3 = from(0xBD373DCA00000000), Q4 = from(0xBBF3B39A00000000),
                   Q5 = from(0x3A845C06E0E68948);
      const double h0 = mul_add(-Q1, N, ay);
      const double h1 = h0 - N * Q2, e1 = (h0 - h1) - N * Q2;
      const double h2 = h1 - N * Q3, e2 = (h1 - h2) - N * Q3;
      const double s = e1 + e2;
      const double h3 = h2 + s, e3 = (h2 - h3) + s;
      const double h4 = h3 - N * Q4, e4 = (h3 - h4) - N * Q4;
      hi = h4;
      lo = (e3 + e4) - N * Q5;
    }
    const double H = sigma * hi, L = sigma * lo;
    out[0] = H + L;
    out[1] = (H - out[0]) + L;
  } else {
    // |y| 4/pi from the bits of 4/pi that reach the integer part mod 8:
    // Y = |y| 2^-200 in a head of 26 bits and a tail, each product with an
    // entry of 25 bits exact.
    const double Y = from(b & 0x7FFFFFFFFFFFFFFF) * 0x1p-200;
    const double head = from(bits(Y) & ~uint64_t(0x7FFFFFF)), tail = Y - head;
    const int s = (int)(((int32_t)(e - 1052) * 0x147AE) >> 21);
    double terms[16];
    for (int k = 0; k < 8; ++k) {
      terms[2 * k] = head * four_over_pi(s + 1 + k);
      terms[2 * k + 1] = tail * four_over_pi(s + k);
    }
    DD sum = two_sum(terms[0], terms[1]);
    // Whole turns (multiples of 8 steps) dropped: the bits of weight 8 and
    // above, cut from the head exactly.
    {
      const int E = (int)((bits(sum.hi) >> 52) & 0x7FF) - 1023;
      const int low = 55 - E;  // significand bits below weight 8
      if (low <= 0) {
        sum.hi = 0;
      } else if (low < 53) {
        const double whole = from(bits(sum.hi) & ~((uint64_t(1) << low) - 1));
        sum.hi -= whole;
      }
      sum = two_sum(sum.hi, sum.lo);
    }
    double err = sum.lo;
    double acc = sum.hi;
    for (int k = 2; k < 16; ++k) {
      const DD t = two_sum(acc, terms[k]);
      acc = t.hi;
      err += t.lo;
    }
    DD total = two_sum(acc, err);
    // The count of pi/4 steps and the fraction, made even and [-1, 1).
    double f = std::floor(total.hi);
    DD frac = two_sum(total.hi - f, total.lo);
    if (frac.hi < 0) {
      f -= 1;
      frac = two_sum(frac.hi + 1.0, frac.lo);
    } else if (frac.hi >= 1) {
      f += 1;
      frac = two_sum(frac.hi - 1.0, frac.lo);
    }
    if (std::fmod(f, 2.0) != 0) {
      f += 1;
      frac = two_sum(frac.hi - 1.0, frac.lo);
    }
    N = std::fmod(f, 8.0);
    // Times pi/4 = P1 + P2, P1 of 25 bits and the head of the fraction of 27.
    const double P1 = from(0x3FE921FB40000000), P2 = from(0x3E64442D18469899);
    const double C = 100663296.0;
    const double ah = (frac.hi + C) - C, al = (frac.hi - ah) + frac.lo;
    const double P = ah * P1;
    const double t = ah * P2 + al * (P1 + P2);
    const double h = P + t;
    out[0] = sigma * h;
    out[1] = sigma * ((P - h) + t);
  }
  const int64_t quarters = (int64_t)std::fmod(N, 8.0) / 2;
  return (int32_t)((negative ? -quarters : quarters) & 3);
}

// sin y and cos y of a double y.
void sincos_d(double y, double *sine, double *cosine) {
  const uint64_t b = bits(y);
  const int e = (int)((b >> 52) & 0x7FF);
  if (e == 0x7FF) {
    const double v = (b << 1) == 0xFFE0000000000000 ? y * opaque(0.0) : y * y;
    *sine = *cosine = v;
    return;
  }
  if (e < 0x303) {
    if ((b << 1) == 0) {
      *sine = y, *cosine = 1.0;
    } else {
      // y itself, with inexact raised.
      *sine = mul_add(opaque(0x1p55), y, -y) * 0x1p-55;
      *cosine = 1.0 - std::fabs(y);
    }
    return;
  }
  double x = y, x_lo = 0;
  int32_t q = 0;
  if (e >= 0x410) {
    double out[2];
    q = reduce(y, out);
    x = out[0], x_lo = out[1];
  }
  // x = N pi/32 + r + r_lo, pi/32 in three parts.
  const double k = mul_add(x, from(0x40245F306DC9C883), kShift52);
  const double N = k - kShift52;
  const uint32_t i = (uint32_t)bits(k);
  const double P1 = from(0x3FB921FB54400000), P2 = from(0x3D90B4611A600000),
               P3 = from(0x3B63198A2E037073);
  const double r0 = mul_add(-P1, N, x);
  const double t = N * P2;
  const double r = r0 - t;
  const double r_lo = mul_add(-N, P3, (r0 - r) - t) + x_lo;
  const double u = r * r;
  double ps = mul_add(u, from(0x3EC71DE3A556C734), from(0xBF2A01A01A01A01A));
  ps = mul_add(u, ps, from(0x3F81111111111111));
  ps = mul_add(u, ps, from(0xBFC5555555555555));
  double pc = mul_add(u, from(0x3EFA01A01A01A01A), from(0xBF56C16C16C16C17));
  pc = mul_add(u, pc, from(0x3FA5555555555555));
  pc = mul_add(u, pc, -0.5);
  const double sp = (ps * u) * r, cp = pc * u;  // sin r - r, cos r - 1
  // sin(a + r) for the table angle a of a row, the leading sum SH + r C
  // rounded once.
  const auto at = [&](int j) {
    const SinCosRow &w = sincos_row(j);
    const double C = w.A + w.B;
    const double rB = r * w.B, rA = r * w.A;
    const double g = rB + w.SH, H = rA + g;
    const double e1 = rB + (w.SH - g), e2 = rA + (g - H);
    const double L =
        mul_add(w.SH, cp, mul_add(sp, C, (mul_add(C - r * w.SH, r_lo, w.SL) + e1) + e2));
    return H + L;
  };
  *sine = at((int)((i + 16 * (uint32_t)q) & 63));
  *cosine = at((int)((i + 16 * (uint32_t)q + 16) & 63));
}

enum Kind { zero, finite, infinite, nan };
inline Kind kind(float v) {
  const uint32_t b = fbits(v) & 0x7FFFFFFF;
  return b == 0 ? zero : b < 0x7F800000 ? finite : b == 0x7F800000 ? infinite : nan;
}

cvn_xel_complex8 scalar(float x, float y) {
  const Kind kx = kind(x), ky = kind(y);
  cvn_xel_complex8 r;
  if (ky == zero) {
    r = {(float)exp_d(x), y};
  } else if (ky == finite) {
    double s, c;
    sincos_d(y, &s, &c);
    if (kx == finite && ((fbits(x) >> 23) & 0xFF) >= 136) {
      // |x| >= 512: e^x beyond every float, W = +Inf or +0 by a square.
      const double V = opaque(scale((int)(fbits(x) >> 31)));
      const double W = V * V;
      r = {(float)(W * c), (float)(W * s)};
    } else {
      const double E = exp_d(x);  // 1, +Inf, +0 or NaN for x = 0, +-Inf or NaN
      r = {(float)(E * c), (float)(E * s)};
    }
  } else if (kx == zero || kx == finite) {
    const float v = opaque(0.0f) * y;  // the default NaN, or y's
    r = {v, v};
  } else if (kx == nan) {
    const float xx = opaque(x) * x;
    r = {xx, xx * x};
  } else if ((fbits(x) >> 31) == 0) {  // +Inf
    r = {x, opaque(y) - y};
  } else {  // -Inf
    r = {0.0f, fbits(y) == 0xFF800000 ? -0.0f : 0.0f};
  }
  const auto subnormal = [](float v) {
    const uint32_t w = fbits(v) & 0x7FFFFFFF;
    return w != 0 && w < 0x00800000;
  };
  if (subnormal(r.real) || subnormal(r.imag)) {
    const double t = opaque(0x1p-1022) * 0x1p-1022;
    __asm__ volatile("" : : "x"(t));
  }
  return r;
}

int32_t callout(const float in[2], float out[2]) {
  // Signalling NaNs quieted, and subnormals flushed in the flushing mode.
  const float one = opaque(1.0f);
  const float x = in[0] * one, y = in[1] * one;
  const cvn_xel_complex8 r = scalar(x, y);
  out[0] = r.real, out[1] = r.imag;
  const bool finite_nonzero = kind(x) == finite && kind(y) == finite;
  const bool infinite_part = kind(r.real) == infinite || kind(r.imag) == infinite;
  return finite_nonzero && infinite_part ? XEL_ERRSTATUS_OVERFLOW : XEL_ERRSTATUS_NONE;
}

}  // namespace
}  // namespace cvn::xel::complex_exp

using namespace cvn::xel::complex_exp;

extern "C" {

// The HA and LA/EP kernels' chain: one set of routines.
CVN_XEL_CHAIN_ROUTINE(int32_t, cvn_xel_kernel_cExp, callout, (const float in[2], float out[2]),
                      { return callout(in, out); })
CVN_XEL_CHAIN_ROUTINE(cvn_xel_complex8, cvn_xel_kernel_cExp, scalar, (cvn_xel_complex8 z),
                      { return scalar(z.real, z.imag); })
CVN_XEL_CHAIN_ROUTINE(double, cvn_xel_kernel_cExp, exp, (double x), { return exp_d(x); })
CVN_XEL_CHAIN_ROUTINE(void, cvn_xel_kernel_cExp, sincos, (double y, double *sine, double *cosine),
                      { sincos_d(y, sine, cosine); })
CVN_XEL_CHAIN_ROUTINE(int32_t, cvn_xel_kernel_cExp, reduce, (double y, double out[2]),
                      { return reduce(y, out); })

}  // extern "C"
