// Calls a careless caller makes on the data-fitting exports, in both
// precisions: spline orders and types that no spline has, orders below the
// spline being built, internal conditions whose type names no knots, an
// integer-width word other than 0 and 1, a cell array, a list of requested
// orders or any other array left out.  Each is refused, or answered as the
// header says, without a read or a write outside the caller's arrays: every
// input array has exactly the size its type gives (the sanitizer build sees
// an overrun) and every output lies between guard values.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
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

  explicit Task(int64_t functions, uint32_t width = 0) : y((size_t)(nx * functions)), ny(functions) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = (T)((int)(i * 7 % 5) - 2);
    EXPECT_EQ(SplineApi<T>::New(&task, nx, x.data(), DF_PARTITION_HINT_NONE, ny, y.data(), DF_STORAGE_ROWS, width),
              0);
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

// ---------------------------------------------------------------------------
// Orders and coefficient storage
// ---------------------------------------------------------------------------

// Every construction with what it needs of the task: its order and type, its
// boundary conditions (values from bc), and its internal conditions (none,
// the nx - 2 interior values, or the nx + 1 knots of the quadratic spline
// with knots between the points).
using Build = SplineKind;
enum Conditions { kNoConditions, kInterior, kKnots };
struct Construction {
  const char *name;
  Build build;
  int64_t order, type, bcType, icType;
  Conditions ic;
};
constexpr int64_t kEnds = DF_BC_LEFT_FIRST_DER | DF_BC_RIGHT_FIRST_DER;
const Construction kConstructions[] = {
    {"linear", Build::Linear, DF_ORDER_LINEAR, DF_TYPE_DEFAULT, kEnds, DF_IC_NONE, kNoConditions},
    {"quadratic, knots at the points", Build::QuadraticPoints, DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_POINT_KNOTS,
     DF_BC_QUADRATIC_START, DF_IC_NONE, kNoConditions},
    {"quadratic, knots between the points", Build::QuadraticMid, DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS, kEnds,
     DF_IC_QUAD_KNOTS, kKnots},
    {"default cubic", Build::DefaultCubic, DF_ORDER_CUBIC, DF_TYPE_DEFAULT, kEnds, DF_IC_SECOND_DER, kInterior},
    {"natural cubic", Build::Natural, DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC, kEnds, DF_IC_NONE, kNoConditions},
    {"Akima cubic", Build::Akima, DF_ORDER_CUBIC, DF_TYPE_AKIMA_CUBIC, kEnds, DF_IC_NONE, kNoConditions},
    {"Bessel cubic", Build::Bessel, DF_ORDER_CUBIC, DF_TYPE_BESSEL_CUBIC, kEnds, DF_IC_NONE, kNoConditions},
    {"Hermite cubic", Build::Hermite, DF_ORDER_CUBIC, DF_TYPE_HERMITE_CUBIC, kEnds, DF_IC_FIRST_DER, kInterior},
    {"Hyman cubic", Build::Hyman, DF_ORDER_CUBIC, DF_TYPE_HYMAN_CUBIC, kEnds, DF_IC_NONE, kNoConditions},
};


// Three functions on nine points, the task that once showed constructions
// writing past the storage of a small order.
template <typename T>
struct NinePoints {
  static constexpr int64_t nx = 9, ny = 3;
  std::vector<T> x{0, 1, (T)2.5, 3, (T)4.5, 5, (T)6.25, 7, 8}, y, bc{(T)0.5, (T)-0.25}, ic;
  DFTask1D *task = nullptr;
  const Construction &c;

  explicit NinePoints(const Construction &construction) : y((size_t)(nx * ny)), c(construction) {
    for (size_t i = 0; i < y.size(); ++i) y[i] = (T)((int)(i * 7 % 5) - 2);
    if (c.ic == kInterior) ic.assign(nx - 2, (T)0.25);
    if (c.ic == kKnots) {
      ic = {x[0]};
      for (int64_t l = 1; l < nx; ++l) ic.push_back((x[l - 1] + x[l]) / 2);
      ic.push_back(x[nx - 1]);
    }
    EXPECT_EQ(SplineApi<T>::New(&task, nx, x.data(), DF_PARTITION_HINT_NONE, ny, y.data(), DF_STORAGE_ROWS, 0), 0);
  }
  ~NinePoints() { cvn_df_kernel_DeleteTask(&task); }
  NinePoints(const NinePoints &) = delete;
  NinePoints &operator=(const NinePoints &) = delete;

