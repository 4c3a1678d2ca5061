// Three-halves power, double precision ("vdPow3o2"): x sqrt(x).
//
// x = 4^k Y with Y in [1, 4): z0 = the single-precision estimate of Y (its
// fraction cut to 23 bits) times 2^-k, ~ 1/sqrt(x); s0 = x z0 and
// h0 = z0/2, e0 = 1/2 - h0 s0, and since sqrt(x) = s0 (1 - 2 e0)^(-1/2),
// g = e0 (1 + 3/2 e0) is that series to second order:
//   EP  s1 = s0 + g s0, then x s1 (relative error about 2.5 (1.5 2^-12)^3);
//   LA  the same on h, then one Newton step: e1 = 1/2 - h1 s1,
//       s2 = s1 + e1 s1, then x s2;
//   HA  also h2, and the residual d = x - s2^2 (fused, so almost exact)
//       folded into the product: x s2 + d (x h2), below one ulp.
// Arguments outside 2^-646 <= x < 2^681 (1 + 2^-20) go to the rare-case
// routine (pow3o2.h).  The compatible build's strided kernel computes the
// routine's table path on those lanes, with rounded products and sums; its
// unit-stride kernel works element by element from the scalar square root,
// in the caller's environment.
#include "vecmath/roots/pow3o2.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::roots;

// Upper words 0x17900000 to 0x6A800000.
const PatternRange<double> kVector = {0x9790000000000000, (int64_t)0xD2F00000FFFFFFFF};

struct Pow3o2 : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdPow3o2";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;  // gathered
  static int32_t callout(const double *x, double *y) { return pow3o2_rare(x, y); }
};

#if CVN_XEL_AVX2

template <class L>
struct Seeded {
  L x, s, h, g;
};
template <class L>
[[gnu::always_inline]] inline Seeded<L> seeded(L x, typename L::M &rare) {
  const L xs = ordinary(x, kVector, rare), z0 = rsqrt_seed(xs);
  const L half = L::from_bits(0x3FE0000000000000);
  const L s0 = xs * z0, h0 = half * z0;
  const L e0 = fnma(h0, s0, half);
  return {xs, s0, h0,
          e0 * fma(L::from_bits(0x3FF8000000000000), e0, L::from_bits(0x3FF0000000000000))};
}

struct EP : Pow3o2 {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Seeded<L> v = seeded(x, rare);
    return v.x * fma(v.g, v.s, v.s);
  }
};

// s2 and h1 of LA and HA.
template <class L>
struct Refined {
  L x, s2, h1, e1;
};
template <class L>
[[gnu::always_inline]] inline Refined<L> refined(L x, typename L::M &rare) {
  const Seeded<L> v = seeded(x, rare);
  const L s1 = fma(v.g, v.s, v.s), h1 = fma(v.g, v.h, v.h);
  const L e1 = fnma(h1, s1, L::from_bits(0x3FE0000000000000));
  return {v.x, fma(e1, s1, s1), h1, e1};
}

struct LA : Pow3o2 {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Refined<L> v = refined(x, rare);
    return v.x * v.s2;
  }
};

struct HA : Pow3o2 {
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const Refined<L> v = refined(x, rare);
    const L h2 = fma(v.e1, v.h1, v.h1);
    const L t = v.x * h2;
    const L d = fnma(v.s2, v.s2, v.x);
    return fma(v.s2, v.x, d * t);
  }
};

#else

struct Compat : Pow3o2 {
  static int32_t callout(const double *x, double *y) { return pow3o2_rare<double, true>(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    return pow3o2_table(ordinary(x, kVector, rare));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_dPow3o2, LA, HA, EP, Pow3o2Callers<Pow3o2>, Compat)
