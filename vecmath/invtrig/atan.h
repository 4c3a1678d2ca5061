// The reduction shared by the arc tangent kernels (Atan HA, Atanpi HA and the
// compatible build's kernels of both):
//
//   atan(a) = atan(b) + atan(q),  q = (a - b) / (1 + b a),  a = |x|
//
// with the reference point b = 0, 1/2, 1, 2 on the intervals [0, 0.375),
// [0.375, 0.72), [0.72, 1.75), [1.75, 2.6875], and atan(a) = pi/2 + atan(-1/a)
// above 2.6875, so that |q| <= 0.375; atan(q) = q (1 + q^2 p(q^2)), p of
// degree 3.  The interval is chosen by integer comparisons of the patterns
// and its values selected lane by lane, without a branch.  The lanes that
// these kernels hand to their rare-case routines are |x| < 2^-125 and |x| >=
// 2^123 (infinities and NaNs among them), one signed comparison.
#pragma once

#include "vecmath/invtrig/lanes.h"

namespace cvn::xel::invtrig {

struct AtanConstants {
  uint32_t bounds[4];   // 0.375, 0.72, 1.75, 2.6875
  uint32_t points[3];   // 0.5, 1, 2
  uint32_t offset;      // 0x81000000 and
  uint32_t limit;       // 0xFC000000 of the lane test
  uint32_t p[4];        // C9, C7, C5, C3 of atan(q) = q + C3 q^3 + ... + C9 q^9
};
inline constexpr AtanConstants kAtan = {
    {0x3EC00000, 0x3F3851EC, 0x3FE00000, 0x402C0000},
    {0x3F000000, 0x3F800000, 0x40000000},
    0x81000000, 0xFC000000,
    {0x3DAE1329, 0xBE0F4E4E, 0x3E4CAA3B, 0xBEAAAA6C},
};

// atan(b) in a high part (its three lowest bits zero) and a low part on the
// five intervals, pi/2 on the last.
inline constexpr uint32_t kAtanParts[5][2] = {
    {0x00000000, 0x00000000}, {0x3EED6338, 0x31AC3768}, {0x3F490FD8, 0x34288858},
    {0x3F8DB710, 0xB4DA2880}, {0x3FC90FD8, 0x34A88858}};

// |x| < 2^-125 or |x| >= 2^123, infinities and NaNs.
template <class L>
[[gnu::always_inline]] inline typename L::M atan_flagged(L x) {
  using I = typename L::I;
  const I d = (as_int(x) & splat<L>(kMagnitude)) - splat<L>(kAtan.offset);
  return d > splat<L>(kAtan.limit - 1);
}

// The interval of a = |x| and its values: the reference point b (the
// numerator is a - b and the denominator b a + 1, except on the last
// interval, where they are -1 and a) and the two parts of atan(b) from a
// table of five (high, low) pattern pairs.
template <class L>
struct AtanInterval {
  L b;           // 0, 1/2, 1, 2 (0 on the last interval)
  L hi, lo;      // atan(b) (pi/2 on the last interval), or its multiple
  typename L::M last;
};
template <class L>
[[gnu::always_inline]] inline AtanInterval<L> atan_interval(L a, const uint32_t (&parts)[5][2]) {
  using I = typename L::I;
  const I b = as_int(a);
  const typename L::M i1 = b > splat<L>(kAtan.bounds[0] - 1), i2 = b > splat<L>(kAtan.bounds[1] - 1),
                      i3 = b > splat<L>(kAtan.bounds[2] - 1), i4 = b > splat<L>(kAtan.bounds[3]);
  const auto pick = [&](auto v0, auto v1, auto v2, auto v3, auto v4) {
    return select(i4, v4, select(i3, v3, select(i2, v2, select(i1, v1, v0))));
  };
  const auto part = [&](int j) {
    return pick(k<L>(parts[0][j]), k<L>(parts[1][j]), k<L>(parts[2][j]), k<L>(parts[3][j]),
                k<L>(parts[4][j]));
  };
  const L zero(0.0f);
  return {pick(zero, k<L>(kAtan.points[0]), k<L>(kAtan.points[1]), k<L>(kAtan.points[2]), zero),
          part(0), part(1), i4};
}

// q^2 p(q^2) from t2 = q^2: C3 + C5 t2 + C7 t2^2 + C9 t2^3 as the sum of
// two fused pairs in t4 = t2^2.
template <class L>
[[gnu::always_inline]] inline L atan_series(L t2) {
  const L t4 = t2 * t2;
  return mul_add(t2, mul_add(k<L>(kAtan.p[0]), t4, k<L>(kAtan.p[2])),
                 mul_add(k<L>(kAtan.p[1]), t4, k<L>(kAtan.p[3])));
}

// Without fused operations: atan(a) - atan(b) (times `scale`) in double from
// the interval's numerator and denominator, both exact in double, and a true
// division; the part of atan(b) added last, and the sum rounded once to
// float.  `scale` is 1 for the arc tangent and 1/pi for the arc tangent over
// pi (whose table holds atan(b)/pi).
template <class L>
[[gnu::always_inline]] inline L atan_in_double(L a, const AtanInterval<L> &iv, double scale) {
  using DL = DoubleLanes<L>;
  using D = typename DL::D;
  const L N = select(iv.last, L(-1.0f), a - iv.b);  // exact: b/2 <= a <= 2b or b = 0
  const L Db = select(iv.last, L(1.0f), iv.b), Dc = select(iv.last, L(0.0f), L(1.0f));
  typename DL::D out[DL::count];
  for (int h = 0; h < DL::count; ++h) {
    const D q = DL::part(N, h) / (DL::part(Db, h) * DL::part(a, h) + DL::part(Dc, h));
    const D t2 = q * q;
    D p = D((double)from_bits(kAtan.p[0]));
    for (int i = 1; i < 4; ++i) p = p * t2 + D((double)from_bits(kAtan.p[i]));
    out[h] = DL::part(iv.hi, h) + (DL::part(iv.lo, h) + (q + q * t2 * p) * D(scale));
  }
  return DL::join(out);
}

// The rare cases of Atan and Atanpi, in double, with the sign of x: +-pi/2
// (high plus low part) for the infinities and |x| >= 2^54, x itself below
// `tiny` (times 1 + |x| for a normal x, raising inexact; plus x x formed in
// single precision for a zero or subnormal x, raising underflow), and
// between, where the kernels send nothing, the arc tangent of the double
// method above.  Not for NaNs.
inline double atan_rare_double(float x, double tiny) {
  const uint32_t b = bits(x);
  const double a = __builtin_fabs((double)x);
  double y;
  if ((b & kInfinity) == kInfinity || a >= 0x1p54) {
    y = std::bit_cast<double>(0x3FF921FB54442D18ull) + std::bit_cast<double>(0x3C91A62633145C07ull);
  } else if (a < tiny) {
    y = (b & kInfinity) != 0 ? (a + 1.0) * a : a + (double)(x * x);
  } else {
    const f32x1 m = magnitude(f32x1(x));
    y = atan_in_double(m, atan_interval(m, kAtanParts), 1.0).v;
  }
  return __builtin_copysign(y, (double)x);
}

}  // namespace cvn::xel::invtrig
