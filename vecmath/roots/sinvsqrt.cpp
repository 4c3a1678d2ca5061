// Inverse square root, single precision ("vsInvSqrt").
//
// HA: y0 = the processor's estimate cut to 9 significant bits, so that y0^2
// is exact; with e = x y0^2 - 1,
//   1/sqrt(x) = y0 (1 + e)^(-1/2) ~ y0 (1 - e/2 + 3e^2/8 - 5e^3/16).
// LA and EP: one Newton step from the estimate, y0 (3 - x y0^2) / 2.
// Every argument that is not a positive normal number goes to the rare-case
// routine (invsqrt_rare.h), and for HA the numbers from 2^125 up too: there
// y0^2 may be subnormal, or flushed to zero.  The compatible build computes HA in all slots
// with rounded products and sums.
#include "vecmath/kernel_frame.h"
#include "vecmath/roots/invsqrt_rare.h"
#include "vecmath/roots/lanes.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

const PatternRange<float> kPositiveNormal = {0x80800000, (int32_t)0xFEFFFFFF};  // [2^-126, 2^128)
const PatternRange<float> kSquareNormal = {0x80800000, (int32_t)0xFD7FFFFF};    // [2^-126, 2^125)

struct Constants {
  uint32_t cut;  // keeps sign, exponent and 8 fraction bits
  uint32_t minus_one;
  uint32_t c3;  // -0.3125
  uint32_t c2;  // 0.375
  uint32_t minus_half;
  uint32_t minus_three;
};
const Constants C = {0xFFFF8000, 0xBF800000, 0xBEA00000, 0x3EC00000, 0xBF000000, 0xC0400000};

template <class L>
[[gnu::always_inline]] inline L cut_estimate(L x) {
  using I = typename L::I;
  return as_float(as_int(rsqrt_estimate(x)) & I((int32_t)C.cut));
}

struct InvSqrtBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsInvSqrt";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static int32_t callout(const float *x, float *y) { return invsqrt_rare(x, y); }
};

#if CVN_XEL_AVX2

struct InvSqrtLAEP : InvSqrtBase {
  static constexpr int strided_block = 4;  // quad loop
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kPositiveNormal, rare);
    const L y0 = rsqrt_estimate(xs);
    const L u = fma(xs * y0, y0, L::from_bits(C.minus_three));
    return u * (L::from_bits(C.minus_half) * y0);
  }
};

#endif

// HA, and in the compatible build every slot, where the operations below are
// rounded one by one instead of fused.
struct InvSqrtHA : InvSqrtBase {
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;  // gathered
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L xs = ordinary(x, kSquareNormal, rare);
    const L y0 = cut_estimate(xs);
    const L e = mul_add(xs, y0 * y0, L::from_bits(C.minus_one));
    const L p = mul_add(mul_add(L::from_bits(C.c3), e, L::from_bits(C.c2)), e, L::from_bits(C.minus_half));
    return mul_add(e * p, y0, y0);
  }
};

}  // namespace

CVN_XEL_KERNELS_LAEP_HA(cvn_xel_kernel_sInvSqrt, InvSqrtLAEP, InvSqrtHA, InvSqrtHA)
