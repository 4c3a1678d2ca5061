// The data-fitting task: creation, every parameter code through the edit and
// query exports, the pointer arrays, the bucket table and deletion.
#include <gtest/gtest.h>

#include <vector>

#include "fitting/support.h"
#include "support/host_hooks.h"

namespace cvn::test::df {
namespace {

// Drives the task exports in both precisions, checking returned statuses against fields read
// straight from the record. A task is created, changed by value codes, pointer codes or the spline
// editor, read back through the queries and deleted. Many tests run their steps on one task in
// sequence, so the expected results depend on the edits before them. Where a task comes straight
// from New the test deletes it itself, while the Task helper does so at scope end.
template <typename T>
class DFTaskTest : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(DFTaskTest, Precisions);

TYPED_TEST(DFTaskTest, CreationRefusesBadArgumentsInOrder) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3}, y(8, 1);
  // The function count and the array must agree: two functions without an array report the missing
  // array, an array with a count of 0 reports the count. A count of 2^31 is refused even with an
  // accepted storage hint.
  struct Case {
    int64_t nx;
    const T *x;
    int64_t xHint, ny;
    const T *y;
    int64_t yHint;
    DFStatus expected;
  } cases[] = {
      {1, x.data(), 0, 0, nullptr, 0, DF_ERR_PARTITION_SIZE},
      {1, nullptr, 7, 0, nullptr, 3, DF_ERR_PARTITION_SIZE},  // size comes first
      {4, nullptr, 0, 0, nullptr, 0, DF_ERR_NULL_PARTITION},
      {4, x.data(), 3, 0, nullptr, 0, DF_ERR_PARTITION_HINT},
      {4, x.data(), 0, 2, nullptr, 0, DF_ERR_NULL_FUNCTIONS},
      {4, x.data(), 0, 0, y.data(), 0, DF_ERR_FUNCTION_COUNT},
      {4, x.data(), 0, -1, y.data(), 0, DF_ERR_FUNCTION_COUNT},
      {4, x.data(), 0, (int64_t)1 << 31, y.data(), 16, DF_ERR_FUNCTION_COUNT},
      {4, x.data(), 0, 2, y.data(), 17, DF_ERR_FUNCTION_HINT},
  };
  const int64_t live = cvn_core_test_live_allocations();
  for (const Case &c : cases) {
    // A recognisable non-null value, never dereferenced, shows that a refused creation does not
    // write the output at all; starting from null would hide a write of null.
    DFTask1D *sentinel = reinterpret_cast<DFTask1D *>(0x1234);
    DFTask1D *task = sentinel;
    EXPECT_EQ(Api<T>::New(&task, c.nx, c.x, c.xHint, c.ny, c.y, c.yHint, 0), c.expected) << c.nx;
    EXPECT_EQ(task, sentinel);
  }
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

// Points and functions whose values would take more bytes than a 64-bit
// size holds are refused, at creation and when an edit raises the count
// (which then stays as it was); the checks come before anything is read.
TYPED_TEST(DFTaskTest, SizesPastA64BitByteCountAreRefused) {
  using T = TypeParam;
  const std::vector<T> x = {0, 1, 2, 3}, y(8, 1);
  // For double, 8 * (2^61 + 1) is 2^64 + 8, which would wrap to a harmless-looking 8 in 64 bits.
  const int64_t huge = ((int64_t)1 << 61) + 1;     // nx bytes past 2^63
  // The points alone fit here (2^61 + 8 bytes for double), so the refusal must name the function
  // count: times 16 the size is 2^65 + 128, which would wrap to 128.
  const int64_t many = ((int64_t)1 << 58) + 1;     // x 16 functions past 2^63 bytes
  struct Case {
    const char *what;
    int64_t nx, xHint, ny;
    DFStatus expected;
  } const created[] = {
      {"points", huge, DF_PARTITION_HINT_NONE, 1, DF_ERR_PARTITION_SIZE},
      {"points, uniform", huge, DF_PARTITION_HINT_UNIFORM, 1, DF_ERR_PARTITION_SIZE},
      {"points by functions", many, DF_PARTITION_HINT_NONE, 16, DF_ERR_FUNCTION_COUNT},
      {"points by functions, uniform", many, DF_PARTITION_HINT_UNIFORM, 16, DF_ERR_FUNCTION_COUNT},
  };
  for (const Case &c : created) {
    DFTask1D *task = nullptr;
    EXPECT_EQ(Api<T>::New(&task, c.nx, x.data(), c.xHint, c.ny, y.data(), DF_STORAGE_ROWS, 0), c.expected)
        << c.what;
    EXPECT_EQ(task, nullptr) << c.what;
  }
  // The two-function row sits exactly on the limit: for double its value is 2^59, and 2 * 2^59 * 8
  // is 2^63, one more than INT64_MAX; for float 2^60 gives the same product. The last row is
  // accepted although y holds only 8 values, because the edit checks the byte count, not the
  // array.
  struct Edit {
    const char *what;
    int64_t code, value;
    DFStatus expected;
  } const edits[] = {
      {"points", DF_PARAM_PARTITION_SIZE, huge, DF_ERR_PARTITION_SIZE},
      {"points by two functions", DF_PARAM_PARTITION_SIZE, INT64_MAX / (int64_t)sizeof(T) / 2 + 1,
       DF_ERR_FUNCTION_COUNT},
      {"functions", DF_PARAM_FUNCTION_COUNT, ((int64_t)1 << 61) + 1, DF_ERR_FUNCTION_COUNT},
      {"functions that fit", DF_PARAM_FUNCTION_COUNT, (int64_t)1 << 40, DF_STATUS_OK},
  };
  for (const Edit &e : edits) {
    DFTask1D *task = nullptr;
    // The final argument asks for 64-bit query results, without which counts such as 2^40 could
    // not be read back.
    ASSERT_EQ(Api<T>::New(&task, 4, x.data(), DF_PARTITION_HINT_NONE, 2, y.data(), DF_STORAGE_ROWS, 1), 0);
    int64_t before = 0, after = 0;
    ASSERT_EQ(cvn_df_kernel_iQueryVal(task, e.code, &before), 0);
    EXPECT_EQ(cvn_df_kernel_iEditVal(task, e.code, e.value), e.expected) << e.what;
    ASSERT_EQ(cvn_df_kernel_iQueryVal(task, e.code, &after), 0);
    EXPECT_EQ(after, e.expected == DF_STATUS_OK ? e.value : before) << e.what;
    cvn_df_kernel_DeleteTask(&task);
  }
}

TYPED_TEST(DFTaskTest, CreationFillsTheRecord) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Uniform, 10);
  std::vector<T> y(20);
  DFTask1D *task = nullptr;
  ASSERT_EQ(Api<T>::New(&task, 10, x.data(), 1, 2, y.data(), 0, 1), 0);
  EXPECT_EQ(task->intWidth, 1u);
  EXPECT_EQ(task->kindTag, CVN_KIND_DF_TASK);
  // The field is 1 for double and 0 for float.
  EXPECT_EQ(task->precision, sizeof(T) == 8 ? 1 : 0);
  EXPECT_EQ(task->dims, 1);
  EXPECT_EQ(task->nx, 10);
  EXPECT_EQ(task->x, x.data());
  EXPECT_EQ(task->ny, 2);
  EXPECT_EQ(task->y[0], y.data());
  EXPECT_EQ(task->y[1], y.data() + 10);  // one row of nx values per function
  EXPECT_EQ(task->order, 0);
  EXPECT_EQ(task->coeffs, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(task) % 128, 0u);
  EXPECT_EQ(cvn_df_kernel_DeleteTask(&task), 0);
  // Deletion clears the caller's pointer, so a second call reports a null task instead of freeing
  // the record twice.
  EXPECT_EQ(task, nullptr);
  EXPECT_EQ(cvn_df_kernel_DeleteTask(&task), DF_ERR_NULL_TASK);
  EXPECT_EQ(cvn_df_kernel_DeleteTask(nullptr), DF_ERR_NULL_TASK);
}

