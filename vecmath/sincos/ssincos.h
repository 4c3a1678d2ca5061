// Sine and cosine, single precision ("vsSinCos"): r1 = sin x, r2 = cos x.
//
//   |x| = n pi/2 + r, q = n mod 4;  sin |x|, cos |x| from sin r and cos r by
//   the quadrant, the sine's sign flipped for negative x.
// Below 2^19 (main class) n is the integer nearest |x| 2/pi and r is |x|
// less n pi/2 in parts: HA in double (pi/2 in two parts), LA and EP in
// single precision with fused operations (three parts).  From 2^19 to the
// largest float (large class) every accuracy reduces in double with a
// double-double of the bits of 2/pi below the weight at which |x| 2/pi is a
// multiple of 4 (row j of the table, one row for eight binades).  HA
// evaluates the polynomials in double and rounds once; LA and EP (the same
// kernel) in single precision.  Infinities and NaNs go to the rare-case
// routine.
//
// Compatible build, all slots: below 10000, |x| = n pi + r in double with pi
// in two parts, sin r = P(r), cos r = -/+ P(r -/+ pi/2), P odd of degree 9;
// above, |x| 2/pi mod 4 in integer arithmetic (96 bits of 2/pi per
// exponent), rounded to a multiple of 1/256 turn, and the sine and cosine of
// that turn from a table corrected by short polynomials, all in double,
// rounded once.
//
// The policies live in this header so that the complex CIS kernels, which
// store the same pair as (cos x, sin x), run them too.
#pragma once

#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"
#include "vecmath/sincos/tables.h"

namespace {

using namespace cvn::simd;
namespace sincos = cvn::xel::sincos;

struct Constants {
  uint32_t magnitude;
  uint32_t large;      // the pattern of 2^19 less one: above it the large class
  uint32_t finite;     // the largest float: above it infinities and NaNs
  uint64_t shifter;    // 1.5 2^52
  uint64_t floor;      // 2^23: the large reduction reads M = max(|x|, 2^23)
  uint64_t pi_2;       // pi/2
  // HA
  uint64_t two_over_pi;
  uint64_t p1, p2;     // -pi/2 in two parts
  uint64_t c[5];       // c4 .. c0
  uint64_t s[4];       // s3 .. s0
  // LA and EP
  uint32_t f_shifter;  // 1.5 2^23
  uint32_t f_two_over_pi;
  uint32_t f_p1, f_p2, f_p3;  // -pi/2 in three parts
  uint32_t f_c[4];     // c3 .. c0
  uint32_t f_s[4];     // s3 .. s0
  // Compatible build
  uint32_t k_limit;    // 10000
  uint32_t k_inv_pi;   // 1/pi
  uint64_t k_pi1, k_pi2;  // pi in two parts
  uint64_t k_p[4];     // the odd polynomial: u^9 .. u^3 coefficients
  uint64_t k_two_pi;
  uint64_t k_sin[2];   // 1/120, -1/6
  uint64_t k_cos[2];   // 1/24, -1/2
};
constexpr Constants C = {
    0x7FFFFFFF, 0x48FFFFFF, 0x7F7FFFFF, 0x4338000000000000, 0x4160000000000000,
    0x3FF921FB54442D18, 0x3FE45F306DC9C883, 0xBFF921FB54442D18, 0xBC91A62633145C07,
    {0x3EF9906FFD58BF6D, 0xBF56C078624DF59A, 0x3FA55553A875B0C5, 0xBFDFFFFFFBDEE95E,
     0x3FEFFFFFFFF97C47},
    {0xBF298FB9C157FF94, 0x3F8110605167BE08, 0xBFC55553F43C228B, 0xBE2BD0E1AA962554},
    0x4B400000, 0x3F22F983, 0xBFC90FDB, 0x333BBD2E, 0x26F72CED,
    {0xBAB1FCEB, 0x3D2A9DD3, 0xBEFFFFCB, 0x3F800000},
    {0xB94C7DCE, 0x3C088303, 0xBE2AAAA0, 0xB15E870D},
    0x461C4000, 0x3EA2F983, 0x400921FB54440000, 0x3D968C234C4C6629,
    {0x3EC5DBDF0E4C7DEE, 0xBF29F6FFEEA73463, 0x3F8110ED3804CA96, 0xBFC55554BC836587},
    0x401921FB54442D18, {0x3F81111111111111, 0xBFC5555555555555},
    {0x3FA5555555555555, 0xBFE0000000000000}};

template <class D>
D k(uint64_t bits) {
  return D::from_bits(bits);
}

// Infinities give NaN and report; NaNs give themselves, quieted; the
// kernels call it for nothing else.
int32_t sincos_rare(const float *x, float *sin_out, float *cos_out) {
  const uint32_t b = std::bit_cast<uint32_t>(*x);
  if ((b & 0x7F800000) != 0x7F800000) return XEL_ERRSTATUS_NONE;
  if ((b & C.magnitude) == 0x7F800000) {
    *sin_out = *cos_out = *x * opaque(0.0f);
    return XEL_ERRSTATUS_DOMAIN;
  }
  *sin_out = *cos_out = *x * *x;
  return XEL_ERRSTATUS_NONE;
}

struct SinCosBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsSinCos";
  static constexpr int results = 2;
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  static int32_t callout(const float *x, float *s, float *c) { return sincos_rare(x, s, c); }
};

