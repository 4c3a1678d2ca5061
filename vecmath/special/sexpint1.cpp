// Exponential integral E1(x), single precision ("vsExpInt1").
//
// LA and HA: every element through the scalar routine, in double precision,
// rounded once to float:
//   0 < x <= 1   E1(x) = -gamma - ln x + Ein(x), Ein(x) = x A(x^2) + x^2 B(x^2);
//   x > 1        E1(x) = e^-x/x (1 + P(1/x)/Q(1/x)).
// EP: in double lanes, E1(x) = N(5 - x)/D(5 - x) - ln x on [2^-126, 10]
// (the rational function approximates E1 + ln, whose value at 0 is -gamma),
// ln x from the reciprocal estimate r of the fraction, rounded to an integer
// in [512, 1024], and a 513-entry table of ln(512/r) or ln(1024/r); other
// arguments go to the scalar routine.
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/special/special.h"
#include "vecmath/special/tables.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

namespace {

const SExpInt1Constants &K = cvn_xel_kernel_sExpInt1_constants;

// e^x in double precision: x = (128 m + j) ln2/128 + r, e^x = 2^m 2^(j/128)
// e^r, the power in a 32-bit head and a tail.
double exp_double(double x) {
  using simd::mul_add;
  const uint32_t ax = (uint32_t)(bits_of(x) >> 32) & 0x7FFFFFFF;
  if (ax < 0x3C600000) return 1.0 + x;
  const bool wide = ax >= 0x4055A92D;
  if (wide) {
    const bool negative = bits_of(x) >> 63;
    const uint64_t magnitude = bits_of(x) & 0x7FFFFFFFFFFFFFFF;
    if (magnitude > 0x7FF0000000000000) return x + x;
    if (magnitude == 0x7FF0000000000000) return negative ? 0.0 : x;
    if (!negative && magnitude > 0x40862E42FEFA39EF) {
      const double big = simd::opaque(from_bits(0x7E70000000000000));
      return big * big;
    }
    if (negative && magnitude > 0x40874910D52D3051) {
      const double tiny = simd::opaque(from_bits(0x0170000000000000));
      return tiny * tiny;
    }
  }
  const double shifter = from_bits(0x4338000000000000);
  const double t = mul_add(x, from_bits(K.exp_log2e_128), shifter);
  const int32_t N = (int32_t)(uint32_t)bits_of(t);
  const double dN = t - shifter;
  const int32_t j = (int32_t)((uint32_t)N << 25) >> 25;  // low 7 bits, signed
  const int32_t m = (N - j) / 128;
  const double r1 = mul_add(-dN, from_bits(K.exp_c1), x);  // dN C1 exact
  const double r = r1 - dN * from_bits(K.exp_c2);
  const double err = (r1 - r) - dN * from_bits(K.exp_c2);
  const double rh = ((r + 4294967297.0) - 4294967296.0) - 1.0;  // r to a multiple of 2^-20
  const double rl = r - rh;
  const double v = err + r, s = v * v;
  const double *e = doubles(K.exp_poly);  // e3 .. e6
  const double P1 = mul_add(e[2], s, e[0]) * v;
  const double P2 = mul_add(mul_add(e[3], s, e[1]), s, P1);
  const double p = mul_add(P2, s, 0.5 * s);
  const double *pair = doubles(cvn_xel_kernel_sExpInt1_power_table) + 2 * (64 + j);  // {tail, head}
  const double lo = (rl + err) + p;
  const double whole = lo + (1.0 + rh);
  const double res = mul_add(1.0 + rh, pair[1], mul_add(lo, pair[1], whole * pair[0]));
  if (!wide) return res * (double)from_bits32((uint32_t)(m + 127) << 23);
  const bool negative = x < 0;
  const double scale = from_bits((uint64_t)((m + (negative ? 1535 : 511)) & 0x7FF) << 52);
  if (N <= -130815) {
    // Subnormal results: the product of the exact powers of two on the x87
    // unit, stored once to double.
    const double head = from_bits(bits_of(res) & ~uint64_t(0xFFF)), tail = res - head;
    const ext product = (((ext)head + (ext)tail) * (ext)scale) * (ext)from_bits(0x1FF0000000000000);
    return (double)product;
  }
  return (res * scale) * from_bits(negative ? 0x1FF0000000000000 : 0x5FF0000000000000);
}

int32_t expint1(const float *in, float *out) {
  using simd::mul_add;
  // Quiet comparisons: a NaN argument raises no flag of its own.
  const double X = *in;
  if (__builtin_isgreater(X, 1.0)) {
    const double t = 1.0 / X;
    const double *p = doubles(K.p), *q = doubles(K.q);  // p4 .. p0, q5 .. q1
    double P = p[0];
    for (int i = 1; i < 5; ++i) P = mul_add(P, t, p[i]);
    double Q = q[0];
    for (int i = 1; i < 5; ++i) Q = mul_add(Q, t, q[i]);
    Q = mul_add(Q, t, 1.0);
    const double E = exp_double(-X);
    *out = (float)((E * t) * (1.0 + P / Q));
    return XEL_ERRSTATUS_NONE;
  }
  if (__builtin_isgreater(X, 0.0)) {
    const double s = X * X;
    const double *a = doubles(K.a), *b = doubles(K.b);  // a4 .. a0, b3 .. b0
    double A = a[0];
    for (int i = 1; i < 5; ++i) A = mul_add(A, s, a[i]);
    double B = b[0];
    for (int i = 1; i < 4; ++i) B = mul_add(B, s, b[i]);
    const double L = scalar_log(X);
    const double gamma = from_bits(K.gamma);
#if CVN_XEL_AVX2
    *out = (float)((mul_add(X, A, B * s) - gamma) - L);
#else
    *out = (float)(((X * A - gamma) - L) + B * s);
#endif
    return XEL_ERRSTATUS_NONE;
  }
  if (X == 0.0) {
    *out = 1.0f / simd::opaque(0.0f);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  if (__builtin_isless(X, 0.0)) {
    *out = simd::opaque(0.0f) / simd::opaque(0.0f);
    return XEL_ERRSTATUS_DOMAIN;
  }
  *out = *in + *in;
  return XEL_ERRSTATUS_NONE;
}

}  // namespace

int32_t cvn_xel_kernel_sExpInt1_LA_HA_callout(const float *in, float *out) { return expint1(in, out); }
int32_t cvn_xel_kernel_sExpInt1_EP_callout(const float *in, float *out) { return expint1(in, out); }

namespace {

struct ExpInt1LAHA : PerElement<float> {
  static constexpr const char *name = "vsExpInt1";
#if CVN_XEL_AVX2
  static constexpr int unit_block = 16;  // tail passes of 8
  static constexpr int strided_block = 32;
#else
  using V = simd::f32x4;
  using StridedV = simd::f32x4;
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
#endif
  static int32_t callout(const float *x, float *y) { return cvn_xel_kernel_sExpInt1_LA_HA_callout(x, y); }
};

#if CVN_XEL_AVX2
struct ExpInt1EP : Defaults<float> {
  static constexpr const char *name = "vsExpInt1";
  static constexpr int unit_block = 8;
  static constexpr int strided_block = 16;
  static int32_t callout(const float *x, float *y) { return cvn_xel_kernel_sExpInt1_EP_callout(x, y); }

