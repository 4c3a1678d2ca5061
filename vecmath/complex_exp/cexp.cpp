// Single-precision complex exponential kernels:
//
//   exp(x + iy) = e^x cos y + i e^x sin y.
//
// sin y and cos y (both accuracies) in double: n = round(|y|/pi) in single
// precision, rho = |y| - n pi in double with pi in two parts (n times the
// first exact for |y| <= 10000, n <= 3184), sin rho by an odd degree-9 polynomial, cos rho
// as -sin(|rho| - pi/2) by the same polynomial; the signs of n odd and of y
// go in by exclusive-or, so y = -0 gives a -0 imaginary part.
//
// HA: e^x in double, 2^(N/1024) from the table (whose rows hold the
// polynomial's constant term divided out) and a cubic in the remainder; the
// scale 2^floor(N/1024) is added to the exponent field.  Each part is one
// double product rounded once to float.
//
// LA/EP: e^x in single precision from 2^(j/128) as a float pair and a
// quadratic; the sine and cosine rounded to float, the parts single
// products.
//
// Flagged to the rare-case routine: |x| >= 708.39599609375 (HA) or
// > 87.33654 (LA/EP), |y| > 10000, NaNs; and in HA a part that overflowed
// from finite non-zero parts, so that the overflow is reported as the LA/EP
// kernels report it.
#include <cstdint>

#include "cvn_xel.h"
#include "vecmath/complex_exp/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"
#include "vecmath/simd.h"

CVN_XEL_CHAIN_CALLOUTS(cvn_xel_kernel_cExp, float)

