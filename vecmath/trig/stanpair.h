// tan(A + B) in float-pair arithmetic, for the HA kernels of Tan and Tanpi
// (AVX2 build):
//
//   tan(A + B) = (T + t) / (1 - T t),  T = tan A = T_hi + T_lo from a table,
//   t = tan B = B + B^3 (C3 + C5 B^2) for |B| <= about pi/64, B = b_hi + b_lo
//
// Numerator and denominator are carried as pairs; the quotient comes from
// the reciprocal estimate of the denominator's head, one Newton step on the
// whole denominator and one correction of the quotient against the whole
// numerator.  A pole row T_hi = -+FLT_MAX (T = -+2^128) turns the formula into
// -1/t with every intermediate finite, since |t| stays below tan(pi/64).
#pragma once

#include "vecmath/trig/slanes.h"

namespace cvn::xel::strig {

#if CVN_XEL_AVX2

inline constexpr uint32_t kTanPairC3 = 0x3EAAAAA6, kTanPairC5 = 0x3E08B888;

template <class L>
[[gnu::always_inline]] inline L tan_pair_sum(L T_hi, L T_lo, L b_hi, L b_lo) {
  const L one = L(1.0f);
  // t = tan B as a pair.
  const L z = b_hi * b_hi;
  const L w = b_hi * fma(constant<L>(kTanPairC5), z, constant<L>(kTanPairC3));
  const L c = fma(neg(z), w, neg(b_lo));
  const L t_hi = b_hi - c;
  const L t_lo = (b_hi - t_hi) - c;
  // Numerator T + t = u_hi + u_lo.
  const L u_hi = T_hi + t_hi;
  const L u_lo = t_lo + (T_lo + (t_hi - (u_hi - T_hi)));
  // Denominator 1 - T t = v_hi - dd, with the product's rounding error.
  const L p = T_hi * t_hi;
  const L v_hi = one - p;
  const L pe = fnma(T_hi, t_hi, p);
  const L g = p + (v_hi - one);
  const L dd = fma(T_lo, t_hi, fma(T_hi, t_lo, g - pe));
  const L rc = rcp_estimate(v_hi);
  const L eps = fma(dd, rc, fnma(v_hi, rc, one));
  const L rc1 = fma(rc, eps, rc);
  const L q0 = u_hi * rc1;
  L h = fma(v_hi, q0, neg(u_hi));
  h = fnma(q0, dd, h);
  h = h - u_lo;
  return fnma(rc1, h, q0);
}

#endif

}  // namespace cvn::xel::strig
