// Modulus of double-precision complex numbers ("vzAbs"): r = sqrt(re^2 + im^2).
//
// From the sum of squares S, y0 = the single-precision reciprocal-square-root
// estimate of S and e = y0^2 S - 1, sqrt(S) = S y0 (1 + e)^(-1/2) =
// S y0 + S y0 e p(e), p the binomial series of ((1 + e)^(-1/2) - 1)/e cut
// after two (EP), four (LA) or five (HA) terms.  HA carries S as an exact
// head hA (squares of 7-bit heads) and a tail hB.  Lanes whose S lies outside
// [2^-67, 2^66 + 2^46) (zeros, tiny, huge, infinite and NaN parts) go to the
// rare-case routine, which scales the larger part into [4, 8), squares with
// Dekker's splitting and refines a 512-row seed by three coupled Newton
// steps and a residual correction.  No input is an error; a modulus beyond
// the double range is +Inf.
// Compatible build, all slots: the unit-stride kernel element by element in
// x87 extended precision (no scaling needed), the strided kernel as HA
// without fused operations from 1/sqrt(S) cut to 12 fraction bits.
#include <cmath>

#include "vecmath/polar/polar.h"
#include "vecmath/roots/lanes.h"
#include "vecmath/roots/tables.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::polar;

struct Constants {
  int32_t low, high;    // lane test on the high word of S
  uint64_t head;        // keeps sign, exponent and 6 fraction bits
  int32_t gap;          // high-word gap beyond which the smaller part has no head
  uint64_t one, minus_one;
  uint64_t ep[2];       // 3/8, -1/2
  uint64_t la[4];       // 35/128, -5/16, 3/8, -1/2
  uint64_t ha[5];       // -63/256, 35/128, -5/16, 3/8, -1/2
  uint64_t cut;         // 12 leading fraction bits of 1/sqrt(S) (compatible)
};
constexpr Constants C = {
    0x3BC00000, 0x44100000, 0xFFFFC00000000000, 0x600000, 0x3FF0000000000000,
    0xBFF0000000000000,
    {0x3FD8000000000000, 0xBFE0000000000000},
    {0x3FD1800000000000, 0xBFD4000000000000, 0x3FD8000000000000, 0xBFE0000000000000},
    {0xBFCF800000000000, 0x3FD1800000000000, 0xBFD4000000000000, 0x3FD8000000000000,
     0xBFE0000000000000},
    0xFFFFFF0000000000};

constexpr double kSplitter = 134217729.0;  // 2^27 + 1

inline double pow2(int e) { return double_of(uint64_t(e + 1023) << 52); }
template <typename T>
inline T seed(int k) {
  return (T)std::bit_cast<double>(cvn::xel::roots::sqrt_seed_bits[k]);
}

// The rare-case routine: the larger magnitude g and the smaller h scaled by
// 2^o (g into [4, 8), or near 2^-21 for the smallest), S = A + B with A the
// exact squares of g's and h's 26-bit heads, the seed of S's top fraction
// bits, three coupled Newton steps on D ~ sqrt(x) and c ~ 1/(2 sqrt(x)), and
// the residual x - F^2 from split products.  The compatible build rounds
// every product and sum on its own.
int32_t abs_rare(const double *z, double *out) {
  if (abs_special(z, out)) return XEL_ERRSTATUS_NONE;
  // Both zero as numbers: under denormals-are-zero, subnormal parts.
  if (z[0] == 0.0 && z[1] == 0.0) {
    *out = 0.0;
    return XEL_ERRSTATUS_NONE;
  }
  double g = std::fabs(z[0]), h = std::fabs(z[1]);
  if (h > g) std::swap(g, h);
  const int m = int(bits(g) >> 52);
  const int o = m >= 25 ? 1025 - m : 1002 - m;
  g *= pow2(o);
  h *= pow2(o);
  const double gk = g * kSplitter, u = gk - (gk - g), d = g - u;
  double v = 0.0, w = h;
  if (int(bits(g) >> 52) - int(bits(h) >> 52) <= 6) {
    const double hk = h * kSplitter;
    v = hk - (hk - h);
    w = h - v;
  }
  const double A = u * u + v * v;
  const double B = mul_add(u + g, d, w * h) + v * w;
  const double S = A + B;
  const uint64_t sb = bits(S);
  const int E = int(sb >> 52) - 1023, P = E & 1, H = (E - P) / 2;
  const double c = seed<double>(int((sb >> 44) & 0xFF) + 256 * P);
  const double x = double_of((sb & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000) * (P ? 2.0 : 1.0);
  double D = x * c, cc = 0.5 * c;
  double s = mul_add(-cc, D, 0.5);
  cc = cc + cc * s;
  D = D + D * s;
  s = 0.5 - D * cc;
  cc = cc + cc * s;
  D = D + D * s;
  s = mul_add(-cc, D, 0.5);
  const double F = D + D * s, R = cc + cc * s;
  const double Fk = F * kSplitter, I = Fk - (Fk - F), J = pow2(-2 * H);
  const double rho = (mul_add(-(F - I), 2.0 * I, A * J - I * I) - (F - I) * (F - I)) + B * J;
  *out = (mul_add(R, rho, F) * pow2(H)) * pow2(-o);
  return XEL_ERRSTATUS_NONE;
}

}  // namespace

