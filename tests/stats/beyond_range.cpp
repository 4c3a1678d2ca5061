// Finite data near the ends of the element type's range: every basic
// estimate whose exact value the type holds comes back finite and right to
// the method's rounding, one beyond the type is the infinity of its sign,
// never NaN, whatever else is requested, however the data are cut into
// portions and whatever common scale the weights have.  The reference sums
// in long double at the data as the type holds them.
#include <mpfr.h>

#include <random>

#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

// got against the exact value `want`, within `tolerance` of `size`: a
// finite result lies in that allowance (which may reach beyond the type,
// where the rounding of a difference is itself beyond it); an infinity
// stands only for an exact value beyond the type on its side.  (The
// correlations and shape measures of a constant variable are 0/0: what the
// rounding leaves of its spread decides them.)
template <class T>
bool within(T got, ld want, ld size, double tolerance) {
  const ld largest = std::numeric_limits<T>::max(), edge = largest * (1 - 0x1p-20L);
  if (std::isnan(want)) return true;  // 0/0 exactly: the rounding decides
  if (std::isnan(got)) return false;
  if ((ld)got == want) return true;
  if (std::isinf(got)) return got > 0 ? want > edge : want < -edge;
  return std::fabs((ld)got - want) <= tolerance * size;
}

// The reference in MPFR at 6000 bits, which holds every weighted sum of
// fourth powers of doubles exactly: the central quantities about the exact
// mean (a long-double mean leaves a deviation of 2^-64 of the data, whose
// powers can themselves be beyond the type).
template <class T>
Reference exact_reference(const DataSet &d) {
  constexpr mpfr_prec_t kBits = 6000;
  struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, kBits), mpfr_set_zero(v, 1); }
    ~Big() { mpfr_clear(v); }
    ld get() const { return mpfr_get_ld(v, MPFR_RNDN); }
  };
  const int64_t p = d.p, n = d.n;
  Reference r;
  r.start(p);
  Big W, W2, t, u;
  auto x = [&](int64_t i, int64_t j) { return (double)(T)d.value(i, j); };
  auto w = [&](int64_t j) { return (double)(T)d.weight(j); };
  for (int64_t j = 0; j < n; ++j) {
    mpfr_add_d(W.v, W.v, w(j), MPFR_RNDN);
    mpfr_set_d(t.v, w(j), MPFR_RNDN);
    mpfr_sqr(t.v, t.v, MPFR_RNDN);
    mpfr_add(W2.v, W2.v, t.v, MPFR_RNDN);
  }
  r.W = W.get();
  r.W2 = W2.get();
  std::vector<Big> mean(p);
  for (int64_t i = 0; i < p; ++i) {
    for (int k = 1; k <= 4; ++k) {
      Big sum;
      for (int64_t j = 0; j < n; ++j) {
        mpfr_set_d(t.v, x(i, j), MPFR_RNDN);
        mpfr_pow_ui(t.v, t.v, k, MPFR_RNDN);
        mpfr_mul_d(t.v, t.v, w(j), MPFR_RNDN);
        mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
      }
      mpfr_div(sum.v, sum.v, W.v, MPFR_RNDN);
      if (k == 1) mpfr_set(mean[i].v, sum.v, MPFR_RNDN);
      r.raw[k][i] = sum.get();
    }
    r.center[i] = mean[i].get();
    r.rms[i] = std::sqrt(r.raw[2][i]);
    for (int k = 2; k <= 4; ++k) {
      Big sum, abs;
      for (int64_t j = 0; j < n; ++j) {
        mpfr_set_d(t.v, x(i, j), MPFR_RNDN);
        mpfr_sub(t.v, t.v, mean[i].v, MPFR_RNDN);
        mpfr_pow_ui(t.v, t.v, k, MPFR_RNDN);
        mpfr_mul_d(t.v, t.v, w(j), MPFR_RNDN);
        mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
        mpfr_abs(t.v, t.v, MPFR_RNDN);
        mpfr_add(abs.v, abs.v, t.v, MPFR_RNDN);
      }
      r.central[k][i] = sum.get();
      r.absCentral[k][i] = abs.get();
    }
  }
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b < p; ++b) {
      Big sum;
      for (int64_t j = 0; j < n; ++j) {
        mpfr_set_d(t.v, x(a, j), MPFR_RNDN);
        mpfr_sub(t.v, t.v, mean[a].v, MPFR_RNDN);
        mpfr_set_d(u.v, x(b, j), MPFR_RNDN);
        mpfr_sub(u.v, u.v, mean[b].v, MPFR_RNDN);
        mpfr_mul(t.v, t.v, u.v, MPFR_RNDN);
        mpfr_mul_d(t.v, t.v, w(j), MPFR_RNDN);
        mpfr_add(sum.v, sum.v, t.v, MPFR_RNDN);
      }
      r.cross[a * p + b] = sum.get();
    }
  return r;
}

