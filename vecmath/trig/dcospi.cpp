// Cosine of pi x, double precision ("vdCospi").
//
// x = k + r, k the nearest integer, cospi x = (-1)^k cos(pi r):
// LA, EP:  cos(pi r) = sin(pi t), t = 1/2 - |r|, by the sine polynomials of
//          Sinpi (dsinpi.h);
// HA:      cos(pi r) = (1 - 4 r^2)(1 + 4 r^2 Q(4 r^2)), both factors carried as
//          head and tail, exact at r = 0 and r = +-1/2.
// Half-integers give +0, never -0; every element is finished on the vector
// path, nothing is reported.  The compatible build runs LA and EP without
// fused multiply-adds; its HA rebuilds cos(pi r) from the 512-row sine table
// and hands infinities (reported) and NaNs to its rare-case routine.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/dsinpi.h"

namespace cvn::xel::trig {

namespace {

struct CospiBase : Defaults<double> {
  static constexpr const char *name = "vdCospi";  // never reported
  static constexpr bool flags_lanes = false;
  static int32_t callout(const double *, double *) { return XEL_ERRSTATUS_NONE; }
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
};

// The parity of k, or no sign where the cosine is zero (|r| = 1/2).
template <class L>
typename L::I cospi_sign(L r, typename L::I parity) {
  using I = typename L::I;
  return select(abs(r) == L(0.5), I(0), parity);
}

template <size_t N, const uint64_t (&C)[N]>
struct CospiByPoly : CospiBase {
  template <class L>
  static L compute(L x, typename L::M &) {
    using I = typename L::I;
    const PiSplit<L> s = split_at_integer(x);
    const L t = L(0.5) - abs(s.r);
    return pi_sine_poly(t, select(t == L(0.0), I(0), s.parity), C);
  }
};
using CospiLA = CospiByPoly<9, kSinpiLA>;
using CospiEP = CospiByPoly<6, kSinpiEP>;

#if CVN_XEL_AVX2

// Q(z), c7 .. c1 and the head of c0 (1 - pi^2/8), then its tail.
inline constexpr uint64_t kCospiHA[8] = {0x3D61F9520D0E58D8, 0xBDD1E560D3F812BE,
                                         0x3E3B267F6F753722, 0xBE9F309E72A791E2,
                                         0x3EF9F05CAFEFD80E, 0xBF4D4FCD83114201,
                                         0x3F9472BE12243485, 0xBFCDE9E64DF22EF3};
constexpr uint64_t kCospiHATail = 0x3C64E8B079D82907;

struct CospiHA : CospiBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L x, typename L::M &) {
    const PiSplit<L> s = split_at_integer(x);
    const L one(1.0);
    // 4 r^2 = z + zl exactly.
    const L u = s.r + s.r;
    const L z = u * u;
    const L zl = fma(u, u, neg(z));
    const L q = horner_fused(z, kCospiHA);
    const L m = z * L::from_bits(kCospiHATail);
    // 1 - 4 r^2 = h + e; 4 r^2 Q = ph + pl.
    const L h = one - z;
    const L e = ((one - h) - z) - zl;
    const L ph = z * q;
    const L pl = fma(zl, q, m) + fma(q, z, neg(ph));
    // (h + e)(1 + ph + pl)
    const L g = h + e;
    const L w = fma(ph, h, fma(e, ph, fma(pl, g, e)));
    // Infinities give the default NaN, NaNs themselves quieted: set here,
    // since the steps above meet the NaN of x - k with its negation.
    const L r = flip(h + w, cospi_sign(s.r, s.parity));
    const L inf = L::from_bits(0x7FF0000000000000);
    return nan_through(x, select(abs(x) == inf, L::from_bits(0xFFF8000000000000), r));
  }
};

#else

struct CospiHA : Defaults<double> {
  static constexpr const char *name = "vdCospi";
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  // Infinities: the default NaN and a domain error; NaNs: x + x.
  static int32_t callout(const double *x, double *y) {
    if ((std::bit_cast<uint64_t>(*x) & 0x000FFFFFFFFFFFFF) == 0) {
      *y = *x * opaque(0.0);
      return XEL_ERRSTATUS_DOMAIN;
    }
    *y = *x + *x;
    return XEL_ERRSTATUS_NONE;
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = inf_or_nan(x);
    const PiSplit<L> s = split_at_integer(x);
    return flip(sin_pi_by_table(s.r, 1), cospi_sign(s.r, s.parity));
  }
};

#endif

}  // namespace

}  // namespace cvn::xel::trig

using namespace cvn::xel::trig;
CVN_XEL_KERNELS(cvn_xel_kernel_dCospi, _LA, CospiLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_dCospi, _HA, CospiHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dCospi, _EP, CospiEP, XEL_SLOT_EP)
