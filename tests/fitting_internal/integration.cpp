// The likely-cell span of integration: which cells the driver chooses from
// the two data hints, and when it integrates no span at all.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fitting/integ.h"

namespace cvn::test::df {
namespace {

using cvn::df::likely_span_cells;

template <typename T>
class LikelySpan : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(LikelySpan, Precisions);

TYPED_TEST(LikelySpan, CellsAndConditions) {
  using T = TypeParam;
  constexpr bool kSpans = CVN_XEL_AVX2;
  struct Case {
    T left, right;
    int64_t nx = 20, xHint = DF_PARTITION_HINT_NONE, kind = cvn::df::DF_KIND_CUBIC;
    bool callbacks = false;
    T leftKind = 1, rightKind = 1;
    std::vector<int64_t> want;  // empty: no span
  } cases[] = {
      {2, 9, 20, 0, 2, false, 1, 1, {2, 3, 9, 10}},
      {9, 2, 20, 0, 2, false, 1, 1, {2, 3, 9, 10}},
      {2, (T)5.5, 20, 0, 2, false, 1, 1, {}},  // b and c two cells apart
      {1, 9, 20, 0, 2, false, 1, 1, {2, 3, 9, 10}},
      {(T)1.5, 9, 20, 0, 2, false, 1, 1, {1, 2, 9, 10}},
      {0, 20, 20, 0, 2, false, 1, 1, {2, 3, 18, 19}},  // c at most nx - 2
      {2, 5, 20, 0, 2, false, 1, 1, {}},               // not more than three cells apart
      {2, (T)5.25, 20, 0, 2, false, 1, 1, {}},
      {2, 21, 20, 0, 2, false, 1, 1, {}},  // a hint beyond nx
      {-1, 9, 20, 0, 2, false, 1, 1, {}},
      {2, (T)NAN, 20, 0, 2, false, 1, 1, {}},
      {2, 9, 20, DF_PARTITION_HINT_UNIFORM, 2, false, 1, 1, {}},  // the partition holds its ends only
      {2, 9, 20, DF_PARTITION_HINT_QUASI_UNIFORM, 2, false, 1, 1, {2, 3, 9, 10}},
      {2, 9, 5, 0, 2, false, 1, 1, {}},
      {2, 9, 20, 0, 2, true, 1, 1, {}},
      {2, 9, 20, 0, 2, false, 0, 1, {}},
      {2, 9, 20, 0, 2, false, 1, (T)0.5, {}},
      {2, 9, 20, 0, cvn::df::DF_KIND_QUADRATIC_IC, false, 1, 1, {}},
      {2, 9, 20, 0, cvn::df::DF_KIND_STEP_LEFT, false, 1, 1, {}},
      {2, 9, 20, 0, cvn::df::DF_KIND_STEP_RIGHT, false, 1, 1, {}},
      {2, 9, 20, 0, cvn::df::DF_KIND_GENERAL, false, 1, 1, {2, 3, 9, 10}},
      {2, 9, 20, 0, cvn::df::DF_KIND_LINEAR, false, 1, 1, {2, 3, 9, 10}},
  };
  for (const Case &c : cases) {
    const T l[5] = {0, c.leftKind, 0, 0, c.left}, r[5] = {0, c.rightKind, 0, 0, c.right};
    int64_t cells[4] = {-1, -1, -1, -1};
    const bool span = likely_span_cells(c.nx, c.xHint, c.kind, c.callbacks, l, r, cells);
    const bool want = kSpans && !c.want.empty();
    EXPECT_EQ(span, want) << c.left << " " << c.right << " nx " << c.nx << " kind " << c.kind;
    if (span && want) {
      EXPECT_EQ(std::vector<int64_t>(cells, cells + 4), c.want) << c.left << " " << c.right;
    }
  }
  int64_t cells[4];
  const T l[5] = {0, 1, 0, 0, 2};
  EXPECT_FALSE(likely_span_cells<T>(20, 0, cvn::df::DF_KIND_CUBIC, false, l, nullptr, cells));
}

}  // namespace
}  // namespace cvn::test::df
