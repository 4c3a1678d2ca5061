// Long accumulations: counts stay exact past 2^24 in single precision, a
// constant stream keeps its mean and moments exactly, 2^25 observations
// fed in portions give the mean of the whole to float rounding, and long
// runs far from zero keep their variance to double rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stats_test.h"

namespace cvn::test::stats {
namespace {

constexpr uint64_t kMoments = QST_SS_EST_MEAN | QST_SS_EST_RAW_MOMENT_2 | QST_SS_EST_RAW_MOMENT_3 |
                              QST_SS_EST_RAW_MOMENT_4 | QST_SS_EST_CENTRAL_MOMENT_2 |
                              QST_SS_EST_CENTRAL_MOMENT_3 | QST_SS_EST_CENTRAL_MOMENT_4 |
                              QST_SS_EST_CENTRAL_SUM_2;

template <class T>
class LongRuns : public testing::Test {};
using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE(LongRuns, Precisions);

// 2^22 copies of 1.5 (a weighted and an unweighted stream, one call and
// eight portions, every method, one variable and two stored by
// observation): the mean is 1.5 and the raw moments the powers of 1.5,
// exactly; every central quantity is exactly 0.
TYPED_TEST(LongRuns, ConstantStreamStaysExact) {
  using T = TypeParam;
  const int64_t n = (int64_t)1 << 22;
  std::vector<T> x(2 * n, (T)1.5), w(n);
  for (int64_t j = 0; j < n; ++j) w[j] = (T)(0.5 + (j % 7) * 0.25);
  for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT, QST_SS_ALG_DIRECT_GIVEN_MEAN})
    for (int64_t p : {1, 2})
      for (bool weighted : {false, true})
        for (int64_t portions : {1, 8}) {
          const int64_t size = n / portions;
          const std::string what = "method " + std::to_string(method) + ", p " + std::to_string(p) +
                                   (weighted ? ", weighted, " : ", ") + std::to_string(portions) + " portions";
          Task<T> task(p, size, p == 1 ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION,
                       x.data(), weighted ? w.data() : nullptr);
          std::vector<T> m[7], cs2(p);
          for (int k = 0; k < 7; ++k) m[k].assign(p, (T)(k == 0 ? 1.5 : -1));  // the given mean
          T totals[2] = {0, 0};
          if constexpr (sizeof(T) == 8)
            __qstdSSEditMoments(task, m[0].data(), m[1].data(), m[2].data(), m[3].data(), m[4].data(),
                                m[5].data(), m[6].data());
          else
            __qstsSSEditMoments(task, m[0].data(), m[1].data(), m[2].data(), m[3].data(), m[4].data(),
                                m[5].data(), m[6].data());
          task.edit(QST_SS_PARAM_CENTRAL_SUM_2, cs2.data());
          task.edit(QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
          for (int64_t k = 0; k < portions; ++k) {
            task.edit(QST_SS_PARAM_DATA, x.data() + k * size * p);
            if (weighted) task.edit(QST_SS_PARAM_WEIGHTS, w.data() + k * size);
            ASSERT_EQ(Routines<T>::basic(task, kMoments, method, cvn_core_thread_services()), 0) << what;
          }
          for (int64_t i = 0; i < p; ++i) {
            EXPECT_EQ(m[0][i], (T)1.5) << what;
            EXPECT_EQ(m[1][i], (T)(1.5 * 1.5)) << what;
            EXPECT_EQ(m[2][i], (T)(1.5 * 1.5 * 1.5)) << what;
            EXPECT_EQ(m[3][i], (T)(1.5 * 1.5 * 1.5 * 1.5)) << what;
            EXPECT_EQ(m[4][i], 0) << what;
            EXPECT_EQ(m[5][i], 0) << what;
            EXPECT_EQ(m[6][i], 0) << what;
            EXPECT_EQ(cs2[i], 0) << what;
          }
          if (!weighted) {
            EXPECT_EQ(totals[0], (T)n) << what;
          }
        }
}

// 2^24 zeros then 3 * 2^23 ones in one single-precision call: the count
// keeps growing past 2^24, so the mean is 0.6 (a count stuck at 2^24 would
// take the mean close to 1).
TEST(LongRuns, CountsPast2To24) {
  const int64_t zeros = (int64_t)1 << 24, n = zeros + 3 * ((int64_t)1 << 23);
  std::vector<float> x(n, 0.0f);
  std::fill(x.begin() + zeros, x.end(), 1.0f);
  for (int64_t threads : {1, 4}) {
    Task<float> task(1, n, QST_SS_LAYOUT_BY_VARIABLE, x.data());
    float mean = 0, c2 = 0, r2 = 0;
    __qstsSSEditMoments(task, &mean, &r2, nullptr, nullptr, &c2, nullptr, nullptr);
    cvn_core_set_max_threads(threads);
    ASSERT_EQ(_qstsSSBasic(task, QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2, QST_SS_ALG_ONE_PASS,
                           cvn_core_thread_services()),
              0);
    cvn_core_set_max_threads(0);
    const double expected = 0.6;
    EXPECT_FLOAT_EQ(mean, (float)expected) << threads;
    EXPECT_NEAR(c2, (float)(expected * (1 - expected) * n / (n - 1)), 1e-7) << threads;
  }
}

// 2^24 float observations of 1, then 100,000 portions of one observation
// of 3: the task carries the count in double, so the total weight, the mean
// and the variance are those of all 16,877,216 observations (exact
// rationals), to float's rounding.  (With the count carried in the float
// total it stayed 16777216, the mean 1.0119209 for 1.0118503, the variance
// 0.0237141 for 0.0235602.)
TEST(LongRuns, FloatCountsBeyond2To24InPortions) {
  const int64_t ones = (int64_t)1 << 24, threes = 100000;
  std::vector<float> x(ones, 1.0f);
  Task<float> task(1, ones, QST_SS_LAYOUT_BY_VARIABLE, x.data());
  float mean = 0, raw2 = 0, c2 = 0, totals[2] = {0, 0};
  __qstsSSEditMoments(task, &mean, &raw2, nullptr, nullptr, &c2, nullptr, nullptr);
  task.edit(QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
  const uint64_t mask = QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2;
  ASSERT_EQ(_qstsSSBasic(task, mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()), 0);
  float three = 3;
  task.set_n(1);
  task.edit(QST_SS_PARAM_DATA, &three);
  cvn_core_set_max_threads(1);  // many small calls: no thread count to look up each time
  for (int64_t k = 0; k < threes; ++k)
    ASSERT_EQ(_qstsSSBasic(task, mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()), 0) << k;
  cvn_core_set_max_threads(0);
  // n = ones + threes; mean (ones + 3 threes) / n; the sum of squares about
  // it ones threes (3 - 1)^2 / n.
  const long double n = (long double)(ones + threes), m = (ones + 3.0L * threes) / n;
  const long double variance = (long double)ones * threes * 4 / n / (n - 1);
  EXPECT_EQ(totals[0], (float)n);
  EXPECT_EQ(totals[1], (float)n);
  EXPECT_LE(std::fabs(mean - m), 0x1p-23L * m) << mean;
  EXPECT_LE(std::fabs(c2 - variance), 0x1p-21L * variance) << c2;
}

// 2^25 observations of two variables in 32 portions of 2^20, single
// precision, against a long-double mean of the whole.  The task carries the
// accumulation from call to call as one call holds it: the result is
// within a few ulps (a mean computed in float arithmetic drifts by about
// 1e-3 after 2^20 observations).
TEST(LongRuns, PortionsOf2To25Observations) {
  const int64_t portion = (int64_t)1 << 20, portions = 32, p = 2;
  std::vector<float> x(p * portion);
  Random r(41);
  long double sum[2] = {0, 0}, sum2[2] = {0, 0};
  float mean[2], c2[2], totals[2] = {0, 0};
  Task<float> task(p, portion, QST_SS_LAYOUT_BY_VARIABLE, x.data());
  __qstsSSEditMoments(task, mean, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  task.edit(QST_SS_PARAM_CENTRAL_MOMENT_2, c2);
  std::vector<float> raw2(p);
  task.edit(QST_SS_PARAM_RAW_MOMENT_2, raw2.data());
  task.edit(QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
  for (int64_t k = 0; k < portions; ++k) {
    for (int64_t j = 0; j < portion; ++j) {
      // A slow drift and noise around 1.5, and a variable around 1000.
      const float a = (float)(1.5 + 0.25 * (r.uniform() - 0.5) + 1e-3 * k);
      const float b = (float)(1000 + r.uniform());
      x[j] = a;
      x[portion + j] = b;
      sum[0] += a;
      sum2[0] += (long double)a * a;
      sum[1] += b;
      sum2[1] += (long double)b * b;
    }
    ASSERT_EQ(_qstsSSBasic(task, QST_SS_EST_MEAN | QST_SS_EST_CENTRAL_MOMENT_2, QST_SS_ALG_ONE_PASS,
                           cvn_core_thread_services()),
              0);
  }
  const long double N = (long double)portion * portions;
  EXPECT_EQ(totals[0], (float)N);
  for (int i = 0; i < p; ++i) {
    const long double m = sum[i] / N, var = (sum2[i] - N * m * m) / (N - 1);
    const float ulp = std::nextafter((float)m, INFINITY) - (float)m;
    EXPECT_LE(std::fabs(mean[i] - m), 4 * ulp) << i;
    EXPECT_NEAR(c2[i], var, 1e-5 * var) << i;
  }
}


// The covariance of 2^21 float observations around 100 with a spread of
// about 1: the one-pass method, and the direct method, whose raw products
// are summed and re-centred in double, are both within a few float
// roundings of the long-double covariance, on one thread and on eight.
TEST(LongRuns, FloatCovarianceFarFromZero) {
  const int64_t p = 2, n = (int64_t)1 << 21;
  std::vector<float> x(p * n);
  Random r(77);
  long double sum[2] = {0, 0};
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < p; ++i) {
      x[i * n + j] = (float)(100 + (r.uniform() - 0.5) * (i + 1));
      sum[i] += x[i * n + j];
    }
  long double c[4] = {0, 0, 0, 0};
  for (int64_t j = 0; j < n; ++j)
    for (int64_t a = 0; a < p; ++a)
      for (int64_t b = 0; b < p; ++b)
        c[a * p + b] += (x[a * n + j] - sum[a] / n) * (x[b * n + j] - sum[b] / n) / (n - 1);
  for (int64_t method : {QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT})
    for (int64_t threads : {1, 8}) {
      Task<float> task(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data());
      float mean[2], cov[4];
      task.edit(QST_SS_PARAM_MEAN, mean);
      task.edit(QST_SS_PARAM_COVARIANCE, cov);
      task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
      cvn_core_set_max_threads(threads);
      ASSERT_EQ(_qstsSSBasic(task, QST_SS_EST_COVARIANCE, method, cvn_core_thread_services()), 0);
      cvn_core_set_max_threads(0);
      for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(cov[k], c[k], 5e-7 * std::sqrt(c[0] * c[3])) << method << " " << threads << " " << k;
    }
}

// 2,000,000 readings of two sensors far from zero, 3e6 + U(0, 1) and
// -4e5 + U(0, 1) + a part of the first, with weights from 0.5 to 1.5 and
// without, in both layouts, on one thread and on eight: the one-pass
// variances and covariance within 5e-13 of the long-double two-pass ones.
// Folded in one sequence the run once lost them to the rounding of its
// running mean carried from tile to tile (1.2e-11 unweighted, 2.3e-11
// weighted), and the merge of the threads' parts to the rounding of their
// means (1.4e-12).
TEST(LongRuns, VarianceOfReadingsFarFromZero) {
  const int64_t p = 2, n = 2000000;
  std::vector<double> x(p * n), xo(p * n), w(n);
  Random r(2024);
  for (int64_t j = 0; j < n; ++j) {
    const double a = 3e6 + r.uniform();
    x[j] = a;
    x[n + j] = -4e5 + r.uniform() + 0.5 * (a - 3e6);
    w[j] = 0.5 + r.uniform();
    for (int64_t i = 0; i < p; ++i) xo[j * p + i] = x[i * n + j];
  }
  for (bool weighted : {false, true}) {
    long double W = 0, W2 = 0, mean[2] = {0, 0}, C[4] = {0, 0, 0, 0};
    for (int64_t j = 0; j < n; ++j) {
      const long double v = weighted ? w[j] : 1;
      W += v;
      W2 += v * v;
      for (int64_t i = 0; i < p; ++i) mean[i] += v * x[i * n + j];
    }
    for (long double &m : mean) m /= W;
    for (int64_t j = 0; j < n; ++j)
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b < p; ++b)
          C[a * p + b] += (weighted ? w[j] : 1) * (x[a * n + j] - mean[a]) * (x[b * n + j] - mean[b]);
    for (long double &c : C) c /= W - W2 / W;
    for (bool byObs : {false, true})
      for (int64_t threads : {1, 8}) {
        Task<double> task(p, n, byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE,
                          byObs ? xo.data() : x.data(), weighted ? w.data() : nullptr);
        double m[2], r2[2], c2[2], cov[4];
        __qstdSSEditMoments(task, m, r2, nullptr, nullptr, c2, nullptr, nullptr);
        task.edit(QST_SS_PARAM_COVARIANCE, cov);
        task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
        const std::string what = std::string(weighted ? "weighted" : "unweighted") + (byObs ? ", by observation" : "") +
                                 ", threads " + std::to_string(threads);
        cvn_core_set_max_threads(threads);
        for (uint64_t mask : {uint64_t{QST_SS_EST_CENTRAL_MOMENT_2}, uint64_t{QST_SS_EST_COVARIANCE}}) {
          ASSERT_EQ(_qstdSSBasic(task, mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()), 0) << what;
          for (int64_t a = 0; a < p; ++a)
            for (int64_t b = 0; b < p; ++b) {
              if (mask == QST_SS_EST_CENTRAL_MOMENT_2 && a != b) continue;
              const double got = mask == QST_SS_EST_COVARIANCE ? cov[a * p + b] : c2[a];
              EXPECT_LE(std::fabs(got - C[a * p + b]), 5e-13L * std::sqrt(C[a * p + a] * C[b * p + b]))
                  << what << ", estimates " << mask << ", entry " << a << " " << b << ": " << got << ", two-pass "
                  << (double)C[a * p + b];
            }
        }
        cvn_core_set_max_threads(0);
      }
  }
}

}  // namespace
}  // namespace cvn::test::stats
