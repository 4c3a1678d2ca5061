// Three-halves power, single precision ("vsPow3o2"): x sqrt(x).
//
// From the processor's estimate y0 ~ 1/sqrt(x) (relative error below
// 1.5 2^-12), s = x y0 ~ sqrt(x) and h = y0/2:
//   EP  x s;
//   LA  one Newton step on s, e = 1/2 - s h, s1 = s + s e, then x s1
//       (relative error near 1.5 (1.5 2^-12)^2 before the product);
//   HA  a coupled step on s and h, then the residual d = x - s1^2 (one
//       fused operation, so almost exact) folded into the product:
//       x s1 + d (x h1), below one ulp.
// Arguments outside [2^-68, 2^84] go to the rare-case routine (pow3o2.h):
// zeros, negative numbers, NaNs, infinities, and the numbers whose power is
// subnormal or overflows, or whose residual would be.  The compatible build
// takes sqrt(x) and 1/(2 sqrt(x)) from the square root and a division
// instead of the estimate and finishes with exact split products; its
// unit-stride kernel works element by element in double precision, in the
// caller's environment.
#include "vecmath/roots/pow3o2.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

const PatternRange<float> kVector = {0x9D800000, (int32_t)0xCC000000};  // [2^-68, 2^84]
const uint32_t kHalf = 0x3F000000;

struct Pow3o2 : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsPow3o2";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static constexpr int strided_block = 8;  // gathered
  static int32_t callout(const float *x, float *y) { return pow3o2_rare(x, y); }
};

#if CVN_XEL_AVX2

struct EP : Pow3o2 {
  static constexpr int strided_block = 4;  // quad loop
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kVector, rare);
    return xs * (xs * rsqrt_estimate(xs));
  }
};

struct LA : Pow3o2 {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kVector, rare), y0 = rsqrt_estimate(xs), half = L::from_bits(kHalf);
    const L s = xs * y0, h = half * y0;
    const L e = fnma(s, h, half);
    return xs * fma(e, s, s);
  }
};

struct HA : Pow3o2 {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 16;  // gathered
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kVector, rare), y0 = rsqrt_estimate(xs), half = L::from_bits(kHalf);
    const L h = half * y0, s = xs * y0;
    const L e = fnma(h, s, half);
    const L s1 = fma(s, e, s), h1 = fma(h, e, h);
    const L t = xs * h1;
    const L d = fnma(s1, s1, xs);
    return fma(s1, xs, d * t);
  }
};

#else

// s = sqrt(x) correctly rounded, h = 1/(2 s); with s and x split into
// halves of 12 bits, d = x - s^2 and x s = P + err are exact (|d| is below
// s ulp(s)), and x^(3/2) = P + (err + d (x h)).
struct Compat : Pow3o2 {
  static int32_t callout(const float *x, float *y) { return pow3o2_rare<float, true>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    const L xs = ordinary(x, kVector, rare), half = L::from_bits(kHalf);
    const I cut = I((int32_t)0xFFFFF000);
    const L s = sqrt(xs), h = half / s;
    const L sh = as_float(as_int(s) & cut), sl = s - sh;
    const L xh = as_float(as_int(xs) & cut), xl = xs - xh;
    const L d = ((xs - sh * sh) - (sh + sh) * sl) - sl * sl;
    const L P = xs * s, err = (((xh * sh - P) + xh * sl) + xl * sh) + xl * sl;
    return P + (err + d * (xs * h));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_sPow3o2, LA, HA, EP, Pow3o2Callers<Pow3o2>, Compat)
