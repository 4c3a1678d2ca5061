// Exponential minus one, double precision ("vdExpm1"); the methods are in
// expm1.h, with N = 128:
//   EP:  2^(j/128) = RN(2^(j/128)), the exponent ORed into its fraction field
//   LA, HA:  2^(j/128) = (1 + H_j 2^-52) + L_j with H_j of 26 bits
// Lanes with |x| > 707.70327 (1021 ln 2) go to the rare-case routine: -1
// below, e^x above, +Inf with an overflow report beyond 709.78271.  The
// compatible build's strided kernel computes HA with every product and sum
// rounded; its unit-stride kernel works one element at a time in the
// caller's environment (scalar_1p.h).
#include "vecmath/explog/expm1.h"
#include "vecmath/explog/scalar_1p.h"
#include "vecmath/explog/tables.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;
using explog::Accuracy;
using explog::splat;

constexpr double kOverflow = 709.782712893384;  // the largest double whose e^x is finite

struct Double {
  using T = double;
  static constexpr const char *name = "vdExpm1";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block[3] = {16, CVN_XEL_AVX2 ? 16 : 4, 32};  // LA, HA, EP
  static constexpr uint64_t flag_bound = 0x40861DA04CBAFE43;  // 1021 ln 2
  static constexpr uint64_t c_ha = 0x40671547652B82FE;        // 128/ln 2
  static constexpr uint64_t l1 = 0x3F762E42FEF80000;          // ln 2/128, 34 significant bits
  static constexpr uint64_t l2 = 0x3D41CF79ABC9E3B4;          // RN(ln 2/128 - l1)
  static constexpr uint64_t shift_ha = 0x42F80000001FF800;    // k + it: 16 (k + 1023 128) in the fraction
  static constexpr uint64_t split = 0xFFFFFFFFF8000000;       // keeps 26 significant bits
  static constexpr uint64_t c_ep = c_ha;
  static constexpr uint64_t l_ep = 0x3F762E42FEFA39EF;        // RN(ln 2/128)
  static constexpr uint64_t shift_ep = 0x43080000000FFC00;    // k + it: 8 (k + 1023 128) in the fraction
  static constexpr uint64_t c[4] = {0x3F81111168877F38, 0x3FA55555C2A9C0F3, 0x3FC555555555541D,
                                    0x3FDFFFFFFFFFFE5C};      // c5 .. c2

  // Row j = k mod 128 from bits 4 to 10 of s, 1023 + m from bits 11 to 21.
  template <class L>
  static void row_ha(L s, L &hi, L &l, L &scale) {
    using I = typename L::I;
    const I b = as_int(s);
    const I power = sll(b, 41) & splat<L>(0x7FF0000000000000);
    L fraction;
    lookup_pair_field<4, 127>(explog::doubles(explog::dexpm1_ha_bits), b, fraction, l);
    hi = as_float(as_int(fraction) | power);
    scale = as_float(power);
  }
  // Row j = k mod 128 from bits 3 to 9 of s, 1023 + m from bits 10 to 20.
  template <class L>
  static L row_ep(L s) {
    using I = typename L::I;
    const I b = as_int(s);
    const L t = lookup(explog::doubles(explog::dexp_ep_bits), srl(b, 3) & I(127));
    return as_float((as_int(t) & splat<L>(0x000FFFFFFFFFFFFF)) |
                    (sll(b, 42) & splat<L>(0x7FF0000000000000)));
  }
  template <class L>
  static L q_ha(L r) {
    auto k = [](int i) { return L::from_bits(c[5 - i]); };  // k(2) .. k(5)
    return mul_add(mul_add(k(5), r, k(4)), r * r, mul_add(k(3), r, k(2)));
  }
  template <class L>
  static L q_ep(L r) {
    return mul_add(L::from_bits(c[2]), r, L::from_bits(c[3]));
  }

  template <Accuracy>
  static int32_t rare(const double *x, double *y) {
    return explog::expm1_rare_double(x, y, kOverflow);
  }
};

using Expm1LA = explog::Expm1<Double, Accuracy::LA>;
using Expm1HA = explog::Expm1<Double, Accuracy::HA>;
using Expm1EP = explog::Expm1<Double, Accuracy::EP>;

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dExpm1, Expm1LA, Expm1HA, Expm1EP, )
#else
CVN_XEL_KERNELS2(cvn_xel_kernel_dExpm1, _HA, explog::Expm1Scalar<double>, Expm1HA, XEL_SLOT_HA)
#endif
