// Base-2 exponential, single precision ("vsExp2"), one kernel in all slots.
//
//   x = N/64 + r,  2^x = 2^floor(N/64) (hi + (lo + hi r (c1 + c2 r)))
// N/64 is x rounded to a multiple of 1/64 by the shifter 1.5 2^17, so r is
// exact and |r| <= 1/128; (hi, lo) is row N mod 64 of a table of 2^(j/64)
// with an absolute correction, and the power of two is added to the
// exponent field as an integer.  Lanes with |x| > 126 (and infinities and
// NaNs) go to the rare-case routine, which works in double, so the vector
// path never leaves the normal range.  The compatible build rounds each
// product and sum.
#include "vecmath/explog/exp_rare.h"
#include "vecmath/explog/lanes.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;
using explog::splat;

struct Constants {
  uint32_t shifter;     // 1.5 2^17: its unit in the last place is 1/64
  uint32_t c1, c2;      // 2^r - 1 = r (c1 + c2 r)
  uint32_t flag_bound;  // 126: larger |x| (and NaN) are flagged
  uint32_t power;       // keeps the sign and exponent field
};
constexpr Constants C = {0x48400000, 0x3F317243, 0x3E75FDFC, 0x42FC0000, 0xFF800000};

int32_t exp2_rare(const float *x, float *y) {
  if (explog::exp_infinite_or_nan(x, y)) return XEL_ERRSTATUS_NONE;
  const double xd = *x;
  if (xd >= 128.0) {
    *y = (float)explog::overflowing();
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (xd <= -150.0) {
    *y = (float)explog::underflowing();
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  // w 2^M is exact in double; the one rounding is to float.
  const explog::Exp2Reduced e = explog::exp2_reduce(xd);
  *y = (float)(e.w * explog::pow2(e.M));
  return xd < -126.0 ? XEL_ERRSTATUS_UNDERFLOW : XEL_ERRSTATUS_NONE;
}

struct Exp2 : cvn::xel::Defaults<float> {
  static constexpr const char *name = "vsExp2";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const float *x, float *y) { return exp2_rare(x, y); }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = explog::flag_magnitude_above(x, C.flag_bound);  // those lanes on 0
    return unflagged(x);
  }
  template <class L>
  static typename L::M flags(L x) {
    return explog::magnitude_above(x, C.flag_bound);
  }
  template <class L>
  static L unflagged(L x) {
    using I = typename L::I;
    const L S = L::from_bits(C.shifter);
    const L t = x + S;
    const L r = x - (t - S);
    const I j2 = sll(as_int(t) & I(63), 1);  // row j of (hi, lo) pairs
    const I power = sll(as_int(t), 17) & splat<L>(C.power);
    const L q = r * mul_add(L::from_bits(C.c2), r, L::from_bits(C.c1));
    return as_float(as_int(explog::row_times_one_plus(explog::floats(explog::sexp2_bits), j2, q)) + power);
  }
};

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_sExp2, , Exp2, XEL_SLOT_HA)
