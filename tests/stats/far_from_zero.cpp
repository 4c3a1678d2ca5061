// Data far from zero, where the raw moments nearly cancel: constant data
// have central moments of exactly 0 by every method, and the direct method,
// which forms them from the raw moments, never reports a negative variance.
#include "basic_oracle.h"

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
                // The power-sum methods' products less W m m^T are not
                // exact; the direct method's never fall below 0.
                const T variance = run.out.covariance[i * (d.p + 1)];
                if (matrix && method == QST_SS_ALG_ONE_PASS) {
                  EXPECT_EQ(variance, 0) << what << ", " << x;
                }
                if (matrix && method == QST_SS_ALG_DIRECT) {
                  EXPECT_GE(variance, 0) << what << ", " << x;
                }
              }
            }
  }
}

TEST(FarFromZero, ConstantDataHaveNoSpreadByAnyMethod) {
  constant_data_have_no_spread<double>();
  constant_data_have_no_spread<float>();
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

}  // namespace
}  // namespace cvn::test::stats