// Every requested estimate of every variable and pair, each against the
// size of its rounding: for a sum and a mean the weighted sum of the
// magnitudes (whatever the weights), for raw moments the mean magnitude of
// the powers, for the direct method's central quantities the raw ones
// they are differences of, for the others the sums of magnitudes of the
// deviations' powers; the variation carries the mean's.
template <class T>
int check_all(const Run<T> &run, const DataSet &d, uint64_t mask, int64_t method, const std::string &what) {
  const Reference r = exact_reference<T>(d);
  const int64_t p = d.p;
  const bool direct = method == QST_SS_ALG_DIRECT;
  const double tolerance = 4 * tolerance_for<T>(method);
  const Outputs<T> &out = run.out;
  int bad = 0;
  auto expect = [&](const char *name, int64_t i, T got, ld want, ld size) {
    if (within<T>(got, want, size, tolerance)) return;
    ++bad;
    ADD_FAILURE() << what << ": " << name << "[" << i << "] = " << got << ", exact " << (double)want
                  << " (size " << (double)size << ")";
  };
  for (int64_t i = 0; i < p; ++i) {
    ld absRaw[5] = {};  // weighted means of |x|^k
    for (int64_t j = 0; j < d.n; ++j) {
      ld power = std::fabs((ld)(T)d.weight(j));
      for (int k = 1; k <= 4; ++k) absRaw[k] += (power *= std::fabs((ld)(T)d.value(i, j)));
    }
    for (int k = 1; k <= 4; ++k) absRaw[k] /= r.W;
    // The divisor W - W2/W of the variance keeps about 2^-53 W / (W - W2/W)
    // of its value (a dominant weight's part), in float between portions
    // 2^-24 of it (the totals are floats).
    const ld divisorError = r.W / r.divisor() * (sizeof(T) == 8 ? 1e-2L : 1e1L);
    auto central_size = [&](int k) {
      const ld terms = direct ? r.W * std::ldexp(absRaw[k], k) : r.absCentral[k][i];
      return k == 2 ? terms + std::fabs(r.central[2][i]) * divisorError : terms;
    };
    if (mask & QST_SS_EST_MEAN) expect("mean", i, out.moment[0][i], r.raw[1][i], absRaw[1]);
    if (mask & QST_SS_EST_SUM) expect("sum", i, out.sum[0][i], r.W * r.raw[1][i], r.W * absRaw[1]);
    for (int k = 2; k <= 4; ++k) {
      if (mask & (QST_SS_EST_MEAN << (k - 1)))
        expect("raw moment", i, out.moment[k - 1][i], r.raw[k][i], absRaw[k]);
      if (mask & (QST_SS_EST_RAW_SUM_2 << (k - 2)))
        expect("raw sum", i, out.sum[k - 1][i], r.W * r.raw[k][i], r.W * absRaw[k]);
      if (mask & (QST_SS_EST_CENTRAL_MOMENT_2 << (k - 2)))
        expect("central moment", i, out.moment[k + 2][i], r.moment(k, i),
               central_size(k) / (k == 2 ? r.divisor() : r.W));
      if (mask & (QST_SS_EST_CENTRAL_SUM_2 << (k - 2)))
        expect("central sum", i, out.sum[k + 2][i], r.central[k][i], central_size(k));
    }
    const ld c2 = r.moment(2, i), e2 = central_size(2) / r.divisor(), e3 = central_size(3) / r.W,
             e4 = central_size(4) / r.W;
    if (mask & QST_SS_EST_KURTOSIS)
      expect("kurtosis", i, out.kurtosis[i], r.moment(4, i) / (c2 * c2) - 3,
             (e4 + 2 * std::fabs(r.moment(4, i)) * e2 / c2) / (c2 * c2) + 3);
    if (mask & QST_SS_EST_SKEWNESS)
      expect("skewness", i, out.skewness[i], r.moment(3, i) / std::pow(c2, 1.5L),
             (e3 + 1.5L * std::fabs(r.moment(3, i)) * e2 / c2) / std::pow(c2, 1.5L));
    if (mask & QST_SS_EST_VARIATION)
      expect("variation", i, out.variation[i], std::sqrt(c2) / r.raw[1][i],
             (std::sqrt(c2) + e2 / std::sqrt(c2) + std::sqrt(c2) * absRaw[1] / std::fabs(r.raw[1][i])) /
                 std::fabs(r.raw[1][i]));
  }
  auto cross_size = [&](int64_t a, int64_t b) {
    return (direct ? 2 * r.W * r.rms[a] * r.rms[b] : std::sqrt(r.absCentral[2][a] * r.absCentral[2][b])) +
           std::fabs(r.cross[a * p + b]) * r.W / r.divisor() * (sizeof(T) == 8 ? 1e-2L : 1e1L);
  };
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b < p; ++b) {
      const MatrixLayouts &l = out.layouts;
      const int64_t cov = matrix_position(p, l.covariance, a, b), cor = matrix_position(p, l.correlation, a, b),
                    cp = matrix_position(p, l.crossProduct, a, b);
      const int64_t at = a * p + b;
      if (mask & QST_SS_EST_COVARIANCE && cov >= 0)
        expect("covariance", at, out.covariance[cov], r.covariance(a, b), cross_size(a, b) / r.divisor());
      if (mask & QST_SS_EST_CROSS_PRODUCT && cp >= 0)
        expect("cross-product", at, out.crossProduct[cp], r.cross[at], cross_size(a, b));
      if (mask & QST_SS_EST_CORRELATION && cor >= 0)
        expect("correlation", at, out.correlation[cor], r.correlation(a, b),
               a == b ? cross_size(a, a) / r.divisor()
                      : cross_size(a, b) / std::sqrt(r.cross[a * p + a] * r.cross[b * p + b]));
    }
  return bad;
}

