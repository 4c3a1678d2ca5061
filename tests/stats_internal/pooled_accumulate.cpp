// One group's totals, exact mean and scatter: the start at the first
// positive weight, members of weight 0 and of other groups passed over
// wherever they stand, an empty group all zeros, chunks of any length giving
// the same results, and the survey of the members' magnitudes and
// constancy, which the members left out do not enter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "stats/pooled/accumulate.h"

namespace cvn::test::stats {
namespace {

template <class T, int64_t p>
void one_group() {
  // Group 1 holds observations 1, 3, 4, 6, 7 with weights -8, 2, 0, 3, 0.5:
  // the first comes before any positive weight and the third has weight 0,
  // so 3, 6 and 7 are the members; the first holds -40 and a NaN, the third
  // a fill value, and neither may show.  Observations of group 0 lie
  // between.  Variable 1 is 2.5 in every member.
  const int64_t n = 8;
  std::vector<T> x(n * p);
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < p; ++j) x[i * p + j] = (T)((i * 7 + j * 3) % 5 + 0.25 * j);
  x[1 * p + 0] = x[1 * p + p - 1] = -40;
  x[1 * p + 1] = std::numeric_limits<T>::quiet_NaN();
  for (int64_t j = 0; j < p; ++j) x[4 * p + j] = (T)9.96921e36;
  for (int64_t i : {3, 6, 7}) x[i * p + 1] = (T)2.5;
  const std::vector<T> w = {5, -8, 4, 2, 0, 9, 3, 0.5};
  const std::vector<int64_t> groups = {0, 1, 0, 1, 1, 0, 1, 1};
  const int64_t used[] = {3, 6, 7};
  double largest[p + 1] = {};
  for (int64_t i : used)
    for (int64_t j = 0; j < p; ++j) largest[j] = std::max(largest[j], std::fabs((double)x[i * p + j]));
  largest[p] = 3;
  long double W = 0, V = 0, s[p] = {}, S[p][p] = {};
  for (int64_t i : used) {
    W += w[i], V += (long double)w[i] * w[i];
    for (int64_t j = 0; j < p; ++j) s[j] += w[i] * (long double)x[i * p + j];
  }
  for (int64_t i : used)
    for (int64_t j = 0; j < p; ++j)
      for (int64_t k = 0; k < p; ++k)
        S[j][k] += w[i] * (x[i * p + j] - s[j] / W) * (x[i * p + k] - s[k] / W);
  for (bool byVariable : {false, true})
    for (int64_t chunk : {1, 2, 64}) {
      std::vector<T> data(n * p);
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < p; ++j) data[byVariable ? j * n + i : i * p + j] = x[i * p + j];
      const cvn::stats::PooledInputs in = {n, p, data.data(), w.data(), groups.data(), byVariable, true};
      std::vector<int64_t> members(chunk);
      std::vector<double> values(p * (chunk + 1)), weights(chunk), mean(p, -7), low(p, -7), scatter(p * p, -7);
      const cvn::stats::PooledScratch scratch = {chunk, members.data(), values.data(), weights.data()};
      cvn::stats::PooledGroup r = {{-7, -7, -7, -7}, mean.data(), low.data(), scatter.data(), -7, -7};
      const std::string at = std::string(byVariable ? "by variable" : "by observation") + ", chunks of " +
                             std::to_string(chunk);
      cvn::stats::pooled_accumulate<T>(in, 1, {}, scratch, r);
      EXPECT_EQ(r.cell[0], 5.5) << at;
      EXPECT_EQ(r.cell[1], 13.25) << at;
      EXPECT_EQ(r.cell[2], 0.0) << at;
      EXPECT_EQ(r.members, 3) << at;
      EXPECT_EQ(r.leastWeight, 0.5) << at;
      for (int64_t j = 0; j < p; ++j) {
        EXPECT_NEAR(mean[j] + low[j], (double)(s[j] / W), 1e-15 * std::fabs((double)(s[j] / W))) << at;
        for (int64_t k = 0; k <= j; ++k)
          EXPECT_NEAR(scatter[j * p + k], (double)S[j][k], 1e-14 * std::sqrt((double)(S[j][j] * S[k][k])) + 1e-300)
              << at << ", entry " << j << " " << k;
      }
      // Variable 1 is constant: its row of the scatter is 0 exactly.
      for (int64_t k = 0; k < p; ++k) EXPECT_EQ(scatter[std::max<int64_t>(k, 1) * p + std::min<int64_t>(k, 1)], 0.0);
      double surveyed[p + 1];
      bool constant[p];
      cvn::stats::pooled_survey<T>(in, 1, scratch, surveyed, constant);
      for (int64_t j = 0; j <= p; ++j) EXPECT_EQ(surveyed[j], largest[j]) << at << ", variable " << j;
      for (int64_t j = 0; j < p; ++j) EXPECT_EQ(constant[j], j == 1) << at << ", variable " << j;
      // A group nobody carries.
      cvn::stats::pooled_accumulate<T>(in, 2, {}, scratch, r);
      EXPECT_EQ(r.cell[0], 0.0);
      EXPECT_EQ(r.cell[1], 0.0);
      EXPECT_EQ(r.members, 0);
      for (double v : mean) EXPECT_EQ(v, 0.0);
      for (double v : scatter) EXPECT_EQ(v, 0.0);
    }
}

// 3 and 9 variables, a whole number of vectors in no build (of 2 to 8
// lanes).
TEST(PooledAccumulation, MembersFromTheFirstPositiveWeightInChunksOfAnyLength) {
  one_group<double, 3>();
  one_group<float, 3>();
  one_group<double, 9>();
  one_group<float, 9>();
}

}  // namespace
}  // namespace cvn::test::stats
