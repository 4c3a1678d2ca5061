// Inverse normal distribution function, double precision ("vdCdfNormInv").
//
// Phi^-1(p) = d g(y), d = 2p - 1, y = 2 min(p, 1 - p) in (0, 1], where
// g(y) = Phi^-1(y/2)/(y - 1) = sqrt(2) erfcinv(y)/(1 - y) is positive, the
// same for p and 1 - p, and grows like sqrt(-ln y).  One polynomial per
// quarter (LA, HA) or sixteenth (EP) of a binade of y, down to [2^-52,
// 1.25 2^-52), in the offset t of y's significand from the centre of the
// row's interval:
//   EP  d (c0 + c1 t + c2 t^2 + c3 t^3)
//   LA  d (c0 + ... + c11 t^11)
//   HA  (d_hi + d_lo) (A + B t + q0 + q1 t + ... + q14 t^14), the head
//       A + B t and the factor d carried to about 80 bits, the products of
//       26-bit heads exact
// Lanes with 2^-53 + 2^-73 <= p <= 1 - 2^-53 are finished in the vector
// arithmetic (p = 0.5 reads row 0 with d = +0 and gives +0); the others go
// to the double-double rare-case routine (dinverse_tail.h): the far tail
// below, 0 (-Inf) and 1 (+Inf) with status 2, p < 0, p > 1 and infinities
// (NaN) with status 1, NaN.
//
// A flagged lane computes on 0.5, so that it raises no flag of its own (an
// argument near the largest double would overflow 2p).
//
// Compatible build, all slots: HA without fused operations, the heads of t
// and d split off so that every product the head needs is exact.
#include "vecmath/erf/dinv.h"
#include "vecmath/erf/dinverse_tail.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint64_t first;       // 2^-53 + 2^-73: the first argument of the vector path
  uint64_t one, half;
  uint64_t half_upper;  // the upper word of 0.5
};
constexpr Constants C = {0x3CA0000100000000, 0x3FF0000000000000, 0x3FE0000000000000, 0x3FE00000};

// Lanes outside [2^-53 + 2^-73, 1 - 2^-53] by their upper words (a signed
// comparison of the whole pattern: negative numbers and NaNs included).
template <class L>
typename L::M outside(L p) {
  const IntOf<L> b = as_int(p);
  return (b < pattern<L>(C.first)) | (b > pattern<L>(C.one - 1));
}

// 2p, d = 2p - 1 (exact from p = 1/4 on) and y = 2p (p < 1/2) or 2 - 2p
// (exact); `row_zero` for the flagged lanes and the upper word of 0.5,
// whose y = 1 at p = 0.5 lies past the last row.
template <class L>
struct Folded {
  L twice, d, y;
  typename L::M row_zero;
  Folded(L p, typename L::M rare) {
    const L one = constant<L>(C.one);
    twice = p + p;
    d = twice - one;
    y = select(as_int(p) < pattern<L>(C.half), twice, (one + one) - twice);
    row_zero = rare | (srl(as_int(p), 32) == pattern<L>(C.half_upper));
  }
  // The row of y in a table of quarter binades, or of sixteenths.
  IntOf<L> quarter(int64_t base) const { return select(row_zero, IntOf<L>(0), quarter_row(y, base)); }
  IntOf<L> sixteenth(int64_t base) const {
    return select(row_zero, IntOf<L>(0), IntOf<L>(base) - srl(as_int(y), 48));
  }
};

template <int slot>
struct CdfNormInvBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdCdfNormInv";
  static int32_t callout(const double *x, double *y) { return cdfnorminv_callout[slot](x, y); }
};

// HA, and the compatible build's kernel: (A + B t) + Q(t) times 2p - 1,
// carried beyond double precision also where d rounds (p < 1/4).
struct CdfNormInvHA : CdfNormInvBase<XEL_SLOT_HA> {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr bool strided_by_element = !CVN_XEL_AVX2;
  template <class L>
  static L compute(L arg, typename L::M &rare) {
    rare = outside(arg);
    const Folded<L> f(stand_in(arg, rare), rare);
    const L t = quarter_offset(f.y);
    const HaRow<L> row(dcdfnorminv_ha_bits, f.quarter(0xFFB), t);
    return times_less_one(row, t, f.twice, f.d);
  }
};

#if CVN_XEL_AVX2

struct CdfNormInvLA : CdfNormInvBase<XEL_SLOT_LA> {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L arg, typename L::M &rare) {
    rare = outside(arg);
    const Folded<L> f(stand_in(arg, rare), rare);
    return f.d * degree11(dcdfnorminv_la_bits, f.quarter(0xFFB), quarter_offset(f.y));
  }
};

// EP: sixteenths of the binades of y; the strided kernel works on pairs in
// 128-bit vectors, each element loaded and stored on its own.
struct CdfNormInvEP : CdfNormInvBase<XEL_SLOT_EP> {
  using StridedV = cvn::simd::f64x2;
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 2;
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L arg, typename L::M &rare) {
    rare = outside(arg);
    const Folded<L> f(stand_in(arg, rare), rare);
    const L t = sixteenth_offset(f.y);
    return f.d * cubic<false>(dcdfnorminv_ep_bits, f.sixteenth(0x3FEF), t);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dCdfNormInv, CdfNormInvLA, CdfNormInvHA, CdfNormInvEP,
                     CdfNormInvHA)
