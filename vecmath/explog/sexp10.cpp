// Base-10 exponential, single precision ("vsExp10"), one kernel in all slots.
//
//   x = N log10(2)/128 + r,  10^x = 2^floor(N/128) (hi + (lo + hi r (c1 + c2 r)))
// N the integer nearest to 128 x log2(10) from one addition of the shifter
// 1.5 2^23, log10(2)/128 in two parts, (hi, lo) row N mod 128 of the table
// of 2^(j/128) with an absolute correction (the compatible sExp's), the
// power of two added to the exponent field as an integer.  Lanes with
// |x| > 37.92978 (and infinities and NaNs) go to the rare-case routine,
// which works in double, so the vector path never leaves the normal range.
// The compatible build rounds each product and sum.
#include "vecmath/explog/exp_rare.h"
#include "vecmath/explog/lanes.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;
using explog::splat;

struct Constants {
  uint32_t k;           // 128 log2(10)
  uint32_t shifter;     // 1.5 2^23
  uint32_t lg2_hi;      // log10(2)/128 rounded up to 13 significant bits
  uint32_t lg2_lo;      // RN(log10(2)/128 - lg2_hi), negative
  uint32_t c1, c2;      // 10^r - 1 = r (c1 + c2 r)
  uint32_t flag_bound;  // 37.92978: larger |x| (and NaN) are flagged
  uint32_t power;       // the bits of N above the row index
};
constexpr Constants C = {0x43D49A78, 0x4B400000, 0x3B1A4000, 0xB5FB2BD8,
                         0x40135D97, 0x4029A929, 0x4217B818, 0xFFFFFF80};

// Bounds of the rare-case routine, floats held in doubles.
constexpr double kOverflow = 38.53184127807617;    // smallest float whose 10^x overflows
constexpr double kSubnormal = -37.92978286743164;  // largest float whose 10^x is subnormal
constexpr double kUnderflow = -45.15449905395508;  // smallest float whose 10^x is not 0

int32_t exp10_rare(const float *x, float *y) {
  if (explog::exp_infinite_or_nan(x, y)) return XEL_ERRSTATUS_NONE;
  const double xd = *x;
  if (xd >= kOverflow) {
    *y = (float)explog::overflowing();
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (xd < kUnderflow) {
    *y = 0.0f;
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  // w 2^M is exact in double; the one rounding is to float.
  const explog::Exp10Reduced e = explog::exp10_reduce(xd);
  const double w = mul_add(e.q, e.hi, e.hi);
  *y = (float)(w * explog::pow2(e.M));
  return xd <= kSubnormal ? XEL_ERRSTATUS_UNDERFLOW : XEL_ERRSTATUS_NONE;
}

struct Exp10 : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsExp10";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 32 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const float *x, float *y) { return exp10_rare(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    using I = typename L::I;
    rare = explog::flag_magnitude_above(x, C.flag_bound);
    const L S = L::from_bits(C.shifter);
    const L t = mul_add(x, L::from_bits(C.k), S);
    const L n = t - S;
    const L r = neg_mul_add(n, L::from_bits(C.lg2_lo), neg_mul_add(n, L::from_bits(C.lg2_hi), x));
    const I j2 = sll(as_int(t) & I(127), 1);  // row j of (hi, lo) pairs
    const I power = sll(as_int(t) & I(C.power), 16);
    const L q = r * mul_add(L::from_bits(C.c2), r, L::from_bits(C.c1));
    return as_float(as_int(explog::row_times_one_plus(explog::floats(explog::sexp_compat_bits), j2, q)) + power);
  }
};

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sExp10, , Exp10, XEL_SLOT_HA)
