// Modulus of single-precision complex numbers ("vcAbs"): r = sqrt(re^2 + im^2).
//
// Every level forms S = re^2 + im^2 and takes the reciprocal-square-root
// estimate g of S, so that sqrt(S) = S g (1 + e):
//   EP:  S g, the estimate's error (at most 1.5 2^-12) alone;
//   LA:  one coupled Newton step on (S g, g/2) and a residual correction;
//   HA:  S as an exact head (squares of 5-bit halves) and a tail, the step,
//        and the residual S - y^2 with y split in two.
// Lanes whose S lies outside [1.375 2^-67, 1.25 2^66] (zeros, tiny and huge
// parts, infinities, NaNs) go to the rare-case routine, which scales the
// larger part into [4, 8), squares in double with Dekker's splitting and
// refines a 512-row seed three times.  No input is an error; a modulus
// beyond the float range is +Inf.
// Compatible build, all slots: the unit-stride kernel element by element in
// double (no scaling: the squares of floats stay in the double range), the
// strided kernel as HA without fused operations, from 1/sqrt(S) cut to 12
// bits in place of the estimate.
#include <cmath>

#include "vecmath/polar/polar.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/roots/tables.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::polar;

struct Constants {
  uint32_t low;         // 1.375 2^-67: S below it goes to the rare-case routine
  uint32_t high;        // 1.25 2^66: S above it (and Inf, NaN) too
  uint32_t split;       // keeps sign, exponent and 4 fraction bits
  uint32_t split_y;     // keeps sign, exponent and 10 fraction bits
  uint32_t gap;         // exponent gap beyond which the smaller part is not split
  uint32_t half;
  uint32_t magnitude;
  uint32_t exponent;
  uint32_t one;
  uint32_t estimate_cut;  // 12 leading significand bits of 1/sqrt(S) (compatible)
};
constexpr Constants C = {0x1E300000, 0x60A00000, 0xFFF80000, 0xFFFFE000, 0x2000000,
                         0x3F000000, 0x7FFFFFFF, 0x7F800000, 0x3F800000, 0xFFFFF800};

constexpr double kSplitter = 134217729.0;  // 2^27 + 1

inline double seed(int k) {
  return std::bit_cast<double>(cvn::xel::roots::sqrt_seed_bits[k]);
}
inline double pow2(int e) { return double_of(uint64_t(e + 1023) << 52); }

// The rare-case routine: the larger part X0 and the smaller Y0 scaled by
// 2^(1025 - e) (X in [4, 8)), S = X^2 + Y^2 as head S_hi (products of 26-bit
// halves, exact) and tail S_lo, sqrt(S) from the seed of its top 8 fraction
// bits by three coupled Newton steps, and a last correction by the residual
// S - y^2 formed from split products.  The compatible build rounds every
// product and sum on its own.
int32_t abs_rare(const float *z, float *r) {
  if (abs_special(z, r)) return XEL_ERRSTATUS_NONE;
  double X0 = std::fabs((double)z[0]), Y0 = std::fabs((double)z[1]);
  if (Y0 > X0) std::swap(X0, Y0);
  // Under denormals-are-zero two subnormal parts read as zero.
  if (X0 == 0.0) {
    *r = 0.0f;
    return XEL_ERRSTATUS_NONE;
  }
  const int e = int(bits(X0) >> 52);
  const double scale = pow2(1025 - e);
  const double X = X0 * scale, Y = Y0 * scale;
  const auto split = [](double v, double &hi, double &lo) {
    const double t = kSplitter * v;
    hi = t - (t - v);
    lo = v - hi;
  };
  double Xh, Xl, Yh = 0.0, Yl = Y;
  split(X, Xh, Xl);
  if (int(bits(X) >> 52) - int(bits(Y) >> 52) <= 6) split(Y, Yh, Yl);
#if CVN_XEL_AVX2
  const double S_hi = std::fma(Xh, Xh, Yh * Yh);
  const double S_lo = std::fma(Yh, Yl, std::fma(X + Xh, Xl, Yl * Y));
#else
  const double S_hi = Xh * Xh + Yh * Yh;
  const double S_lo = (Yh + Y) * Yl + (X + Xh) * Xl;
#endif
  const double S = S_hi + S_lo;
  const uint64_t sb = bits(S);
  const int E = int(sb >> 52) - 1023, p = E & 1, q = (E - p) / 2;
  const double s = double_of((sb & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000) * (p ? 2.0 : 1.0);
  const double T = seed(256 * p + int((sb >> 44) & 0xFF));
  double y = s * T, h = 0.5 * T;
  for (int i = 0; i < 3; ++i) {
    const double e1 = mul_add(-h, y, 0.5);
    h = mul_add(h, e1, h);
    y = mul_add(y, e1, y);
  }
  double yh, yl;
  split(y, yh, yl);
  const double J = pow2(-2 * q);
#if CVN_XEL_AVX2
  const double d =
      std::fma(S_lo, J, std::fma(-yl, yl, std::fma(-2.0 * yh, yl, std::fma(S_hi, J, -yh * yh))));
#else
  const double d = S * J + ((-yh - 2.0 * yl) * yh - yl * yl);
#endif
  *r = (float)((mul_add(h, d, y) * pow2(q)) * pow2(e - 1025));
  return XEL_ERRSTATUS_NONE;
}

}  // namespace

