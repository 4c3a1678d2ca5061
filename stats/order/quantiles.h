// The quantile rule shared by the quantile, median and deviation routines:
// linear interpolation between neighbouring order statistics at position
// (n - 1) t, 0-based.
#pragma once

#include <cmath>
#include <cstdint>

namespace cvn::stats {

// Rank r and fraction f of order t in [0, 1] for n values, in the element
// type's precision.  r is the truncation of fl((n - 1) t); f = t (n - 1) - r
// with one rounding where the build fuses it.  In single precision the
// rounded product can exceed n - 1 once n - 1 passes 2^24, so r is kept
// below n.
template <class T>
inline void quantile_position(int64_t n, T t, int64_t &r, T &f) {
  const T M = (T)(n - 1);
  const T prod = M * t;
  int64_t ri = (int64_t)prod;
#if CVN_XEL_AVX2
  f = std::fma(t, M, -(T)ri);
#else
  f = prod - (T)ri;
#endif
  if (ri > n - 1) {
    ri = n - 1;
    f = 0;
  }
  r = ri;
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

// The quantile from v = x(r) and w = x(min(r + 1, n - 1)).  At f = 0 the
// order statistic itself is returned, so that an infinite neighbour cannot
// turn an exact x(r) into a NaN.
template <class T>
inline T quantile_value(T f, T v, T w) {
  if (f == 0) return v;
  if (T settled; settled_between(v, w, settled)) return settled;
#if CVN_XEL_AVX2
  return std::fma(f, w - v, v);
#else
  return (1 - f) * v + f * w;
#endif
}

}  // namespace cvn::stats
