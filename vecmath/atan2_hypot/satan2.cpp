// Two-argument arctangent, single precision ("vsAtan2"): the angle of the
// point (x, y) = (b, a) in [-pi, pi].
//
// HA: atan(Y/X) = base + atan(U/V) over five intervals of Y/X (|U/V| <=
// 0.375), the quotient from the reciprocal estimate with a cubic refinement
// and two residual corrections, an odd polynomial of degree 9, and the base
// and pi carried as high and low parts.
// LA: the octant by Y < X, q = N/M (|q| <= 1) divided, q P(q^2) of degree 17.
// EP: the same octant, q from the estimate with one Newton step, degree 7.
// Then the sign of x, pi added for x < 0, the sign of y.
//
// Lanes with an input outside [2^-124, 2^123) (HA) or [2^-125, 2^123) go
// out: a pair without NaN that holds a zero is settled in the vector path,
// the others by the rare-case routine, in double and double-double
// precision.
#include "vecmath/atan/arg.h"
#include "vecmath/atan2_hypot/sangle.h"

namespace cvn::xel::atan2_hypot {

namespace {

// Angles as double hi + lo (rounded once where used).
constexpr uint64_t kPi4[2] = {0x3FE921FB54442D18, 0x3C81A62633145C07};
constexpr uint64_t kPi2[2] = {0x3FF921FB54442D18, 0x3C91A62633145C07};
constexpr uint64_t k3Pi4[2] = {0x4002D97C7F3321D2, 0x3C9A79394C9E8A0A};
constexpr uint64_t kPiD[2] = {0x400921FB54442D18, 0x3CA1A62633145C07};

inline double angle_of(const uint64_t (&c)[2]) { return opaque(f64(c[0])) + f64(c[1]); }
inline double with_sign(double v, float y) { return (bits(y) >> 31) ? -v : v; }

}  // namespace

double single_angle(float y, float x, bool &zeros) {
  zeros = false;
  const uint32_t by = bits(y), bx = bits(x);
  constexpr uint32_t kInf = 0x7F800000;
  if ((by & kInf) == kInf || (bx & kInf) == kInf) {
    // A NaN comes back quiet, y's before x's (the sum y + x, with the order
    // of its operands settled here rather than by the compiler).
    if ((by & kMagnitudeBits) > kInf) return (double)(y + y);
    if ((bx & kMagnitudeBits) > kInf) return (double)(x + x);
    if ((by & kMagnitudeBits) == kInf) {
      if ((bx & kMagnitudeBits) != kInf) return with_sign(angle_of(kPi2), y);
      return with_sign(angle_of((bx >> 31) ? k3Pi4 : kPi4), y);
    }
    return with_sign((bx >> 31) ? angle_of(kPiD) : 0.0, y);
  }
  // Widened under the kernel's MXCSR: with denormals-are-zero a subnormal
  // reads as zero, and then counts as one here (two such inputs are a pair
  // of zeros, not 0/0).
  const double Yd = opaque((double)y), Xd = opaque((double)x);
  if (Yd == 0) {
    zeros = Xd == 0;
    return with_sign((bx >> 31) ? angle_of(kPiD) : 0.0, y);
  }
  if (Xd == 0) return with_sign(angle_of(kPi2), y);
  const double AY = __builtin_fabs(Yd), AX = __builtin_fabs(Xd);
  const int d = (int)(bits(AY) >> 52) - (int)(bits(AX) >> 52);
  if (d <= -54) {
    if (Xd < 0) return with_sign(angle_of(kPiD), y);
    // atan(q) = q here; the forms raise inexact, and underflow with a
    // result below the float range.
    const double q = AY / AX;
    const float qs = opaque((float)q);
    if ((bits(qs) & kInf) != 0) return with_sign(q * (1.0 + q), y);
    return with_sign(q + (double)opaque(qs * qs), y);
  }
  if (d >= 74) return with_sign(angle_of(kPi2), y);
  if (d >= 54) return with_sign(f64(kPi2[0]) + (f64(kPi2[1]) - Xd / AY), y);
  return with_sign(atan::arg_positive(AX, AY, Xd < 0), y);
}

namespace {

// Interval bases {hi, lo} of the HA reduction: 0, atan(1/2), pi/4,
// atan(2), pi/2.
constexpr uint32_t kBase[5][2] = {{0x00000000, 0x00000000},
                                  {0x3EED6338, 0x31AC3768},
                                  {0x3F490FD8, 0x34288858},
                                  {0x3F8DB710, 0xB4DA2880},
                                  {0x3FC90FD8, 0x34A88858}};
// atan(q) = q (1 + c1 t + ... + c4 t^4), t = q^2, |q| <= 0.375.
constexpr uint32_t kHA[4] = {0xBEAAAA6C, 0x3E4CAA3B, 0xBE0F4E4E, 0x3DAE1329};
constexpr uint32_t kPiHi = 0x40490FE0, kPiLo = 0xB5ABBBD3;  // pi = hi + lo
constexpr uint32_t kPi = 0x40490FDB, kHalfPi = 0x3FC90FDB;  // single-precision pi, pi/2
// q P(q^2), degree 17 (LA) and 7 (EP), |q| <= 1.
constexpr uint32_t kLA[8] = {0xBEAAAA49, 0x3E4CB79F, 0xBE1161F8, 0x3DD96474,
                             0xBD987629, 0x3D2BC384, 0xBC7F2631, 0x3B322CC0};
constexpr uint32_t kEP[4] = {0x3F7FF145, 0xBEA6A8A3, 0x3E1E481B, 0xBD324820};

// The zero pairs among the flagged lanes (no NaN, a zero pattern in y or
// x): 0 or pi/2 by |y| < |x| (0 where both compare equal to zero: under
// denormals-are-zero a subnormal does), the sign
// of x, pi added when it is set, the sign of y.
template <class L>
[[gnu::always_inline]] inline L zero_pair(L y, L x, L Y, L X, typename L::M &is_pair) {
  using I = typename L::I;
  is_pair = (y == y) & (x == x) & ((as_int(Y) == I(0)) | (as_int(X) == I(0)));
  L v = select(as_int(X) > as_int(Y), L(0.0f), L::from_bits(kHalfPi));
  v = select((Y == L(0.0f)) & (X == L(0.0f)), L(0.0f), v);  // quiet, unlike max()
  const I sx = sign_of(x);
  v = or_sign(v, sx) + select(sx == I(0), L(0.0f), L::from_bits(kPi));
  return or_sign(v, sign_of(y));
}

// The octant of LA and EP: N/M = Y/X below the diagonal, -X/Y above it.
template <class L>
struct Octant {
  L N, M, base;
};
template <class L>
[[gnu::always_inline]] inline Octant<L> octant(L Y, L X) {
  const auto below = as_int(X) > as_int(Y);
  return {select(below, Y, -X), select(below, X, Y), select(below, L(0.0f), L::from_bits(kHalfPi))};
}

// v = q P + base, then the quadrant of (x, y).
template <class L>
[[gnu::always_inline]] inline L octant_result(L v, L y, L x) {
  using I = typename L::I;
  const I sx = sign_of(x);
  v = or_sign(v, sx) + select(sx == I(0), L(0.0f), L::from_bits(kPi));
  return or_sign(v, sign_of(y));
}

struct Atan2Base : Defaults<float> {
  static constexpr const char *name = "vsAtan2";
  static constexpr int arguments = 2;
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  static int32_t callout(const float *a, const float *b, float *r) {
    bool zeros;
    *r = (float)single_angle(*a, *b, zeros);
    return XEL_ERRSTATUS_NONE;
  }
};

// The HA assembly from the reduced quotient q, its low sum lo (the
// residual's share and the base's low part), and the base's high part:
// pi hi + (pi lo - (base + q + q t P)) for x < 0, the low part of pi
// entering before the subtraction.
template <class L>
[[gnu::always_inline]] inline L ha_assemble(L q, L lo, L hi, L y, L x) {
  using I = typename L::I;
  const L t = q * q, t2 = t * t;
  const L P = mul_add(mul_add(L::from_bits(kHA[3]), t2, L::from_bits(kHA[1])), t,
                      mul_add(L::from_bits(kHA[2]), t2, L::from_bits(kHA[0])));
  const L tp = t * P;
  const I sx = sign_of(x);
  const auto positive = sx == I(0);
  L s = select(positive, L(0.0f), -L::from_bits(kPiLo)) + lo;
  s = mul_add(q, tp, s);
  s = q + s;
  s = hi + s;
  s = or_sign(s, sx);
  s = select(positive, L(0.0f), L::from_bits(kPiHi)) + s;
  return or_sign(s, sign_of(y));
}

template <class L>
[[gnu::always_inline]] inline L with_zero_pairs(L v, L y, L x, L Y, L X, typename L::M &rare) {
  typename L::M pair;
  const L z = zero_pair(y, x, Y, X, pair);
  pair = pair & rare;
  rare = rare & ~pair;
  return select(pair, z, v);
}

#if CVN_XEL_AVX2

template <bool fused_low>
struct HAArithmetic : Atan2Base {
  template <class L>
  static L compute(L y, L x, typename L::M &rare) {
    const L Y = magnitude(y), X = magnitude(x);
    rare = outside(y, 0x01800000) | outside(x, 0x01800000);
    const Reduced<L> R = reduce(Y, X, kBase);
    const L one(1.0f);
    const L r0 = cvn::xel::roots::rcp_estimate(R.V);
    L e = fnma(R.V, r0, one);
    e = fma(e, e, e);
    const L r = fma(r0, e, r0);
    const L q0 = R.U * r;
    const L q = fma(r, fnma(q0, R.V, R.U), q0);
    const L s = fnma(q, R.V, R.U);
    const L lo = fused_low ? fma(r, s, R.lo) : r * s + R.lo;
    return with_zero_pairs(ha_assemble(q, lo, R.hi, y, x), y, x, Y, X, rare);
  }
};

struct Atan2HA : HAArithmetic<true> {
  // The strided kernel's one-element tail rounds r s before adding base lo.
  template <class L>
  static L compute_strided_tail(L y, L x, typename L::M &rare) {
    return HAArithmetic<false>::compute(y, x, rare);
  }
};

struct Atan2LA : Atan2Base {
  template <class L>
  static L compute(L y, L x, typename L::M &rare) {
    const L Y = magnitude(y), X = magnitude(x);
    rare = outside(y, 0x01000000) | outside(x, 0x01000000);
    const Octant<L> o = octant(Y, X);
    const L q = o.N / o.M, t = q * q, t2 = t * t;
    const auto c = [](int i) { return L::from_bits(kLA[i - 1]); };
    const L E = fma(fma(fma(fma(c(8), t2, c(6)), t2, c(4)), t2, c(2)), t2, L(1.0f));
    const L O = fma(fma(fma(c(7), t2, c(5)), t2, c(3)), t2, c(1));
    const L P = fma(O, t, E);
    return with_zero_pairs(octant_result(fma(P, q, o.base), y, x), y, x, Y, X, rare);
  }
};

struct Atan2EP : Atan2Base {
  template <class L>
  static L compute(L y, L x, typename L::M &rare) {
    const L Y = magnitude(y), X = magnitude(x);
    rare = outside(y, 0x01000000) | outside(x, 0x01000000);
    const Octant<L> o = octant(Y, X);
    const L r0 = cvn::xel::roots::rcp_estimate(o.M);
    const L q = o.N * (r0 * fnma(r0, o.M, L(2.0f)));
    const L t = q * q, t2 = t * t;
    const auto c = [](int i) { return L::from_bits(kEP[i]); };
    const L P = fma(fma(c(3), t2, c(1)), t, fma(t2, c(2), c(0)));
    return with_zero_pairs(octant_result(fma(P, q, o.base), y, x), y, x, Y, X, rare);
  }
};

#else

// Compatible build: the HA intervals and assembly without fused steps, the
// reduced quotient divided in double precision and rounded to float, its
// rounding error joining the low sum.
struct Atan2Compat : Atan2Base {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L y, L x, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    const L Y = magnitude(y), X = magnitude(x);
    rare = outside(y, 0x01800000) | outside(x, 0x01800000);
    const Reduced<L> R = reduce(Y, X, kBase);
    D qd[DL::count], rest[DL::count];
    for (int k = 0; k < DL::count; ++k) qd[k] = DL::part(R.U, k) / DL::part(R.V, k);
    const L q = DL::join(qd);
    for (int k = 0; k < DL::count; ++k) rest[k] = qd[k] - DL::part(q, k);
    const L lo = DL::join(rest) + R.lo;
    return with_zero_pairs(ha_assemble(q, lo, R.hi, y, x), y, x, Y, X, rare);
  }
};

#endif

}  // namespace

}  // namespace cvn::xel::atan2_hypot

using namespace cvn::xel::atan2_hypot;

extern "C" int32_t cvn_xel_kernel_sAtan2_HA_callout(const float *a, const float *b, float *r) {
  return Atan2Base::callout(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_sAtan2_LA_callout(const float *a, const float *b, float *r) {
  return Atan2Base::callout(a, b, r);
}
extern "C" int32_t cvn_xel_kernel_sAtan2_EP_callout(const float *a, const float *b, float *r) {
  return Atan2Base::callout(a, b, r);
}

#if CVN_XEL_AVX2
CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_sAtan2, Atan2LA, Atan2HA, Atan2EP, )
#else
// The compatible build's strided kernel walks its own loop for every
// increment, unit increments included.
extern "C" void cvn_xel_kernel_sAtan2_HA(int n, const float *a, const float *b, float *r) {
  cvn::xel::unit<Atan2Compat>(n, {{a, b}, {1, 1}, {r}, {1}});
}
extern "C" void cvn_xel_kernel_sAtan2I_HA(int n, const float *a, int inca, const float *b,
                                          int incb, float *r, int incr) {
  cvn::xel::walk<Atan2Compat>(n, {{a, b}, {inca, incb}, {r}, {incr}});
}
#endif
