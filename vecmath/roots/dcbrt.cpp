// Cube root, double precision ("vdCbrt").
//
// cbrt(x) = g (2^i c_j)^(1/3) (1 + r)^(1/3) with the reduction of cube.h,
// g = ±2^(q - 341), and (1 + r)^(1/3) = 1 + r P(r), P the series 1/3,
// -1/9, 5/81, ... to degree 2 (EP), 6 (LA) or 7 (HA), within 2^-28.7,
// 2^-54.1 and 2^-59.9 over |r| <= 1/65; HA adds the low part of the
// table's root in the fused step.  The table's roots are rounded toward
// zero.  Zeros, subnormals, infinities and NaNs go to the rare-case
// routine, a double-length cube root (cube_scalar.h), correctly rounded
// except within about 2^-66 of a rounding boundary.  The compatible build
// computes HA in all slots with rounded products and sums.
#include "vecmath/roots/cube.h"
#include "vecmath/roots/cube_scalar.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

struct Cbrt : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdCbrt";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;  // gathered
  static constexpr bool unfused_strided_tail = true;
  static const double *table() { return doubles(cbrt_f64); }
  template <class L>
  static L scale(const Reduced<L> &v) {
    return root_scale<L, false>(v, 0x2AA);
  }
  // c8 .. c1: -935/59049, 374/19683, -154/6561, 22/729, -10/243, 5/81,
  // -1/9, 1/3, each rounded to nearest.
  static constexpr uint64_t ha[] = {0xBF9036DE5C9CC8E7, 0x3F93750AD588F115, 0xBF98090D6221A247,
                                    0x3F9EE7113506AC12, 0xBFA511E8D2B3183B, 0x3FAF9ADD3C0CA458,
                                    0xBFBC71C71C71C71C, 0x3FD5555555555555};
  static constexpr uint64_t la[] = {0x3F93750AD588F115, 0xBF98090D6221A247, 0x3F9EE7113506AC12,
                                    0xBFA511E8D2B3183B, 0x3FAF9ADD3C0CA458, 0xBFBC71C71C71C71C,
                                    0x3FD5555555555555};
  static constexpr uint64_t ep[] = {0x3FAF9ADD3C0CA458, 0xBFBC71C71C71C71C, 0x3FD5555555555555};

  // Infinities and NaNs give x + x, zeros (and subnormals under
  // denormals-are-zero) themselves, the others the double-length root.
  static int32_t callout(const double *in, double *out) {
    const double x = *in * opaque(1.0);
    const uint64_t b = std::bit_cast<uint64_t>(x);
    if ((b & Layout<double>::exponent) == Layout<double>::exponent) {
      *out = x + x;
    } else if (x == 0) {
      *out = x;
    } else {
      const CubeRootParts c = cube_root_parts(__builtin_fabs(x));
      const double g = from_bits((uint64_t)(c.exponent + 1023) << 52);
      *out = from_bits((b & Layout<double>::sign) | Layout<double>::one) * ((c.hi + c.lo) * g);
    }
    return XEL_ERRSTATUS_NONE;
  }
};

using HA = CubeHA<Cbrt>;
#if CVN_XEL_AVX2
using EP = CubeShort<Cbrt, Cbrt::ep>;
struct LA : CubeShort<Cbrt, Cbrt::la> {
  static constexpr int strided_block = 8;
};
#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dCbrt, LA, HA, EP, HA)