TYPED_TEST(DFTaskTest, BucketTableSizeAndContents) {
  using T = TypeParam;
  // The expected counts follow nx / 16 held between 16 and 1024: 100 points would give 6 and are
  // raised to 16, 1000 give 62, and 20000 would give 1250 and are cut to 1024.
  const struct {
    int64_t nx, m;
  } sizes[] = {{100, 16}, {271, 16}, {1000, 62}, {16383, 1023}, {20000, 1024}};
  for (auto s : sizes) {
    const auto x = make_partition<T>(Shape::Uniform, s.nx);
    Task<T> t(x, DF_PARTITION_HINT_NONE, 0);
    ASSERT_EQ(t.status, 0);
    EXPECT_EQ(t.task->bucketCount, s.m) << s.nx;
  }
  std::vector<T> x(100);
  for (int i = 0; i < 100; ++i) x[i] = (T)i;
  Task<T> t(x, DF_PARTITION_HINT_NONUNIFORM, 0);
  const DFSearchBuckets *b = t.task->buckets;
  ASSERT_NE(b, nullptr);
  // The 16 buckets over a length of 99 are 6.1875 wide. Bucket 0 therefore ends below point 7 and
  // bucket 1, ending at 12.375, below point 13. The lower bound may be loose: bucket 1 still
  // starts its bracket at 0.
  EXPECT_EQ(b[0].first, 0);
  EXPECT_EQ(b[0].last, 7);
  EXPECT_EQ(b[1].first, 0);
  EXPECT_EQ(b[1].last, 13);
  EXPECT_EQ(b[15].last, 99);
  // The table has one entry beyond bucketCount, a repeat of the last bucket, so an index of 16
  // still reads a valid bracket.
  EXPECT_EQ(b[16].first, b[15].first);
  EXPECT_EQ(b[16].last, b[15].last);
  // Every pair brackets its bucket: x[first] <= v < x[last] for the values of
  // bucket k.
  const T scale = sizeof(T) == 8 ? (T)t.task->bucketScale.d : (T)t.task->bucketScale.s;
  // Steps of 0.25 are exact in both precisions, so v lands on the points themselves as well as
  // between them. The loop stops short of 99, since no point is greater than the last one.
  for (T v = 0; v < 99; v += (T)0.25) {
    const int64_t k = (int64_t)(scale * (v - x[0]));
    EXPECT_LE(x[b[k].first], v);
    EXPECT_GT(x[b[k].last], v);
  }

  // With the uniform hint no table is built, even though the same points get one under the
  // non-uniform hint.
  Task<T> uniform(x, DF_PARTITION_HINT_UNIFORM, 0);
  EXPECT_EQ(uniform.task->buckets, nullptr);
  EXPECT_EQ(uniform.task->bucketCount, 0);
}

