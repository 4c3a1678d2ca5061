// Exact sums and products, of lanes (vecmath/simd.h) or of plain floating
// point numbers: the rounded result and its rounding error, and the fused
// multiply-add that the compatible build forms from them.  Their error terms
// stay exact only where the compiler contracts and vectorises nothing: the
// complex kernels include this after turning the straight-line vectorizer
// off (vecmath/complexarith/complexarith.h).
#pragma once

#include <cmath>

namespace cvn::xel {

template <class L>
struct Exact {
  L hi, lo;  // hi + lo exactly, hi the rounded value
};

// The sum and its rounding error: s = RN(a + b), d = RN(a - s), the error
// RN(RN(b + d) + RN(a - RN(s + d))).
template <class L>
[[gnu::always_inline]] inline Exact<L> two_sum(L a, L b) {
  const L s = a + b;
  const L d = a - s;
  return {s, (b + d) + (a - (s + d))};
}

// x = hi + lo with hi of 26 significant bits (Veltkamp's split at 2^27 + 1).
template <class L>
[[gnu::always_inline]] inline Exact<L> split27(L x) {
  const L t = x * L(134217729.0);
  const L hi = t - (t - x);
  return {hi, x - hi};
}

// The product and its rounding error, exact where neither overflows nor
// underflows: the fused multiply-subtract in the AVX2 build, Dekker's
// product of split factors in the compatible build.
template <class L>
[[gnu::always_inline]] inline Exact<L> two_product(L a, L b) {
  const L p = a * b;
#if CVN_XEL_AVX2
  using std::fma;
  return {p, fma(a, b, -p)};
#else
  const Exact<L> x = split27(a), y = split27(b);
  return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
#endif
}

// RN(a b + c): one fused operation in the AVX2 build; in the compatible
// build the exact product's two parts added to c, rounded twice, which
// differs from the fused result only where the sum lies at a tie.
template <class L>
[[gnu::always_inline]] inline L fused(L a, L b, L c) {
#if CVN_XEL_AVX2
  using std::fma;
  return fma(a, b, c);
#else
  const Exact<L> p = two_product(a, b);
  const Exact<L> s = two_sum(p.hi, c);
  return s.hi + (s.lo + p.lo);
#endif
}

}  // namespace cvn::xel