  // The construction's spline at `order` and `type`, with `coeffs` (or no
  // storage) set from them.
  DFStatus edit(int64_t order, int64_t type, T *coeffs) {
    return SplineApi<T>::EditPPSpline(task, order, type, c.bcType, bc.data(), c.icType,
                                      ic.empty() ? nullptr : ic.data(), coeffs, DF_STORAGE_ROWS);
  }
  // What the header tells the caller to allocate for `order` and `type`
  // on `points` points.
  static size_t storage(int64_t order, int64_t type, int64_t points = nx) {
    return (size_t)(order * (type == DF_TYPE_QUADRATIC_MID_KNOTS ? points : points - 1) * ny);
  }
  DFStatus interpolate(Fenced<T> &r) const {
    const T site[5] = {-1, (T)0.75, 3, (T)6.5, 9};
    return SplineApi<T>::Interpolate(task, DF_CALC_VALUES, 0, 5, site, DF_SITE_HINT_NONE, 0, nullptr, nullptr,
                                     r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, host_threads());
  }
  DFStatus integrate(Fenced<T> &r) const {
    const T lower[2] = {(T)-0.5, 2}, upper[2] = {(T)8.5, (T)6.75};
    return SplineApi<T>::Integrate(task, 0, 2, lower, DF_SITE_HINT_NONE, upper, DF_SITE_HINT_NONE, nullptr, nullptr,
                                   r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, host_threads());
  }
};

// A construction uses of each function's storage only what the task's
// order, type and partition size gave it when the storage was set: an order
// below the spline's is refused, and so is storage that the order, the type
// or nx outgrew afterwards; interpolation and integration refuse the
// outgrown storage alike.  A refusal is DF_ERR_SPLINE_ORDER with nothing
// written; an order at or above the spline's builds inside the storage.
TYPED_TEST(CarelessCalls, ConstructionsKeepToTheStorageTheOrderSizes) {
  using T = TypeParam;
  using Task9 = NinePoints<T>;
  enum Setting { Below, Own, Above, OrderRaised, PointsRaised, TypeChanged };
  const char *const settingNames[] = {"order below", "own order", "order above", "order raised after the storage",
                                      "nx raised after the storage", "type changed after the storage"};
  for (const Construction &c : kConstructions) {
    std::vector<std::pair<Setting, int64_t>> settings;  // with the order the storage is sized by
    for (int64_t order = 0; order < c.order; ++order) settings.push_back({Below, order});
    settings.push_back({Own, c.order});
    settings.push_back({Above, c.order + 1});
    settings.push_back({OrderRaised, c.order - 1});
    settings.push_back({PointsRaised, c.order});
    if (c.build == Build::QuadraticMid) settings.push_back({TypeChanged, c.order});
    for (const auto &[setting, order] : settings) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << settingNames[setting] << ", storage of order " << order);
      Task9 t(c);
      const int64_t storageType = setting == TypeChanged ? int64_t(DF_TYPE_QUADRATIC_POINT_KNOTS) : c.type;
      const int64_t storagePoints = setting == PointsRaised ? 6 : Task9::nx;
      Fenced<T> coeffs(Task9::storage(order, storageType, storagePoints));
      if (setting == PointsRaised) {
        ASSERT_EQ(cvn_df_kernel_iEditVal(t.task, DF_PARAM_PARTITION_SIZE, storagePoints), 0);
      }
      ASSERT_EQ(t.edit(order, storageType, coeffs.data()), 0);
      if (setting == OrderRaised || setting == TypeChanged) {
        ASSERT_EQ(t.edit(c.order, c.type, nullptr), 0);
      }
      if (setting == PointsRaised) {
        ASSERT_EQ(cvn_df_kernel_iEditVal(t.task, DF_PARAM_PARTITION_SIZE, Task9::nx), 0);
      }
      const bool builds = setting == Own || setting == Above;
      EXPECT_EQ(construct<T>(c.build, t.task), builds ? 0 : DF_ERR_SPLINE_ORDER);
      EXPECT_TRUE(builds ? coeffs.guards_intact() && !coeffs.untouched() : coeffs.untouched());
      if (setting == OrderRaised || setting == PointsRaised || setting == TypeChanged) {
        Fenced<T> values(5 * Task9::ny), integrals(2 * Task9::ny);
        EXPECT_EQ(t.interpolate(values), DF_ERR_SPLINE_ORDER);
        EXPECT_EQ(t.integrate(integrals), DF_ERR_SPLINE_ORDER);
        EXPECT_TRUE(values.untouched() && integrals.untouched());
      }
    }
  }
  // The orders above the cubic's are the caller's own coefficients, read
  // order values a cell: a raised order outgrows its storage alike.
  Task9 t(kConstructions[0]);
  Fenced<T> coeffs(Task9::storage(5, 0));
  ASSERT_EQ(t.edit(5, 0, coeffs.data()), 0);
  Fenced<T> values(5 * Task9::ny), integrals(2 * Task9::ny);
  EXPECT_EQ(t.interpolate(values), 0);
  EXPECT_EQ(t.integrate(integrals), 0);
  ASSERT_EQ(cvn_df_kernel_iEditVal(t.task, DF_PARAM_SPLINE_ORDER, 7), 0);
  Fenced<T> raised(5 * Task9::ny), raisedIntegrals(2 * Task9::ny);
  EXPECT_EQ(t.interpolate(raised), DF_ERR_SPLINE_ORDER);
  EXPECT_EQ(t.integrate(raisedIntegrals), DF_ERR_SPLINE_ORDER);
  EXPECT_TRUE(raised.untouched() && raisedIntegrals.untouched() && coeffs.guards_intact());
}

