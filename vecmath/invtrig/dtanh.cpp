// Hyperbolic tangent, double precision ("vdTanh").
//
// tanh|x| from a table of 60 polynomials of degree 10 in t = |x| - x0: row
// 0 below 0.125, one row per eighth of a binade up to 16, [16, 18), [18,
// 20), and the constant 1 from 20 on; the row from the high word of |x| (its
// exponent and three leading fraction bits).  The sign of x is ORed in.
// HA:     the constant term in two parts, c1 + c2 t with an exact product and
//         an exact sum, the rest by Horner's rule below it.
// LA, EP: (one kernel) ten Horner steps from c11 to c1, c0 left out.
// Lanes from 1.125 2^1023 on (infinities and NaNs among them) go to the
// rare-case routine: +-1, or the NaN quieted.  Nothing is reported.  The
// compatible build's kernel is HA's arithmetic with the product's error in
// halves.
#include "vecmath/invtrig/dtables.h"
#include "vecmath/invtrig/lanes.h"
#include "vecmath/trig/dreduce.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint64_t row_bits;   // the exponent and three leading fraction bits
  uint64_t flag;       // above it: the rare-case routine
  uint64_t row_base;   // 0.1171875's pattern, and
  uint64_t row_clamp;  // 59 rows above it
};
constexpr Constants C = {0x7FFE000000000000, 0x7FE0000000000000, 0x3FBE000000000000,
                         0x0076000000000000};

double tanh_special(double x) {
  const uint64_t b = bits(x);
  if ((b & 0x7FFFFFFFFFFFFFFF) > 0x7FF0000000000000) return x + x;
  return (b >> 63) ? -1.0 : 1.0;
}

struct TanhBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdTanh";
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  static int32_t callout(const double *x, double *y) {
    *y = tanh_special(*x);
    return XEL_ERRSTATUS_NONE;
  }
};

// The row of |x|, its coefficients c0 .. c11 and t = |x| - x0.
template <class L>
struct Row {
  L c[12];
  L t;
};
template <class L>
[[gnu::always_inline]] inline Row<L> row_of(L ax) {
  using I = typename L::I;
  const I h = as_int(ax) & splat<L>(C.row_bits);
  I d = h - splat<L>(C.row_base);
  d = select(d < I(0), I(0), d);
  d = select(d > splat<L>(C.row_clamp), splat<L>(C.row_clamp), d);
  const I first = sll(srl(d, 49), 4);  // 16 words a row
  const double *T = doubles(dtanh_bits);
  // Each lane's row as 32-byte loads (c0 .. c11, then -x0 and padding),
  // transposed four rows at a time: far cheaper than a load per lane and
  // column.
  Row<L> r;
#pragma GCC unroll 3
  for (int i = 0; i < 12; i += 4) gather_row4(T + i, first, r.c[i], r.c[i + 1], r.c[i + 2], r.c[i + 3]);
  L x0, padding[3];
  gather_row4(T + 12, first, x0, padding[0], padding[1], padding[2]);
  r.t = ax + x0;
  return r;
}

// HA, and the compatible build's kernel: c0 + t^2 (c3 + ... + c11 t^8) by
// Horner's rule, c1 + c2 t as an exact product and an exact sum.
struct TanhHA : TanhBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = (as_int(x) & splat<L>(C.row_bits)) > splat<L>(C.flag);
    const L xs = parked(x, rare, 0.75);
    L ax = magnitude(xs);
#if !CVN_XEL_AVX2
    // The product's halves would overflow for huge |x|: from 32 on (in the
    // constant row) the argument is taken as 32, which gives the same 1.
    ax = select(as_int(ax) > splat<L>(0x4040000000000000), L(32.0), ax);
#endif
    const Row<L> w = row_of(ax);
    const L t = w.t;
    L q = w.c[11];
    for (int i = 10; i >= 3; --i) q = mul_add(q, t, w.c[i]);
    const L p = mul_add(q * t, t, w.c[0]);
    const L ph = w.c[2] * t;
    const L pl = cvn::xel::trig::product_error(w.c[2], t, ph);
    const L s = ph + w.c[1];
    const L d = ph - s;
    const L e = (d + w.c[1]) + (ph - (s + d));
    return with_sign(s + (e + (p + pl)), sign_of(xs));
  }
};
using TanhCompat = TanhHA;

#if CVN_XEL_AVX2

struct TanhLAEP : TanhBase {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = (as_int(x) & splat<L>(C.row_bits)) > splat<L>(C.flag);
    const L xs = parked(x, rare, 0.75);
    const Row<L> w = row_of(magnitude(xs));
    L p = w.c[11];
    for (int i = 10; i >= 1; --i) p = fma(p, w.t, w.c[i]);
    return with_sign(p, sign_of(xs));
  }
};

#endif

}  // namespace

CVN_XEL_KERNELS_LAEP_HA(cvn_xel_kernel_dTanh, TanhLAEP, TanhHA, TanhCompat)
