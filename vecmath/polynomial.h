// Horner evaluation over lane types, coefficients by bit pattern from the
// highest degree down: p = c[0], then p = p * x + c[i] for i = 1, 2, ...
// (unrolled: the coefficients become broadcast constants of the loop).
#pragma once

#include <cstddef>

#include "vecmath/simd.h"

namespace cvn::simd {

// The steps p x + c[i] as `step` forms them.
template <typename L, typename B, size_t N, typename Step>
[[gnu::always_inline]] inline L horner_by(L x, const B (&c)[N], Step step) {
  L p = L::from_bits(c[0]);
#pragma GCC unroll 32
  for (size_t i = 1; i < N; ++i) p = step(p, x, L::from_bits(c[i]));
  return p;
}

// Each step one fused multiply-add.
template <typename L, typename B, size_t N>
inline L horner_fused(L x, const B (&c)[N]) {
  return horner_by(x, c, [](L a, L b, L d) { return fma(a, b, d); });
}

// Each step a rounded product and a rounded sum.
template <typename L, typename B, size_t N>
inline L horner_rounded(L x, const B (&c)[N]) {
  return horner_by(x, c, [](L a, L b, L d) { return a * b + d; });
}

// Each step a mul_add: fused in the AVX2 build, a rounded product and a
// rounded sum in the compatible build.
template <typename L, typename B, size_t N>
inline L horner(L x, const B (&c)[N]) {
  return horner_by(x, c, [](L a, L b, L d) { return mul_add(a, b, d); });
}

}  // namespace cvn::simd
