// Data far from zero, where the raw moments nearly cancel: constant data
// have central moments and covariances of exactly 0 by every method, also
// beside data that vary, and the direct method, which forms them from the
// raw moments, never reports a negative variance.
#include "exact_estimates.h"

namespace cvn::test::stats {
namespace {

constexpr uint64_t kCentral = QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2 |
                              QST_SS_EST_CENTRAL_MOMENT_3 | QST_SS_EST_CENTRAL_MOMENT_4 |
                              QST_SS_EST_CENTRAL_SUM_2 | QST_SS_EST_CENTRAL_SUM_3 |
                              QST_SS_EST_CENTRAL_SUM_4 | QST_SS_EST_VARIATION;

constexpr int64_t kMethods[] = {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT,
                                QST_SS_ALG_DIRECT_GIVEN_MEAN};

// Constants whose powers are mostly not representable, so that the raw
// moments are rounded and the direct method's differences of them must
// cancel to the bit (only 0.75 and 4097 have exact powers in double).
const std::vector<double> kConstants = {1e7, 4097, 3.3, 123456.789, -0.1, 10000000.2, 0.75, -3.3e-3};

// 1001 observations, variable i holding kConstants[i] in each.  Weighted:
// weights vary, the first three of them zero.  Long-lived, as the oracle's
// references are remembered by data set.
const DataSet &constant_data(bool weighted) {
  static const auto make = [](bool w) {
    DataSet d;
    d.p = (int64_t)kConstants.size();
    d.n = 1001;
    for (double v : kConstants) d.x.insert(d.x.end(), d.n, v);
    if (w)
      for (int64_t j = 0; j < d.n; ++j) d.w.push_back(j < 3 ? 0.0 : 0.25 + 0.25 * (double)(j % 7));
    return d;
  };
  static const DataSet unweighted = make(false), withWeights = make(true);
  return weighted ? withWeights : unweighted;
}

template <class T>
void constant_data_have_no_spread() {
  for (bool weighted : {false, true}) {
    const DataSet &d = constant_data(weighted);
    for (int64_t method : kMethods)
      for (bool byObs : {false, true})
        for (int64_t threads : {1, 8})
          for (const std::vector<int64_t> &portions :
               {std::vector<int64_t>{1001}, std::vector<int64_t>{400, 1, 600}})
            // A covariance takes the power-sum methods through their
            // products, chunk by chunk.
            for (uint64_t matrix : {uint64_t{0}, uint64_t{QST_SS_EST_COVARIANCE}}) {
              Case c;
              c.method = method;
              c.byObs = byObs;
              c.weighted = weighted;
              c.threads = threads;
              c.givenOffset = 0;  // the given mean is the constant itself
              const Run<T> run = run_calls<T>(exported<T>(), c, kCentral | matrix, d, portions);
              const std::string what = run.what + (matrix ? "/with covariance" : "");
              ASSERT_EQ(run.status, 0) << what;
              for (int64_t i = 0; i < d.p; ++i) {
                const T x = (T)kConstants[i];
                EXPECT_EQ(run.out.moment[0][i], x) << what << ", " << x;
                for (int k = 4; k < 7; ++k) {
                  EXPECT_EQ(run.out.moment[k][i], 0) << what << ", " << x << ", central moment " << k - 2;
                  EXPECT_EQ(run.out.sum[k][i], 0) << what << ", " << x << ", central sum " << k - 2;
                }
                EXPECT_EQ(run.out.variation[i], 0) << what << ", " << x;
                // Every entry of the covariance of constant variables,
                // by every method, as their central moments are.
                for (int64_t b = 0; matrix && b < d.p; ++b) {
                  EXPECT_EQ(run.out.covariance[i * d.p + b], 0) << what << ", " << x << ", variable " << b;
                }
              }
            }
  }
}

TEST(FarFromZero, ConstantDataHaveNoSpreadByAnyMethod) {
  constant_data_have_no_spread<double>();
  constant_data_have_no_spread<float>();
}

// A constant variable beside one that varies, by the one-pass and the direct
// method, weighted and not, in both layouts, in one call and in portions:
// its row and column of the covariance and cross-product matrices are
// exactly 0, as its central moments are (the direct method's products less
// W m m^T used to leave 1.7e-18 for five values of 0.1, 4.7e-4 for a
// hundred of 1000000.1), its variance on the diagonal agrees, and its
// correlations with the others are 0/0: NaN, the correlation diagonal its
// variance, 0.
template <class T>
void constant_beside_varying() {
  const std::vector<double> tenths(5, 0.1), far(100, 1000000.1);
  std::vector<double> varying(100), weights(100);
  for (int j = 0; j < 100; ++j) {
    varying[j] = std::sin(0.7 * j) * 3;
    weights[j] = 0.5 + 0.25 * (j % 7);
  }
  struct Row {
    const char *name;
    DataSet data;
    int64_t constant;  // which variable is
  };
  const std::vector<Row> rows = {
      {"five values of 0.1", data_of({tenths, {1, 2, 4, 3, 7}}), 0},
      {"a hundred of 1000000.1", data_of({far, varying}), 0},
      {"the same weighted", data_of({varying, far}, weights), 1},
  };
  const uint64_t mask = QST_SS_EST_CENTRAL_MOMENT_2 | kMatrixEstimates;
  for (const Row &row : rows)
    for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
      for (bool byObs : {false, true})
        for (const std::vector<int64_t> &portions : {std::vector<int64_t>{row.data.n}, std::vector<int64_t>{2, row.data.n - 2}}) {
          const Case c = case_of({method, byObs, !row.data.w.empty()}, 1);
          const Run<T> run = run_calls<T>(exported<T>(), c, mask, row.data, portions);
          const std::string what = std::string(row.name) + ", " + run.what;
          ASSERT_EQ(run.status, 0) << what;
          const int64_t p = row.data.p, i = row.constant;
          EXPECT_EQ(run.out.moment[4][i], 0) << what;
          for (int64_t b = 0; b < p; ++b) {
            EXPECT_EQ(run.out.covariance[i * p + b], 0) << what << ", covariance with " << b;
            EXPECT_EQ(run.out.covariance[b * p + i], 0) << what << ", covariance with " << b;
            EXPECT_EQ(run.out.crossProduct[i * p + b], 0) << what << ", cross-product with " << b;
            EXPECT_EQ(run.out.crossProduct[b * p + i], 0) << what << ", cross-product with " << b;
            if (b == i) {
              EXPECT_EQ(run.out.correlation[i * p + i], 0) << what;
            } else {
              EXPECT_TRUE(std::isnan(run.out.correlation[i * p + b])) << what << ", correlation with " << b;
              EXPECT_TRUE(std::isnan(run.out.correlation[b * p + i])) << what << ", correlation with " << b;
            }
          }
        }
}

TEST(FarFromZero, AConstantVariableBesideAVaryingOneHasNoSpread) {
  constant_beside_varying<double>();
  constant_beside_varying<float>();
}

// NIST's NumAcc4: 10000000.2, then 500 pairs 10000000.1 and 10000000.3
// (1001 values; certified mean 10000000.2, standard deviation 0.1).  The
// raw second moment is 1e14 and the variance 0.01: the direct method's
// r2 - m^2 keeps no digit of it in double, but must neither go below zero
// nor beyond the size of its rounding; the other methods keep most digits.
// In float the readings are all 1e7, so every method gives exactly 0.
const DataSet &numacc4_data() {
  static const DataSet d = [] {
    DataSet z;
    z.p = 1;
    z.n = 1001;
    z.x.push_back(10000000.2);
    for (int k = 0; k < 500; ++k) {
      z.x.push_back(10000000.1);
      z.x.push_back(10000000.3);
    }
    return z;
  }();
  return d;
}

template <class T>
void numacc4() {
  const DataSet &d = numacc4_data();
  // The variance of the readings as T rounds them, two-pass in long double.
  ld mean = 0, var = 0, r2 = 0;
  for (double v : d.x) mean += (ld)(T)v;
  mean /= d.n;
  for (double v : d.x) {
    var += ((ld)(T)v - mean) * ((ld)(T)v - mean);
    r2 += (ld)(T)v * (ld)(T)v;
  }
  var /= d.n - 1;
  r2 /= d.n;
  // The direct method: within a few roundings of r2 (times n / (n - 1)).
  const ld eps = std::numeric_limits<T>::epsilon();
  for (int64_t method : kMethods) {
    const ld bound = method == QST_SS_ALG_DIRECT ? 8 * eps * r2 : 1e-8L * var + 1e-30L;
    for (int64_t threads : {1, 8})
      for (const std::vector<int64_t> &portions :
           {std::vector<int64_t>{1001}, std::vector<int64_t>{501, 500}})
        for (uint64_t matrix : {uint64_t{0}, uint64_t{QST_SS_EST_COVARIANCE}}) {
          Case c;
          c.method = method;
          c.threads = threads;
          c.givenOffset = 0;
          const uint64_t mask = kCentral | QST_SS_EST_SKEWNESS | QST_SS_EST_KURTOSIS | matrix;
          const Run<T> run = run_calls<T>(exported<T>(), c, mask, d, portions);
          const std::string what = run.what + (matrix ? "/with covariance" : "");
          ASSERT_EQ(run.status, 0) << what;
          std::vector<std::pair<const char *, T>> variances = {
              {"central moment 2", run.out.moment[4][0]},
              {"central sum 2 / (n - 1)", run.out.sum[4][0] / (T)(d.n - 1)}};
          // The given-mean matrix is the products less W g g^T, whatever g.
          if (matrix && method != QST_SS_ALG_DIRECT_GIVEN_MEAN)
            variances.push_back({"covariance", run.out.covariance[0]});
          for (const auto &[name, v] : variances) {
            EXPECT_GE(v, 0) << what << ": " << name;
            EXPECT_LE(std::fabs(v - var), bound)
                << what << ": " << name << " " << v << ", expected " << (double)var;
          }
          // Nothing downstream turns NaN; skewness and kurtosis stay finite
          // while there is a spread (0 / 0 without one, as for constant data).
          const T c2 = run.out.moment[4][0];
          EXPECT_FALSE(std::isnan(run.out.variation[0])) << what;
          if (c2 > 0) {
            EXPECT_TRUE(std::isfinite(run.out.skewness[0])) << what;
            EXPECT_TRUE(std::isfinite(run.out.kurtosis[0])) << what;
          }
        }
  }
}

TEST(FarFromZero, NumAcc4VarianceIsNeverNegative) {
  numacc4<double>();
  numacc4<float>();
}

// What the direct method loses far from zero, by the order of the moment:
// 10^4 readings of mu + N(0, 1) in double, mu = 10^2, 10^3, 10^4, and of
// 2000 + 0.58 N(0, 1).  A central moment of order k is a difference of raw
// moments of size |mu|^k, so that about k log10(|mu| / deviation) of its
// digits go: its error against its own size, deviation^k, is
// 2^-53 (|mu| / deviation)^k to within a factor of 10^2 either way (the
// measured factors lie between 10^-1.9 and 10^0.2); the one-pass method
// loses none of them (within 10 units of 2^-53).  At 10^4 the fourth
// moment has no digit left, and the kurtosis with it, where the one-pass
// one is right to 1e-13.  (Against two-pass moments in __float128.)
TEST(FarFromZero, DirectMomentsLoseDigitsByTheirOrder) {
  using q = __float128;
  struct Row {
    double mu, deviation;
  };
  const int64_t n = 10000;
  for (const Row &row : {Row{1e2, 1}, Row{1e3, 1}, Row{1e4, 1}, Row{2000, 0.58}}) {
    Random r(20269);
    std::vector<double> x(n);
    for (double &v : x) v = row.mu + row.deviation * r.normal();
    q sum = 0, central[5] = {};
    for (double v : x) sum += v;
    const q mean = sum / n;
    for (double v : x) {
      q power = (q)v - mean, d = power;
      for (int k = 2; k <= 4; ++k) central[k] += power *= d;
    }
    const q variance = central[2] / (n - 1), m3 = central[3] / n, m4 = central[4] / n;
    const q exact[5] = {0, 0, variance, m3, m4}, size[5] = {0, 0, variance, (q)std::pow((double)variance, 1.5), m4};
    const double kurtosis = (double)(m4 / (variance * variance) - 3);
    const DataSet d = data_of({x});
    for (int64_t method : {QST_SS_ALG_DIRECT, QST_SS_ALG_ONE_PASS}) {
      const uint64_t mask = QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_CENTRAL_MOMENT_3 | QST_SS_EST_CENTRAL_MOMENT_4 |
                            QST_SS_EST_KURTOSIS;
      const auto run = run_calls<double>(exported<double>(), case_of({method, false, false}, 1), mask, d, {n});
      ASSERT_EQ(run.status, 0) << run.what;
      for (int k = 2; k <= 4; ++k) {
        const q error = (q)run.out.moment[k + 2][0] - exact[k];
        const double units = (double)((error < 0 ? -error : error) / size[k]) / 0x1p-53;
        const std::string what = run.what + ", mean " + std::to_string(row.mu) + ", central moment " + std::to_string(k);
        if (method == QST_SS_ALG_ONE_PASS) {
          EXPECT_LE(units, 10) << what;
          continue;
        }
        EXPECT_NEAR(std::log10(units), k * std::log10(row.mu / row.deviation), 2) << what;
      }
      const double got = run.out.kurtosis[0];
      if (method == QST_SS_ALG_ONE_PASS) {
        EXPECT_NEAR(got, kurtosis, 1e-13 * (kurtosis + 3)) << run.what;
      } else if (row.mu == 1e4) {
        EXPECT_GT(std::fabs(got - kurtosis), 0.1) << run.what << ": kurtosis " << got;
      }
    }
  }
}

// A variance that the direct method cancels to 0 has no spread to correlate:
// x = 1e9 + j / 10 (variance 0.06, nineteen digits below the raw moments')
// beside y = (-1)^j 100 j, j = 0 .. 7, gives the covariance 0 and the
// correlation NaN (0/0) for the pair, in both layouts (the one-pass
// method: about -20 and -0.1839, right to the rounding of its type).
template <class T>
void cancelled_variance() {
  std::vector<double> x, y;
  for (int j = 0; j < 8; ++j) {
    x.push_back((double)(T)(1e9 + 0.1 * j));
    y.push_back((j % 2 ? -100.0 : 100.0) * j);
  }
  const DataSet d = data_of({x, y});
  const Reference exact = exact_reference<T>(d);
  for (int64_t method : {QST_SS_ALG_DIRECT, QST_SS_ALG_ONE_PASS})
    for (bool byObs : {false, true}) {
      const uint64_t mask = QST_SS_EST_COVARIANCE | QST_SS_EST_CORRELATION;
      const Run<T> run = run_calls<T>(exported<T>(), case_of({method, byObs, false}, 1), mask, d, {8});
      ASSERT_EQ(run.status, 0) << run.what;
      const T cov = run.out.covariance[1], cor = run.out.correlation[1];
      if (method == QST_SS_ALG_DIRECT) {
        EXPECT_EQ(run.out.covariance[0], 0) << run.what;
        EXPECT_EQ(cov, 0) << run.what;
        EXPECT_TRUE(std::isnan(cor)) << run.what << ": correlation " << cor;
        continue;
      }
      const double tolerance = 8 * std::numeric_limits<T>::epsilon();
      EXPECT_NEAR(cov, (double)exact.covariance(0, 1), tolerance * std::fabs((double)exact.covariance(0, 1))) << run.what;
      EXPECT_NEAR(cor, (double)exact.correlation(0, 1), tolerance) << run.what;
    }
}

TEST(FarFromZero, ADirectVarianceCancelledToZeroLeavesNoCovariance) { cancelled_variance<double>(); }

}  // namespace
}  // namespace cvn::test::stats
