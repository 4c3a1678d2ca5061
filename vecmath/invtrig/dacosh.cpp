// Inverse hyperbolic cosine, double precision ("vdAcosh").
//
//   acosh(x) = ln(1 + u),  u = (x - 1) + sqrt(x^2 - 1)        1 < x < 2^30
//   acosh(x) = ln(x 2^-30) + 31 ln 2                          x >= 2^30
// The square root from the reciprocal-square-root estimate of the head of x^2
// - 1 (cut to 12 bits) and the series of (1 - e)^(-1/2): two terms in EP,
// five in LA and HA, which also carries x^2 - 1 and u in two parts.  The
// logarithm of 1 + u (its head cut to 42 fraction bits in LA and HA) by the
// steps of dlog_steps.h, ln(1 + R) of degree 3 (EP) or 5, LA as well as HA
// carrying the part of R that its sum lost.
// x = 1, x < 1 (the zeros, -Inf), +Inf and NaNs go to the rare-case routine:
// +0, the default NaN with status 1 (domain), +Inf, the NaN quieted.
//
// The compatible build's kernels compute in double, one element at a time:
// ln(1 + d + sqrt(2d + d^2)), d = x - 1, below 2^27 (the radicand, its root
// and the sum in two parts, log1p of the head with the rest beside it) and
// ln(2x) above; the unit-stride kernel in the caller's rounding and
// flushing.
#include "vecmath/invtrig/dlog_steps.h"
#include "vecmath/trig/dreduce.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint64_t max, one;
  uint64_t g[5];   // g4 .. g0 of (1 - e)^(-1/2) - 1 = e (g0 + g1 e + ...)
  uint64_t ep[2];  // 3/8, 1/2: EP's two terms
};
constexpr Constants C = {
    0x7FEFFFFFFFFFFFFF, 0x3FF0000000000000,
    {0x3FCF800025DE102F, 0x3FD1800013D9D428, 0x3FD3FFFFFFFFFFFA, 0x3FD7FFFFFFFFFFFA,
     0x3FE0000000000000},
    {0x3FD8000000000000, 0x3FE0000000000000},
};

int32_t acosh_rare(const double *x, double *y) {
  const double v = *x;
  const uint64_t b = bits(v);
  if ((b & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000) {
    *y = v * v;
  } else if (b == 0x3FF0000000000000) {
    *y = 0.0;
  } else if (b == 0x7FF0000000000000) {
    *y = v;
  } else {
    *y = opaque(__builtin_inf()) * opaque(0.0);
    return XEL_ERRSTATUS_DOMAIN;
  }
  return XEL_ERRSTATUS_NONE;
}

struct AcoshBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAcosh";
  static constexpr double fill = 2.5;
  static int32_t callout(const double *x, double *y) { return acosh_rare(x, y); }
};

#if CVN_XEL_AVX2

struct AcoshLanes : AcoshBase {
  template <Accuracy acc, class L>
  static L lanes(L x, typename L::M &rare) {
    const L one = k<L>(C.one);
    rare = ~((x > one) & (x <= k<L>(C.max)));
    const L xs = parked(x, rare, 2.5);
    const typename L::M large = xs >= k<L>(kDArgument.large);
    // The square root's steps take 2.5 in the large lanes, whose results they
    // discard, so that no square overflows on the way.
    const L xr = select(large, L(2.5), xs);
    const L d = xr - one;
    // x^2 - 1 as t + tl (tl = 0 but in HA).
    L t, tl = L(0.0);
    if constexpr (acc == Accuracy::HA) {
      const L p = xr * xr;
      t = p - one;
      const L eps = fma(xr, xr, -p);
      tl = eps - (one + (t - p));
    } else {
      t = fma(xr, xr, -one);
    }
    RootSteps<L> r;
    if constexpr (acc == Accuracy::EP)
      r = root_steps<C.ep>(t, tl);
    else
      r = root_steps<C.g>(t, tl);
    // u = d + sqrt(x^2 - 1) (and its low part in HA), then ln(1 + u).
    L u, u_lo = L(0.0);
    if constexpr (acc == Accuracy::HA) {
      const L v = d + r.a;
      const L corr = root_rest(r);
      u = corr + v;
      u_lo = corr + (v - u);
    } else {
      const L s0 = r.a + r.b;
      u = d + fma(s0, r.g, s0);
    }
    return log_one_plus_or_twice<acc, LogOptions{.la_carry = true, .small_w = false}>(u, u_lo, large, xs);
  }
};
using AcoshHA = KernelOf<AcoshLanes, Accuracy::HA>;
using AcoshLA = KernelOf<AcoshLanes, Accuracy::LA>;
using AcoshEP = KernelOf<AcoshLanes, Accuracy::EP, 32>;

#else

// acosh(x) for 1 < x <= DBL_MAX, in double.
double acosh_double(double x) {
  if (x < 0x1p27) {
    // d = x - 1 exact, x^2 - 1 = 2d + d^2 = t + tl (the sum's and the
    // square's errors exact), its square root s + sl with sl = (t + tl -
    // s^2)/(2s), and u = d + s with the parts that the sums lost.
    using cvn::xel::trig::product_error;
    const double d = x - 1.0, dd = d * d, t = (d + d) + dd;
    const double tl = (dd - (t - (d + d))) + product_error(f64x1(d), f64x1(d), f64x1(dd)).v;
    const double s = __builtin_sqrt(t), ss = s * s;
    const double sl = (((t - ss) - product_error(f64x1(s), f64x1(s), f64x1(ss)).v) + tl) / (s + s);
    const double u = d + s;
    const double ul = (d < s ? d - (u - s) : s - (u - d)) + sl;
    return log1p_two(u, ul);
  }
  return ln_twice(x);  // the rest, below 1/(4 x^2), is below 2^-56
}

struct AcoshElement : AcoshBase {
  static constexpr const char *strided_name = "vdAcoshI";
  static constexpr bool odd = false;
  static double of(double x) { return acosh_double(x); }
  // Ordinary: 1 < x <= DBL_MAX, by the pattern.
  static f64x1::M flagged(f64x1 x) {
    return ~((as_int(x) > splat<f64x1>(C.one)) & (as_int(x) < splat<f64x1>(0x7FF0000000000000)));
  }
};
using AcoshCompat = ElementKernel<AcoshElement, false>;
using AcoshCompatUnit = ElementKernel<AcoshElement, true>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_dAcosh, AcoshLA, AcoshHA, AcoshEP, AcoshCompatUnit,
                      AcoshCompat)
