// Exponential minus one, single precision ("vsExpm1"); the methods are in
// expm1.h.
//   EP:  N = 32, the table of 2^(j/32) as bare fraction fields
//   LA, HA:  N = 64, 2^(j/64) = (1 + h_j 2^-23) + l_j with h_j of 12 bits
// Lanes with |x| > 86.64339 (125 ln 2) go to the rare-case routine: -1 below,
// e^x above (in single precision for LA and EP, double for HA), +Inf with an
// overflow report beyond 88.72283.  The compatible build's strided kernel
// computes HA with every product and sum rounded; its unit-stride kernel
// works in double one element at a time in the caller's environment
// (scalar_1p.h).
#include "vecmath/explog/expm1.h"
#include "vecmath/explog/scalar_1p.h"
#include "vecmath/explog/tables.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;
using explog::Accuracy;
using explog::splat;

constexpr double kOverflow = 88.72283172607422;  // the largest float whose e^x is finite

struct Single {
  using T = float;
  static constexpr const char *name = "vsExpm1";
  static constexpr int unit_block = 32;
  static constexpr int strided_block[3] = {32, CVN_XEL_AVX2 ? 32 : 8, 32};  // LA, HA, EP
  static constexpr uint32_t flag_bound = 0x42AD496B;  // 125 ln 2
  static constexpr uint32_t c_ha = 0x42B8AA3B;        // 64/ln 2
  static constexpr uint32_t l1 = 0x3C318000;          // ln 2/64, 9 significant bits
  static constexpr uint32_t l2 = 0xB65E8083;          // RN(ln 2/64 - l1)
  static constexpr uint32_t shift_ha = 0x49F0FE00;    // k + it: 8 (k + 127 64) in the fraction
  static constexpr uint32_t split = 0xFFFFF000;       // keeps 12 significant bits
  static constexpr uint32_t c_ep = 0x4238AA3B;        // 32/ln 2
  static constexpr uint32_t l_ep = 0x3CB17218;        // RN(ln 2/32)
  static constexpr uint32_t shift_ep = 0x4A403F80;    // k + it: 4 (k + 127 32) in the fraction
  static constexpr uint32_t c2 = 0x3F00000F, c3 = 0x3E2AAABF;

  // Row j = k mod 64 from bits 3 to 8 of s, 127 + m from bits 9 to 16.
  template <class L>
  static void row_ha(L s, L &hi, L &l, L &scale) {
    using I = typename L::I;
    const I b = as_int(s);
    const I j2 = sll(srl(b, 3) & I(63), 1);
    const I power = sll(b & I(0x1FE00), 14);
    const float *table = explog::floats(explog::sexpm1_ha_bits);
    L fraction;
    lookup_pair(table, j2, fraction, l);
    hi = as_float(as_int(fraction) | power);
    scale = as_float(power);
  }
  // Row j = k mod 32 from bits 2 to 6 of s, 127 + m from bits 7 to 14.
  template <class L>
  static L row_ep(L s) {
    using I = typename L::I;
    const I b = as_int(s);
    const L fraction = lookup(explog::floats(explog::sexpm1_ep_bits), srl(b, 2) & I(31));
    return as_float(as_int(fraction) | sll(b & I(0x7F80), 16));
  }
  template <class L>
  static L q_ha(L r) {
    return mul_add(L::from_bits(c3), r, L::from_bits(c2));
  }
  template <class L>
  static L q_ep(L) {
    return L::from_bits(c2);
  }

  template <Accuracy A>
  static int32_t rare(const float *x, float *y) {
    if constexpr (A == Accuracy::HA || !CVN_XEL_AVX2)
      return explog::expm1_rare_double(x, y, kOverflow);
    else
      return rare_single(x, y);
  }
  // -1 below, e^x = 2^N p in single precision above (N <= 128 with p < 1).
  static int32_t rare_single(const float *x, float *y) {
    if (__builtin_isless(*x, 0.0f)) {
      *y = -1.0f;
      return XEL_ERRSTATUS_NONE;
    }
    const uint32_t b = std::bit_cast<uint32_t>(*x);
    if ((b & 0x7F800000) == 0x7F800000) {
      *y = *x * *x;
      return XEL_ERRSTATUS_NONE;
    }
    if (*x > (float)kOverflow) {
      const float big = opaque(std::bit_cast<float>(0x7F7FFFFFu));
      *y = big * big;
      return XEL_ERRSTATUS_OVERFLOW;
    }
    const auto [N, p] = explog::exp_single(*x);
    *y = std::bit_cast<float>(std::bit_cast<uint32_t>(p) + ((uint32_t)N << 23));
    return XEL_ERRSTATUS_NONE;
  }
};

using Expm1LA = explog::Expm1<Single, Accuracy::LA>;
using Expm1HA = explog::Expm1<Single, Accuracy::HA>;
using Expm1EP = explog::Expm1<Single, Accuracy::EP>;

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sExpm1, Expm1LA, Expm1HA, Expm1EP, )
#else
CVN_XEL_KERNELS2(cvn_xel_kernel_sExpm1, _HA, explog::Expm1Scalar<float>, Expm1HA, XEL_SLOT_HA)
#endif
