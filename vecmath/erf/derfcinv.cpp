// Inverse complementary error function, double precision ("vdErfcInv").
//
// The argument folds onto w = x for x < 1 and w = 2 - x (exact) otherwise;
// erfcinv(x) = (x - 1) G(w) with G(w) = erfcinv(w)/(w - 1) = -F(w), F of
// the inverse error function, so its rows are ErfInv's negated (EP: in the
// offset scaled by 2^-e), after zero rows of which the last serves w = 1.
//   EP  (x - 1) P(t), the cubic of the sixteenth of w;
//   LA  (x - 1) P(t), degree 11 over the quarter of w;
//   HA  A + B t carried as s_hi + s_lo and x - 1 as d_hi + d_lo, exact also
//       where d = x - 1 rounds (x < 1/2), to one last rounding.
// The factor x - 1 gives the sign and +0 at x = 1, without a routine call.
// Lanes outside 2^-53 + 2^-73 <= x <= 2 - 2^-52 (by the upper word) go to the
// double-double rare-case routine of dinverse_tail.h: the far tail x < 2^-53
// + 2^-73, zeros, 2 (+-Inf, status 2), NaN, and the rest of x < 0 or x > 2
// (NaN, status 1).  A flagged lane computes on 0.5, so that it raises no
// flag of its own.
//
// Compatible build, all slots: the HA method without fused operations, the
// exact products formed from 26-bit heads.
#include "vecmath/erf/dinv.h"
#include "vecmath/erf/dinverse_tail.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint64_t lowest;   // 2^-53 + 2^-73: upper word 0x3CA00001
  uint64_t highest;  // 2 - 2^-52
  uint64_t one, two;
};
constexpr Constants C = {0x3CA0000100000000, 0x3FFFFFFFFFFFFFFF, 0x3FF0000000000000,
                         0x4000000000000000};

// Every slot: lanes outside the vector path, negative numbers and NaNs of
// either sign included (a signed comparison of the patterns).
template <class L>
typename L::M outside(L x) {
  const IntOf<L> b = as_int(x);
  return (b < pattern<L>(C.lowest)) | (b > pattern<L>(C.highest));
}

// w = min(x, 2 - x), by the upper word of x.
template <class L>
[[gnu::always_inline]] inline L folded(L x) {
  return select(as_int(x) < pattern<L>(C.one), x, constant<L>(C.two) - x);
}

template <int slot>
struct ErfcInvBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdErfcInv";
  static int32_t callout(const double *x, double *y) { return erfcinv_callout[slot](x, y); }
};

// HA, and the compatible build's kernel.
struct ErfcInvHA : ErfcInvBase<XEL_SLOT_HA> {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr bool strided_by_element = !CVN_XEL_AVX2;
  template <class L>
  static L compute(L arg, typename L::M &rare) {
    rare = outside(arg);
    const L x = stand_in(arg, rare), one = constant<L>(C.one);
    const L w = folded(x);
    const L t = quarter_offset(w);
    const HaRow<L> row(derfcinv_ha_bits, quarter_row(w, 0xFFF), t);
    return times_less_one(row, t, x, x - one);
  }
};

#if CVN_XEL_AVX2

struct ErfcInvLA : ErfcInvBase<XEL_SLOT_LA> {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L arg, typename L::M &rare) {
    rare = outside(arg);
    const L x = stand_in(arg, rare);
    const L w = folded(x);
    return (x - constant<L>(C.one)) * degree11(derfcinv_la_bits, quarter_row(w, 0xFFF), quarter_offset(w));
  }
};

// EP: sixteenths of the binades of w; the strided kernel works on pairs,
// element by element.
struct ErfcInvEP : ErfcInvBase<XEL_SLOT_EP> {
  using StridedV = cvn::simd::f64x2;
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 2;
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L arg, typename L::M &rare) {
    rare = outside(arg);
    const L x = stand_in(arg, rare);
    const L w = folded(x);
    const IntOf<L> k = IntOf<L>(0x3FFF) - srl(as_int(w), 48);
    const L t = sixteenth_offset(w);
    return (x - constant<L>(C.one)) * cubic<false>(derfcinv_ep_bits, k, t);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dErfcInv, ErfcInvLA, ErfcInvHA, ErfcInvEP, ErfcInvHA)
