// The pieces shared by the double-precision arc sine and arc cosine kernels
// (the reduction and the square roots also serve those over pi).
//
//   arcsin(a) = a + a Q,                   a < 0.5
//   arcsin(a) = pi/2 - T (1 + Q),          a >= 0.5,  T = 2 sqrt(y), y = (1 - a)/2
// with Q = z P(z), z = a^2 or y (both at most 0.25): one polynomial serves
// both regions.  T comes from the reciprocal-square-root estimate r0 of y
// (refined by the series of (1 + e/2)^(-1/2), e = 2 (r0^2 y - 1)) in the
// AVX2 build, as S0 - c with S0 = r0 2y; the compatible build takes the
// square-root instruction and the exact remainder of its square.
#pragma once

#include "vecmath/invtrig/dtables.h"
#include "vecmath/invtrig/lanes.h"
#include "vecmath/trig/dreduce.h"

namespace cvn::xel::invtrig {

struct DArcsineConstants {
  uint64_t half, one, two, tiny_radicand;  // 2^-255: no estimate below it
  uint64_t pi2_hi, pi2_lo, pi_hi, pi_lo;
  uint64_t d[4];   // d0 .. d3 of the square root's correction
  uint64_t ep[6];  // p0 .. p5 of EP's polynomial
};
inline constexpr DArcsineConstants kDArcsine = {
    0x3FE0000000000000, 0x3FF0000000000000, 0x4000000000000000, 0x3000000000000000,
    0x3FF921FB54442D18, 0x3C91A62633145C07, 0x400921FB54442D18, 0x3CA1A62633145C07,
    {0x3FCFFFFFFFFFFF9D, 0xBFB7FFFFFFFFFE97, 0x3FA400006F70D42D, 0xBF918000993B24C3},
    {0x3FC5555480C83A45, 0x3FB33399EBF85B6A, 0x3FA6C8ED2A4CCE54, 0x3FA056B4151FA155,
     0x3F8CE147EA9E9282, 0x3FA36C5AF645A11E},
};

// The rare-case routine of both functions: an infinity gives x/x and a
// finite |x| > 1 the default NaN (0/0), both with a domain error; a NaN
// (only Acos sends one) comes back quieted by x/x without a status.
inline int32_t darcsine_rare(const double *x, double *y) {
  const double v = opaque(*x);
  if ((bits(v) & 0x7FF0000000000000) == 0x7FF0000000000000) {
    *y = v / v;
    return (bits(v) & 0x000FFFFFFFFFFFFF) != 0 ? XEL_ERRSTATUS_NONE : XEL_ERRSTATUS_DOMAIN;
  }
  *y = (v - v) / (v - v);
  return XEL_ERRSTATUS_DOMAIN;
}

// The policy base of both functions: their rare-case routine.
struct ArcsineBase : cvn::xel::Defaults<double> {
  static int32_t callout(const double *x, double *y) { return darcsine_rare(x, y); }
};

// The smaller of two non-negative numbers (or NaNs), by their patterns: the
// second where the first is not below it, so a NaN first operand gives the
// second; no flag is raised.
template <class L>
[[gnu::always_inline]] inline L nonnegative_min(L u, L v) {
  return select(as_int(u) < as_int(v), u, v);
}

// z P(z) with the twelve coefficients: P's last two steps by Horner's rule
// (HA), or G z^2 + (p0 + p1 z) (LA).
template <bool horner_tail, class L>
[[gnu::always_inline]] inline L arcsine_series(L z) {
  const auto p = [](int i) { return k<L>(dasin_poly_bits[i]); };
  const L z2 = z * z, z4 = z2 * z2;
  const L G1 = mul_add(mul_add(p(11), z, p(10)), z2, mul_add(p(9), z, p(8)));
  const L G2 = mul_add(mul_add(p(7), z, p(6)), z2, mul_add(p(5), z, p(4)));
  const L G = mul_add(mul_add(G1, z4, G2), z2, mul_add(p(3), z, p(2)));
  const L P = horner_tail ? mul_add(mul_add(G, z, p(1)), z, p(0)) : mul_add(G, z2, mul_add(p(1), z, p(0)));
  return z * P;
}

// What a reduction does with NaN arguments: flags them for the rare-case
// routine, parks them on 0.75 unflagged, or lets them through the
// arithmetic (the last two end in the kernel's nan_through).
enum class NanArguments { flagged, parked, through };

// The reduction of the arc sine and arc cosine kernels and of those over
// pi: |x| > 1 flagged (|x| >= 1 where `one_flagged`), the flagged lanes
// parked on 0.75; m = |x|, y = 1/2 - m/2 (exact from 1/2 on), z = min(m^2,
// y), the region and the sign of x.
template <class L>
struct ArcsineReduced {
  L m, y, z;
  typename L::I sign;
  typename L::M big;  // m >= 1/2, and the NaNs let through
};
template <NanArguments nans, bool one_flagged, class L>
[[gnu::always_inline]] inline ArcsineReduced<L> darcsine_reduce(L x, typename L::M &rare) {
  const uint64_t one = kDArcsine.one;
  rare = one_flagged ? magnitude_at_least(x, one) : magnitude_above(x, one);
  if constexpr (nans != NanArguments::flagged) rare = rare & ~magnitude_above(x, 0x7FF0000000000000);
  const L xs = parked(x, nans == NanArguments::parked ? rare | ~(x == x) : rare, 0.75);
  ArcsineReduced<L> r;
  r.sign = sign_of(xs);
  r.m = magnitude(xs);
  r.y = mul_add(-k<L>(kDArcsine.half), r.m, k<L>(kDArcsine.half));
  r.z = nonnegative_min(r.m * r.m, r.y);
  r.big = magnitude_at_least(xs, kDArcsine.half);
  return r;
}
// The lanes of x <= -1/2.
template <class L>
[[gnu::always_inline]] inline typename L::M at_most_minus_half(const ArcsineReduced<L> &q) {
  return q.big & (q.sign == splat<L>(0x8000000000000000));
}

// 2 sqrt(y2 / 2) as S0 - c, c carrying the low-order part; S0 = c = 0 for
// y2 = 0.
template <class L>
struct Root {
  L S0, c;
};

#if CVN_XEL_AVX2

// The estimate of 1/sqrt(y) (y rounded to float), 0 where y < 2^-255.
template <class L>
[[gnu::always_inline]] inline L root_estimate(L y) {
  return select(y < k<L>(kDArcsine.tiny_radicand), L(0.0), rsqrt_estimate_double(y));
}

// The correction e D(e): D of four terms (HA, LA) or two (EP).
template <int terms, class L>
[[gnu::always_inline]] inline L root_correction(L e) {
  const auto d = [](int i) { return k<L>(kDArcsine.d[i]); };
  return terms == 4 ? fma(fma(fma(d(3), e, d(2)), e, d(1)), e, d(0)) : fma(d(1), e, d(0));
}

// HA: S0 = r0 y2 and its rounding error, e = r0^2 y2 - 2.
template <class L>
[[gnu::always_inline]] inline Root<L> root_ha(L r0, L y2) {
  const L S0 = r0 * y2;
  const L e = fma(r0 * r0, y2, -k<L>(kDArcsine.two));
  const L S0err = fma(y2, r0, -S0);
  return {S0, fma(root_correction<4>(e), e * S0, -S0err)};
}

// LA and EP: T = S0 - S0 e D(e) in plain double (EP: e from r0 S0).
template <int terms, class L>
[[gnu::always_inline]] inline L root_plain(L r0, L y2) {
  const L S0 = r0 * y2;
  const L e = terms == 4 ? fma(r0 * r0, y2, -k<L>(kDArcsine.two)) : fma(r0, S0, -k<L>(kDArcsine.two));
  return fnma(root_correction<terms>(e), S0 * e, S0);
}

// EP's z P(z): ((p4 + p5 z) z^2 + (p2 + p3 z)) z^2 + (p0 + p1 z).
template <class L>
[[gnu::always_inline]] inline L arcsine_series_ep(L z) {
  const auto p = [](int i) { return k<L>(kDArcsine.ep[i]); };
  const L z2 = z * z;
  return z * fma(fma(fma(p(5), z, p(4)), z2, fma(p(3), z, p(2))), z2, fma(p(1), z, p(0)));
}

// LA (four terms) and EP (two): T = 2 sqrt(y) in plain double and Q = z P(z).
template <class L>
struct PlainParts {
  L T, Q;
};
template <int terms, class L>
[[gnu::always_inline]] inline PlainParts<L> arcsine_plain(const ArcsineReduced<L> &q) {
  const L T = root_plain<terms>(root_estimate(q.y), q.y + q.y);
  return {T, terms == 4 ? arcsine_series<false>(q.z) : arcsine_series_ep(q.z)};
}

#else

// S0 = sqrt(4y) = sqrt(2 y2) rounded, and c = -(2 y2 - S0^2)/(2 S0) from
// the exact remainder (2 y2 - RN(S0^2) is exact, the product's error exact
// in halves).
template <class L>
[[gnu::always_inline]] inline Root<L> root_ha(L, L y2) {
  const L Y = y2 + y2;
  const L S0 = sqrt(Y), p = S0 * S0;
  const L rem = (Y - p) - cvn::xel::trig::product_error(S0, S0, p);
  const typename L::M zero = as_int(S0) == typename L::I(0);
  return {S0, select(zero, L(0.0), -(rem / select(zero, L(1.0), S0 + S0)))};
}

#endif

// The root s = 2 sqrt(y2/2) as the pair (S0, c), s = S0 - c, of the HA
// kernels, for y = y2/2 (or y2 = 0): from the estimate of 1/sqrt(y) in the
// AVX2 build, from the square-root instruction in the compatible one.
template <class L>
[[gnu::always_inline]] inline Root<L> arcsine_root(L y, L y2) {
#if CVN_XEL_AVX2
  return root_ha(root_estimate(y), y2);
#else
  (void)y;
  return root_ha(y2, y2);
#endif
}

}  // namespace cvn::xel::invtrig
