// Sine, single precision ("vsSin").
//
// sin x = sign(x) (-1)^N sin(|x| - N pi),  N the integer nearest to |x|/pi,
// and the sine of the remainder (about [-pi/2, pi/2]) from an odd polynomial:
//   HA: remainder and degree-9 polynomial in double, rounded once;
//   LA: pi in three floats, degree 9 in float (x itself for |x| <= 2^-12);
//   EP: pi in two floats, degree 5 with fitted coefficients (relative error
//       about 1.5e-4; even tiny arguments are scaled by E1).
// The sign is applied last, so the main path is exactly odd.  Above 10000 (and
// for Inf, NaN) the lanes take the large-argument path, the same in every
// level; the rare-case routine settles Inf and NaN.  The compatible build runs
// the HA algorithm without fused operations in all three slots.
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"
#include "vecmath/trig/sreduce.h"

namespace {

using namespace cvn::xel::strig;

struct Constants {
  uint32_t limit;      // 10000: larger |x| take the large-argument path
  uint32_t inv_pi;     // RN(1/pi)
  uint32_t shifter;    // 1.5 2^23
  uint64_t pi_hi;      // pi, low 18 bits zero: N pi_hi exact for N < 2^18
  uint64_t pi_lo;      // RN(pi - pi_hi)
  uint64_t ha[4];      // H9 .. H3 of the double sine polynomial
  uint32_t pif_hi, pif_lo, pif_third;  // pi as three floats
  uint32_t ep[3];      // E5, E3, E1
  uint32_t la[4];      // S4 .. S1
};
constexpr Constants C = {
    0x461C4000, 0x3EA2F983, 0x4B400000,
    0x400921FB54440000, 0x3D968C234C4C6629,
    {0x3EC5DBDF0E4C7DEE, 0xBF29F6FFEEA73463, 0x3F8110ED3804CA96, 0xBFC55554BC836587},
    0x40490FDB, 0xB3BBBD2E, 0xA7772CED,
    {0x3BF84524, 0xBE29E72F, 0x3F7FF87C},
    {0x362EDEF8, 0xB94FB7FF, 0x3C088766, 0xBE2AAAA6},
};

template <class Self>
struct SinBase : cvn::xel::Defaults<float>, RadianLanes<Self, C.limit, kSinRows> {
  static constexpr const char *name = "vsSin";
  static int32_t callout(const float *x, float *y) { return radian_callout(x, y); }
};

// The sign word of the result: the parity of N (bit 0 of t) and the sign of x.
template <class L>
typename L::I result_sign(L x, L t) {
  return sll(as_int(t), 31) ^ sign_of(x);
}

// HA: N in float (N < 3200), the remainder |x| - N pi in double with pi in two
// parts (N pi_hi is exact), the polynomial in double.
template <int unit, int strided>
struct SinHA : SinBase<SinHA<unit, strided>> {
  static constexpr int unit_block = unit, strided_block = strided;
  template <class L>
  static L main_path(L x) {
    const L ax = magnitude(x);
    const L shifter = constant<L>(C.shifter);
    const L t = mul_add(ax, constant<L>(C.inv_pi), shifter);
    const L y = in_double(
        [](auto X, auto N) {
          using D = decltype(X);
          D r = neg_mul_add(N, D::from_bits(C.pi_hi), X);
          r = neg_mul_add(N, D::from_bits(C.pi_lo), r);
          const D r2 = r * r;
          D p = mul_add(D::from_bits(C.ha[0]), r2, D::from_bits(C.ha[1]));
          p = mul_add(p, r2, D::from_bits(C.ha[2]));
          p = mul_add(p, r2, D::from_bits(C.ha[3]));
          return mul_add(r2 * p, r, r);
        },
        ax, t - shifter);
    return flip(y, result_sign(x, t));
  }
};

#if CVN_XEL_AVX2

// The float reduction of LA and EP: r = |x| - N pi with pi in `parts` floats.
template <int parts, class L>
L reduce_float(L ax, L &t) {
  const L shifter = constant<L>(C.shifter);
  t = fma(ax, constant<L>(C.inv_pi), shifter);
  const L n = t - shifter;
  L r = fnma(n, constant<L>(C.pif_hi), ax);
  r = fnma(n, constant<L>(C.pif_lo), r);
  if constexpr (parts == 3) r = fnma(n, constant<L>(C.pif_third), r);
  return r;
}

// LA (pi in three parts, degree 9) and EP (two parts, degree 5 fitted).
template <int parts>
struct SinFloat : SinBase<SinFloat<parts>> {
  static constexpr int unit_block = 32, strided_block = 8;
  template <class L>
  static L main_path(L x) {
    L t;
    const L r = reduce_float<parts>(magnitude(x), t);
    const L r2 = r * r;
    const L rs = flip(r, sll(as_int(t), 31));
    L y;
    if constexpr (parts == 2)
      y = fma(r2 * fma(constant<L>(C.ep[0]), r2, constant<L>(C.ep[1])), rs, rs * constant<L>(C.ep[2]));
    else
      y = fma(r2 * horner_fused(r2, C.la), rs, rs);
    return flip(y, sign_of(x));
  }
};
using SinLA = SinFloat<3>;
using SinEP = SinFloat<2>;

using SinHighAccuracy = SinHA<16, 32>;

#else

using SinCompat = SinHA<4, 4>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sSin, SinLA, SinHighAccuracy, SinEP, SinCompat)