// ---------------------------------------------------------------------------
// The integer width
// ---------------------------------------------------------------------------

// Any non-zero width word makes the caller's integers 64-bit, for search,
// interpolation (cells returned, requested orders) and the value query
// alike, and a word with bit 1 set says nothing about cells: such a task
// answers as a task of width 1, a task of width 0 as itself.
TYPED_TEST(CarelessCalls, WidthWordIsReadOneWayEverywhere) {
  using T = TypeParam;
  constexpr size_t n = 40;  // past the paths of one site and of a small batch
  const std::vector<T> sites = Task<T>::sites(n);
  // What a task answers: the search's cells, interpolation's cells and
  // values with the value and first derivative asked for, the cell array of
  // a call that neither returns nor takes cells, integrals and the query.
  struct Answers {
    std::vector<int32_t> searched, interpolated, spare, query;
    std::vector<T> values, integrals;
  };
  const auto answers = [&](uint32_t width) {
    Task<T> t(2, width);
    EXPECT_EQ(t.spline(DF_ORDER_CUBIC, 0), 0);
    const bool wide = width != 0;
    Fenced<int32_t> searched(2 * n), interpolated(2 * n), spare(2 * n), query(2);
    EXPECT_EQ(SplineApi<T>::Search(t.task, 0, (int64_t)n, sites.data(), DF_SITE_HINT_NONE, nullptr, searched.data(),
                                   nullptr, nullptr, host_threads()),
              0);
    const int32_t narrowRequests[2] = {1, 1};
    const int64_t wideRequests[2] = {1, 1};
    const void *requests = wide ? (const void *)wideRequests : (const void *)narrowRequests;
    Fenced<T> values(n * 2 * 2), integrals(4 * 2);
    EXPECT_EQ(t.interpolate(DF_CALC_VALUES | DF_CALC_CELLS, sites, 2, requests, values.data(), interpolated.data()), 0);
    Fenced<T> again(n * 2);
    EXPECT_EQ(t.interpolate(DF_CALC_VALUES, sites, 0, nullptr, again.data(), spare.data()), 0);
    EXPECT_EQ(t.integrate(integrals), 0);
    EXPECT_EQ(cvn_df_kernel_iQueryVal(t.task, DF_PARAM_PARTITION_SIZE, query.data()), 0);
    EXPECT_TRUE(searched.guards_intact() && interpolated.guards_intact() && values.guards_intact() &&
                integrals.guards_intact() && query.guards_intact());
    return Answers{searched.inside(), interpolated.inside(), spare.inside(), query.inside(), values.inside(),
                   integrals.inside()};
  };
  const Answers narrow = answers(0), wide = answers(1);
  // The cells as 64-bit values at width 1, as 32-bit ones (the rest
  // untouched) at width 0.
  for (size_t i = 0; i < n; ++i) {
    int64_t cell;
    std::memcpy(&cell, wide.searched.data() + 2 * i, 8);
    EXPECT_EQ(cell, narrow.searched[i]) << "site " << i;
  }
  EXPECT_TRUE(std::all_of(narrow.searched.begin() + n, narrow.searched.end(), [](int32_t v) { return v == -4321; }));
  EXPECT_EQ(wide.query, (std::vector<int32_t>{5, 0}));
  EXPECT_EQ(narrow.query, (std::vector<int32_t>{5, -4321}));
  for (uint32_t width : {2u, 3u, 0x80000000u, 0xffffffffu}) {
    const Answers a = answers(width);
    EXPECT_EQ(a.searched, wide.searched) << "width " << width;
    EXPECT_EQ(a.interpolated, wide.interpolated) << "width " << width;
    EXPECT_TRUE(std::all_of(a.spare.begin(), a.spare.end(), [](int32_t v) { return v == -4321; })) << "width " << width;
    EXPECT_EQ(a.query, wide.query) << "width " << width;
    EXPECT_EQ(std::memcmp(a.values.data(), wide.values.data(), a.values.size() * sizeof(T)), 0) << "width " << width;
    EXPECT_EQ(std::memcmp(a.integrals.data(), wide.integrals.data(), a.integrals.size() * sizeof(T)), 0)
        << "width " << width;
  }
}