namespace cvn::xel::complex_exp {
namespace {

using namespace cvn::simd;

constexpr uint32_t kSign32 = 0x80000000u;
constexpr uint64_t kSign64 = 0x8000000000000000u;

// sin(rho) for |rho| <= pi/2: rho + (rho^2 P(rho^2)) rho.
template <class D>
[[gnu::always_inline]] inline D sine_poly(D t) {
  static constexpr uint64_t S[] = {0x3EC5DBDF0E4C7DEE, 0xBF29F6FFEEA73463, 0x3F8110ED3804CA96,
                                   0xBFC55554BC836587};
  const D u = t * t;
  return mul_add(u * horner(u, S), t, t);
}

// The double lanes of sin |y| and cos |y| before the sign of n odd, for
// lanes of |y|; `odd` gets the sign bit of n odd per float lane.
template <class L>
struct SinCos {
  using DL = DoubleLanes<L>;
  using D = typename DL::D;
  D sin[DL::count], cos[DL::count];
  typename L::I odd;
};
template <class L>
[[gnu::always_inline]] inline SinCos<L> sin_cos(L ay) {
  using DL = DoubleLanes<L>;
  using D = typename DL::D;
  SinCos<L> r;
  const L shift = L::from_bits(0x4B400000);  // 1.5 2^23
  const L k = mul_add(ay, L::from_bits(0x3EA2F983), shift);
  r.odd = sll(as_int(k), 31);
  const L n = k - shift;
  const D P1 = D::from_bits(0x400921FB54440000), P2 = D::from_bits(0x3D968C234C4C6629);
  const D half_pi = D::from_bits(0x3FF921FB54442D18);
  const typename D::I sign(static_cast<int64_t>(kSign64));
#pragma GCC unroll 2
  for (int h = 0; h < DL::count; ++h) {
    const D N = DL::part(n, h), A = DL::part(ay, h);
    D rho = mul_add(-N, P1, A);
    rho = mul_add(-N, P2, rho);
    const typename D::I rho_sign = as_int(rho) & sign;
    r.sin[h] = sine_poly(rho);
    // cos rho = -sin(|rho| - pi/2) = sin(rho - copysign(pi/2, rho)), negated
    // for rho >= +0.
    const D c = sine_poly(rho - as_float(as_int(half_pi) | rho_sign));
    r.cos[h] = as_float(as_int(c) ^ (rho_sign ^ sign));
  }
  return r;
}

// |x| and |y|, and the flag both accuracies share: the bits of |x| above
// `XLimit` (the accuracy's limit; infinite or NaN), |y| > 10000 or NaN.
template <class L>
struct Magnitudes {
  L ax, ay;
};
template <int32_t XLimit, class L>
[[gnu::always_inline]] inline Magnitudes<L> magnitudes(Cx<L> z, typename L::M &rare) {
  using I = typename L::I;
  const I magnitude(0x7FFFFFFF);
  const L ax = as_float(as_int(z.re) & magnitude), ay = as_float(as_int(z.im) & magnitude);
  rare = (as_int(ax) > I(XLimit)) | (as_int(ay) > I(0x461C4000));
  return {ax, ay};
}

template <int32_t (*Routine)(const float *, float *), int Unit>
struct ExpPolicy : ComplexDefaults<float, Routine, Unit> {
  static constexpr const char *name = "vcExp";
};

// Sixteen elements a pass in the AVX2 build, four in the compatible one.
struct ExpHA : ExpPolicy<cvn_xel_kernel_cExp_HA_callout, CVN_XEL_AVX2 ? 16 : 4> {

  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    using I = typename L::I;
    // |x| >= 708.39599609375, infinite or NaN; |y| > 10000 or NaN.
    const auto [ax, ay] = magnitudes<0x44311957>(z, rare);
    const I sign(static_cast<int32_t>(kSign32)), magnitude(0x7FFFFFFF);
    const SinCos<L> sc = sin_cos(ay);
    const D shift = D::from_bits(0x4338000000000000);  // 1.5 2^52
    static constexpr uint64_t c[] = {0x4008000002503ECD, 0x4017FFFFFE3CA7B0, 0x4017FFFFFE3CA7AF};
    D re[DL::count], im[DL::count];
#pragma GCC unroll 2
    for (int h = 0; h < DL::count; ++h) {
      // N = round(X 1024/ln 2) = 1024 m + j, rho = X - N ln2/1024.
      const D X = DL::part(z.re, h);
      const D K = mul_add(X, D::from_bits(0x40971547652B82FE), shift);
      const D N = K - shift;
      const typename D::I k = as_int(K);
      const typename D::I j = k & typename D::I(int64_t(0x3FF));
      const typename D::I scale = sll(k & typename D::I(~int64_t(0x3FF)), 42);
      D rho = mul_add(-N, D::from_bits(0x3F462E42FEC00000), X);
      rho = mul_add(-N, D::from_bits(0x3D5D1CF79ABC9E3B), rho);
      // c0 e^rho by (rho + c2) rho + c1, then times rho plus c0.
      D p = mul_add(rho + D::from_bits(c[0]), rho, D::from_bits(c[1]));
      p = mul_add(p, rho, D::from_bits(c[2]));
      const D E = as_float(as_int(lookup(ha_pow2(), j) * p) + scale);
      re[h] = E * sc.cos[h];
      im[h] = E * sc.sin[h];
    }
    const L r = as_float(as_int(DL::join(re)) ^ sc.odd);
    const L i = as_float(as_int(DL::join(im)) ^ sc.odd ^ (as_int(z.im) & sign));
    // A part that overflowed from finite non-zero parts goes to the
    // rare-case routine, which reports it.
    const L inf = L::from_bits(0x7F800000);
    const L ar = as_float(as_int(r) & magnitude), ai = as_float(as_int(i) & magnitude);
    const typename L::M nonzero = ~(ax == L(0.0f)) & ~(ay == L(0.0f));
    rare = rare | (nonzero & ((ar == inf) | (ai == inf)));
    return {r, i};
  }
};

#if CVN_XEL_AVX2
struct ExpLAEP : ExpPolicy<cvn_xel_kernel_cExp_LA_EP_callout, 32> {

  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    using DL = DoubleLanes<L>;
    using D = typename DL::D;
    using I = typename L::I;
    const L x = z.re;
    const L ay = magnitudes<0x42AEAC4F>(z, rare).ay;
    const I sign(static_cast<int32_t>(kSign32));
    // N = round(x 128/ln 2) = 128 m + j; 2^m from k's low bits.
    const L shift = L::from_bits(0x4B400000);
    const L k = fma(x, L::from_bits(0x4338AA3B), shift);
    const L N = k - shift;
    const I j = as_int(k) & I(0x7F);
    const L scale = as_float(sll(as_int(k) + I(0x3F80), 16) & I(0x7F800000));
    L rho = fma(-N, L::from_bits(0x3BB18000), x);
    rho = fma(-N, L::from_bits(0xB5DE8083), rho);
    const L q = fma(L(0.5f), rho * rho, rho);
    L hi, lo;
    lookup_pair(la_ep_pow2(), sll(j, 1), hi, lo);
    const L E = scale * (hi + fma(q, hi, lo));
    const SinCos<L> sc = sin_cos(ay);
    D s[DL::count], c[DL::count];
    for (int h = 0; h < DL::count; ++h) s[h] = sc.sin[h], c[h] = sc.cos[h];
    const L cy = as_float(as_int(DL::join(c)) ^ sc.odd);
    const L sy = as_float(as_int(DL::join(s)) ^ sc.odd ^ (as_int(z.im) & sign));
    return {E * cy, E * sy};
  }
};
#endif

}  // namespace
}  // namespace cvn::xel::complex_exp

using namespace cvn::xel::complex_exp;

CVN_XEL_KERNELS_LAEP_HA(cvn_xel_kernel_cExp, ExpLAEP, ExpHA, ExpHA)