  template <class L>
  static L compute(L x, typename L::M &rare) {
    using namespace simd;
    using I = typename L::I;
    using Halves = DoubleLanes<L>;
    using D = typename Halves::D;
    const I b = as_int(x);
    // Flagged: everything but 2^-126 <= x <= 10 (bits 0x00800000 to 0x41200000).
    rare = (b - I((int32_t)0x80800000)) > I((int32_t)0xC0A00000);
    // Flagged lanes compute on 1 (no flag of their own arithmetic).
    const L xs = select(rare, L(1.0f), x);
    const I bs = as_int(xs);
    const L E = to_float(srl(bs, 23));
    const L y = as_float((bs & I(0x007FFFFF)) | I(0x3A800000));  // [2^-10, 2^-9)
    const L r = round_even(reciprocal_estimate(y));             // 512 .. 1024
    const L u = fma(r, y, L(-1.0f));
    const L k = select(r > L(724.0f), E - L(127.0f), E - L(126.0f));
    const L w = L(5.0f) - xs;
    const double *c = doubles(K.ep_log), *N = doubles(K.ep_num), *Dn = doubles(K.ep_den);
    D out[Halves::count];
    for (int h = 0; h < Halves::count; ++h) {
      const D U = Halves::part(u, h), S = U * U, rd = Halves::part(r, h);
      const D l1p = fma(fma(fma(D(c[3]), U, D(c[2])), S, fma(D(c[1]), U, D(c[0]))), S, U);
      // ln(512/r) or ln(1024/r): the double logarithm's own table (its first row is -0,
      // met only with u = +0, so the sum is the same).
      const typename D::I index = as_int(rd + D(0x1p52)) - as_int(D(0x1p52 + 512));
      const D lnx = fma(Halves::part(k, h), D(from_bits(K.ln2)),
                        gather(doubles(explog::dln_bits), index) + l1p);
      const D W = Halves::part(w, h);
      D num = D(N[0]), den = D(Dn[0]);
      for (int i = 1; i < 7; ++i) {
        num = fma(num, W, D(N[i]));
        den = fma(den, W, D(Dn[i]));
      }
      out[h] = num / den - lnx;
    }
    return Halves::join(out);
  }
};
#endif

}  // namespace

}  // namespace cvn::xel::special

using namespace cvn::xel::special;
#if CVN_XEL_AVX2
CVN_XEL_KERNELS(cvn_xel_kernel_sExpInt1, _LA_HA, ExpInt1LAHA, XEL_SLOT_HA)
CVN_XEL_KERNELS(cvn_xel_kernel_sExpInt1, _EP, ExpInt1EP, XEL_SLOT_EP)
#else
CVN_XEL_KERNELS(cvn_xel_kernel_sExpInt1, _LA_HA, ExpInt1LAHA, XEL_SLOT_HA)
#endif
