// Cosine, double precision ("vdCos").
//
// HA:  x = N pi/256 + rh + rl, cos x = sin(a_j + pi/2 + rh + rl) from the
//      512-row table read 128 rows on (dparts.h); above 65536.0035 the
//      reduction by 2 pi/512 of any size (dreduce.h), in line.
// LA:  cos x = sin y, y = pi/2 - |x| = N pi + r with pi in three parts,
//      sin y = (-1)^N (r + r^3 p(r^2)), p of degree 6; lanes with |y| above
//      2^23 take the HA method.
// EP:  the same with pi in two parts and p of degree 3 (about 2^-27); |y|
//      above 2^23 goes to the rare-case routine, the sine routine of the EP
//      sine read a quarter turn on.
// LA and EP give exactly 1 for |x| <= 2^-53 (y = pi/2 rounded).  cos(-x) and
// cos x have the same bits: LA and EP work on |x|, HA's reduction mirrors.
// Only the infinities are errors.  The compatible build runs HA in all slots.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/dparts.h"

namespace cvn::xel::trig {

namespace {

struct Constants {
  uint64_t th;     // 65536.0035, as for the sine
  uint64_t h;      // pi/2
  uint64_t tl;     // 2^23, on |y|
  uint64_t r;      // 1/pi
  uint64_t q[3];   // pi in parts, the second cut toward zero
  uint64_t la[7];  // L15 .. L3
  uint64_t ep[4];  // E9 .. E3
};
constexpr Constants C = {
    0x40F000000E4DB24C, 0x3FF921FB54442D18, 0x4160000000000000, 0x3FD45F306DC9C883,
    {0x400921FB54442D18, 0x3CA1A62633145C06, 0x395C1CD129024E09},
    {0xBD69F0D60811AAC8, 0x3DE60E6857A2F220, 0xBE5AE63546002231, 0x3EC71DE38030FEA0,
     0xBF2A01A019A5B87B, 0x3F8111111110A4A8, 0xBFC55555555554A7},
    {0x3EC5D4567512BBD5, 0xBF29F67D9395D587, 0x3F8110EA968A0185, 0xBFC55554AD3EAF1F},
};

template <class L>
L cos_from(const TrigReduced<L> &r) {
  using I = typename L::I;
  return sin_from_row((r.j + I(128)) & I(511), r.hi, r.lo);
}

struct CosBase : Defaults<double> {
  static constexpr const char *name = "vdCos";
};

struct CosHA : CosBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  static int32_t callout(const double *x, double *y) { return inf_nan_rare(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return cos_from(two_paths<Rare::inf_nan>(x, above(x, C.th), rare,
                                             [](L v) { return reduce_pi256(v); },
                                             [](L v) { return cvn_xel_kernel_dTrigReduceLarge(v); }));
  }
};

#if CVN_XEL_AVX2

// sin y for y = pi/2 - a, a = |x| with |y| <= 2^23: y = N pi + r computed
// as (1/2 - N) pi - a, so that r keeps the bits of a; 1 for y = pi/2.
template <class L, size_t P, size_t D>
L cos_by_pi(L a, const uint64_t (&pi)[P], const uint64_t (&p)[D]) {
  const L S = L::from_bits(kShifter), H = L::from_bits(C.h);
  const L y = H - a;
  const L t = fma(y, L::from_bits(C.r), S), N = t - S;
  const L h = L(0.5) - N;
  L r = fma(L::from_bits(pi[0]), h, neg(a));
  if constexpr (P == 2) {
    r = fma(h, L::from_bits(pi[1]), r);
  } else {
    r = fma(L::from_bits(pi[1]), h, r);
    r = fma(h, L::from_bits(pi[2]), r);
  }
  const L r2 = r * r;
  const L sigma = flip(r, low_bit_as_sign(t));
  return select(y == H, L(1.0), fma(horner_fused(r2, p), sigma * r2, sigma));
}

template <class L>
typename L::M y_above_2p23(L x) {
  return above(L::from_bits(C.h) - abs(x), C.tl);
}

struct CosLA : CosBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  static int32_t callout(const double *x, double *y) { return inf_nan_rare(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return two_paths<Rare::inf_nan>(x, y_above_2p23(x), rare,
                                    [](L v) { return cos_by_pi(abs(v), C.q, C.la); },
                                    [](L v) { return cos_from(cvn_xel_kernel_dTrigReduceLarge(v)); });
  }
};

struct CosEP : CosBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  static int32_t callout(const double *x, double *y) { return sin_ep_rare<1>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    static constexpr uint64_t pi[2] = {C.q[0], C.q[1]};
    return two_paths<Rare::large>(x, y_above_2p23(x), rare,
                                  [](L v) { return cos_by_pi(abs(v), pi, C.ep); }, nullptr);
  }
};

#endif

}  // namespace

}  // namespace cvn::xel::trig

using namespace cvn::xel::trig;
CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dCos, CosLA, CosHA, CosEP, CosHA)
