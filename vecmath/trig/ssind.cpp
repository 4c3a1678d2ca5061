// sin(x degrees), single precision ("vsSind").
//
// sin x deg = sign(x) (-1)^k sin((|x| - 180 k) deg),  k the integer nearest to
// |x|/180: the remainder r (|r| <= 90) is exact, only r is turned into
// radians, and the parity of k applies as a sign, so every multiple of 90
// degrees is exact.  LA and EP evaluate the sine in float (degree 9 and 5),
// HA in double.  |x| > 2^24 + 90, Inf and NaN go to the rare-case routine
// (sdegrees.h).  The compatible build runs each level without fused
// operations, with its own LA and EP coefficients.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/sdegrees.h"

namespace {

using namespace cvn::xel::strig;

struct Constants {
  uint32_t shifter;    // 1.5 2^23
  uint32_t inv_180;    // RN(1/180)
  uint32_t d180;
  uint32_t compat_ep_c3;  // the compatible build's EP cubic coefficient
};
constexpr Constants C = {0x4B400000, 0x3BB60B61, 0x43340000, 0xBE29F200};

enum class Level { la, ha, ep };

template <Level level, int unit, int strided>
struct Sind : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsSind";
  static constexpr int unit_block = unit, strided_block = strided;
  static int32_t callout(const float *x, float *y) { return degree_rare<false>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = above(x, kDegreeLimit);
    const L ax = magnitude(tame(x, rare));
    const L shifter = constant<L>(C.shifter);
    const L K = mul_add(ax, constant<L>(C.inv_180), shifter);
    const typename L::I parity = sll(as_int(K), 31);
    const L r = neg_mul_add(K - shifter, constant<L>(C.d180), ax);  // exact
    L y;
    if constexpr (level == Level::ha) {
      y = in_double([](auto R) { return sin_degrees_double(R, decltype(R)(1.0)); },
                    flip(r, parity));
    } else if constexpr (level == Level::la) {
      y = sin_degrees(r, parity, kDegreeSine.la);
    } else {
#if CVN_XEL_AVX2
      y = sin_degrees(r, parity, kDegreeSine.ep);
#else
      static constexpr uint32_t ep[2] = {kDegreeSine.ep[0], C.compat_ep_c3};
      y = sin_degrees(r, parity, ep);
#endif
    }
    return flip(y, sign_of(x));
  }
};

#if CVN_XEL_AVX2
using SindLA = Sind<Level::la, 32, 8>;
using SindHA = Sind<Level::ha, 32, 32>;
using SindEP = Sind<Level::ep, 32, 8>;
#else
using SindLA = Sind<Level::la, 4, 4>;
using SindHA = Sind<Level::ha, 4, 4>;
using SindEP = Sind<Level::ep, 4, 4>;
#endif

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sSind, _LA, SindLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_sSind, _HA, SindHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sSind, _EP, SindEP, XEL_SLOT_EP)
