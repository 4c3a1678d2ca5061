// Feeds random statistics tasks to every compute routine of cvn_stats.h for
// a bounded time: dimensions and observation counts (refused ones among
// them), both data layouts and invalid codes, 32- and 64-bit integers,
// variable masks, weights (zero, negative and NaN ones too), data with NaN,
// infinities and huge values, estimate masks and methods, matrix layouts
// (full, packed and invalid), quantile and stream orders, robust, outlier,
// partial-index, group and missing-value parameters, results fed in two
// portions (the first now and then of a single observation), and each
// parameter array now and then left out; now and then the task itself is
// left out (every routine must refuse it) or no handle is given to create
// one.  Data at a common offset far beside their spread, weights all zero or
// all negated, and a given mean that is the data's own: with finite data and
// weights of one sign, a variance and a covariance diagonal (robust, pooled
// and group ones too) are never negative (NaN when nothing has weight).  Now and then a service routine
// that takes an array directly (sorts, selection, rank test, inverse)
// follows, its array NULL now and then.  Every array a
// call may touch has the length the header gives it (or the count the
// caller states), so a read or write past it is the library's.  Nothing may
// crash, hang (each call is timed), return a status the header does not
// define, or leak a host block.
//
//   fuzz_stats_tasks_<build> [seconds [seed]] [--corpus DIR] [--save DIR] [--call-limit SECONDS]
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "choices.h"
#include "cvn_core.h"
#include "cvn_stats.h"
#include "tests/stats/routines.h"

namespace {

FuzzLoop *loop;

// The routines, in the order a case picks them.
enum Routine {
  kBasic,
  kMinmax,
  kSort,
  kQuantiles,
  kWMedian,
  kMAD,
  kStreamQuantiles,
  kMahDistance,
  kPartial,
  kCorParam,
  kRobust,
  kOutliers,
  kPooled,
  kMissing,
  kRoutines
};
const char *const kNames[] = {"Basic",       "Minmax",          "Sort",        "Quantiles",        "WMedian",
                              "MAD",         "StreamQuantiles", "MahDistance", "PartialCovariance", "CorParametrization",
                              "RobustCovariance", "OutliersDetection", "PooledCovariance", "MissingValues"};

// Integers of the task's width, kept alive as long as the task.
class Ints {
 public:
  Ints(bool wide, std::vector<int64_t> v) : wide_(wide), v64_(std::move(v)), v32_(v64_.begin(), v64_.end()) {}
  const void *data() const { return wide_ ? (const void *)v64_.data() : (const void *)v32_.data(); }