// A partition that is not ascending, not finite or of zero length gets no
// table (the default search then bisects); creation succeeds.
TYPED_TEST(DFTaskTest, UnfitPartitionsGetNoTable) {
  using T = TypeParam;
  const T nan = std::numeric_limits<T>::quiet_NaN(), inf = std::numeric_limits<T>::infinity();
  // Four equal points are in order but span no length, so no bucket width exists; an infinite end
  // makes the length infinite. A NaN in the middle must be found too, although both ends are
  // finite.
  const std::vector<std::vector<T>> partitions = {
      {0, 2, 1, 3}, {3, 2, 1, 0}, {1, 1, 1, 1}, {0, nan, 2, 3}, {-inf, 0, 1, 2}, {0, 1, 2, inf}};
  for (const auto &x : partitions) {
    Task<T> t(x, DF_PARTITION_HINT_NONE, 0);
    ASSERT_EQ(t.status, 0);
    EXPECT_EQ(t.task->buckets, nullptr);
  }
}

TYPED_TEST(DFTaskTest, EditValueCodes) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Uniform, 5);
  Task<T> t(x, 0, 0);
  DFTask1D *task = t.task;
  // The rows run in order on one task, so a refused value must leave what the preceding row
  // stored. Codes 13 and 24 lie just outside the range of value codes, and 1 is a pointer code,
  // which this export does not take.
  struct Case {
    int64_t code, value;
    DFStatus expected;
  } cases[] = {
      {14, 1, DF_ERR_PARTITION_SIZE}, {14, 2, 0},   {14, 5, 0},
      {15, 3, DF_ERR_PARTITION_HINT}, {15, 2, 0},   {15, 4, 0},  {15, 0, 0},
      {16, 0, DF_ERR_FUNCTION_COUNT}, {16, 3, 0},
      {17, 64, DF_ERR_FUNCTION_HINT}, {17, 128, 0}, {17, 32, 0}, {17, 0, 0},
      {18, -1, DF_ERR_SPLINE_ORDER},  {18, 0, 0},   {18, 7, 0},
      {19, 6, DF_ERR_SPLINE_TYPE},    {19, 8, DF_ERR_SPLINE_TYPE}, {19, 5, 0}, {19, 9, 0},
      {20, 3, DF_ERR_IC_TYPE},        {20, 2, 0},   {20, 9, 0},  {20, 24, 0},
      {21, -1, DF_ERR_BC_TYPE},       {21, 100, 0},
      {22, 1, DF_ERR_COEFF_HINT},     {22, 128, 0},
      {23, 2, DF_ERR_SPARE_FLAG},     {23, 1, 0},
      {13, 0, DF_ERR_PARAM_CODE},     {24, 0, DF_ERR_PARAM_CODE}, {1, 0, DF_ERR_PARAM_CODE},
  };
  for (const Case &c : cases) {
    int64_t before = -99, after = -99;
    cvn_df_kernel_iQueryVal(task, c.code, &before);
    EXPECT_EQ(cvn_df_kernel_iEditVal(task, c.code, c.value), c.expected) << c.code << " " << c.value;
    // An unknown code cannot be queried, so there is no stored value to compare.
    if (c.expected != DF_ERR_PARAM_CODE) {
      ASSERT_EQ(cvn_df_kernel_iQueryVal(task, c.code, &after), 0);
      // The task returns 32-bit values, so a query replaces just four bytes of the -99 placed in
      // the variable. Masking drops the upper half, which still holds the old ones.
      EXPECT_EQ(after & 0xFFFFFFFF, c.expected == 0 ? c.value : before & 0xFFFFFFFF) << c.code;
    }
  }
  EXPECT_EQ(cvn_df_kernel_iEditVal(nullptr, 14, 5), DF_ERR_NULL_TASK);
}

