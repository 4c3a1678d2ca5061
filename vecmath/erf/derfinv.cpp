// Inverse error function, double precision ("vdErfInv").
//
// erfinv(x) = x F(w), w = 1 - |x|, F(w) = erfinv(1 - w)/(1 - w), which rises
// from sqrt(pi)/2 at w = 1 to 5.8636 at w = 2^-53 and is smooth in w over
// every binade: its tables cut the binades of w from 2^-53 to 1 (dinv.h),
// so the tail near +-1 needs no logarithm or root.
//   EP  x P(t), the cubic of the sixteenth of w, t = w - centre unscaled;
//       |x| >= 1 flagged, NaN through the vector path (the clamp gives it a
//       row, the product returns it);
//   LA  x P(t), degree 11 over the quarter of w, t in [-1/8, 1/8);
//   HA  the same quarters at degree 14 with t corrected by the rounding error
//       of w, A + B t carried as s_hi + s_lo, and the product with x
//       carried beyond double precision to one last rounding.
// LA and HA compute lanes with 2^-53 + 2^-73 <= |x| < 1 (by the upper word of
// |x|); the others go to the rare-case routine: zeros, tiny arguments
// (x sqrt(pi)/2 on the subnormal grid), +-1 (+-Inf, status 2), |x| > 1 and
// +-Inf (NaN, status 1), NaN (quieted).  A flagged lane computes on 0.5, so
// that it raises no flag of its own.
//
// Compatible build, all slots: the HA method without fused operations, the
// exact products formed from 26-bit heads.
#include "vecmath/erf/dinv.h"
#include "vecmath/erf/rare.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::xel::erf;

struct Constants {
  uint64_t lowest;   // 2^-53 + 2^-73: upper word 0x3CA00001, the least |x| of the path
  uint64_t highest;  // 1 - 2^-53, the largest |x| below 1
  uint64_t one;
  uint64_t half_root_pi;       // sqrt(pi)/2, rounded
  uint64_t root_pi_head;       // sqrt(pi)/2 to 11 bits: exact against 53-bit x
  uint64_t root_pi_tail;       // sqrt(pi)/2 - head, to a relative 4e-23 of the sum
  uint64_t two_256, two_m256;  // the scaling of tiny arguments
  uint64_t anchor;             // 2^-766: its neighbours are 2^-818 apart
  uint64_t two_m1000;
  uint64_t tiny;               // 2^-35: below, x sqrt(pi)/2
};
constexpr Constants C = {0x3CA0000100000000, 0x3FEFFFFFFFFFFFFF, 0x3FF0000000000000,
                         0x3FEC5BF891B4EF6B, 0x3FEC5C0000000000, 0xBECDB92C4255618F,
                         0x4FF0000000000000, 0x2FF0000000000000, 0x1010000000000000,
                         0x0170000000000000, 0x3DC0000000000000};

// x sqrt(pi)/2 for 0 < |x| < 2^-35, rounded onto the subnormal grid where it
// is subnormal.  The products of x 2^256 with the head and tail of
// sqrt(pi)/2 give r; a normal result is r 2^-256.  Otherwise r is added to
// the anchor G = +-2^-766, whose last place 2^-818 is 2^-1074 after the
// scaling by 2^-256: the sum S lands on the subnormal grid in that one
// rounding, and S - G, scaled, is S's fraction field under the sign.
template <bool Fused>
double tiny_argument(double x) {
  const double x1 = x * from_bits(C.two_256);
  const double head = from_bits(C.root_pi_head), tail = from_bits(C.root_pi_tail);
  double r;
  if constexpr (Fused)
    r = __builtin_fma(x1, head, x1 * tail);
  else
    r = x1 * head + x1 * tail;
  if (__builtin_fabs(r) >= from_bits(C.anchor)) return r * from_bits(C.two_m256);
  const uint64_t sign = std::bit_cast<uint64_t>(x) & 0x8000000000000000;
  const double g = from_bits(C.anchor | sign);
  const double m = cvn::simd::opaque(from_bits(C.two_m1000));
  // The anchor formed at run time: inexact (and, unfused, underflow) raised.
  double anchor;
  if constexpr (Fused)
    anchor = __builtin_fma(m, m, g);
  else
    anchor = m * m + g;
  const uint64_t s = std::bit_cast<uint64_t>(anchor + r);
  if ((s & 0x7FFFFFFFFFFFFFFF) == (C.anchor + (1ull << 52)))  // rounded up to 2^-765
    return from_bits(sign | 0x0010000000000000);
  return from_bits(s & 0x800FFFFFFFFFFFFF);
}

