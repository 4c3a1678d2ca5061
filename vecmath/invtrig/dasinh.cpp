// Inverse hyperbolic sine, double precision ("vdAsinh").
//
//   asinh(x) = sign(x) ln(1 + W),  W = |x| + (sqrt(1 + x^2) - 1)     |x| < 2^30
//   asinh(x) = sign(x) (ln(|x| 2^-30) + 31 ln 2)                     |x| >= 2^30
// x^2 is carried exactly in two parts; sqrt(1 + x^2) comes from the
// reciprocal-square-root estimate of the head of 1 + x^2 (cut to 12 bits)
// and five terms of the series of (1 - e)^(-1/2), and up to |x| = 2^-9 from
// the series h - h^2/2 + h^3/2, h = x^2/2.  The logarithm of Y = 1 + W (cut
// to 42 fraction bits, its rest carried) takes R = round(1/m') from the
// reciprocal estimate of Y's fraction under the exponent of 2^-10, r =
// R 2^(1013 - E), u = Y r - 1 exactly, and a 513-row table of -ln(R/1024):
// HA with the exponent bias folded in and ln 2 in two parts, the low parts
// of the square root and of W carried to the end, ln(1 + u) of degree 5;
// LA the table of dLn (-ln(R/1024) above R = 724, -ln(R/512) up to it), ln
// 2 in one part, degree 5; EP the same without the cut of 1 + W, degree 3.
// Only infinities and NaNs go to the rare-case routine, which reports
// nothing.
//
// The compatible build's kernels compute in double, one element at a time:
// an odd series below 1/16, ln(1 + |x| + x^2/(1 + sqrt(1 + x^2))) below
// 2^27 (log1p of an argument in two parts, the square, the root and the
// quotient with their errors carried), and ln(f) + (m + 1) ln 2 for |x| =
// 2^m f above; the unit-stride kernel in the caller's rounding and
// flushing.
#include "vecmath/invtrig/dlog_steps.h"
#include "vecmath/trig/dreduce.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint64_t max, small;
  uint64_t root[5];  // 63/256, 35/128, 5/16, 3/8, 1/2
};
constexpr Constants C = {
    0x7FEFFFFFFFFFFFFF, 0x3F60000000000000,
    {0x3FCF800000000000, 0x3FD1800000000000, 0x3FD4000000000000, 0x3FD8000000000000,
     0x3FE0000000000000},
};

// A NaN comes back quiet, an infinity as itself; nothing is reported.
int32_t asinh_rare(const double *x, double *y) {
  const double v = *x;
  *y = (bits(v) & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000 ? v * v : v;
  return XEL_ERRSTATUS_NONE;
}

struct AsinhBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAsinh";
  static int32_t callout(const double *x, double *y) { return asinh_rare(x, y); }
};

#if CVN_XEL_AVX2

struct AsinhLanes : AsinhBase {
  template <Accuracy acc, class L>
  static L lanes(L x, typename L::M &rare) {
    rare = not_le(magnitude(x), k<L>(C.max));  // infinities and NaNs
    const L xs = parked(x, rare, 0.75);
    const L ax = magnitude(xs), half = L(0.5);
    const typename L::M big = ax >= k<L>(kDArgument.large);
    // The square root's steps take 0.75 in the large lanes, whose results
    // they discard, so that no square overflows on the way.
    const L xr = select(big, L(0.75), ax);
    const L x2 = xr * xr, x2lo = fma(xr, xr, -x2);
    // sqrt(1 + x^2) - 1 = T + Tlo, 1 + x^2 in two parts.
    const L s = L(1.0) + x2;
    const RootSteps<L> r = root_steps<C.root>(s, x2lo + (x2 + (L(1.0) - s)));
    const L low = root_rest(r);
    L T = low + (r.a - L(1.0));
    L Tlo = acc == Accuracy::HA ? low + ((r.a - L(1.0)) - T) : L(0.0);
    // The series h - h^2/2 + h^3/2, h = x^2/2, below 2^-9.
    const L h = half * (x2 + x2lo), hh = h * h;
    const L g = half * fma(hh, h, -hh);
    const L Ts = h + g;
    const typename L::M series = ax <= k<L>(C.small);
    T = select(series, Ts, T);
    if (acc == Accuracy::HA) Tlo = select(series, g + (h - Ts), Tlo);
    // W = |x| + T, and ln(1 + W).
    const L W = xr + T;
    const L Wlo = acc == Accuracy::HA ? Tlo + (T + (xr - W)) : L(0.0);
    return flip(log_one_plus_or_twice<acc>(W, Wlo, big, ax), sign_of(xs));
  }
};
using AsinhHA = KernelOf<AsinhLanes, Accuracy::HA>;
using AsinhLA = KernelOf<AsinhLanes, Accuracy::LA>;
using AsinhEP = KernelOf<AsinhLanes, Accuracy::EP>;

#else

// asinh(a) for a finite a >= 0, in double.
double asinh_double(double a) {
  if (a < 0.0625) {
    // a + a^3 (c1 + c2 a^2 + ...), the series' coefficients (-1)^k (2k)! /
    // (4^k (k!)^2 (2k + 1)) to a^21: the rest is below 2^-80 relative.
    double s = a * a, p = 0.0, coefficient = 1.0;
    double terms[10];
    for (int k = 1; k <= 10; ++k) {
      coefficient *= -(2.0 * k - 1.0) / (2.0 * k);
      terms[k - 1] = coefficient / (2.0 * k + 1.0);
    }
    for (int k = 9; k >= 0; --k) p = p * s + terms[k];
    return a + a * (s * p);
  }
  if (a < 0x1p27) {
    // w = a^2/(1 + sqrt(1 + a^2)) <= a in two parts: a^2 = s + sl and 1 +
    // a^2 = t + tl (the product's and the sum's errors exact), the root r +
    // rl with rl = (t + tl - r^2)/(2r), 1 + r = d + dl, and the quotient wh
    // with its remainder from exact products.  Rounded alone, a^2 and the
    // quotient would cost up to a third of an ulp of the result.
    using cvn::xel::trig::product_error;
    auto exact = [](double p, double q, double pq) { return product_error(f64x1(p), f64x1(q), f64x1(pq)).v; };
    const double s = a * a, sl = exact(a, a, s);
    const double t = 1.0 + s, tl = (s < 1.0 ? (1.0 - t) + s : (s - t) + 1.0) + sl;
    const double r = __builtin_sqrt(t), rr = r * r;
    const double rl = (((t - rr) - exact(r, r, rr)) + tl) / (r + r);
    const double d = 1.0 + r, dl = ((r - d) + 1.0) + rl;
    const double wh = s / d, p = wh * d;
    const double wl = ((((s - p) - exact(wh, d, p)) + sl) - wh * dl) / d;
    const double u = a + wh;
    return log1p_two(u, (wh - (u - a)) + wl);
  }
  return ln_twice(a);  // the rest, 1/(4 a^2), is below 2^-56
}

struct AsinhElement : AsinhBase {
  static constexpr const char *strided_name = "vdAsinhI";
  static constexpr bool odd = true;
  static double of(double a) { return asinh_double(a); }
  static f64x1::M flagged(f64x1 x) { return magnitude_above(x, C.max); }
};
using AsinhCompat = ElementKernel<AsinhElement, false>;
using AsinhCompatUnit = ElementKernel<AsinhElement, true>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_dAsinh, AsinhLA, AsinhHA, AsinhEP, AsinhCompatUnit,
                      AsinhCompat)
