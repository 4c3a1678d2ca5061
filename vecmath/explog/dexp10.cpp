// Base-10 exponential, double precision ("vdExp10"), one kernel in all slots.
//
//   x = N log10(2)/128 + r,  10^x = 2^floor(N/128) (hi + (lo + hi r P(r)))
// N the integer nearest to 128 x log2(10) from one fused addition of the
// shifter 2^52 + 2^51 + 2^47, log10(2)/128 in two parts, r P(r) = 10^r - 1 of
// degree 5, (hi, lo) row N mod 128 of a table of 2^(j/128) with an absolute
// correction, the power of two added to the exponent field as an integer.
// Lanes with |x| >= 307.65259 (and infinities and NaNs) go to the rare-case
// routine, which works with 64 rows and scales subnormal results so that
// they round once.  The compatible build rounds each product and sum.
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
  uint64_t k;           // 128 log2(10)
  uint64_t shifter;     // 2^52 + 2^51 + 2^47: the low 47 bits hold N
  uint64_t lg2_hi;      // log10(2)/128, high part
  uint64_t lg2_lo;      // log10(2)/128, low part
  uint64_t c[5];        // C5 .. C1
  uint64_t flag_below;  // the pattern below 307.65259: larger |x| (and NaN) are flagged
  uint64_t power;       // keeps the sign and exponent field
  uint64_t overflow;    // log10 of the largest double: larger x overflow
  uint64_t normal_low;  // log10 2^-1022: smaller x give subnormal results
  uint64_t underflow;   // smaller x give 0
};
constexpr Constants C = {
    0x407A934F0979A371, 0x4338800000000000, 0x3F63441350A00000, 0xBD10C0219DC1DA99,
    {0x3FE144C03EFAFB54, 0x3FF2BD767584DB59, 0x4000470591CCEA8B, 0x40053524C73CE8E3,
     0x40026BB1BBB55516},
    0x40733A70FFFFFFFF, 0xFFF0000000000000, 0x40734413509F79FE, 0xC0733A7146F72A41,
    0xC07439B746E36B52,
};

constexpr double bound(uint64_t bits) { return std::bit_cast<double>(bits); }

int32_t exp10_rare(const double *x, double *y) {
  if (explog::exp_infinite_or_nan(x, y)) return XEL_ERRSTATUS_NONE;
  if (*x > bound(C.overflow)) {
    *y = explog::overflowing();
    return XEL_ERRSTATUS_OVERFLOW;
  }
  if (*x < bound(C.underflow)) {
    *y = explog::underflowing();
    return XEL_ERRSTATUS_UNDERFLOW;
  }
  const explog::Exp10Reduced e = explog::exp10_reduce(*x);
  const explog::ExpReduced parts = {e.M, e.hi, e.q * e.hi};
  if (*x >= bound(C.normal_low)) {
    *y = explog::exp_normal(parts);
    return XEL_ERRSTATUS_NONE;
  }
  *y = explog::exp_below_normal(parts);
  return XEL_ERRSTATUS_UNDERFLOW;
}

struct Exp10 : cvn::xel::Defaults<double> {
  static constexpr const char *name = "vdExp10";
  static constexpr int unit_block = CVN_XEL_AVX2 ? 16 : 4;
  static constexpr int strided_block = CVN_XEL_AVX2 ? 32 : 4;
  static int32_t callout(const double *x, double *y) { return exp10_rare(x, y); }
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
    const L t = mul_add(x, L::from_bits(C.k), S);
    const L n = t - S;
    const L r = neg_mul_add(n, L::from_bits(C.lg2_lo), neg_mul_add(n, L::from_bits(C.lg2_hi), x));
    const I power = sll(as_int(t), 45) & splat<L>(C.power);
    const L q = r * horner(r, C.c);
    const L y = explog::row_field_times_one_plus<0, 127>(explog::doubles(explog::dexp10_bits), as_int(t), q);
    return as_float(as_int(y) + power);
  }
};

}  // namespace

CVN_XEL_KERNELS(cvn_xel_kernel_dExp10, , Exp10, XEL_SLOT_HA)
