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
// where the rounding of a difference is itself beyond it), and below the
// normal numbers within the subnormal rounding of the type; an infinity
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
  return std::fabs((ld)got - want) <= tolerance * size + (ld)std::numeric_limits<T>::denorm_min();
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

// The estimates of data whose variable i is another data set's times
// 2^k[i] and whose weights are its weights times 2^j, against that data
// set's estimates (`base`): each of them times 2^(d k[i]) for a quantity
// of degree d in variable i (a matrix entry of variables a and b:
// 2^(k[a] + k[b])), and a sum or cross-product also times 2^j.
template <class T>
struct Scaled {
  const Outputs<T> *base = nullptr;
  std::vector<int> k;
  int j = 0;
};

// Every requested estimate of every variable and pair, each against the
// size of its rounding: for a sum and a mean the weighted sum of the
// magnitudes (whatever the weights), for raw moments the mean magnitude of
// the powers, for the direct method's central quantities the raw ones
// they are differences of, for the others the sums of magnitudes of the
// deviations' powers; the variation carries the mean's.  Against the exact
// values, or with `scaled` against the scaled estimates of its base.
template <class T>
int check_all(const Run<T> &run, const DataSet &d, uint64_t mask, int64_t method, const std::string &what,
              const Scaled<T> &scaled = {}) {
  const Reference r = exact_reference<T>(d);
  const int64_t p = d.p;
  const bool direct = method == QST_SS_ALG_DIRECT;
  const double tolerance = 4 * tolerance_for<T>(method);
  const Outputs<T> &out = run.out;
  int bad = 0;
  // The base's array that stands where `a` stands in the outputs.
  auto twin = [&](const std::vector<T> &a) -> const std::vector<T> & {
    const Outputs<T> &b = *scaled.base;
    for (int k = 0; k < 7; ++k) {
      if (&a == &out.moment[k]) return b.moment[k];
      if (&a == &out.sum[k]) return b.sum[k];
    }
    if (&a == &out.kurtosis) return b.kurtosis;
    if (&a == &out.skewness) return b.skewness;
    if (&a == &out.variation) return b.variation;
    if (&a == &out.covariance) return b.covariance;
    if (&a == &out.correlation) return b.correlation;
    return b.crossProduct;
  };
  // Output `at` of array a: of degree `degree` in variable i (and in b, for
  // a matrix entry of i and b), a sum of the weights when `sum`.
  auto expect_at = [&](const char *name, const std::vector<T> &a, int64_t at, int64_t i, int64_t b, int degree,
                       bool sum, ld want, ld size) {
    const T got = a[at];
    if (scaled.base) {
      const int K = (b < 0 ? degree * scaled.k[i] : scaled.k[i] + scaled.k[b]) + (sum ? scaled.j : 0);
      const T base = twin(a)[at];
      if (std::isnan(base)) return;  // 0/0 in the base: the rounding decides
      want = std::ldexp((ld)base, K);
    }
    if (within<T>(got, want, size, tolerance)) return;
    ++bad;
    ADD_FAILURE() << what << ": " << name << "[" << at << "] = " << got << (scaled.base ? ", scaled base " : ", exact ")
                  << (double)want << " (size " << (double)size << ")";
  };
  auto expect = [&](const char *name, const std::vector<T> &a, int64_t i, int degree, bool sum, ld want,
                    ld size) { expect_at(name, a, i, i, -1, degree, sum, want, size); };
  std::vector<bool> lost(p);
  // In float, between portions, the running means are floats: each
  // deviation carries the rounding of its mean, 2^-24 |m|, which the
  // tolerance (2^-17 of a size) takes as 2^-7 |m| times the weighted sums of
  // the deviations' lower powers.
  const bool carriedInFloat = sizeof(T) == 4 && run.calls > 1 && !direct;
  std::vector<ld> carriedMean(p), absDeviation(p);  // |m| and sum w |x - m|
  for (int64_t i = 0; i < p; ++i) {
    carriedMean[i] = carriedInFloat ? 0x1p-7L * std::fabs(r.center[i]) : 0;
    for (int64_t j = 0; j < d.n; ++j)
      absDeviation[i] += std::fabs((ld)(T)d.weight(j) * ((ld)(T)d.value(i, j) - r.center[i]));
  }
  for (int64_t i = 0; i < p; ++i) {
    // Weighted means of |x|^k.  A running mean passes through the means of
    // the observations before each one, up to the largest |x|^k, and keeps
    // their rounding (moved below 2^-16 of such a mean by a weight that
    // outweighs them, it is taken from the plain sum instead): that is part
    // of the size of a mean's rounding.
    ld absRaw[5] = {}, largest[5] = {};
    for (int64_t j = 0; j < d.n; ++j) {
      ld power = std::fabs((ld)(T)d.weight(j)), plain = 1;
      for (int k = 1; k <= 4; ++k) {
        absRaw[k] += (power *= std::fabs((ld)(T)d.value(i, j)));
        plain *= std::fabs((ld)(T)d.value(i, j));
        if (power != 0) largest[k] = std::max(largest[k], plain);
      }
    }
    for (int k = 1; k <= 4; ++k) absRaw[k] = absRaw[k] / r.W + 0x1p-14L * largest[k];
    // The divisor W - W2/W of the variance keeps about 2^-53 W / (W - W2/W)
    // of its value (a dominant weight's part), in float between portions
    // 2^-24 of it (the totals are floats).
    const ld divisorError = r.W / r.divisor() * (sizeof(T) == 8 ? 1e-2L : 1e1L);
    auto central_size = [&](int k) {
      const ld below = k == 2 ? absDeviation[i] : r.absCentral[k - 1][i];
      const ld terms = direct ? r.W * std::ldexp(absRaw[k], k) : r.absCentral[k][i] + k * carriedMean[i] * below;
      return k == 2 ? terms + std::fabs(r.central[2][i]) * divisorError : terms;
    };
    if (mask & QST_SS_EST_MEAN) expect("mean", out.moment[0], i, 1, false, r.raw[1][i], absRaw[1]);
    if (mask & QST_SS_EST_SUM) expect("sum", out.sum[0], i, 1, true, r.W * r.raw[1][i], r.W * absRaw[1]);
    for (int k = 2; k <= 4; ++k) {
      if (mask & (QST_SS_EST_MEAN << (k - 1)))
        expect("raw moment", out.moment[k - 1], i, k, false, r.raw[k][i], absRaw[k]);
      if (mask & (QST_SS_EST_RAW_SUM_2 << (k - 2)))
        expect("raw sum", out.sum[k - 1], i, k, true, r.W * r.raw[k][i], r.W * absRaw[k]);
      if (mask & (QST_SS_EST_CENTRAL_MOMENT_2 << (k - 2)))
        expect("central moment", out.moment[k + 2], i, k, false, r.moment(k, i),
               central_size(k) / (k == 2 ? r.divisor() : r.W));
      if (mask & (QST_SS_EST_CENTRAL_SUM_2 << (k - 2)))
        expect("central sum", out.sum[k + 2], i, k, true, r.central[k][i], central_size(k));
    }
    const ld c2 = r.moment(2, i), e2 = central_size(2) / r.divisor(), e3 = central_size(3) / r.W,
             e4 = central_size(4) / r.W;
    // Where the variance's rounding may leave nothing of it (the direct
    // method far from zero), the shape measures may be anything, 0/0
    // included.
    lost[i] = tolerance * e2 >= std::fabs(c2) / 2;
    if (lost[i]) continue;
    if (mask & QST_SS_EST_KURTOSIS)
      expect("kurtosis", out.kurtosis, i, 0, false, r.moment(4, i) / (c2 * c2) - 3,
             (e4 + 2 * std::fabs(r.moment(4, i)) * e2 / c2) / (c2 * c2) + 3);
    if (mask & QST_SS_EST_SKEWNESS)
      expect("skewness", out.skewness, i, 0, false, r.moment(3, i) / std::pow(c2, 1.5L),
             (e3 + 1.5L * std::fabs(r.moment(3, i)) * e2 / c2) / std::pow(c2, 1.5L));
    if (mask & QST_SS_EST_VARIATION)
      expect("variation", out.variation, i, 0, false, std::sqrt(c2) / r.raw[1][i],
             (std::sqrt(c2) + e2 / std::sqrt(c2) + std::sqrt(c2) * absRaw[1] / std::fabs(r.raw[1][i])) /
                 std::fabs(r.raw[1][i]));
  }
  auto cross_size = [&](int64_t a, int64_t b) {
    return (direct ? 2 * r.W * r.rms[a] * r.rms[b] : std::sqrt(r.absCentral[2][a] * r.absCentral[2][b])) +
           std::fabs(r.cross[a * p + b]) * r.W / r.divisor() * (sizeof(T) == 8 ? 1e-2L : 1e1L) +
           carriedMean[a] * absDeviation[b] + carriedMean[b] * absDeviation[a];
  };
  for (int64_t a = 0; a < p; ++a)
    for (int64_t b = 0; b < p; ++b) {
      const MatrixLayouts &l = out.layouts;
      const int64_t cov = matrix_position(p, l.covariance, a, b), cor = matrix_position(p, l.correlation, a, b),
                    cp = matrix_position(p, l.crossProduct, a, b);
      const int64_t at = a * p + b;
      if (mask & QST_SS_EST_COVARIANCE && cov >= 0)
        expect_at("covariance", out.covariance, cov, a, b, 2, false, r.covariance(a, b),
                  cross_size(a, b) / r.divisor());
      if (mask & QST_SS_EST_CROSS_PRODUCT && cp >= 0)
        expect_at("cross-product", out.crossProduct, cp, a, b, 2, true, r.cross[at], cross_size(a, b));
      // Off the diagonal the correlation is free of every scale.
      if (mask & QST_SS_EST_CORRELATION && cor >= 0 && (a == b || !(lost[a] || lost[b]))) {
        const ld size = a == b ? cross_size(a, a) / r.divisor()
                               : cross_size(a, b) / std::sqrt(r.cross[a * p + a] * r.cross[b * p + b]);
        if (a == b)
          expect_at("correlation", out.correlation, cor, a, b, 2, false, r.correlation(a, b), size);
        else
          expect_at("correlation", out.correlation, cor, a, -1, 0, false, r.correlation(a, b), size);
      }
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
// layouts, in the given portions (the totals carried in sumOfWeights, also
// in one call unless `plainCall`: weights whose squares the type cannot
// total are taken only there).
template <class T>
int every_request(const DataSet &d, const std::vector<int64_t> &portions, const std::string &name,
                  bool plainCall = false) {
  std::vector<uint64_t> masks = single_estimates();
  masks.push_back(kAllBasic);
  int bad = 0;
  for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
    for (bool byObs : {false, true})
      for (uint64_t mask : masks) {
        Case c = case_of({method, byObs, !d.w.empty()}, 1);
        c.totals = !plainCall;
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
  bool plainCall = false;
};

template <class T>
void every_row(const std::vector<Row> &rows) {
  for (const Row &row : rows)
    for (const auto &portions : row.splits)
      EXPECT_EQ(every_request<T>(row.data, portions, row.name, row.plainCall), 0);
}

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
  every_row<double>(doubles);
  every_row<float>(floats);
}

std::vector<double> times(std::vector<double> x, double factor) {
  for (double &v : x) v *= factor;
  return x;
}

// The low end of the range: data whose powers, or the cube or square of
// whose variance, fall below the normal numbers; sums beyond the type from
// small weights (2e400, not 0); the direct method's covariance beside a
// variable whose squares underflow; weighted values below the normal
// numbers.  Every estimate the type can hold comes back right (below the
// normal numbers to their rounding), alone and together, by both methods,
// in both layouts, in one call and in portions.
TEST(BeyondRange, SmallMagnitudesAndSmallWeights) {
  const std::vector<double> five = {1, 2, 3, 4, 10};
  const std::vector<Row> doubles = {
      {"a cube of the variance below the normal numbers", data_of({times(five, 1e-54)}), {{5}, {2, 3}}},
      {"fourth powers below them", data_of({times(five, 1e-85)}), {{5}, {2, 3}}},
      {"squares below them", data_of({times(five, 1e-300)}), {{5}, {2, 3}}},
      {"subnormal data", data_of({times(five, 1e-320)}), {{5}, {1, 4}}},
      {"symmetric small data", data_of({{1e-200, -1e-200, 1e-200, -1e-200}}), {{4}, {3, 1}}},
      {"sums beyond the type from small weights", data_of({{1e300, 1e300}}, {1e-200, 1e-200}), {{2}}, true},
      {"central sums beyond it", data_of({{1e300, -1e300}}, {1e-200, 1e-200}), {{2}}, true},
      {"a covariance beside squares that underflow", data_of({{1, -1}, {1e-200, 3e-200}}), {{2}, {1, 1}}},
      {"the same far apart", data_of({{1e308, -1e308}, {1e-290, 3e-290}}), {{2}, {1, 1}}},
      {"weighted values below the normal numbers", data_of({{1e-300, 3e-300}}, {1e-78, 1e-78}), {{2}, {1, 1}}},
      {"a subnormal value beside them",
       data_of({{1.7436587820598773e-312, 3.1893838667927403e-299}}, {7.39e-78, 5.61e-78}),
       {{2}, {1, 1}}},
      {"products of both ends", data_of({{1e289, -1e289}, {1e-308, 3e-308}}, {1e-121, 1e-121}), {{2}, {1, 1}}},
      {"the same with smaller weights", data_of({{1e289, -1e289}, {1e-308, 3e-308}}, {1e-200, 1e-200}), {{2}},
       true},
      {"small data, small spread", data_of({{1e-150 * (1 + 0x1p-10), 1e-150, 1e-150 * (1 - 0x1p-11)}}), {{3}, {1, 2}}},
  };
  const std::vector<Row> floats = {
      {"a cube of the variance below the normal numbers", data_of({times(five, 1e-8)}), {{5}, {2, 3}}},
      {"fourth powers below them", data_of({times(five, 1e-12)}), {{5}, {2, 3}}},
      {"squares below them", data_of({times(five, 1e-30)}), {{5}, {2, 3}}},
      {"subnormal data", data_of({times(five, 1e-43)}), {{5}, {1, 4}}},
      {"sums beyond the type from small weights", data_of({{1e30, 1e30}}, {1e-10, 1e-10}), {{2}, {1, 1}}},
      {"central sums beyond it", data_of({{1e30, -1e30}}, {1e-10, 1e-10}), {{2}, {1, 1}}},
      {"a covariance beside squares that underflow", data_of({{1, -1}, {1e-25, 3e-25}}), {{2}, {1, 1}}},
      {"weighted values below the normal numbers", data_of({{1e-37, 3e-37}}, {1e-5, 1e-5}), {{2}, {1, 1}}},
      {"small data, small spread", data_of({{1e-9 * (1 + 0x1p-8), 1e-9, 1e-9 * (1 - 0x1p-9)}}), {{3}, {1, 2}}},
  };
  every_row<double>(doubles);
  every_row<float>(floats);
}

// The estimates that divide by W - W2/W.
constexpr uint64_t kDivisorEstimates = QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_KURTOSIS | QST_SS_EST_SKEWNESS |
                                       QST_SS_EST_VARIATION | QST_SS_EST_COVARIANCE | QST_SS_EST_CORRELATION;

// What the page's rule for totals carried between calls asks of a run of
// weighted calls that carries them in the element type: the first call it
// refuses for certain and the first it may refuse (its edges depend on
// rounding).  A call is refused when its total of squared weights W2
// (carried and its own) is not between 256 times the smallest normal
// number and 1/256 of the largest finite one; one that needs the divisor,
// when half a unit in the last place of each carried total can move the
// divisor of all the weights so far by more than 2^-12 of it.
struct Verdict {
  size_t must = SIZE_MAX, may = SIZE_MAX;  // call indices
};

template <class T>
Verdict totals_rule(const DataSet &d, const std::vector<int64_t> &portions, uint64_t mask) {
  using L = std::numeric_limits<T>;
  Verdict v;
  if (d.w.empty()) return v;
  auto mark = [&](size_t call, bool must, bool may) {
    if (must) v.must = std::min(v.must, call);
    if (may || must) v.may = std::min(v.may, call);
  };
  auto half = [](T t) { return ((ld)std::nextafter(std::fabs(t), L::infinity()) - std::fabs((ld)t)) / 2; };
  ld W = 0, W2 = 0;
  int64_t first = 0;
  for (size_t c = 0; c < portions.size(); ++c) {
    ld Wc = 0, W2c = 0;
    for (int64_t j = first; j < first + portions[c]; ++j) {
      const ld w = (ld)(T)d.weight(j);
      Wc += w;
      W2c += w * w;
    }
    first += portions[c];
    const T W0 = (T)W, W20 = (T)W2;  // as the task carries them
    const ld total = (ld)W20 + W2c, low = 256 * (ld)L::min(), high = (ld)L::max() / 256;
    mark(c, total < low / 2 || total > 2 * high, total < 2 * low || total > high / 2);
    if (mask & kDivisorEstimates && W0 != 0 && Wc != 0) {
      const ld Wt = W + Wc, W2t = W2 + W2c, divisor = std::fabs(Wt - W2t / Wt);
      const ld moved = half(W0) * (1 + W2t / (Wt * Wt)) + half(W20) / std::fabs(Wt);
      mark(c, moved > 0x1p-11L * divisor, moved > 0x1p-13L * divisor);
    }
    W += Wc;
    W2 += W2c;
  }
  return v;
}

// A run refused (QST_SS_ERR_SUM_OF_WEIGHTS) where the totals rule lets it
// be, or made where it does not ask for a refusal: whether it is one of
// them (else a failure is reported).  Only a run of status 0 is checked
// further.
template <class T>
bool as_the_totals_rule_asks(const Run<T> &run, const DataSet &d, const std::vector<int64_t> &portions,
                             uint64_t mask, bool totals, const std::string &what) {
  const Verdict v = totals ? totals_rule<T>(d, portions, mask) : Verdict{};
  if (run.status == QST_SS_ERR_SUM_OF_WEIGHTS) {
    EXPECT_GE(run.calls - 1, v.may) << what << ": call " << run.calls << " refused";
    return false;
  }
  EXPECT_EQ(run.status, 0) << what;
  EXPECT_EQ(v.must, SIZE_MAX) << what << ": call " << v.must + 1 << " not refused";
  return run.status == 0 && v.must == SIZE_MAX;
}

// One to three single estimates, or (one time in `all`) every one of them.
template <class Pick>
uint64_t random_request(Pick &pick, int all) {
  static const std::vector<uint64_t> singles = single_estimates();
  uint64_t mask = 0;
  for (int k = 0, count = 1 + pick(3); k < count; ++k) mask |= singles[pick((int)singles.size())];
  return pick(all) == 0 ? kAllBasic : mask;
}

// n observations in one call or, half the time, in two or three cut
// anywhere.
template <class Pick>
std::vector<int64_t> random_portions(Pick &pick, int64_t n) {
  if (!pick(2)) return {n};
  const int64_t first = 1 + pick((int)n - 1);
  if (n - first < 2 || pick(2)) return {first, n - first};
  const int64_t second = 1 + pick((int)(n - first) - 1);
  return {first, second, n - first - second};
}

std::string listed(const DataSet &d) {
  std::string data;
  char v[40];
  for (double x : d.x) data += (std::snprintf(v, sizeof v, " %.17g", x), v);
  data += " | weights";
  for (double w : d.w) data += (std::snprintf(v, sizeof v, " %.17g", w), v);
  return data;
}

// Random data of every magnitude from the smallest subnormal numbers to the
// type's largest, each variable its own (some constant, some symmetric),
// with and without weights of every scale (some with a dominant one), by
// both methods and layouts, a random set of estimates, in one call or cut
// into two or three portions (the totals carried in the element type),
// against the exact values; a call refused only where the totals rule
// asks for it.
template <class T>
void random_magnitudes(uint64_t seed, int trials) {
  std::mt19937_64 g(seed);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
  auto pick = [&](int n) { return (int)(g() % (uint64_t)n); };
  using L = std::numeric_limits<T>;
  const double top = std::log10((double)L::max()), bottom = std::log10((double)L::denorm_min()) + 1;
  const double weightBottom = std::log10((double)L::min()) + 2;
  for (int trial = 0; trial < trials; ++trial) {
    DataSet d;
    d.p = 1 + pick(3);
    d.n = 2 + pick(5);
    for (int64_t i = 0; i < d.p; ++i) {
      // Half the variables from 1 up, half anywhere in the range.
      const double exponent = pick(2) ? uniform(0, top) : uniform(bottom, top);
      const double scale = std::pow(10.0, exponent) * (pick(4) == 0 ? L::max() / std::pow(10.0, top) : 1.0);
      const int kind = pick(4);  // 0 constant, 1 symmetric, else random
      for (int64_t j = 0; j < d.n; ++j) {
        double v = kind == 0 ? scale : kind == 1 ? (j % 2 ? -scale : scale) : scale * uniform(-1, 1);
        d.x.push_back((double)(T)v);
      }
    }
    if (pick(2)) {
      const double wscale = std::pow(10.0, pick(2) ? uniform(-2, 2) : uniform(weightBottom, -weightBottom));
      for (int64_t j = 0; j < d.n; ++j) d.w.push_back((double)(T)(wscale * uniform(0.5, 1)));
    }
    // A dominant weight leaves the direct method's raw moments no spread
    // to see far from zero: the one-pass method only.
    const bool dominant = !d.w.empty() && pick(3) == 0;
    if (dominant) {
      double &w = d.w[pick((int)d.n)];
      w = (double)(T)std::min(w * 1e6, (double)L::max());
    }
    const int64_t method = dominant || pick(2) ? QST_SS_ALG_ONE_PASS : QST_SS_ALG_DIRECT;
    const uint64_t mask = random_request(pick, 4);
    const std::vector<int64_t> portions = random_portions(pick, d.n);
    Case c = case_of({method, pick(2) == 1, !d.w.empty()}, 1);
    c.totals = portions.size() > 1 || pick(2);
    const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, portions);
    const std::string what = "trial " + std::to_string(trial) + ", " + run.what + ", estimates " + std::to_string(mask);
    if (!as_the_totals_rule_asks(run, d, portions, mask, c.totals, what)) continue;
    if (check_all(run, d, mask, method, what) != 0) ADD_FAILURE() << what << ": data (by variable)" << listed(d);
  }
}

TEST(BeyondRange, RandomMagnitudesAgainstExactValues) {
  random_magnitudes<double>(20261228, 3000);
  random_magnitudes<float>(20261229, 3000);
}

// Estimates free of the units of the data: random ordinary data sets (each
// variable its own centre and spread, with weights and without) and their
// copies with variable i times 2^k[i] and the weights times 2^j, k and j
// drawn across the exponent range of the element type (where the copies
// keep every digit), by both methods and layouts, a random set of
// estimates, in one call and in portions.  Every estimate of a copy is
// that of the data scaled (times 2^(d k[i]) for a quantity of degree d in
// variable i, a sum also times 2^j, the shape measures and correlations as
// they are) to the methods' rounding, wherever the scaled value is
// representable, and right against its own exact values; a copy's call is
// refused only where the totals rule asks for it.
template <class T>
void scaled_copies(uint64_t seed, int trials, int copies) {
  std::mt19937_64 g(seed);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(g); };
  auto pick = [&](int n) { return (int)(g() % (uint64_t)n); };
  using L = std::numeric_limits<T>;
  const int lowest = L::min_exponent - 1, highest = L::max_exponent - 1;
  for (int trial = 0; trial < trials; ++trial) {
    DataSet d;
    d.p = 1 + pick(3);
    d.n = 3 + pick(6);
    for (int64_t i = 0; i < d.p; ++i) {
      const double spread = std::pow(10.0, uniform(-2, 2)), centre = spread * uniform(-8, 8);
      for (int64_t j = 0; j < d.n; ++j) d.x.push_back((double)(T)(centre + spread * uniform(-1, 1)));
    }
    if (pick(2))
      for (int64_t j = 0; j < d.n; ++j) d.w.push_back((double)(T)uniform(0.5, 2));
    const int64_t method = pick(2) ? QST_SS_ALG_ONE_PASS : QST_SS_ALG_DIRECT;
    const uint64_t mask = random_request(pick, 3);
    const std::vector<int64_t> portions = random_portions(pick, d.n);
    Case c = case_of({method, pick(2) == 1, !d.w.empty()}, 1);
    c.totals = portions.size() > 1;
    const Run<T> base = run_calls<T>(exported<T>(), c, mask, d, portions);
    const std::string what = "trial " + std::to_string(trial) + ", " + base.what + ", estimates " + std::to_string(mask);
    ASSERT_EQ(base.status, 0) << what;
    EXPECT_EQ(check_all(base, d, mask, method, what), 0) << listed(d);
    for (int copy = 0; copy < copies; ++copy) {
      Scaled<T> scaled{&base.out, std::vector<int>(d.p), 0};
      DataSet e = d;
      std::string exponents = ", exponents";
      for (int64_t i = 0; i < d.p; ++i) {
        // Every value of the copy a normal number.
        double small = L::max(), large = 0;
        for (int64_t j = 0; j < d.n; ++j)
          if (d.value(i, j) != 0) {
            small = std::min(small, std::fabs(d.value(i, j)));
            large = std::max(large, std::fabs(d.value(i, j)));
          }
        const int from = large == 0 ? 0 : lowest - std::ilogb(small), to = large == 0 ? 0 : highest - std::ilogb(large);
        scaled.k[i] = from + pick(to - from + 1);
        for (int64_t j = 0; j < d.n; ++j) e.x[i * d.n + j] = std::ldexp(d.value(i, j), scaled.k[i]);
        exponents += " " + std::to_string(scaled.k[i]);
      }
      if (!d.w.empty()) {
        scaled.j = lowest + 2 + pick(highest - lowest - 3);
        for (double &w : e.w) w = std::ldexp(w, scaled.j);
        exponents += ", weights " + std::to_string(scaled.j);
      }
      const Run<T> run = run_calls<T>(exported<T>(), c, mask, e, portions);
      const std::string whatCopy = what + exponents;
      if (!as_the_totals_rule_asks(run, e, portions, mask, c.totals, whatCopy)) continue;
      const int bad = check_all(run, e, mask, method, whatCopy) + check_all(run, e, mask, method, whatCopy, scaled);
      if (bad) ADD_FAILURE() << whatCopy << ": data (by variable)" << listed(d);
    }
  }
}

TEST(BeyondRange, ScaledCopiesGiveTheScaledEstimates) {
  scaled_copies<double>(20270101, 400, 4);
  scaled_copies<float>(20270102, 400, 4);
}

}  // namespace
}  // namespace cvn::test::stats
