// Hypotenuse, single precision ("vsHypot"): sqrt(a^2 + b^2) without
// intermediate overflow or underflow.
//
// EP: s = a^2 + b^2 in float (one fused step), r = s E(s), E the
// reciprocal-square-root estimate; sums that are zero, subnormal, infinite
// or NaN go to the rare-case routine.
// LA: the same s, one Newton step on the root g = s E(s) and the half
// reciprocal root h = E(s)/2, and a correction r = g1 - h1 (g1^2 - s).
// HA: s carried as H + L with exact products (the magnitudes cut to five
// significant bits), the same Newton step, and the residual g1^2 - (H + L)
// with the root cut to eleven bits, so that every product in it is exact.
// LA and HA send sums outside [1.375 2^-67, 1.25 2^66] to the routine.
//
// Rare-case routine: in double precision, both magnitudes scaled by one
// power of two so that the larger lies in [4, 8), the sum of squares as an
// exact pair H + L, its root from a 512-entry seed, three Newton steps and a
// correction against H + L; rounded once to float.
#include "vecmath/atan2_hypot/atan2_hypot.h"
#include "vecmath/roots/tables.h"

namespace cvn::xel::atan2_hypot {

namespace {

using namespace cvn::simd;

constexpr uint32_t kExponent = 0x7F800000;
constexpr uint32_t kMagnitude = 0x7FFFFFFF;
constexpr uint32_t kHigh5 = 0xFFF80000;    // sign, exponent, top 4 fraction bits
constexpr int32_t kFar = 0x02000000;       // four binades apart: m not split
constexpr int32_t kLowSum = 0x1E300000;    // 1.375 2^-67
constexpr int32_t kHighSum = 0x60A00000;   // 1.25 2^66
constexpr uint32_t kHalf = 0x3F000000;     // 0.5
constexpr uint32_t kHigh11 = 0xFFFFE000;   // sign, exponent, top 10 fraction bits

// The sums of LA and HA outside the bounds, read as signed integers (a NaN
// with its sign bit set reads as negative).
template <class L>
[[gnu::always_inline]] inline typename L::M outside_sum(L s) {
  using I = typename L::I;
  const I b = as_int(s);
  return (I(kLowSum) > b) | (b > I(kHighSum));
}

// One Newton step for the root g = s y and the half reciprocal root h = y/2
// from the estimate y of 1/sqrt(s).
template <class L>
struct Root {
  L g, h;
};
template <class L>
[[gnu::always_inline]] inline Root<L> newton_root(L s, L y) {
  const L g = s * y, h = L(0.5f) * y;
  const L t = neg_mul_add(h, g, L::from_bits(kHalf));
  return {mul_add(g, t, g), mul_add(h, t, h)};
}

// The rare-case routine; status 0 for every input.
int32_t hypot_rare(const float *pa, const float *pb, float *pr) {
  const float a = *pa, b = *pb;
  const bool a_special = (bits(a) & kExponent) == kExponent;
  const bool b_special = (bits(b) & kExponent) == kExponent;
  // An infinity beats a NaN in either place; a NaN comes back quiet from a
  // (or from b when a is not one).
  if (a_special) {
    if (!b_special || (bits(a) & ~kExponent & kMagnitude) == 0)
      *pr = a * a;
    else if ((bits(b) & ~kExponent & kMagnitude) == 0)
      *pr = b * b;
    else
      *pr = a * a;  // both NaN: a's (a b would leave the choice to the compiler)
    return XEL_ERRSTATUS_NONE;
  }
  if (b_special) {
    *pr = b * b;
    return XEL_ERRSTATUS_NONE;
  }
  // Widened under the kernel's MXCSR: with denormals-are-zero a subnormal
  // input reads as zero here.
  const double x = opaque((double)a), y = opaque((double)b);
  if (x == 0 && y == 0) {
    *pr = 0.0f;
    return XEL_ERRSTATUS_NONE;
  }
  double X = __builtin_fabs(x), Y = __builtin_fabs(y);
  if (Y > X) {
    const double t = X;
    X = Y, Y = t;
  }
  const int E = (int)(bits(X) >> 52), F = (int)(bits(Y) >> 52);
  // c = 2^(1025 - E) puts X into [4, 8); both products are exact.
  const double c = pow2(1025 - E);
  const double Xs = X * c, Ys = Y * c;
  const Split xs = split(Xs);
  const Split ys = E - F > 6 ? Split{0.0, Ys} : split(Ys);
  // X^2 + Y^2 = Xh^2 + Yh^2 + Xl (X + Xh) + Yl Y + Yh Yl, the first two
  // exact in H (26-bit heads), the rest gathered in L.
  const double H = mul_add(xs.hi, xs.hi, ys.hi * ys.hi);
  const double L = mul_add(ys.hi, ys.lo, mul_add(xs.hi + Xs, xs.lo, ys.lo * Ys));
  const double S = H + L;  // in [16, 128)
  const int e = (int)(bits(S) >> 52) - 1023, p = e & 1, k = (e - p) / 2;
  const double x2 = f64((bits(S) & 0x000FFFFFFFFFFFFF) | ((uint64_t)(1023 + p) << 52));
  const double T = roots::doubles(roots::sqrt_seed_bits)[256 * p + (int)((bits(S) >> 44) & 0xFF)];
  double g = x2 * T, h = 0.5 * T;
  for (int i = 0; i < 3; ++i) {
    const double t = mul_add(-h, g, 0.5);
    h = mul_add(h, t, h);
    g = mul_add(g, t, g);
  }
  // The residual S 2^-2k - g^2 with g split, so that its products are exact.
  const double s2k = pow2(-2 * k);
  const Split gs = split(g);
  double D = mul_add(H, s2k, -(gs.hi * gs.hi));
  D = mul_add(-2.0 * gs.hi, gs.lo, D);
  D = mul_add(-gs.lo, gs.lo, D);
  D = mul_add(L, s2k, D);
  const double R = mul_add(h, D, g);
  *pr = (float)((R * pow2(k)) * pow2(E - 1025));
  return XEL_ERRSTATUS_NONE;
}

struct HypotBase : Defaults<float> {
  static constexpr const char *name = "vsHypot";
  static constexpr int arguments = 2;
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  static int32_t callout(const float *a, const float *b, float *r) { return hypot_rare(a, b, r); }
};

// The exactly split sum of squares of HA, with the sign bits cleared; a
// NaN input always reaches the sum (as m, with M = b), and an infinite one
// makes it a NaN (Ml = Inf - Inf).
template <class L>
struct PairSum {
  L H, Ls, s;
};
template <class L>
[[gnu::always_inline]] inline PairSum<L> pair_sum(L a, L b) {
  using I = typename L::I;
  const L A = as_float(as_int(a) & I((int32_t)kMagnitude));
  const L B = as_float(as_int(b) & I((int32_t)kMagnitude));
  const L M = max(A, B), m = min(B, A);
  const L Mh = as_float(as_int(M) & I((int32_t)kHigh5)), Ml = M - Mh;
  const auto far = (as_int(M) - as_int(m)) > I(kFar);
  const L mh = select(far, L(0.0f), as_float(as_int(m) & I((int32_t)kHigh5))), ml = m - mh;
  const L H = mul_add(mh, mh, Mh * Mh);
  const L Ls = mul_add(ml, mh, mul_add(m, ml, Ml * (M + Mh)));
  return {H, Ls, H + Ls};
}

// g1 - h1 (g1^2 - (H + L)), the residual with g1 cut to 11 bits so that
// gh^2 and gh gl are exact (with fused steps also gl g1).
template <class L>
[[gnu::always_inline]] inline L pair_correct(L H, L Ls, Root<L> r) {
  using I = typename L::I;
  const L gh = as_float(as_int(r.g) & I((int32_t)kHigh11)), gl = r.g - gh;
  L e = mul_add(gh, gh, -H);
  e = mul_add(gh, gl, e);
  e = mul_add(gl, r.g, e);
  e = e - Ls;
  return neg_mul_add(r.h, e, r.g);
}

#if CVN_XEL_AVX2

struct HypotEP : HypotBase {
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    using I = typename L::I;
    const L s = fma(b, b, a * a);
    const I field = as_int(s) & I((int32_t)kExponent);
    const auto zero = field == I(0);
    rare = zero | (field == I((int32_t)kExponent));
    // A zero sum would meet its infinite estimate: 0 in its place.
    return s * select(zero, L(0.0f), cvn::xel::roots::rsqrt_estimate(s));
  }
};

struct HypotLA : HypotBase {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    L s = fma(b, b, a * a);
    rare = outside_sum(s);
    s = select(rare, L::from_bits(kHalf), s);
    const Root<L> r = newton_root(s, cvn::xel::roots::rsqrt_estimate(s));
    return fnma(r.h, fma(r.g, r.g, -s), r.g);
  }
};

