// Hyperbolic tangent, single precision ("vsTanh").
//
// tanh(-x) = -tanh(x): every kernel evaluates tanh|x| and ORs in the sign of
// x.  tanh|x| is a polynomial in |x| itself, evaluated in double from a row
// chosen by the exponent and the leading fraction bits of |x| and rounded
// once to float:
//   LA, EP:  cubics, sixteen rows a binade from 2^-5 (row 0 below, the
//            constant 1 from 10 on), 134 rows;
//   HA:      degree 6, four rows a binade from 1/8, 27 rows.
// The row is read off the widened argument's pattern (exponent and four or
// two fraction bits, less the pattern of the first row's start, clamped to
// the table), which is that of the float.  No exponential, no division.
// Lanes whose masked pattern lies above 2^127 (the top of the float range,
// infinities, NaNs) go to the rare-case routine: +-1, or NaN quietly.
// Nothing is reported.  The compatible build runs the HA rows without fused
// operations.
#include "vecmath/invtrig/lanes.h"
#include "vecmath/invtrig/tables.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

// Rows of `columns` doubles; the row of |x| from the pattern of |x| in
// double: (pattern AND mask) - base, clamped to [0, last], shifted down to a
// row offset in doubles.
struct Rows {
  uint32_t flag_mask;  // the float pattern: exponent and leading fraction bits
  uint64_t mask, base, last;
  int shift;
  int columns;
  const uint64_t *table;
};
constexpr uint32_t kFlagBound = 0x7F000000;  // 2^127
constexpr Rows kLowRows = {0x7FF80000, 0x7FFF000000000000, 0x3F9F000000000000,
                           133ull << 48, 46, 4, cvn::xel::invtrig::tanh_la_bits};
constexpr Rows kHighRows = {0x7FE00000, 0x7FFC000000000000, 0x3FBC000000000000,
                            26ull << 50, 47, 8, cvn::xel::invtrig::tanh_ha_bits};

}  // namespace

// The special values: NaN quietly, +-1 for everything else that is flagged
// (the infinities and the top binade).
extern "C" float cvn_xel_kernel_sTanh_special(float x) {
  static const float kOne[2] = {1.0f, -1.0f};
  return nan_bits(bits(x)) ? x + x : kOne[bits(x) >> 31];
}

extern "C" int32_t cvn_xel_kernel_sTanh_callout(const float *in, float *out) {
  *out = cvn_xel_kernel_sTanh_special(*in);
  return XEL_ERRSTATUS_NONE;
}

namespace {

template <const Rows &rows>
struct Tanh : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsTanh";
  static constexpr int unit_block = CVN_XEL_AVX2 ? (rows.columns == 4 ? 32 : 16) : 4;
  static constexpr int strided_block = unit_block;
  static int32_t callout(const float *x, float *y) { return cvn_xel_kernel_sTanh_callout(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    using J = typename D::I;
    rare = (as_int(x) & splat<L>(rows.flag_mask)) > splat<L>(kFlagBound);
    const L xs = parked(x, rare, 0.75f);
    const L ax = magnitude(xs);
    D out[DL::count];
    for (int h = 0; h < DL::count; ++h) {
      const D a = DL::part(ax, h);
      J d = (as_int(a) & J((int64_t)rows.mask)) - J((int64_t)rows.base);
      d = select(d < J(0), J(0), d);
      d = select(d > J((int64_t)rows.last), J((int64_t)rows.last), d);
      const J row = srl(d, rows.shift);
      const double *table = doubles(rows.table);
      D c[8];
      gather_row4(table, row, c[0], c[1], c[2], c[3]);
      if constexpr (rows.columns == 8) gather_row4(table + 4, row, c[4], c[5], c[6], c[7]);
      D p = c[rows.columns - 1];
      for (int i = rows.columns - 2; i >= 0; --i) p = mul_add(p, a, c[i]);
      out[h] = p;
    }
    return or_sign(DL::join(out), xs);
  }
};

using TanhLow = Tanh<kLowRows>;
using TanhHA = Tanh<kHighRows>;

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sTanh, TanhLow, TanhHA, TanhLow, TanhHA)