TYPED_TEST(DFTaskTest, QueryValueWidth) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Uniform, 5);
  Task<T> narrow(x, 0, 0), wide(x, 0, 1);
  int32_t buf32[2] = {-1, -1};
  ASSERT_EQ(cvn_df_kernel_iQueryVal(narrow.task, DF_PARAM_PARTITION_SIZE, buf32), 0);
  EXPECT_EQ(buf32[0], 5);
  // The second element keeps its -1, which shows that a narrow query writes four bytes and no
  // more.
  EXPECT_EQ(buf32[1], -1);
  int64_t v64 = -1;
  // Starting v64 at -1 makes the width visible: a four-byte write of 1 would leave the upper half
  // set, and the result would not be 1.
  ASSERT_EQ(cvn_df_kernel_iEditVal(wide.task, DF_PARAM_SPARE_FLAG, 1), 0);
  ASSERT_EQ(cvn_df_kernel_iQueryVal(wide.task, DF_PARAM_SPARE_FLAG, &v64), 0);
  EXPECT_EQ(v64, 1);
  EXPECT_EQ(cvn_df_kernel_iQueryVal(nullptr, 14, &v64), DF_ERR_NULL_TASK);
  EXPECT_EQ(cvn_df_kernel_iQueryVal(wide.task, 14, nullptr), DF_ERR_NULL_OUTPUT);
  // Code 5 names the coefficients, which are read through the pointer queries and not as a value.
  EXPECT_EQ(cvn_df_kernel_iQueryVal(wide.task, 5, &v64), DF_ERR_PARAM_CODE);
}

