// Arc cosine over pi, single precision ("vsAcospi"): acos(x)/pi in [0, 1].
//
// With the reduction of arcsinepi.h and V = M with the sign bit of x XORed
// in, M = s (big) or -|x| (small):
//   acospi(x) = b + V P(z),  b = 1/2 (small), 1 (big, x < 0), 0 (big, x > 0)
// that is 1/2 - asinpi(x), 2 asin(sqrt y)/pi, and 1 - acospi(-x).
// EP:  s from the float square root, P the quadratic, one fused operation.
// LA:  P = 1/pi + z Q(z) (the last step fused), then P V + b.
// HA:  s = shi - corr from the unmasked reciprocal-square-root estimate, P =
//      hs + R(z) with hs M exact, F = hs M + (R V - (hs corr - the error of
//      hs M)) and b + F.
// |x| >= 1 goes to the rare-case routine: acospi(1) = +0 and acospi(-1) = 1,
// |x| > 1 and the infinities the default NaN with a domain error; a NaN
// comes back quieted.  The compatible build evaluates the HA polynomial in
// double.
#include "vecmath/invtrig/arcsinepi.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct AcospiBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsAcospi";
  static int32_t callout(const float *x, float *y) { return arcpi_rare(*x, y, 0.0f, 1.0f); }
};

// b = 1/2 (small), 1 (big, x negative), 0 (big, x positive).
template <class L>
[[gnu::always_inline]] inline L addend(const ArcPiReduced<L> &a) {
  const typename L::M neg = a.sign == splat<L>(kSign);
  return select(a.big, select(neg, k<L>(kArcPi.one), L(0.0f)), k<L>(kArcPi.half));
}

#if CVN_XEL_AVX2

// EP and LA: V = (s or -|x|) with the sign of x.
template <class L>
[[gnu::always_inline]] inline L signed_root(const ArcPiReduced<L> &a) {
  const L s = k<L>(kArcPi.two) * sqrt(a.y);
  return flip(select(a.big, s, -a.t), a.sign);
}

struct AcospiEP : AcospiBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcPiReduced<L> a = arcpi_reduce(x, rare);
    return nan_passed(fma(arcpi_quadratic(a.z), signed_root(a), addend(a)), x, a.nan);
  }
};

struct AcospiLA : AcospiBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcPiReduced<L> a = arcpi_reduce(x, rare);
    const L P = fma(arcpi_quartic(a.z), a.z, k<L>(kArcPi.inv_pi));
    return nan_passed(fma(P, signed_root(a), addend(a)), x, a.nan);
  }
};

struct AcospiHA : AcospiBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcPiReduced<L> a = arcpi_reduce(x, rare);
    const L hs = k<L>(kArcPi.hs);
    const L r0 = rsqrt_estimate(a.y);
    const L y2 = a.y + a.y, hi = masked(y2, kArcPi.split), lo = y2 - hi;
    const L shi = r0 * hi, slo = r0 * lo;
    const L s0 = shi + slo;
    const L e = fma(r0, shi, -k<L>(kArcPi.two)) + r0 * slo;
    const L corr = select(a.big, fma(s0 * e, fma(k<L>(kArcPi.c2), e, k<L>(kArcPi.c1)), -slo),
                          L(0.0f));
    const L R = fma(arcpi_quartic(a.z), a.z, k<L>(kArcPi.k0));
    const L M = select(a.big, shi, -a.t);
    const L V = M - corr;
    const L T = M * hs, Tlo = fma(M, hs, -T);
    const L F = T + fma(R, V, -fma(corr, hs, -Tlo));
    return nan_passed(addend(a) + flip(F, a.sign), x, a.nan);
  }
};

#else

struct AcospiCompat : AcospiBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcPiReduced<L> a = arcpi_reduce(x, rare);
    using D = typename DoubleLanes<L>::D;
    const L big = select(a.big, L(1.0f), L(0.0f));
    const L sign = as_float(a.sign | splat<L>(kArcPi.one));  // +-1
    const L b = addend(a);
    const L value = arcpi_in_double(a, [&](D tP, D sP, int h) {
      const D g = DoubleLanes<L>::part(big, h), sg = DoubleLanes<L>::part(sign, h);
      return DoubleLanes<L>::part(b, h) + sg * (g * sP - (D(1.0) - g) * tP);
    });
    return nan_passed(value, x, a.nan);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sAcospi, AcospiLA, AcospiHA, AcospiEP, AcospiCompat)
