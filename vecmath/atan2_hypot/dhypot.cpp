// Hypotenuse, double precision ("vdHypot"): sqrt(a^2 + b^2) without
// intermediate overflow or underflow.
//
// Vector paths: the root of s = a^2 + b^2 as s y0 (1 + e p(e)), y0 the
// single-precision reciprocal-square-root estimate of s, e = y0^2 s - 1 and
// p the Taylor series of ((1 + e)^(-1/2) - 1)/e: degree 1 (EP, relative
// error near 2^-34), 3 (LA) and 4 (HA).  HA carries s as an exact pair
// hi + lo (the magnitudes cut to 7 significant bits) and takes e and the
// result from both parts.  Sums outside [2^-67, (1 + 2^-20) 2^66) go to the
// rare-case routine.
//
// Rare-case routine: both magnitudes scaled by one power of two (the
// larger into [4, 8)), the sum of squares as an exact pair, its root from
// a 512-entry seed with three Goldschmidt steps and one correction against
// the pair, scaled back.
#include "vecmath/atan2_hypot/atan2_hypot.h"
#include "vecmath/roots/tables.h"

namespace cvn::xel::atan2_hypot {

namespace {

using namespace cvn::simd;

constexpr uint64_t kExponent = 0x7FF0000000000000;
constexpr uint64_t kMagnitude = 0x7FFFFFFFFFFFFFFF;
constexpr uint64_t kHigh7 = 0xFFFFC00000000000;  // sign, exponent, top 6 fraction bits
constexpr int64_t kFar = 0x600000;               // about six binades between the high words
constexpr int64_t kLowSum = 0x3BC00000;          // high word of 2^-67
constexpr int64_t kHighSum = 0x44100000;         // high word of 2^66

inline bool special(double v) { return (bits(v) & kExponent) == kExponent; }
inline bool is_nan(double v) { return (bits(v) & kMagnitude) > kExponent; }

// The rare-case routine; status 0 for every input.
int32_t hypot_rare(const double *pa, const double *pb, double *pr) {
  const double a = *pa, b = *pb;
  if (special(a)) {
    // An infinity beats a NaN in either place; two NaNs give a's.
    *pr = !is_nan(a) || !special(b) ? a * a : !is_nan(b) ? b * b : a * a;
    return XEL_ERRSTATUS_NONE;
  }
  if (special(b)) {
    *pr = b * b;
    return XEL_ERRSTATUS_NONE;
  }
  // Under denormals-are-zero a subnormal input compares equal to zero.
  if (opaque(a) == 0 && opaque(b) == 0) {
    *pr = 0.0;
    return XEL_ERRSTATUS_NONE;
  }
  double x = __builtin_fabs(a), y = __builtin_fabs(b);
  if (y > x) {
    const double t = x;
    x = y, y = t;
  }
  // S = 2^k0 puts x into [4, 8); the tiniest x stay 23 binades lower, so
  // that S is a normal double.  Both products are exact, or Y is too small
  // beside X to matter.
  const int ex = (int)(bits(x) >> 52);
  const int k0 = 1025 - ex - (ex < 25 ? 23 : 0);
  const double S = pow2(k0);
  const double X = x * S, Y = y * S;
  const Split xs = split(X);
  const int eX = (int)(bits(X) >> 52), eY = (int)(bits(Y) >> 52);
  const Split ys = eX - eY > 6 ? Split{0.0, Y} : split(Y);
  // X^2 + Y^2 = Xh^2 + Yh^2 + (Xh + X) Xl + Yl Y + Yh Yl.
  const double hi = xs.hi * xs.hi + ys.hi * ys.hi;
  const double lo = mul_add(xs.hi + X, xs.lo, ys.lo * Y) + ys.hi * ys.lo;
  const double s = hi + lo;
  const int E = (int)(bits(s) >> 52) - 1023, p = E & 1, k = (E - p) / 2;
  const double m = f64((bits(s) & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000) * (p ? 2.0 : 1.0);
  const double R = roots::doubles(roots::sqrt_seed_bits)[256 * p + (int)((bits(s) >> 44) & 0xFF)];
  // Goldschmidt: f -> sqrt(m), g -> 1/(2 sqrt(m)).
  double g = 0.5 * R, f = m * R;
  for (int i = 0; i < 3; ++i) {
    const double rho = i == 1 ? 0.5 - opaque(g * f) : mul_add(-g, f, 0.5);
    g = mul_add(g, rho, g);
    f = mul_add(f, rho, f);
  }
  // One correction by the residual m - f^2 against the exact pair, f split
  // so that its products are exact.
  const double scale = pow2(-2 * k);
  const Split fs = split(f);
  const double u = hi * scale - fs.hi * fs.hi;
  const double d = (mul_add(-fs.lo, 2.0 * fs.hi, u) - fs.lo * fs.lo) + lo * scale;
  f = mul_add(g, d, f);
  *pr = (f * pow2(k)) * pow2(-k0);
  return XEL_ERRSTATUS_NONE;
}

struct HypotBase : Defaults<double> {
  static constexpr const char *name = "vdHypot";
  static constexpr int arguments = 2;
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  static int32_t callout(const double *a, const double *b, double *r) {
    return hypot_rare(a, b, r);
  }
};

// The lanes whose sum lies outside [2^-67, (1 + 2^-20) 2^66), by its high
// word (zeros, infinities, NaNs and negative patterns included).
template <class L>
[[gnu::always_inline]] inline typename L::M outside_sum(L s) {
  using I = typename L::I;
  const I h = srl(as_int(s), 32);
  return (I(kLowSum) > h) | (h > I(kHighSum));
}

// The single-precision estimate of 1/sqrt(s), widened; s is a normal
// double in the range of the lane test (or 1).
template <class L>
[[gnu::always_inline]] inline L seed(L s) {
  if constexpr (L::lanes == 1) {
    return widen(cvn::xel::roots::rsqrt_estimate(narrow(s)));
  } else {
    return widen_low(cvn::xel::roots::rsqrt_estimate(narrow(s, s)));
  }
}

// s y0 (1 + e p), with y0 (s y0 ...) summed as the table of accuracies gives.
template <class L, int degree>
[[gnu::always_inline]] inline L series(L e) {
  constexpr double c[5] = {-0.5, 0.375, -0.3125, 0.2734375, -0.24609375};
  L p(c[degree]);
  for (int i = degree - 1; i >= 0; --i) p = mul_add(p, e, L(c[i]));
  return p;
}

template <int degree>
struct Plain : HypotBase {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    L s = mul_add(b, b, a * a);
    rare = outside_sum(s);
    s = select(rare, L(1.0), s);
    const L y0 = seed(s), t = y0 * y0;
    const L e = mul_add(t, s, L(-1.0));
    const L p = series<L, degree>(e);
    return mul_add(y0, s, s * (y0 * (e * p)));
  }
};

// HA: the exact pair hi + lo of a^2 + b^2.
template <class L>
[[gnu::always_inline]] inline L ha(L a, L b, typename L::M &rare) {
  using I = typename L::I;
  const L A = as_float(as_int(a) & I((int64_t)kMagnitude));
  const L B = as_float(as_int(b) & I((int64_t)kMagnitude));
  const L x = max(A, B), y = min(B, A);
  const L xh = as_float(as_int(x) & I((int64_t)kHigh7)), xl = x - xh;
  const auto far = (srl(as_int(x), 32) - srl(as_int(y), 32)) > I(kFar);
  const L yh = select(far, L(0.0), as_float(as_int(y) & I((int64_t)kHigh7))), yl = y - yh;
  const L hi = mul_add(yh, yh, xh * xh);
  const L lo = mul_add(yh, yl, mul_add(y, yl, xl * (x + xh)));
  L s = hi + lo;
  rare = outside_sum(s);
  s = select(rare, L(1.0), s);
  const L y0 = seed(s), t = y0 * y0;
  const L e = mul_add(t, lo, mul_add(t, hi, L(-1.0)));
  const L p = series<L, 4>(e);
  return mul_add(y0, hi, mul_add(y0, lo, s * (y0 * (e * p))));
}

struct HypotHA : HypotBase {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    return ha(a, b, rare);
  }
};

#if CVN_XEL_AVX2

struct HypotEP : Plain<1> {
  static constexpr int strided_block = 8;
};
using HypotLA = Plain<3>;

#else

// Compatible build, unit stride: every element through the rare-case
// routine's computation (nothing fused), in the caller's rounding and
// flushing with the x87 unit at 53 bits.
struct HypotCaller : PerElement<double> {
  static constexpr const char *name = "vdHypot";
  static constexpr int arguments = 2;
  static constexpr Env env = Env::caller_rounding_x87_53;
  static constexpr int unit_block = 2;
  static constexpr int strided_block = 2;
  static int32_t callout(const double *a, const double *b, double *r) {
    return hypot_rare(a, b, r);
  }
};

// Compatible build, strided: the HA method, nothing fused, four a pass.
struct HypotStridedCompat : HypotHA {
  static constexpr int strided_block = 4;
};

#endif

}  // namespace

}  // namespace cvn::xel::atan2_hypot

using namespace cvn::xel::atan2_hypot;

extern "C" int32_t cvn_xel_kernel_dHypot_HA_callout(const double *a, const double *b, double *r) {
  return hypot_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_dHypot_LA_callout(const double *a, const double *b, double *r) {
  return hypot_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_dHypot_EP_callout(const double *a, const double *b, double *r) {
  return hypot_rare(a, b, r);
}

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_dHypot, HypotLA, HypotHA, HypotEP, )
#else
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_dHypot, _HA, HypotCaller, HypotStridedCompat, XEL_SLOT_HA)
#endif
