// The correlation store, reached through the from-sums road: its diagonal,
// a variable of zero variance, the vector-math mode around its InvSqrt call
// and its layouts under a variable mask.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "cvn_xel.h"
#include "stats_test.h"

namespace cvn::test::stats {
namespace {

class Correlation : public testing::Test {};

// Cross-products of three variables, the second of zero variance; W = 4,
// W2 = 4 (four unit weights), so the covariance divides by 3.
const double kCross[9] = {4, 0, 2, 0, 0, 0, 2, 0, 9};

template <class T>
int32_t correlate(const void *mask, int32_t layout, T *corr, T *cov) {
  const int32_t p = 3, full = QST_SS_MATRIX_FULL;
  T cp[9], totals[2] = {4, 4};
  for (int k = 0; k < 9; ++k) cp[k] = (T)kCross[k];
  QstSSTask *task = nullptr;
  Routines<T>::newTask(&task, &p, nullptr, nullptr, nullptr, nullptr, mask, 0);
  Routines<T>::edit(task, QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
  Routines<T>::edit(task, QST_SS_PARAM_CROSS_PRODUCT, cp);
  __qstiSSEditTask(task, QST_SS_PARAM_CROSS_PRODUCT_LAYOUT, &full);
  Routines<T>::edit(task, QST_SS_PARAM_CORRELATION, corr);
  __qstiSSEditTask(task, QST_SS_PARAM_CORRELATION_LAYOUT, &layout);
  uint64_t estimates = QST_SS_EST_CORRELATION;
  if (cov) {
    Routines<T>::edit(task, QST_SS_PARAM_COVARIANCE, cov);
    __qstiSSEditTask(task, QST_SS_PARAM_COVARIANCE_LAYOUT, &full);
    estimates |= QST_SS_EST_COVARIANCE;
  }
  const int32_t status = Routines<T>::basic(task, estimates, QST_SS_ALG_FROM_SUMS, nullptr);
  __qstSSDeleteTask(&task);
  return status;
}

TEST_F(Correlation, DiagonalHoldsTheVariancesAndAZeroVarianceGivesNaN) {
  double corr[9], cov[9];
  _xelClearErrStatus();
  ASSERT_EQ(correlate<double>(nullptr, QST_SS_MATRIX_FULL, corr, cov), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&corr[4 * i], &cov[4 * i], 8), 0) << i;
  EXPECT_DOUBLE_EQ(corr[2], 2 / std::sqrt(36.0));
  EXPECT_EQ(corr[2], corr[6]);
  EXPECT_TRUE(std::isnan(corr[1]));  // 0 * Inf
  EXPECT_TRUE(std::isnan(corr[5]));
  EXPECT_EQ(corr[4], 0);
  EXPECT_EQ(_xelGetErrStatus(), XEL_ERRSTATUS_DIVBYZERO);
  _xelClearErrStatus();
}

TEST_F(Correlation, ModeKeepsDenormalsAroundTheKernel) {
  // _xelSetMode replaces only non-zero fields: a thread whose denormal field
  // was 0 carries XEL_DENORMAL_KEEP afterwards; one that asked for flushing
  // keeps asking.
  const uint32_t before = _xelGetMode();
  float corr[9];
  _xelSetMode(XEL_DENORMAL_FLUSH);
  ASSERT_EQ(correlate<float>(nullptr, QST_SS_MATRIX_FULL, corr, nullptr), 0);
  EXPECT_EQ(_xelGetMode() & XEL_MODE_DENORMAL_BITS, XEL_DENORMAL_FLUSH);
  _xelSetMode(before ? before : XEL_MODE_INITIAL);
  EXPECT_EQ(corr[8], 3);  // the variance of the third variable, 9 / 3
}

TEST_F(Correlation, PackedLayoutsUnderAMask) {
  // Mask (1, 0, 1): lower rows leave positions 1, 2 and 4; upper rows
  // leave positions 1, 3 and 4.
  const int32_t mask[3] = {1, 0, 1};
  const struct {
    int32_t layout;
    int kept[3];
  } cases[] = {{QST_SS_MATRIX_LOWER_ROWS, {1, 2, 4}}, {QST_SS_MATRIX_UPPER_ROWS, {1, 3, 4}}};
  for (const auto &c : cases) {
    double corr[6] = {-5, -5, -5, -5, -5, -5};
    ASSERT_EQ(correlate<double>(mask, c.layout, corr, nullptr), 0);
    for (int k = 0; k < 6; ++k) {
      const bool kept = k == c.kept[0] || k == c.kept[1] || k == c.kept[2];
      EXPECT_EQ(corr[k] == -5, kept) << c.layout << " position " << k;
    }
  }
}

}  // namespace
}  // namespace cvn::test::stats