TYPED_TEST(DFTaskTest, PointerCodes) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Uniform, 10);
  std::vector<T> y(30), c(100), ic(2), bc(2);
  DFTask1D *task = nullptr;
  ASSERT_EQ(Api<T>::New(&task, 10, x.data(), 0, 0, nullptr, 0, 0), 0);
  const T *out = nullptr;
  // Bad calls first.
  EXPECT_EQ(Api<T>::EditPtr(nullptr, 1, x.data()), DF_ERR_NULL_TASK);
  // A null pointer has its own status for each of these codes, and that check precedes the
  // function count: codes 2 and 5 report null here although the task has no functions yet.
  EXPECT_EQ(Api<T>::EditPtr(task, 1, nullptr), DF_ERR_NULL_PARTITION);
  EXPECT_EQ(Api<T>::EditPtr(task, 2, nullptr), DF_ERR_NULL_FUNCTIONS);
  EXPECT_EQ(Api<T>::EditPtr(task, 3, nullptr), DF_ERR_NULL_IC);
  EXPECT_EQ(Api<T>::EditPtr(task, 4, nullptr), DF_ERR_NULL_BC);
  EXPECT_EQ(Api<T>::EditPtr(task, 5, nullptr), DF_ERR_NULL_COEFFS);
  EXPECT_EQ(Api<T>::EditPtr(task, 5, c.data()), DF_ERR_FUNCTION_COUNT);  // no functions yet
  EXPECT_EQ(Api<T>::EditPtr(task, 2, y.data()), DF_ERR_FUNCTION_COUNT);
  EXPECT_EQ(Api<T>::EditPtr(task, 6, y.data()), DF_ERR_PARAM_CODE);
  EXPECT_EQ(Api<T>::QueryPtr(nullptr, 1, &out), DF_ERR_NULL_TASK);
  EXPECT_EQ(Api<T>::QueryPtr(task, 1, nullptr), DF_ERR_NULL_OUTPUT);
  EXPECT_EQ(Api<T>::QueryPtr(task, 0, &out), DF_ERR_PARAM_CODE);
  // Arrays that do not exist yet read as null.
  out = x.data();
  EXPECT_EQ(Api<T>::QueryPtr(task, 2, &out), 0);
  EXPECT_EQ(out, nullptr);

  // The count must come before the function values and coefficients, because their pointer arrays
  // are built with one entry per function.
  ASSERT_EQ(cvn_df_kernel_iEditVal(task, DF_PARAM_FUNCTION_COUNT, 3), 0);
  ASSERT_EQ(Api<T>::EditPtr(task, 2, y.data()), 0);
  ASSERT_EQ(Api<T>::EditPtr(task, 3, ic.data()), 0);
  ASSERT_EQ(Api<T>::EditPtr(task, 4, bc.data()), 0);
  // The order must be set before the coefficients, because the distance between functions is
  // computed when the pointer is stored: 4 * 9 = 36 values, so function 2 starts at 72.
  ASSERT_EQ(cvn_df_kernel_iEditVal(task, DF_PARAM_SPLINE_ORDER, 4), 0);
  ASSERT_EQ(Api<T>::EditPtr(task, 5, c.data()), 0);
  const T *expected[] = {x.data(), y.data(), ic.data(), bc.data(), c.data()};
  for (int code = 1; code <= 5; ++code) {
    ASSERT_EQ(Api<T>::QueryPtr(task, code, &out), 0);
    EXPECT_EQ(out, expected[code - 1]) << code;
  }
  EXPECT_EQ(task->coeffs[2], c.data() + 2 * 4 * 9);  // order x (nx - 1) per function
  ASSERT_EQ(Api<T>::QueryIdxPtr(task, 2, 2, &out), 0);
  // Row storage gives 10 values per function, so function 2 starts at 20.
  EXPECT_EQ(out, y.data() + 20);
  cvn_df_kernel_DeleteTask(&task);
}

