// Hyperbolic tangent, single precision ("vsTanh").
//
// tanh(-x) = -tanh(x): every kernel evaluates tanh|x| and ORs in the sign of
// x.  tanh|x| is a polynomial in |x| itself, evaluated in double from a row
// chosen by the exponent and the leading fraction bits of |x| and rounded
// once to float:
//   LA, EP:  cubics, sixteen rows a binade from 2^-5 (row 0 below, the
//            constant 1 from 10 on), 134 rows;
//   HA:      degree 6, four rows a binade from 1/8, 27 rows.
// The row is read off the pattern of |x| (exponent and four or two fraction
// bits, less the pattern where row 1 starts, clamped to the table).  No
// exponential, no division.
// Lanes whose masked pattern lies above 2^127 (the top of the float range,
// infinities, NaNs) go to the rare-case routine: +-1, or NaN quietly.
// Nothing is reported.  The compatible build runs the HA rows without fused
// operations.
#include "vecmath/invtrig/lanes.h"
#include "vecmath/invtrig/tables.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

// Rows of `columns` doubles; the row of |x| from the pattern of |x|: (pattern
// AND mask) - base, clamped to [0, last], shifted down to a row offset in
// doubles.
struct Rows {
  uint32_t mask;  // exponent and leading fraction bits
  uint32_t base;  // the pattern where row 1 starts
  uint32_t last;  // the difference of the last row
  int shift;
  int columns;
  const uint64_t *table;
};
constexpr uint32_t kFlagBound = 0x7F000000;  // 2^127
constexpr Rows kLowRows = {0x7FF80000, 0x3CF80000, 133 << 19, 17, 4,
                           cvn::xel::invtrig::tanh_la_bits};
constexpr Rows kHighRows = {0x7FE00000, 0x3DE00000, 26 << 21, 18, 8,
                            cvn::xel::invtrig::tanh_ha_bits};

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
    using I = typename L::I;
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    const I masked_bits = as_int(x) & splat<L>(rows.mask);
    rare = masked_bits > splat<L>(kFlagBound);
    const L xs = parked(x, rare, 0.75f);
    const L ax = magnitude(xs);
    I d = (as_int(xs) & splat<L>(rows.mask)) - splat<L>(rows.base);
    d = select(d < I(0), I(0), d);
    d = select(d > splat<L>(rows.last), splat<L>(rows.last), d);
    alignas(32) uint32_t offset[L::lanes];
    srl(d, rows.shift).store(offset);
    __asm__("" : "+m"(offset));  // read back as loads, not taken out of the vector
    const double *table = doubles(rows.table);
    D out[DL::count];
    for (int h = 0; h < DL::count; ++h) {
      const D a = DL::part(ax, h);
      const int32_t *k = reinterpret_cast<const int32_t *>(offset) + h * D::lanes;
      D c[8];
      lookup_row4(table, k, c[0], c[1], c[2], c[3]);
      if constexpr (rows.columns == 8) lookup_row4(table + 4, k, c[4], c[5], c[6], c[7]);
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
