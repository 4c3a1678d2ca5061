// Reciprocal, double precision ("vdInv").
//
// LA and EP build an estimate y0 ~ 1/x from the single-precision estimate
// of the leading 20 fraction bits of x and the exponent, all on the high
// word; with e = 1 - x y0 (below about 1.5 2^-12 + 2^-20),
//   EP  y0 (1 + e + e^2),
//   LA  y0 (1 + e + e^2 + e^3 + e^4).
// HA divides.  LA and EP send to the rare-case routine every argument
// outside 2^-1021 <= |x| < 2^1022, HA the zeros and subnormals; the routine
// divides.  The compatible build divides in all slots.
#include "vecmath/roots/inv.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

constexpr uint64_t kOne = 0x3FF0000000000000;
constexpr uint64_t kExponent = 0x7FF0000000000000;

struct InvBase : cvn::xel::roots::InvBase<double> {
  static constexpr int unit_block = 32;
};

struct InvHA : InvBase {
  static constexpr int strided_block = 2;  // pair loop
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = ~((as_int(x) & I((int64_t)kExponent)) > I(0));
    return L::from_bits(kOne) / x;
  }
};

#if CVN_XEL_AVX2

struct InvEP : InvBase {
  static constexpr int strided_block = 16;  // gathered
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [xs, y0] = reciprocal_seed(x, rare);
    const L e = fnma(xs, y0, L::from_bits(kOne));
    return fma(fma(e, e, e), y0, y0);
  }
};

struct InvLA : InvBase {
  static constexpr int strided_block = 32;  // gathered
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [xs, y0] = reciprocal_seed(x, rare);
    const L e = fnma(xs, y0, L::from_bits(kOne));
    L p = e;
    for (int i = 0; i < 3; ++i) p = fma(p, e, e);
    return fma(p, y0, y0);
  }
};

#endif

}  // namespace

CVN_INV_KERNELS(cvn_xel_kernel_dInv, InvLA, InvHA, InvEP)