#if CVN_XEL_AVX2
extern "C" int32_t cvn_xel_kernel_zAbs_LA_callout(const double *z, double *r) { return abs_rare(z, r); }
extern "C" int32_t cvn_xel_kernel_zAbs_HA_callout(const double *z, double *r) { return abs_rare(z, r); }
extern "C" int32_t cvn_xel_kernel_zAbs_EP_callout(const double *z, double *r) { return abs_rare(z, r); }
#else
extern "C" int32_t cvn_xel_kernel_zAbsI_callout(const double *z, double *r) { return abs_rare(z, r); }
#endif

namespace {

template <class L>
L k(uint64_t b) {
  return L::from_bits(b);
}

// The high words of S outside [0x3BC00000, 0x44100000], signed.
template <class L>
typename L::M outside(L S) {
  using I = typename L::I;
  const I h = srl(as_int(S), 32);  // a sign bit makes it larger than any bound
  return (h < I(int64_t(C.low))) | (h > I(int64_t(C.high)));
}

struct AbsBase : PairDefaults<double> {
  static constexpr const char *name = "vzAbs";
};

// S y0 + S (y0 (e p(e))) with e = y0^2 S - 1 (LA and EP).
template <class L, size_t D>
L short_series(L S, typename L::M &rare, L y0, const uint64_t (&p)[D]) {
  (void)rare;
  const L e = fma(y0 * y0, S, k<L>(C.minus_one));
  L q = k<L>(p[0]);
  for (size_t i = 1; i < D; ++i) q = fma(q, e, k<L>(p[i]));
  return fma(y0, S, S * (y0 * (e * q)));
}

// The HA sum of squares: X = max, Y = min of the magnitudes, F and G their
// 7-bit heads (G = 0 when Y is far below X), hA = G^2 + F^2 exact and
// hB = G (Y - G) + Y (Y - G) + (X + F)(X - F).
template <class L>
void ha_squares(L re, L im, L &hA, L &hB) {
  using I = typename L::I;
  const L x = as_float(as_int(re) & I(int64_t(0x7FFFFFFFFFFFFFFF)));
  const L y = as_float(as_int(im) & I(int64_t(0x7FFFFFFFFFFFFFFF)));
  const typename L::M swap = as_int(y) > as_int(x);
  const L X = select(swap, y, x), Y = select(swap, x, y);
  const L F = as_float(as_int(X) & I(int64_t(C.head)));
  const typename L::M far = (srl(as_int(X), 32) - srl(as_int(Y), 32)) > I(int64_t(C.gap));
  const L G = select(far, L(0.0), as_float(as_int(Y) & I(int64_t(C.head))));
  hA = mul_add(G, G, F * F);
  hB = mul_add(G, Y - G, mul_add(Y, Y - G, (X + F) * (X - F)));
}

template <class L>
L ha_finish(L hA, L hB, L V, L y0) {
  const L q = y0 * y0;
  const L e = mul_add(hB, q, mul_add(hA, q, k<L>(C.minus_one)));
  L p = k<L>(C.ha[0]);
  for (int i = 1; i < 5; ++i) p = mul_add(p, e, k<L>(C.ha[i]));
  return mul_add(hA, y0, mul_add(hB, y0, V * (y0 * (e * p))));
}

#if CVN_XEL_AVX2
using cvn::xel::roots::rsqrt_estimate;

// The single-precision estimate of 1/sqrt(V) for V rounded to float.
inline f64x4 rsqrt_of(f64x4 V) { return widen_low(rsqrt_estimate(narrow(V, V))); }
inline f64x1 rsqrt_of(f64x1 V) { return double(rsqrt_estimate(f32x1(float(V.v))).v); }

template <const auto &p, int unit, int strided, auto routine>
struct AbsShort : AbsBase {
  static constexpr int unit_block = unit;
  static constexpr int strided_block = strided;
  static int32_t callout(const double *re, const double *im, double *r) {
    return pair_callout<double, routine>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    L S = fma(re, re, im * im);
    rare = outside(S);
    S = select(rare, k<L>(C.one), S);
    return short_series(S, rare, rsqrt_of(S), p);
  }
};
using AbsLA = AbsShort<C.la, 16, 32, cvn_xel_kernel_zAbs_LA_callout>;
using AbsEP = AbsShort<C.ep, 16, 8, cvn_xel_kernel_zAbs_EP_callout>;

struct AbsHA : AbsBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 16;
  static int32_t callout(const double *re, const double *im, double *r) {
    return pair_callout<double, cvn_xel_kernel_zAbs_HA_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    L hA, hB;
    ha_squares(re, im, hA, hB);
    const L S = hA + hB;
    rare = outside(S);
    const L V = select(rare, k<L>(C.one), S);
    return ha_finish(hA, hB, V, rsqrt_of(V));
  }
};

