// Inverse hyperbolic cosine, single precision ("vsAcosh").
//
//   acosh(x) = ln(1 + w),  w = (x - 1) + sqrt(x^2 - 1)        1 < x < 2^30
//   acosh(x) = ln(x 2^-30) + 31 ln 2                           x >= 2^30
// sqrt(x^2 - 1) = y r (1 + e)^(-1/2)-ish: with y = x^2 - 1 in a head yh of 8
// significant bits and a tail, r0 the reciprocal-square-root estimate of yh
// cut to 8 bits (so yh r0 is exact) and e = 1 - r0^2 y, sqrt(y) = y r0 (1 -
// e)^(-1/2), the series to first (EP) or third order (LA, HA).  HA forms
// x^2 - 1 exactly as a two-float sum and carries the square root and the sum
// in high and low parts.  1 + w goes to the logarithm step of the accuracy
// (log_steps.h).  Lanes outside (1, FLT_MAX] (1, +Inf and NaN quietly, the
// rest with a domain error) go to the rare-case routine.
//
// The compatible build works in double: the unit-stride kernel one element
// at a time in the caller's rounding and flushing, the strided kernel eight
// elements a pass in the frame, reporting as "vsAcoshI".
#include "vecmath/explog/scalar_1p.h"
#include "vecmath/invtrig/log_steps.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint32_t one;
  uint32_t max;           // the largest float
  uint32_t large;         // 2^30: from here on ln(2x)
  uint32_t large_scale;   // 2^-30
  uint32_t large_offset;  // 31.0
  uint32_t cut8;          // 8 significant bits
  uint32_t half;
};
constexpr Constants C = {0x3F800000, 0x7F7FFFFF, 0x4E800000, 0x30800000, 0x41F80000,
                         0xFFFF0000, 0x3F000000};

// NaN quietly, 1 gives +0, +Inf itself; every other argument (below 1, -Inf)
// the default NaN with a domain error.
int32_t acosh_rare(const float *in, float *out) {
  const float x = *in;
  const uint32_t b = bits(x);
  if (nan_bits(b)) {
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (b == C.one || b == kInfinity) {
    *out = b == C.one ? 0.0f : x;
    return XEL_ERRSTATUS_NONE;
  }
  *out = default_nan();
  return XEL_ERRSTATUS_DOMAIN;
}

// Flags every argument outside (1, FLT_MAX]: the patterns as signed integers.
template <class L>
[[gnu::always_inline]] inline typename L::M acosh_flagged(L x) {
  return (as_int(x) < splat<L>(C.one + 1)) | (as_int(x) > splat<L>(C.max));
}

struct AcoshBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsAcosh";
  static constexpr float fill = 2.5f;
  static int32_t callout(const float *x, float *y) { return acosh_rare(x, y); }
};

#if CVN_XEL_AVX2

// The argument of the logarithm step: (v, l, c) = (1 + w in two parts, 0)
// below 2^30, (x 2^-30, 0, 31) from there on.
template <class L>
struct LogArgument {
  L v, l, c;
};

// The flagged lanes compute on 2.5, and so does the square-root branch of
// the large ones, whose result is not taken: no lane raises a flag of its own.
template <class L>
struct Parked {
  L x;   // the argument, 2.5 in flagged lanes
  L xs;  // the argument of the square-root branch
  typename L::M large;
};
template <class L>
[[gnu::always_inline]] inline Parked<L> park(L x, typename L::M &rare) {
  rare = acosh_flagged(x);
  Parked<L> a;
  a.x = parked(x, rare, 2.5f);
  a.large = ~(a.x < k<L>(C.large));
  a.xs = parked(a.x, a.large, 2.5f);
  return a;
}

template <class L>
[[gnu::always_inline]] inline LogArgument<L> large_or(const Parked<L> &a, HeadOfSum<L> s) {
  return {select(a.large, a.x * k<L>(C.large_scale), s.hi), select(a.large, L(0.0f), s.lo),
          select(a.large, k<L>(C.large_offset), L(0.0f))};
}

// EP and LA: y = x^2 - 1 rounded once, its root to first or third order.
template <bool third>
struct AcoshLow : AcoshBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static LogArgument<L> argument(L x, typename L::M &rare) {
    const Parked<L> a = park(x, rare);
    const L xs = a.xs, one = k<L>(C.one);
    const L d = xs - one;
    const L y = fma(xs, xs, -one);
    const L yh = masked(y, C.cut8), yl = y - yh;
    const L r0 = masked(rsqrt_estimate(yh), C.cut8);
    const L s = yh * r0, q = r0 * yl;
    const L e = fma(-r0, q, fma(-r0, s, one));
    const L t = s + q;
    const L sq = third ? fma(root_series(e), t, t) : fma(k<L>(C.half) * e, t, t);
    return large_or(a, one_plus(sq + d));
  }
};
struct AcoshEP : AcoshLow<false> {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const LogArgument<L> a = argument(x, rare);
    return log_step_ep(a.v, a.l, a.c);
  }
};
struct AcoshLA : AcoshLow<true> {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const LogArgument<L> a = argument(x, rare);
    return log_step_la(a.v, a.l, a.c);
  }
};

struct AcoshHA : AcoshBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Parked<L> a = park(x, rare);
    const L xs = a.xs;
    const L one = k<L>(C.one);
    // x^2 - 1 = y + yr to twice the float precision.
    const L p = xs * xs, pl = fma(xs, xs, -p);
    const L y = p - one;
    const L yr = pl - (one + (y - p));
    const L yh = masked(y, C.cut8), yl = (y - yh) + yr;
    const L r0 = masked(rsqrt_estimate(yh), C.cut8);
    const L s = yh * r0, q = r0 * yl;
    const L e = fma(-r0, q, fma(-r0, s, one));
    const L sl = fma(root_series(e), s + q, q);  // sqrt(x^2 - 1) = s + sl, s exact
    const L t = (xs - one) + s;
    const L w = sl + t;
    const L wl = sl + (t - w);
    const HeadOfSum<L> h = head_of_one_plus(w);
    const LogArgument<L> arg = large_or(a, h);
    return log_step_ha(arg.v, arg.l, select(a.large, L(0.0f), wl), arg.c);
  }
};

#else

// acosh(x) = log1p((x - 1) + sqrt((x - 1)(x + 1))) in double: x - 1, x + 1
// and their product are exact.
struct AcoshCompat : AcoshBase {
  using V = f32x1;
  using StridedV = f32x1;
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = acosh_flagged(x);
    const double v = (double)parked(x, rare, 2.5f).v;
    const double t = v - 1.0;
    return (float)cvn::xel::explog::log1p_scalar(t + __builtin_sqrt(t * (v + 1.0)));
  }
};
struct AcoshCompatI : AcoshCompat {
  static constexpr const char *name = "vsAcoshI";
};
// The unit-stride kernel: no mode read, the caller's rounding and flushing,
// the x87 unit at 53 bits.
struct AcoshCompatUnit : AcoshCompat {
  static constexpr cvn::xel::Env env = cvn::xel::Env::caller_rounding_x87_53;
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_sAcosh, AcoshLA, AcoshHA, AcoshEP, AcoshCompatUnit,
                      AcoshCompatI)
