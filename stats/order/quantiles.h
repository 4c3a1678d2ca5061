// The quantile rule shared by the quantile, median and deviation routines:
// linear interpolation between the two order statistics around the exact
// position (n - 1) t, 0-based, never outside them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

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

// The quantile at fraction f (rounded to the element type) between
// v = x(r) and w = x(min(r + 1, n - 1)).  At f = 0 the order statistic
// itself is returned, so that an infinite neighbour cannot turn an exact
// x(r) into a NaN; a fraction that rounds to 1 between finite neighbours
// gives w; otherwise the interpolation is kept within [v, w] against the
// rounding of w - v.
template <class T>
inline T quantile_value(double fraction, T v, T w) {
  const T f = (T)fraction;
  if (f == 0) return v;
  if (T settled; settled_between(v, w, settled)) return settled;
  if (f == 1) return w;
#if CVN_XEL_AVX2
  const T q = std::fma(f, w - v, v);
#else
  const T q = (1 - f) * v + f * w;
#endif
  return std::min(std::max(q, v), w);
}

}  // namespace cvn::stats
