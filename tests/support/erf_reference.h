// MPFR references of the error-function family beyond MPFR's own erf and
// erfc, in the shape of MPFR's unary functions (support/ulp.h): each works
// at 64 bits more than rop's precision and rounds once into rop.
//
//   normal_cdf        Phi(x) = erfc(-x/sqrt 2)/2
//   erfcx             e^(x^2) erfc(x); from x = 2^10 on its asymptotic series
//   erfinv            Newton's method on mpfr_erf
//   erfcinv           Newton's method on mpfr_erfc, on min(x, 2 - x)
//   normal_cdf_inverse  -sqrt(2) erfcinv(2p)
//
// The inverses start from a double-precision solution and stop when a step
// no longer changes the working value; their domain ends give +-Inf and
// the outside NaN.
#pragma once

#include <mpfr.h>

namespace cvn::test {

int normal_cdf(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd);
int erfcx(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd);
int erfinv(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd);
int erfcinv(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd);
int normal_cdf_inverse(mpfr_ptr rop, mpfr_srcptr p, mpfr_rnd_t rnd);

}  // namespace cvn::test