#else

// The strided kernel: HA without fused operations, y0 = 1/sqrt(V) with its
// fraction cut to 12 bits.
struct AbsCompat : AbsBase {
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  static int32_t callout(const double *re, const double *im, double *r) {
    return pair_callout<double, cvn_xel_kernel_zAbsI_callout>(re, im, r);
  }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    using I = typename L::I;
    L hA, hB;
    ha_squares(re, im, hA, hB);
    const L S = hA + hB;
    rare = outside(S);
    const L V = select(rare, k<L>(C.one), S);
    const L y0 = as_float(as_int(k<L>(C.one) / sqrt(V)) & I(int64_t(C.cut)));
    return ha_finish(hA, hB, V, y0);
  }
};

// The unit-stride kernel, one element at a time in x87 extended precision:
// S = re^2 + im^2 unscaled (the squares of doubles fit the extended range),
// the seed and three Newton steps on S itself, and one residual correction;
// rounded to double once.
double abs_element(double re, double im) {
  const double z[2] = {re, im};
  double r;
  if (abs_special(z, &r)) return r;
  if (re == 0.0 && im == 0.0) return 0.0;
  using X = long double;
  const X S = X(re) * X(re) + X(im) * X(im);
  int E;
  const X f = std::frexp(S, &E);  // S = f 2^E, f in [1/2, 1)
  --E;                             // S = 2f 2^E
  const int P = E & 1, H = (E - P) / 2;
  const X m = 2 * f;                // in [1, 2)
  const int t = int((m - 1) * 256);  // top 8 fraction bits
  const X c = seed<X>(t + 256 * P), x = m * (P ? 2 : 1);
  X D = x * c, cc = 0.5L * c;
  for (int i = 0; i < 2; ++i) {
    const X s = 0.5L - cc * D;
    cc = cc + cc * s;
    D = D + D * s;
  }
  const X s = 0.5L - cc * D;
  const X F = D + D * s, R = cc + cc * s;
  const X Fk = F * X(kSplitter), Fh = Fk - (Fk - F), Fl = F - Fh;
  const X rho = ((x - Fh * Fh) - 2 * Fh * Fl) - Fl * Fl;
  return (double)std::ldexp(F + R * rho, H);
}

struct AbsCompatUnit : AbsBase {
  using V = f64x1;
  using StridedV = f64x1;
  static constexpr int unit_block = 1;
  static constexpr int strided_block = 1;
  static constexpr cvn::xel::Env env = cvn::xel::Env::caller_rounding_x87_64;
  static constexpr bool flags_lanes = false;
  static int32_t callout(const double *, const double *, double *) { return XEL_ERRSTATUS_NONE; }
  template <class L>
  static L compute(L re, L im, typename L::M &rare) {
    rare = typename L::M{false};
    return L(abs_element(re.v, im.v));
  }
};

#endif

}  // namespace

#if CVN_XEL_AVX2
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_zAbs, _LA, AbsLA, AbsLA, XEL_SLOT_LA)
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_zAbs, _HA, AbsHA, AbsHA, XEL_SLOT_HA)
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_zAbs, _EP, AbsEP, AbsEP, XEL_SLOT_EP)
#else
CVN_XEL_KERNELS_TOREAL(cvn_xel_kernel_zAbs, _HA, AbsCompatUnit, AbsCompat, XEL_SLOT_HA)
#endif
