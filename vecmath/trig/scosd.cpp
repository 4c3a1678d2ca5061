// cos(x degrees), single precision ("vsCosd").
//
// cos x deg = sin((x + 90) deg) = (-1)^k sin((x + 90 - 180 k) deg),  k the
// integer nearest to (x + 90)/180: LA and EP reduce |x| + 90 in float (the
// remainder rounded once), HA reduces the signed x + 90 exactly in double.
// Only the remainder is turned into radians, so every multiple of 90 degrees
// is exact.  EP clamps to [-1, 1].  |x| > 2^24 + 90, Inf and NaN go to the
// rare-case routine (sdegrees.h).  The compatible build runs each level
// without fused operations, LA with its own coefficients.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/sdegrees.h"

namespace {

using namespace cvn::xel::strig;

struct Constants {
  uint32_t shifter;      // 1.5 2^23
  uint32_t inv_180;      // RN(1/180)
  uint32_t inv_180_low;  // RN(1/180) - 1 ulp (EP)
  uint32_t d180;
  uint64_t d180_double;
  uint32_t d90, half, one, minus_one;
};
constexpr Constants C = {0x4B400000, 0x3BB60B61, 0x3BB60B60, 0x43340000, 0x4066800000000000,
                         0x42B40000, 0x3F000000, 0x3F800000, 0xBF800000};

struct CosdBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsCosd";
  static int32_t callout(const float *x, float *y) { return degree_rare<true>(x, y); }
};

// LA and EP: h = k - 1/2 for k nearest to (|x| + 90)/180, r = |x| - 180 h.
template <bool ep, int unit, int strided>
struct CosdFloat : CosdBase {
  static constexpr int unit_block = unit, strided_block = strided;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = above(x, kDegreeLimit);
    const L ax = magnitude(tame(x, rare));
    const L shifter = constant<L>(C.shifter);
    const L K = mul_add(ax + constant<L>(C.d90), constant<L>(ep ? C.inv_180_low : C.inv_180),
                        shifter);
    const L h = (K - shifter) - constant<L>(C.half);
    const L r = neg_mul_add(h, constant<L>(C.d180), ax);
    const typename L::I parity = sll(as_int(K), 31);
    if constexpr (!ep) return sin_degrees(r, parity, kDegreeSine.la);
    const L y = sin_degrees(r, parity, kDegreeSine.ep);
    return max(min(y, constant<L>(C.one)), constant<L>(C.minus_one));
  }
};

// HA: K and h from the signed x + 90; R = x + 90 - 180 k exactly in double.
template <int unit, int strided>
struct CosdHA : CosdBase {
  static constexpr int unit_block = unit, strided_block = strided;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = above(x, kDegreeLimit);
    const L xm = tame(x, rare);
    const L shifter = constant<L>(C.shifter);
    const L K = mul_add(xm + constant<L>(C.d90), constant<L>(C.inv_180), shifter);
    const L h = (K - shifter) - constant<L>(C.half);
    const L sign = flip(constant<L>(C.one), sll(as_int(K), 31));  // (-1)^k
    return in_double(
        [](auto X, auto H, auto S) {
          using D = decltype(X);
          return sin_degrees_double(neg_mul_add(H, D::from_bits(C.d180_double), X), S);
        },
        xm, h, sign);
  }
};

#if CVN_XEL_AVX2
using CosdLA = CosdFloat<false, 32, 32>;
using CosdHighAccuracy = CosdHA<32, 16>;
using CosdEP = CosdFloat<true, 32, 8>;
#else
using CosdLA = CosdFloat<false, 4, 4>;
using CosdHighAccuracy = CosdHA<4, 4>;
using CosdEP = CosdFloat<true, 4, 4>;
#endif

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sCosd, _LA, CosdLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_sCosd, _HA, CosdHighAccuracy, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sCosd, _EP, CosdEP, XEL_SLOT_EP)
