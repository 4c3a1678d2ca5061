// Sine of pi x, double precision ("vdSinpi").
//
// x = k + r, k the nearest integer, sinpi x = (-1)^k sin(pi r):
// EP:  sin(pi r) = r S(r^2), S of degree 5;
// LA:  the same with S of degree 8;
// HA:  sin(pi r) = r (3 - 4 r^2) + r (1 - 4 r^2) P(r^2), P of degree 7, which
//      is exactly +-1 at r = +-1/2.
// An integer gives a zero with the sign of x; every element is finished on
// the vector path, nothing is reported.  The compatible build runs LA and EP
// without fused multiply-adds; its HA rebuilds sin(pi r) from the 512-row
// sine table and hands infinities (reported), NaNs and |x| < 2^-970 to its
// rare-case routine.
#include "vecmath/kernel_frame.h"
#include "vecmath/trig/dsinpi.h"

namespace cvn::xel::trig {

namespace {

inline constexpr uint64_t kSinpiHA[8] = {0xBE89BBC10847E5FB, 0x3ED6C36992204019,
                                         0xBF1E3423701010DE, 0x3F5DB7A43EF40DE2,
                                         0xBF9490A4B733E92F, 0x3FC288A7A8A88CB9,
                                         0xBFE33E31ECEB2105, 0x3FC21FB54442D184};  // c7 .. c0

// The sign of the result: the parity of k, or the sign of x where r = 0.
template <class L>
typename L::I sinpi_sign(L x, const PiSplit<L> &s) {
  return select(s.r == L(0.0), sign_of(x), s.parity);
}

struct SinpiBase : Defaults<double> {
  static constexpr const char *name = "vdSinpi";  // never reported
  static constexpr bool flags_lanes = false;
  static int32_t callout(const double *, double *) { return XEL_ERRSTATUS_NONE; }
};

struct SinpiLA : SinpiBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  template <class L>
  static L compute(L x, typename L::M &) {
    const PiSplit<L> s = split_at_integer(x);
    return pi_sine_poly(s.r, sinpi_sign(x, s), kSinpiLA);
  }
};

struct SinpiEP : SinpiBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  template <class L>
  static L compute(L x, typename L::M &) {
    const PiSplit<L> s = split_at_integer(x);
    return pi_sine_poly(s.r, sinpi_sign(x, s), kSinpiEP);
  }
};

#if CVN_XEL_AVX2

struct SinpiHA : SinpiBase {
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &) {
    const PiSplit<L> s = split_at_integer(x);
    const L r = s.r, one(1.0);
    const L P = horner_fused(r * r, kSinpiHA);
    const L u = r + r;
    const L c = fnma(u, u, fnma(u, u, one) * P);
    return flip(u + fma(r, c, r), sinpi_sign(x, s));
  }
};

#else

struct SinpiHA : Defaults<double> {
  static constexpr const char *name = "vdSinpi";
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  // Infinities: the default NaN and a domain error; NaNs: x + x; |x| below
  // 2^-970: pi x.
  static int32_t callout(const double *x, double *y) {
    const uint64_t b = std::bit_cast<uint64_t>(*x);
    if ((b & 0x7FF0000000000000) != 0x7FF0000000000000) {
      *y = pi_times_tiny(*x);
      return XEL_ERRSTATUS_NONE;
    }
    if ((b & 0x000FFFFFFFFFFFFF) == 0) {
      *y = *x * opaque(0.0);
      return XEL_ERRSTATUS_DOMAIN;
    }
    *y = *x + *x;
    return XEL_ERRSTATUS_NONE;
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = inf_or_nan(x) | ~above(x, 0x0350000000000000 - 1);  // or |x| < 2^-970
    const PiSplit<L> s = split_at_integer(x);
    return flip(sin_pi_by_table(s.r, 0), sinpi_sign(x, s));
  }
};

#endif

}  // namespace

}  // namespace cvn::xel::trig

using namespace cvn::xel::trig;
CVN_XEL_KERNELS(cvn_xel_kernel_dSinpi, _LA, SinpiLA, XEL_SLOT_LA)
CVN_XEL_KERNELS(cvn_xel_kernel_dSinpi, _HA, SinpiHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_dSinpi, _EP, SinpiEP, XEL_SLOT_EP)
