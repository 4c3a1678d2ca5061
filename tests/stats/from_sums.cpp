// The from-sums road: moments, shape estimates, covariance and correlation
// from sums and a cross-product matrix the caller supplies.
#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

template <class T>
class FromSums : public testing::Test {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(FromSums, Precisions);

// Sums of a reference data set in, every derivable estimate out, with and
// without the weight totals, the cross-product matrix packed or full.
TYPED_TEST(FromSums, EstimatesFromTheReferenceSums) {
  using T = TypeParam;
  const bool dbl = sizeof(T) == 8;
  static const DataSet d = make_data(4, 999, 37, 2.0, true, 0);
  static const DataSet unit = make_data(4, 999, 37, 2.0, false, 0);
  const Reference &r = reference<T>(d, 0, d.n);
  const int64_t p = d.p;
  for (int64_t cpLayout : {QST_SS_MATRIX_FULL, QST_SS_MATRIX_UPPER_ROWS, QST_SS_MATRIX_LOWER_ROWS})
    for (bool totals : {true, false}) {
      // Without totals, W = W2 = n: only right for unit weights.
      const Reference &ref = totals ? r : reference<T>(unit, 0, unit.n);
      Task<T> task(p, d.n, QST_SS_LAYOUT_BY_VARIABLE, nullptr);
      Outputs<T> out(p, {QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS, cpLayout});
      out.attach(task, totals);
      out.sumOfWeights[0] = (T)ref.W;
      out.sumOfWeights[1] = (T)ref.W2;
      for (int64_t i = 0; i < p; ++i) {
        out.sum[0][i] = (T)(ref.W * ref.raw[1][i]);
        for (int k = 2; k <= 4; ++k) {
          out.sum[k - 1][i] = (T)(ref.W * ref.raw[k][i]);
          out.sum[k + 2][i] = (T)ref.central[k][i];
        }
      }
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b < p; ++b) {
          const int64_t at = matrix_position(p, cpLayout, a, b);
          if (at >= 0) out.crossProduct[at] = (T)ref.cross[a * p + b];
        }
      uint64_t mask = 0x3ff | QST_SS_EST_COVARIANCE | QST_SS_EST_CORRELATION;
      ASSERT_EQ(Routines<T>::basic(task, mask, totals ? QST_SS_ALG_FROM_SUMS : QST_SS_ALG_FROM_SUMS_ALT,
                                   nullptr),
                0);
      // The sums and the cross-product matrix are inputs: untouched.
      EXPECT_EQ(out.sum[0][0], (T)(ref.W * ref.raw[1][0]));
      const std::vector<bool> all(p, true);
      EXPECT_EQ(compare(out, ref, mask, QST_SS_ALG_ONE_PASS, all, dbl ? 1e-13 : 1e-6,
                        "from sums, layout " + std::to_string(cpLayout)),
                0);
    }
}

TYPED_TEST(FromSums, MomentsWithoutTheirSumsAreReadAsLeft) {
  // Kurtosis from sums needs the central sums 2 and 4; the mean it names is
  // read as the caller left it and not derived; the central moments 2 and 4
  // are written on the way.
  using T = TypeParam;
  const int32_t p = 1, n = 5;
  T mean = 7, c2 = -1, c4 = -1, kurtosis = -1, variation = -1, cs2 = 8, cs4 = 40;
  QstSSTask *task = nullptr;
  ASSERT_EQ(Routines<T>::newTask(&task, &p, &n, nullptr, nullptr, nullptr, nullptr, 0), 0);
  Routines<T>::edit(task, QST_SS_PARAM_MEAN, &mean);
  Routines<T>::edit(task, QST_SS_PARAM_CENTRAL_MOMENT_2, &c2);
  Routines<T>::edit(task, QST_SS_PARAM_CENTRAL_MOMENT_4, &c4);
  Routines<T>::edit(task, QST_SS_PARAM_CENTRAL_SUM_2, &cs2);
  Routines<T>::edit(task, QST_SS_PARAM_CENTRAL_SUM_4, &cs4);
  Routines<T>::edit(task, QST_SS_PARAM_KURTOSIS, &kurtosis);
  Routines<T>::edit(task, QST_SS_PARAM_VARIATION, &variation);
  ASSERT_EQ(Routines<T>::basic(task, QST_SS_EST_KURTOSIS | QST_SS_EST_VARIATION,
                               QST_SS_ALG_FROM_SUMS, nullptr),
            0);
  EXPECT_EQ(mean, 7);
  EXPECT_EQ(c2, 2);  // 8 / (n - 1)
  EXPECT_EQ(c4, 8);  // 40 / n
  EXPECT_EQ(kurtosis, -1);
  EXPECT_FLOAT_EQ(variation, (T)(std::sqrt(2.0) / 7));
  __qstSSDeleteTask(&task);
}

}  // namespace
}  // namespace cvn::test::stats
