// Sine and cosine of pi x, single precision (no reports).
//
//   x = n + r, n the nearest integer (ties to even), |r| <= 1/2, exact;
//   sin(pi x) = (-1)^n sin(pi r),  cos(pi x) = (-1)^n sin(pi (1/2 - |r|)),
// each magnitude S(v) = v (c1 + c3 v^2 + ... + c9 v^8) in double, rounded
// once to float, and the signs put on by exclusive-or: exact zeros and ones
// at integers and half-integers, sin of an integer with the sign of x.  One
// kernel serves every slot of both builds, without fused multiply-adds, so
// that every processor gives the same bits.
#include "vecmath/sincos/sincospi.h"

namespace {

using namespace cvn::simd;

struct Constants {
  uint32_t sign, magnitude;
  uint32_t integral;   // 2^23: from here on every float is an integer
  uint32_t even;       // above the pattern of 2^24 - 1 every float is even
  uint32_t infinity;
  uint32_t half;       // 0.5
  uint64_t c[5];       // c9, c7, c5, c3, c1
};
constexpr Constants C = {0x80000000, 0x7FFFFFFF, 0x4B000000, 0x4B7FFFFF, 0x7F800000, 0x3F000000,
                         {0x3FB3E17CAB1BDE11, 0xBFE325359954A527, 0x4004668F1DB6B48F,
                          0xC014ABBC31A4BEB9, 0x400921FB52778E79}};

// S(v) for 0 <= v <= 1/2, rounded products and sums in the order
// ((c9 z + c7) z + c5) z + c3, then z times that plus c1, then v times that.
template <class D>
D sin_pi(D v) {
  const D z = v * v;
  D q = z * D::from_bits(C.c[0]) + D::from_bits(C.c[1]);
  q = q * z + D::from_bits(C.c[2]);
  q = q * z + D::from_bits(C.c[3]);
  q = z * q + D::from_bits(C.c[4]);
  return v * q;
}

// S(t) and S(1/2 - t) of the float lanes t, each rounded once to float; the
// difference is exact in double.
template <class D>
D half_minus(D t) {
  return D::from_bits(0x3FE0000000000000) - t;
}
template <class L>
inline void sin_pi_rounded(L t, L &st, L &su) {
  const auto low = widen_low(t), high = widen_high(t);
  st = narrow(sin_pi(low), sin_pi(high));
  su = narrow(sin_pi(half_minus(low)), sin_pi(half_minus(high)));
}
inline void sin_pi_rounded(f32x1 t, f32x1 &st, f32x1 &su) {
  st = narrow(sin_pi(widen(t)));
  su = narrow(sin_pi(half_minus(widen(t))));
}

struct SinCospi : cvn::xel::sincos::SinCospiBase<float> {
  template <class L>
  static cvn::xel::Two<L> compute(L x, typename L::M &) {
    using I = typename L::I;
    const I bx = as_int(x), sx = bx & I((int32_t)C.sign), ax = bx & I((int32_t)C.magnitude);
    // Every float above 2^23 is an integer (infinities and NaNs go along).
    const L shifter = L::from_bits(C.integral);
    const L n_near = as_float(as_int((as_float(ax) + shifter) - shifter) | sx);
    const L n = select(ax > I((int32_t)C.integral), x, n_near);
    const L r = x - n;  // exact
    const I ar = as_int(r) & I((int32_t)C.magnitude);
    L st, su;
    sin_pi_rounded(as_float(ar), st, su);
    // The parity of n; from 2^24 on every float is even and is held at 0 for
    // the conversion (infinities too), which a NaN still reaches.
    const I an = as_int(n) & I((int32_t)C.magnitude);
    const auto even = (an > I((int32_t)C.even)) & ~(an > I((int32_t)C.infinity));
    const I p = sll(truncate(select(even, L(0.0f), n)), 31);
    // The sine: sign(r) ^ parity, or the sign of x where r is zero.
    const auto r_zero = ~(ar > I(0));
    const I sin_sign = select(r_zero, sx, (as_int(r) & I((int32_t)C.sign)) ^ p);
    // The cosine: the parity, but +0 at the half-integers.
    const I cos_sign = select(ar == I((int32_t)C.half), I(0), p);
    return {{as_float(as_int(st) ^ sin_sign), as_float(as_int(su) ^ cos_sign)}};
  }
};

}  // namespace

CVN_XEL_KERNELS_TWORES(cvn_xel_kernel_sSinCospi, , SinCospi, SinCospi, XEL_SLOT_HA)
