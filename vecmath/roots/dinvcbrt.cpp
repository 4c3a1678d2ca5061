// Inverse cube root, double precision ("vdInvCbrt").
//
// x^(-1/3) = g (2^i c_j)^(-1/3) (1 + r)^(-1/3) with the reduction of cube.h,
// g = ±2^(341 - q), and (1 + r)^(-1/3) = 1 + r P(r), P of degree 3 (EP),
// 6 (LA) or 7 (HA) with coefficients near the series -1/3, 2/9, -14/81,
// 35/243, ..., within 2^-33.1, 2^-51.6 and 2^-57.6 over |r| <= 1/65; HA
// adds the low part of the table's root in the fused step.  The table's
// roots are rounded toward zero.  Zeros, subnormals, infinities and NaNs go
// to the rare-case routine (cube_scalar.h).  The compatible build computes
// HA in all slots with rounded products and sums.
#include "vecmath/roots/cube.h"
#include "vecmath/roots/cube_scalar.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

struct InvCbrt : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdInvCbrt";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;  // gathered
  static constexpr bool unfused_strided_tail = true;
  static const double *table() { return doubles(invcbrt_f64); }
  template <class L>
  static L scale(const Reduced<L> &v) {
    return root_scale<L, true>(v, 0x554);
  }
  // c8 .. c1.
  static constexpr uint64_t ha[] = {0x3FB791D4F50A7B47, 0xBFB9B33CA7A65562, 0x3FBC67C9DD3D11BB,
                                    0xBFBFF4C33F90EF5F, 0x3FC26FABB85D0196, 0xBFC61F9ADD3C0CA3,
                                    0x3FCC71C71C71C71C, 0xBFD5555555555555};
  static constexpr uint64_t la[] = {0xBFB9B33CA7A65562, 0x3FBC67C9DD3D11BB, 0xBFBFF4C33F90EF5F,
                                    0x3FC26FABB85D0196, 0xBFC61F9ADD3C0CA3, 0x3FCC71C71C71C71C,
                                    0xBFD5555555555555};
  static constexpr uint64_t ep[] = {0x3FC26FABB85D0196, 0xBFC61F9ADD3C0CA3, 0x3FCC71C71C71C71C,
                                    0xBFD5555555555555};

  static int32_t callout(const double *x, double *y) { return inv_cbrt_rare(x, y); }
};

using HA = CubeHA<InvCbrt>;
#if CVN_XEL_AVX2
using EP = CubeShort<InvCbrt, InvCbrt::ep>;
using LA = CubeShort<InvCbrt, InvCbrt::la>;
#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dInvCbrt, LA, HA, EP, HA)
