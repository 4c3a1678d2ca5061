// Two-thirds power, double precision ("vdPow2o3"): |x|^(2/3).
//
// The reduction of cube.h, |x| = 2^(3q + i - 1023) m, and
// |x|^(2/3) = s (2^i c_j)^(2/3) (1 + f)^(2/3), s = 2^(2q - 682),
// (1 + f)^(2/3) = 1 + f P(f) with P of degree 2 (EP, the series 2/3,
// -1/9, 4/81), 5 (LA) or 6 (HA), within 1.7e-9, 6.4e-17 and 7.8e-19 over
// |f| <= 1/65; HA adds the low part of the table's power in the fused
// step.  The sign is never read.  Zeros, subnormals, infinities and NaNs
// go to the rare-case routine (pow2o3.h).  The compatible build computes HA
// with rounded products and sums in the strided kernel and takes the square
// of a double-length cube root, rounded once, in the unit-stride kernel.
#include "vecmath/roots/pow2o3.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

struct Pow2o3 : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdPow2o3";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;  // gathered
  static constexpr bool unfused_strided_tail = false;
  static const double *table() { return doubles(pow2o3_f64); }
  template <class L>
  static L scale(const Reduced<L> &v) {
    return as_float(sll(v.q, 53) + typename L::I((int64_t)0x1550000000000000));
  }
  static constexpr uint64_t ha[] = {0x3F85A6EAA3EFFAF7, 0xBF8C69D9BF1D426F, 0x3F93AA50B1954E55,
                                    0xBF9D7F791D664B46, 0x3FA948B0FCD71F02, 0xBFBC71C71C71CD70,
                                    0x3FE5555555555555};
  static constexpr uint64_t la[] = {0xBF8C6A85E62359AB, 0x3F93AB53150873BC, 0xBF9D7F79165BAFAF,
                                    0x3FA948B0FA0AC59D, 0xBFBC71C71C71D521, 0x3FE5555555555555};
  static constexpr uint64_t ep[] = {0x3FA948B0FCD6E9E0, 0xBFBC71C71C71C71C, 0x3FE5555555555555};
  static int32_t callout(const double *x, double *y) { return pow2o3_rare(x, y); }
};

using HA = CubeHA<Pow2o3>;
#if CVN_XEL_AVX2
using EP = CubeShort<Pow2o3, Pow2o3::ep>;
using LA = CubeShort<Pow2o3, Pow2o3::la>;
#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_dPow2o3, LA, HA, EP, Pow2o3Callers<Pow2o3>, HA)
