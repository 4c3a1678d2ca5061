// Finite data whose sums of powers overflow the element type: every moment,
// sum, covariance and cross-product that the type can hold comes back
// finite, and one that it cannot is the infinity of its sign, never NaN; by
// the one-pass and the direct method, in both layouts, with and without
// weights, in one call and in portions, on one thread and on eight, beside
// a variable with an infinite observation, whose results stay NaN.  The
// oracle sums in long double, whose range holds every such sum.
#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

// The overflowing values as variable 0 beside an ordinary variable 1 and a
// variable 2 with an infinite observation, which keeps its NaN moments.
DataSet beside_ordinary(const std::vector<double> &x, bool weighted) {
  DataSet d;
  d.p = 3;
  d.n = (int64_t)x.size();
  d.x = x;
  for (int64_t j = 0; j < d.n; ++j) d.x.push_back(1.5 + (double)(j % 5) - 0.25 * (double)(j % 3));
  for (int64_t j = 0; j < d.n; ++j)
    d.x.push_back(j == d.n / 2 ? std::numeric_limits<double>::infinity() : (double)(j % 3));
  if (weighted)
    for (int64_t j = 0; j < d.n; ++j) d.w.push_back(0.5 + 0.375 * (double)(j % 4));
  return d;
}

std::vector<double> alternating(double v, int64_t n) {
  std::vector<double> x(n);
  for (int64_t j = 0; j < n; ++j) x[j] = j % 2 ? -v : v;
  return x;
}

// got against the long-double value: got is the value, or the rounding of
// one, within `tolerance` of `size` from it, an infinity standing for the
// values beyond the type on its side.  (A value beyond the type with an
// allowance that stays beyond it must be that infinity; an allowance that
// is itself beyond the type, as for a difference of raw moments of the
// direct method, admits an infinity of either sign.)
template <class T>
bool agrees(T got, ld want, ld size, double tolerance) {
  const ld largest = std::numeric_limits<T>::max(), low = want - tolerance * size,
           high = want + tolerance * size;
  if (std::isnan(want) || std::isnan(got)) return std::isnan(want) && std::isnan(got);
  if (std::isinf(got)) return got > 0 ? high > largest : low < -largest;
  return low <= got && got <= high;
}

// Every requested estimate of a run against the reference; unselected
// variables keep what the caller put there.
template <class T>
void check_run(const Run<T> &run, const Case &c, const Reference &r, uint64_t mask,
               const std::string &what) {
  const int64_t p = r.p;
  const bool direct = c.method == QST_SS_ALG_DIRECT;
  const double tolerance = tolerance_for<T>(c.method);
  bool sel = true;
  auto expect = [&](const char *name, T got, ld want, ld size) {
    EXPECT_TRUE(sel ? agrees<T>(got, want, size, tolerance) : got == (T)kUntouched)
        << what << ": " << name << " " << got << ", expected " << (double)want;
  };
  for (int64_t i = 0; i < p; ++i) {
    sel = run.selected[i];
    const ld rms = r.rms[i];
    if (mask & QST_SS_EST_MEAN) expect("mean", run.out.moment[0][i], r.raw[1][i], rms);
    for (int k = 2; k <= 4; ++k) {
      // The direct method's central quantities are differences of raw
      // moments: relative to their size.
      const ld size = direct ? r.W * std::pow(rms, k) : r.absCentral[k][i];
      if (mask & (QST_SS_EST_CENTRAL_MOMENT_2 << (k - 2)))
        expect("central moment", run.out.moment[k + 2][i], r.moment(k, i),
               size / (k == 2 ? r.divisor() : r.W));
      if (mask & (QST_SS_EST_CENTRAL_SUM_2 << (k - 2)))
        expect("central sum", run.out.sum[k + 2][i], r.central[k][i], size);
      if (mask & (QST_SS_EST_RAW_MOMENT_2 << (k - 2)))
        expect("raw moment", run.out.moment[k - 1][i], r.raw[k][i], std::pow(rms, k));
    }
  }
  // The matrices of the finite variables 0 and 1 (the products with the
  // infinite variable are NaN, as the rare-value tests hold).
  const MatrixLayouts &l = c.layouts;
  for (int64_t a = 0; a < 2; ++a)
    for (int64_t b = 0; b < 2; ++b) {
      sel = run.selected[a] && run.selected[b];
      const ld size = direct ? r.W * r.rms[a] * r.rms[b]
                             : std::sqrt(r.absCentral[2][a] * r.absCentral[2][b]);
      const ld spread = std::sqrt(r.cross[a * p + a] * r.cross[b * p + b]);
      const int64_t cov = matrix_position(p, l.covariance, a, b),
                    cor = matrix_position(p, l.correlation, a, b),
                    cp = matrix_position(p, l.crossProduct, a, b);
      if (mask & QST_SS_EST_COVARIANCE && cov >= 0)
        expect("covariance", run.out.covariance[cov], r.covariance(a, b), size / r.divisor());
      if (mask & QST_SS_EST_CROSS_PRODUCT && cp >= 0)
        expect("cross-product", run.out.crossProduct[cp], r.cross[a * p + b], size);
      if (mask & QST_SS_EST_CORRELATION && cor >= 0)
        expect("correlation", run.out.correlation[cor], r.correlation(a, b),
               a == b ? size / r.divisor() : 1e3L * size / spread);
    }
}

