// Inverse error function, single precision ("vsErfInv").
//
// erfinv(x) = x g(x), g even.  Near +-1, g grows like a logarithm of
// t = 1 - |x|, so the rows of the tables follow the binades of t: one per
// sixteenth (EP) or eighth (LA, HA) of each binade from 2^-24 to 1, indexed
// by the exponent and leading fraction bits of t, each the polynomial of
// least relative deviation from g in the offset of t from the centre of the
// row's interval:
//   EP  x (A + B u)
//   LA  x (c0 + c1 v + c2 v^2 + c3 v^3)
//   HA  x (hi + sum), hi = c6 + c7 v, with the rounding error d of
//       t = fl(1 - |x|) carried into v and hi x formed exactly.
// Lanes with 2^-24 < |x| < 1 are finished in the vector arithmetic; the
// others go, with row 0, to the rare-case routine: +-0 and tiny arguments
// (x sqrt(pi)/2 in double), +-2^-24 (keeps its row-0 value), +-1 (+-Inf,
// status 2), |x| > 1 (NaN, status 1), NaN.
//
// Compatible build, all slots: HA without fused operations, the products
// that need more than single precision formed from 12-bit splits.
#include "vecmath/erf/inverse.h"
#include "vecmath/erf/rare.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint32_t lowest;  // 2^-24: at or below, the rare-case routine
  uint32_t one;
  uint32_t centre;              // 1 + 1/16
  uint32_t two_m_e_bias;       // 0x7F000000 - (exponent of t): 2^-e
  uint32_t exponent_of_t;
};
constexpr Constants C = {0x33800000, 0x3F800000, 0x3F880000, 0x7F000000, 0x3F800000};

// Lanes outside 2^-24 < |x| < 1 (NaNs, infinities and zeros included).
template <class L>
typename L::M flagged(L x) {
  const IntOf<L> a = as_int(magnitude(x));
  return (a < pattern<L>(C.lowest + 1)) | (a > pattern<L>(C.one - 1));
}

int32_t erfinv_rare(const float *in, float *out) {
  const float x = *in;
  const uint32_t a = std::bit_cast<uint32_t>(x) & 0x7FFFFFFF;
  if (a < C.lowest) {
    // The zero keeps its sign; a subnormal under denormals-are-zero too.
    *out = a == 0 ? x : (float)((double)x * from_bits(0x3FEC5BF891B4EF6B));
    return XEL_ERRSTATUS_NONE;
  }
  if (a < C.one) return XEL_ERRSTATUS_NONE;  // +-2^-24: the vector result stands
  if (a == C.one) {
    *out = std::bit_cast<float>((std::bit_cast<uint32_t>(x) & 0x80000000) | C.one) /
           cvn::simd::opaque(0.0f);
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  if (a > 0x7F800000) {
    *out = x + x;
    return XEL_ERRSTATUS_NONE;
  }
  *out = cvn::simd::opaque(__builtin_inff()) * 0.0f;
  return XEL_ERRSTATUS_DOMAIN;
}

struct ErfInvBase : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsErfInv";
  static constexpr int unit_block = 16;
  static int32_t callout(const float *x, float *y) { return erfinv_rare(x, y); }
};

// HA, and the compatible build's kernel.
struct ErfInvHA : ErfInvBase {
  static constexpr int strided_block = 16;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = flagged(x);
    const L ax = magnitude(x), one = constant<L>(C.one);
    const L t = one - ax;
    const IntOf<L> k = row_index(t, 0x3F7, 20, rare);
    const L d = (one - t) - ax;  // t + d = 1 - |x| exactly
    const L u = row_offset(t, 0x000FFFFF, C.centre);
    const L w = as_float(pattern<L>(C.two_m_e_bias) - (as_int(t) & pattern<L>(C.exponent_of_t)));
    const L v = mul_add(w, d, u);  // w d is exact
    const Quintic<L> q(erfinv_ha_bits, k, v);
#if CVN_XEL_AVX2
    return fma(q.hi, x, x * q.sum);
#else
    const L p = q.hi * x;
    return p + (product_error(q.hi, x, p) + x * q.sum);
#endif
  }
};

#if CVN_XEL_AVX2

// EP and LA.
template <Rows R, const uint32_t *table, int32_t base>
struct ErfInvShort : ErfInvBase {
  static constexpr int strided_block = 32;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = flagged(x);
    return x * short_row<R>(table, base, constant<L>(C.one) - magnitude(x), rare);
  }
};
using ErfInvEP = ErfInvShort<Rows::sixteenths, erfinv_ep_bits, 0x7EF>;
using ErfInvLA = ErfInvShort<Rows::eighths, erfinv_la_bits, 0x3F7>;

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sErfInv, ErfInvLA, ErfInvHA, ErfInvEP, ErfInvHA)
