// The basic estimates through the exported _qstdSSBasic/_qstsSSBasic,
// checked against long-double two-pass computations for every method, data
// layout and weighting.
#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

class BasicOracle : public testing::TestWithParam<OracleParam> {};

TEST_P(BasicOracle, EachEstimateAlone) {
  EXPECT_EQ(estimates_one_by_one<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(estimates_one_by_one<float>(exported<float>(), GetParam()), 0);
}

TEST_P(BasicOracle, AllEstimatesFedInPortions) {
  EXPECT_EQ(estimates_in_portions<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(estimates_in_portions<float>(exported<float>(), GetParam()), 0);
}

TEST_P(BasicOracle, CovarianceAndCrossProductInEveryLayout) {
  EXPECT_EQ(matrices_in_every_layout<double>(exported<double>(), GetParam(), false), 0);
  EXPECT_EQ(matrices_in_every_layout<float>(exported<float>(), GetParam(), false), 0);
}

TEST_P(BasicOracle, CorrelationInEveryLayout) {
  EXPECT_EQ(matrices_in_every_layout<double>(exported<double>(), GetParam(), true), 0);
  EXPECT_EQ(matrices_in_every_layout<float>(exported<float>(), GetParam(), true), 0);
}

TEST_P(BasicOracle, ManyVariables) {
  EXPECT_EQ(many_variables<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(many_variables<float>(exported<float>(), GetParam()), 0);
}

TEST_P(BasicOracle, FewVariables) {
  EXPECT_EQ(few_variables<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(few_variables<float>(exported<float>(), GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, BasicOracle, testing::ValuesIn(oracle_params()),
                         oracle_param_name);

// The kernels with cross-products are the one-pass method's.
TEST(BasicOracleOnePass, MoreVariablesThanTheKernelsKeepInDouble) {
  for (const OracleParam &q : oracle_params())
    if (q.method == QST_SS_ALG_ONE_PASS) {
      EXPECT_EQ(very_many_variables<double>(exported<double>(), q), 0) << to_string(q);
      EXPECT_EQ(very_many_variables<float>(exported<float>(), q), 0) << to_string(q);
    }
}

// Matrices of many variables, a few of them far from zero beside the
// others near it, against the exact values of the data as stored
// (__float128): the mean, the central moment 2 and the covariance of each
// call, in one call and in portions, on one to eight threads.  The
// variables' count picks the matrix kernels' path: the accumulators in
// double for the call (up to 256 variables; float matrices summed on the
// stack up to 64), through the result arrays tile by tile (300), and one
// observation at a time (from about 500 weighted variables in AVX2 and
// 1,000 in either build, and 3,000 in both).  Each entry is held to 1e-13
// in double and eight units of 2^-24 in float of sqrt(C_aa C_bb) over the
// divisor (C the exact sums of products of deviations), each mean to four
// units of the last place of the weighted mean of |x|.  Before, the
// one-at-a-time fold rounded each mean to the type from observation to
// observation and a float matrix of more than 64 variables was rounded to
// float once a tile or an observation: a variable near 1.7e9 beside 999
// near zero had its variance off by 3.6e-5, a float one 30 units.
using q = __float128;

struct WideCase {
  int64_t p, n;
  bool byObs;
  int weights;                     // 0: none; 1: in [0.25, 2); 2: integers (int)(12 + 3.5 N(0, 1)), some 0
  std::vector<int64_t> portions;   // sizes in turn, the last what is left; empty: one call; {-1}: random
  int threads;
  bool floatOnly = false;  // long enough for the roundings of a float matrix to show
};

template <class T>
int wide_case(const WideCase &c, uint64_t seed) {
  const int64_t p = c.p, n = c.n;
  Random r(seed);
  // Far variables: 0, the last and every p/4th, at offsets in turn.
  const double offsets[3] = {sizeof(T) == 8 ? 1e6 : 1e3, sizeof(T) == 8 ? 1e9 : 1e4, sizeof(T) == 8 ? 1e12 : 1e6};
  std::vector<int64_t> far;
  for (int64_t i = 0; i < p; i += std::max<int64_t>(1, p / 4)) far.push_back(i);
  if (far.back() != p - 1) far.push_back(p - 1);
  std::vector<double> offset(p, 0.0);
  for (size_t k = 0; k < far.size(); ++k) offset[far[k]] = offsets[k % 3];
  std::vector<T> x(p * n), w(c.weights ? n : 0);  // x by variable: observation j of variable i at i * n + j
  for (int64_t j = 0; j < n; ++j) {
    const double common = r.normal();
    for (int64_t i = 0; i < p; ++i)
      x[i * n + j] = (T)(offset[i] + std::sin((double)(i + 1) * (j + 1)) + 0.5 * common + 0.1 * r.normal());
    if (c.weights == 1) w[j] = (T)(0.25 + 1.75 * r.uniform());
    if (c.weights == 2) w[j] = (T)std::max(0.0, std::floor(12 + 3.5 * r.normal()));
  }
  if (c.weights == 2) w[0] = w[n / 2] = 0;  // (the first observation too: its value starts nothing)

  // The exact values of the data as stored.
  q W = 0, W2 = 0;
  for (int64_t j = 0; j < n; ++j) {
    const q v = c.weights ? (q)w[j] : 1;
    W += v, W2 += v * v;
  }
  const q divisor = W - W2 / W;
  std::vector<q> mean(p), dev(p * n), C(p);
  std::vector<long double> absMean(p);
  for (int64_t i = 0; i < p; ++i) {
    q S = 0, A = 0;
    for (int64_t j = 0; j < n; ++j) {
      const q v = c.weights ? (q)w[j] : 1;
      S += v * (q)x[i * n + j];
      A += (v < 0 ? -v : v) * (x[i * n + j] < 0 ? -(q)x[i * n + j] : (q)x[i * n + j]);
    }
    mean[i] = S / W;
    absMean[i] = (long double)(A / W);
    for (int64_t j = 0; j < n; ++j) dev[i * n + j] = (q)x[i * n + j] - mean[i];
  }
  auto cross = [&](int64_t a, int64_t b) {
    q S = 0;
    for (int64_t j = 0; j < n; ++j) S += (c.weights ? (q)w[j] : 1) * dev[a * n + j] * dev[b * n + j];
    return S;
  };
  for (int64_t i = 0; i < p; ++i) C[i] = cross(i, i);

  // The call or the portions.
  std::vector<int64_t> sizes;
  if (c.portions.empty()) {
    sizes = {n};
  } else {
    for (int64_t left = n, k = 0; left > 0; ++k) {
      const int64_t want = c.portions[0] < 0 ? 1 + (int64_t)(r.next() % 40) : c.portions[k % c.portions.size()];
      sizes.push_back(std::min(want, left));
      left -= sizes.back();
    }
  }
  std::vector<T> m(p), r2(p), c2(p), cov(p * p), totals(2, T(0));
  std::vector<std::vector<T>> data(sizes.size());
  const int64_t layout = c.byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
  for (size_t k = 0, first = 0; k < sizes.size(); first += sizes[k], ++k) {
    data[k].resize(p * sizes[k]);
    for (int64_t i = 0; i < p; ++i)
      for (int64_t j = 0; j < sizes[k]; ++j)
        data[k][c.byObs ? j * p + i : i * sizes[k] + j] = x[i * n + first + j];
  }
  Task<T> task(p, sizes[0], layout, data[0].data(), c.weights ? w.data() : nullptr);
  task.edit(QST_SS_PARAM_MEAN, m.data());
  task.edit(QST_SS_PARAM_RAW_MOMENT_2, r2.data());
  task.edit(QST_SS_PARAM_CENTRAL_MOMENT_2, c2.data());
  task.edit(QST_SS_PARAM_COVARIANCE, cov.data());
  task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
  if (sizes.size() > 1) task.edit(QST_SS_PARAM_SUM_OF_WEIGHTS, totals.data());
  cvn_core_set_max_threads(c.threads);
  int32_t status = 0;
  for (size_t k = 0, first = 0; k < sizes.size() && status == 0; first += sizes[k], ++k) {
    task.set_n(sizes[k]);
    task.edit(QST_SS_PARAM_DATA, data[k].data());
    if (c.weights) task.edit(QST_SS_PARAM_WEIGHTS, w.data() + first);
    status = Routines<T>::basic(task, QST_SS_EST_MEAN | QST_SS_EST_RAW_MOMENT_2 | QST_SS_EST_CENTRAL_MOMENT_2 |
                                          QST_SS_EST_COVARIANCE,
                                QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
  }
  cvn_core_set_max_threads(0);
  const std::string what = std::string(sizeof(T) == 8 ? "double" : "float") + ", " + std::to_string(p) +
                           " variables of " + std::to_string(n) + (c.byObs ? " by observation" : " by variable") +
                           (c.weights == 0 ? "" : c.weights == 1 ? ", weighted" : ", integer weights") + ", " +
                           std::to_string(sizes.size()) + " calls, " + std::to_string(c.threads) + " threads";
  if (status != 0) {
    ADD_FAILURE() << what << ": status " << status;
    return 1;
  }

  const long double unit = sizeof(T) == 8 ? 0x1p-53L : 0x1p-24L;
  const long double tolerance = sizeof(T) == 8 ? 1e-13L : 8 * unit;
  int bad = 0;
  auto check = [&](const char *name, int64_t a, int64_t b, T got, q exact, long double size, long double tol) {
    const long double err = std::fabs((long double)((q)got - exact));
    if (err <= tol * size) return;
    if (++bad <= 5)
      ADD_FAILURE() << what << ": " << name << "(" << a << ", " << b << ") = " << (double)got << ", exact "
                    << (double)exact << " (" << (double)(err / size) << " of " << (double)size << ")";
  };
  auto spread = [&](int64_t a, int64_t b) { return std::sqrt((long double)C[a] * (long double)C[b]) / (long double)divisor; };
  auto entry = [&](int64_t a, int64_t b) {
    const q exact = cross(a, b) / divisor;
    check("covariance", a, b, cov[a * p + b], exact, spread(a, b), tolerance);
    check("covariance", b, a, cov[b * p + a], exact, spread(a, b), tolerance);
  };
  for (int64_t i = 0; i < p; ++i) {
    check("mean", i, i, m[i], mean[i], absMean[i], 4 * unit);
    check("central moment 2", i, i, c2[i], C[i] / divisor, spread(i, i), tolerance);
    check("covariance", i, i, cov[i * p + i], C[i] / divisor, spread(i, i), tolerance);
  }
  // The rows and columns of the far variables, and entries at random.
  for (int64_t a : far)
    for (int64_t b = 0; b < p; ++b)
      if (b != a) entry(a, b);
  for (int k = 0; k < 200 && p > 1; ++k) entry((int64_t)(r.next() % p), (int64_t)(r.next() % p));
  if (bad > 5) ADD_FAILURE() << what << ": " << bad << " entries off in all";
  return bad;
}

TEST(BasicOracleOnePass, MatricesOfManyVariablesFarFromZeroKeepTheDigitsOfFew) {
  const std::vector<WideCase> cases = {
      {1, 2003, false, 0, {}, 1},       {1, 700, true, 2, {1, 17, 600}, 1},
      {3, 1000, true, 1, {1, 17, 600}, 2}, {3, 1000, false, 2, {-1}, 3},
      {100, 400, false, 1, {}, 8},      {100, 400, true, 0, {17}, 1},
      {300, 200, true, 2, {}, 3},       {300, 200, false, 1, {1, 17}, 1},
      {1000, 128, false, 0, {}, 8},     {1100, 64, true, 1, {-1}, 2},
      {1100, 48, false, 2, {1, 17}, 1}, {3000, 40, false, 0, {}, 2},
      {3000, 36, true, 1, {}, 1},
      {100, 8000, true, 2, {}, 1, true},  {600, 1000, false, 1, {}, 1, true},
      {1100, 300, true, 2, {}, 3, true},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    if (!cases[k].floatOnly) {
      EXPECT_EQ(wide_case<double>(cases[k], 11 + k), 0);
    }
    EXPECT_EQ(wide_case<float>(cases[k], 11 + k), 0);
  }
}

// Weighted configurations only.
class ZeroWeights : public testing::TestWithParam<OracleParam> {};

TEST_P(ZeroWeights, BlocksOfZeroWeightAddNothing) {
  EXPECT_EQ(zero_weight_blocks<double>(exported<double>(), GetParam()), 0);
  EXPECT_EQ(zero_weight_blocks<float>(exported<float>(), GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Methods, ZeroWeights, testing::ValuesIn(oracle_params(true)),
                         oracle_param_name);

}  // namespace
}  // namespace cvn::test::stats
