// Calls a careless caller makes on the data-fitting exports, in both
// precisions: spline orders and types that no spline has, internal
// conditions whose type names no knots, a cell array or a list of requested
// orders left out.  Each is refused, or answered as the header says,
// without a read or a write outside the caller's arrays: every input array
// has exactly the size its type gives (the sanitizer build sees an overrun)
// and every output lies between guard values.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "spline_support.h"

namespace cvn::test::df {
namespace {

// `count` values between guards; a refused call leaves all of it as it was.
template <typename V>
struct Fenced {
  static constexpr size_t kGuard = 8;
  static constexpr V kMark = (V)-4321;
  std::vector<V> v;
  size_t n;
  explicit Fenced(size_t count) : v(count + 2 * kGuard, kMark), n(count) {}
  V *data() { return v.data() + kGuard; }
  bool guards_intact() const {
    return std::all_of(v.begin(), v.begin() + kGuard, [](V e) { return e == kMark; }) &&
           std::all_of(v.end() - kGuard, v.end(), [](V e) { return e == kMark; });
  }
  bool untouched() const {
    return std::all_of(v.begin(), v.end(), [](V e) { return e == kMark; });
  }
  std::vector<V> inside() const { return std::vector<V>(v.begin() + kGuard, v.end() - kGuard); }
};

// A task on five points with ny functions and coefficient storage of exactly
// the spline's size.
template <typename T>
struct Task {
  static constexpr int64_t nx = 5;
  std::vector<T> x{0, 1, (T)2.5, 3, (T)4.5}, y, bc{(T)0.5, (T)-0.25}, coeffs;
  DFTask1D *task = nullptr;
  int64_t ny;

  explicit Task(int64_t functions) : y((size_t)(nx * functions)), ny(functions) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = (T)((int)(i * 7 % 5) - 2);
    EXPECT_EQ(SplineApi<T>::New(&task, nx, x.data(), DF_PARTITION_HINT_NONE, ny, y.data(), DF_STORAGE_ROWS, 0), 0);
  }
  ~Task() { cvn_df_kernel_DeleteTask(&task); }
  Task(const Task &) = delete;
  Task &operator=(const Task &) = delete;

  // Order, type, boundary conditions at both ends (first derivatives), the
  // internal conditions, and coefficients for `order` of them a piece.
  DFStatus spline(int64_t order, int64_t type, int64_t icType = 0, const T *ic = nullptr) {
    const int64_t pieces = type == DF_TYPE_QUADRATIC_MID_KNOTS ? nx : nx - 1;
    coeffs.assign((size_t)(order * pieces * ny), (T)0);
    for (size_t i = 0; i < coeffs.size(); ++i) coeffs[i] = (T)((int)(i % 7) - 3) / 8;
    return SplineApi<T>::EditPPSpline(task, order, type, DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER, bc.data(),
                                      icType, ic, coeffs.data(), DF_STORAGE_ROWS);
  }

  // Sites inside, on and outside the partition; n of them, the list repeated.
  static std::vector<T> sites(size_t n) {
    const T some[9] = {-1, 0, (T)0.5, (T)1.75, (T)2.5, (T)2.75, 4, (T)4.5, 6};
    std::vector<T> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = some[i % 9];
    return s;
  }

