// Arc sine over pi, single precision ("vsAsinpi"): asin(x)/pi in [-1/2, 1/2].
//
// The reduction of arcsinepi.h; the sign of x applied last, so asinpi(-x) is
// -asinpi(x) bit for bit.
// EP:  s from the float square root, P the quadratic: P V + b with V = -s or
//      |x| and b = 1/2 or 0, one fused operation.
// LA:  the same with P = 1/pi + z Q(z): z Q V + (1/pi V + b).
// HA:  s = shi - corr from the reciprocal-square-root estimate cut to 13
//      bits (shi exact), P = hs + R(z); in the big branch 1/2 - hs shi and
//      the products with hs carried exactly into the last sum; the small
//      branch scaled by 2^64 so that hs |x| and its error stay normal, and
//      the result scaled back by the sign-carrying factor +-2^-64 (the one
//      rounding where it is subnormal).
// |x| >= 1 goes to the rare-case routine: +-1 give +-1/2, |x| > 1 and the
// infinities the default NaN with a domain error; a NaN comes back quieted.
// The compatible build evaluates the HA polynomial in double.
#include "vecmath/invtrig/arcsinepi.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint32_t cut13;    // the estimate to 13 significant bits
  uint32_t tiny_y;   // 2^-32: below it the estimate is 0
  uint32_t scale;    // 2^64
  uint32_t unscale;  // 2^-64
};
constexpr Constants C = {0xFFFFF800, 0x2F800000, 0x5F800000, 0x1F800000};

struct AsinpiBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsAsinpi";
  static int32_t callout(const float *x, float *y) { return arcpi_rare(*x, y, 0.5f, -0.5f); }
};

template <class L>
[[gnu::always_inline]] inline L finish(const ArcPiReduced<L> &a, L value, L x) {
  return nan_passed(flip(value, a.sign), x, a.nan);
}

#if CVN_XEL_AVX2

// EP and LA: V = -s (big) or |x| (small) and b = 1/2 or 0.
template <class L>
struct Branches {
  L V, b;
};
template <class L>
[[gnu::always_inline]] inline Branches<L> branches(const ArcPiReduced<L> &a) {
  const L s = k<L>(kArcPi.two) * sqrt(a.y);
  return {select(a.big, with_sign(s, splat<L>(kSign)), a.t),
          select(a.big, k<L>(kArcPi.half), L(0.0f))};
}

struct AsinpiEP : AsinpiBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcPiReduced<L> a = arcpi_reduce(x, rare);
    const Branches<L> br = branches(a);
    return finish(a, fma(arcpi_quadratic(a.z), br.V, br.b), x);
  }
};

struct AsinpiLA : AsinpiBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcPiReduced<L> a = arcpi_reduce(x, rare);
    const Branches<L> br = branches(a);
    const L zQ = a.z * arcpi_quartic(a.z);
    const L H = fma(k<L>(kArcPi.inv_pi), br.V, br.b);
    return finish(a, fma(zQ, br.V, H), x);
  }
};

struct AsinpiHA : AsinpiBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcPiReduced<L> a = arcpi_reduce(x, rare);
    const L half = k<L>(kArcPi.half), hs = k<L>(kArcPi.hs);
    const typename L::M tiny = as_int(a.y) < splat<L>(C.tiny_y);
    const L r0 = select(tiny, L(0.0f), masked(rsqrt_estimate(a.y), C.cut13));
    const L y2 = a.y + a.y, hi = masked(y2, kArcPi.split), lo = y2 - hi;
    const L shi = r0 * hi, slo = r0 * lo;  // shi exact
    const L s0 = shi + slo;
    const L e = fma(r0, shi, -k<L>(kArcPi.two)) + r0 * slo;
    const L corr = fma(s0 * e, fma(k<L>(kArcPi.c2), e, k<L>(kArcPi.c1)), -slo);
    const L R = fma(arcpi_quartic(a.z), a.z, k<L>(kArcPi.k0));
    // Big: 1/2 - hs shi exactly as h - err + ... , then R V and the
    // correction's product with hs.
    const L T = hs * shi, h = half - T;
    const L err = (half - h) - T;
    const L Tlo = fma(hs, shi, -T);
    const L Lo = fma(hs, corr, err - Tlo);
    const L big_value = h + fma(R, corr - shi, Lo);
    // Small: on |x| 2^64.
    const L X = k<L>(C.scale) * a.t;
    const L U = hs * X, Ulo = fma(hs, X, -U);
    const L small_value = U + fma(R, X, Ulo);
    const typename L::I one_bits = select(a.big, splat<L>(kArcPi.one), splat<L>(0));
    const L factor = as_float(a.sign | splat<L>(C.unscale) | one_bits);
    return nan_passed(select(a.big, big_value, small_value) * factor, x, a.nan);
  }
};

#else

struct AsinpiCompat : AsinpiBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcPiReduced<L> a = arcpi_reduce(x, rare);
    using D = typename DoubleLanes<L>::D;
    const L big = select(a.big, L(1.0f), L(0.0f));
    const L value = arcpi_in_double(a, [&](D tP, D sP, int h) {
      const D b = DoubleLanes<L>::part(big, h);
      return b * (D(0.5) - sP) + (D(1.0) - b) * tP;
    });
    return finish(a, value, x);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sAsinpi, AsinpiLA, AsinpiHA, AsinpiEP, AsinpiCompat)