// The infinities and NaNs, and the lanes from `limit` on (both patterns of
// magnitudes).
template <class L>
struct Classes {
  typename L::I magnitude;
  typename L::M large, special;
};
template <class L>
Classes<L> classify(L x, uint32_t limit) {
  using I = typename L::I;
  const I a = as_int(x) & I((int32_t)C.magnitude);
  return {a, a > I((int32_t)limit), a > I((int32_t)C.finite)};
}

// A policy whose lanes from `limit` on take a large-argument reduction:
// Self gives evaluate<some_large>(x, classes), which may skip that
// reduction where some_large is false.  The frame tests a pass's lanes
// first and evaluates without it when no lane is large.
template <class Self, uint32_t limit>
struct LargeFrom : SinCosBase {
  template <class L>
  static cvn::xel::Two<L> compute(L x, typename L::M &rare) {
    const Classes<L> cls = classify(x, limit);
    rare = cls.special;
    if (movemask(cls.large) != 0) return Self::template evaluate<true>(x, cls);
    return Self::template evaluate<false>(x, cls);
  }
  template <class L>
  static typename L::M flags(L x) {
    return classify(x, limit).large;
  }
  template <class L>
  static cvn::xel::Two<L> unflagged(L x) {
    return Self::template evaluate<false>(x, classify(x, limit));
  }
};

// |x|, with 0 in the large lanes where there are any.
template <bool some_large, class L>
L main_argument(const Classes<L> &cls) {
  const L ax = as_float(cls.magnitude);
  return some_large ? select(cls.large, L(0.0f), ax) : ax;
}

#if CVN_XEL_AVX2

// |x| = n pi/2 + r for the large class, in double: the bits of 2/pi above
// the weight at which |x| 2/pi is a multiple of 4 are dropped (row j of the
// table), |x| H exactly as p + d, n the integer nearest p, and
// r = ((p - n) + (L |x| + d)) pi/2.
template <class D>
void reduce_large(D X, D &r, typename D::I &q) {
  using I = typename D::I;
  const D M = select(X > k<D>(C.floor), X, k<D>(C.floor));
  I j = srl(srl(as_int(M), 52) - I(1046), 3);
  j = select(j > I(15), I(15), j);  // infinities: their results are the routine's
  D H, Lo;
  gather_pair(sincos::doubles(sincos::ssincos_twoopi_bits), sll(j, 1), H, Lo);
  const D p = X * H, d = fma(X, H, -p);
  const D t = p + k<D>(C.shifter);
  const D n = t - k<D>(C.shifter);
  q = as_int(t) & I(3);
  r = ((p - n) + fma(Lo, X, d)) * k<D>(C.pi_2);
}