  DFStatus interpolate(int64_t callType, const std::vector<T> &site, int64_t ndorder, const void *dorder, T *r,
                       void *cell) const {
    return SplineApi<T>::Interpolate(task, callType, 0, (int64_t)site.size(), site.data(), DF_SITE_HINT_NONE, ndorder,
                                dorder, nullptr, r, DF_STORAGE_ROWS, cell, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, host_threads());
  }
  // Values at nine sites into fenced results.
  DFStatus interpolate(Fenced<T> &r) const {
    return interpolate(DF_CALC_VALUES, sites(9), 0, nullptr, r.data(), nullptr);
  }
  // Four limit pairs, one reversed and two reaching outside.
  DFStatus integrate(Fenced<T> &r) const {
    const std::vector<T> lower{(T)-0.5, 0, (T)2.75, 4}, upper{(T)4.5, (T)1.25, (T)0.5, 6};
    return SplineApi<T>::Integrate(task, 0, 4, lower.data(), DF_SITE_HINT_NONE, upper.data(), DF_SITE_HINT_NONE, nullptr,
                              nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, nullptr, host_threads());
  }
};

template <typename T>
class CarelessCalls : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(CarelessCalls, Precisions);

// The spline editor and the value editor take only orders a spline can be
// evaluated in (counted in 32 bits) and only the spline types 0 ... 9; a
// refused order or type changes neither field.
TYPED_TEST(CarelessCalls, EditorsRefuseOrdersAndTypesOfNoSpline) {
  using T = TypeParam;
  struct Case {
    int64_t order, type;
    DFStatus want;
  } cases[] = {
      {DF_ORDER_CUBIC, 37, DF_ERR_SPLINE_TYPE},  // as the bits of a 32-bit mask, type 37 would be type 5
      {DF_ORDER_CUBIC, 32, DF_ERR_SPLINE_TYPE},
      {DF_ORDER_CUBIC, 63, DF_ERR_SPLINE_TYPE},
      {DF_ORDER_CUBIC, 64, DF_ERR_SPLINE_TYPE},
      {DF_ORDER_CUBIC, 10, DF_ERR_SPLINE_TYPE},
      {DF_ORDER_LINEAR, INT64_MAX, DF_ERR_SPLINE_TYPE},
      {DF_ORDER_CUBIC, -1, DF_ERR_SPLINE_TYPE},
      {(int64_t)INT32_MAX + 1, 0, DF_ERR_SPLINE_ORDER},
      {INT64_MAX, 0, DF_ERR_SPLINE_ORDER},
      {-1, 0, DF_ERR_SPLINE_ORDER},
      {INT32_MAX, 0, 0},
      {DF_ORDER_CUBIC, 9, 0},
      {DF_ORDER_NO_POLYNOMIAL, DF_TYPE_STEP_RIGHT, 0},
  };
  for (const Case &c : cases) {
    Task<T> t(2);
    ASSERT_EQ(t.spline(DF_ORDER_LINEAR, 3), 0);
    Fenced<T> unused(1);
    EXPECT_EQ(SplineApi<T>::EditPPSpline(t.task, c.order, c.type, DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER,
                                         t.bc.data(), 0, nullptr, unused.data(), DF_STORAGE_SEPARATE),
              c.want)
        << "order " << c.order << " type " << c.type;
    EXPECT_EQ(t.task->order, c.want ? (int64_t)DF_ORDER_LINEAR : c.order);
    EXPECT_EQ(t.task->type, c.want ? 3 : c.type);
    if (c.type >= 0 && c.type <= 9 && c.type != DF_TYPE_LOOKUP && c.type != DF_TYPE_STEP_LEFT &&
        c.type != DF_TYPE_STEP_RIGHT) {
      EXPECT_EQ(cvn_df_kernel_iEditVal(t.task, DF_PARAM_SPLINE_ORDER, c.order), c.want) << "order " << c.order;
    }
    EXPECT_TRUE(unused.untouched());
  }
}

// Order 4 evaluates as a cubic only for the types of DF_CUBIC_TYPE_MASK;
// every other type, 32 ... 63 included, is refused by interpolation and
// integration before anything is written.  The types are written into the
// record directly, past the editors that refuse them.
TYPED_TEST(CarelessCalls, CubicOrderWithTypesOfNoCubic) {
  using T = TypeParam;
  std::vector<int64_t> types = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 31, 64, 65, -1, INT64_MIN};
  for (int64_t type = 32; type < 64; ++type) types.push_back(type);
  for (int64_t type : types) {
    Task<T> t(2);
    ASSERT_EQ(t.spline(DF_ORDER_CUBIC, 0), 0);
    t.task->type = type;
    const bool cubic = type == 0 || type == 2 || type == 3 || type == 4 || type == 5 || type == 9;
    const DFStatus want = cubic ? 0 : DF_ERR_SPLINE_TYPE;
    Fenced<T> values(9 * 2), integrals(4 * 2);
    EXPECT_EQ(t.interpolate(values), want) << "type " << type;
    EXPECT_EQ(t.integrate(integrals), want) << "type " << type;
    EXPECT_TRUE(cubic ? values.guards_intact() && integrals.guards_intact()
                      : values.untouched() && integrals.untouched())
        << "type " << type;
  }
  // The editor's own refusal leaves the task with no spline to evaluate.
  Task<T> t(1);
  EXPECT_EQ(SplineApi<T>::EditPPSpline(t.task, DF_ORDER_CUBIC, 37, DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER,
                                       t.bc.data(), 0, nullptr, nullptr, DF_STORAGE_COLS),
            DF_ERR_SPLINE_TYPE);
  Fenced<T> values(9), integrals(4);
  EXPECT_EQ(t.interpolate(values), DF_ERR_SPLINE_TYPE);
  EXPECT_EQ(t.integrate(integrals), DF_ERR_SPLINE_TYPE);
  EXPECT_TRUE(values.untouched() && integrals.untouched());
}

