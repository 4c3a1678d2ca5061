// Cosine, single precision ("vsCos").
//
// cos x = (-1)^N sin(|x| - (N - 1/2) pi),  N the integer nearest to
// (|x| + pi/2)/pi, and the sine of the remainder (about [-pi/2, pi/2]) from an
// odd polynomial:
//   HA: remainder and degree-9 polynomial in double, rounded once;
//   LA: pi in three floats, degree 9 in float;
//   EP: pi in two floats, degree 5 with fitted coefficients (absolute error
//       about 1.5e-4).
// LA and EP return exactly 1 for |x| too small to move pi/2.  Above 10000 (and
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
  uint32_t half_pi;    // RN(pi/2)
  uint32_t inv_pi;     // RN(1/pi)
  uint32_t shifter;    // 1.5 2^23
  uint32_t half;
  uint64_t pi_hi;      // pi, low 18 bits zero: N pi_hi exact for N < 2^18
  uint64_t pi_lo;      // RN(pi - pi_hi)
  uint64_t ha[4];      // C9 .. C3 of the double sine polynomial
  uint32_t pif_hi, pif_lo, pif_third;  // pi as three floats
  uint32_t ep[3];      // A5, A3, A1
  uint32_t la[4];      // S4 .. S1
  uint32_t one;
};
constexpr Constants C = {
    0x461C4000, 0x3FC90FDB, 0x3EA2F983, 0x4B400000, 0x3F000000,
    0x400921FB54440000, 0x3D968C234C4C6629,
    {0x3EC5DBDF0E4C7DEE, 0xBF29F6FFEEA73463, 0x3F8110ED3804CA96, 0xBFC55554BC836587},
    0x40490FDB, 0xB3BBBD2E, 0xA7772CED,
    {0x3BF84524, 0xBE29E73F, 0x3F7FF87C},
    {0x362EC335, 0xB94FB6CF, 0x3C088764, 0xBE2AAAA6},
    0x3F800000,
};

template <class Self>
struct CosBase : cvn::xel::Defaults<float>, RadianLanes<Self, C.limit, kCosRows> {
  static constexpr const char *name = "vsCos";
  static int32_t callout(const float *x, float *y) { return radian_callout(x, y); }
};

// HA: N and h = N - 1/2 in float (s = |x| + pi/2 rounded; N < 3200, so h is
// exact), the remainder |x| - h pi in double with pi in two parts (h pi_hi is
// exact), the polynomial in double.
template <int unit, int strided>
struct CosHA : CosBase<CosHA<unit, strided>> {
  static constexpr int unit_block = unit, strided_block = strided;
  template <class L>
  static L main_path(L x) {
    const L ax = magnitude(x);
    const L shifter = constant<L>(C.shifter);
    const L t = mul_add(ax + constant<L>(C.half_pi), constant<L>(C.inv_pi), shifter);
    const L h = (t - shifter) - constant<L>(C.half);
    const L y = in_double(
        [](auto X, auto H) {
          using D = decltype(X);
          D r = neg_mul_add(H, D::from_bits(C.pi_hi), X);
          r = neg_mul_add(H, D::from_bits(C.pi_lo), r);
          const D z = r * r;
          D p = mul_add(D::from_bits(C.ha[0]), z, D::from_bits(C.ha[1]));
          p = mul_add(p, z, D::from_bits(C.ha[2]));
          p = mul_add(p, z, D::from_bits(C.ha[3]));
          return mul_add(z * p, r, r);
        },
        ax, h);
    return flip(y, sll(as_int(t), 31));
  }
};

#if CVN_XEL_AVX2

// The float reduction of LA and EP: the remainder r = |x| - (N - 1/2) pi with
// pi in `parts` floats, rs = r negated for odd N, and the lanes where
// |x| + pi/2 rounds to pi/2 (their result is 1).
template <class L>
struct FloatReduced {
  L r, rs;
  typename L::M tiny;
};
template <int parts, class L>
FloatReduced<L> reduce_float(L ax) {
  const L half_pi = constant<L>(C.half_pi), shifter = constant<L>(C.shifter);
  const L s = ax + half_pi;
  const L t = fma(s, constant<L>(C.inv_pi), shifter);
  const L h = (t - shifter) - constant<L>(C.half);
  L r = fnma(h, constant<L>(C.pif_hi), ax);
  r = fnma(h, constant<L>(C.pif_lo), r);
  if constexpr (parts == 3) r = fnma(h, constant<L>(C.pif_third), r);
  return {r, flip(r, sll(as_int(t), 31)), s == half_pi};
}

// LA (pi in three parts, degree 9) and EP (two parts, degree 5 fitted).
template <int parts, int strided>
struct CosFloat : CosBase<CosFloat<parts, strided>> {
  static constexpr int unit_block = 32, strided_block = strided;
  template <class L>
  static L main_path(L x) {
    const FloatReduced<L> f = reduce_float<parts>(magnitude(x));
    const L z = f.r * f.r;
    L y;
    if constexpr (parts == 2) {
      const L p = fma(constant<L>(C.ep[0]), z, constant<L>(C.ep[1]));
      y = fma(p, f.rs * z, f.rs * constant<L>(C.ep[2]));
    } else {
      y = fma(horner_fused(z, C.la), f.rs * z, f.rs);
    }
    return select(f.tiny, constant<L>(C.one), y);
  }
};
using CosLA = CosFloat<3, 32>;
using CosEP = CosFloat<2, 8>;

using CosHighAccuracy = CosHA<32, 32>;

#else

using CosCompat = CosHA<4, 4>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sCos, CosLA, CosHighAccuracy, CosEP, CosCompat)
