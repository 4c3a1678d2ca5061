// Argument reductions shared by the logarithm kernels.  They flag every x
// that is not a positive normal number; for those lanes the arithmetic still
// runs, on finite values built from the significand bits alone, so every
// table row they select exists.
#pragma once

#include "vecmath/explog/lanes.h"

namespace cvn::xel::explog {

// x = 2^k m with m in [2/3, 4/3), taken from the bits around the split point
// 0x3F2AAAAB (2/3 rounded up); f = m - 1 is exact.
template <class L>
struct TwoThirds {
  L k, f;
};
template <class L>
[[gnu::always_inline]] inline TwoThirds<L> two_thirds_reduce(L x, typename L::M &rare) {
  using I = typename L::I;
  const I b = as_int(x);
  rare = not_positive_normal<L>(b);
  const I t = b - I(0x3F2AAAAB);
  const L m = as_float((t & I(0x007FFFFF)) + I(0x3F2AAAAB));
  return {to_float(sra(t, 23)), m - L(1.0f)};
}

// x = 2^(E - bias) (1 + f) with E the biased exponent field, m = 2^-s (1 +
// f) the significand scaled into [2^-s, 2^(1-s)); n = round(c/m), an
// integer of about 2^s c to 2^(s+1) c, from the processor's reciprocal
// estimate of m (relative error at most 1.5 2^-12) in the AVX2 build and
// from an exact division in the compatible build; t = n m - c rounded once,
// so that
//   log x = (E - bias) log 2 + log(2^s c / n) + log(1 + t/c)
// whatever estimate chose n.  `row` is n - first, the row of n in a table
// that starts at n = first.
template <class L>
struct Reciprocal {
  L m, E, n, t;
  typename L::I row;
};
template <class L, typename BitsOf<L>::U scale, typename BitsOf<L>::U c_bits, int first>
[[gnu::always_inline]] inline Reciprocal<L> reciprocal_reduce(L x, typename L::M &rare) {
  using I = typename L::I;
  using B = BitsOf<L>;
  constexpr bool single = sizeof(typename L::elem) == 4;
  const I b = as_int(x);
  rare = not_positive_normal<L>(b);
  Reciprocal<L> z;
  z.m = as_float((b & splat<L>(B::fraction)) | splat<L>(scale));
  if constexpr (single)
    z.E = to_float(srl(b, 23));
  else
    z.E = to_double(srl(b, 52));
  const L c = L::from_bits(c_bits);
#if CVN_XEL_AVX2
  // The estimate of a double is that of m rounded to float; c has few
  // significant bits, so c times the widened estimate is exact.
  const L q = c * reciprocal_estimate(z.m);
#else
  const L q = single ? c * (L(1.0f) / z.m) : c / z.m;
#endif
  // The shifter 1.5 2^p rounds q to the integer n, which its low bits hold.
  constexpr typename B::U shifter_bits = single ? 0x4B400000 : 0x4338000000000000;
  const L shifter = L::from_bits(shifter_bits);
  const L sum = q + shifter;
  z.n = sum - shifter;
  z.row = as_int(sum) - splat<L>(shifter_bits + first);
#if CVN_XEL_AVX2
  z.t = fma(z.m, z.n, L::from_bits(c_bits ^ B::sign));
#else
  // n m - c rounded once: m_hi has at most 16 (float) or 27 (double)
  // significant bits and n at most 8 (float) or 11 (double), so both
  // products are exact.
  const L m_hi = as_float(as_int(z.m) & splat<L>(single ? 0xFFFFFF00 : 0xFFFFFFFFFC000000));
  z.t = (m_hi * z.n - c) + (z.m - m_hi) * z.n;
#endif
  return z;
}

// The one-part table methods of dLn, dLog10 and dLog2 (LA, EP): n =
// round(1/m) in [512, 1024], T = row n - 512 of a table of the logarithm of
// 512/n at or below 724 and of 1024/n above (so that it stays small), and
// the exponent k = E - 1022 or E - 1023 to go with it.
template <class L>
struct OnePart {
  Reciprocal<L> z;
  L T, k;
};
template <class L>
[[gnu::always_inline]] inline OnePart<L> one_part_reduce(L x, typename L::M &rare,
                                                       const double *table) {
  OnePart<L> o;
  o.z = reciprocal_reduce<L, 0x3F50000000000000, 0x3FF0000000000000, 512>(x, rare);
  o.T = lookup(table, o.z.row);
  o.k = o.z.E - select(o.z.n > L(724.0), L(1023.0), L(1022.0));
  return o;
}

}  // namespace cvn::xel::explog