struct HypotHA : HypotBase {
  static constexpr int unit_block = 16;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    const PairSum<L> p = pair_sum(a, b);
    rare = outside_sum(p.s);
    const L s = select(rare, L::from_bits(kHalf), p.s);
    return pair_correct(p.H, p.Ls, newton_root(s, cvn::xel::roots::rsqrt_estimate(s)));
  }
};

#else

// Compatible build, unit stride: every element on its own in the caller's
// rounding and flushing (x87 unit at 53 bits), the sum of squares rounded
// once in double, a sum below the float range scaled by 2^200 (its root
// by 2^-100), three Newton steps and the correction against the rounded sum
// without fused steps.
int32_t hypot_caller(const float *pa, const float *pb, float *pr) {
  const float a = *pa, b = *pb;
  if ((bits(a) & kExponent) == kExponent || (bits(b) & kExponent) == kExponent)
    return hypot_rare(pa, pb, pr);
  const double x = opaque((double)a), y = opaque((double)b);
  if (x == 0 && y == 0) {
    *pr = 0.0f;
    return XEL_ERRSTATUS_NONE;
  }
  double S = x * x + y * y, scale = 1.0;
  if ((bits(opaque((float)S)) & kExponent) == 0) {
    S *= pow2(200);
    scale = pow2(-100);
  }
  const int e = (int)(bits(S) >> 52) - 1023, p = e & 1, k = (e - p) / 2;
  const double x2 = f64((bits(S) & 0x000FFFFFFFFFFFFF) | ((uint64_t)(1023 + p) << 52));
  const double T = roots::doubles(roots::sqrt_seed_bits)[256 * p + (int)((bits(S) >> 44) & 0xFF)];
  double g = x2 * T, h = 0.5 * T;
  for (int i = 0; i < 3; ++i) {
    const double t = 0.5 - h * g;
    h = h + h * t;
    g = g + g * t;
  }
  const double R = g + h * (x2 - g * g);
  *pr = (float)((R * pow2(k)) * scale);
  return XEL_ERRSTATUS_NONE;
}