extern "C" int32_t cvn_xel_kernel_cAbs_LA_callout(const float *z, float *r) { return abs_rare(z, r); }
extern "C" int32_t cvn_xel_kernel_cAbs_HA_callout(const float *z, float *r) { return abs_rare(z, r); }
extern "C" int32_t cvn_xel_kernel_cAbs_EP_callout(const float *z, float *r) { return abs_rare(z, r); }

namespace {

template <class L>
L k(uint32_t b) {
  return L::from_bits(b);
}
template <class L>
typename L::I ki(uint32_t b) {
  return typename L::I(int32_t(b));
}

// S outside the vector loop's range, by its pattern as a signed integer:
// negative patterns (NaNs with the sign set) fall below, +Inf and NaNs above.
template <class L>
typename L::M outside(L S) {
  const typename L::I b = as_int(S);
  return (b < ki<L>(C.low)) | (b > ki<L>(C.high));
}

struct AbsBase : PairDefaults<float> {
  static constexpr const char *name = "vcAbs";
  static constexpr int unit_block = 32;
};

// max and min of the magnitudes, and the HA sum of squares as head and tail.
// The larger and smaller are chosen on the patterns, so that a NaN part
// (whose pattern lies above every number's) becomes x and makes S a NaN,
// which sends the lane to the rare-case routine whichever part it is.
template <class L>
void ha_squares(L re, L im, L &S_hi, L &S_lo) {
  const L ar = as_float(as_int(re) & ki<L>(C.magnitude));
  const L ai = as_float(as_int(im) & ki<L>(C.magnitude));
  const typename L::M swap = as_int(ai) > as_int(ar);
  const L x = select(swap, ai, ar), y = select(swap, ar, ai);
  const L xh = as_float(as_int(x) & ki<L>(C.split)), xl = x - xh;
  const typename L::M far = (as_int(x) - as_int(y)) > ki<L>(C.gap);
  const L yh = select(far, L(0.0f), as_float(as_int(y) & ki<L>(C.split)));
  const L yl = y - yh;
  S_hi = mul_add(yh, yh, xh * xh);
  S_lo = mul_add(yl, yh, mul_add(y, yl, (x + xh) * xl));
}

// The HA steps from an estimate g of 1/sqrt(S): y1 = S g corrected once with
// h = g/2, then y1 - h1 (y1^2 - S) with y1^2 from its 11-bit head and tail.
template <class L>
L ha_finish(L S, L S_hi, L S_lo, L g) {
  const L y0 = S * g, h0 = k<L>(C.half) * g;
  const L e = neg_mul_add(h0, y0, k<L>(C.half));
  const L y1 = mul_add(y0, e, y0), h1 = mul_add(h0, e, h0);
  const L y1h = as_float(as_int(y1) & ki<L>(C.split_y)), y1l = y1 - y1h;
  const L d = mul_add(y1l, y1, mul_add(y1h, y1l, mul_add(y1h, y1h, -S_hi))) - S_lo;
  return neg_mul_add(h1, d, y1);
}

#if CVN_XEL_AVX2
using cvn::xel::roots::rsqrt_estimate;

struct AbsLA : AbsBase {
  static constexpr int strided_block = 16;
  static int32_t callout(const float *re, const float *im, float *r) {
    return pair_callout<float, cvn_xel_kernel_cAbs_LA_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    L S = fma(re, re, im * im);
    rare = outside(S);
    S = select(rare, k<L>(C.half), S);
    const L g = rsqrt_estimate(S);
    const L y = S * g, h = k<L>(C.half) * g;
    const L e = fnma(h, y, k<L>(C.half));
    const L y1 = fma(y, e, y), h1 = fma(h, e, h);
    return fnma(h1, fma(y1, y1, -S), y1);
  }
};

struct AbsHA : AbsBase {
  static constexpr int strided_block = 32;
  static int32_t callout(const float *re, const float *im, float *r) {
    return pair_callout<float, cvn_xel_kernel_cAbs_HA_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    L S_hi, S_lo;
    ha_squares(re, im, S_hi, S_lo);
    L S = S_hi + S_lo;
    rare = outside(S);
    S = select(rare, k<L>(C.half), S);
    return ha_finish(S, S_hi, S_lo, rsqrt_estimate(S));
  }
};

struct AbsEP : AbsBase {
  static constexpr int strided_block = 16;
  static int32_t callout(const float *re, const float *im, float *r) {
    return pair_callout<float, cvn_xel_kernel_cAbs_EP_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    L S = fma(re, re, im * im);
    const typename L::I field = as_int(S) & ki<L>(C.exponent);
    rare = (field == ki<L>(0)) | (field == ki<L>(C.exponent));
    S = select(rare, k<L>(C.one), S);
    return S * rsqrt_estimate(S);
  }
};

#else

// The strided kernel: HA without fused operations, from 1/sqrt(S) with its
// low 11 fraction bits cleared.
struct AbsCompat : AbsBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  static int32_t callout(const float *re, const float *im, float *r) {
    return pair_callout<float, cvn_xel_kernel_cAbs_HA_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    L S_hi, S_lo;
    ha_squares(re, im, S_hi, S_lo);
    L S = S_hi + S_lo;
    rare = outside(S);
    S = select(rare, k<L>(C.half), S);
    const L g = as_float(as_int(k<L>(C.one) / sqrt(S)) & ki<L>(C.estimate_cut));
    return ha_finish(S, S_hi, S_lo, g);
  }
};

