// The checks of _qstdSSBasic before anything runs: every status of the
// validation order, and that a refused call writes and allocates nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "basic_oracle.h"

namespace cvn::test::stats {
namespace {

// A whole number of halves, so a double holds it exactly and untouched() can compare with ==.
constexpr double kSentinel = -777.5;

// A task over 2 variables and 3 observations stored by variable, with every
// output array attached unless a row takes it away.
struct Fixture {
  // The task gets the addresses of these members, not only of the arrays, so a Fixture must stay
  // where it is once built. A copy would hold the same task and delete it a second time.
  int32_t p = 2, n = 3, layout = QST_SS_LAYOUT_BY_VARIABLE;
  int32_t matrixLayout = QST_SS_MATRIX_FULL;
  // By variable: 1, 2, 4 belong to the first variable and 3, 5, 9 to the second, which gives the
  // means 7/3 and 17/3.
  double data[6] = {1, 2, 4, 3, 5, 9};
  double weights[3] = {1, 2, 1};
  // One row per output. Four values hold a full 2 x 2 matrix; an output with one value per
  // variable uses the first two.
  double out[20][4];
  double totals[2] = {kSentinel, kSentinel};
  QstSSTask *task = nullptr;

  // Which pointers the task gets: bit i of `without` leaves output i null
  // (the basic numbering: 0 mean .. 19 cross-product).
  uint32_t without = 0;
  // Read only by build(), so a row has to set them before it.
  bool noData = false, noCount = false, noLayout = false, withWeights = false, withTotals = false;