// ---------------------------------------------------------------------------
// Handles and arrays left out
// ---------------------------------------------------------------------------

// A NULL handle, task, site, limit, cell, result or partition where the call
// has something to read or write returns the status of that argument and
// writes nothing; with nothing to read or write (no sites, no limits) the
// call succeeds.  Calls of one site, of a small batch and of a block.
TYPED_TEST(CarelessCalls, NullHandlesAndArrays) {
  using T = TypeParam;
  using A = SplineApi<T>;
  Task<T> t(2);
  ASSERT_EQ(t.spline(DF_ORDER_CUBIC, DF_TYPE_NATURAL_CUBIC), 0);
  ASSERT_EQ(A::Natural(t.task, 0, 0, host_threads()), 0);
  const std::vector<T> sites = Task<T>::sites(40), upper(40, (T)3.5);
  Fenced<T> r(40 * 2);
  Fenced<int32_t> cells(40);
  const CvnThreadServices *thr = host_threads();
  const auto search = [&](DFTask1D *task, int64_t n, const T *site, void *cell) {
    return A::Search(task, 0, n, site, DF_SITE_HINT_NONE, nullptr, cell, nullptr, nullptr, thr);
  };
  const auto interpolate = [&](int64_t n, const T *site, T *out) {
    return A::Interpolate(t.task, DF_CALC_VALUES, 0, n, site, DF_SITE_HINT_NONE, 0, nullptr, nullptr, out,
                          DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, thr);
  };
  const auto integrate = [&](int64_t n, const T *lower, const T *higher, T *out) {
    return A::Integrate(t.task, 0, n, lower, DF_SITE_HINT_NONE, higher, DF_SITE_HINT_NONE, nullptr, nullptr, out,
                        DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, thr);
  };
  const T *x = t.x.data();
  const DFSearchBuckets *noTable = nullptr;
  struct Case {
    const char *what;
    std::function<DFStatus()> call;
    DFStatus want;
  };
  std::vector<Case> cases = {
      {"new task without a handle",
       [&] { return A::New(nullptr, t.nx, x, DF_PARTITION_HINT_NONE, 2, t.y.data(), DF_STORAGE_ROWS, 0); },
       DF_ERR_NULL_TASK},
      {"deleting without a handle", [&] { return cvn_df_kernel_DeleteTask(nullptr); }, DF_ERR_NULL_TASK},
      {"search of no task", [&] { return search(nullptr, 5, sites.data(), cells.data()); }, DF_ERR_NULL_TASK},
      {"search of no sites, nothing to search", [&] { return search(t.task, 0, nullptr, nullptr); }, 0},
      {"integration of no limits, nothing to integrate", [&] { return integrate(0, nullptr, nullptr, nullptr); }, 0},
      {"interpolation at no sites, nothing to evaluate", [&] { return interpolate(0, nullptr, nullptr); }, 0},
      {"per-method search without a partition, of no sites",
       [&] {
         return A::UniformSearch(t.nx, nullptr, 0, nullptr, nullptr, 1, nullptr, 0, noTable, nullptr, 0, nullptr,
                                 nullptr, nullptr, nullptr);
       },
       DF_ERR_NULL_PARTITION},
  };
  for (int64_t n : {1, 5, 40}) {
    cases.push_back({"search of NULL sites", [&, n] { return search(t.task, n, nullptr, cells.data()); },
                     DF_ERR_NULL_SITES});
    cases.push_back({"search into NULL cells", [&, n] { return search(t.task, n, sites.data(), nullptr); },
                     DF_ERR_NULL_OUTPUT});
    cases.push_back({"interpolation at NULL sites", [&, n] { return interpolate(n, nullptr, r.data()); },
                     DF_ERR_NULL_SITES});
    cases.push_back({"interpolation into NULL results", [&, n] { return interpolate(n, sites.data(), nullptr); },
                     DF_ERR_NULL_OUTPUT});
    cases.push_back({"integration from NULL lower limits",
                     [&, n] { return integrate(n, nullptr, upper.data(), r.data()); }, DF_ERR_NULL_LIMITS});
    cases.push_back({"integration to NULL upper limits",
                     [&, n] { return integrate(n, sites.data(), nullptr, r.data()); }, DF_ERR_NULL_LIMITS});
    cases.push_back({"integration into NULL results",
                     [&, n] { return integrate(n, sites.data(), upper.data(), nullptr); }, DF_ERR_NULL_OUTPUT});
    cases.push_back({"per-method search without a partition",
                     [&, n] {
                       return A::HybridSearch32(t.nx, nullptr, n, sites.data(), nullptr, 1, nullptr, 0, noTable,
                                                cells.data(), 0, nullptr, nullptr, nullptr, nullptr);
                     },
                     DF_ERR_NULL_PARTITION});
    cases.push_back({"per-method search of NULL sites",
                     [&, n] {
                       return A::HybridSearch32(t.nx, x, n, nullptr, nullptr, 1, nullptr, 0, noTable, cells.data(), 0,
                                                nullptr, nullptr, nullptr, nullptr);
                     },
                     DF_ERR_NULL_SITES});
    cases.push_back({"per-method search into NULL cells",
                     [&, n] {
                       return A::HybridSearch32(t.nx, x, n, sites.data(), nullptr, 1, nullptr, 0, noTable, nullptr, 0,
                                                nullptr, nullptr, nullptr, nullptr);
                     },
                     DF_ERR_NULL_OUTPUT});
  }
  const std::vector<T> coefficientsBefore = t.coeffs;
  for (const Case &c : cases) {
    EXPECT_EQ(c.call(), c.want) << c.what;
    EXPECT_TRUE(r.untouched() && cells.untouched()) << c.what;
  }
  EXPECT_EQ(t.coeffs, coefficientsBefore);
}

