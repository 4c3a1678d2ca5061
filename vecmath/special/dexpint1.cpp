// Exponential integral E1(x), double precision ("vdExpInt1").
//
// LA and HA: every element through the scalar routine, in x87 extended
// arithmetic at 64-bit precision (the caller's control word comes back on
// return), rounded once to double:
//   0 < x <= 1   E1(x) = -gamma - ln x + x A(x^2) + x^2 B(x^2), the series
//                of Ein to x^15 with its last terms refitted;
//   x > 1        E1(x) = e^-x/x (1 + P(1/x)/Q(1/x)), degrees 10 and 11;
// ln and e^x to a few units of the 64th bit.
// EP: in four double lanes, E1(x) = N(5 - x)/D(5 - x) - ln x on
// [2^-1022, 10] (degree 10 over 10, about 1.6e-10 relative), ln x from the
// reciprocal estimate as in single precision; other arguments go to its own
// scalar routine, which computes the LA/HA result with SSE comparisons.
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

const DExpInt1Constants &K = cvn_xel_kernel_dExpInt1_constants;

template <size_t N>
ext horner(const uint64_t (&c)[N][2], ext v) {
  const Extendeds e = extendeds(&c[0][0]);
  ext p = e[0];
  for (size_t i = 1; i < N; ++i) p = p * v + e[i];
  return p;
}

// x > 1: e^-x/x (1 + P/Q).
double large_zone(ext X, bool ep) {
  const ext t = 1 / X;
  const ext E = ep ? ext_exp_ep(-X) : ext_exp(-X);
  const ext P = horner(K.p, t);          // p10 .. p0
  const ext Q = t * horner(K.q, t) + 1;  // q11 .. q1
  return (double)((E * t) * (1 + P / Q));
}

// 0 < x <= 1.
void small_zone_parts(ext X, ext &XA, ext &sB, ext &L, bool ep) {
  const ext s = X * X;
  L = ep ? ext_log_ep(X) : ext_log(X);
  XA = X * horner(K.a, s);  // a7 .. a0
  sB = s * horner(K.b, s);  // b6 .. b0
}

}  // namespace

int32_t cvn_xel_kernel_dExpInt1_LA_HA_callout(const double *in, double *out) {
  const Extended64 precision;
  // Quiet (unordered) comparisons: a NaN raises no flag of its own.
  const ext X = *in;
  if (__builtin_isgreater(X, 1.0L)) {
    *out = large_zone(X, false);
    return XEL_ERRSTATUS_NONE;
  }
  if (__builtin_isgreater(X, 0.0L)) {
    ext XA, sB, L;
    small_zone_parts(X, XA, sB, L, false);
    *out = (double)(((XA - extendeds(K.gamma)[0]) - L) + sB);
    return XEL_ERRSTATUS_NONE;
  }
  if (X == 0) {
    *out = (double)(1.0L / opaque(0.0L));
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  if (__builtin_isless(X, 0.0L)) {
    *out = (double)(opaque(0.0L) / opaque(0.0L));
    return XEL_ERRSTATUS_DOMAIN;
  }
  *out = (double)(X + X);
  return XEL_ERRSTATUS_NONE;
}

int32_t cvn_xel_kernel_dExpInt1_EP_callout(const double *in, double *out) {
  const Extended64 precision;
  const double x = *in;
  if (__builtin_isgreater(x, 1.0)) {
    *out = large_zone(x, true);
    return XEL_ERRSTATUS_NONE;
  }
  if (__builtin_isgreater(x, 0.0)) {
    ext XA, sB, L;
    small_zone_parts(x, XA, sB, L, true);
    *out = (double)(((XA + sB) - extendeds(K.gamma)[0]) - L);
    return XEL_ERRSTATUS_NONE;
  }
  if (x == 0.0) {
    *out = 1.0 / simd::opaque(0.0);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  if (__builtin_isless(x, 0.0)) {
    *out = simd::opaque(0.0) / simd::opaque(0.0);
    return XEL_ERRSTATUS_DOMAIN;
  }
  *out = x + x;
  return XEL_ERRSTATUS_NONE;
}

namespace {

struct ExpInt1LAHA : PerElement<double> {
  static constexpr const char *name = "vdExpInt1";
  using V = simd::f64x2;
  using StridedV = simd::f64x2;
#if CVN_XEL_AVX2
  static constexpr int unit_block = 16;  // tail passes of 2
  static constexpr int strided_block = 32;
#else
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
#endif
  static int32_t callout(const double *x, double *y) { return cvn_xel_kernel_dExpInt1_LA_HA_callout(x, y); }
};

#if CVN_XEL_AVX2
struct ExpInt1EP : Defaults<double> {
  static constexpr const char *name = "vdExpInt1";
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 16;
  static int32_t callout(const double *x, double *y) { return cvn_xel_kernel_dExpInt1_EP_callout(x, y); }

  template <class L>
  static L compute(L x, typename L::M &rare) {
    using namespace simd;
    using I = typename L::I;
    rare = (x < L(0x1p-1022)) | not_le(x, L(10.0));
    const L xs = select(rare, L(1.0), x);
    const I b = as_int(xs);
    const L E = to_double(srl(b, 52));
    const L y = as_float((b & I(0x000FFFFFFFFFFFFF)) | I(0x3F50000000000000));  // [2^-10, 2^-9)
    const L r = round_even(reciprocal_estimate(y));                              // 512 .. 1024
    const L u = fma(r, y, L(-1.0));
    const L k = select(r > L(724.0), E - L(1023.0), E - L(1022.0));
    const double *c = doubles(K.ep_log);  // c2 .. c5
    const L S = u * u;
    const L l1p = fma(fma(fma(L(c[3]), u, L(c[2])), S, fma(L(c[1]), u, L(c[0]))), S, u);
    // ln(512/r) or ln(1024/r): the double logarithm's own table (its first row is -0,
    // met only with u = +0, so the sum is the same).
    const I index = as_int(r + L(0x1p52)) - as_int(L(0x1p52 + 512));
    const L lnx = fma(k, L(from_bits(K.ln2)),
                      gather(doubles(explog::dln_bits), index) + l1p);
    const L w = L(5.0) - xs;
    const double *N = doubles(K.ep_num), *D = doubles(K.ep_den);  // N10 .. N0, D10 .. D0
    L num = L(N[0]), den = L(D[0]);
    for (int i = 1; i < 11; ++i) {
      num = fma(num, w, L(N[i]));
      den = fma(den, w, L(D[i]));
    }
    return num / den - lnx;
  }
};
#endif

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
CVN_XEL_KERNELS(cvn_xel_kernel_dExpInt1, _LA_HA, ExpInt1LAHA, XEL_SLOT_HA)
#if CVN_XEL_AVX2
CVN_XEL_KERNELS(cvn_xel_kernel_dExpInt1, _EP, ExpInt1EP, XEL_SLOT_EP)
#endif