template <class T>
void overflowing_sums() {
  struct Row {
    std::vector<double> x;
    std::vector<std::vector<int64_t>> splits;
    int64_t threads = 1;
  };
  std::vector<Row> rows;
  if constexpr (sizeof(T) == 4) {
    rows = {{alternating(1e19, 4), {{4}, {1, 3}, {1, 1, 1, 1}}},
            {alternating(1e18, 1000), {{1000}, {1, 999}, {500, 500}}},
            {{3e19, 1e19, 2e19}, {{3}, {2, 1}}},
            {alternating(2e18, 40000), {{40000}, {10001, 29999}}, 8}};
  } else {
    rows = {{{1e200, 3e200}, {{2}, {1, 1}}},
            {{-1e200, -3e200}, {{2}, {1, 1}}},
            {{1e300, -1e300, 5e299}, {{3}, {1, 2}, {2, 1}}},
            {alternating(1e154, 4), {{4}, {1, 3}, {1, 1, 1, 1}}},
            {alternating(1e154, 40000), {{40000}, {10001, 29999}}, 8}};
  }
  const uint64_t masks[] = {QST_SS_EST_CENTRAL_MOMENT_2, QST_SS_EST_COVARIANCE | QST_SS_EST_CROSS_PRODUCT,
                            QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_CORRELATION, kAllBasic};
  for (const Row &row : rows)
    for (bool weighted : {false, true}) {
      const DataSet d = beside_ordinary(row.x, weighted);
      const Reference &r = reference<T>(d, 0, d.n);
      for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
        for (bool byObs : {false, true})
          for (uint64_t mask : masks)
            for (const std::vector<int64_t> &portions : row.splits)
              for (bool masked : {false, true}) {
                // Masked: variable 1 left out, the matrices in packed layouts.
                Case c = case_of({method, byObs, weighted}, row.threads);
                c.totals = true;
                c.masked = c.wide = masked;
                if (masked) c.layouts = {QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS, QST_SS_MATRIX_UPPER_ROWS};
                const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, portions);
                ASSERT_EQ(run.status, 0) << run.what;
                char x0[32];
                std::snprintf(x0, sizeof x0, "%g", row.x[0]);
                check_run(run, c, r, mask,
                          run.what + ", x0 = " + x0 + ", estimates " + std::to_string(mask));
              }
    }
}

TEST(Overflow, SumsBeyondTheTypeGiveFiniteEstimatesWhereTheyFit) {
  overflowing_sums<double>();
  overflowing_sums<float>();
}

// Skewness and kurtosis are free of the data's scale: variances whose cube
// is beyond the element type (about 1e14 in float, 1e150 in double, while
// the third and fourth central moments fit) give the skewness of the same
// data near 1, not 0.
template <class T>
void skewness_of_wide_variances() {
  const double scale = sizeof(T) == 8 ? 1e75 : 1e7;
  DataSet d;
  d.p = 1;
  for (double v : {0.0, 1.0, 1.0, 5.0, 2.0, -3.0, 7.0, 7.5}) d.x.push_back(v * scale);
  d.n = (int64_t)d.x.size();
  const uint64_t mask = QST_SS_EST_SKEWNESS | QST_SS_EST_KURTOSIS | QST_SS_EST_CENTRAL_MOMENT_2;
  for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
    for (bool weighted : {false, true}) {
      DataSet dw = d;
      if (weighted)
        for (int64_t j = 0; j < d.n; ++j) dw.w.push_back(0.5 + 0.25 * (double)(j % 3));
      const Case c = case_of({method, false, weighted}, 1);
      EXPECT_EQ(run_case<T>(exported<T>(), c, mask, dw, {dw.n}, tolerance_for<T>(method)), 0) << c.name();
    }
}

TEST(Overflow, SkewnessOfVariancesWhoseCubeIsBeyondTheType) {
  skewness_of_wide_variances<double>();
  skewness_of_wide_variances<float>();
}

// A call taken again in scale takes its buffers anew: each allocation of
// the last portion failing in turn leaves every output, the totals and the
// task as they were, and the call that succeeds gives the estimates.
template <class T>
void allocation_failures_in_scale() {
  // The huge variable beside 127 copies of the ordinary one, without the
  // infinite variable (whose NaN the comparison does not take): buffers too
  // large for the call's own frame, so that they come from the allocator.
  DataSet d = beside_ordinary(alternating(sizeof(T) == 8 ? 1e154 : 1e19, 6), true);
  const std::vector<double> ordinary(d.x.begin() + d.n, d.x.begin() + 2 * d.n);
  d.p = 128;
  d.x.resize(d.n);
  for (int64_t i = 1; i < d.p; ++i) d.x.insert(d.x.end(), ordinary.begin(), ordinary.end());
  for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT}) {
    Case c = case_of({method, false, true}, 1);
    int failures = 0;
    EXPECT_EQ(allocation_failures<T>(exported<T>(), c, QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_COVARIANCE, d,
                                     {1, 5}, tolerance_for<T>(method), failures),
              0);
    EXPECT_GE(failures, 3) << c.name();  // the first attempt, the exponents, the second
  }
}

TEST(Overflow, AllocationFailuresInScaleChangeNothing) {
  allocation_failures_in_scale<double>();
  allocation_failures_in_scale<float>();
}

}  // namespace
}  // namespace cvn::test::stats
