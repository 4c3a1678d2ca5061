// The tables of the single-precision error-function kernels against MPFR:
// the tables given by a rule row for row, bit for bit; the fitted rows
// (inverse functions, the series of CdfNorm) by the deviation of their
// polynomials from the function they fit, and the form of the HA rows.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>

#include "support/erf_reference.h"
#include "vecmath/erf/tables.h"

namespace cvn::test {
namespace {

namespace tables = cvn::xel::erf;

float f32(uint32_t b) { return std::bit_cast<float>(b); }
uint32_t u32(float x) { return std::bit_cast<uint32_t>(x); }
uint64_t u64(double x) { return std::bit_cast<uint64_t>(x); }

// A number at 128 bits (enough for the values rounded here, which lie
// nowhere near that close to a rounding boundary), and its value rounded to
// float or double.
class Big {
 public:
  explicit Big(mpfr_prec_t bits = 128) { mpfr_init2(v, bits); }
  ~Big() { mpfr_clear(v); }
  Big(const Big &) = delete;
  Big &operator=(const Big &) = delete;
  operator mpfr_ptr() { return v; }
  uint32_t to_float(mpfr_rnd_t rnd = MPFR_RNDN) { return u32(mpfr_get_flt(v, rnd)); }
  uint64_t to_double() { return u64(mpfr_get_d(v, MPFR_RNDN)); }
  mpfr_t v;
};

// The values at grid point x0 = k h: erf(x0), erfc(x0), Phi(-x0) and the
// slopes (2/sqrt(pi)) e^(-x0^2) and phi(x0), each times 2^scale.
enum class Of { erf, erfc, upper_normal, erf_slope, density };
void value(Big &out, Of of, int k, int grid_bits, int scale) {
  Big x, t;
  mpfr_set_si_2exp(x, k, -grid_bits, MPFR_RNDN);
  switch (of) {
    case Of::erf: mpfr_erf(out, x, MPFR_RNDN); break;
    case Of::erfc: mpfr_erfc(out, x, MPFR_RNDN); break;
    case Of::upper_normal:
      mpfr_neg(t, x, MPFR_RNDN);
      normal_cdf(out, t, MPFR_RNDN);
      break;
    case Of::erf_slope:
    case Of::density:
      mpfr_sqr(t, x, MPFR_RNDN);
      if (of == Of::density) mpfr_div_2ui(t, t, 1, MPFR_RNDN);
      mpfr_neg(t, t, MPFR_RNDN);
      mpfr_exp(out, t, MPFR_RNDN);
      mpfr_const_pi(t, MPFR_RNDN);
      if (of == Of::density) mpfr_mul_2ui(t, t, 1, MPFR_RNDN);
      mpfr_sqrt(t, t, MPFR_RNDN);
      mpfr_div(out, out, t, MPFR_RNDN);
      if (of == Of::erf_slope) mpfr_mul_2ui(out, out, 1, MPFR_RNDN);
      break;
  }
  mpfr_mul_2si(out, out, scale, MPFR_RNDN);
}

uint32_t rounded(Of of, int k, int grid_bits, int scale, mpfr_rnd_t rnd = MPFR_RNDN) {
  Big v;
  value(v, of, k, grid_bits, scale);
  return v.to_float(rnd);
}

// Rows (value, slope) rounded to nearest, the last row (0, 0).
void expect_plain_rows(const char *name, const uint32_t *table, int rows, Of of, Of slope,
                       int grid_bits, int scale, bool zero_last) {
  for (int k = 0; k < rows; ++k) {
    const bool last = zero_last && k == rows - 1;
    const uint32_t want0 = last ? 0 : rounded(of, k, grid_bits, scale);
    const uint32_t want1 = last ? 0 : rounded(slope, k, grid_bits, scale);
    ASSERT_EQ(table[2 * k], want0) << name << " row " << k;
    ASSERT_EQ(table[2 * k + 1], want1) << name << " row " << k;
  }
}

TEST(ErfTables, RowsByTheirRules) {
  expect_plain_rows("sErf LA", tables::erf_la_bits, 504, Of::erf, Of::erf_slope, 7, 0, false);
  expect_plain_rows("sErfc EP", tables::erfc_ep_bits, 323, Of::erfc, Of::erf_slope, 5, 48, true);
  expect_plain_rows("sErfc LA", tables::erfc_la_bits, 645, Of::erfc, Of::erf_slope, 6, 48, true);
  expect_plain_rows("sCdfNorm EP", tables::cdfnorm_ep_bits, 455, Of::upper_normal, Of::density, 5, 48, true);
  expect_plain_rows("sCdfNorm LA", tables::cdfnorm_la_bits, 908, Of::upper_normal, Of::density, 6, 48, true);

  // Erf HA: the packed value hi (1 + j 2^-29), hi rounded down, and 64 e^(-x0^2).
  for (int k = 0; k < 1007; ++k) {
    const uint32_t w0 = tables::erf_ha_bits[2 * k], w1 = tables::erf_ha_bits[2 * k + 1];
    Big e, t;
    if (k < 4) {  // the arguments below 0.013671875, not reduced
      ASSERT_EQ(w0, 0u) << "sErf HA row " << k;
      ASSERT_EQ(w1, u32(64.0f)) << "sErf HA row " << k;
      continue;
    }
    mpfr_set_si_2exp(t, -k * k, -16, MPFR_RNDN);
    mpfr_exp(e, t, MPFR_RNDN);
    mpfr_mul_2ui(e, e, 6, MPFR_RNDN);
    ASSERT_EQ(w1, e.to_float()) << "sErf HA row " << k;
    value(e, Of::erf, k, 8, 0);
    const uint32_t hi = e.to_float(MPFR_RNDD);
    ASSERT_EQ(w0 & 0x03FFFFFF, hi - (120u << 23)) << "sErf HA row " << k;
    mpfr_div_d(t, e, f32(hi), MPFR_RNDN);
    mpfr_sub_ui(t, t, 1, MPFR_RNDN);
    mpfr_mul_2ui(t, t, 29, MPFR_RNDN);
    mpfr_floor(t, t);
    ASSERT_EQ(w0 >> 26, mpfr_get_ui(t, MPFR_RNDN)) << "sErf HA row " << k;
  }

  // Erfc HA and CdfNorm HA: W0 rounded down (toward zero), the slope and a
  // 6-bit correction of W0 packed in word 1.
  struct Packed {
    const char *name;
    const uint32_t *table;
    int rows;
    Of of, slope;
    int exponent_offset;  // added to the exponent difference in word 1
  };
  for (const Packed &p : {Packed{"sErfc HA", tables::erfc_ha_bits, 644, Of::erfc, Of::erf_slope, 0},
                          Packed{"sCdfNorm HA", tables::cdfnorm_ha_bits, 908, Of::upper_normal, Of::density, 1}}) {
    for (int k = 0; k < p.rows - 1; ++k) {
      const uint32_t w0 = p.table[2 * k], w1 = p.table[2 * k + 1];
      Big v, t;
      value(v, p.of, k, 6, 64);
      ASSERT_EQ(w0, v.to_float(MPFR_RNDZ)) << p.name << " row " << k;
      const uint32_t slope = rounded(p.slope, k, 6, 64);
      ASSERT_EQ(w1 & 0x007FFFFF, slope & 0x007FFFFF) << p.name << " row " << k;
      ASSERT_EQ((w1 >> 23 & 7) + (w0 >> 23) - p.exponent_offset, slope >> 23) << p.name << " row " << k;
      mpfr_sub_d(t, v, f32(w0), MPFR_RNDN);
      mpfr_div_d(t, t, std::ldexp(f32(slope), -29), MPFR_RNDN);
      mpfr_rint(t, t, MPFR_RNDN);
      ASSERT_EQ(w1 >> 26, mpfr_get_ui(t, MPFR_RNDN)) << p.name << " row " << k;
    }
  }
  EXPECT_EQ(tables::erfc_ha_bits[2 * 643], 0u);
  EXPECT_EQ(tables::erfc_ha_bits[2 * 643 + 1], 0u);
  EXPECT_EQ(tables::cdfnorm_ha_bits[2 * 907], 0x00800000u);  // decodes to 2^-126 and +0
  EXPECT_EQ(tables::cdfnorm_ha_bits[2 * 907 + 1], 0u);
}

TEST(ErfTables, ComplementaryInverseRowsAreTheInverseRowsNegated) {
  struct Pair {
    const uint32_t *erfcinv, *erfinv;
    int width, zero_rows, rows;
  };
  for (const Pair &p : {Pair{tables::erfcinv_ep_bits, tables::erfinv_ep_bits, 2, 16, 384},
                        Pair{tables::erfcinv_la_bits, tables::erfinv_la_bits, 4, 8, 192},
                        Pair{tables::erfcinv_ha_bits, tables::erfinv_ha_bits, 8, 8, 192}}) {
    for (int i = 0; i < p.zero_rows * p.width; ++i) ASSERT_EQ(p.erfcinv[i], 0u);
    for (int i = 0; i < p.rows * p.width; ++i)
      ASSERT_EQ(f32(p.erfcinv[p.zero_rows * p.width + i]), -f32(p.erfinv[i])) << i;
  }
}

TEST(ErfTables, RareCaseTablesOfTheInverses) {
  const double *R = tables::doubles(tables::inverse_recip_bits);
  for (int j = 0; j < 32; ++j) {
    // m_j = (1 + (j mod 16)/16 + 1/32) 2^floor(j/16) = (33 + 2 (j mod 16)) 2^(floor(j/16) - 5)
    Big m, v;
    mpfr_set_si_2exp(m, 33 + 2 * (j % 16), j / 16 - 5, MPFR_RNDN);
    mpfr_ui_div(v, 1, m, MPFR_RNDN);
    ASSERT_EQ(u64(R[j]), v.to_double()) << j;
    mpfr_sqrt(v, m, MPFR_RNDN);
    ASSERT_EQ(tables::inverse_sqrt_bits[32 + j], v.to_double()) << j;  // CdfNormInv: sqrt(m_j)
    mpfr_set_d(v, R[j], MPFR_RNDN);
    mpfr_rec_sqrt(v, v, MPFR_RNDN);
    ASSERT_EQ(tables::inverse_sqrt_bits[j], v.to_double()) << j;  // ErfcInv: sqrt(1/R_j)
    if (j >= 16) continue;
    mpfr_log(v, m, MPFR_RNDN);
    ASSERT_EQ(tables::inverse_log_bits[16 + j], v.to_double()) << j;  // ln m_j
    mpfr_set_d(v, R[j], MPFR_RNDN);
    mpfr_log(v, v, MPFR_RNDN);
    mpfr_neg(v, v, MPFR_RNDN);
    ASSERT_EQ(tables::inverse_log_bits[j], v.to_double()) << j;  // -ln R_j
  }
}

// erfinv(1 - t)/(1 - t) times `scale` (1 or sqrt 2), t = 2^e (1 + (j + 1/2)/n + u).
double ratio(int e, int j, int n, double u, double scale) {
  Big t, x(64), y(64);
  mpfr_set_d(t, 1.0 + (j + 0.5) / n + u, MPFR_RNDN);  // exact
  mpfr_mul_2si(t, t, e, MPFR_RNDN);
  mpfr_ui_sub(x, 1, t, MPFR_RNDN);
  if (mpfr_zero_p(x)) return 0.886226925452758013649 * scale;
  erfinv(y, x, MPFR_RNDN);
  mpfr_div(y, y, x, MPFR_RNDN);
  return mpfr_get_d(y, MPFR_RNDN) * scale;
}

// The largest relative deviation of a table's polynomials from the ratio,
// over 9 points of each row's interval (ends included).
double largest_deviation(const uint32_t *table, int width, int rows, int per_binade, double scale) {
  double worst = 0;
  const double half = 0.5 / per_binade;
  for (int k = 0; k < rows; ++k) {
    const float *c = tables::floats(table) + width * k;
    for (int i = 0; i <= 8; ++i) {
      const double u = -half + i * (2 * half / 8);
      double p;
      if (width == 8) {
        p = c[5];
        for (int m = 4; m >= 2; --m) p = p * u + c[m];
        p = (p * u + ((double)c[7] + c[1])) * u + ((double)c[6] + c[0]);
      } else {
        p = c[width - 1];
        for (int m = width - 2; m >= 0; --m) p = p * u + c[m];
      }
      const double want = ratio(-1 - k / per_binade, per_binade - 1 - k % per_binade, per_binade, u, scale);
      worst = std::fmax(worst, std::fabs(p / want - 1));
    }
  }
  return worst;
}

TEST(ErfTables, FittedRowsOfTheInverses) {
  const double sqrt2 = std::sqrt(2.0);
  struct Fit {
    const char *name;
    const uint32_t *table;
    int width, rows, per_binade;
    double scale, bound;  // the measured largest deviation, rounded up
  };
  const Fit fits[] = {
      {"sErfInv EP", tables::erfinv_ep_bits, 2, 384, 16, 1, 7e-5},
      {"sErfInv LA", tables::erfinv_la_bits, 4, 192, 8, 1, 1.4e-7},
      {"sErfInv HA", tables::erfinv_ha_bits, 8, 192, 8, 1, 8e-11},
      {"sCdfNormInv EP", tables::cdfnorminv_ep_bits, 2, 368, 16, sqrt2, 7e-5},
      {"sCdfNormInv LA", tables::cdfnorminv_la_bits, 4, 184, 8, sqrt2, 1.4e-7},
      {"sCdfNormInv HA", tables::cdfnorminv_ha_bits, 8, 184, 8, sqrt2, 8e-11},
  };
  for (const Fit &f : fits)
    EXPECT_LE(largest_deviation(f.table, f.width, f.rows, f.per_binade, f.scale), f.bound) << f.name;
  // The HA rows: c6 + c0 the constant term with |c0| at most half an ulp of
  // c6, c7 of at most 12 significant bits.
  for (const Fit &f : fits) {
    if (f.width != 8) continue;
    for (int k = 0; k < f.rows; ++k) {
      const float *c = tables::floats(f.table) + 8 * k;
      EXPECT_LE(std::fabs(c[0]), std::ldexp(1.0f, std::ilogb(c[6]) - 24)) << k;
      EXPECT_EQ(u32(c[7]) & 0xFFF, 0u) << k;
    }
  }
}

TEST(ErfTables, SeriesOfTheNormalDistributionFunction) {
  // I(t) = int_0^1 e^(-t v) dv and J(t) = -int_0^1 (v^2/2) e^(-t v) dv (the
  // factor of d^2), from their series; each fit over |t| <= t_max.
  auto I = [](double t) {
    double s = 0, term = 1;
    for (int n = 0; n < 30; ++n, term *= -t / n) s += term / (n + 1);
    return s;
  };
  auto J = [](double t) {
    double s = 0, term = 1;
    for (int n = 0; n < 30; ++n, term *= -t / n) s += term / (n + 3);
    return -s / 2;
  };
  auto horner = [](const uint32_t *c, int n, double t) {
    double p = f32(c[0]);
    for (int i = 1; i < n; ++i) p = p * t + f32(c[i]);
    return p;
  };
  const auto &S = tables::cdfnorm_series();
  struct Check {
    const char *name;
    std::function<double(double)> error;
    double t_max, bound;
  };
  const double ep_t = 454.0 / 32 / 64, t = 907.0 / 64 / 128;
  const Check checks[] = {
      {"EP (I - 1)/t", [&](double x) { return x * horner(S.ep, 3, x) - (I(x) - 1); }, ep_t, 5.1e-6},
      {"LA (I - 1)/t", [&](double x) { return x * horner(S.la_a, 4, x) - (I(x) - 1); }, t, 3.4e-9},
      {"LA d^2", [&](double x) { return horner(S.la_b, 2, x) - J(x); }, t, 3.1e-4},
      {"HA (I - 1 + t/2)/t^2",
       [&](double x) { return x * x * horner(S.ha_a, 4, x) - (I(x) - 1 + x / 2); }, t, 1.3e-10},
      {"HA d^2", [&](double x) { return horner(S.ha_b, 3, x) - J(x); }, t, 4.8e-6},
  };
  for (const Check &c : checks) {
    double worst = 0;
    for (int i = 0; i <= 1000; ++i) worst = std::fmax(worst, std::fabs(c.error(c.t_max * (i / 500.0 - 1))));
    EXPECT_LE(worst, c.bound) << c.name;
  }
}

}  // namespace
}  // namespace cvn::test