// The unit-stride kernel, one element at a time in double in the caller's
// rounding: S = x^2 + y^2 unscaled, the seed, three Newton steps and the
// residual s - y^2 from y's 26-bit halves.
float abs_element(float re, float im) {
  const float z[2] = {re, im};
  float r;
  if (abs_special(z, &r)) return r;
  const double x = re, y0 = im;
  if (x == 0.0 && y0 == 0.0) return 0.0f;
  const double S = x * x + y0 * y0;
  const uint64_t sb = bits(S);
  const int E = int(sb >> 52) - 1023, p = E & 1, q = (E - p) / 2;
  const double s = double_of((sb & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000) * (p ? 2.0 : 1.0);
  const double T = seed(256 * p + int((sb >> 44) & 0xFF));
  double y = s * T, h = 0.5 * T;
  for (int i = 0; i < 3; ++i) {
    const double e1 = 0.5 - h * y;
    h = h + h * e1;
    y = y + y * e1;
  }
  const double t = kSplitter * y, yh = t - (t - y), yl = y - yh;
  const double d = (s - yl * yl) + (-yh - 2.0 * yl) * yh;
  return (float)((y + h * d) * pow2(q));
}

struct AbsCompatUnit : AbsBase {
  using V = f32x1;
  using StridedV = f32x1;
  static constexpr int unit_block = 1;
  static constexpr int strided_block = 1;
  static constexpr cvn::xel::Env env = cvn::xel::Env::caller_rounding_x87_53;
  static constexpr bool flags_lanes = false;
  static int32_t callout(const float *, const float *, float *) { return XEL_ERRSTATUS_NONE; }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    rare = typename L::M{false};
    return L(abs_element(re.v, im.v));
  }
};

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_cAbs, _LA, AbsLA, AbsLA, XEL_SLOT_LA)
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_cAbs, _HA, AbsHA, AbsHA, XEL_SLOT_HA)
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_cAbs, _EP, AbsEP, AbsEP, XEL_SLOT_EP)
#else
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_cAbs, _HA, AbsCompatUnit, AbsCompat, XEL_SLOT_HA)
#endif