// sin r and cos r placed by the quadrant: the sine is +-cos r in odd
// quadrants, negative in quadrants 2 and 3 and flipped again for a negative
// x; the cosine is +-sin r in odd quadrants, negative in quadrants 1 and 2.
template <class V, class I>
cvn::xel::Two<V> by_quadrant(V s, V c, I q, I x_sign, int sign_bit) {
  const auto odd = (q & I(1)) == I(1);
  const I sin_sign = sll(q & I(2), sign_bit - 1) ^ x_sign;
  const I cos_sign = sll((q ^ srl(q, 1)) & I(1), sign_bit);
  return {{as_float(as_int(select(odd, c, s)) ^ sin_sign),
           as_float(as_int(select(odd, s, c)) ^ cos_sign)}};
}

struct SinCosHA : LargeFrom<SinCosHA, C.large> {
  template <bool some_large, class L>
  static cvn::xel::Two<L> evaluate(L x, const Classes<L> &cls) {
    using W = DoubleLanes<L>;
    using D = typename W::D;
    using DI = typename D::I;
    const L xm = main_argument<some_large>(cls);
    D sin_d[W::count], cos_d[W::count];
    for (int h = 0; h < W::count; ++h) {
      const D X = W::part(xm, h);
      const D t = fma(X, k<D>(C.two_over_pi), k<D>(C.shifter));
      const D n = t - k<D>(C.shifter);
      DI q = as_int(t) & DI(3);
      D r = fma(n, k<D>(C.p2), fma(n, k<D>(C.p1), X));
      if constexpr (some_large) {
        const D Xl = W::part(as_float(cls.magnitude), h);
        D rl;
        DI ql;
        reduce_large(Xl, rl, ql);
        const auto large = ~(Xl < D::from_bits(0x4120000000000000));  // 2^19, and NaN
        r = select(large, rl, r);
        q = select(large, ql, q);
      }
      const D z = r * r;
      const D c = horner_fused(z, C.c);
      const D s = fma(horner_fused(z, C.s), r, r);
      const DI x_sign = as_int(W::part(x, h)) & DI((int64_t)0x8000000000000000);
      const cvn::xel::Two<D> placed = by_quadrant(s, c, q, x_sign, 63);
      sin_d[h] = placed.v[0];
      cos_d[h] = placed.v[1];
    }
    return {{W::join(sin_d), W::join(cos_d)}};
  }
};

// LA and EP: the same arithmetic in single precision.
template <class Self>
struct SinCosSingle : LargeFrom<Self, C.large> {
  template <bool some_large, class L>
  static cvn::xel::Two<L> evaluate(L x, const Classes<L> &cls) {
    using I = typename L::I;
    using W = DoubleLanes<L>;
    using D = typename W::D;
    const L xm = main_argument<some_large>(cls);
    const L t = fma(xm, L::from_bits(C.f_two_over_pi), L::from_bits(C.f_shifter));
    const L n = t - L::from_bits(C.f_shifter);
    I q = as_int(t) & I(3);
    L r = fma(L::from_bits(C.f_p1), n, xm);
    r = fma(L::from_bits(C.f_p2), n, r);
    r = fma(n, L::from_bits(C.f_p3), r);
    if constexpr (some_large) {
      D rl[W::count];
      typename D::I ql[W::count];
      for (int h = 0; h < W::count; ++h) reduce_large(W::part(as_float(cls.magnitude), h), rl[h], ql[h]);
      r = select(cls.large, W::join(rl), r);
      q = select(cls.large, W::join_words(ql), q);
    }
    const L z = r * r;
    const L c = horner_fused(z, C.f_c);
    const L s = fma(horner_fused(z, C.f_s), r, r);
    return by_quadrant(s, c, q, as_int(x) & I((int32_t)0x80000000), 31);
  }
};

struct SinCosLA : SinCosSingle<SinCosLA> {};
struct SinCosEP : SinCosSingle<SinCosEP> {
  static constexpr int unit_block = 16;
};

#else

// P(u) = u + u^3 (p1 + u^2 (p2 + u^2 (p3 + u^2 p4))), rounded step by step.
template <class D>
D odd_poly(D u) {
  const D u2 = u * u;
  return u + (u2 * u) * horner_rounded(u2, C.k_p);
}

