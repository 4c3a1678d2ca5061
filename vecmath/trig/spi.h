// The reduction of Sinpi and Cospi: x = N + r with N the integer nearest to x
// (ties to even), so r = x - N is exact and |r| <= 1/2, and the parity of N
// as a sign word.  Every finite x reduces exactly; Inf and NaN give a NaN r,
// and every |x| >= 2^23 is an integer (r = +0).  The sine of pi r comes from
// one odd polynomial of degree 9 in two fits: float (LA, EP) and double (HA).
#pragma once

#include "cvn_xel.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/slanes.h"

namespace cvn::xel::strig {

// The frame's description shared by the Sinpi and Cospi kernels: no lane is
// ever flagged, so the rare-lane protocol is never entered.
template <int unit, int strided>
struct HalfTurnKernel : cvn::xel::Defaults<float> {
  static constexpr int unit_block = unit, strided_block = strided;
  static constexpr bool flags_lanes = false;
  static int32_t callout(const float *, float *) { return XEL_ERRSTATUS_NONE; }
};

template <class L>
struct HalfTurns {
  L r;
  typename L::I parity;  // bit 0 of N in the sign position; 0 for |N| >= 2^31, Inf, NaN
};
// The parity comes from N converted to an integer; the conversion sees 0 in
// place of |N| >= 2^31, Inf and NaN (whose integer 0x80000000 would give the
// same parity), so that it raises no invalid flag for them.
template <class L>
[[gnu::always_inline]] inline HalfTurns<L> half_turns(L x) {
  const L n = nearest_integer(x);
  const auto convertible = as_int(magnitude(n)) < splat<L>(0x4F000000);
  return {x - n, sll(to_int32(select(convertible, n, L(0.0f))), 31)};
}

// sin(pi r) ~ r (C0 + C2 r^2 + C4 r^4 + C6 r^6 + C8 r^8) for |r| <= 1/2.
inline constexpr uint32_t kSinPiFloat[5] = {0x3D9F0000, 0xBF1929AD, 0x40233479, 0xC0A55DE2,
                                            0x40490FDB};
inline constexpr uint64_t kSinPiDouble[5] = {0x3FB3E17CAB1BDE11, 0xBFE325359954A527,
                                             0x4004668F1DB6B48F, 0xC014ABBC31A4BEB9,
                                             0x400921FB52778E79};

template <class L>
[[gnu::always_inline]] inline L sin_pi_float(L r) {
  return r * horner(r * r, kSinPiFloat);
}
// sin(pi t) in double for t >= 0 in float lanes, rounded once.
template <class L>
[[gnu::always_inline]] inline L sin_pi_double(L t, bool from_half) {
  return in_double(
      [from_half](auto T) {
        using D = decltype(T);
        if (from_half) T = D(0.5) - T;
        return T * horner(T * T, kSinPiDouble);
      },
      t);
}

}  // namespace cvn::xel::strig