struct HypotCaller : PerElement<float> {
  static constexpr const char *name = "vsHypot";
  static constexpr int arguments = 2;
  static constexpr Env env = Env::caller_rounding_x87_53;
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  static int32_t callout(const float *a, const float *b, float *r) { return hypot_caller(a, b, r); }
};

// Compatible build, strided: the HA sum of squares and lane test, the root
// started from the square root and a divided reciprocal, one Newton step
// and the correction, nothing fused.
struct HypotStridedCompat : HypotBase {
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    const PairSum<L> p = pair_sum(a, b);
    rare = outside_sum(p.s);
    const L s = select(rare, L::from_bits(kHalf), p.s);
    const L g = sqrt(s), h = L(0.5f) / g;
    const L t = L::from_bits(kHalf) - h * g;
    return pair_correct(p.H, p.Ls, Root<L>{g + g * t, h + h * t});
  }
};

#endif

}  // namespace

}  // namespace cvn::xel::atan2_hypot

using namespace cvn::xel::atan2_hypot;

extern "C" int32_t cvn_xel_kernel_sHypot_HA_callout(const float *a, const float *b, float *r) {
  return hypot_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_sHypot_LA_callout(const float *a, const float *b, float *r) {
  return hypot_rare(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_sHypot_EP_callout(const float *a, const float *b, float *r) {
  return hypot_rare(a, b, r);
}

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_sHypot, HypotLA, HypotHA, HypotEP, )
#else
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_sHypot, _HA, HypotCaller, HypotStridedCompat, XEL_SLOT_HA)
#endif