// sin |x| and cos |x| above 10000.  With |x| = m 2^(E - 150), m the 24-bit
// significand, the 96 bits W of 2/pi from weight 2^(56 - E) down give
// m W mod 2^96 = (|x| 2/pi mod 4) 2^94 less at most m units: the turn
// fraction of |x| / (2 pi) to 2^-72.  Its nearest multiple J/256 picks the
// table row, and the rest, d turns (|d| <= 1/512), is exact in two parts;
// then sin(t + r) = S + (S (cos r - 1) + C sin r) and cos(t + r) likewise,
// with r = 2 pi d.
template <class D>
void large_sin_cos(D X, D &sin_out, D &cos_out) {
  using I = typename D::I;
  const I b = as_int(X);
  I e = srl(b, 52) - I(896);  // the float's biased exponent
  e = select(e > I(255), I(255), select(e < I(0), I(0), e));  // lanes not large
  const I m = (srl(b, 29) & I(0x7FFFFF)) | I(0x800000);
  const I row = e + e + e;
  const double *words = sincos::doubles(sincos::ssincos_compat_words);
  const I w0 = as_int(gather(words, row)), w1 = as_int(gather(words + 1, row)),
          w2 = as_int(gather(words + 2, row));
  const I p2 = mul_u32(m, w2);
  const I hi = sll(mul_u32(m, w0), 32) + mul_u32(m, w1) + srl(p2, 32);
  const I lo = p2 & I(0xFFFFFFFF);
  // hi / 2^64 + lo / 2^96 turns; J = the nearest 1/256, u - 2^55 the rest.
  const I rounded = hi + I((int64_t)1 << 55);
  const I J = srl(rounded, 56);
  const I u = rounded & I(((int64_t)1 << 56) - 1);
  const D head = (to_double(srl(u, 24)) - D(0x1p31)) * D(0x1p-40);  // exact
  const D tail = to_double(u & I(0xFFFFFF)) * D(0x1p-64) + to_double(lo) * D(0x1p-96);
  const D r = (head + tail) * k<D>(C.k_two_pi);
  D S, Cr;
  gather_pair(sincos::doubles(sincos::ssincos_compat_bits), sll(J, 1), S, Cr);
  const D r2 = r * r;
  const D sin_r = r + (r2 * r) * horner_rounded(r2, C.k_sin);
  const D cos_r1 = r2 * horner_rounded(r2, C.k_cos);
  sin_out = S + (S * cos_r1 + Cr * sin_r);
  cos_out = Cr + (Cr * cos_r1 - S * sin_r);
}

struct SinCosCompat : LargeFrom<SinCosCompat, C.k_limit> {
  using V = f32x4;
  template <bool some_large, class L>
  static cvn::xel::Two<L> evaluate(L x, const Classes<L> &cls) {
    using I = typename L::I;
    using W = DoubleLanes<L>;
    using D = typename W::D;
    using DI = typename D::I;
    const L xm = main_argument<some_large>(cls);
    // n, the integer nearest |x| / pi, in single precision; its parity
    // changes both signs.
    const L t = xm * L::from_bits(C.k_inv_pi) + L::from_bits(C.f_shifter);
    const L n = t - L::from_bits(C.f_shifter);
    const I odd = sll(as_int(t), 31);
    D sin_d[W::count], cos_d[W::count];
    for (int h = 0; h < W::count; ++h) {
      const D N = W::part(n, h);
      const D r = (W::part(xm, h) - N * k<D>(C.k_pi1)) - N * k<D>(C.k_pi2);
      sin_d[h] = odd_poly(r);
      const D shifted = odd_poly(r + k<D>(C.pi_2));
      const D negated = -odd_poly(r - k<D>(C.pi_2));
      cos_d[h] = select(as_int(r) < DI(0), shifted, negated);
    }
    const I x_sign = as_int(x) & I((int32_t)0x80000000);
    L s = as_float(as_int(W::join(sin_d)) ^ odd ^ x_sign);
    L c = as_float(as_int(W::join(cos_d)) ^ odd);
    if constexpr (some_large) {
      D sl[W::count], cl[W::count];
      for (int h = 0; h < W::count; ++h)
        large_sin_cos(W::part(as_float(cls.magnitude), h), sl[h], cl[h]);
      s = select(cls.large, as_float(as_int(W::join(sl)) ^ x_sign), s);
      c = select(cls.large, W::join(cl), c);
    }
    return {{s, c}};
  }
};

#endif

}  // namespace
