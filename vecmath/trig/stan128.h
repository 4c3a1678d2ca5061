// The 128-row tangent table read as pole plus polynomial:
//
//   tan(q pi/128 + y) = f/(d - y) + g(y),  g(y) ~ T0 + T1 y + T2 y^2 + T3 y^3 + T4 y^4
//
// with d = pi/2 - q pi/128 and f = 1 in the rows from pi/4 to 3 pi/4, so that
// the pole of the rows near pi/2 is carried by the exact term f/(d - y).  The
// rows are read lane by lane; the evaluation without fused operations is
// shared by the kernels of the compatible build that use the table.
#pragma once

#include "vecmath/trig/slanes.h"
#include "vecmath/trig/stables.h"

namespace cvn::xel::strig {

// Row q (0 to 127) of sTanTable128 in its columns (Tan128Column), two of
// them padding.
template <class L>
struct Tan128Row {
  L c[12];
  const L &operator[](int k) const { return c[k]; }
};
template <class L>
[[gnu::always_inline]] inline Tan128Row<L> tan128_row(typename L::I q) {
  Tan128Row<L> row;
  const typename L::I at = mul_lo(q, typename L::I(kTan128Width));
  const float *t = floats(sTanTable128);
  for (int c = 0; c < 12; c += 4) lookup4(t + c, at, row.c + c);
  return row;
}

constexpr uint32_t kHead12 = 0xFFFFF000;  // keeps 12 significant bits

// The row's value at y = y_hi + y_lo in separately rounded operations.  The
// pole distance d - y is a head of 12 bits and a tail; the reciprocal of the
// head is a division cut to 12 bits, so that e = 1 - D_h rh is exact, and a
// series in e and the tail's share delta finishes 1/(d - y).  The leading
// sums keep their rounding errors.  `with_lo` takes the terms in y_lo;
// `product_form` forms the series factor as a (e e + 1) instead of
// a + e^2 a.
template <bool with_lo, bool product_form, class L>
[[gnu::always_inline]] inline L tan128_value(const Tan128Row<L> &row, L y_hi, L y_lo) {
  const L one = L(1.0f);
  const L d_hi = row[kDHi], f = row[kPole], t1_hi = row[kT1Hi], t0_hi = row[kT0Hi];
  const L e1 = d_hi - y_hi;
  // At the pole itself (d = y, row 64 at y = 0) the callers take an infinity
  // of their own; the head is kept off zero there, so that no 0 Inf arises.
  const L head = as_float(as_int(e1) & splat<L>(kHead12));
  const L D_h = select(head == L(0.0f), one, head);
  L D_t = (d_hi - e1) - y_hi;
  if constexpr (with_lo) D_t = D_t - y_lo;
  D_t = D_t + (row[kDLo] + (e1 - D_h));
  const L rh = as_float(as_int(one / D_h) & splat<L>(kHead12));
  const L e = one - D_h * rh;
  const L a = rh * e + rh;
  const L R1 = product_form ? a * (e * e + one) : a + (e * e) * a;
  const L delta = D_t * R1;
  const L tail = R1 * (delta * delta - (delta - e));
  const L s1 = t0_hi + t1_hi * y_hi;
  const L err1 = t1_hi * y_hi + (t0_hi - s1);
  const L pole = f * rh;
  const L s2 = s1 + pole;
  const L err2 = s1 + (pole - s2);
  L low = (f * tail + err1) + err2;
  if constexpr (with_lo) low = low + y_lo * (t1_hi + row[kT1Lo]);
  const L poly = (row[kT2] * y_hi + row[kT1Lo]) + (row[kT3] + row[kT4] * y_hi) * (y_hi * y_hi);
  return s2 + ((row[kT0Lo] + low) + y_hi * poly);
}

}  // namespace cvn::xel::strig