TYPED_TEST(DFTaskTest, IndexedPointers) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Uniform, 10);
  std::vector<T> y(30), c(200), other(10);
  DFTask1D *task = nullptr;
  // With separate storage the y passed here does not fill the entries; they have to be set one by
  // one through the indexed editor.
  ASSERT_EQ(Api<T>::New(&task, 10, x.data(), 0, 3, y.data(), DF_STORAGE_SEPARATE, 0), 0);
  const T *out = x.data();
  ASSERT_EQ(Api<T>::QueryIdxPtr(task, 2, 1, &out), 0);
  EXPECT_EQ(out, nullptr);  // separate entries start out null
  struct Case {
    int64_t code, idx;
    const T *ptr;
    DFStatus edit, query;
  } cases[] = {
      {2, 1, other.data(), 0, 0},
      {2, 3, other.data(), DF_ERR_INDEX, DF_ERR_INDEX},
      {2, -1, other.data(), DF_ERR_INDEX, DF_ERR_INDEX},
      {2, 1, nullptr, DF_ERR_NULL_FUNCTIONS, 0},
      {5, 0, other.data(), DF_ERR_INDEX, DF_ERR_INDEX},  // no coefficient array yet
      {7, 0, other.data(), DF_ERR_PARAM_CODE, DF_ERR_PARAM_CODE},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(Api<T>::EditIdxPtr(task, k.code, k.idx, k.ptr), k.edit) << k.code << " " << k.idx;
    EXPECT_EQ(Api<T>::QueryIdxPtr(task, k.code, k.idx, &out), k.query) << k.code << " " << k.idx;
  }
  ASSERT_EQ(Api<T>::QueryIdxPtr(task, 2, 1, &out), 0);
  EXPECT_EQ(out, other.data());
  EXPECT_EQ(Api<T>::EditIdxPtr(nullptr, 2, 0, y.data()), DF_ERR_NULL_TASK);
  EXPECT_EQ(Api<T>::QueryIdxPtr(nullptr, 2, 0, &out), DF_ERR_NULL_TASK);
  EXPECT_EQ(Api<T>::QueryIdxPtr(task, 2, 0, nullptr), DF_ERR_NULL_OUTPUT);

  // The arrays keep the size they were built with: raising the function
  // count does not let the indexed editors past them.
  ASSERT_EQ(cvn_df_kernel_iEditVal(task, DF_PARAM_FUNCTION_COUNT, 50), 0);
  EXPECT_EQ(Api<T>::EditIdxPtr(task, 2, 3, other.data()), DF_ERR_INDEX);
  EXPECT_EQ(Api<T>::EditIdxPtr(task, 2, 49, other.data()), DF_ERR_INDEX);
  EXPECT_EQ(Api<T>::QueryIdxPtr(task, 2, 49, &out), DF_ERR_INDEX);
  ASSERT_EQ(Api<T>::EditPtr(task, 2, y.data()), 0);  // rebuilt for 50
  EXPECT_EQ(Api<T>::EditIdxPtr(task, 2, 49, other.data()), 0);
  // The coefficient array is built while the count is 50. Raising the count to 60 afterwards
  // leaves index 55 out of reach and index 49, its last entry, usable.
  ASSERT_EQ(Api<T>::EditPtr(task, 5, c.data()), 0);
  ASSERT_EQ(cvn_df_kernel_iEditVal(task, DF_PARAM_FUNCTION_COUNT, 60), 0);
  EXPECT_EQ(Api<T>::EditIdxPtr(task, 5, 55, other.data()), DF_ERR_INDEX);
  EXPECT_EQ(Api<T>::EditIdxPtr(task, 5, 49, other.data()), 0);

  // Column storage keeps one pointer.
  ASSERT_EQ(cvn_df_kernel_iEditVal(task, DF_PARAM_FUNCTION_HINT, DF_STORAGE_COLS), 0);
  // The function pointer is stored again so that the array is rebuilt under the column hint. Index
  // 0 is then refused because of the layout, not because it is out of range.
  ASSERT_EQ(Api<T>::EditPtr(task, 2, y.data()), 0);
  EXPECT_EQ(Api<T>::EditIdxPtr(task, 2, 0, y.data()), DF_ERR_FUNCTION_HINT);
  EXPECT_EQ(Api<T>::QueryIdxPtr(task, 2, 0, &out), DF_ERR_FUNCTION_HINT);
  cvn_df_kernel_DeleteTask(&task);
}