// What the per-method searches may go without: a start for the sorted
// search (it starts at cell 0), a callback or work flags for the
// user-defined search (it completes every site itself, with flags of its
// own).  The cells are those of the task's own search.
TYPED_TEST(CarelessCalls, OptionalSearchArguments) {
  using T = TypeParam;
  using A = SplineApi<T>;
  using Callback = std::conditional_t<sizeof(T) == 8, DFSearchCallbackD, DFSearchCallbackS>;
  Task<T> t(1, 1);
  std::vector<T> sites = Task<T>::sites(40);
  std::sort(sites.begin(), sites.end());
  std::vector<int64_t> want(40);
  ASSERT_EQ(A::Search(t.task, 0, 40, sites.data(), DF_SITE_HINT_NONE, nullptr, want.data(), nullptr, nullptr,
                      host_threads()),
            0);
  const T *x = t.x.data();
  // Leaves every site to the library, to a walk down from the last cell.
  const Callback settlesNothing = [](int64_t *n, const T *, int64_t *cell, int32_t *flag, void *, void *) {
    for (int64_t i = 0; i < *n; ++i) cell[i] = Task<T>::nx, flag[i] = 0;
    return 0;
  };
  const auto check = [&](const char *what, const std::function<int(int64_t *, int32_t *)> &call) {
    std::vector<int64_t> cells(40, -1);
    std::vector<int32_t> narrow(40, -1);
    EXPECT_EQ(call(cells.data(), narrow.data()), 0) << what;
    if (narrow[0] != -1) cells.assign(narrow.begin(), narrow.end());
    EXPECT_EQ(cells, want) << what;
  };
  check("sorted search without a start", [&](int64_t *cells, int32_t *) {
    return A::SortedSearch64(t.nx, x, 40, sites.data(), nullptr, 0, nullptr, 0, nullptr, cells, 0, nullptr, nullptr,
                             nullptr, nullptr);
  });
  check("user-defined search without a callback, 64-bit cells", [&](int64_t *cells, int32_t *) {
    return A::UserDefSearch64(t.nx, x, 40, sites.data(), nullptr, 0, nullptr, 0, nullptr, cells, 0, nullptr, nullptr,
                              nullptr, nullptr);
  });
  check("user-defined search without a callback, 32-bit cells", [&](int64_t *, int32_t *narrow) {
    return A::UserDefSearch32(t.nx, x, 40, sites.data(), nullptr, 0, nullptr, 0, nullptr, narrow, 0, nullptr, nullptr,
                              nullptr, nullptr);
  });
  check("user-defined search without flags", [&](int64_t *cells, int32_t *) {
    return A::UserDefSearch64(t.nx, x, 40, sites.data(), nullptr, 0, nullptr, 0, nullptr, cells, 0, settlesNothing,
                              nullptr, nullptr, nullptr);
  });
}

}  // namespace
}  // namespace cvn::test::df
