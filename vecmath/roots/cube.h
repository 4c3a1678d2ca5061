// The cube-root reduction of Cbrt, InvCbrt and Pow2o3, and the kernels that
// finish from it with a table of roots or powers of the interval midpoints.
//
// For a normal x with biased exponent E and significand m in [1, 2) whose
// top five fraction bits select the interval j with midpoint
// c_j = 1 + (2j + 1)/64:
//   E - bias = 3 (q - bias/3) + i, i in {0, 1, 2}, with q = floor((E - 1)/3)
//     (floats: (E 1365) >> 12) or floor(E/3) (doubles: (E 5462) >> 14),
//     exact for every exponent field;
//   r = (m - c_j)/c_j = ((-m) - (-c_j)) (-1/c_j): the difference is exact
//     (both operands carry the same exponent), the product is rounded once,
//     and |r| <= 1/65;
// so that x^a = g (2^i c_j)^a (1 + r)^a, g a power of two built from q (and
// the sign, for the odd roots), (2^i c_j)^a the table row k = 32 i + j, and
// (1 + r)^a = 1 + r P(r).
//
// Zeros, subnormals, infinities and NaNs are flagged, by one subtraction
// and one comparison on the magnitude's pattern; they run through the same
// steps (every row, scale and operand in range, nothing raised but inexact)
// before the rare-case routine replaces them.
#pragma once

#include <bit>
#include <cstdint>

#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/roots/tables.h"

namespace cvn::xel::roots {

template <typename T>
struct MidpointBits;
template <>
struct MidpointBits<float> {
  using U = uint32_t;
  static constexpr int fraction_bits = 23;
  static constexpr U exponent_field = 0xFF;
  static constexpr U moved_sign = 0x100;      // the sign after >> 23
  static constexpr U magnitude = 0x7FFFFFFF;  // the lane test: |b| - offset > limit
  static constexpr U test_offset = 0x80800000;
  static constexpr int32_t test_limit = (int32_t)0xFEFFFFFF;
  static constexpr U fraction = 0x007FFFFF, minus_one = 0xBF800000;       // -m
  static constexpr U interval = 0x007E0000, minus_midpoint = 0xBF820000;  // -c_j
  static const float *rcp() { return floats(midpoint_rcp_f32); }
};
template <>
struct MidpointBits<double> {
  using U = uint64_t;
  static constexpr int fraction_bits = 52;
  static constexpr U exponent_field = 0x7FF;
  static constexpr U moved_sign = 0x800;
  static constexpr U magnitude = 0x7FFFFFFFFFFFFFFF;
  static constexpr U test_offset = 0x8010000000000000;
  static constexpr int64_t test_limit = (int64_t)0xFFDFFFFFFFFFFFFF;
  static constexpr U fraction = 0x000FFFFFFFFFFFFF, minus_one = 0xBFF0000000000000;
  static constexpr U interval = 0x000FC00000000000, minus_midpoint = 0xBFF0400000000000;
  static const double *rcp() { return doubles(midpoint_rcp_f64); }
};

// (m - c_j)/c_j for the pattern b and its interval j.
template <class L>
[[gnu::always_inline]] inline L midpoint_offset(typename L::I b, typename L::I j) {
  using B = MidpointBits<typename L::elem>;
  const L minus_m = as_float((b & splat<L>(B::fraction)) | splat<L>(B::minus_one));
  const L minus_c = as_float((b & splat<L>(B::interval)) | splat<L>(B::minus_midpoint));
  if constexpr (sizeof(typename L::elem) == 4)
    return (minus_m - minus_c) * lookup32(B::rcp(), j);
  else
    return (minus_m - minus_c) * lookup(B::rcp(), j);
}

// The interval j of a pattern.
template <class L>
[[gnu::always_inline]] inline typename L::I interval_of(typename L::I b) {
  return srl(b, MidpointBits<typename L::elem>::fraction_bits - 5) & typename L::I(31);
}

template <class L>
struct Reduced {
  using I = typename L::I;
  L r;     // (m - c_j)/c_j
  I q;     // floor((E - 1)/3) (floats), floor(E/3) (doubles)
  I i;     // the remainder 0, 1 or 2
  I row;   // 2 (32 i + j): the first element of the row in a table of pairs
  I sign;  // the sign bit, moved next to the exponent field
};

// The reduction, and the flag of the lanes whose exponent field is 0 or all
// ones.  In single precision a zero exponent field would give the
// remainder -1; such lanes take the remainder 0.
template <class L>
[[gnu::always_inline]] inline Reduced<L> cube_reduce(L x, typename L::M &rare) {
  using T = typename L::elem;
  using B = MidpointBits<T>;
  using I = typename L::I;
  const I b = as_int(x);
  rare = (b & splat<L>(B::magnitude)) - splat<L>(B::test_offset) > I(B::test_limit);
  const I top = srl(b, B::fraction_bits);
  const I e = top & splat<L>(B::exponent_field);
  I q, i;
  if constexpr (sizeof(T) == 4) {
    q = srl(mul_lo(e, I(1365)), 12);
    i = select(rare, I(0), e - (q + q + q) - I(1));
  } else {
    q = srl(mul_u32(e, I(5462)), 14);
    i = e - (q + q + q);
  }
  const I j = interval_of<L>(b);
  return {midpoint_offset<L>(b, j), q, i, sll(sll(i, 5) + j, 1), top & splat<L>(B::moved_sign)};
}

// ±2^(q - bias/3), the scale of the cube root (bias 85 = 127 - 42 for
// floats, 682 = 1023 - 341 for doubles), and ±2^(bias/3 - q), the scale of
// the inverse cube root (bias 169, 1364): exponent fields (sign | bias) ± q.
template <class L, bool inverse>
[[gnu::always_inline]] inline L root_scale(const Reduced<L> &v, typename LayoutOf<L>::U bias) {
  const typename L::I field = v.sign | splat<L>(bias);
  return as_float(
      sll(inverse ? field - v.q : field + v.q, MidpointBits<typename L::elem>::fraction_bits));
}

// A function of the family is a policy base (name, loop shapes, rare-case
// routine) with
//   table()                 its table of pairs (hi, lo) of (2^i c_j)^a;
//   scale(v)                the power of two g of the reduction v;
//   ha                      the coefficients of P, highest degree first;
//   unfused_strided_tail    whether the strided kernel's one-element tail
//                           rounds the product of the last step on its own.

// EP and LA: h = g hi[k] (exact), y = P(r) (r h) + h, P by fused Horner
// steps, the products and the sum rounded one by one.
#if CVN_XEL_AVX2
template <class Fn, const auto &coefficients>
struct CubeShort : Fn {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Reduced<L> v = cube_reduce(x, rare);
    const L h = Fn::scale(v) * lookup(Fn::table(), v.row);
    return horner_fused(v.r, coefficients) * (v.r * h) + h;
  }
};
#endif

