// Inverse hyperbolic sine, single precision ("vsAsinh").
//
//   asinh(x) = sign(x) ln(1 + z),  z = |x| + (sqrt(1 + x^2) - 1)     |x| < 2^30
//   asinh(x) = sign(x) (ln(|x| 2^-30) + 31 ln 2)                     |x| >= 2^30
// 1 + x^2 is carried as S + sl to twice the float precision; its square root
// comes from the reciprocal-square-root estimate of the head Sh (8 significant
// bits, the estimate cut to 8 bits, so Sh r0 is exact) and the third-order
// series of (1 - e)^(-1/2); up to |x| = 1/16 the series q - q^2/2 + q^3/2, q
// = x^2/2, takes its place.  The accuracies differ only in the logarithm
// step (log_steps.h).  Only infinities and NaNs go to the rare-case routine,
// which reports nothing.
//
// The compatible build computes log1p(|x| + x^2 / (1 + sqrt(1 + x^2))) in
// double: the unit-stride kernel one element at a time in the caller's
// rounding and flushing, the strided kernel eight elements a pass.
#include "vecmath/explog/scalar_1p.h"
#include "vecmath/invtrig/log_steps.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint32_t one;
  uint32_t max;           // the largest float
  uint32_t small;         // 1/16: up to here the series
  uint32_t large;         // 2^30
  uint32_t large_scale;   // 2^-30
  uint32_t large_offset;  // 31.0
  uint32_t cut8;
  uint32_t half;
};
constexpr Constants C = {0x3F800000, 0x7F7FFFFF, 0x3D800000, 0x4E800000, 0x30800000,
                         0x41F80000, 0xFFFF0000, 0x3F000000};

// A NaN comes back quiet, an infinity as itself; nothing is reported.
extern "C" int32_t cvn_xel_kernel_sAsinh_callout(const float *in, float *out) {
  *out = nan_bits(bits(*in)) ? *in * *in : *in;
  return XEL_ERRSTATUS_NONE;
}

struct AsinhBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsAsinh";
  static int32_t callout(const float *x, float *y) { return cvn_xel_kernel_sAsinh_callout(x, y); }
};

#if CVN_XEL_AVX2

// z + zl ~ |x| + sqrt(1 + x^2) - 1, and the choice of the large branch.
template <class L>
struct AsinhFront {
  L ax, z, zl;
  typename L::M large;
};
template <class L>
[[gnu::always_inline]] inline AsinhFront<L> asinh_front(L x, typename L::M &rare) {
  rare = magnitude_above(x, C.max);
  AsinhFront<L> f;
  f.ax = magnitude(parked(x, rare, 0.75f));
  f.large = ~(f.ax < k<L>(C.large));
  // The front end computes on 0.75 in large lanes, whose result is not taken
  // (x^2 would overflow there).
  const L xs = parked(f.ax, f.large, 0.75f);
  const L one = k<L>(C.one), half = k<L>(C.half);
  const L h = xs * xs, l = fma(xs, xs, -h);
  const L S = one + h, sl = l + ((one - S) + h);
  const L Sh = masked(S, C.cut8), St = sl + (S - Sh);
  const L r0 = masked(rsqrt_estimate(Sh), C.cut8);
  const L A = Sh * r0, B = r0 * St;
  const L e = fma(-r0, B, fma(-r0, A, one));
  const L w = fma(A + B, root_series(e), B);
  const L d = A - one, H1 = w + d, L1 = w + (d - H1);
  // The series where it is taken (its cube overflows from |x| of about 2^22
  // on, in lanes that do not take it).
  const typename L::M series = k<L>(C.small) >= xs;
  const L q = select(series, half * (h + l), L(0.0f)), q2 = q * q;
  const L t = half * fma(q2, q, -q2);
  const L H2 = q + t, L2 = t + (q - H2);
  const L H = select(series, H2, H1), Lo = select(series, L2, L1);
  f.z = xs + H;
  f.zl = Lo + (H + (xs - f.z));
  return f;
}

template <class L>
struct LogArgument {
  L v, l1, l2, c;
};
template <class L>
[[gnu::always_inline]] inline LogArgument<L> large_or(const AsinhFront<L> &f, HeadOfSum<L> s, L l2) {
  return {select(f.large, f.ax * k<L>(C.large_scale), s.hi), select(f.large, L(0.0f), s.lo),
          select(f.large, L(0.0f), l2), select(f.large, k<L>(C.large_offset), L(0.0f))};
}

template <bool la>
struct AsinhLow : AsinhBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AsinhFront<L> f = asinh_front(x, rare);
    HeadOfSum<L> s = one_plus(f.z);
    s.lo = f.zl + s.lo;
    const LogArgument<L> a = large_or(f, s, L(0.0f));
    const L m = la ? log_step_la(a.v, a.l1, a.c) : log_step_ep(a.v, a.l1, a.c);
    return or_sign(m, x);
  }
};
using AsinhEP = AsinhLow<false>;
using AsinhLA = AsinhLow<true>;

struct AsinhHA : AsinhBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AsinhFront<L> f = asinh_front(x, rare);
    const LogArgument<L> a = large_or(f, head_of_one_plus(f.z), f.zl);
    return or_sign(log_step_ha(a.v, a.l1, a.l2, a.c), x);
  }
};

#else

struct AsinhCompat : AsinhBase {
  using V = f32x1;
  using StridedV = f32x1;
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = magnitude_above(x, C.max);
    const L xs = parked(x, rare, 0.75f);
    const double a = (double)magnitude(xs).v, s = a * a;  // exact
    const double v = cvn::xel::explog::log1p_scalar(a + s / (1.0 + __builtin_sqrt(1.0 + s)));
    return or_sign(L((float)v), xs);
  }
};
// The unit-stride kernel: no mode read, the caller's rounding and flushing,
// the x87 unit at 53 bits.
struct AsinhCompatUnit : AsinhCompat {
  static constexpr cvn::xel::Env env = cvn::xel::Env::caller_rounding_x87_53;
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_sAsinh, AsinhLA, AsinhHA, AsinhEP, AsinhCompatUnit,
                      AsinhCompat)
