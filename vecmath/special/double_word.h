// Double-word arithmetic on the software fused multiply-add: a value
// carried as an unevaluated sum hi + lo of two floats or two doubles, the
// steps of the polynomials of the modified Bessel functions.  Every fma()
// is the software one, so the results are the same on every processor; a
// product written with a zero addend and a sum with a factor of 1 take its
// hardware path (one rounding each).
#pragma once

#include "vecmath/special/fma_soft.h"

namespace cvn::xel::special::dw {

inline float fma(float a, float b, float c) { return cvn_xel_kernel_sFmaSoft(a, b, c); }
inline double fma(double a, double b, double c) { return cvn_xel_kernel_dFmaSoft(a, b, c); }

template <typename T>
struct Pair {
  T hi, lo;
};

// The running value (S, s) times the variable (t, tau): M = S t rounded,
// m = S tau + s t + (the rounding error of S t); tau = 0 leaves out its
// product (an exact variable).
template <typename T>
Pair<T> times(Pair<T> v, T t, T tau, bool exact) {
  const T M = fma(v.hi, t, T(0));
  const T inner = fma(v.lo, t, fma(v.hi, t, -M));
  return {M, exact ? inner : fma(v.hi, tau, inner)};
}

// big + small rounded and its exact error (Fast2Sum).
template <typename T>
struct Sum {
  T S, e;
};
template <typename T>
Sum<T> fast_two_sum(T big, T small) {
  const T S = fma(small, T(1), big);
  return {S, fma(small, T(1), -fma(S, T(1), -big))};
}
// The coefficient W as the larger addend, or the larger in magnitude of M
// and W (W on a tie).
template <typename T>
Sum<T> sum_with(T M, T W, bool compare) {
  const T aM = M < 0 ? -M : M, aW = W < 0 ? -W : W;
  return compare && !(aM <= aW) ? fast_two_sum(M, W) : fast_two_sum(W, M);
}

// (M, m) + (W, w) with the low part m + (w + e).
template <typename T>
Pair<T> plus(Pair<T> v, const T (&c)[2], bool compare) {
  const Sum<T> s = sum_with(v.hi, c[0], compare);
  return {s.S, v.lo + (c[1] + s.e)};
}

// The same with the low part e + (w + m), renormalised.
template <typename T>
Pair<T> plus_renormalised(Pair<T> v, const T (&c)[2]) {
  const Sum<T> s = sum_with(v.hi, c[0], true);
  const T lo = s.e + (c[1] + v.lo);
  const T F = fma(s.S, T(1), lo);
  return {F, fma(lo, T(1), -fma(F, T(1), -s.S))};
}

}  // namespace cvn::xel::special::dw