 private:
  bool wide_;
  std::vector<int64_t> v64_;
  std::vector<int32_t> v32_;
};

// Everything one case owns: the task, its integers and its arrays.
template <class T>
struct Holder {
  bool wide = false;
  std::vector<std::unique_ptr<Ints>> ints;
  std::vector<std::unique_ptr<std::vector<T>>> reals;
  const void *integer(std::vector<int64_t> v) {
    ints.push_back(std::make_unique<Ints>(wide, std::move(v)));
    return ints.back()->data();
  }
  const void *integer(int64_t v) { return integer(std::vector<int64_t>{v}); }
  // An array of exactly `count` reals (count <= 0: a one-element one), or
  // NULL now and then when `nullable`.
  T *array(Choices &c, int64_t count, bool nullable = true) {
    if (nullable && c.chance(12)) return nullptr;
    reals.push_back(std::make_unique<std::vector<T>>((size_t)std::max<int64_t>(count, 1), (T)0));
    auto &v = *reals.back();
    for (auto &x : v) x = (T)(fill->chance(6) ? mixed_real(*fill) : fill->uniform(-1, 1));
    return v.data();
  }
  Choices *fill = nullptr;  // where array contents come from
};

int64_t packed(int64_t p, int64_t layout) { return layout == QST_SS_MATRIX_LOWER_ROWS || layout == QST_SS_MATRIX_UPPER_ROWS ? p * (p + 1) / 2 : p * p; }

struct Shape {
  int64_t p, n, layout, selected;
  bool single, wide, weights, mask;
};

std::string describe(const Shape &s, int routine, uint64_t mask, int64_t method, const std::string &extra) {
  char b[400];
  std::snprintf(b, sizeof b,
                "  _qst%cSS%s: p %lld n %lld layout %#llx selected %lld intWidth %d weights %d mask %d\n"
                "  estimates %#llx method %#llx %s",
                s.single ? 's' : 'd', kNames[routine], (long long)s.p, (long long)s.n, (unsigned long long)s.layout,
                (long long)s.selected, (int)s.wide, (int)s.weights, (int)s.mask, (unsigned long long)mask,
                (unsigned long long)method, extra.c_str());
  return b;
}

// The statuses the header defines.
bool known_status(int32_t st) {
  static const std::set<int32_t> solvers = {QST_SS_ERR_ROBUST_EIGEN,  QST_SS_ERR_PARTIAL_FACTOR, QST_SS_ERR_PARTIAL_INVERT,
                                            QST_SS_ERR_ISTEP_FACTOR,  QST_SS_ERR_ISTEP_DRAW,     QST_SS_ERR_PSTEP_DRAW,
                                            QST_SS_ERR_PSTEP_FACTOR,  QST_SS_ERR_PSTEP_INVERT,   QST_SS_ERR_REPAIR_EIGEN,
                                            QST_SS_ERR_RANK_EIGEN,    QST_SS_ERR_INVCOV_FACTOR,  QST_SS_ERR_INVCOV_INVERT};
  // The argument statuses run from QST_SS_ERR_NO_MEMORY to
  // QST_SS_ERR_IN_PLACE_WITH_MASK, all but -4025.
  return st == 0 || st == QST_SS_ERR_BAD_PARAM_ID || st == QST_SS_WARN_ALREADY_POSITIVE ||
         (st <= QST_SS_ERR_NO_MEMORY && st >= QST_SS_ERR_IN_PLACE_WITH_MASK && st != -4025) || solvers.count(st);
}

template <class T>
using Compute = int32_t (*)(QstSSTask *, uint64_t, int64_t, const CvnThreadServices *);

template <class T>
Compute<T> compute(int routine) {
  constexpr bool d = sizeof(T) == 8;
  switch (routine) {
    case kBasic: return d ? _qstdSSBasic : _qstsSSBasic;
    case kSort: return d ? _qstdSSSort : _qstsSSSort;
    case kQuantiles: return d ? _qstdSSQuantiles : _qstsSSQuantiles;
    case kWMedian: return d ? _qstdSSWMedian : _qstsSSWMedian;
    case kMAD: return d ? _qstdSSMAD : _qstsSSMAD;
    case kStreamQuantiles: return d ? _qstdSSStreamQuantiles : _qstsSSStreamQuantiles;
    case kMahDistance: return d ? _qstdSSMahDistance : _qstsSSMahDistance;
    case kPartial: return d ? _qstdSSPartialCovariance : _qstsSSPartialCovariance;
    case kCorParam: return d ? _qstdSSCorParametrization : _qstsSSCorParametrization;
    case kRobust: return d ? _qstdSSRobustCovariance : _qstsSSRobustCovariance;
    case kOutliers: return d ? _qstdSSOutliersDetection : _qstsSSOutliersDetection;
    case kPooled: return d ? _qstdSSPooledCovariance : _qstsSSPooledCovariance;
    case kMissing: return d ? _qstdSSMissingValues : _qstsSSMissingValues;
    default: return nullptr;
  }
}

template <class T>
int32_t edit_real(QstSSTask *task, int64_t id, const T *v) {
  if constexpr (sizeof(T) == 8) return __qstdSSEditTask(task, id, v);
  else return __qstsSSEditTask(task, id, v);
}

// A matrix layout: mostly one of the three, now and then another code.
int64_t matrix_layout(Choices &c) { return c.pick({QST_SS_MATRIX_FULL, QST_SS_MATRIX_LOWER_ROWS, QST_SS_MATRIX_UPPER_ROWS, QST_SS_MATRIX_FULL, 3, -1, 0x10000}); }

template <class T>
std::string run(Choices &c, bool single) {
  Holder<T> h;
  Shape s{};
  s.single = single;
  s.wide = h.wide = c.chance(2);
  s.p = c.pick({1, 1, 2, 3, 4, 5, 7, 12, 0, -1});
  s.n = c.pick({1, 2, 3, 4, 5, 8, 10, 17, 33, 100, 300, 0, -2});
  s.layout = c.pick({QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION, QST_SS_LAYOUT_BY_VARIABLE,
                     QST_SS_LAYOUT_BY_OBSERVATION, 0, QST_SS_LAYOUT_BY_VARIABLE | QST_SS_LAYOUT_BY_OBSERVATION});
  const int routine = (int)c.below(kRoutines);
  const int64_t p = std::max<int64_t>(s.p, 1), n = std::max<int64_t>(s.n, 1);
  // Array contents come from one word of the case, so that a case stays a
  // short line.  Data: ordinary values, a constant run, or specials mixed in.
  Choices fill({}, c.word());
  h.fill = &fill;
  std::vector<T> data((size_t)(p * n));
  // Far from zero: readings at a common offset of either sign up to 1e8
  // (float: 1e4), spread over 1e-10 to 1e-4 of it (float: 1e-5 to 1e-3).
  const int kind = (int)c.below(6);
  double far = 0, spread = 0;
  if (kind == 5) {
    far = single ? fill.pick_real({1e4, -1e4, 1e3, 100}) : fill.pick_real({1e8, -1e8, 1e6, 1e3});
    spread = std::fabs(far) * (single ? fill.pick_real({1e-5, 1e-4, 1e-3}) : fill.pick_real({1e-10, 1e-8, 1e-4}));
  }
  for (auto &x : data)
    x = (T)(kind == 0 ? 1.5 : kind == 1 && fill.chance(8) ? mixed_real(fill)
            : kind == 5 ? far + spread * fill.uniform(-1, 1) : fill.uniform(-4, 4));
  if (routine == kMissing)  // negative quiet NaNs mark the missing values
    for (auto &x : data)
      if (fill.chance(6)) x = -std::numeric_limits<T>::quiet_NaN();
  // The routines that sort or select: NaNs of either sign now and then, one
  // value in twenty, one in three or every value.
  const bool ordering = routine == kSort || routine == kQuantiles || routine == kWMedian || routine == kMAD ||
                      routine == kStreamQuantiles;
  if (ordering && fill.chance(3)) {
    const int64_t every = fill.pick({1, 3, 20});
    for (auto &x : data)
      if (fill.chance(every)) x = (T)(fill.chance(2) ? NAN : -NAN);
  }
  std::vector<T> weights;
  s.weights = c.chance(3) || routine == kWMedian;
  if (s.weights) {
    weights.resize((size_t)n);
    const bool odd = c.chance(3);
    for (auto &w : weights) w = (T)(odd && fill.chance(8) ? fill.pick_real({0.0, -1.0, NAN, INFINITY, 1e-300, 1e300}) : fill.uniform(0, 2));
    // Now and then every weight zero, or every weight negated.
    const int64_t all = c.pick({0, 0, 0, 0, 1, 2});
    for (auto &w : weights) w = all == 1 ? (T)0 : all == 2 ? -w : w;
  }
  std::vector<int64_t> maskValues;
  s.mask = c.chance(3);
  if (s.mask) {
    maskValues.resize((size_t)p);
    for (auto &m : maskValues) m = c.chance(8) ? c.pick({2, -1, 0}) : (int64_t)c.below(2) ;
  }
  s.selected = 0;
  for (int64_t i = 0; i < p; ++i) s.selected += !s.mask || maskValues[i] != 0;
  const void *pp = h.integer(s.p), *np = h.integer(s.n), *layout = h.integer(s.layout);
  const void *maskp = s.mask ? h.integer(maskValues) : nullptr;
  QstSSTask *task = nullptr;
  int32_t st;
  if (c.chance(40)) {  // no handle to create the task in
    if constexpr (sizeof(T) == 8)
      st = __qstdSSNewTask(nullptr, pp, np, layout, data.data(), nullptr, maskp, s.wide);
    else
      st = __qstsSSNewTask(nullptr, pp, np, layout, data.data(), nullptr, maskp, s.wide);
    if (st != QST_SS_ERR_NULL_TASK) loop->fail("creation without a handle gave " + std::to_string(st), describe(s, routine, 0, 0, "(new task)"));
    __qstSQuantilesFreeBuffers(nullptr);
  }
  if constexpr (sizeof(T) == 8)
    st = __qstdSSNewTask(&task, pp, np, layout, data.data(), s.weights ? weights.data() : nullptr, maskp, s.wide);
  else
    st = __qstsSSNewTask(&task, pp, np, layout, data.data(), s.weights ? weights.data() : nullptr, maskp, s.wide);
  if (!known_status(st)) loop->fail("a status the header does not define: " + std::to_string(st), describe(s, routine, 0, 0, "(new task)"));
  if (st != 0) return std::string("NewTask ") + std::to_string(st);

  uint64_t mask = 0;
  int64_t method = 0;
  std::string extra;
  bool portions = false, oneFirst = false, ownMean = false;
  T *basicMean = nullptr, *basicVariance = nullptr, *basicCovariance = nullptr;
  int64_t basicCovarianceLayout = 0;
  // Robust and pooled scatter matrices written: first element, layout code,
  // blocks of `stride` reals.
  struct Scatter {
    const T *a;
    int64_t layout, blocks, stride;
  };
  std::vector<Scatter> scatters;
  const int64_t sel = std::max<int64_t>(s.selected, 1);
  switch (routine) {
    case kBasic: {
      static const uint64_t bits[] = {QST_SS_EST_MEAN,          QST_SS_EST_RAW_MOMENT_2,     QST_SS_EST_RAW_MOMENT_3,
                                      QST_SS_EST_RAW_MOMENT_4,  QST_SS_EST_CENTRAL_MOMENT_2, QST_SS_EST_CENTRAL_MOMENT_3,
                                      QST_SS_EST_CENTRAL_MOMENT_4, QST_SS_EST_KURTOSIS,      QST_SS_EST_SKEWNESS,
                                      QST_SS_EST_VARIATION,     QST_SS_EST_COVARIANCE,       QST_SS_EST_CORRELATION,
                                      QST_SS_EST_SUM,           QST_SS_EST_RAW_SUM_2,        QST_SS_EST_RAW_SUM_3,
                                      QST_SS_EST_RAW_SUM_4,     QST_SS_EST_CENTRAL_SUM_2,    QST_SS_EST_CENTRAL_SUM_3,
                                      QST_SS_EST_CENTRAL_SUM_4, QST_SS_EST_CROSS_PRODUCT,    QST_SS_EST_MINIMUM,
                                      QST_SS_EST_QUANTILES};
      const int count = (int)c.range(1, 6);
      for (int i = 0; i < count; ++i) mask |= c.pick_of(bits);
      if (c.chance(10)) mask = c.word();
      method = c.pick({QST_SS_ALG_ONE_PASS, QST_SS_ALG_DIRECT, QST_SS_ALG_DIRECT_GIVEN_MEAN, QST_SS_ALG_FROM_SUMS,
                       QST_SS_ALG_FROM_SUMS_ALT, QST_SS_ALG_ONE_PASS, 0, QST_SS_ALG_ONE_PASS | QST_SS_ALG_DIRECT});
      T *moments[7];
      for (T *&a : moments) a = h.array(c, p);
      basicMean = moments[0];
      basicVariance = moments[4];
      if constexpr (sizeof(T) == 8) {
        __qstdSSEditMoments(task, moments[0], moments[1], moments[2], moments[3], moments[4], moments[5], moments[6]);
        __qstdSSEditSums(task, h.array(c, p), h.array(c, p), h.array(c, p), h.array(c, p), h.array(c, p), h.array(c, p), h.array(c, p));
      } else {
        __qstsSSEditMoments(task, moments[0], moments[1], moments[2], moments[3], moments[4], moments[5], moments[6]);
        __qstsSSEditSums(task, h.array(c, p), h.array(c, p), h.array(c, p), h.array(c, p), h.array(c, p), h.array(c, p), h.array(c, p));
      }
      for (int64_t id : {QST_SS_PARAM_KURTOSIS, QST_SS_PARAM_SKEWNESS, QST_SS_PARAM_VARIATION})
        if (T *a = h.array(c, p)) edit_real(task, id, a);
      const int64_t cl = matrix_layout(c), rl = matrix_layout(c), xl = matrix_layout(c);
      if (T *a = h.array(c, packed(p, cl))) edit_real(task, QST_SS_PARAM_COVARIANCE, a), basicCovariance = a;
      basicCovarianceLayout = cl;
      if (T *a = h.array(c, packed(p, rl))) edit_real(task, QST_SS_PARAM_CORRELATION, a);
      if (T *a = h.array(c, packed(p, xl))) edit_real(task, QST_SS_PARAM_CROSS_PRODUCT, a);
      if (!c.chance(10)) __qstiSSEditTask(task, QST_SS_PARAM_COVARIANCE_LAYOUT, h.integer(cl));
      if (!c.chance(10)) __qstiSSEditTask(task, QST_SS_PARAM_CORRELATION_LAYOUT, h.integer(rl));
      if (!c.chance(10)) __qstiSSEditTask(task, QST_SS_PARAM_CROSS_PRODUCT_LAYOUT, h.integer(xl));
      portions = c.chance(3);
      if (portions) {
        T *totals = h.array(c, 2, false);
        totals[0] = totals[1] = 0;
        edit_real(task, QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
        oneFirst = c.chance(2);
      }
      ownMean = method == QST_SS_ALG_DIRECT_GIVEN_MEAN && basicMean && c.chance(2);
      extra = "layouts " + std::to_string(cl) + " " + std::to_string(rl) + " " + std::to_string(xl) +
              (portions ? oneFirst ? " in portions, the first of one observation" : " in portions" : "") +
              (ownMean ? ", the data's own mean given" : "");
      break;
    }
    case kMinmax: {
      mask = c.pick_bits({QST_SS_EST_MINIMUM | QST_SS_EST_MAXIMUM, QST_SS_EST_MINIMUM, QST_SS_EST_MAXIMUM, 0ULL, ~0ULL});
      method = c.pick({QST_SS_ALG_DIRECT, QST_SS_ALG_ONE_PASS, 0, QST_SS_ALG_SORT});
      if (T *a = h.array(c, p)) edit_real(task, QST_SS_PARAM_MINIMUM, a);
      if (T *a = h.array(c, p)) edit_real(task, QST_SS_PARAM_MAXIMUM, a);
      break;
    }
    case kSort: {
      mask = c.pick_bits({QST_SS_EST_ORDER_STATISTICS, 0ULL, QST_SS_EST_QUANTILES, ~0ULL});
      method = c.pick({QST_SS_ALG_SORT, QST_SS_ALG_SORT | QST_SS_ALG_DIRECT, QST_SS_ALG_DIRECT, 0});
      const bool inPlace = c.chance(4);
      const int64_t sl = c.pick({QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION, 0});
      // By variable a row of n per selected variable; by observation column
      // j of an n x p matrix for the j-th selected one.
      const int64_t sorted = sl == QST_SS_LAYOUT_BY_OBSERVATION ? (n - 1) * p + sel : sel * n;
      if (inPlace) edit_real(task, QST_SS_PARAM_SORTED_DATA, data.data());
      else if (T *a = h.array(c, sorted)) edit_real(task, QST_SS_PARAM_SORTED_DATA, a);
      if (!c.chance(6)) __qstiSSEditTask(task, QST_SS_PARAM_SORTED_DATA_LAYOUT, h.integer(sl));
      extra = std::string(inPlace ? "in place" : "") + " sorted layout " + std::to_string(sl);
      break;
    }
    case kQuantiles:
    case kWMedian: {
      mask = c.pick_bits({QST_SS_EST_QUANTILES, QST_SS_EST_ORDER_STATISTICS, QST_SS_EST_QUANTILES | QST_SS_EST_ORDER_STATISTICS, 0ULL});
      method = c.pick({QST_SS_ALG_DIRECT, QST_SS_ALG_DIRECT, 0, QST_SS_ALG_SORT});
      const int64_t m = c.pick({1, 1, 2, 3, 7, 0, -1});
      std::vector<T> &orders = *h.reals.emplace_back(std::make_unique<std::vector<T>>((size_t)std::max<int64_t>(m, 1)));
      for (auto &o : orders) o = (T)(c.chance(6) ? mixed_real(fill) : fill.uniform(0, 1));
      const int64_t osl = c.pick({QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION, 0});
      // The weighted median answers every variable; quantiles a row per
      // selected one.
      const int64_t rows = routine == kWMedian ? p : sel;
      // Order statistics by variable: a row of n per selected variable; by
      // observation: column j of an n x p matrix for the j-th selected one.
      const int64_t statistics = osl == QST_SS_LAYOUT_BY_OBSERVATION ? (n - 1) * p + sel : sel * n;
      if constexpr (sizeof(T) == 8)
        __qstdSSEditQuantiles(task, h.integer(m), c.chance(12) ? nullptr : orders.data(),
                              h.array(c, rows * std::max<int64_t>(m, 1)), h.array(c, statistics), h.integer(osl));
      else
        __qstsSSEditQuantiles(task, h.integer(m), c.chance(12) ? nullptr : orders.data(),
                              h.array(c, rows * std::max<int64_t>(m, 1)), h.array(c, statistics), h.integer(osl));
      extra = "orders " + std::to_string(m) + " order-statistics layout " + std::to_string(osl);
      break;
    }
    case kMAD: {
      mask = c.pick_bits({QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_EST_MEAN_ABS_DEVIATION,
                     QST_SS_EST_MEDIAN_ABS_DEVIATION | QST_SS_EST_MEAN_ABS_DEVIATION, 0ULL});
      method = c.pick({QST_SS_ALG_DIRECT, QST_SS_ALG_DIRECT_GIVEN_MEAN, 0, QST_SS_ALG_ONE_PASS});
      if (T *a = h.array(c, p)) edit_real(task, QST_SS_PARAM_MEDIAN_ABS_DEVIATION, a);
      if (T *a = h.array(c, p)) edit_real(task, QST_SS_PARAM_MEAN_ABS_DEVIATION, a);
      if (T *a = h.array(c, p)) edit_real(task, QST_SS_PARAM_MEAN, a);
      break;
    }
    case kStreamQuantiles: {
      mask = c.pick_bits({QST_SS_EST_QUANTILES, 0ULL, QST_SS_EST_ORDER_STATISTICS});
      method = c.pick({QST_SS_ALG_STREAM_QUANTILES, QST_SS_ALG_STREAM_QUANTILES_UPDATE, 0, QST_SS_ALG_DIRECT});
      const int64_t m = c.pick({1, 2, 3, 5, 0, -1});
      const int64_t np_ = c.pick({1, 1, 1, 0, 2});
      std::vector<T> &orders = *h.reals.emplace_back(std::make_unique<std::vector<T>>((size_t)std::max<int64_t>(m, 1)));
      for (auto &o : orders) o = (T)(c.chance(6) ? mixed_real(fill) : fill.uniform(0, 1));
      std::vector<T> &eps = *h.reals.emplace_back(std::make_unique<std::vector<T>>((size_t)std::max<int64_t>(np_, 1)));
      for (auto &e : eps) e = (T)c.pick_real({0.01, 0.001, 0.1, 0.5, 0.0, -1.0, NAN, 1.0, 1e-6});
      if constexpr (sizeof(T) == 8)
        __qstdSSEditStreamQuantiles(task, h.integer(m), orders.data(), h.array(c, sel * std::max<int64_t>(m, 1)),
                                    h.integer(np_), c.chance(12) ? nullptr : eps.data());
      else
        __qstsSSEditStreamQuantiles(task, h.integer(m), orders.data(), h.array(c, sel * std::max<int64_t>(m, 1)),
                                    h.integer(np_), c.chance(12) ? nullptr : eps.data());
      portions = c.chance(2);
      extra = "orders " + std::to_string(m) + " accuracy " + std::to_string((double)eps[0]) + (portions ? " in portions" : "");
      break;
    }
    case kMahDistance: {
      mask = c.word();
      method = (int64_t)c.below(1 << 12);
      break;
    }
    case kPartial: {
      mask = c.pick_bits({QST_SS_EST_PARTIAL_COVARIANCE, QST_SS_EST_PARTIAL_CORRELATION,
                     QST_SS_EST_PARTIAL_COVARIANCE | QST_SS_EST_PARTIAL_CORRELATION, 0ULL});
      method = c.pick({QST_SS_ALG_DIRECT, QST_SS_ALG_DIRECT, 0, QST_SS_ALG_ONE_PASS});
      std::vector<int64_t> index((size_t)p);
      for (auto &v : index) v = fill.chance(10) ? fill.pick({0, 2, -2}) : fill.pick({1, -1});
      const int64_t cl = matrix_layout(c), rl = matrix_layout(c), pcl = matrix_layout(c), prl = matrix_layout(c);
      T *cov = h.array(c, packed(p, cl)), *cor = h.array(c, packed(p, rl));
      // A covariance-like input: a positive diagonal now and then.
      if (cov && c.chance(2))
        for (int64_t i = 0; i < p && cl == QST_SS_MATRIX_FULL; ++i) cov[i * p + i] = (T)(2 + i);
      if constexpr (sizeof(T) == 8)
        __qstdSSEditPartialCovCor(task, c.chance(12) ? nullptr : h.integer(index), cov, h.integer(cl), cor, h.integer(rl),
                                  h.array(c, packed(p, pcl)), h.integer(pcl), h.array(c, packed(p, prl)), h.integer(prl));
      else
        __qstsSSEditPartialCovCor(task, c.chance(12) ? nullptr : h.integer(index), cov, h.integer(cl), cor, h.integer(rl),
                                  h.array(c, packed(p, pcl)), h.integer(pcl), h.array(c, packed(p, prl)), h.integer(prl));
      extra = "layouts " + std::to_string(cl) + " " + std::to_string(rl) + " " + std::to_string(pcl) + " " + std::to_string(prl);
      break;
    }
    case kCorParam: {
      mask = c.word();
      method = c.pick({QST_SS_ALG_EIGEN_REPAIR, QST_SS_ALG_EIGEN_REPAIR, 0, QST_SS_ALG_DIRECT});
      const int64_t rl = matrix_layout(c), ol = matrix_layout(c);
      T *cor = h.array(c, packed(p, rl));
      if (cor && rl == QST_SS_MATRIX_FULL && c.chance(2))  // symmetric with a unit diagonal
        for (int64_t i = 0; i < p; ++i)
          for (int64_t j = 0; j <= i; ++j) cor[i * p + j] = cor[j * p + i] = i == j ? (T)1 : cor[i * p + j];
      if constexpr (sizeof(T) == 8)
        __qstdSSEditMtxParametrz(task, cor, h.integer(rl), h.array(c, packed(p, ol)), h.integer(ol));
      else
        __qstsSSEditMtxParametrz(task, cor, h.integer(rl), h.array(c, packed(p, ol)), h.integer(ol));
      extra = "layouts " + std::to_string(rl) + " " + std::to_string(ol);
      break;
    }
    case kRobust: {
      mask = c.word();
      method = c.pick({QST_SS_ALG_TRANSLATED_BIWEIGHT, QST_SS_ALG_TRANSLATED_BIWEIGHT, 0, QST_SS_ALG_BACON});
      const int64_t rl = matrix_layout(c), count = c.pick({4, 4, 0, 3, 5});
      std::vector<T> &params = *h.reals.emplace_back(std::make_unique<std::vector<T>>((size_t)std::max<int64_t>(count, 1)));
      const double defaults[] = {0.2, 0.001, 0.001, 100};
      for (size_t i = 0; i < params.size(); ++i) params[i] = (T)(c.chance(3) ? mixed_real(c) : defaults[i % 4]);
      if (params.size() >= 4 && !(params[3] <= 200)) params[3] = (T)c.pick_real({0.0, 1.0, 200.0, -5.0});  // a bounded loop
      const T *rp = c.chance(12) ? nullptr : params.data();
      T *rc = h.array(c, packed(p, rl));
      if constexpr (sizeof(T) == 8)
        __qstdSSEditRCov(task, h.integer(rl), h.integer(count), rp, rc, h.array(c, p));
      else
        __qstsSSEditRCov(task, h.integer(rl), h.integer(count), rp, rc, h.array(c, p));
      if (rc) scatters.push_back({rc, rl, 1, 0});
      extra = "layout " + std::to_string(rl) + " params " + std::to_string(count);
      break;
    }
    case kOutliers: {
      mask = c.word();
      method = c.pick({QST_SS_ALG_BACON, QST_SS_ALG_BACON, 0, QST_SS_ALG_TRANSLATED_BIWEIGHT});
      const int64_t count = c.pick({3, 3, 0, 2, 4});
      std::vector<T> &params = *h.reals.emplace_back(std::make_unique<std::vector<T>>((size_t)std::max<int64_t>(count, 1)));
      const double defaults[] = {2, 0.05, 0.005};
      for (size_t i = 0; i < params.size(); ++i) params[i] = (T)(c.chance(3) ? mixed_real(c) : defaults[i % 3]);
      if constexpr (sizeof(T) == 8)
        __qstdSSEditOutDetect(task, h.integer(count), c.chance(12) ? nullptr : params.data(), h.array(c, n));
      else
        __qstsSSEditOutDetect(task, h.integer(count), c.chance(12) ? nullptr : params.data(), h.array(c, n));
      extra = "params " + std::to_string(count);
      break;
    }
    case kPooled: {
      mask = 0;
      for (uint64_t b : {QST_SS_EST_POOLED_MEAN, QST_SS_EST_POOLED_COVARIANCE, QST_SS_EST_GROUP_MEAN, QST_SS_EST_GROUP_COVARIANCE})
        if (c.chance(2)) mask |= b;
      method = c.pick({QST_SS_ALG_ONE_PASS, QST_SS_ALG_ONE_PASS, 0, QST_SS_ALG_DIRECT});
      const int64_t groups = c.pick({1, 2, 3, 5});
      std::vector<int64_t> index((size_t)n), select((size_t)groups);
      for (auto &g : index) g = fill.chance(20) ? -1 : (int64_t)fill.below((uint64_t)groups);
      if (fill.chance(4))  // groups of one observation: W - V/W = 0
        for (size_t i = 0; i < index.size(); ++i) index[i] = (int64_t)i;
      int64_t G = 1, chosen = 0;
      for (int64_t g : index) G = std::max(G, g + 1);
      select.resize((size_t)G);
      for (auto &f : select) chosen += (f = c.chance(12) ? 2 : (int64_t)c.below(2)) != 0;
      const int64_t pl = matrix_layout(c), gl = matrix_layout(c);
      const int64_t chosenRows = std::max<int64_t>(chosen, 1);
      T *pm = h.array(c, p), *pc = h.array(c, packed(p, pl));
      const void *sf = c.chance(12) ? nullptr : h.integer(select);
      T *gm = h.array(c, chosenRows * p), *gc = h.array(c, chosenRows * packed(p, gl));
      if constexpr (sizeof(T) == 8)
        __qstdSSEditPooledCovariance(task, h.integer(index), pm, pc, sf, gm, gc);
      else
        __qstsSSEditPooledCovariance(task, h.integer(index), pm, pc, sf, gm, gc);
      if (pc && (mask & QST_SS_EST_POOLED_COVARIANCE)) scatters.push_back({pc, pl, 1, 0});
      // The routine reads a layout code bit by bit: 3 counts as packed.
      // The groups the routine takes: up to the largest number of a row of
      // positive weight (a row of weight 0 carries none).
      int64_t taken = 0, written = 0;
      for (size_t i = 0; i < index.size(); ++i)
        if (!s.weights || weights[i] > 0) taken = std::max(taken, index[i] + 1);
      for (int64_t g = 0; g < std::min(taken, G); ++g) written += select[(size_t)g] != 0;
      if (gc && (mask & QST_SS_EST_GROUP_COVARIANCE)) scatters.push_back({gc, gl, written, (gl & 3) ? p * (p + 1) / 2 : p * p});
      if (!c.chance(10)) __qstiSSEditTask(task, QST_SS_PARAM_POOLED_COVARIANCE_LAYOUT, h.integer(pl));
      if (!c.chance(10)) __qstiSSEditTask(task, QST_SS_PARAM_GROUP_COVARIANCE_LAYOUT, h.integer(gl));
      extra = "groups " + std::to_string(G) + " selected " + std::to_string(chosen) + " layouts " + std::to_string(pl) + " " + std::to_string(gl);
      break;
    }
    case kMissing: {
      mask = c.word();
      method = c.pick({QST_SS_ALG_MULTIPLE_IMPUTATION, QST_SS_ALG_MULTIPLE_IMPUTATION, 0});
      int64_t marks = 0;
      for (int64_t e = 0; e < p * std::max<int64_t>(s.n, 0); ++e) marks += std::isnan(data[(size_t)e]) && std::signbit(data[(size_t)e]);
      const int64_t m = c.pick({1, 2, 3, 0}), da = c.pick({1, 2, 3, 0});
      std::vector<T> &params = *h.reals.emplace_back(std::make_unique<std::vector<T>>(5));
      const int64_t count = c.chance(8) ? marks + 1 : marks;
      params = {(T)c.pick_real({3.0, 5.0, 0.0, NAN, 1.0}), (T)da, (T)c.pick_real({0.001, 0.1, 0.0, -1.0}), (T)m, (T)count};
      const int64_t block = p * (p + 3) / 2;
      const int64_t nParams = c.pick({5, 5, 4});
      const int64_t nInit = c.pick({block, 0, block - 1});
      const int64_t nAux = c.pick({0, block, 2 * block, 1});
      const int64_t nImputed = c.chance(6) ? c.pick({0, 1}) : m * count;
      const int64_t nEstimates = c.chance(6) ? c.pick({0, 1}) : m * da * block;
      const bool imputed = !c.chance(4), estimates = !c.chance(4);
      if constexpr (sizeof(T) == 8)
        __qstdSSEditMissingVals(task, h.integer(nParams), params.data(), h.integer(nInit), h.array(c, nInit),
                                h.integer(nAux), h.array(c, nAux), imputed ? h.integer(nImputed) : nullptr,
                                imputed ? h.array(c, nImputed, false) : nullptr, estimates ? h.integer(nEstimates) : nullptr,
                                estimates ? h.array(c, nEstimates, false) : nullptr);
      else
        __qstsSSEditMissingVals(task, h.integer(nParams), params.data(), h.integer(nInit), h.array(c, nInit),
                                h.integer(nAux), h.array(c, nAux), imputed ? h.integer(nImputed) : nullptr,
                                imputed ? h.array(c, nImputed, false) : nullptr, estimates ? h.integer(nEstimates) : nullptr,
                                estimates ? h.array(c, nEstimates, false) : nullptr);
      extra = "marks " + std::to_string(marks) + " m " + std::to_string(m) + " DA " + std::to_string(da) +
              " counts " + std::to_string(nInit) + " " + std::to_string(nAux) + " " + std::to_string(nImputed) + " " + std::to_string(nEstimates);
      break;
    }
  }
  const std::string where = describe(s, routine, mask, method, extra);
  loop->describe = where;
  const CvnThreadServices *thr = c.chance(8) ? nullptr : cvn_core_thread_services();
  cvn_core_set_max_threads((int64_t)c.range(1, 8));
  // No task: refused before anything else.
  if (c.chance(30)) {
    st = routine == kMinmax ? (single ? _qstsSSMinmax(nullptr, mask, method) : _qstdSSMinmax(nullptr, mask, method))
                            : compute<T>(routine)(nullptr, mask, method, thr);
    if (st != QST_SS_ERR_NULL_TASK) loop->fail("no task gave " + std::to_string(st), where);
  }
  // The observation counts of the calls, and what Basic sees in them.
  const int64_t counts[2] = {oneFirst && s.n >= 1 ? 1 : s.n, s.n};
  const int calls = portions ? 2 : 1;
  const bool byVariable = (s.layout & QST_SS_LAYOUT_BY_VARIABLE) || s.p == 1;
  auto seen = [&](int call, int64_t i, int64_t j) {
    return (long double)data[(size_t)(byVariable ? i * counts[call] + j : j * s.p + i)];
  };
  if (ownMean) {
    // The weighted mean of every observation the calls will see.
    for (int64_t i = 0; i < s.p; ++i) {
      long double sum = 0, W = 0;
      for (int call = 0; call < calls; ++call)
        for (int64_t j = 0; j < counts[call]; ++j) {
          const long double w = s.weights ? (long double)weights[(size_t)j] : 1;
          sum += w * seen(call, i, j);
          W += w;
        }
      basicMean[i] = (T)(sum / W);
    }
  }
  std::string statuses;
  for (int call = 0; call < calls; ++call) {
    if (routine == kBasic && oneFirst && s.n >= 1) __qstiSSEditTask(task, QST_SS_PARAM_NOBS, h.integer(counts[call]));
    if (routine == kMinmax)
      st = timed(*loop, kNames[routine], [&] { return single ? _qstsSSMinmax(task, mask, method) : _qstdSSMinmax(task, mask, method); });
    else
      st = timed(*loop, kNames[routine], [&] { return compute<T>(routine)(task, mask, method, thr); });
    if (!known_status(st)) loop->fail("a status the header does not define: " + std::to_string(st), where);
    statuses += " " + std::to_string(st);
  }
  cvn_core_set_max_threads(0);
  // Sane results: with finite data and weights of one sign, no variance and
  // no covariance diagonal below 0 (about the data's own mean for the
  // given-mean method).
  if (routine == kBasic && st == 0 && s.p >= 1 && s.n >= 1 && (method != QST_SS_ALG_DIRECT_GIVEN_MEAN || ownMean) &&
      (method == QST_SS_ALG_ONE_PASS || method == QST_SS_ALG_DIRECT || method == QST_SS_ALG_DIRECT_GIVEN_MEAN)) {
    bool sane = true, plus = false, minus = false;
    for (int call = 0; call < calls; ++call)
      for (int64_t j = 0; j < counts[call]; ++j) {
        const double w = s.weights ? (double)weights[(size_t)j] : 1.0;
        sane &= std::isfinite(w);
        plus |= w > 0;
        minus |= w < 0;
        for (int64_t i = 0; i < s.p; ++i) sane &= std::isfinite((double)seen(call, i, j));
      }
    auto check = [&](const char *what, T v) {
      if (v < 0) loop->fail(std::string("a negative ") + what + ": " + std::to_string((double)v), where);
    };
    if (sane && !(plus && minus))
      for (int64_t i = 0; i < s.p; ++i) {
        if (s.mask && maskValues[(size_t)i] == 0) continue;
        if (basicVariance && (mask & QST_SS_EST_CENTRAL_MOMENT_2)) check("variance", basicVariance[i]);
        if (basicCovariance && (mask & QST_SS_EST_COVARIANCE)) {
          const int64_t l = basicCovarianceLayout;
          const int64_t at = l == QST_SS_MATRIX_LOWER_ROWS ? i * (i + 1) / 2 + i
                             : (l & 3) == 0               ? i * s.p + i
                                                          : i * s.p - i * (i - 1) / 2;
          check("covariance diagonal", basicCovariance[at]);
        }
      }
  }
  // So of the robust scatter and of the pooled and group covariances, far
  // from zero too: over the variables the mask keeps (the robust routine
  // keeps all), at their rank in a packed layout.
  if (!scatters.empty() && st == 0 && s.p >= 1 && s.n >= 1) {
    bool sane = true;
    for (T x : data) sane &= std::isfinite((double)x);
    if (routine == kPooled)
      for (T w : weights) sane &= std::isfinite((double)w) && w >= 0;
    std::vector<int64_t> kept;
    for (int64_t i = 0; i < s.p; ++i)
      if (routine == kRobust || !s.mask || maskValues[(size_t)i] != 0) kept.push_back(i);
    const int64_t m = (int64_t)kept.size();
    for (const Scatter &sc : scatters)
      for (int64_t b = 0; b < sc.blocks && sane; ++b)
        for (int64_t r = 0; r < m; ++r) {
          const int64_t i = kept[(size_t)r];
          const int64_t at = (sc.layout & 2) ? r * m - r * (r - 1) / 2 : (sc.layout & 1) ? r * (r + 1) / 2 + r : i * s.p + i;
          const T v = sc.a[b * sc.stride + at];
          if (v < 0) loop->fail(std::string("a negative scatter diagonal: ") + std::to_string((double)v), where);
        }
  }
  __qstSSDeleteTask(&task);
  if (task) loop->fail("the deleted task's handle is not null", where);
  // Features: the routine with its statuses.
  return kNames[routine] + statuses;
}

// The service routines that take an array directly, now and then after a
// task: the sort, the strided sort, the selection, the rank test and the
// inverse, on an array of the size they are told (NULL now and then, and
// then refused when the size is at least 1), with guard elements behind it
// and, for the strided sort, between the elements it owns.  A sort leaves
// its elements ascending with the NaNs last and the guards as they were;
// the selection gives the element of its rank in that order.
enum Service { kQSort, kQSortStep, kQSortSelect, kTestCovRank, kInvCov, kServices };
const char *const kServiceNames[] = {"QSort", "QSortStep", "QSortSelect", "TestCovRank", "InvCov"};

template <class T>
std::string services(Choices &c, bool single) {
  using S = cvn::test::stats::Routines<T>;
  const int service = (int)c.below(kServices);
  const bool matrix = service == kTestCovRank || service == kInvCov;
  const int64_t size = matrix ? c.pick({1, 2, 3, 4, 6, 12, 0, -1}) : c.pick({1, 2, 3, 7, 8, 9, 20, 100, 1000, 0, -1});
  const int64_t stride = service == kQSortStep ? c.pick({1, 2, 3, 7}) : 1;
  const int64_t count = std::max<int64_t>(size, 0), span = matrix ? count * count : count * stride;
  const int64_t k = count > 0 ? (int64_t)c.below((uint64_t)count) : 0;
  const bool null = c.chance(6), nans = c.chance(3), spd = matrix && c.chance(2);
  std::vector<T> a((size_t)span + 8, (T)-12345.5);  // guards behind and between the elements
  for (int64_t i = 0; i < (matrix ? span : count); ++i)
    a[(size_t)(i * stride)] = (T)(nans && c.chance(5) ? (c.chance(2) ? NAN : -NAN) : c.chance(6) ? mixed_real(c) : c.uniform(-4, 4));
  if (spd)  // symmetric and diagonally dominant: positive definite
    for (int64_t i = 0; i < count; ++i)
      for (int64_t j = 0; j < count; ++j) a[(size_t)(i * count + j)] = i == j ? (T)(count + 1) : (T)(1.0 / (1 + i + j));
  const std::vector<T> before = a;
  T *array = null ? nullptr : a.data();
  char b[200];
  std::snprintf(b, sizeof b, "  __qst%c%s: size %lld stride %lld k %lld%s%s%s", single ? 's' : 'd',
                kServiceNames[service], (long long)size, (long long)stride, (long long)k, null ? " NULL array" : "",
                nans ? " NaNs" : "", spd ? " positive definite" : "");
  const std::string where = b;
  loop->describe = where;
  T selected = 0;
  // The caller guarantees a rank below the size: none is asked of an empty array.
  const bool call = service != kQSortSelect || count > 0 || null;
  const int32_t st = !call ? 0 : timed(*loop, kServiceNames[service], [&]() -> int32_t {
    switch (service) {
      case kQSort: return S::qsort(size, array);
      case kQSortStep: return S::qsortStep(size, array, stride);
      case kQSortSelect: selected = S::select(size, array, k); return 0;
      case kTestCovRank: return S::testRank(size, array);
      default: return S::invert(size, array);
    }
  });
  if (!known_status(st)) loop->fail("a status the header does not define: " + std::to_string(st), where);
  if (null && size >= 1) {
    const int32_t want = matrix ? QST_SS_ERR_NULL_COVARIANCE : service == kQSortSelect ? 0 : QST_SS_ERR_NULL_DATA;
    if (st != want) loop->fail("a NULL array gave " + std::to_string(st) + ", not " + std::to_string(want), where);
    if (service == kQSortSelect && !std::isnan(selected)) loop->fail("the selection from a NULL array is not NaN", where);
  }
  if (matrix && size < 1 && st != QST_SS_ERR_DIMENSION) loop->fail("a size below 1 gave " + std::to_string(st), where);
  // Nothing the call does not own changes.
  const int64_t owned = matrix ? span : count * stride;
  for (int64_t i = 0; i < (int64_t)a.size(); ++i)
    if ((i >= owned || i % stride != 0) && std::memcmp(&a[(size_t)i], &before[(size_t)i], sizeof(T)) != 0)
      loop->fail("an element the call does not own changed at " + std::to_string(i), where);
  const std::string feature = std::string("Service ") + kServiceNames[service] + " " + std::to_string(st) + (null ? " NULL" : "");
  if (null || matrix || count == 0) return feature;
  // The order every sort hands out: the values ascending, then the NaNs.
  std::vector<T> want;
  for (int64_t i = 0; i < count; ++i)
    if (!std::isnan(before[(size_t)(i * stride)])) want.push_back(before[(size_t)(i * stride)]);
  std::sort(want.begin(), want.end());
  auto in_place = [&](int64_t r, T x) { return r < (int64_t)want.size() ? x == want[(size_t)r] : std::isnan(x); };
  if (service == kQSortSelect) {
    if (!in_place(k, selected)) loop->fail("the selection is not the element of rank " + std::to_string(k), where);
  } else {
    for (int64_t r = 0; r < count; ++r)
      if (!in_place(r, a[(size_t)(r * stride)])) loop->fail("not ascending with the NaNs last at " + std::to_string(r), where);
  }
  return feature;
}

std::string one_case(Choices &c) {
  const int64_t live = cvn_core_test_live_allocations();
  std::string feature = c.chance(2) ? run<float>(c, true) : run<double>(c, false);
  if (c.chance(4)) feature += " + " + (c.chance(2) ? services<float>(c, true) : services<double>(c, false));
  if (cvn_core_test_live_allocations() != live) loop->fail("host blocks leaked", loop->describe);
  return feature;
}

}  // namespace

int main(int argc, char **argv) {
  if (!build_can_run()) return 77;
  FuzzLoop run("stats_tasks", argc, argv, 0x57a75);
  loop = &run;
  const long cases = run.run(one_case);
  std::printf("%ld cases, %zu seeds, %zu features (seed %llu)\n", cases, run.seeds(), run.features(),
              (unsigned long long)run.seed());
  return 0;
}
