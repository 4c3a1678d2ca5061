// Two-thirds power, single precision ("vsPow2o3"): |x|^(2/3).
//
// |x| = 2^(3q + i - 126) m with m in [1, 2), so |x|^(2/3) = s 2^(2i/3) m^(2/3),
// s = 2^(2q - 84):
//   EP  m^(2/3) by a cubic in m (within 5.2e-5);
//   LA  (1 + t)^(2/3), t = m - 1, by a polynomial of degree 7 (within
//       3.4e-8);
//   HA  the reduction of cube.h: (2^i c_j)^(2/3) from the table in two
//       parts and (1 + f)^(2/3) = 1 + f P(f), P of degree 2 (adjusted
//       coefficients), the low part added in the fused step.
// The sign is never read.  Zeros, subnormals, infinities and NaNs go to the
// rare-case routine (pow2o3.h).  The compatible build computes HA with
// rounded products and sums in the strided kernel and takes the square of
// a double-length cube root, rounded once, in the unit-stride kernel.
#include "vecmath/roots/pow2o3.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

struct Pow2o3 : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsPow2o3";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 16;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 8;  // gathered
  static constexpr bool unfused_strided_tail = false;
  static const float *table() { return floats(pow2o3_f32); }
  template <class L>
  static L scale(const Reduced<L> &v) {
    return as_float(sll(v.q, 24) + typename L::I(0x15800000));
  }
  static constexpr uint32_t ha[] = {0x3D4A4F63, 0xBDE39149, 0x3F2AAAAB};
  static int32_t callout(const float *x, float *y) { return pow2o3_rare(x, y); }
};

using HA = CubeHA<Pow2o3>;

#if CVN_XEL_AVX2

// s 2^(2i/3) P, P a polynomial in the significand m or in m - 1.
template <bool shifted, const auto &coefficients>
struct Short : Pow2o3 {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    const Reduced<L> v = cube_reduce(x, rare);
    const L m = as_float((as_int(x) & I(0x007FFFFF)) | I(0x3F800000));
    const L p = horner_fused(shifted ? m - L(1.0f) : m, coefficients);
    const float *rem = floats(pow2o3_remainder_f32);
    const L factor = select(v.i > I(1), L(rem[2]), select(v.i > I(0), L(rem[1]), L(rem[0])));
    return (scale(v) * factor) * p;
  }
};
constexpr uint32_t kEP[] = {0x3CABC866, 0xBE24E4CE, 0x3F6C7964, 0x3E5D93B4};
constexpr uint32_t kLA[] = {0x3A83F4C2, 0xBBAF8E6D, 0x3C663641, 0xBCDC0785,
                            0x3D488A6D, 0xBDE37609, 0x3F2AAA8A, 0x3F800000};
using EP = Short<false, kEP>;
using LA = Short<true, kLA>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_sPow2o3, LA, HA, EP, Pow2o3Callers<Pow2o3>, HA)
