// The Expm1 kernels of both precisions (sexpm1.cpp and dexpm1.cpp hold the
// constants and tables of each):
//
//   x = k ln2/N + r,  e^x - 1 = (T - 1) + T (e^r - 1),  T = 2^(k/N)
//
// k the integer nearest to N x / ln 2, N = 32 (EP, single) or 64 (LA, HA,
// single) or 128 (double); T = 2^m 2^(j/N) with k = N m + j, from one
// addition of a shifter whose low bits then hold j and the biased exponent
// m + bias, so that the table row and the power of two come from bit
// operations alone.
//   EP:  ln2/N in one part, T one table value, e^r - 1 = r + r^2 q(r), and
//        T (e^r - 1) + (T - 1) in one fused step.
//   LA:  ln2/N in two parts, T = Thi + Tlo with Thi short, D = T - 1 formed
//        from Thi - 1 (exact) and Tlo, then (D + 1)(e^r - 1) + D.
//   HA:  as LA with r kept in two parts, rh short so that Thi rh is exact, and
//        the rounding errors of Thi - 1 and of Thi rh + (Thi - 1) carried to
//        the last sum.
// Lanes with |x| above the flag bound (and infinities and NaNs) go to the
// rare-case routine, which gives -1 below it and e^x above it (the -1 lies
// below the last place there).  Every result has the sign bit of x ORed in,
// which only makes -0 (and, under flushing, a negative subnormal) give -0.
// The compatible build computes HA with every product and sum rounded and k
// from the rounding shifter.
#pragma once

#include "vecmath/explog/exp_rare.h"
#include "vecmath/explog/lanes.h"
#include "vecmath/kernel_frame.h"

namespace cvn::xel::explog {

enum class Accuracy { LA, HA, EP };

// The rare cases of HA and of the compatible build's strided kernel, with e^x
// in double:  x < 0 gives -1, +Inf and NaN x x, x above the overflow bound
// +Inf (reported), anything else e^x.
template <typename T>
int32_t expm1_rare_double(const T *x, T *y, double overflow) {
  if (__builtin_isless(*x, T(0))) {  // quiet: a NaN raises nothing here
    *y = T(-1);
    return XEL_ERRSTATUS_NONE;
  }
  if ((std::bit_cast<typename Bits<T>::U>(*x) & Bits<T>::exponent) == Bits<T>::exponent) {
    *y = *x * *x;  // +Inf stays, a NaN comes back quiet
    return XEL_ERRSTATUS_NONE;
  }
  const double X = *x;
  if (X > overflow) {
    *y = (T)overflowing();
    return XEL_ERRSTATUS_OVERFLOW;
  }
  *y = (T)exp_normal(exp_reduce(X));
  return XEL_ERRSTATUS_NONE;
}

// The methods on lanes whose |x| is at most the flag bound; K gives the
// constants, the polynomials and the table rows of a precision:
//   K::row_ha(s, Thi, l, scale)  Thi = 2^m h_j (short), l_j, scale = 2^m,
//                                from the sum s = k + K::shift_ha
//   K::row_ep(s)                 2^m RN(2^(j/N)), from s = k + K::shift_ep
//   K::q_ha(r), K::q_ep(r)       e^r - 1 = r + r^2 q(r)
template <class K, class L>
[[gnu::always_inline]] inline L expm1_ha(L x) {
  const L one = L::from_bits(BitsOf<L>::one), minus_one = L::from_bits(BitsOf<L>::sign | BitsOf<L>::one);
  const L k = nearest_integer(x * L::from_bits(K::c_ha));
  const L r_hi = neg_mul_add(k, L::from_bits(K::l1), x);
  const L kl = k * L::from_bits(K::l2);
  const L r = r_hi - kl;
  // r = R_hi + R_lo with R_hi short (r_hi itself when k = 0, where it is x).
  const L R_hi = select(r_hi == x, r_hi, as_float(as_int(r_hi) & splat<L>(K::split)));
  const L R_lo = (r_hi - R_hi) - kl;
  L Thi, l, scale;
  K::row_ha(k + L::from_bits(K::shift_ha), Thi, l, scale);
  const L Tlo = l * scale;
  const L Q = mul_add(K::q_ha(r), r * r, R_lo);  // e^r - 1 = R_hi + Q
  // S = Thi - 1 and its rounding error E1, from the larger and the smaller
  // of Thi and -1 (Thi > 0: compared as integers).
  const L S = Thi - one;
  const typename L::M above_one = as_int(Thi) > splat<L>(BitsOf<L>::one);
  const L big = select(above_one, Thi, minus_one), small = select(above_one, minus_one, Thi);
  const L E1 = small + (big - S);
  const L Pr = Thi * R_hi;  // exact
  const L V = Pr + S;
  const L E2 = Pr + (S - V);
  const L W = mul_add(Thi, Q, E2);
  const L U = mul_add(Tlo, R_hi + Q, Tlo + E1);
  return V + (W + U);
}

template <class K, class L>
[[gnu::always_inline]] inline L expm1_la(L x) {
  const L one = L::from_bits(BitsOf<L>::one);
  const L k = nearest_integer(x * L::from_bits(K::c_ha));
  const L r = neg_mul_add(k, L::from_bits(K::l2), neg_mul_add(k, L::from_bits(K::l1), x));
  L Thi, l, scale;
  K::row_ha(k + L::from_bits(K::shift_ha), Thi, l, scale);
  const L p = mul_add(K::q_ha(r), r * r, r);
  const L D = mul_add(l, scale, Thi - one);  // T - 1
  return mul_add(D + one, p, D);
}

template <class K, class L>
[[gnu::always_inline]] inline L expm1_ep(L x) {
  const L k = nearest_integer(x * L::from_bits(K::c_ep));
  const L r = neg_mul_add(k, L::from_bits(K::l_ep), x);
  const L T = K::row_ep(k + L::from_bits(K::shift_ep));
  const L p = mul_add(K::q_ep(r), r * r, r);
  return mul_add(T, p, T - L::from_bits(BitsOf<L>::one));
}

// The policy of one accuracy.
template <class K, Accuracy A>
struct Expm1 : Defaults<typename K::T> {
  using T = typename K::T;
  static constexpr const char *name = K::name;
  static constexpr int unit_block = K::unit_block;
  static constexpr int strided_block = K::strided_block[(int)A];
  static int32_t callout(const T *x, T *y) { return K::template rare<A>(x, y); }
  template <class L>
  static typename L::M flags(L x) {
    return magnitude_above(x, K::flag_bound);
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    L xs = x;
    rare = flag_magnitude_above(xs, K::flag_bound);
    return or_sign(method(xs), x);
  }
  template <class L>
  static L unflagged(L x) {
    return or_sign(method(x), x);
  }
  template <class L>
  static L method(L x) {
    if constexpr (A == Accuracy::HA)
      return expm1_ha<K>(x);
    else if constexpr (A == Accuracy::LA)
      return expm1_la<K>(x);
    else
      return expm1_ep<K>(x);
  }
};

}  // namespace cvn::xel::explog
