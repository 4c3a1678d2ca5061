// Inverse hyperbolic tangent, double precision ("vdAtanh").
//
//   atanh(x) = sign(x) ln(1 + q)/2,  q = 2|x|/(1 - |x|)
// with 1/(1 - |x|) from the reciprocal estimate of 1 - |x| (cut to 12 bits)
// and a correction of fifth order, q to about twice the working precision,
// 1 + q as a head (cut to 42 fraction bits in LA and HA) and a tail, and
// its logarithm by the steps of dlog_steps.h: ln(1 + t) of degree 3 (EP) or
// 5, HA with the part of q that its rounding lost and the exponent bias in
// its table.  Below 2^-970 the result is x itself (x x + x).  |x| >= 1 and
// NaNs go to the rare-case routine: +-Inf with status 2 (singularity) at
// +-1, the default NaN with status 1 (domain) beyond, the NaN quieted.
//
// The compatible build's kernels compute in double, one element at a time:
// the odd series below 1/16, log1p(q)/2 with q and 1 - |x| in two parts
// above; the unit-stride kernel in the caller's rounding and flushing.
#include "vecmath/invtrig/dlog_steps.h"
#include "vecmath/trig/dreduce.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint64_t one, half, tiny, seed_mask, split_mask;
};
constexpr Constants C = {0x3FF0000000000000, 0x3FE0000000000000, 0x0350000000000000,
                         0xFFFFFE0000000000, 0xFFFFFFFFFFFFF000};

int32_t atanh_rare(const double *x, double *y) {
  const double v = opaque(*x);
  const uint64_t b = bits(v) & 0x7FFFFFFFFFFFFFFF;
  if (b > 0x7FF0000000000000) {
    *y = v * v;
    return XEL_ERRSTATUS_NONE;
  }
  if (b == 0x3FF0000000000000) {
    *y = v / opaque(0.0);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  *y = opaque(__builtin_inf()) * opaque(0.0);
  return XEL_ERRSTATUS_DOMAIN;
}

struct AtanhBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdAtanh";
  static int32_t callout(const double *x, double *y) { return atanh_rare(x, y); }
};

#if CVN_XEL_AVX2

struct AtanhLanes : AtanhBase {
  template <Accuracy acc, class L>
  static L lanes(L x, typename L::M &rare) {
    const L one = k<L>(C.one);
    rare = ~(magnitude(x) < one);  // |x| >= 1, NaNs
    const L xs = parked(x, rare, 0.75);
    const L ax = magnitude(xs);
    // 1 - |x| = d + e exactly; 1/(1 - |x|) = R (1 + c).
    const L d = one - ax, e = (one - d) - ax;
    const L R = masked(reciprocal_estimate(d), C.seed_mask);
    const L eps = fnma(R, e, fnma(R, d, one));
    const L w = fma(eps, eps, one);
    const L c = eps * fma(fma(eps, eps, eps), w, one);
    // q = 2|x| R (1 + c), R Ph exact.
    const L P = ax + ax, Ph = masked(P, C.split_mask), Pl = P - Ph;
    const L RPh = R * Ph, RPl = R * Pl;
    const L corr = RPh * c + fma(c, RPl, RPl);
    const L q = RPh + corr;
    const L qlo = acc == Accuracy::HA ? corr + (RPh - q) : L(0.0);
    const L result = with_sign(k<L>(C.half), sign_of(xs)) * log_one_plus<acc>(q, qlo);
    return select(ax < k<L>(C.tiny), with_sign(fma(xs, xs, xs), sign_of(xs)), result);
  }
};
using AtanhHA = KernelOf<AtanhLanes, Accuracy::HA>;
using AtanhLA = KernelOf<AtanhLanes, Accuracy::LA>;
using AtanhEP = KernelOf<AtanhLanes, Accuracy::EP>;

#else

// atanh(a) for 0 <= a < 1, in double: ln(1 + q)/2, q = 2a/(1 - a) with 1 -
// a = d + e exactly and q = qh + ql (the quotient's remainder exact).
double atanh_double(double a) {
  if (a < 0x1p-970) return a * a + a;  // a, or 0 when the mode reads subnormals as 0
  if (a < 0.0625) {
    // a + a^3/3 + a^5/5 + ... to a^25: the rest is below 2^-90 relative.
    const double s = a * a;
    double p = 0.0;
    for (int k = 12; k >= 1; --k) p = p * s + 1.0 / (2 * k + 1);
    return a + a * (s * p);
  }  using cvn::xel::trig::product_error;
  const double d = 1.0 - a, e = (1.0 - d) - a, P = a + a;
  const double qh = P / d, p = qh * d;
  const double ql = (((P - p) - product_error(f64x1(qh), f64x1(d), f64x1(p)).v) - qh * e) / d;
  return 0.5 * log1p_sum(qh, ql);
}

struct AtanhElement : AtanhBase {
  static constexpr const char *strided_name = "vdAtanhI";
  static constexpr bool odd = true;
  static double of(double a) { return atanh_double(a); }
  static f64x1::M flagged(f64x1 x) { return magnitude_at_least(x, C.one); }  // |x| >= 1, NaNs
};
using AtanhCompat = ElementKernel<AtanhElement, false>;
using AtanhCompatUnit = ElementKernel<AtanhElement, true>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS2(cvn_xel_kernel_dAtanh, AtanhLA, AtanhHA, AtanhEP, AtanhCompatUnit,
                      AtanhCompat)
