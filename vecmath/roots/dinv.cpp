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

struct Constants {
  uint64_t magnitude;      // clears the sign
  uint64_t offset;         // 0x8020000000000000: |b| - offset > limit (signed)
  int64_t limit;           //   unless 2^-1021 <= |x| < 2^1022
  uint64_t fraction;       // 0x007FFFFF: the float fraction field
  uint64_t single_one;     // 0x3F800000: 1.0f
  uint64_t rebias;         // 0x77F00000: exponent of the estimate's high word
  uint64_t sign_exponent;  // 0xFFF00000 of the high word
  uint64_t one;
  uint64_t exponent;  // 0x7FF0000000000000
};
const Constants C = {0x7FFFFFFFFFFFFFFF, 0x8020000000000000, (int64_t)0xFFAFFFFFFFFFFFFF,
                     0x007FFFFF,         0x3F800000,         0x77F00000,
                     0xFFF00000,         0x3FF0000000000000, 0x7FF0000000000000};

struct InvBase : cvn::xel::roots::InvBase<double> {
  static constexpr int unit_block = 32;
};

struct InvHA : InvBase {
  static constexpr int strided_block = 2;  // pair loop
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = ~((as_int(x) & I((int64_t)C.exponent)) > I(0));
    return L::from_bits(C.one) / x;
  }
};

#if CVN_XEL_AVX2

// y0 and x, the lanes of the rare-case routine set to 1 so that their
// arithmetic raises nothing.
template <class L>
struct Estimate {
  L x, y0;
};
template <class L>
[[gnu::always_inline]] inline Estimate<L> estimate(L x, typename L::M &rare) {
  using I = typename L::I;
  rare = (as_int(x) & I((int64_t)C.magnitude)) - I((int64_t)C.offset) > I(C.limit);
  const L xs = select(rare, L::from_bits(C.one), x);
  const I h = srl(as_int(xs), 32);
  const I f = (sll(h, 3) & I((int64_t)C.fraction)) | I((int64_t)C.single_one);
  const I g = rcp_estimate_low(f);
  // The high word of y0, modulo 2^32: subtracting the sign bit sets it.
  const I hy = srl(g, 3) + I((int64_t)C.rebias) - (h & I((int64_t)C.sign_exponent));
  return {xs, as_float(sll(hy, 32))};
}

struct InvEP : InvBase {
  static constexpr int strided_block = 16;  // gathered
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [xs, y0] = estimate(x, rare);
    const L e = fnma(xs, y0, L::from_bits(C.one));
    return fma(fma(e, e, e), y0, y0);
  }
};

struct InvLA : InvBase {
  static constexpr int strided_block = 32;  // gathered
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const auto [xs, y0] = estimate(x, rare);
    const L e = fnma(xs, y0, L::from_bits(C.one));
    L p = e;
    for (int i = 0; i < 3; ++i) p = fma(p, e, e);
    return fma(p, y0, y0);
  }
};

#endif

}  // namespace

CVN_INV_KERNELS(cvn_xel_kernel_dInv, InvLA, InvHA, InvEP)
