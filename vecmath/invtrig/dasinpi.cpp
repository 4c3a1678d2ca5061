// Arc sine over pi, double precision ("vdAsinpi"): asin(x)/pi in [-1/2, 1/2].
//
// The reduction of darcsinepi.h, the sign of x XORed in last, so that
// asinpi(-x) is -asinpi(x) bit for bit.
// EP:  the two-term root and the degree-6 P: P V + b with V = -s or |x|
//      and b = 1/2 or 0, one fused operation.
// LA:  the root instruction and P = 1/pi + z Q: z Q V + (1/pi V + b).
// HA:  1/pi as head and tail; the head's products with |x| or S0 formed
//      exactly, the products with the small parts (their errors, c, R)
//      added before the one final rounding; the small region on |x| 2^64
//      so that the exact product stays exact for subnormal results.  Also the compatible build's
//      kernel, with the root instruction and Dekker's products.
// |x| >= 1 goes to the rare-case routine: +-1 give +-1/2, |x| > 1 and the
// infinities the default NaN with a domain error; a NaN comes back quieted.
#include "vecmath/invtrig/darcsinepi.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;
using cvn::xel::trig::product_error;

const DArcPiConstants &C = kDArcPi;

struct AsinpiBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAsinpi";
  static int32_t callout(const double *x, double *y) { return darcpi_rare(x, y, 0.5, -0.5); }
};

struct AsinpiHA : AsinpiBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcsineReduced<L> a = darcsine_reduce<NanArguments::parked, true>(x, rare);
    const Root<L> s = arcsine_root(a.y, a.y + a.y);
    const L R = darcpi_r(a.z, k<L>(C.inv_pi_lo));
    const L hd = k<L>(C.inv_pi), half = k<L>(C.half);
    // Small: hd t exactly as u + ulo, on X = t 2^64 so that u and ulo stay
    // normal when the result is subnormal (or near it); scaled back in one
    // rounding, exact unless the result is subnormal.
    const L X = a.m * k<L>(C.scale), u = hd * X;
    const L small = (u + mul_add(R, X, product_error(hd, X, u))) * k<L>(C.unscale);
    // Big: 1/2 - hd S0 as h and its exact error, then hd c and R (c - S0).
    const L T = hd * s.S0, h = half - T;
    const L err = (half - h) - T;
    const L Lo = mul_add(hd, s.c, err - product_error(hd, s.S0, T));
    const L big = h + mul_add(R, s.c - s.S0, Lo);
    return nan_through(x, flip(select(a.big, big, small), a.sign));
  }
};
using AsinpiCompat = AsinpiHA;

#if CVN_XEL_AVX2

// LA and EP: the multiplier V (-s or t) and the addend b (1/2 or 0).
template <class L>
[[gnu::always_inline]] inline L branch_value(const ArcsineReduced<L> &a, L ms) {
  return select(a.big, ms, a.m);
}
template <class L>
[[gnu::always_inline]] inline L branch_addend(const ArcsineReduced<L> &a) {
  return select(a.big, k<L>(C.half), L(0.0));
}

struct AsinpiLA : AsinpiBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcsineReduced<L> a = darcsine_reduce<NanArguments::parked, true>(x, rare);
    const L V = branch_value(a, with_sign(L(2.0) * sqrt(a.y), splat<L>(0x8000000000000000)));
    const L zQ = a.z * darcpi_q(a.z);
    const L H = fma(k<L>(C.inv_pi), V, branch_addend(a));
    return nan_through(x, flip(fma(zQ, V, H), a.sign));
  }
};

struct AsinpiEP : AsinpiBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcsineReduced<L> a = darcsine_reduce<NanArguments::parked, true>(x, rare);
    const L V = branch_value(a, -root_plain<2>(root_estimate(a.y), a.y + a.y));
    return nan_through(x, flip(fma(darcpi_poly_ep(a.z), V, branch_addend(a)), a.sign));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dAsinpi, AsinpiLA, AsinpiHA, AsinpiEP, AsinpiCompat)