// The rare-case routine of every slot.  The product by 1 quiets a signalling
// NaN and, under denormals-are-zero, makes a subnormal argument a zero.
template <bool Fused>
int32_t erfinv_rare(const double *in, double *out) {
  const double x = *in * cvn::simd::opaque(1.0);
  const uint64_t a = std::bit_cast<uint64_t>(x) & 0x7FFFFFFFFFFFFFFF;
  const double zero = cvn::simd::opaque(0.0);
  if (a > 0x7FF0000000000000) {
    *out = x + x;
    return XEL_ERRSTATUS_NONE;
  }
  if (a == 0) {
    *out = x;
    return XEL_ERRSTATUS_NONE;
  }
  if (a < C.tiny) {
    *out = tiny_argument<Fused>(x);
    return XEL_ERRSTATUS_NONE;
  }
  if (a == C.one) {
    *out = x / zero;
    return XEL_ERRSTATUS_DIVBYZERO;
  }
  *out = zero / zero;
  return XEL_ERRSTATUS_DOMAIN;
}

struct ErfInvBase : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdErfInv";
  static int32_t callout(const double *x, double *y) { return erfinv_rare<CVN_XEL_AVX2>(x, y); }
};

// LA and HA: lanes outside 2^-53 + 2^-73 <= |x| <= 1 - 2^-53, NaNs included.
template <class L>
typename L::M outside(L x) {
  const IntOf<L> a = as_int(magnitude(x));
  return (a < pattern<L>(C.lowest)) | (a > pattern<L>(C.highest));
}

// HA, and the compatible build's kernel.
struct ErfInvHA : ErfInvBase {
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 8 : 4;
  static constexpr bool strided_by_element = !CVN_XEL_AVX2;
  template <class L>
  static L compute(L arg, typename L::M &rare) {
    rare = outside(arg);
    const L x = stand_in(arg, rare);
    const L a = magnitude(x), one = constant<L>(C.one);
    const L w = one - a;
    const IntOf<L> k = quarter_row(w, 0xFFB);
    const L t0 = quarter_offset(w);
    // w + w_lo = 1 - |x| exactly (w_lo = 0 for |x| >= 1/2); scale = 2^-e
    // takes it to the units of t, and scale w_lo is exact.
    const L w_lo = (one - w) - a;
    const L scale = as_float(pattern<L>(0x7FE0000000000000) - (as_int(w) & pattern<L>(0x3FF0000000000000)));
#if CVN_XEL_AVX2
    const L t = fma(scale, w_lo, t0);
    const HaRow<L> row(derfinv_ha_bits, k, t);
    // A + B t = s_hi + s_lo: the error of the fused s_hi, exactly.
    const L s_hi = fma(row.B, t, row.A);
    const L s_lo = fma(row.B, t, row.A - s_hi);
    return fma(s_hi, x, x * (s_lo + row.Q));
#else
    const L t = scale * w_lo + t0;
    const HaRow<L> row(derfinv_ha_bits, k, t);
    const L t0_hi = head26(t0);
    const SplitHead<L> s(row.A, row.B, t0_hi, t - t0_hi);
    // x s_hi with x = x_hi + x_lo: x_hi s_hi is exact.
    const L x_hi = head26(x), x_lo = x - x_hi;
    return x_hi * s.hi + (s.hi * x_lo + x * (s.lo + row.Q));
#endif
  }
};

#if CVN_XEL_AVX2

struct ErfInvLA : ErfInvBase {
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 8;
  template <class L>
  static L compute(L arg, typename L::M &rare) {
    rare = outside(arg);
    const L x = stand_in(arg, rare);
    const L w = constant<L>(C.one) - magnitude(x);
    return x * degree11(derfinv_la_bits, quarter_row(w, 0xFFB), quarter_offset(w));
  }
};

// EP: every lane in the vector path but |x| >= 1; the clamp to 1 - 2^-53
// (a NaN gives the bound) keeps every row inside the table, row 848 being
// w = 1.  The strided kernel works on pairs, element by element.
struct ErfInvEP : ErfInvBase {
  using StridedV = cvn::simd::f64x2;
  static constexpr int unit_block = 16;
  static constexpr int strided_block = 2;
  static constexpr bool strided_by_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    const L a = magnitude(x);
    rare = a >= constant<L>(C.one);
    const L w = constant<L>(C.one) - smaller(a, constant<L>(C.highest));
    // Exponent field without its top bit and four leading fraction bits:
    // 16 (e + 53) + j after the bias, 848 for w = 1.
    const IntOf<L> bits = as_int(w) & pattern<L>(0x3FFF000000000000);
    const IntOf<L> k = srl(bits, 48) - IntOf<L>(15520);
    const L t = w - as_float(bits | pattern<L>(0x0000800000000000));  // exact
    return x * cubic<true>(derfinv_ep_bits, k, t);
  }
};

#endif

}  // namespace

CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_dErfInv, ErfInvLA, ErfInvHA, ErfInvEP, ErfInvHA)
