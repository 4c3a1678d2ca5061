#include "support/erf_reference.h"

#include <cmath>

namespace cvn::test {

namespace {

// A scratch number at the working precision of rop.
class Work {
 public:
  explicit Work(mpfr_srcptr rop) { mpfr_init2(v, mpfr_get_prec(rop) + 64); }
  ~Work() { mpfr_clear(v); }
  Work(const Work &) = delete;
  Work &operator=(const Work &) = delete;
  operator mpfr_ptr() { return v; }
  mpfr_t v;
};

constexpr double kTwoOverSqrtPi = 1.1283791670955126;

// y >= 0 with erf(y) = a (sign +1) or erfc(y) = a (sign -1), in double: a
// start, then Newton's method until the step is below the last bits.
double newton_double(double a, double y, int sign) {
  for (int i = 0; i < 100; ++i) {
    const double f = (sign > 0 ? std::erf(y) : std::erfc(y)) - a;
    const double step = f / (sign * kTwoOverSqrtPi * std::exp(-y * y));
    y -= step;
    if (!(std::fabs(step) > 1e-17 * y)) break;
  }
  return y;
}

// The y >= 0 with erfc(y) = z for 0 < z <= 1/2, in double, by bisection.
double erfcinv_tail_double(double z) {
  double lo = 0, hi = 30;
  for (int i = 0; i < 200 && hi - lo > 1e-16 * hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    (std::erfc(mid) > z ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// y with F(y) = target by Newton's method at y's precision p, F = erf
// (sign +1) or erfc (sign -1), F'(y) = sign (2/sqrt(pi)) e^(-y^2), from a
// start y0 good to about double precision.  Each step squares the relative
// error; it stops when the square of the last step is far below 2^-p.
void newton(mpfr_ptr y, mpfr_srcptr target, double y0, int sign) {
  const mpfr_prec_t p = mpfr_get_prec(y);
  mpfr_t f, slope, factor;
  mpfr_inits2(p, f, slope, factor, (mpfr_ptr)0);
  mpfr_const_pi(factor, MPFR_RNDN);
  mpfr_rec_sqrt(factor, factor, MPFR_RNDN);
  mpfr_mul_si(factor, factor, 2 * sign, MPFR_RNDN);
  mpfr_set_d(y, y0, MPFR_RNDN);
  for (int i = 0; i < 20 && !mpfr_zero_p(y); ++i) {
    if (sign > 0)
      mpfr_erf(f, y, MPFR_RNDN);
    else
      mpfr_erfc(f, y, MPFR_RNDN);
    mpfr_sub(f, f, target, MPFR_RNDN);
    mpfr_sqr(slope, y, MPFR_RNDN);
    mpfr_neg(slope, slope, MPFR_RNDN);
    mpfr_exp(slope, slope, MPFR_RNDN);
    mpfr_mul(slope, slope, factor, MPFR_RNDN);
    mpfr_div(f, f, slope, MPFR_RNDN);  // the step
    mpfr_sub(y, y, f, MPFR_RNDN);
    if (mpfr_zero_p(f) || 2 * (mpfr_get_exp(y) - mpfr_get_exp(f)) > p + 16) break;
  }
  mpfr_clears(f, slope, factor, (mpfr_ptr)0);
}

// erfcinv(z) for 0 < z <= 1 into y (y >= 0).
void erfcinv_small(mpfr_ptr y, mpfr_srcptr z) {
  const double zd = mpfr_get_d(z, MPFR_RNDN);
  // Above 1/2 the root is erfinv(1 - z) (1 - z exact), below it the tail.
  const double y0 = zd > 0.5 ? newton_double(1 - zd, (1 - zd) * 0.886226925452758, 1)
                             : newton_double(zd, erfcinv_tail_double(zd), -1);
  newton(y, z, y0, -1);
}

}  // namespace

int normal_cdf(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd) {
  Work t(rop), s(rop);
  mpfr_set_ui(s, 2, MPFR_RNDN);
  mpfr_sqrt(s, s, MPFR_RNDN);
  mpfr_div(t, x, s, MPFR_RNDN);
  mpfr_neg(t, t, MPFR_RNDN);
  mpfr_erfc(t, t, MPFR_RNDN);
  mpfr_div_2ui(t, t, 1, MPFR_RNDN);
  return mpfr_set(rop, t, rnd);
}

int erfcx(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd) {
  if (mpfr_nan_p(x)) return mpfr_set_nan(rop), 0;
  Work t(rop), s(rop);
  if (mpfr_cmp_d(x, 1024) >= 0) {
    // 1/(x sqrt(pi)) sum_n (-1)^n (2n - 1)!! / (2 x^2)^n, n <= 8: the first
    // term left out is below 2^-160 of the sum.
    if (mpfr_inf_p(x)) return mpfr_set_zero(rop, 1), 0;
    mpfr_sqr(s, x, MPFR_RNDN);
    mpfr_mul_2ui(s, s, 1, MPFR_RNDN);
    mpfr_set_ui(t, 1, MPFR_RNDN);
    for (int n = 8; n >= 1; --n) {  // 1 - (2n - 1)/(2x^2) (...)
      mpfr_mul_ui(t, t, 2 * n - 1, MPFR_RNDN);
      mpfr_div(t, t, s, MPFR_RNDN);
      mpfr_ui_sub(t, 1, t, MPFR_RNDN);
    }
    mpfr_const_pi(s, MPFR_RNDN);
    mpfr_sqrt(s, s, MPFR_RNDN);
    mpfr_mul(s, s, x, MPFR_RNDN);
    mpfr_div(t, t, s, MPFR_RNDN);
    return mpfr_set(rop, t, rnd);
  }
  mpfr_sqr(s, x, MPFR_RNDN);
  mpfr_exp(s, s, MPFR_RNDN);
  mpfr_erfc(t, x, MPFR_RNDN);
  mpfr_mul(t, t, s, MPFR_RNDN);
  return mpfr_set(rop, t, rnd);
}

int erfinv(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd) {
  if (mpfr_nan_p(x) || mpfr_cmpabs_ui(x, 1) > 0) return mpfr_set_nan(rop), 0;
  if (mpfr_zero_p(x)) return mpfr_set(rop, x, rnd);
  if (mpfr_cmpabs_ui(x, 1) == 0) return mpfr_set_inf(rop, mpfr_sgn(x)), 0;
  Work a(rop), y(rop);
  mpfr_abs(a, x, MPFR_RNDN);
  const double ad = mpfr_get_d(a, MPFR_RNDN);
  const double y0 = ad < 0.5 ? newton_double(ad, ad * 0.886226925452758, 1)
                            : newton_double(1 - ad, erfcinv_tail_double(1 - ad), -1);
  newton(y, a, y0, 1);
  mpfr_setsign(y, y, mpfr_signbit(x), MPFR_RNDN);
  return mpfr_set(rop, y, rnd);
}

int erfcinv(mpfr_ptr rop, mpfr_srcptr x, mpfr_rnd_t rnd) {
  if (mpfr_nan_p(x) || mpfr_sgn(x) < 0 || mpfr_cmp_ui(x, 2) > 0) return mpfr_set_nan(rop), 0;
  if (mpfr_zero_p(x)) return mpfr_set_inf(rop, 1), 0;
  if (mpfr_cmp_ui(x, 2) == 0) return mpfr_set_inf(rop, -1), 0;
  Work z(rop), y(rop);
  const bool upper = mpfr_cmp_ui(x, 1) > 0;
  if (upper)
    mpfr_ui_sub(z, 2, x, MPFR_RNDN);  // exact at this precision
  else
    mpfr_set(z, x, MPFR_RNDN);
  erfcinv_small(y, z);
  if (upper) mpfr_neg(y, y, MPFR_RNDN);
  return mpfr_set(rop, y, rnd);
}

int normal_cdf_inverse(mpfr_ptr rop, mpfr_srcptr p, mpfr_rnd_t rnd) {
  Work q(rop), y(rop), s(rop);
  mpfr_mul_2ui(q, p, 1, MPFR_RNDN);
  erfcinv(y, q, MPFR_RNDN);
  mpfr_set_ui(s, 2, MPFR_RNDN);
  mpfr_sqrt(s, s, MPFR_RNDN);
  mpfr_mul(y, y, s, MPFR_RNDN);
  mpfr_neg(y, y, MPFR_RNDN);
  return mpfr_set(rop, y, rnd);
}

}  // namespace cvn::test