// The quadratic spline with knots between the points reads from ic what
// its type gives: the nx + 1 knots with DF_IC_QUAD_KNOTS, two with
// DF_IC_QUAD_UNIFORM_KNOTS beside it, nothing without ic (the midpoints).
// Conditions whose type names no knots are refused alike by the
// construction, interpolation and integration; the editors refuse type 4
// alone.  Each ic array holds exactly the values of its form.
TYPED_TEST(CarelessCalls, KnotsAreReadAsTheirTypeSays) {
  using T = TypeParam;
  enum Setting { Editor, ValueEditor, Record };  // how the type reaches the task
  struct Case {
    const char *what;
    int64_t icType;
    int knots;  // 0: no ic; 2: first and last interior knot; 6: the nx + 1 knots
    Setting setting;
    DFStatus edit, build, evaluate;
  } cases[] = {
      {"listed knots", DF_IC_QUAD_KNOTS, 6, Editor, 0, 0, 0},
      {"two end knots", DF_IC_QUAD_KNOTS | DF_IC_QUAD_UNIFORM_KNOTS, 2, Editor, 0, 0, 0},
      {"midpoints", DF_IC_QUAD_KNOTS, 0, ValueEditor, 0, 0, 0},
      {"midpoints with the uniform bit", DF_IC_QUAD_KNOTS | DF_IC_QUAD_UNIFORM_KNOTS, 0, ValueEditor, 0, 0, 0},
      {"uniform bit alone", DF_IC_QUAD_UNIFORM_KNOTS, 2, Editor, DF_ERR_IC_TYPE, 0, 0},
      {"type 3", 3, 2, Editor, DF_ERR_IC_TYPE, 0, 0},
      {"negative type without the knot bit", -16, 2, Editor, DF_ERR_IC_TYPE, 0, 0},
      {"uniform bit alone in the record", DF_IC_QUAD_UNIFORM_KNOTS, 2, Record, 0, DF_ERR_IC_TYPE, DF_ERR_IC_TYPE},
      {"type 0 with ic", 0, 2, ValueEditor, 0, DF_ERR_IC_TYPE, DF_ERR_IC_TYPE},
      {"type 1 with ic", 1, 2, ValueEditor, 0, DF_ERR_IC_TYPE, DF_ERR_IC_TYPE},
      {"type 2 with ic", 2, 2, ValueEditor, 0, DF_ERR_IC_TYPE, DF_ERR_IC_TYPE},
      {"type 0 without ic", 0, 0, ValueEditor, 0, DF_ERR_IC_TYPE, 0},  // evaluated on the midpoints
  };
  for (const Case &c : cases) {
    Task<T> t(2);
    std::vector<T> ic;
    if (c.knots == 2) ic = {(T)0.5, (T)3.75};
    if (c.knots == 6) ic = {0, (T)0.5, (T)2, (T)2.75, (T)3.75, (T)4.5};
    const T *given = ic.empty() ? nullptr : ic.data();
    if (c.setting == Editor) {
      ASSERT_EQ(t.spline(DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS, c.icType, given), c.edit) << c.what;
      if (c.edit) {
        EXPECT_EQ(t.task->icType, 0) << c.what;
        EXPECT_EQ(t.task->ic, nullptr) << c.what;
        continue;
      }
    } else {
      ASSERT_EQ(t.spline(DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS), 0);
      if (c.setting == ValueEditor) {
        ASSERT_EQ(cvn_df_kernel_iEditVal(t.task, DF_PARAM_IC_TYPE, c.icType), 0) << c.what;
      } else {
        t.task->icType = c.icType;
      }
      if (given) {
        ASSERT_EQ(SplineApi<T>::EditPtr(t.task, DF_PARAM_INTERNAL_CONDS, given), 0) << c.what;
      }
    }
    const std::vector<T> before = t.coeffs;
    EXPECT_EQ(SplineApi<T>::Quadratic(t.task, 0, 0, host_threads()), c.build) << c.what;
    if (c.build) {
      EXPECT_EQ(t.coeffs, before) << c.what;
    }
    Fenced<T> values(9 * 2), integrals(4 * 2);
    EXPECT_EQ(t.interpolate(values), c.evaluate) << c.what;
    EXPECT_EQ(t.integrate(integrals), c.evaluate) << c.what;
    EXPECT_TRUE(c.evaluate ? values.untouched() && integrals.untouched()
                           : values.guards_intact() && integrals.guards_intact())
        << c.what;
  }
}