DataSet data_of(std::vector<std::vector<double>> variables, std::vector<double> weights = {}) {
  DataSet d;
  d.p = (int64_t)variables.size();
  d.n = (int64_t)variables[0].size();
  for (const auto &v : variables) d.x.insert(d.x.end(), v.begin(), v.end());
  d.w = std::move(weights);
  return d;
}

// Each estimate alone and all of them together, by both methods, in both
// layouts, in the given portions.
template <class T>
int every_request(const DataSet &d, const std::vector<int64_t> &portions, const std::string &name) {
  std::vector<uint64_t> masks = single_estimates();
  masks.push_back(kAllBasic);
  int bad = 0;
  for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
    for (bool byObs : {false, true})
      for (uint64_t mask : masks) {
        Case c = case_of({method, byObs, !d.w.empty()}, 1);
        c.totals = true;
        const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, portions);
        if (run.status != 0) {
          ADD_FAILURE() << name << ", " << run.what << ": status " << run.status;
          ++bad;
          continue;
        }
        bad += check_all(run, d, mask, method, name + ", " + run.what + ", estimates " + std::to_string(mask));
      }
  return bad;
}

struct Row {
  const char *name;
  DataSet data;
  std::vector<std::vector<int64_t>> splits;
};

TEST(BeyondRange, SumsMeansAndCombinationsNearTheEndsOfTheRange) {
  const double big = std::numeric_limits<double>::max();
  const double a = 5.6177910464447366e306, b = 4.1292560514138605e265;
  const std::vector<Row> doubles = {
      {"a running sum beyond the type", data_of({{1e308, 1e308, -1e308}}), {{3}, {1, 2}}},
      {"weighted ends", data_of({{-big, big}}, {2, 1}), {{2}, {1, 1}}},
      {"a partial sum beyond the type", data_of({{-big, -1e296, 1e308}}), {{3}, {2, 1}}},
      {"weights times data", data_of({{1e250, 2e250}}, {1e100, 1e100}), {{2}, {1, 1}}},
      {"a variance beyond the type", data_of({{-1.25e154, 1.3e154}}, {0.3, 0.3}), {{2}, {1, 1}}},
      {"its weights ten times", data_of({{-1.25e154, 1.3e154}}, {3, 3}), {{2}}},
      {"unweighted", data_of({{-1.25e154, 1.3e154}}), {{2}}},
      {"raw moment combinations", data_of({{1.12e77, 1.12e77, 1.12e77, -6e76}}), {{4}, {2, 2}}},
      {"a constant variable", data_of({{-a, -a, -a}}), {{3}, {1, 2}}},
      {"alternating", data_of({{1e154, -1e154, 1e154, -1e154}}), {{4}, {3, 1}}},
      {"uncorrelated products", data_of({{a, a, -a, -a}, {b, -b, b, -b}}), {{4}, {2, 2}}},
      {"correlated", data_of({{1e152, -1e152, 1}, {1e152, -1e152, 1}}), {{3}, {2, 1}}},
      {"a dominant weight", data_of({{3, 0}}, {1, 1e15}), {{2}, {1, 1}}},
  };
  const std::vector<Row> floats = {
      {"a variance beyond the type", data_of({{-9.999999980506448e18, 2.255034576894165e19}}, {10.281944, 0.016413553}),
       {{2}, {1, 1}}},
      {"raw moment combinations", data_of({{1.7e9, -5e9}}), {{2}, {1, 1}}},
      {"weighted combinations", data_of({{2.7e9, -4.4e9}}, {8, 64}), {{2}, {1, 1}}},
      {"a variation", data_of({{-1.3e19, 1.36e19}}), {{2}, {1, 1}}},
      {"alternating", data_of({{3.7385216e19, -3.7385216e19}}), {{2}, {1, 1}}},
      {"correlated", data_of({{1e10, -1e10, 1}, {1e10, -1e10, 1}}), {{3}, {2, 1}}},
      {"a dominant weight", data_of({{3, 0}}, {1, 1e7}), {{2}, {1, 1}}},
  };
  for (const Row &row : doubles)
    for (const auto &portions : row.splits) EXPECT_EQ(every_request<double>(row.data, portions, row.name), 0);
  for (const Row &row : floats)
    for (const auto &portions : row.splits) EXPECT_EQ(every_request<float>(row.data, portions, row.name), 0);
}