TYPED_TEST(DFTaskTest, EditPPSplineStoresStepByStep) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Uniform, 10);
  std::vector<T> y(20), c(200), bc(2), ic(2);
  DFTask1D *task = nullptr;
  ASSERT_EQ(Api<T>::New(&task, 10, x.data(), 0, 2, y.data(), 0, 0), 0);
  EXPECT_EQ(Api<T>::EditPPSpline(nullptr, 4, 0, 0, nullptr, 0, nullptr, nullptr, 0), DF_ERR_NULL_TASK);
  EXPECT_EQ(Api<T>::EditPPSpline(task, -1, 0, 0, nullptr, 0, nullptr, nullptr, 0), DF_ERR_SPLINE_ORDER);
  EXPECT_EQ(Api<T>::EditPPSpline(task, 4, -1, 0, nullptr, 0, nullptr, nullptr, 0), DF_ERR_SPLINE_TYPE);
  // The call with a valid order but a bad type stored neither: both are checked before the first
  // is written.
  EXPECT_EQ(task->order, 0);
  // A failing boundary check leaves the new order and type.
  EXPECT_EQ(Api<T>::EditPPSpline(task, 4, 2, DF_BC_LEFT_FIRST_DER, nullptr, 0, nullptr, nullptr, 0),
            DF_ERR_NULL_BC);
  EXPECT_EQ(task->order, 4);
  EXPECT_EQ(task->type, 2);
  EXPECT_EQ(task->bcType, 0);
  EXPECT_EQ(Api<T>::EditPPSpline(task, 4, 2, 4, bc.data(), 1, nullptr, nullptr, 0), DF_ERR_NULL_IC);
  // The boundary type is already stored when the missing internal condition array is reported, so
  // a late failure keeps the earlier steps.
  EXPECT_EQ(task->bcType, 4);
  // The opposite mismatch is refused as well: an array of internal conditions with a type of 0.
  EXPECT_EQ(Api<T>::EditPPSpline(task, 4, 2, 4, bc.data(), 0, ic.data(), nullptr, 0), DF_ERR_IC_TYPE);
  // The periodic type needs no boundary array, and the coefficient hint is stored even when no
  // coefficients are given.
  EXPECT_EQ(Api<T>::EditPPSpline(task, 3, 8, DF_BC_PERIODIC_ENDS, nullptr, 0, nullptr, nullptr, 16), 0);
  EXPECT_EQ(task->type, 8);
  EXPECT_EQ(task->coeffHint, 16);
  ASSERT_EQ(Api<T>::EditPPSpline(task, 4, 0, 0, nullptr, 0, nullptr, c.data(), 0), 0);
  // Order 4 over 9 cells puts the second function 36 values in.
  EXPECT_EQ(task->coeffs[1], c.data() + 36);
  ASSERT_EQ(Api<T>::EditPPSpline(task, 3, 1, 0, nullptr, 0, nullptr, c.data(), 0), 0);
  // Three values at each of the 10 points make 30 per function, where 9 cells would have made 27.
  EXPECT_EQ(task->coeffs[1], c.data() + 30);  // type 1: order x nx
  ASSERT_EQ(Api<T>::EditPPSpline(task, 3, 1, 0, nullptr, 0, nullptr, c.data(), 128), 0);
  // Under hint 128 the base pointer goes into entry 0 and entry 1 is left null, so no offset per
  // function may be assumed.
  EXPECT_EQ(task->coeffs[0], c.data());
  EXPECT_EQ(task->coeffs[1], nullptr);
  cvn_df_kernel_DeleteTask(&task);
}

