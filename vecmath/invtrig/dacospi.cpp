// Arc cosine over pi, double precision ("vdAcospi"): acos(x)/pi in [0, 1].
//
// The reduction of darcsinepi.h, then b + P(z) V with the signed multiplier
// V = -x (|x| < 1/2) or +-s (|x| >= 1/2, the sign of x) and the addend
// b = 1/2, 0 (x >= 1/2) or 1 (x <= -1/2):
//   acos(x)/pi = 1/2 - asin(x)/pi, (2/pi) asin(sqrt((1 - x)/2)), 1 - acos(-x)/pi.
// EP:  the two-term root and the degree-6 P, one fused operation.
// LA:  the root instruction and P = 1/pi + z Q, two fused operations.
// HA:  1/pi as a 25-bit head hs and R(z) with a constant term of its own:
//      hs M formed exactly (M = S0 or -|x|), the products with c and R added
//      before the rounding of V P.  Also the compatible build's kernel, with
//      the root instruction and Dekker's products.
// |x| >= 1 goes to the rare-case routine: 1 gives +0, -1 gives 1, |x| > 1
// and the infinities the default NaN with a domain error; a NaN comes back
// quieted.
#include "vecmath/invtrig/darcsinepi.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;
using cvn::xel::trig::product_error;

const DArcPiConstants &C = kDArcPi;

struct Constants {
  uint64_t hs;  // 1/pi to 25 significant bits
  uint64_t k0;  // the constant term of R belonging to hs
};
constexpr Constants H = {0x3FD45F3070000000, 0xBE21B1BBEA2AAEE4};

struct AcospiBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAcospi";
  static int32_t callout(const double *x, double *y) { return darcpi_rare(x, y, 0.0, 1.0); }
};

// b: 1/2 in the small region, 1 for x <= -1/2, 0 for x >= 1/2.
template <class L>
[[gnu::always_inline]] inline L addend(const ArcsineReduced<L> &a) {
  return select(a.big, select(at_most_minus_half(a), k<L>(C.one), L(0.0)), k<L>(C.half));
}

struct AcospiHA : AcospiBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcsineReduced<L> a = darcsine_reduce<NanArguments::parked, true>(x, rare);
    // The root only in the big region: S0 = c = 0 elsewhere.
    const Root<L> s = arcsine_root(a.y, select(a.big, a.y + a.y, L(0.0)));
    const L R = darcpi_r(a.z, k<L>(H.k0));
    const L hs = k<L>(H.hs);
    const L M = select(a.big, s.S0, -a.m);
    const L V = M - s.c;
    const L T = M * hs;
    const L F = T + mul_add(R, V, -mul_add(s.c, hs, -product_error(M, hs, T)));
    return nan_through(x, addend(a) + flip(F, a.sign));
  }
};
using AcospiCompat = AcospiHA;

#if CVN_XEL_AVX2

// LA and EP: P V + b with V = +-s or -x.
template <class L>
[[gnu::always_inline]] inline L acospi_sum(const ArcsineReduced<L> &a, L s, L P) {
  const L V = flip(select(a.big, s, -a.m), a.sign);
  return fma(P, V, addend(a));
}

struct AcospiLA : AcospiBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcsineReduced<L> a = darcsine_reduce<NanArguments::parked, true>(x, rare);
    const L P = fma(darcpi_q(a.z), a.z, k<L>(C.inv_pi));
    return nan_through(x, acospi_sum(a, L(2.0) * sqrt(a.y), P));
  }
};

struct AcospiEP : AcospiBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const ArcsineReduced<L> a = darcsine_reduce<NanArguments::parked, true>(x, rare);
    const L s = root_plain<2>(root_estimate(a.y), a.y + a.y);
    return nan_through(x, acospi_sum(a, s, darcpi_poly_ep(a.z)));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dAcospi, AcospiLA, AcospiHA, AcospiEP, AcospiCompat)