// HA: h = g hi[k] and l = g lo[k] (both exact), y = (P(r) (r h) + l) + h,
// the first sum fused with its product (in the compatible build rounded on
// its own, as everywhere there).
template <class Fn>
struct CubeHA : Fn {
  template <class L>
  struct Terms {
    L p, t, l, h;
  };
  template <class L>
  [[gnu::always_inline]] static Terms<L> terms(L x, typename L::M &rare) {
    const Reduced<L> v = cube_reduce(x, rare);
    const L g = Fn::scale(v);
    L hi, lo;
    lookup_pair(Fn::table(), v.row, hi, lo);
    const L h = g * hi;
    return {horner(v.r, Fn::ha), v.r * h, g * lo, h};
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Terms<L> s = terms(x, rare);
    return mul_add(s.p, s.t, s.l) + s.h;
  }
  template <class L>
    requires Fn::unfused_strided_tail
  static L compute_strided_tail(L x, typename L::M &rare) {
    const Terms<L> s = terms(x, rare);
    return (s.p * s.t + s.l) + s.h;
  }
};

// The compatible build's unit-stride kernels of Pow3o2 and Pow2o3: one
// element a lane, computed in double length, in the caller's rounding and
// flushing with the x87 unit at 53 bits and round to nearest (no mode is
// read).
template <class Base>
struct CallersElementwise : Base {
  using V = typename simd::lanes_of<typename Base::T>::one;
  static constexpr Env env = Env::caller_rounding_x87_53;
  static constexpr int unit_block = 8;
};

}  // namespace cvn::xel::roots
