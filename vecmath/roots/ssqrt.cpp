// Square root, single precision ("vsSqrt").
//
// From the processor's estimate y0 ~ 1/sqrt(x) (relative error below
// 1.5 2^-12), S = x y0 ~ sqrt(x) and H = y0/2 ~ 1/(2 sqrt(x)):
//   EP  S;
//   LA  S + H (x - S^2);
//   HA  one coupled Goldschmidt step e = 1/2 - H S, S1 = S + S e,
//       H1 = H + H e, then S1 + H1 (x - S1^2), within 2^-42 of the root
//       before its last rounding, so exact roots come out exact.
// Every argument that is not a positive normal number goes to the rare-case
// routine (sqrt_rare.h), and for LA and HA the normal numbers below 2^-86
// too: their residual x - S^2 (some 2^-11 x in LA, 2^-23 x in HA) would be
// subnormal, or flushed to zero, and with it the correction.  The compatible build
// computes HA in all slots with rounded products and sums, from the
// estimate 1 / sqrt(x) cut to 13 bits; its squares S1^2 overflow for the
// largest 4095 floats, which go to the routine too.
#include "vecmath/kernel_frame.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/roots/sqrt_rare.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

const PatternRange<float> kPositiveNormal = {0x80800000, (int32_t)0xFEFFFFFF};  // [2^-126, 2^128)
const PatternRange<float> kCorrected = {0x94800000, (int32_t)0xEAFFFFFF};       // [2^-86, 2^128)
const PatternRange<float> kCompat = {0x94800000, (int32_t)0xEAFFF000};          // [2^-86, 0x1.ffep127]
const uint32_t kHalf = 0x3F000000;

struct SqrtBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsSqrt";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static constexpr int strided_block = 4;  // quad loop
  static constexpr bool strided_by_element = true;
  static int32_t callout(const float *x, float *y) { return sqrt_rare(x, y); }
};

#if CVN_XEL_AVX2

struct SqrtEP : SqrtBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kPositiveNormal, rare);
    return xs * rsqrt_estimate(xs);
  }
};

struct SqrtLA : SqrtBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kCorrected, rare);
    const L y0 = rsqrt_estimate(xs);
    const L S = xs * y0, H = L::from_bits(kHalf) * y0;
    return fma(H, fnma(S, S, xs), S);
  }
};

#endif

// HA, and in the compatible build every slot, where the operations below are
// rounded one by one instead of fused.
struct SqrtHA : SqrtBase {
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 8;  // gathered
  static constexpr bool strided_by_element = false;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, CVN_XEL_AVX2 ? kCorrected : kCompat, rare);
    const L y0 = rsqrt_estimate(xs);
    const L half = L::from_bits(kHalf);
    const L S = xs * y0, H = half * y0;
    const L e = neg_mul_add(H, S, half);
    const L S1 = mul_add(S, e, S), H1 = mul_add(H, e, H);
    return mul_add(H1, neg_mul_add(S1, S1, xs), S1);
  }
};

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sSqrt, SqrtLA, SqrtHA, SqrtEP, SqrtHA)
