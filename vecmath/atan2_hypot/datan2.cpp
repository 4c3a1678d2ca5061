// Two-argument arctangent, double precision ("vdAtan2"): the angle of the
// point (b, a) in [-pi, pi].
//
// EP: atan(A/B) = base + atan(num/den), num/den in [-1, 1] (the octant by
// A < B), the quotient from a refined reciprocal seed, an odd polynomial of
// degree 19.  LA: the same octant, the quotient divided, degree 39.
// HA: five intervals of A/B by the high words against 7/16, 11/16, 19/16
// and 39/16 B, atan(A/B) = atan(c) + atan((A - c B)/(B + c A)), the
// quotient t and its remainder from a twice-refined seed, degree 25.
// Then b's sign, pi added for b < 0 (HA: pi - v), a's sign.
//
// Inputs outside [2^-1020, 2^993) go out: zeros without NaN by the zero
// rule in the vector path, the rest to the rare-case routine (the
// careful path in double-double with the 114-row arctangent table).  The
// compatible build also sends parts below 2^-960 and pairs whose b lies
// 2^959 or more above a, where its split products would lose bits.
#include "vecmath/atan/arg.h"
#include "vecmath/atan2_hypot/dradian.h"

namespace cvn::xel::atan2_hypot {

namespace {

constexpr uint64_t kPi4[2] = {0x3FE921FB54442D18, 0x3C81A62633145C07};
constexpr uint64_t kPi2[2] = {0x3FF921FB54442D18, 0x3C91A62633145C07};
constexpr uint64_t k3Pi4[2] = {0x4002D97C7F3321D2, 0x3C9A79394C9E8A0A};
constexpr uint64_t kPi[2] = {0x400921FB54442D18, 0x3CA1A62633145C07};

inline double angle_of(const uint64_t (&c)[2]) { return opaque(f64(c[0])) + f64(c[1]); }
inline double signed_as(double v, double y) { return (bits(y) >> 63) ? -v : v; }

}  // namespace

double double_angle(double a, double b) {
  // Times 1.0: a signalling NaN comes out quiet, and under
  // denormals-are-zero a subnormal comes out as a zero of its sign.
  const double one = opaque(1.0), y = a * one, x = b * one;
  constexpr uint64_t kInf = 0x7FF0000000000000;
  const uint64_t my = bits(y) & kMagnitudeD, mx = bits(x) & kMagnitudeD;
  if (my > kInf) return y;  // a NaN: y's, then x's, quiet
  if (mx > kInf) return x;
  if (my == kInf) {
    if (mx != kInf) return signed_as(angle_of(kPi2), y);
    return signed_as(angle_of((bits(x) >> 63) ? k3Pi4 : kPi4), y);
  }
  if (mx == kInf) return signed_as((bits(x) >> 63) ? angle_of(kPi) : 0.0, y);
  if (my == 0) return signed_as((bits(x) >> 63) ? angle_of(kPi) : 0.0, y);
  if (mx == 0) return signed_as(angle_of(kPi2), y);
  const double AY = f64(my), AX = f64(mx);
  const int d = (int)(my >> 52) - (int)(mx >> 52);
  if (d <= -54) {
    if (x < 0) return signed_as(angle_of(kPi), y);
    // atan(q) = q: the forms raise inexact, and underflow below the normal
    // range.
    const double q = AY / AX;
    if ((bits(q) & kInf) != 0) return signed_as(q * (1.0 + q), y);
    return signed_as(q + opaque(q) * q, y);
  }
  if (d >= 74) return signed_as(angle_of(kPi2), y);
  if (d >= 54) return signed_as((f64(kPi2[1]) - x / AY) + f64(kPi2[0]), y);
  return signed_as(atan::arg_positive(AX, AY, x < 0), y);
}

namespace {

struct Atan2Base : Defaults<double> {
  static constexpr const char *name = "vdAtan2";
  static constexpr int arguments = 2;
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  static int32_t callout(const double *a, const double *b, double *r) {
    *r = double_angle(*a, *b);
    return XEL_ERRSTATUS_NONE;
  }
};

template <class L>
[[gnu::always_inline]] inline typename L::M flagged(L a, L b) {
#if CVN_XEL_AVX2
  return outside_exponents(a, 3, 0x7E0) | outside_exponents(b, 3, 0x7E0);
#else
  // The compatible kernel's exact products split their factors in halves,
  // whose products lose bits below about 2^-968: parts below 2^-960 and
  // quotients below 2^-959 go to the rare-case routine as well.
  return outside_exponents(a, 63, 0x7E0) | outside_exponents(b, 63, 0x7E0) | far_below(a, b);
#endif
}

#if CVN_XEL_AVX2

struct Atan2EP : Atan2Base {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = flagged(a, b);
    return with_zero_rule(radian::ep_angle(a, b), a, b, rare);
  }
};

struct Atan2LA : Atan2Base {
  static constexpr int unit_block = 8;
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = flagged(a, b);
    return with_zero_rule(radian::la_angle(a, b), a, b, rare);
  }
};

#endif

struct Atan2HA : Atan2Base {
  template <class L>
  static L compute(L a, L b, typename L::M &rare) {
    rare = flagged(a, b);
    return with_zero_rule(radian::ha_path(a, b), a, b, rare);
  }
};

}  // namespace

}  // namespace cvn::xel::atan2_hypot

using namespace cvn::xel::atan2_hypot;

extern "C" int32_t cvn_xel_kernel_dAtan2_HA_callout(const double *a, const double *b, double *r) {
  return Atan2Base::callout(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_dAtan2_LA_callout(const double *a, const double *b, double *r) {
  return Atan2Base::callout(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_dAtan2_EP_callout(const double *a, const double *b, double *r) {
  return Atan2Base::callout(a, b, r);
}

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_dAtan2, Atan2LA, Atan2HA, Atan2EP, )
#else
CVN_XEL_KERNELS_TWO(cvn_xel_kernel_dAtan2, _HA, Atan2HA, Atan2HA, XEL_SLOT_HA)
#endif