// A call type that returns cells (DF_CALC_CELLS) or takes them
// (DF_CALC_WITH_CELLS) needs the cell array: without it the call returns
// DF_ERR_NULL_OUTPUT and writes nothing, on every path (one site, a small
// batch, a block).
TYPED_TEST(CarelessCalls, CellArrayLeftOut) {
  using T = TypeParam;
  const int64_t callTypes[] = {DF_CALC_CELLS, DF_CALC_VALUES | DF_CALC_CELLS, DF_CALC_CELLS | DF_CALC_WITH_CELLS,
                               DF_CALC_WITH_CELLS};
  for (int64_t functions : {1, 2}) {
    for (size_t nsite : {1, 5, 40}) {
      for (int64_t callType : callTypes) {
        Task<T> t(functions);
        ASSERT_EQ(t.spline(DF_ORDER_CUBIC, 0), 0);
        const std::vector<T> sites = Task<T>::sites(nsite);
        Fenced<T> r(nsite * (size_t)functions);
        EXPECT_EQ(t.interpolate(callType, sites, 0, nullptr, r.data(), nullptr), DF_ERR_NULL_OUTPUT)
            << "call type " << callType << ", " << nsite << " sites";
        EXPECT_TRUE(r.untouched());
        // With the array: the cells go in it (or are read from it), and
        // nothing beside it changes.
        Fenced<int32_t> cells(nsite);
        std::fill(cells.data(), cells.data() + nsite, 2);
        EXPECT_EQ(t.interpolate(callType, sites, 0, nullptr, r.data(), cells.data()), 0);
        EXPECT_TRUE(r.guards_intact() && cells.guards_intact());
      }
    }
  }
}

// A list of requested orders that is not there asks for nothing: the
// values, as with no request, whatever count comes with it.
TYPED_TEST(CarelessCalls, RequestListLeftOut) {
  using T = TypeParam;
  for (int64_t order : {(int64_t)DF_ORDER_CUBIC, (int64_t)6}) {
    for (int64_t functions : {1, 2}) {
      for (size_t nsite : {1, 5, 40}) {
        for (int64_t ndorder : {1, 2, 7}) {
          Task<T> t(functions);
          ASSERT_EQ(t.spline(order, 0), 0);
          const std::vector<T> sites = Task<T>::sites(nsite);
          Fenced<T> none(nsite * (size_t)functions), missing(nsite * (size_t)functions);
          ASSERT_EQ(t.interpolate(DF_CALC_VALUES, sites, 0, nullptr, none.data(), nullptr), 0);
          EXPECT_EQ(t.interpolate(DF_CALC_VALUES, sites, ndorder, nullptr, missing.data(), nullptr), 0)
              << "order " << order << ", ndorder " << ndorder << ", " << nsite << " sites";
          EXPECT_TRUE(missing.guards_intact());
          const std::vector<T> a = none.inside(), b = missing.inside();
          EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(T)), 0)
              << "order " << order << ", ndorder " << ndorder << ", " << nsite << " sites";
        }
      }
    }
  }
}

}  // namespace
}  // namespace cvn::test::df
