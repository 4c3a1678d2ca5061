// The radian paths of the double-precision two-argument arctangent's vector
// kernels, atan2(a, b) in [-pi, pi] for lanes in the kernels' range (no
// zero rule, no flag): shared with the double-precision complex logarithm,
// whose angle is the same arithmetic.
#pragma once

#include "vecmath/atan2_hypot/dangle.h"

namespace cvn::xel::atan2_hypot::radian {

// The octant of EP and LA: num/den = A/B below the diagonal, -B/A on and
// above it, with base pi/2.
template <class L>
struct Octant {
  L num, den, base;
};
template <class L>
[[gnu::always_inline]] inline Octant<L> octant(L a, L b) {
  const L A = abs_of(a), B = abs_of(b);
  const auto below = as_int(B) > as_int(A);
  return {select(below, A, -B), select(below, B, A),
          select(below, L(0.0), L::from_bits(kHalfPiBits))};
}

// v in [0, pi/2] to the quadrant: b's sign, pi added for b <= 0 (never a
// zero here), a's sign.
template <class L>
[[gnu::always_inline]] inline L octant_quadrant(L v, L a, L b) {
  using I = typename L::I;
  const I sb = sign_bits(b);
  v = with_sign_bits(v, sb) + select(sb == I(0), L(0.0), L::from_bits(kPiBits));
  return with_sign_bits(v, sign_bits(a));
}

// HA interval rows, chosen by k = 0..4 breakpoints passed: c, atan(c) as
// hi + lo, and whether A and B enter num and den (not in the last row,
// where num/den = -B/A).
alignas(32) constexpr uint64_t kRows[5][4] = {
    {0x0000000000000000, 0x0000000000000000, 0x0000000000000000, ~uint64_t(0)},  // A/B < 7/16
    {0x3FE0000000000000, 0x3FDDAC670561BB4F, 0x3C7A2B7F222F65E2, ~uint64_t(0)},  // c = 1/2
    {0x3FF0000000000000, 0x3FE921FB54442D18, 0x3C81A62633145C07, ~uint64_t(0)},  // c = 1
    {0x3FF8000000000000, 0x3FEF730BD281F69B, 0x3C7007887AF0CBBD, ~uint64_t(0)},  // c = 3/2
    {0x3FF0000000000000, 0x3FF921FB54442D18, 0x3C91A62633145C07, 0x0000000000000000},  // above 39/16
};
constexpr uint64_t kPiLoShort = 0x3CA1A64000000000;  // pi's low part at 15 bits

template <class L>
struct Row {
  L c, hi, lo, use;
};
template <class L>
[[gnu::always_inline]] inline Row<L> row(L A, L B) {
  using I = typename L::I;
  const I k = breakpoints_passed(A, B);
  Row<L> r;
  gather_row4(reinterpret_cast<const double *>(kRows), sll(k, 2), r.c, r.hi, r.lo, r.use);
  return r;
}

// t + t s P(s) of the HA paths: the even and odd chains in s^2.
template <class L>
[[gnu::always_inline]] inline L ha_sp(L s) {
  const auto k = [](int i) { return L::from_bits(kAtanHA[i - 1]); };
  const L u = s * s;
  L Pe = k(12), Po = k(11);
  for (int i = 10; i >= 2; i -= 2) Pe = mul_add(Pe, u, k(i));
  for (int i = 9; i >= 1; i -= 2) Po = mul_add(Po, u, k(i));
  return s * mul_add(Pe, s, Po);
}

#if CVN_XEL_AVX2

// EP: the octant's quotient from the refined seed, an odd polynomial of
// degree 19 (first coefficient not 1).
template <class L>
[[gnu::always_inline]] inline L ep_angle(L a, L b) {
  const Octant<L> o = octant(a, b);
  const L r0 = seed_of(o.den);
  const L e = fma(r0, o.den, L(-1.0));
  const L r1 = fma(r0, fma(e, e, -e), r0);
  const L t = o.num * r1, s = t * t, u = s * s;
  constexpr uint64_t c[10] = {0x3FEFFFFFFEB5A845, 0xBFD55553391CE4C9, 0x3FC999069C08617C,
                              0xBFC2414862594647, 0x3FBC0236E7018BA7, 0xBFB56FCD7489159A,
                              0x3FAD6EE2DACE07AF, 0xBF9F791909CB44C4, 0x3F85E36A8CED7474,
                              0xBF5C95B5AB286A02};  // e0 .. e9
  L Po = L::from_bits(c[9]), Pe = L::from_bits(c[8]);
  for (int i = 7; i >= 1; i -= 2) Po = fma(Po, u, L::from_bits(c[i]));
  for (int i = 6; i >= 0; i -= 2) Pe = fma(Pe, u, L::from_bits(c[i]));
  const L v = fma(fma(Po, s, Pe), t, o.base);
  return octant_quadrant(v, a, b);
}

// LA: the octant's quotient divided, an odd polynomial of degree 39 in
// four chains.
template <class L>
[[gnu::always_inline]] inline L la_angle(L a, L b) {
  const Octant<L> o = octant(a, b);
  const L t = o.num / o.den, s = t * t, u = s * s, w = u * u;
  constexpr uint64_t c[20] = {
      0,                  0xBFD55555555553C5, 0x3FC999999997EE34, 0xBFC2492491EE55C7,
      0x3FBC71C707F7D5B5, 0xBFB745D009BADA94, 0x3FB3B12A49295651, 0xBFB11084009435E0,
      0x3FAE1749BD612DCF, 0xBFAAD261EAA09954, 0x3FA7EC0FBC50683B, 0xBFA4EFA2E563C1BC,
      0x3FA169980CB6AD4F, 0xBF9A5E83B081F69C, 0x3F914F4C661116A5, 0xBF82B2EC618E4BAD,
      0x3F6F5A1DAE82AFB3, 0xBF52E67C93954C23, 0x3F2CED0A36665209, 0xBEF4FDB537ABC7A3};
  const auto chain = [&](int top) {  // c_top w^k + ... down to c_(top mod 4 or 4)
    L p = L::from_bits(c[top]);
    for (int i = top - 4; i >= 1; i -= 4) p = fma(p, w, L::from_bits(c[i]));
    return p;
  };
  const L Ca = chain(19), Cb = chain(18), Cc = chain(17), Cd = chain(16);
  const L P = fma(fma(Ca, s, Cb), u, fma(Cc, s, w * Cd));
  const L v = fma(t, P, t) + o.base;
  return octant_quadrant(v, a, b);
}

#endif

// HA (and the compatible build's one kernel): the interval row, the
// reduced quotient t with its remainder rho, t + t s P(s) + rr rho + lo(c),
// then pi - v for b < 0 with pi's short low part entering first.
template <class L>
[[gnu::always_inline]] inline L ha_path(L a, L b) {
  using I = typename L::I;
  const L A = abs_of(a), B = abs_of(b);
  const Row<L> R = row(A, B);
  const L Au = as_float(as_int(A) & as_int(R.use)), Bu = as_float(as_int(B) & as_int(R.use));
#if CVN_XEL_AVX2
  const L num = fma(-B, R.c, Au), den = fma(A, R.c, Bu);
  const L r0 = seed_of(den);
  const L e = fma(-r0, den, L(1.0));
  const L r1 = fma(fma(e, e, e), r0, r0);
  const L rr = fma(fnma(r1, den, L(1.0)), r1, r1);
  const L t = num * rr;
  const L rho = fnma(t, den, num);
#else
  // Without fused steps: c B and c A split exactly (c has two significant
  // bits), the reciprocal divided and corrected once, the remainders of the
  // products taken from their Dekker halves.
  const Pair<L> cb = exact_product(R.c, B), ca = exact_product(A, R.c);
  L num = (Au - cb.hi) - cb.lo, den = (Bu + ca.hi) + ca.lo;
  // A den outside [2^-990, 2^990) and num scaled by 2^(1023 - e), den
  // into [1, 2), so that the halves of den and of its reciprocal cannot
  // overflow; t and rr rho do not change.
  const I e = as_int(den) & I((int64_t)0x7FF0000000000000);
  const auto far = (I((int64_t)0x0210000000000000) > e) | (e > I((int64_t)0x7DCFFFFFFFFFFFFF));
  const L scale = select(far, as_float(I((int64_t)0x7FE0000000000000) - e), L(1.0));
  num = num * scale, den = den * scale;
  const L r1 = L(1.0) / den;
  const Pair<L> rd = exact_product(r1, den);
  const L rr = r1 + r1 * ((L(1.0) - rd.hi) - rd.lo);
  const L t = num * rr;
  const Pair<L> td = exact_product(t, den);
  const L rho = (num - td.hi) - td.lo;
#endif
  const L sp = ha_sp(t * t);
  const I sb = sign_bits(b);
  const auto positive = sb == I(0);
  const L lo = mul_add(rr, rho, R.lo) + select(positive, L(0.0), -L::from_bits(kPiLoShort));
  L v = t + mul_add(t, sp, lo);
  v = v + R.hi;
  v = select(positive, v, L::from_bits(kPiBits) + (-v));
  return with_sign_bits(v, sign_bits(a));
}

}  // namespace cvn::xel::atan2_hypot::radian
