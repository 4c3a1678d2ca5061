// Inverse hyperbolic tangent, single precision ("vsAtanh").
//
//   atanh(x) = sign(x) ln(1 + w) / 2,  w = 2|x| / (1 - |x|)
// w without a division: 1 - |x| = d + dr exactly, r0 the reciprocal estimate
// of d cut to 12 significant bits, e = 1 - r0 (1 - |x|) and 1/(1 - |x|) =
// r0 (1 + e + e^2 ...); 2|x| in a head of 12 bits (so its product with r0 is
// exact) and a tail; w = A + t in two parts.  1 + w goes to the logarithm
// step of the accuracy (log_steps.h); below 2^-103 the result is x itself.
// |x| >= 1 and NaN go to the rare-case routine: +-1 give +-Inf (division by
// zero), |x| > 1 the default NaN (domain error), NaN itself quietly.
//
// The compatible build computes 0.5 log1p(2|x| / (1 - |x|)) in double.
#include "vecmath/explog/scalar_1p.h"
#include "vecmath/invtrig/log_steps.h"

namespace {

using namespace cvn::simd;
using namespace cvn::xel::invtrig;

struct Constants {
  uint32_t one;
  uint32_t tiny;   // 2^-103: below it atanh(x) rounds to x
  uint32_t cut12;  // 12 significant bits
  uint32_t half;
};
constexpr Constants C = {0x3F800000, 0x0C000000, 0xFFFFF000, 0x3F000000};

int32_t atanh_rare(const float *in, float *out) {
  const float x = *in;
  const uint32_t b = bits(x), m = b & kMagnitude;
  if ((b & kInfinity) == kInfinity) {
    if (m == kInfinity) {
      *out = opaque(x) * 0.0f;
      return XEL_ERRSTATUS_DOMAIN;
    }
    *out = x * x;
    return XEL_ERRSTATUS_NONE;
  }
  if (m == C.one) {
    *out = x / opaque(0.0f);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  *out = default_nan();
  return XEL_ERRSTATUS_DOMAIN;
}

struct AtanhBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsAtanh";
  static int32_t callout(const float *x, float *y) { return atanh_rare(x, y); }
};

#if CVN_XEL_AVX2

template <class L>
struct AtanhReduced {
  L x;
  typename L::I sign;
  L w, wl;  // w + wl ~ 2|x| / (1 - |x|)
};
template <class L>
[[gnu::always_inline]] inline AtanhReduced<L> atanh_reduce(L x, typename L::M &rare) {
  rare = magnitude_at_least(x, C.one);
  AtanhReduced<L> a;
  a.x = parked(x, rare, 0.75f);
  a.sign = sign_of(a.x);
  const L ax = magnitude(a.x), one = k<L>(C.one);
  const L d = one - ax, dr = (one - d) - ax;
  const L r0 = masked(rcp_estimate(d), C.cut12);
  const L e = fma(-dr, r0, fma(-r0, d, one));
  const L c2 = fma(e, e, e);
  const L g = ax + ax, gh = masked(g, C.cut12), gl = g - gh;
  const L A = gh * r0, B = r0 * gl;
  const L t = A * c2 + fma(B, c2, B);
  a.w = A + t;
  a.wl = t + (A - a.w);
  return a;
}

// 0.5 L with the sign of x; below 2^-103 x x + x (that is x) with the sign
// of x forced on, so that -0 stays -0.
template <class L>
[[gnu::always_inline]] inline L atanh_finish(const AtanhReduced<L> &a, L log) {
  const L result = flip(k<L>(C.half), a.sign) * log;
  const typename L::M tiny = (as_int(a.x) & splat<L>(kMagnitude)) < splat<L>(C.tiny);
  return select(tiny, with_sign(fma(a.x, a.x, a.x), a.sign), result);
}

template <bool la>
struct AtanhLow : AtanhBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AtanhReduced<L> a = atanh_reduce(x, rare);
    const HeadOfSum<L> s = one_plus(a.w);
    const L l = a.wl + s.lo;
    return atanh_finish(a, la ? log_step_la(s.hi, l, L(0.0f)) : log_step_ep(s.hi, l, L(0.0f)));
  }
};
using AtanhEP = AtanhLow<false>;
using AtanhLA = AtanhLow<true>;

struct AtanhHA : AtanhBase {
  static constexpr int unit_block = 32;
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const AtanhReduced<L> a = atanh_reduce(x, rare);
    const HeadOfSum<L> s = head_of_one_plus(a.w);
    return atanh_finish(a, log_step_ha(s.hi, s.lo, a.wl, L(0.0f)));
  }
};

#else

// In double: 2|x| / (1 - |x|) and its log1p, halved, with the sign of x.
struct AtanhCompat : AtanhBase {
  using V = f32x1;
  using StridedV = f32x1;
  static constexpr int unit_block = 4;
  static constexpr int strided_block = 4;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = magnitude_at_least(x, C.one);
    const L xs = parked(x, rare, 0.75f);
    const double a = (double)magnitude(xs).v;
    const float v = (float)(0.5 * cvn::xel::explog::log1p_scalar((a + a) / (1.0 - a)));
    return with_sign(L(v), sign_of(xs));
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sAtanh, AtanhLA, AtanhHA, AtanhEP, AtanhCompat)