  // Call once per Fixture: a second call would replace the task pointer without deleting the first
  // task.
  void build() {
    for (auto &row : out)
      for (double &v : row) v = kSentinel;
    // Made without data, so that creation looks at neither the count nor the
    // layout; the data come through the editor.
    EXPECT_EQ(__qstdSSNewTask(&task, &p, noCount ? nullptr : &n, noLayout ? nullptr : &layout,
                              nullptr, withWeights ? weights : nullptr, nullptr, 0),
              0);
    if (!noData) {
      EXPECT_EQ(__qstdSSEditTask(task, QST_SS_PARAM_DATA, data), 0);
    }
    // Turns the output index used by `without` into the id of the editor. The order is not that of
    // the ids: output 7 is id 19, output 9 is id 14, and output 12, the sum, is id 67.
    static const int64_t ids[20] = {7,  8,  9,  10, 11, 12, 13, 19, 21, 14,
                                    15, 18, 67, 68, 69, 70, 71, 72, 73, 74};
    for (int i = 0; i < 20; ++i) {
      // The shift binds tighter than &, so this tests bit i: with without = 1 << 12 only the sum
      // is left null.
      if (!(without >> i & 1)) {
        EXPECT_EQ(__qstdSSEditTask(task, ids[i], out[i]), 0);
      }
    }
    // The matrix layouts are attached for every row, so no row fails for want of one.
    // MatrixLayoutPointersOfNeededMatrices covers that case with a task of its own.
    for (int64_t id : {20, 22, 75}) EXPECT_EQ(__qstiSSEditTask(task, id, &matrixLayout), 0);
    if (withTotals) {
      EXPECT_EQ(__qstdSSEditTask(task, QST_SS_PARAM_SUM_OF_WEIGHTS, totals), 0);
    }
  }
  // If build() never ran, the task is null and the deletion merely returns an error, which is
  // ignored.
  ~Fixture() { __qstSSDeleteTask(&task); }
  // Checks all outputs and the totals, attached or not. It means something only while nothing has
  // been stored in them since build().
  bool untouched() const {
    for (const auto &row : out)
      for (double v : row)
        if (v != kSentinel) return false;
    return totals[0] == kSentinel && totals[1] == kSentinel;
  }
};

struct Row {
  std::string what;
  // May be empty, for a row whose only fault is its mask or method.
  std::function<void(Fixture &)> setup;
  uint64_t mask;
  int64_t method;
  int32_t status;
};

uint32_t bit(int i) { return 1u << i; }

// Rows with two faults fix the order of the checks. "method before arrays" lacks the mean array
// and combines two methods, and must report the method; "arrays before the count" lacks output 4
// and the count, and must report the array. Reordering the checks in Basic breaks these rows
// first.
const std::vector<Row> &rows() {
  static const std::vector<Row> r = {
      {"method direct and one-pass", nullptr, QST_SS_EST_MEAN, 0x3, QST_SS_ERR_UNSUPPORTED},
      {"method direct and given mean", nullptr, QST_SS_EST_MEAN, 0x101, QST_SS_ERR_UNSUPPORTED},
      {"all three observation methods", nullptr, QST_SS_EST_MEAN, 0x103, QST_SS_ERR_UNSUPPORTED},
      {"no method", nullptr, QST_SS_EST_MEAN, 0, QST_SS_ERR_UNSUPPORTED},
      {"no method of Basic", nullptr, QST_SS_EST_MEAN, 0x4, QST_SS_ERR_UNSUPPORTED},
      {"method before arrays", [](Fixture &f) { f.without = bit(0); }, QST_SS_EST_MEAN, 0x3,
       QST_SS_ERR_UNSUPPORTED},
      {"given mean needs the mean", [](Fixture &f) { f.without = bit(0); },
       QST_SS_EST_RAW_MOMENT_2, QST_SS_ALG_DIRECT_GIVEN_MEAN, QST_SS_ERR_NULL_MEAN},
      {"central moment 3 needs raw moment 3", [](Fixture &f) { f.without = bit(2); },
       QST_SS_EST_CENTRAL_MOMENT_3, QST_SS_ALG_ONE_PASS, QST_SS_ERR_NULL_RAW_MOMENT_3},
      {"direct central sum 2 needs raw moment 2", [](Fixture &f) { f.without = bit(1); },
       QST_SS_EST_CENTRAL_SUM_2, QST_SS_ALG_DIRECT, QST_SS_ERR_NULL_RAW_MOMENT_2},
      {"the lowest missing field", [](Fixture &f) { f.without = bit(0) | bit(1); },
       QST_SS_EST_RAW_MOMENT_2 | QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, QST_SS_ERR_NULL_MEAN},
      {"kurtosis needs its central moment 4", [](Fixture &f) { f.without = bit(6); },
       QST_SS_EST_KURTOSIS, QST_SS_ALG_ONE_PASS, QST_SS_ERR_NULL_CENTRAL_MOMENT_4},
      {"cross-product", [](Fixture &f) { f.without = bit(19); }, QST_SS_EST_CROSS_PRODUCT,
       QST_SS_ALG_ONE_PASS, QST_SS_ERR_NULL_CROSS_PRODUCT},
      {"from sums cannot give a sum", nullptr, QST_SS_EST_SUM, QST_SS_ALG_FROM_SUMS,
       QST_SS_ERR_UNSUPPORTED},
      {"from sums cannot give the cross-product", nullptr, QST_SS_EST_CROSS_PRODUCT,
       QST_SS_ALG_FROM_SUMS_ALT, QST_SS_ERR_UNSUPPORTED},
      {"from sums: the mean needs the sum", [](Fixture &f) { f.without = bit(12); },
       QST_SS_EST_MEAN, QST_SS_ALG_FROM_SUMS, QST_SS_ERR_NULL_SUM},
      {"from sums: kurtosis needs central sum 4", [](Fixture &f) { f.without = bit(18); },
       QST_SS_EST_KURTOSIS, QST_SS_ALG_FROM_SUMS, QST_SS_ERR_NULL_CENTRAL_SUM_4},
      {"from sums: fields before the impossible", [](Fixture &f) { f.without = bit(12); },
       QST_SS_EST_MEAN | QST_SS_EST_RAW_SUM_2, QST_SS_ALG_FROM_SUMS, QST_SS_ERR_NULL_SUM},
      {"no count", [](Fixture &f) { f.noCount = true; }, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS,
       QST_SS_ERR_NOBS},
      {"count 0", [](Fixture &f) { f.n = 0; }, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS,
       QST_SS_ERR_NOBS},
      {"count 0 with a mask of no basic estimate", [](Fixture &f) { f.n = 0; },
       QST_SS_EST_MINIMUM, QST_SS_ALG_ONE_PASS, QST_SS_ERR_NOBS},
      {"no data", [](Fixture &f) { f.noData = true; }, QST_SS_EST_MEAN, QST_SS_ALG_DIRECT,
       QST_SS_ERR_NULL_DATA},
      {"no layout", [](Fixture &f) { f.noLayout = true; }, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS,
       QST_SS_ERR_NULL_LAYOUT},
      {"layout code 0", [](Fixture &f) { f.layout = 0; }, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS,
       QST_SS_ERR_LAYOUT},
      {"layout code 0x40000", [](Fixture &f) { f.layout = 0x40000; }, QST_SS_EST_MEAN,
       QST_SS_ALG_ONE_PASS, QST_SS_ERR_LAYOUT},
      {"arrays before the count", [](Fixture &f) { f.without = bit(4); f.noCount = true; },
       QST_SS_EST_CENTRAL_MOMENT_2, QST_SS_ALG_ONE_PASS, QST_SS_ERR_NULL_CENTRAL_MOMENT_2},
      {"from sums with weights and no totals",
       [](Fixture &f) {
         f.withWeights = true;
         // The test loop switches the totals on before calling setup, so a row that wants none has
         // to switch them off.
         f.withTotals = false;
       },
       QST_SS_EST_MEAN, QST_SS_ALG_FROM_SUMS, QST_SS_ERR_SUM_OF_WEIGHTS},
      {"from sums without count or totals",
       [](Fixture &f) {
         // The other methods report QST_SS_ERR_NOBS for a missing count; working from sums without
         // totals, the missing sum of weights is reported instead.
         f.noCount = true;
         f.withTotals = false;
       },
       QST_SS_EST_MEAN, QST_SS_ALG_FROM_SUMS, QST_SS_ERR_SUM_OF_WEIGHTS},
  };
  return r;
}

TEST(BasicValidation, EveryStatusInItsOrderWithNothingWritten) {
  const int64_t live = cvn_core_test_live_allocations();
  EXPECT_EQ(_qstdSSBasic(nullptr, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, nullptr),
            QST_SS_ERR_NULL_TASK);
  EXPECT_EQ(_qstsSSBasic(nullptr, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, nullptr),
            QST_SS_ERR_NULL_TASK);
  for (const Row &row : rows()) {
    Fixture f;
    // Set before setup runs, so that a row can still undo it.
    f.withTotals = true;
    // Calling an empty std::function would throw.
    if (row.setup) row.setup(f);
    f.build();
    EXPECT_EQ(_qstdSSBasic(f.task, row.mask, row.method, cvn_core_thread_services()), row.status)
        << row.what;
    // The arrays were attached as double. Passing the task to the float routine works only because
    // it must refuse before it reads or writes any of them.
    EXPECT_EQ(_qstsSSBasic(f.task, row.mask, row.method, cvn_core_thread_services()), row.status)
        << row.what << " (float)";
    EXPECT_TRUE(f.untouched()) << row.what;
  }
  // Each Fixture has been destroyed by now, so this covers what the refused calls allocated as
  // well as the tasks themselves.
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

// The mask decides which layouts are required, not the arrays: in the last case the covariance
// array is attached without its layout, and asking for the mean alone still succeeds.
TEST(BasicValidation, MatrixLayoutPointersOfNeededMatrices) {
  // Each needed matrix needs its layout pointer; an unneeded one does not.
  const struct {
    uint64_t mask;
    int64_t id;  // the layout left out
    int32_t status;
  } cases[] = {
      {QST_SS_EST_COVARIANCE, QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_ERR_NULL_LAYOUT},
      {QST_SS_EST_CORRELATION, QST_SS_PARAM_CORRELATION_LAYOUT, QST_SS_ERR_NULL_LAYOUT},
      {QST_SS_EST_CROSS_PRODUCT, QST_SS_PARAM_CROSS_PRODUCT_LAYOUT, QST_SS_ERR_NULL_LAYOUT},
      {QST_SS_EST_MEAN, QST_SS_PARAM_COVARIANCE_LAYOUT, 0},
  };
  for (const auto &c : cases) {
    const int32_t p = 2, n = 3, layout = QST_SS_LAYOUT_BY_VARIABLE, full = 0;
    const double data[6] = {1, 2, 4, 3, 5, 9};
    double mean[2], cov[4], cor[4], cp[4];
    QstSSTask *task = nullptr;
    ASSERT_EQ(__qstdSSNewTask(&task, &p, &n, &layout, data, nullptr, nullptr, 0), 0);
    // All the matrices are attached, so the layout left out below is the only thing missing.
    __qstdSSEditCovCor(task, mean, cov, nullptr, cor, nullptr);
    __qstdSSEditCP(task, nullptr, nullptr, cp, nullptr);
    for (int64_t id : {QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_PARAM_CORRELATION_LAYOUT,
                       QST_SS_PARAM_CROSS_PRODUCT_LAYOUT})
      if (id != c.id) __qstiSSEditTask(task, id, &full);
    EXPECT_EQ(_qstdSSBasic(task, c.mask, QST_SS_ALG_ONE_PASS, nullptr), c.status) << c.id;
    __qstSSDeleteTask(&task);
  }
}

TEST(BasicValidation, AcceptedMethodsAndLayouts) {
  // 0x202: one observation bit, so the one-pass method; 0x600: from sums;
  // layout 0x30000: by variable.  A mask of no basic estimate still runs and
  // adds the call's weight totals.
  const struct {
    const char *what;
    int64_t method;
    int32_t layout;
    uint64_t mask;
  } cases[] = {
      {"0x202", 0x202, QST_SS_LAYOUT_BY_VARIABLE, QST_SS_EST_MEAN},
      {"0x600", 0x600, QST_SS_LAYOUT_BY_VARIABLE, QST_SS_EST_MEAN},
      {"0x30000", QST_SS_ALG_ONE_PASS, 0x30000, QST_SS_EST_MEAN},
      {"minimum only", QST_SS_ALG_ONE_PASS, QST_SS_LAYOUT_BY_VARIABLE, QST_SS_EST_MINIMUM},
  };
  for (const auto &c : cases) {
    Fixture f;
    f.layout = c.layout;
    f.withTotals = true;
    f.build();
    // Basic adds to the totals, so they have to start at 0 for the 3 unweighted observations to
    // give exactly 3.
    f.totals[0] = f.totals[1] = 0;
    // After build(), which fills every output with the sentinel. The sums must not be 0: 6 times
    // 1/0 is infinite, but 0 times 1/0 would be NaN and fail the check below.
    for (double &s : f.out[12]) s = 6;  // the sums the from-sums road reads
    ASSERT_EQ(_qstdSSBasic(f.task, c.mask, c.method, cvn_core_thread_services()), 0) << c.what;
    if (c.method == 0x600) {
      // From sums with W = 0 totals: the means are the sums times 1/0.
      EXPECT_TRUE(std::isinf(f.out[0][0])) << c.what;
      continue;
    }
    EXPECT_EQ(f.totals[0], 3) << c.what;
    EXPECT_EQ(f.totals[1], 3) << c.what;
    if (c.mask == QST_SS_EST_MEAN) {
      // Also tells how layout 0x30000 was read: taken by observation, the same six values would
      // give the means 10/3 and 14/3.
      EXPECT_DOUBLE_EQ(f.out[0][0], 7.0 / 3) << c.what;
      EXPECT_DOUBLE_EQ(f.out[0][1], 17.0 / 3) << c.what;
    } else {
      // The mask names no basic estimate, so the call adds to the totals but must leave the mean
      // array alone.
      EXPECT_EQ(f.out[0][0], kSentinel) << c.what;
    }
  }
}

}  // namespace
}  // namespace cvn::test::stats
