// Inverse normal distribution function, single precision ("vsCdfNormInv").
//
// Phi^-1(p) = s G(w), s = 2p - 1, w = min(2p, 2 - 2p) in (0, 1], where
// G(w) = Phi^-1(w/2)/(w - 1) = sqrt(2) erfinv(1 - w)/(1 - w) is the same for
// p and 1 - p and grows like sqrt(-ln w).  The tables follow the binades of
// w as ErfInv's follow those of t, down to [2^-23, 2^-22):
//   EP  s (A + B f)
//   LA  s (R0 + R1 f + R2 f^2 + R3 f^3)
//   HA  s (hi + sum) with s = s_hi + s_lo, s_hi of 12 bits
// Lanes with 2^-24 < p < 1 are finished in the vector arithmetic (p = 0.5
// reads row 0 with s = 0); the others go to the rare-case routine: the far
// tail 0 < p <= 2^-24 in double through sqrt(-ln 2p), +-0 (-Inf) and 1
// (+Inf) with status 2, p < 0, p > 1 and infinities (NaN) with status 1,
// NaN.
//
// Compatible build, all slots: the unit-stride kernel takes every element
// through the rare-case routine, in the caller's rounding and flushing with
// the x87 unit at 53 bits; the strided kernel runs HA without fused
// operations and reports under "vsCdfNormInvI".
#include "vecmath/erf/inverse.h"
#include "vecmath/erf/rare.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint32_t lowest;  // 2^-24
  uint32_t one, half;
  uint32_t centre;
  uint64_t sqrt2;
};
constexpr Constants C = {0x33800000, 0x3F800000, 0x3F000000, 0x3F880000,
                         0x3FF6A09E667F3BCD};

// Lanes outside 2^-24 < p < 1: every pattern with the sign bit set too.
template <class L>
typename L::M flagged(L p) {
  const IntOf<L> b = as_int(p);
  return (b < pattern<L>(C.lowest + 1)) | (b > pattern<L>(C.one - 1));
}

// s = 2p - 1 and w = min(2p, 2 - 2p), both exact, and the row lanes: 0 for
// the flagged lanes and for w = 1 (p = 0.5).
template <class L>
struct Reduced {
  L twice, s, w;
  typename L::M row_zero;
  explicit Reduced(L p, typename L::M rare) {
    const L one = constant<L>(C.one);
    twice = p + p;
    s = twice - one;
    w = select(as_int(p) < pattern<L>(C.half), twice, (one + one) - twice);
    row_zero = rare | (as_int(w) > pattern<L>(C.one - 1));  // w = 1
  }
};

int32_t cdfnorminv_rare(const float *in, float *out) {
  const float p = *in;
  const uint32_t b = std::bit_cast<uint32_t>(p);
  if ((b & 0x7F800000) == 0x7F800000) {
    if (b & 0x007FFFFF) {
      *out = p * p;
      return XEL_ERRSTATUS_NONE;
    }
    *out = invalid();
    return XEL_ERRSTATUS_DOMAIN;
  }
  const double P = p, sqrt2 = from_bits(C.sqrt2);
  if (P > 0 && P < 1) {
    const double t = P < 0.5 ? 1 - 2 * P : 2 * P - 1;
    if (t < 0.875) {
      const CentralValue c = inverse_central(t);
      *out = (float)(((c.numerator * (2 * P - 1)) * sqrt2) / c.denominator);
    } else {
      const double w = P < 0.5 ? 2 * P : (1 - P) + (1 - P);
      const TailValue v = inverse_tail(w, cdfnorminv_tail_tables());
      *out = (float)(((v.numerator * (P < 0.5 ? -v.s : v.s)) * sqrt2) / v.denominator);
    }
    return XEL_ERRSTATUS_NONE;
  }
  if (P == 0 || P == 1) {
    *out = (float)((2 * P - 1) / cvn::simd::opaque(0.0));
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  *out = invalid();
  return XEL_ERRSTATUS_DOMAIN;
}

struct CdfNormInvBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsCdfNormInv";
  static constexpr int unit_block = 16;
  static int32_t callout(const float *x, float *y) { return cdfnorminv_rare(x, y); }
};

// HA, and the compatible build's strided kernel.
struct CdfNormInvHA : CdfNormInvBase {
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 8;
  template <class L>
  static L compute(L p_in, typename L::M &rare) {
    rare = flagged(p_in);
    const L p = stand_in(p_in, rare);
    const Reduced<L> r(p, rare);
    const L s_hi = head12(r.s);
    const L s_lo = r.twice - (constant<L>(C.one) + s_hi);
    const IntOf<L> k = row_index(r.w, 0x3F7, 20, r.row_zero);
    const Quintic<L> q(cdfnorminv_ha_bits, k, row_offset(r.w, 0x000FFFFF, C.centre));
    return split_product(q, r.s, s_hi, s_lo);
  }
};

#if CVN_XEL_AVX2

// EP and LA.
template <Rows R, const uint32_t *table, int32_t base>
struct CdfNormInvShort : CdfNormInvBase {
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L p_in, typename L::M &rare) {
    rare = flagged(p_in);
    const Reduced<L> r(stand_in(p_in, rare), rare);
    return r.s * short_row<R>(table, base, r.w, r.row_zero);
  }
};
using CdfNormInvEP = CdfNormInvShort<Rows::sixteenths, cdfnorminv_ep_bits, 0x7EF>;
using CdfNormInvLA = CdfNormInvShort<Rows::eighths, cdfnorminv_la_bits, 0x3F7>;

#else

using CdfNormInvCaller = EveryElementByTheRoutine<CdfNormInvBase>;

struct CdfNormInvCompatStrided : CdfNormInvHA {
  static constexpr const char *name = "vsCdfNormInvI";
};

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sCdfNormInv, CdfNormInvLA, CdfNormInvHA, CdfNormInvEP, )
#else
CVN_XEL_KERNELS2(cvn_xel_kernel_sCdfNormInv, _HA, CdfNormInvCaller, CdfNormInvCompatStrided,
                 XEL_SLOT_HA)
#endif