// A record whose dims field is not 1 is left alone once the null checks pass.
TYPED_TEST(DFTaskTest, OtherDimensionsAreLeftAlone) {
  using T = TypeParam;
  const auto x = make_partition<T>(Shape::Uniform, 10);
  std::vector<T> y(20);
  Task<T> t(x, 0, 1);
  t.task->dims = 2;
  int64_t v = -7;
  const T *out = nullptr;
  // A partition size of 1 and the unknown code 99 would be refused for a one-dimensional task;
  // here both return 0 and change nothing.
  EXPECT_EQ(cvn_df_kernel_iEditVal(t.task, DF_PARAM_PARTITION_SIZE, 1), 0);
  EXPECT_EQ(cvn_df_kernel_iQueryVal(t.task, 99, &v), 0);
  EXPECT_EQ(v, -7);
  EXPECT_EQ(Api<T>::EditPtr(t.task, 1, nullptr), 0);
  EXPECT_EQ(Api<T>::QueryPtr(t.task, 1, &out), 0);
  EXPECT_EQ(out, nullptr);
  // The indexed editor returns before looking at the index or the pointer, whereas the indexed
  // query below tests the index first. Index 0 fails there because the task has no functions.
  EXPECT_EQ(Api<T>::EditIdxPtr(t.task, 2, 5, nullptr), 0);
  EXPECT_EQ(Api<T>::QueryIdxPtr(t.task, 2, 0, &out), DF_ERR_INDEX);  // index before dims
  EXPECT_EQ(t.task->nx, 10);
  // The field is restored so that the helper's destructor deletes an ordinary record.
  t.task->dims = 1;
}

// Every allocation of creation and of the editors can fail; the task is then
// consistent and nothing leaks.
TYPED_TEST(DFTaskTest, AllocationFailuresLeakNothing) {
  using T = TypeParam;
  // Irregular points with no hint make creation build a bucket table as well, which brings that
  // allocation under test.
  const auto x = make_partition<T>(Shape::Irregular, 3000);
  std::vector<T> y(3 * 3000), c(4 * 3 * 3000);
  const int64_t live = cvn_core_test_live_allocations();
  // The callback returns true only when creation and all four edits succeeded, and false as soon
  // as creation fails.
  const int failures = for_each_allocation_failure([&](int) {
    DFTask1D *task = nullptr;
    DFStatus st = Api<T>::New(&task, 3000, x.data(), 0, 3, y.data(), 0, 0);
    if (st != 0) {
      EXPECT_EQ(st, DF_ERR_MEM_ALLOC);
      EXPECT_EQ(task, nullptr);
      return false;
    }
    // The initialisers run from left to right and none is skipped after a failure, so later
    // editors also work on the state that a failed one left behind. Storing the coefficients a
    // second time makes their array be built again.
    const DFStatus steps[] = {
        Api<T>::EditPtr(task, 2, y.data()),
        Api<T>::EditPPSpline(task, 4, 0, 0, nullptr, 0, nullptr, c.data(), 0),
        Api<T>::EditPtr(task, 5, c.data()),
        cvn_df_kernel_iEditVal(task, DF_PARAM_PARTITION_HINT, 1),
    };
    bool ok = true;
    for (DFStatus s : steps) {
      EXPECT_TRUE(s == 0 || s == DF_ERR_MEM_ALLOC);
      ok = ok && s == 0;
    }
    // The task is deleted after partly failed edits too, so the live count below also covers
    // arrays that were being replaced.
    cvn_df_kernel_DeleteTask(&task);
    return ok;
  });
  EXPECT_EQ(failures, 7);  // creation 3, functions, coefficients twice, table
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

}  // namespace
}  // namespace cvn::test::df