// Random data of every magnitude from 1 to the type's largest, each
// variable its own (some constant, some symmetric), with and without
// weights (some with a dominant one), by both methods and layouts, a random
// set of estimates, in one call or cut into two or three portions, against
// the exact values.
template <class T>
void random_magnitudes(uint64_t seed, int trials) {
  std::mt19937_64 g(seed);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
  auto pick = [&](int n) { return (int)(g() % (uint64_t)n); };
  const double top = std::log10((double)std::numeric_limits<T>::max());
  const std::vector<uint64_t> singles = single_estimates();
  for (int trial = 0; trial < trials; ++trial) {
    DataSet d;
    d.p = 1 + pick(3);
    d.n = 2 + pick(5);
    for (int64_t i = 0; i < d.p; ++i) {
      const double scale = std::pow(10.0, uniform(0, top)) * (pick(4) == 0 ? std::numeric_limits<T>::max() / std::pow(10.0, top) : 1.0);
      const int kind = pick(4);  // 0 constant, 1 symmetric, else random
      for (int64_t j = 0; j < d.n; ++j) {
        double v = kind == 0 ? scale : kind == 1 ? (j % 2 ? -scale : scale) : scale * uniform(-1, 1);
        d.x.push_back((double)(T)v);
      }
    }
    if (pick(2)) {
      const double wscale = std::pow(10.0, uniform(-2, 2));
      for (int64_t j = 0; j < d.n; ++j) d.w.push_back(wscale * uniform(0.5, 1));
    }
    // A dominant weight leaves the direct method's raw moments no spread
    // to see far from zero: the one-pass method only.
    const bool dominant = !d.w.empty() && pick(3) == 0;
    if (dominant) d.w[pick((int)d.n)] *= 1e6;
    const int64_t method = dominant || pick(2) ? QST_SS_ALG_ONE_PASS : QST_SS_ALG_DIRECT;
    uint64_t mask = 0;
    for (int k = 0, count = 1 + pick(3); k < count; ++k) mask |= singles[pick((int)singles.size())];
    if (pick(4) == 0) mask = kAllBasic;
    std::vector<int64_t> portions = {d.n};
    if (pick(2)) {
      const int64_t first = 1 + pick((int)d.n - 1);
      portions = {first, d.n - first};
    }
    Case c = case_of({method, pick(2) == 1, !d.w.empty()}, 1);
    c.totals = true;
    const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, portions);
    std::string what = "trial " + std::to_string(trial) + ", " + run.what + ", estimates " + std::to_string(mask);
    ASSERT_EQ(run.status, 0) << what;
    if (check_all(run, d, mask, method, what) == 0) continue;
    std::string data;
    char v[40];
    for (double x : d.x) data += (std::snprintf(v, sizeof v, " %.17g", x), v);
    data += " | weights";
    for (double w : d.w) data += (std::snprintf(v, sizeof v, " %.17g", w), v);
    ADD_FAILURE() << what << ": data (by variable)" << data;
  }
}

TEST(BeyondRange, RandomMagnitudesAgainstExactValues) {
  random_magnitudes<double>(20261228, 1500);
  random_magnitudes<float>(20261229, 1500);
}

}  // namespace
}  // namespace cvn::test::stats
