#include "support/special_reference.h"

namespace cvn::test {

int log_abs_gamma(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd) {
  int sign;
  return mpfr_lgamma(rop, &sign, x, rnd);
}

int expint1(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd) {
  if (mpfr_nan_p(x) || mpfr_sgn(x) < 0) {
    mpfr_set_nan(rop);
    return 0;
  }
  if (mpfr_zero_p(x)) {
    mpfr_set_inf(rop, 1);
    return 0;
  }
  if (mpfr_inf_p(x)) {
    mpfr_set_zero(rop, 1);
    return 0;
  }
  mpfr_t m;
  mpfr_init2(m, mpfr_get_prec(x));
  mpfr_neg(m, x, MPFR_RNDN);
  const int t = mpfr_eint(rop, m, rnd == MPFR_RNDU ? MPFR_RNDD : rnd == MPFR_RNDD ? MPFR_RNDU : rnd);
  mpfr_neg(rop, rop, MPFR_RNDN);
  mpfr_clear(m);
  return -t;
}

namespace {

// For |x| at least the working precision p in bits, the expansion
//   I_v(x) ~ e^x / sqrt(2 pi x) sum over k of t_k,
//   t_0 = 1, t_k = t_(k-1) ((2k - 1)^2 - 4 v^2) / (8 k x),
// whose terms fall until k is about 2x, to about e^(-2x) < 2^(-2.8 p) of the
// sum, as does the e^(-x) part it leaves out; the series would take about
// 2|x| terms there, and never end for |x| of 1e300.  Odd orders take the
// sign of x.
bool bessel_i_large(mpfr_ptr sum, mpfr_srcptr x, int order, mpfr_prec_t p) {
  mpfr_t ax, term, scale;
  mpfr_inits2(p, ax, term, scale, (mpfr_ptr)0);
  mpfr_abs(ax, x, MPFR_RNDN);
  mpfr_set_ui(term, 1, MPFR_RNDN);
  mpfr_set_ui(sum, 1, MPFR_RNDN);
  bool converged = false;
  for (unsigned long k = 1; k < 4 * (unsigned long)p; ++k) {
    const long odd = 2 * (long)k - 1;
    const mpfr_exp_t before = mpfr_get_exp(term);
    mpfr_mul_si(term, term, odd * odd - 4L * order * order, MPFR_RNDN);
    mpfr_div_ui(term, term, 8 * k, MPFR_RNDN);
    mpfr_div(term, term, ax, MPFR_RNDN);
    if (mpfr_zero_p(term)) {
      converged = true;
      break;
    }
    if (mpfr_get_exp(term) > before) break;  // diverging before convergence
    mpfr_add(sum, sum, term, MPFR_RNDN);
    if (mpfr_get_exp(term) < mpfr_get_exp(sum) - p) {
      converged = true;
      break;
    }
  }
  if (converged) {
    mpfr_const_pi(scale, MPFR_RNDN);
    mpfr_mul(scale, scale, ax, MPFR_RNDN);
    mpfr_mul_2ui(scale, scale, 1, MPFR_RNDN);
    mpfr_rec_sqrt(scale, scale, MPFR_RNDN);
    mpfr_mul(sum, sum, scale, MPFR_RNDN);
    mpfr_exp(scale, ax, MPFR_RNDN);
    mpfr_mul(sum, sum, scale, MPFR_RNDN);
    if (order == 1 && mpfr_sgn(x) < 0) mpfr_neg(sum, sum, MPFR_RNDN);
  }
  mpfr_clears(ax, term, scale, (mpfr_ptr)0);
  return converged;
}

// sum over k of (x^2/4)^k / (k! (k + order)!), times (x/2)^order.
int bessel_i(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd, int order) {
  if (mpfr_nan_p(x)) {
    mpfr_set_nan(rop);
    return 0;
  }
  if (mpfr_inf_p(x)) {
    mpfr_set_inf(rop, order == 0 ? 1 : mpfr_sgn(x));
    return 0;
  }
  const mpfr_prec_t p = mpfr_get_prec(rop) + 64;
  mpfr_t q, term, sum;
  mpfr_inits2(p, q, term, sum, (mpfr_ptr)0);
  if (mpfr_cmpabs_ui(x, (unsigned long)p) < 0 || !bessel_i_large(sum, x, order, p)) {
    mpfr_sqr(q, x, MPFR_RNDN);
    mpfr_div_2ui(q, q, 2, MPFR_RNDN);
    mpfr_set_ui(term, 1, MPFR_RNDN);
    mpfr_set_ui(sum, 1, MPFR_RNDN);
    for (unsigned long k = 1; !mpfr_zero_p(term); ++k) {
      mpfr_mul(term, term, q, MPFR_RNDN);
      mpfr_div_ui(term, term, k * (k + order), MPFR_RNDN);
      mpfr_add(sum, sum, term, MPFR_RNDN);
      if (mpfr_get_exp(term) < mpfr_get_exp(sum) - p) break;
    }
    if (order == 1) {
      mpfr_mul(sum, sum, x, MPFR_RNDN);
      mpfr_div_2ui(sum, sum, 1, MPFR_RNDN);
    }
  }
  const int t = mpfr_set(rop, sum, rnd);
  mpfr_clears(q, term, sum, (mpfr_ptr)0);
  return t;
}

}  // namespace

int bessel_i0(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd) { return bessel_i(rop, x, rnd, 0); }
int bessel_i1(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd) { return bessel_i(rop, x, rnd, 1); }

namespace {

// f_n(x) by the forward recurrence from f_0 = first(x) and f_1 = second(x),
// with 2/x formed once.
int bessel_forward(mpfr_ptr rop, long n, mpfr_srcptr x, mpfr_rnd_t rnd,
                   int (*first)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t),
                   int (*second)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)) {
  const mpfr_prec_t p = mpfr_get_prec(rop) + 64;
  mpfr_t below, f, c, t;
  mpfr_inits2(p, below, f, c, t, (mpfr_ptr)0);
  first(below, x, MPFR_RNDN);
  second(f, x, MPFR_RNDN);
  mpfr_ui_div(c, 2, x, MPFR_RNDN);
  for (unsigned long k = 1; k < (unsigned long)n; ++k) {
    mpfr_mul(t, f, c, MPFR_RNDN);
    mpfr_mul_ui(t, t, k, MPFR_RNDN);
    mpfr_sub(below, t, below, MPFR_RNDN);
    mpfr_swap(below, f);
  }
  const int r = mpfr_set(rop, f, rnd);
  mpfr_clears(below, f, c, t, (mpfr_ptr)0);
  return r;
}

}  // namespace

int bessel_jn(mpfr_ptr rop, long n, mpfr_srcptr x, mpfr_rnd_t rnd) {
  if (n >= 2 && mpfr_number_p(x) && mpfr_cmp_si(x, n) > 0) return bessel_forward(rop, n, x, rnd, mpfr_j0, mpfr_j1);
  return mpfr_jn(rop, n, x, rnd);
}

int bessel_yn(mpfr_ptr rop, long n, mpfr_srcptr x, mpfr_rnd_t rnd) {
  if (n >= 2 && mpfr_number_p(x) && mpfr_sgn(x) > 0) return bessel_forward(rop, n, x, rnd, mpfr_y0, mpfr_y1);
  return mpfr_yn(rop, n, x, rnd);
}

}  // namespace cvn::test
