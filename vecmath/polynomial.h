// Horner evaluation over lane types, coefficients by bit pattern from the
// highest degree down: p = c[0], then p = p * x + c[i] for i = 1, 2, ...
// (unrolled: the coefficients become broadcast constants of the loop).
#pragma once

#include <cstddef>

#include "vecmath/simd.h"

namespace cvn::simd {

// Each step one fused multiply-add.
template <typename L, typename B, size_t N>
inline L horner_fused(L x, const B (&c)[N]) {
  L p = L::from_bits(c[0]);
#pragma GCC unroll 32
  for (size_t i = 1; i < N; ++i) p = fma(p, x, L::from_bits(c[i]));
  return p;
}

// Each step a rounded product and a rounded sum.
template <typename L, typename B, size_t N>
inline L horner_rounded(L x, const B (&c)[N]) {
  L p = L::from_bits(c[0]);
#pragma GCC unroll 32
  for (size_t i = 1; i < N; ++i) p = p * x + L::from_bits(c[i]);
  return p;
}

// Each step mul_add: fused in the AVX2 build, a rounded product and a
// rounded sum in the compatible build.
template <typename L, typename B, size_t N>
inline L horner(L x, const B (&c)[N]) {
  L p = L::from_bits(c[0]);
#pragma GCC unroll 32
  for (size_t i = 1; i < N; ++i) p = mul_add(p, x, L::from_bits(c[i]));
  return p;
}

}  // namespace cvn::simd
