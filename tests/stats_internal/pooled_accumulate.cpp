// One group's totals, sums and scatter in each accumulation form: the start
// at the first positive weight in every form, members of other groups
// skipped, an empty group all zeros, the largest magnitudes noted of every
// member, the form a task size takes per build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "stats/pooled/accumulate.h"

namespace cvn::test::stats {
namespace {

using cvn::stats::PooledForm;

template <class T, int64_t p>
void forms() {
  // Group 1 holds observations 1, 3, 4, 6 with weights -8, 2, 0, 3: the
  // first is not used in any form, but its magnitudes are noted (a NaN
  // aside): -40 the largest of the first and the last variable, -8 of the
  // weights; observations of group 0 lie between.
  const int64_t n = 7;
  std::vector<T> x(n * p);
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < p; ++j) x[i * p + j] = (T)((i * 7 + j * 3) % 5 + 0.25 * j);
  x[1 * p + 0] = x[1 * p + p - 1] = -40;
  x[1 * p + 1] = std::numeric_limits<T>::quiet_NaN();
  const std::vector<T> w = {5, -8, 4, 2, 0, 9, 3};
  const std::vector<int64_t> groups = {0, 1, 0, 1, 1, 0, 1};
  const int64_t used[] = {3, 4, 6};
  T noted[p + 1] = {};
  for (int64_t i : {1, 3, 4, 6})
    for (int64_t j = 0; j < p; ++j)
      if (!std::isnan(x[i * p + j])) noted[j] = std::max(noted[j], std::fabs(x[i * p + j]));
  noted[p] = 8;
  long double W = 0, s[p] = {}, S[p][p] = {};
  for (int64_t i : used) {
    W += w[i];
    for (int64_t j = 0; j < p; ++j) s[j] += w[i] * x[i * p + j];
  }
  for (int64_t i : used)
    for (int64_t j = 0; j < p; ++j)
      for (int64_t k = 0; k < p; ++k) S[j][k] += w[i] * (x[i * p + j] - s[j] / W) * (x[i * p + k] - s[k] / W);
  const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-14;
  for (PooledForm form : {PooledForm::OnePass, PooledForm::OnePassUpper, PooledForm::RawSum})
    for (bool byVariable : {false, true}) {
      std::vector<T> data(n * p);
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < p; ++j) data[byVariable ? j * n + i : i * p + j] = x[i * p + j];
      const cvn::stats::PooledInputs in = {n, p, data.data(), w.data(), groups.data(), byVariable, true};
      std::vector<T> sums(p, -7), scatter(p * p, -7), scratch(3 * p), largest(p + 1, 0);
      cvn::stats::PooledTotals totals = {-7, -7, -7};
      cvn::stats::pooled_accumulate<T>(form, in, 1, sums.data(), scatter.data(), scratch.data(), largest.data(),
                                       totals);
      for (int64_t j = 0; j <= p; ++j) EXPECT_EQ(largest[j], noted[j]) << (int)form << " " << j;
      EXPECT_EQ(totals.weight, 5.0);
      EXPECT_EQ(totals.squares, 13.0);
      EXPECT_EQ(totals.weighted, 2);  // the member of weight 0 is used but not counted
      for (int64_t j = 0; j < p; ++j) {
        EXPECT_NEAR(sums[j], (double)s[j], tol * 10) << (int)form;
        for (int64_t k = 0; k < p; ++k) EXPECT_NEAR(scatter[j * p + k], (double)S[j][k], tol * 10) << (int)form;
      }
      if (form == PooledForm::OnePassUpper) {
        for (int64_t j = 0; j < p; ++j)
          for (int64_t k = 0; k < p; ++k) EXPECT_EQ(scatter[j * p + k], scatter[k * p + j]);
      }
      // A group nobody carries.
      cvn::stats::pooled_accumulate<T>(form, in, 2, sums.data(), scatter.data(), scratch.data(), largest.data(),
                                       totals);
      for (int64_t j = 0; j <= p; ++j) EXPECT_EQ(largest[j], noted[j]) << (int)form << " " << j;
      EXPECT_EQ(totals.weight, 0.0);
      EXPECT_EQ(totals.squares, 0.0);
      EXPECT_EQ(totals.weighted, 0);
      for (T v : sums) EXPECT_EQ(v, (T)0);
      for (T v : scatter) EXPECT_EQ(v, (T)0);
    }
}

// 3 and 9 variables, a whole number of vectors in no build (of 2 to 8
// lanes).
TEST(PooledAccumulation, EveryFormStartsAtTheFirstPositiveWeight) {
  forms<double, 3>();
  forms<float, 3>();
  forms<double, 9>();
  forms<float, 9>();
}

TEST(PooledAccumulation, FormOfTheTaskSize) {
  EXPECT_EQ(cvn::stats::pooled_form<float>(10), PooledForm::OnePass);
#if CVN_XEL_AVX2
  EXPECT_EQ(cvn::stats::pooled_form<double>(200000), PooledForm::RawSum);
  EXPECT_EQ(cvn::stats::pooled_form<double>(200001), PooledForm::OnePassUpper);
#else
  EXPECT_EQ(cvn::stats::pooled_form<double>(200000), PooledForm::OnePass);
  EXPECT_EQ(cvn::stats::pooled_form<double>(200001), PooledForm::OnePass);
#endif
}

}  // namespace
}  // namespace cvn::test::stats
