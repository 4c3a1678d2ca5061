// Base-2 exponential, double precision ("vdExp2"), one kernel in all slots.
//
//   x = N/64 + r,  2^x = 2^floor(N/64) (hi + (lo + hi r P(r)))
// N/64 is x rounded to a multiple of 1/64 by the shifter 1.5 2^46, so r is
// exact and |r| <= 1/128; r P(r) = 2^r - 1 of degree 5, (hi, lo) row N mod 64
// of the table of 2^(j/64) with an absolute correction, the power of two
// added to the exponent field as an integer.  Lanes with |x| >= 1022 (and
// infinities and NaNs) go to the rare-case routine, which forms 2^x with the
// relative table and scales subnormal results so that they round once.  The
// compatible build rounds each product and sum.
#include "vecmath/explog/exp_rare.h"
#include "vecmath/explog/lanes.h"
#include "vecmath/explog/tables.h"
#include "vecmath/kernel_frame.h"
#include "vecmath/polynomial.h"

namespace {

using namespace cvn::simd;
namespace explog = cvn::xel::explog;
using explog::splat;

struct Constants {
  uint64_t shifter;     // 1.5 2^46: its unit in the last place is 1/64
  uint64_t flag_below;  // the pattern below 1022: larger |x| (and NaN) are flagged
  uint64_t power;       // keeps the sign and exponent field
  uint64_t two_m100;    // 2^-100
};
constexpr Constants C = {0x42D8000000000000, 0x408FEFFFFFFFFFFF, 0xFFF0000000000000,
                         0x39B0000000000000};

constexpr double bound(uint64_t bits) { return std::bit_cast<double>(bits); }

int32_t exp2_rare(const double *x, double *y) {
  if (explog::exp_infinite_or_nan(x, y)) return XEL_ERRSTATUS_NONE;
  if (*x >= 1024.0) {
    *y = explog::overflowing();
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (*x <= -1075.0) {
    *y = explog::underflowing();
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  const explog::Exp2Reduced e = explog::exp2_reduce(*x);
  if (*x >= -1022.0) {
    *y = explog::scale_normal(e.w, e.M);
    return XEL_ERRSTATUS_NONE;
  }
  // Scaled while normal (exact), then one rounding into the subnormal range.
  *y = (e.w * explog::pow2(e.M + 100)) * bound(C.two_m100);
  return XEL_ERRSTATUS_UNDERFLOW;
}

struct Exp2 : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdExp2";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const double *x, double *y) { return exp2_rare(x, y); }
  template <class L>
  static typename L::M flags(L x) {
    return explog::magnitude_above(x, C.flag_below);
  }
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = explog::flag_magnitude_above(x, C.flag_below);
    return unflagged(x);
  }
  template <class L>
  static L unflagged(L x) {
    using I = typename L::I;
    const L S = L::from_bits(C.shifter);
    const L t = x + S;
    const L r = x - (t - S);
    const I power = sll(as_int(t), 46) & splat<L>(C.power);
    const L q = r * horner(r, explog::kExp2Poly);
    const L y = explog::row_field_times_one_plus<0, 63>(explog::doubles(explog::dexp_ha_bits), as_int(t), q);
    return as_float(as_int(y) + power);
  }
};

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_dExp2, , Exp2, XEL_SLOT_HA)
