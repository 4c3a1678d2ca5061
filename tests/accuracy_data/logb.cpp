// Binary exponent, both precisions (one kernel in all slots): exact, against
// the C library's ilogb.
#include <cmath>

#include "support/ulp.h"

namespace {
using namespace cvn::test;

// floor(log2 |x|) for finite non-zero x; -Inf for zeros, +Inf for
// infinities, NaN for NaN.
int logb_reference(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t) {
  if (mpfr_nan_p(x)) {
    mpfr_set_nan(r);
  } else if (mpfr_inf_p(x)) {
    mpfr_set_inf(r, 1);
  } else if (mpfr_zero_p(x)) {
    mpfr_set_inf(r, -1);
  } else {
    mpfr_set_si(r, std::ilogb(mpfr_get_d(x, MPFR_RNDN)), MPFR_RNDN);
  }
  return 0;
}

const double kMaxF = 0x1.fffffep127, kMaxD = 0x1.fffffffffffffp1023;

const int registered = [] {
  register_unary({"sLogb", Elem::f32, logb_reference, {0, 0, 0},
                  {{-kMaxF, kMaxF},                // every finite float
                   {0x1p-149, 0x1p-126}}});        // subnormals: the rare-case routine
  register_unary({"dLogb", Elem::f64, logb_reference, {0, 0, 0},
                  {{-kMaxD, kMaxD},                // every finite double
                   {0x1p-1074, 0x1p-1022},         // subnormals: the rare-case routine
                   {-0x1p-1022, -0x1p-1074}}});
  return 0;
}();
}  // namespace
