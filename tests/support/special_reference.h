// MPFR references of the gamma, exponential-integral and modified Bessel
// functions beyond MPFR's own, in the shape of MPFR's unary functions
// (support/ulp.h); each rounds once into rop.
//
//   log_abs_gamma   ln|Gamma(x)| from mpfr_lgamma (which also gives the sign)
//   expint1         E1(x) = -Ei(-x) for x > 0; +Inf at +-0, NaN below
//   bessel_i0       I0(x) = sum (x^2/4)^k / (k!)^2
//   bessel_i1       I1(x) = (x/2) sum (x^2/4)^k / (k! (k + 1)!)
// The series run at 64 bits more than rop's precision (the terms are all
// positive) until a term no longer reaches the last of those bits; from
// |x| of that many bits on, I0 and I1 take their large-argument expansion.
//
// And J_n and Y_n of integer order in the shape of mpfr_jn and mpfr_yn,
// which take up to seconds an argument at orders of some hundreds from
// about the order to its square (J_3000(61507.25) 4.5 s):
//   bessel_jn   above the order (x > n >= 2), where the forward recurrence
//               f_(k+1) = (2k/x) f_k - f_(k-1) is stable for J, that
//               recurrence from mpfr_j0 and mpfr_j1; elsewhere mpfr_jn
//   bessel_yn   for n >= 2 and x > 0 the recurrence from mpfr_y0 and
//               mpfr_y1 (Y grows with the order at every x, so the
//               recurrence is stable throughout); elsewhere mpfr_yn
// at 64 bits more than rop's precision, n - 1 steps (0.3 ms at n = 3000).
#pragma once

#include <mpfr.h>

namespace cvn::test {

int log_abs_gamma(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd);
int expint1(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd);
int bessel_i0(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd);
int bessel_i1(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd);
int bessel_jn(mpfr_ptr rop, long n, mpfr_srcptr x, mpfr_rnd_t rnd);
int bessel_yn(mpfr_ptr rop, long n, mpfr_srcptr x, mpfr_rnd_t rnd);

}  // namespace cvn::test
