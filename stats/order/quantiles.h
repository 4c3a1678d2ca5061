// The quantile rule shared by the quantile, median and deviation routines:
// linear interpolation between the two order statistics around the exact
// position (n - 1) t, 0-based, never outside them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stats/fused.h"
#include "vecmath/exact.h"

namespace cvn::stats {

// Rank r = floor((n - 1) t) and fraction f = (n - 1) t - r of order t in
// [0, 1] for n values, the product exact and f rounded once, in double for
// either element type (so that float data get the same position in both
// builds).  The rounded product can round up to an integer that the exact
// one lies just below; r is then one less and f just below 1.  r stays
// below n.
inline void quantile_position(int64_t n, double t, int64_t &r, double &f) {
  const double M = (double)(n - 1);
  r = (int64_t)(M * t);
  // RN(M t - r); in the compatible build from the exact product, whose head
  // less r is exact (r lies within 1 of it), so rounded once there too.
  f = xel::fused(t, M, -(double)r);
  if (f < 0) {
    --r;
    f = xel::fused(t, M, -(double)r);
  }
  if (r > n - 1) {
    r = n - 1;
    f = 0;
  }
}

// Between two neighbours v <= w that are equal or not both finite, the
// value that interpolating at any fraction in (0, 1) tends to: that value
// when they are equal (an infinity included), the infinity when one is
// infinite, NaN between -inf and +inf; that is v + w.  True when it
// applies, the value in `out`.  (The interpolation formulas themselves
// would make inf - inf of two equal infinities.)
template <class T>
inline bool settled_between(T v, T w, T &out) {
  if (v == w) {
    out = v;
    return true;
  }
  if (std::isfinite(v) && std::isfinite(w)) return false;
  out = v + w;
  return true;
}

// v + f (w - v) between finite neighbours v < w, f in (0, 1): w - v rounded
// first, the product fused into the sum in the AVX2 build (rounded apart in
// the compatible build), the result kept within [v, w] against the
// rounding of w - v.  Where w - v overflows, v and w are each at least half
// a unit in the last place of the largest finite value in magnitude (2^969
// in double, 2^103 in float), so their halves are exact and every step at
// half the scale rounds as it would without the overflow: the result is
// that of the halves, doubled.
template <class T>
inline T between(T v, T w, T f) {
  T a = v, b = w, d = w - v;
  const bool halves = !std::isfinite(d);
  if (halves) {
    a = v * (T)0.5;
    b = w * (T)0.5;
    d = b - a;
  }
  const T q = std::min(std::max(fused(f, d, a), a), b);
  return halves ? q * 2 : q;
}

// (a + b) / 2 of finite a and b: (a + b) 0.5 where a + b is finite, else
// the sum of the halves, which are exact (a and b are then as large as the
// neighbours in `between`).
template <class T>
inline T half_sum(T a, T b) {
  const T s = a + b;
  return std::isfinite(s) ? s * (T)0.5 : a * (T)0.5 + b * (T)0.5;
}

// The quantile at fraction f (rounded to the element type) between
// v = x(r) and w = x(min(r + 1, n - 1)).  At f = 0 the order statistic
// itself is returned, so that an infinite neighbour cannot turn an exact
// x(r) into a NaN; a fraction that rounds to 1 between finite neighbours
// gives w; otherwise the interpolation is kept within [v, w] against the
// rounding of w - v.  The compatible build's (1 - f) v + f w needs no
// halves: its terms are at most |v| and |w|, so it leaves [v, w] only by
// rounding (to an infinity at most next to the largest finite value), which
// the bounds take back.
template <class T>
inline T quantile_value(double fraction, T v, T w) {
  const T f = (T)fraction;
  if (f == 0) return v;
  if (T settled; settled_between(v, w, settled)) return settled;
  if (f == 1) return w;
#if CVN_XEL_AVX2
  return between(v, w, f);
#else
  const T q = (1 - f) * v + f * w;
  return std::min(std::max(q, v), w);
#endif
}

}  // namespace cvn::stats
