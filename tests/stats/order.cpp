// Sorts, sorted observations, quantiles, weighted median and absolute
// deviations, against NumPy/SciPy (tests/stats/order_reference.py), long
// double models of the stated rules and the IEEE total order.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>
#include <string>

#include "cvn_core.h"
#include "power_scale.h"
#include "stats_test.h"
#include "support/scratch.h"

namespace cvn::test::stats {
namespace {

template <class T>
struct Order;
template <>
struct Order<double> {
  static constexpr auto sort = _qstdSSSort;
  static constexpr auto quantiles = _qstdSSQuantiles;
  static constexpr auto wmedian = _qstdSSWMedian;
  static constexpr auto mad = _qstdSSMAD;
  static constexpr auto stream = _qstdSSStreamQuantiles;
  using Bits = uint64_t;
};
template <>
struct Order<float> {
  static constexpr auto sort = _qstsSSSort;
  static constexpr auto quantiles = _qstsSSQuantiles;
  static constexpr auto wmedian = _qstsSSWMedian;
  static constexpr auto mad = _qstsSSMAD;
  static constexpr auto stream = _qstsSSStreamQuantiles;
  using Bits = uint32_t;
};

const CvnThreadServices *host() { return cvn_core_thread_services(); }

template <class T>
typename Order<T>::Bits bits(T x) {
  typename Order<T>::Bits b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// IEEE total order on bit patterns: sign set first by decreasing magnitude,
// then sign clear by increasing magnitude.
template <class T>
bool total_less(T a, T b) {
  const auto ba = bits(a), bb = bits(b);
  const auto sign = decltype(ba)(1) << (sizeof(T) * 8 - 1);
  const bool na = ba & sign, nb = bb & sign;
  if (na != nb) return na;
  return na ? (ba & ~sign) > (bb & ~sign) : ba < bb;
}

template <class T>
std::vector<T> random_values(int64_t n, uint64_t seed, double scale = 100) {
  Random r(seed);
  std::vector<T> x(n);
  for (auto &v : x) v = (T)((r.uniform() - 0.3) * scale);
  return x;
}

// ---------------------------------------------------------------- service sorts

template <class T>
void service_sorts() {
  const int64_t big = 1000000;
  std::vector<std::vector<T>> inputs = {{}, {3}, {2, 1}, {5, 1, 4, 1, 5, 9, 2},
                                        random_values<T>(8, 1), random_values<T>(1001, 2)};
  std::vector<T> up(big), down(big), equal(big, (T)7);
  for (int64_t i = 0; i < big; ++i) up[i] = (T)i, down[i] = (T)(big - i);
  inputs.push_back(up);
  inputs.push_back(down);
  inputs.push_back(equal);
  for (const auto &in : inputs) {
    const int64_t n = (int64_t)in.size();
    std::vector<T> expect = in, a = in;
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(Routines<T>::qsort(n, a.data()), 0);
    EXPECT_EQ(a, expect) << "n " << n;
    // Strided: only every third element moves.
    std::vector<T> s(3 * std::max<int64_t>(n, 1), (T)-1234);
    for (int64_t i = 0; i < n; ++i) s[3 * i] = in[i];
    EXPECT_EQ(Routines<T>::qsortStep(n, s.data(), 3), 0);
    for (int64_t i = 0; i < n; ++i) {
      ASSERT_EQ(s[3 * i], expect[i]);
      ASSERT_EQ(s[3 * i + 1], (T)-1234);
    }
    if (n == 0 || n > 2000) continue;
    for (int64_t k : {int64_t(0), n / 2, n - 1}) {
      std::vector<T> b = in;
      EXPECT_EQ(Routines<T>::select(n, b.data(), k), expect[k]) << n << " " << k;
      for (int64_t i = 0; i < n; ++i) {
        if (i < k) {
          ASSERT_LE(b[i], b[k]);
        } else if (i > k) {
          ASSERT_GE(b[i], b[k]);
        }
      }
    }
  }
  // NaNs: the call ends and the array is a permutation of its input.
  std::vector<T> withNan = random_values<T>(500, 3);
  for (int64_t i = 0; i < 500; i += 7) withNan[i] = i % 2 ? std::numeric_limits<T>::quiet_NaN() : -std::numeric_limits<T>::quiet_NaN();
  std::vector<T> a = withNan;
  Routines<T>::qsort(500, a.data());
  std::vector<T> b = withNan;
  Routines<T>::select(500, b.data(), 250);
  for (auto *v : {&a, &b}) {
    std::vector<typename Order<T>::Bits> got, want;
    for (T x : *v) got.push_back(bits(x));
    for (T x : withNan) want.push_back(bits(x));
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
  }
}

TEST(ServiceSorts, SortSelectAndStridedAgainstStdSort) {
  service_sorts<double>();
  service_sorts<float>();
}

// A float array longer than 2^24: range bounds stay exact.  The input is
// non-increasing, so its reverse is the sorted result.
TEST(ServiceSorts, FloatArrayBeyondTwoToThe24) {
  const int64_t n = (1 << 24) + 3;
  std::vector<float> a(n);
  for (int64_t i = 0; i < n; ++i) a[i] = (float)(n - 1 - i);
  std::vector<float> expect(a.rbegin(), a.rend());
  __qstsQSort(n, a.data());
  EXPECT_TRUE(a == expect);
}

// ------------------------------------------------------------ sorted observations

template <class T>
void sort_validation() {
  const std::vector<T> x = random_values<T>(12, 4);
  std::vector<T> out(12);
  const int64_t byVar = QST_SS_LAYOUT_BY_VARIABLE, byObs = QST_SS_LAYOUT_BY_OBSERVATION;
  int32_t mask2[2] = {1, 1};
  struct Row {
    const char *what;
    int64_t dataLayout, outLayout;
    bool sorted, outLayoutSet, inPlace, masked;
    int64_t method, p, n;
    int32_t status;
  } rows[] = {
      {"no output", byVar, byVar, false, true, false, false, QST_SS_ALG_SORT, 2, 6, QST_SS_ERR_NULL_SORTED_DATA},
      {"no output layout", byVar, byVar, true, false, false, false, QST_SS_ALG_SORT, 2, 6, QST_SS_ERR_NULL_LAYOUT},
      {"in place across layouts", byVar, byObs, true, true, true, false, QST_SS_ALG_SORT, 2, 6, QST_SS_ERR_NULL_LAYOUT},
      {"in place with mask", byVar, byVar, true, true, true, true, QST_SS_ALG_SORT, 2, 6, QST_SS_ERR_IN_PLACE_WITH_MASK},
      {"bad output layout", byVar, 0, true, true, false, false, 0, 2, 6, QST_SS_ERR_LAYOUT},
      {"method", byVar, byVar | byObs, true, true, false, false, 0, 2, 6, QST_SS_ERR_UNSUPPORTED},
      {"no observations", byVar, byVar, true, true, false, false, QST_SS_ALG_SORT, 2, 0, QST_SS_ERR_NOBS},
      {"no variables", byVar, byVar, true, true, false, false, QST_SS_ALG_SORT, 0, 6, QST_SS_ERR_DIMENSION},
  };
  for (const auto &r : rows) {
    std::vector<T> data = x;
    Task<T> task(2, 6, r.dataLayout, data.data(), nullptr, r.masked ? mask2 : nullptr);
    if (r.sorted) task.edit(QST_SS_PARAM_SORTED_DATA, r.inPlace ? data.data() : out.data());
    if (r.outLayoutSet) task.edit_int(QST_SS_PARAM_SORTED_DATA_LAYOUT, r.outLayout);
    task.set_n(r.n);
    task.set_p(r.p);
    std::fill(out.begin(), out.end(), (T)-1);
    EXPECT_EQ(Order<T>::sort(task, 0, r.method, host()), r.status) << r.what;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](T v) { return v == (T)-1; })) << r.what;
    EXPECT_TRUE(data == x) << r.what;
  }
}

TEST(SortedObservations, ValidationOrder) {
  sort_validation<double>();
  sort_validation<float>();
}

// Zeros and infinities in bit-pattern order and NaNs last in input order,
// both layouts, masks, in place, one thread and many.
template <class T>
void sorted_observations() {
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  const int64_t p = 4, n = 301;
  std::vector<T> byVar(p * n);
  Random rnd(5);
  const T specials[] = {nan, -nan, (T)0, -(T)0, inf, -inf, (T)1e-40, (T)-2};
  for (int64_t i = 0; i < p * n; ++i)
    byVar[i] = rnd.next() % 5 == 0 ? specials[rnd.next() % 8] : (T)(rnd.uniform() * 10 - 5);
  std::vector<T> byObs(p * n);
  for (int64_t v = 0; v < p; ++v)
    for (int64_t i = 0; i < n; ++i) byObs[i * p + v] = byVar[v * n + i];
  auto expected = [&](int64_t v) {
    std::vector<T> col(byVar.begin() + v * n, byVar.begin() + (v + 1) * n);
    const auto nans = std::stable_partition(col.begin(), col.end(), [](T x) { return !std::isnan(x); });
    std::stable_sort(col.begin(), nans, total_less<T>);
    return col;
  };
  auto same_bits = [](const std::vector<T> &a, const std::vector<T> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (bits(a[i]) != bits(b[i])) return false;
    return true;
  };
  const int32_t mask[4] = {0, 1, 0, 1};
  for (int threads : {1, 3})
    for (bool dataByVar : {true, false})
      for (bool outByVar : {true, false})
        for (bool masked : {false, true}) {
          cvn_core_set_max_threads(threads);
          const std::vector<T> &data = dataByVar ? byVar : byObs;
          std::vector<T> out(p * n, (T)77);
          Task<T> task(p, n, dataByVar ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION,
                       data.data(), nullptr, masked ? mask : nullptr);
          task.edit(QST_SS_PARAM_SORTED_DATA, out.data());
          // Both bits count as by variable.
          task.edit_int(QST_SS_PARAM_SORTED_DATA_LAYOUT,
                        outByVar ? QST_SS_LAYOUT_BY_VARIABLE | QST_SS_LAYOUT_BY_OBSERVATION
                                 : QST_SS_LAYOUT_BY_OBSERVATION);
          ASSERT_EQ(Order<T>::sort(task, 0, QST_SS_ALG_SORT, host()), 0);
          const std::vector<int64_t> vars = masked ? std::vector<int64_t>{1, 3} : std::vector<int64_t>{0, 1, 2, 3};
          for (size_t k = 0; k < vars.size(); ++k) {
            std::vector<T> got(n);
            for (int64_t i = 0; i < n; ++i) got[i] = outByVar ? out[k * n + i] : out[i * p + k];
            EXPECT_TRUE(same_bits(got, expected(vars[k])))
                << "threads " << threads << " dataByVar " << dataByVar << " outByVar " << outByVar;
          }
          if (masked) {  // positions of the unselected variables untouched
            for (int64_t i = 0; i < n; ++i)
              ASSERT_EQ(outByVar ? out[2 * n + i] : out[i * p + 2], (T)77);
          }
        }
  cvn_core_set_max_threads(0);
  // In place, both layouts.
  for (bool byVariable : {true, false}) {
    std::vector<T> data = byVariable ? byVar : byObs;
    const int64_t code = byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION;
    Task<T> task(p, n, code, data.data());
    task.edit(QST_SS_PARAM_SORTED_DATA, data.data());
    task.edit_int(QST_SS_PARAM_SORTED_DATA_LAYOUT, code);
    ASSERT_EQ(Order<T>::sort(task, 0, QST_SS_ALG_SORT, host()), 0);
    for (int64_t v = 0; v < p; ++v) {
      std::vector<T> got(n);
      for (int64_t i = 0; i < n; ++i) got[i] = byVariable ? data[v * n + i] : data[i * p + v];
      EXPECT_TRUE(same_bits(got, expected(v))) << "in place, by variable " << byVariable;
    }
  }
}

TEST(SortedObservations, BitPatternOrderNaNsLastInEveryLayout) {
  sorted_observations<double>();
  sorted_observations<float>();
}

// ---------------------------------------------------------------- NumPy oracle

using Values = std::map<std::string, std::vector<std::vector<double>>>;

// NumPy's and SciPy's estimates of p x n data (by variable), as T rounds it.
template <class T>
Values numpy_order(const std::vector<T> &x, int64_t p, int64_t n, const std::vector<T> &orders,
                   const std::vector<T> &weights = {}) {
  static int calls = 0;
  const std::string tag = "order" + std::to_string(++calls);
  const std::string dataPath = scratch_path(tag + ".data"), weightPath = scratch_path(tag + ".w");
  std::vector<double> xd(x.begin(), x.end()), wd(weights.begin(), weights.end());
  std::ofstream(dataPath, std::ios::binary).write((const char *)xd.data(), xd.size() * 8);
  if (!wd.empty()) std::ofstream(weightPath, std::ios::binary).write((const char *)wd.data(), wd.size() * 8);
  std::string list;
  for (T t : orders) {
    char b[64];
    std::snprintf(b, sizeof b, "%s%.17g", list.empty() ? "" : ",", (double)t);
    list += b;
  }
  const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR +
                              "/tests/stats/order_reference.py " + dataPath + " " + std::to_string(p) +
                              " " + std::to_string(n) + " '" + list + "'" +
                              (wd.empty() ? "" : " " + weightPath);
  Values out;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string line;
  char chunk[4096];
  while (std::fgets(chunk, sizeof chunk, pipe)) {
    line += chunk;
    if (line.back() != '\n') continue;
    std::istringstream in(line);
    std::string name, word;
    int64_t v;
    in >> name >> v;
    auto &rows = out[name];
    if ((int64_t)rows.size() <= v) rows.resize(v + 1);
    while (in >> word) rows[v].push_back(std::strtod(word.c_str(), nullptr));  // "nan" too
    line.clear();
  }
  pclose(pipe);
  return out;
}

// ---------------------------------------------------------------------- quantiles

template <class T>
void quantile_validation() {
  const std::vector<T> x = random_values<T>(12, 6);
  const T nan = std::numeric_limits<T>::quiet_NaN();
  std::vector<T> q(6, (T)-1), os(12, (T)-1);
  T good[2] = {(T)0.25, (T)1}, high[2] = {(T)0.5, (T)1.0000001}, low[1] = {(T)-1e-30},
    notANumber[2] = {(T)0.5, nan};
  const uint64_t Q = QST_SS_EST_QUANTILES, OS = QST_SS_EST_ORDER_STATISTICS;
  struct Row {
    const char *what;
    int64_t layout;
    uint64_t est;
    bool quantiles, ordersSet, countSet;
    T *orders;
    int64_t m;
    bool os, osLayoutSet;
    int64_t osLayout, method;
    int32_t status;
  } rows[] = {
      {"data layout", 0, Q, false, false, false, good, 2, false, false, 0, 3, QST_SS_ERR_LAYOUT},
      {"no quantiles before no orders", QST_SS_LAYOUT_BY_VARIABLE, Q, false, false, true, good, 2, false, false, 0, 1, QST_SS_ERR_NULL_QUANTILES},
      {"no orders", QST_SS_LAYOUT_BY_VARIABLE, Q, true, false, true, good, 2, false, false, 0, 1, QST_SS_ERR_NULL_QUANTILE_ORDERS},
      {"no count", QST_SS_LAYOUT_BY_VARIABLE, Q, true, true, false, good, 2, false, false, 0, 1, QST_SS_ERR_QUANTILE_ORDERS},
      {"negative count", QST_SS_LAYOUT_BY_VARIABLE, Q, true, true, true, good, -1, false, false, 0, 1, QST_SS_ERR_QUANTILE_ORDERS},
      {"order above 1", QST_SS_LAYOUT_BY_VARIABLE, Q, true, true, true, high, 2, false, false, 0, 1, QST_SS_ERR_QUANTILE_ORDERS},
      {"order below 0", QST_SS_LAYOUT_BY_VARIABLE, Q, true, true, true, low, 1, false, false, 0, 1, QST_SS_ERR_QUANTILE_ORDERS},
      {"NaN order", QST_SS_LAYOUT_BY_VARIABLE, Q, true, true, true, notANumber, 2, false, false, 0, 1, QST_SS_ERR_QUANTILE_ORDERS},
      {"no order statistics", QST_SS_LAYOUT_BY_VARIABLE, Q | OS, true, true, true, good, 2, false, true, QST_SS_LAYOUT_BY_VARIABLE, 1, QST_SS_ERR_NULL_ORDER_STATISTICS},
      {"no order-statistics layout", QST_SS_LAYOUT_BY_VARIABLE, OS, false, false, false, good, 2, true, false, 0, 1, QST_SS_ERR_NULL_LAYOUT},
      {"order-statistics layout 0", QST_SS_LAYOUT_BY_VARIABLE, OS, false, false, false, good, 2, true, true, 0, 1, QST_SS_ERR_LAYOUT},
      {"method after the request", QST_SS_LAYOUT_BY_VARIABLE, Q | OS, true, true, true, good, 2, true, true, QST_SS_LAYOUT_BY_OBSERVATION, 2, QST_SS_ERR_UNSUPPORTED},
      {"nothing requested", QST_SS_LAYOUT_BY_VARIABLE, 0, false, false, false, good, 2, false, false, 0, 3, 0},
  };
  for (const auto &r : rows) {
    Task<T> task(2, 6, r.layout ? r.layout : QST_SS_LAYOUT_BY_VARIABLE, x.data());
    if (!r.layout) task.edit_int(QST_SS_PARAM_DATA_LAYOUT, 0);
    if (r.quantiles) task.edit(QST_SS_PARAM_QUANTILES, q.data());
    if (r.ordersSet) task.edit(QST_SS_PARAM_QUANTILE_ORDERS, r.orders);
    if (r.countSet) task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, r.m);
    if (r.os) task.edit(QST_SS_PARAM_ORDER_STATISTICS, os.data());
    if (r.osLayoutSet) task.edit_int(QST_SS_PARAM_ORDER_STATISTICS_LAYOUT, r.osLayout);
    EXPECT_EQ(Order<T>::quantiles(task, r.est, r.method, host()), r.status) << r.what;
    EXPECT_TRUE(std::all_of(q.begin(), q.end(), [](T v) { return v == (T)-1; })) << r.what;
    EXPECT_TRUE(std::all_of(os.begin(), os.end(), [](T v) { return v == (T)-1; })) << r.what;
  }
  // Shapes the other statistics routines refuse: no observations, no
  // variables, no data.
  for (int k = 0; k < 3; ++k) {
    Task<T> task(2, 6, QST_SS_LAYOUT_BY_VARIABLE, k == 2 ? nullptr : x.data());
    task.edit(QST_SS_PARAM_QUANTILES, q.data());
    task.edit(QST_SS_PARAM_QUANTILE_ORDERS, good);
    task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, 2);
    if (k == 0) task.set_n(0);
    if (k == 1) task.set_p(0);
    const int32_t want[] = {QST_SS_ERR_NOBS, QST_SS_ERR_DIMENSION, QST_SS_ERR_NULL_DATA};
    EXPECT_EQ(Order<T>::quantiles(task, Q, 1, host()), want[k]) << k;
  }
}

TEST(Quantiles, ValidationOrder) {
  quantile_validation<double>();
  quantile_validation<float>();
}

// The rule replayed bit for bit: the exact position (n - 1) t in long double
// (t has at most 53 bits and n - 1 here at most 10), its floor r and its
// fraction rounded to double and then to T, the interpolation fused where
// the build fuses and kept within [x(r), x(r + 1)].
template <class T>
T replay(const std::vector<T> &sorted, T t) {
  const int64_t n = (int64_t)sorted.size();
  const long double P = (long double)(n - 1) * (long double)t;
  const int64_t r = (int64_t)P;
  const T f = (T)(double)(P - (long double)r);
  const T v = sorted[r], w = sorted[std::min(r + 1, n - 1)];
  if (f == 0) return v;
  if (f == 1) return w;
#if CVN_XEL_AVX2
  const T q = std::fma(f, w - v, v);
#else
  const T q = (1 - f) * v + f * w;
#endif
  return std::min(std::max(q, v), w);
}

template <class T>
void quantiles_against_numpy() {
  const int64_t p = 4, n = 1001;
  std::vector<T> x = random_values<T>(p * n, 7);
  // Ties in variable 2.
  for (int64_t i = 0; i < n; ++i) x[2 * n + i] = (T)std::floor(x[2 * n + i] / 20);
  std::vector<T> orders = {0, (T)0.001, (T)0.1, (T)0.25, (T)0.5, (T)(1.0 / 3), (T)0.75, (T)0.999, 1};
  const int64_t m = (int64_t)orders.size();
  const Values np = numpy_order(x, p, n, orders);
  ASSERT_EQ(np.at("quantile").size(), (size_t)p);
  std::vector<T> byObs(p * n);
  for (int64_t v = 0; v < p; ++v)
    for (int64_t i = 0; i < n; ++i) byObs[i * p + v] = x[v * n + i];
  const double tol = std::is_same_v<T, float> ? 4e-7 : 1e-15;
  for (int threads : {1, 3})
    for (bool byVar : {true, false})
      for (uint64_t est : {QST_SS_EST_QUANTILES, QST_SS_EST_QUANTILES | QST_SS_EST_ORDER_STATISTICS}) {
        cvn_core_set_max_threads(threads);
        std::vector<T> q(p * m), os(p * n);
        Task<T> task(p, n, byVar ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION,
                     byVar ? x.data() : byObs.data());
        task.edit(QST_SS_PARAM_QUANTILES, q.data());
        task.edit(QST_SS_PARAM_QUANTILE_ORDERS, orders.data());
        task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, m);
        task.edit(QST_SS_PARAM_ORDER_STATISTICS, os.data());
        task.edit_int(QST_SS_PARAM_ORDER_STATISTICS_LAYOUT, QST_SS_LAYOUT_BY_OBSERVATION);
        ASSERT_EQ(Order<T>::quantiles(task, est, QST_SS_ALG_DIRECT | QST_SS_ALG_ONE_PASS, host()), 0);
        for (int64_t v = 0; v < p; ++v) {
          std::vector<T> sorted(x.begin() + v * n, x.begin() + (v + 1) * n);
          std::sort(sorted.begin(), sorted.end());
          for (int64_t i = 0; i < m; ++i) {
            const double want = np.at("quantile")[v][i];
            EXPECT_NEAR(q[v * m + i], want, tol * (std::fabs(want) + 1)) << v << " " << orders[i];
            EXPECT_EQ(q[v * m + i], replay(sorted, orders[i])) << v << " " << orders[i];
          }
          if (est & QST_SS_EST_ORDER_STATISTICS) {
            for (int64_t i = 0; i < n; ++i) ASSERT_EQ(os[i * p + v], (T)np.at("sort")[v][i]);
          }
        }
      }
  cvn_core_set_max_threads(0);
}

TEST(Quantiles, AgainstNumpyAndTheRuleReplayed) {
  quantiles_against_numpy<double>();
  quantiles_against_numpy<float>();
}

// An infinite neighbour leaves an exact order statistic exact; n = 1; a
// 64-bit task whose mask entry has zero low bits.
template <class T>
void quantile_edges() {
  const T inf = std::numeric_limits<T>::infinity();
  {
    std::vector<T> x = {1, 2, inf};
    T orders[3] = {0, (T)0.5, 1};
    std::vector<T> q(3);
    Task<T> task(1, 3, QST_SS_LAYOUT_BY_VARIABLE, x.data());
    task.edit(QST_SS_PARAM_QUANTILES, q.data());
    task.edit(QST_SS_PARAM_QUANTILE_ORDERS, orders);
    task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, 3);
    ASSERT_EQ(Order<T>::quantiles(task, QST_SS_EST_QUANTILES, 1, host()), 0);
    EXPECT_EQ(q, (std::vector<T>{1, 2, inf}));
  }
  {
    T one[1] = {(T)-3.5};
    T orders[2] = {0, (T)0.7};
    std::vector<T> q(2);
    Task<T> task(1, 1, QST_SS_LAYOUT_BY_OBSERVATION, one);
    task.edit(QST_SS_PARAM_QUANTILES, q.data());
    task.edit(QST_SS_PARAM_QUANTILE_ORDERS, orders);
    task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, 2);
    ASSERT_EQ(Order<T>::quantiles(task, QST_SS_EST_QUANTILES, 1, host()), 0);
    EXPECT_EQ(q, (std::vector<T>{(T)-3.5, (T)-3.5}));
  }
  {
    std::vector<T> x = random_values<T>(3 * 5, 8);
    const uint64_t mask[3] = {1ull << 32, 1, 0};
    T orders[1] = {(T)0.5};
    std::vector<T> q(3, (T)-9);
    Task<T> task(3, 5, QST_SS_LAYOUT_BY_VARIABLE, x.data(), nullptr, mask, true);
    task.edit(QST_SS_PARAM_QUANTILES, q.data());
    task.edit(QST_SS_PARAM_QUANTILE_ORDERS, orders);
    task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, 1);
    ASSERT_EQ(Order<T>::quantiles(task, QST_SS_EST_QUANTILES, 1, host()), 0);
    std::vector<T> col(x.begin() + 5, x.begin() + 10);
    std::sort(col.begin(), col.end());
    EXPECT_EQ(q, (std::vector<T>{col[2], (T)-9, (T)-9}));
  }
}

TEST(Quantiles, InfiniteNeighbourSingleObservationAndWideMask) {
  quantile_edges<double>();
  quantile_edges<float>();
}

// p variables of n values (by variable) in the layout asked for.
template <class T>
std::vector<T> in_layout(const std::vector<T> &byVar, int64_t p, int64_t n, bool byVariable) {
  if (byVariable) return byVar;
  std::vector<T> out(p * n);
  for (int64_t v = 0; v < p; ++v)
    for (int64_t i = 0; i < n; ++i) out[i * p + v] = byVar[v * n + i];
  return out;
}

// The quantiles of p variables at the orders (a p x m row per variable), by
// selection or from the order statistics.
template <class T>
std::vector<T> quantiles_of(const std::vector<T> &byVar, int64_t p, int64_t n, bool byVariable,
                            std::vector<T> orders, bool sorted) {
  const int64_t m = (int64_t)orders.size();
  std::vector<T> x = in_layout(byVar, p, n, byVariable), q(p * m), os(p * n);
  Task<T> task(p, n, byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION, x.data());
  task.edit(QST_SS_PARAM_QUANTILES, q.data());
  task.edit(QST_SS_PARAM_QUANTILE_ORDERS, orders.data());
  task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, m);
  task.edit(QST_SS_PARAM_ORDER_STATISTICS, os.data());
  task.edit_int(QST_SS_PARAM_ORDER_STATISTICS_LAYOUT, QST_SS_LAYOUT_BY_OBSERVATION);
  const uint64_t est = QST_SS_EST_QUANTILES | (sorted ? QST_SS_EST_ORDER_STATISTICS : 0);
  EXPECT_EQ(Order<T>::quantiles(task, est, QST_SS_ALG_DIRECT, host()), 0);
  return q;
}

// The quantiles of x at the orders, by selection and from the order
// statistics, against the exact position P = (n - 1) t (exact in long double
// for the n and t used here) with r = floor(P): x(r) itself when P is an
// integer; between neighbours that are equal or not both finite their limit
// (v + w); between finite ones a value in [x(r), x(r + 1)] within the
// rounding of the interpolation at the exact fraction.
template <class T>
void expect_around_exact_position(const std::vector<T> &x, const std::vector<T> &orders, const std::string &what) {
  const int64_t n = (int64_t)x.size(), m = (int64_t)orders.size();
  std::vector<T> sorted = x;
  std::sort(sorted.begin(), sorted.end());
  const long double u = std::numeric_limits<T>::epsilon();
  for (bool withOrderStatistics : {false, true}) {
    const std::vector<T> q = quantiles_of(x, 1, n, true, orders, withOrderStatistics);
    int failures = 0;
    for (int64_t i = 0; i < m && failures < 5; ++i) {
      const long double P = (long double)(n - 1) * (long double)orders[i];
      const int64_t r = (int64_t)P;
      const long double frac = P - (long double)r;
      const T v = sorted[r], w = sorted[std::min(r + 1, n - 1)], got = q[i];
      bool ok;
      if (frac == 0) {
        ok = got == v;
      } else if (v == w || !std::isfinite(v) || !std::isfinite(w)) {
        const T limit = v == w ? v : v + w;
        ok = got == limit || (std::isnan(got) && std::isnan(limit));
      } else {
        const long double lv = v, lw = w, exact = lv + frac * (lw - lv);
        const long double tol = 4 * u * (frac * std::fabs(lw - lv) + (1 - frac) * std::fabs(lv) + frac * std::fabs(lw));
        ok = v <= got && got <= w && std::fabs((long double)got - exact) <= tol;
      }
      if (!ok) {
        ++failures;
        ADD_FAILURE() << what << ", order " << std::setprecision(17) << (double)orders[i] << " (position "
                      << (double)P << "): " << (double)got << " against x(" << r << ") = " << (double)v
                      << " and x(" << r + 1 << ") = " << (double)w
                      << (withOrderStatistics ? " (sorted)" : " (selected)");
      }
    }
  }
}

// Where the rounded product fl((n - 1) t) is an integer that the exact one
// lies just below, the quantile still lies between the two order statistics
// around the exact position, and infinities beyond them play no part.  Data
// that once gave results outside them ({0, 1, 2, 3, 1e300, 1e300} at 0.6:
// 5 x 0.6 = 3 - 2^-53; 998 zeros, 1, 2, 1e20 at 0.999, and at 0.999f,
// position 999.0000129 and about 1.28746034e15, in both builds; the same
// with infinities), orders at
// which the float product rounds up (10 x 0.9f, 6 x (5/6)f), then a scan of
// the orders k / (n - 1) and their neighbours, and random ones, over data
// whose ends lie far out.
template <class T>
void quantiles_around_exact_position() {
  const double inf = std::numeric_limits<double>::infinity();
  const bool single = std::is_same_v<T, float>;
  auto zeros_then = [](int64_t zeros, std::vector<double> tail) {
    std::vector<double> x(zeros, 0.0);
    x.insert(x.end(), tail.begin(), tail.end());
    return x;
  };
  struct Case {
    std::vector<double> x;
    double t;
  } cases[] = {
      {{0, 1, 2, 3, 1e300, 1e300}, 0.6},
      {{1e300, 3, 1e300, 0, 2, 1}, 0.6},
      {zeros_then(998, {1, 2, 1e20}), 0.999},
      {zeros_then(998, {1, 2, 1e20}), (double)0.999f},
      {{0, 1, 2, 3, inf, inf}, 0.6},
      {zeros_then(998, {1, 2, inf}), 0.999},
      {zeros_then(8, {1, 2, 1e30}), 0.9},
      {{0, 1, 2, 3, 4, 5, 1e30}, 5.0 / 6},
      {{-inf, 1, 2, 3, 4, 5, inf}, 5.0 / 6},
  };
  for (const Case &c : cases) {
    std::vector<T> x(c.x.begin(), c.x.end());
    expect_around_exact_position(x, std::vector<T>{(T)c.t}, std::to_string(x.size()) + " values");
  }
  const T big = single ? (T)1e38 : (T)1e300;
  Random rnd(77);
  for (int64_t n = 2; n <= 41; ++n) {
    std::vector<T> x(n), orders;
    for (int64_t i = 0; i < n; ++i) x[i] = i == 0 ? -big : i == n - 1 ? big : (T)i;
    for (size_t i = x.size() - 1; i > 0; --i) std::swap(x[i], x[rnd.next() % (i + 1)]);
    for (int64_t k = 1; k < n - 1; ++k) {
      T t = (T)((double)k / (double)(n - 1));
      for (int step = 0; step < 2; ++step) t = std::nextafter(t, (T)0);
      for (int step = 0; step < 5; ++step, t = std::nextafter(t, (T)1)) orders.push_back(t);
    }
    for (int k = 0; k < 64; ++k) orders.push_back((T)rnd.uniform());
    expect_around_exact_position(x, orders, std::to_string(n) + " values from -big to big");
  }
}

TEST(Quantiles, BetweenTheOrderStatisticsAroundTheExactPosition) {
  quantiles_around_exact_position<double>();
  quantiles_around_exact_position<float>();
}

// Every routine that interpolates between neighbouring order statistics,
// between neighbours that are infinite: two equal ones give their value,
// an infinite and a finite one the infinity (the limit of the interpolation
// at any fraction in (0, 1)), -inf and +inf NaN.  Quantiles by selection
// and by sorting (with the order statistics), the median absolute
// deviation, and the weighted median.
template <class T>
void infinite_neighbours() {
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  auto same = [](T a, T b) { return a == b || (std::isnan(a) && std::isnan(b)); };
  // 1000 observations, 100 of them -inf and 100 +inf, in a shuffled order;
  // the finite ones 0.5 j.  Positions (n - 1) t = 999 t: 0.05 and 0.099
  // fall between two -inf, 0.1 between -inf and the least finite value,
  // 0.5 between two finite ones.
  std::vector<T> x;
  for (int j = 0; j < 800; ++j) x.push_back((T)(0.5 * j));
  x.insert(x.end(), 100, -inf);
  x.insert(x.end(), 100, inf);
  Random r(21);
  for (size_t i = x.size() - 1; i > 0; --i) std::swap(x[i], x[r.next() % (i + 1)]);
  const std::vector<T> orders = {(T)0.05, (T)0.099, (T)0.1, (T)0.5, (T)0.9005, (T)0.95, 1, 0};
  const std::vector<T> want = {-inf, -inf, -inf, (T)199.75, inf, inf, inf, -inf};
  for (bool withOrderStatistics : {false, true}) {
    std::vector<T> q(orders.size()), sorted(x.size());
    Task<T> task(1, (int64_t)x.size(), QST_SS_LAYOUT_BY_VARIABLE, x.data());
    task.edit(QST_SS_PARAM_QUANTILES, q.data());
    task.edit(QST_SS_PARAM_QUANTILE_ORDERS, const_cast<T *>(orders.data()));
    task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, (int64_t)orders.size());
    uint64_t estimates = QST_SS_EST_QUANTILES;
    if (withOrderStatistics) {
      task.edit(QST_SS_PARAM_ORDER_STATISTICS, sorted.data());
      task.edit_int(QST_SS_PARAM_ORDER_STATISTICS_LAYOUT, QST_SS_LAYOUT_BY_VARIABLE);
      estimates |= QST_SS_EST_ORDER_STATISTICS;
    }
    ASSERT_EQ(Order<T>::quantiles(task, estimates, QST_SS_ALG_DIRECT, host()), 0);
    for (size_t i = 0; i < orders.size(); ++i)
      EXPECT_TRUE(same(q[i], want[i])) << "order " << orders[i] << ": " << q[i]
                                       << (withOrderStatistics ? " (sorted)" : " (selected)");
  }
  // Median absolute deviation: the median of (-inf, -inf, 0, 0, +inf, +inf)
  // is 0, that of the deviations (inf, inf, 0, 0, inf, inf) lies between
  // two +inf.
  {
    T data[6] = {inf, 0, -inf, inf, 0, -inf}, mad = -1;
    Task<T> task(1, 6, QST_SS_LAYOUT_BY_VARIABLE, data);
    task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, &mad);
    ASSERT_EQ(Order<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, host()), 0);
    EXPECT_EQ(mad, inf);
  }
  // Weighted quantiles of (-inf, -inf, 1, 2, +inf) with unit weights (and a
  // -inf/+inf pair for NaN): target W q falls between the neighbours named.
  struct Row {
    std::vector<T> x;
    T q, want;
  } rows[] = {
      {{2, -inf, 1, -inf, inf}, (T)0.3, -inf},   // between the two -inf
      {{2, -inf, 1, -inf, inf}, (T)0.45, -inf},  // between -inf and 1
      {{2, -inf, 1, -inf, inf}, (T)0.8, 2},      // an observation itself
      {{2, -inf, 1, -inf, inf}, (T)0.9, inf},    // between 2 and +inf
      {{inf, -inf, inf, -inf}, (T)0.6, nan},     // between -inf and +inf
      {{3, 3, 3, 3, 3}, (T)0.3, 3},              // equal finite neighbours
  };
  for (const Row &row : rows) {
    std::vector<T> w(row.x.size(), 1);
    T order = row.q, out = -1;
    Task<T> task(1, (int64_t)row.x.size(), QST_SS_LAYOUT_BY_VARIABLE, row.x.data(), w.data());
    task.edit(QST_SS_PARAM_QUANTILE_ORDERS, &order);
    task.edit(QST_SS_PARAM_QUANTILES, &out);
    ASSERT_EQ(Order<T>::wmedian(task, 0, 0, nullptr), 0);
    EXPECT_TRUE(same(out, row.want)) << row.x.size() << " values, q " << row.q << ": " << out;
  }
}

TEST(Quantiles, EqualOrInfiniteNeighboursInEveryInterpolatingRoutine) {
  infinite_neighbours<double>();
  infinite_neighbours<float>();
}

// ----------------------------------------------------------------- weighted median

// The cumulative-weight rule in long double over the pairs of non-zero
// weight sorted by value (NaN when there are none).
long double weighted_model(std::vector<std::pair<long double, long double>> xw, long double q) {
  xw.erase(std::remove_if(xw.begin(), xw.end(), [](const auto &e) { return e.second == 0; }), xw.end());
  if (xw.empty()) return std::numeric_limits<long double>::quiet_NaN();
  std::sort(xw.begin(), xw.end());
  const size_t n = xw.size();
  long double W = 0;
  for (auto &e : xw) W += e.second;
  const long double f = W * q;
  long double S = 0;
  size_t j = 0;
  for (; j < n; ++j) {
    S += xw[j].second;
    if (S >= f) break;
  }
  if (j == n) return xw[n - 1].first;
  if (S > f) {
    const long double before = S - xw[j].second;
    if (before <= 0) return xw[j].first;
    size_t jp = j - 1;
    while (!(xw[jp].second > 0)) --jp;
    if (n % 2 && before == q * (W - xw[j].second)) return xw[j].first;
    return xw[jp].first + (xw[j].first - xw[jp].first) * (f - before) / (S - before);
  }
  if (n % 2 || j == n - 1) return xw[j].first;
  size_t jn = j + 1;
  while (jn < n && !(xw[jn].second > 0)) ++jn;
  if (jn == n) jn = n - 1;
  return (xw[j].first + xw[jn].first) / 2;
}

template <class T>
void weighted_median() {
  struct Row {
    std::vector<T> x, w;
    T q, want;
  } rows[] = {
      {{3, 1, 2}, {1, 1, 1}, (T)0.5, 2},
      {{4, 1, 3, 2}, {1, 1, 1, 1}, (T)0.5, (T)2.5},
      {{1, 2, 3, 4, 5}, {1, 0, 2, 1, 1}, (T)0.5, 3},  // interpolates from 1 past the zero weight
      {{7, 5, 9}, {1, 1, 1}, 1, 9},
      {{7, 5, 9}, {10, 1, 1}, (T)0.05, 5},  // the first value carries the target
      {{7, 5, 9}, {1, 1, 1}, (T)-1, 5},
  };
  for (const auto &r : rows) {
    const int64_t n = (int64_t)r.x.size();
    T order = r.q, out = -1;
    Task<T> task(1, n, QST_SS_LAYOUT_BY_VARIABLE, r.x.data(), r.w.data());
    task.edit(QST_SS_PARAM_QUANTILE_ORDERS, &order);
    task.edit(QST_SS_PARAM_QUANTILES, &out);
    ASSERT_EQ(Order<T>::wmedian(task, 0, 0, nullptr), 0);
    std::vector<std::pair<long double, long double>> xw;
    for (int64_t i = 0; i < n; ++i) xw.push_back({r.x[i], r.w[i]});
    EXPECT_NEAR(out, (T)weighted_model(xw, r.q), std::fabs(out) * 1e-6) << n << " q " << r.q;
  }
  // Random weights against the model, by observation (a code with another
  // bit beside 0x10000 reads as by observation).
  const int64_t p = 3, n = 2001;
  std::vector<T> x = random_values<T>(p * n, 9), w(n);
  Random rnd(10);
  for (auto &v : w) v = (T)(rnd.uniform() * 3);
  for (T q : {(T)0.5, (T)0.1, (T)0.9}) {
    std::vector<T> out(p);
    Task<T> task(p, n, QST_SS_LAYOUT_BY_OBSERVATION, x.data(), w.data());
    task.edit_int(QST_SS_PARAM_DATA_LAYOUT, QST_SS_LAYOUT_BY_VARIABLE | 1);
    task.edit(QST_SS_PARAM_QUANTILE_ORDERS, &q);
    task.edit(QST_SS_PARAM_QUANTILES, out.data());
    ASSERT_EQ(Order<T>::wmedian(task, 0, 0, nullptr), 0);
    for (int64_t v = 0; v < p; ++v) {
      std::vector<std::pair<long double, long double>> xw;
      for (int64_t i = 0; i < n; ++i) xw.push_back({x[i * p + v], w[i]});
      const double want = (double)weighted_model(xw, q);
      // Float totals drift by about n ulps; the result moves within the gap
      // between neighbouring values.
      const double tol = std::is_same_v<T, float> ? 0.2 : 1e-9;
      EXPECT_NEAR(out[v], want, tol) << v << " q " << q;
    }
  }
}

TEST(WeightedMedian, CasesAndRandomWeightsAgainstTheRule) {
  weighted_median<double>();
  weighted_median<float>();
}

// The weighted quantile of one variable.
template <class T>
T weighted_quantile_of(std::vector<T> x, std::vector<T> w, T q) {
  T out = -1;
  Task<T> task(1, (int64_t)x.size(), QST_SS_LAYOUT_BY_VARIABLE, x.data(), w.data());
  task.edit(QST_SS_PARAM_QUANTILE_ORDERS, &q);
  task.edit(QST_SS_PARAM_QUANTILES, &out);
  EXPECT_EQ(Order<T>::wmedian(task, 0, 0, nullptr), 0);
  return out;
}

// Pairs of weight 0 take no part in the walk, the parity or the averaging,
// whatever their value: the result is that of the same data without them.
// Cases that once counted a pair of weight 0, a NaN of weight 0, no weight
// at all (NaN), then random data sets of distinct values and positive
// weights, by observation with two variables, with 1 to 5 pairs of weight 0
// near the ends of the range (or infinite, or NaN) put in at random places.
template <class T>
void zero_weights() {
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  const T big = std::numeric_limits<T>::max() / 2;
  struct Row {
    std::vector<T> x, w;
    T q, want;
  } rows[] = {
      {{-7, big}, {1, 0}, 1, -7},
      {{1, 2, 3, 4}, {1, 1, 1, 1}, (T)0.5, (T)2.5},
      {{1, 2, 3, 100, 4}, {1, 1, 1, 0, 1}, (T)0.5, (T)2.5},
      {{1, 2, -inf, 3, 4}, {1, 1, 0, 1, 1}, (T)0.5, (T)2.5},
      {{nan, 1, 2, 3, 4}, {0, 1, 1, 1, 1}, (T)0.5, (T)2.5},
      {{-big, 1, 2, 3, big}, {0, 1, 1, 1, 0}, (T)0.5, 2},
      {{1, 2, 3, big}, {1, 1, 1, 0}, 1, 3},
      {{5, 6}, {0, 0}, (T)0.5, nan},
  };
  for (const Row &r : rows) {
    const T got = weighted_quantile_of(r.x, r.w, r.q);
    EXPECT_TRUE(got == r.want || (std::isnan(got) && std::isnan(r.want)))
        << r.x.size() << " pairs, q " << r.q << ": " << got << ", want " << r.want;
  }
  Random rnd(12);
  const int64_t p = 2;
  for (int set = 0; set < 300; ++set) {
    const int64_t n = 1 + (int64_t)(rnd.next() % 9), zeros = 1 + (int64_t)(rnd.next() % 5);
    const T q = set % 3 == 0 ? (T)0.5 : (T)rnd.uniform();
    std::vector<T> x(p * n), w(n);
    for (int64_t i = 0; i < p * n; ++i) x[i] = (T)(i + 1) * (T)(rnd.uniform() < 0.5 ? -1 : 1);
    for (T &v : w) v = (T)(0.25 + 2 * rnd.uniform());
    std::vector<T> plain(p), padded(p);
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<T> xs = x, ws = w;
      if (pass) {
        for (int64_t z = 0; z < zeros; ++z) {
          const int64_t at = (int64_t)(rnd.next() % (ws.size() + 1));
          ws.insert(ws.begin() + at, 0);
          for (int64_t v = 0; v < p; ++v) {
            const uint64_t kind = rnd.next() % 8;
            const T far = kind == 0 ? inf : kind == 1 ? nan : big * (T)(0.5 + rnd.uniform());
            xs.insert(xs.begin() + at * p + v, rnd.uniform() < 0.5 ? -far : far);
          }
        }
      }
      std::vector<T> &out = pass ? padded : plain;
      Task<T> task(p, (int64_t)ws.size(), QST_SS_LAYOUT_BY_OBSERVATION, xs.data(), ws.data());
      T order = q;
      task.edit(QST_SS_PARAM_QUANTILE_ORDERS, &order);
      task.edit(QST_SS_PARAM_QUANTILES, out.data());
      ASSERT_EQ(Order<T>::wmedian(task, 0, 0, nullptr), 0);
    }
    for (int64_t v = 0; v < p; ++v)
      EXPECT_EQ(bits(padded[v]), bits(plain[v])) << "set " << set << ", variable " << v << ", " << n << " pairs and "
                                                 << zeros << " of weight 0, q " << q;
  }
}

TEST(WeightedMedian, ZeroWeightsTakeNoPart) {
  zero_weights<double>();
  zero_weights<float>();
}

// The walk is made for weights of 0 and above; negative ones go into the
// sums with their sign, so negating every weight, which no basic estimate
// notices, moves the weighted median (docs/stats.md states these cases).
TEST(WeightedMedian, NegatedWeightsAreTakenWithTheirSign) {
  struct Row {
    std::vector<double> w;
    double want;
  } rows[] = {{{1, 1, 1}, 2}, {{-1, -1, -1}, 1}};
  for (const Row &r : rows) {
    EXPECT_EQ(weighted_quantile_of<double>({1, 2, 3}, r.w, 0.5), r.want) << r.w[0];
    EXPECT_EQ(weighted_quantile_of<float>({1, 2, 3}, {(float)r.w[0], (float)r.w[1], (float)r.w[2]}, 0.5f),
              (float)r.want)
        << r.w[0];
  }
}

// Orders 0 and 1 (and beyond them) give the smallest and the largest value
// of positive weight, however the running sums round against the total:
// the case that gave 91.999999999999972 for 92, a largest value of weight 0
// or below, and random sets of 1 to 60 values with weights from 0.1 to 1.1
// (some 0) in both precisions.
template <class T>
void ends_of_the_walk() {
  struct Row {
    std::vector<T> x, w;
  } rows[] = {
      {{25, 26, 2, 87, 39, 92}, {(T)0.5, (T)0.6, (T)0.4, (T)0.8, (T)0.6, (T)0.1}},
      {{1, 5, 3, 100}, {(T)0.3, (T)0.7, (T)0.1, 0}},
      {{1, 5, 3, 100, -4}, {(T)0.3, (T)0.7, (T)0.1, -1, -2}},
  };
  std::vector<Row> sets(std::begin(rows), std::end(rows));
  Random rnd(14);
  for (int set = 0; set < 200; ++set) {
    const int64_t n = 1 + (int64_t)(rnd.next() % 60);
    Row r;
    for (int64_t i = 0; i < n; ++i) {
      r.x.push_back((T)(100 * rnd.normal()));
      r.w.push_back(i > 0 && rnd.next() % 5 == 0 ? (T)0 : (T)(0.1 + rnd.uniform()));
    }
    sets.push_back(r);
  }
  for (const Row &r : sets) {
    T least = std::numeric_limits<T>::infinity(), largest = -least;
    for (size_t i = 0; i < r.x.size(); ++i)
      if (r.w[i] > 0) least = std::min(least, r.x[i]), largest = std::max(largest, r.x[i]);
    for (T q : {(T)0, (T)-0.5}) EXPECT_EQ(weighted_quantile_of(r.x, r.w, q), least) << r.x.size() << " values, q " << q;
    for (T q : {(T)1, (T)1.5}) EXPECT_EQ(weighted_quantile_of(r.x, r.w, q), largest) << r.x.size() << " values, q " << q;
  }
}

TEST(WeightedMedian, OrdersZeroAndOneGiveTheEndsOfPositiveWeight) {
  ends_of_the_walk<double>();
  ends_of_the_walk<float>();
}

// ----------------------------------------------------------------- deviations

template <class T>
void absolute_deviations() {
  const int64_t p = 3, n = 1000;
  std::vector<T> x = random_values<T>(p * n, 11), w(n);
  Random rnd(12);
  for (auto &v : w) v = (T)(rnd.uniform() + 0.5);
  const Values np = numpy_order(x, p, n, {}, w);
  std::vector<T> byObs(p * n);
  for (int64_t v = 0; v < p; ++v)
    for (int64_t i = 0; i < n; ++i) byObs[i * p + v] = x[v * n + i];
  const double tol = std::is_same_v<T, float> ? 2e-5 : 1e-12;
  const int32_t mask[3] = {1, 0, 1};
  for (bool byVar : {true, false})
    for (bool useWeights : {false, true}) {
      std::vector<T> med(p, (T)-1), mean(p, (T)-1);
      Task<T> task(p, n, byVar ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION,
                   byVar ? x.data() : byObs.data(), useWeights ? w.data() : nullptr, mask);
      task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, med.data());
      task.edit(QST_SS_PARAM_MEAN_ABS_DEVIATION, mean.data());
      ASSERT_EQ(Order<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION | QST_SS_EST_MEAN_ABS_DEVIATION,
                              QST_SS_ALG_DIRECT, host()),
                0);
      for (int64_t v : {0, 2}) {
        const double m = np.at("mad")[v][0], a = np.at(useWeights ? "wmeanad" : "meanad")[v][0];
        EXPECT_NEAR(med[v], m, tol * m) << v;
        EXPECT_NEAR(mean[v], a, tol * a) << v;
      }
      EXPECT_EQ(med[1], (T)-1);
      EXPECT_EQ(mean[1], (T)-1);
    }
  // Given mean; the worked example 1, 2, 3, 4; n = 1.
  {
    T data[4] = {1, 2, 3, 4}, given = 0, med = -1, mean = -1;
    Task<T> task(1, 4, QST_SS_LAYOUT_BY_OBSERVATION, data);
    task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, &med);
    task.edit(QST_SS_PARAM_MEAN_ABS_DEVIATION, &mean);
    ASSERT_EQ(Order<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION | QST_SS_EST_MEAN_ABS_DEVIATION, 1, host()), 0);
    EXPECT_EQ(med, 1);
    EXPECT_EQ(mean, 1);
    task.edit(QST_SS_PARAM_MEAN, &given);
    ASSERT_EQ(Order<T>::mad(task, QST_SS_EST_MEAN_ABS_DEVIATION, 0x101, host()), 0);
    EXPECT_EQ(mean, (T)2.5);
    task.set_n(1);
    ASSERT_EQ(Order<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION | QST_SS_EST_MEAN_ABS_DEVIATION, 1, host()), 0);
    EXPECT_EQ(med, 0);
    EXPECT_EQ(mean, 0);
  }
}

TEST(AbsoluteDeviation, AgainstScipyAndNumpy) {
  absolute_deviations<double>();
  absolute_deviations<float>();
}

template <class T>
void deviation_validation() {
  T data[4] = {1, 2, 3, 4}, out = -1;
  const uint64_t both = QST_SS_EST_MEDIAN_ABS_DEVIATION | QST_SS_EST_MEAN_ABS_DEVIATION;
  struct Row {
    const char *what;
    int64_t p, n, layout;
    bool median, mean, meanGiven;
    uint64_t est;
    int64_t method;
    int32_t status;
  } rows[] = {
      {"dimension", 0, 4, QST_SS_LAYOUT_BY_VARIABLE, true, true, false, both, 1, QST_SS_ERR_DIMENSION},
      {"observations", 1, 0, QST_SS_LAYOUT_BY_VARIABLE, true, true, false, both, 1, QST_SS_ERR_NOBS},
      {"layout with other bits", 1, 4, QST_SS_LAYOUT_BY_VARIABLE | 1, true, true, false, both, 1, QST_SS_ERR_LAYOUT},
      {"no median output", 1, 4, QST_SS_LAYOUT_BY_VARIABLE, false, true, false, both, 1, QST_SS_ERR_NULL_MEDIAN_ABS_DEVIATION},
      {"median method", 1, 4, QST_SS_LAYOUT_BY_VARIABLE, true, true, false, both, 0x100, QST_SS_ERR_UNSUPPORTED},
      {"no mean output", 1, 4, QST_SS_LAYOUT_BY_VARIABLE, true, false, false, both, 1, QST_SS_ERR_NULL_MEAN_ABS_DEVIATION},
      {"mean method", 1, 4, QST_SS_LAYOUT_BY_VARIABLE, false, true, false, QST_SS_EST_MEAN_ABS_DEVIATION, 2, QST_SS_ERR_UNSUPPORTED},
      {"no given mean", 1, 4, QST_SS_LAYOUT_BY_VARIABLE, false, true, false, QST_SS_EST_MEAN_ABS_DEVIATION, 0x100, QST_SS_ERR_NULL_MEAN},
      {"nothing requested", 1, 4, QST_SS_LAYOUT_BY_VARIABLE, false, false, false, 0, 0, 0},
  };
  for (const auto &r : rows) {
    T med = -1;
    out = -1;
    Task<T> task(1, 4, QST_SS_LAYOUT_BY_VARIABLE, data);
    task.edit_int(QST_SS_PARAM_DATA_LAYOUT, r.layout);
    if (r.median) task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, &med);
    if (r.mean) task.edit(QST_SS_PARAM_MEAN_ABS_DEVIATION, &out);
    task.set_p(r.p);
    task.set_n(r.n);
    EXPECT_EQ(Order<T>::mad(task, r.est, r.method, host()), r.status) << r.what;
    EXPECT_EQ(out, (T)-1) << r.what;
  }
}

TEST(AbsoluteDeviation, ValidationOrder) {
  deviation_validation<double>();
  deviation_validation<float>();
}

// ------------------------------------------------ ends of the range, scales

// The median absolute deviations of p variables, then their mean absolute
// deviations (weighted when w is not empty).
template <class T>
std::vector<T> deviations_of(const std::vector<T> &byVar, std::vector<T> w, int64_t p, int64_t n, bool byVariable) {
  std::vector<T> x = in_layout(byVar, p, n, byVariable), out(2 * p, (T)-1);
  Task<T> task(p, n, byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION, x.data(),
               w.empty() ? nullptr : w.data());
  task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, out.data());
  task.edit(QST_SS_PARAM_MEAN_ABS_DEVIATION, out.data() + p);
  EXPECT_EQ(Order<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION | QST_SS_EST_MEAN_ABS_DEVIATION,
                          QST_SS_ALG_DIRECT, host()),
            0);
  return out;
}

// The weighted quantiles of p variables at q.
template <class T>
std::vector<T> weighted_quantiles_of(const std::vector<T> &byVar, std::vector<T> w, int64_t p, int64_t n,
                                     bool byVariable, T q) {
  std::vector<T> x = in_layout(byVar, p, n, byVariable), out(p, (T)-1);
  Task<T> task(p, n, byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION, x.data(), w.data());
  task.edit(QST_SS_PARAM_QUANTILE_ORDERS, &q);
  task.edit(QST_SS_PARAM_QUANTILES, out.data());
  EXPECT_EQ(Order<T>::wmedian(task, 0, 0, nullptr), 0);
  return out;
}

// The weighted mean absolute deviation of x about its exact weighted mean
// (about `given` when there is one), in MPFR at 4400 bits, which hold every
// weighted sum of these data exactly; observations of weight zero left out.
template <class T>
long double exact_mean_deviation(const std::vector<T> &x, const std::vector<T> &w, const T *given) {
  struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, 4400), mpfr_set_zero(v, 1); }
    ~Big() { mpfr_clear(v); }
  } S, W, m, A, t;
  auto weight = [&](size_t i) { return w.empty() ? 1.0 : (double)w[i]; };
  for (size_t i = 0; i < x.size(); ++i) {
    if (weight(i) == 0) continue;
    mpfr_set_d(t.v, (double)x[i], MPFR_RNDN);
    mpfr_mul_d(t.v, t.v, weight(i), MPFR_RNDN);
    mpfr_add(S.v, S.v, t.v, MPFR_RNDN);
    mpfr_add_d(W.v, W.v, weight(i), MPFR_RNDN);
  }
  if (given)
    mpfr_set_d(m.v, (double)*given, MPFR_RNDN);
  else
    mpfr_div(m.v, S.v, W.v, MPFR_RNDN);
  for (size_t i = 0; i < x.size(); ++i) {
    if (weight(i) == 0) continue;
    mpfr_set_d(t.v, (double)x[i], MPFR_RNDN);
    mpfr_sub(t.v, t.v, m.v, MPFR_RNDN);
    mpfr_abs(t.v, t.v, MPFR_RNDN);
    mpfr_mul_d(t.v, t.v, weight(i), MPFR_RNDN);
    mpfr_add(A.v, A.v, t.v, MPFR_RNDN);
  }
  mpfr_div(A.v, A.v, W.v, MPFR_RNDN);
  return mpfr_get_ld(A.v, MPFR_RNDN);
}

// The mean absolute deviation is taken about the exact weighted mean, not
// that mean rounded to the element type, which keeps only what the rounding
// leaves of a small spread far from zero: within 2 units in the last place
// of the exact value, in both layouts, for data far from zero, weights that
// move the centre by less than a unit of it, and a dominant weight; exact
// or correctly rounded where the rows say 0 or 1/2 units.  A centre the
// caller gives is taken as given.
template <class T>
void deviation_about_the_exact_mean() {
  const bool single = std::is_same_v<T, float>;
  const T a = single ? (T)1e7 : (T)1e16, b = a + (single ? 1 : 2);  // b one unit above a
  struct Row {
    std::string what;
    std::vector<T> x, w;
    bool given;
    double units;
  };
  std::vector<Row> rows = {
      {"three readings and one a unit above", {a, a, a, b}, {}, false, 0},  // 0.375 units
      {"the same about the first reading, given", {a, a, a, b}, {}, true, 0},
      {"an outlier of weight 1e-20", {a, a, b + 1000 * (b - a), a}, {1, 1, (T)1e-20, 1}, false, 2},
      {"{3, 0} weighing {1, 3e4}", {3, 0}, {1, (T)3e4}, false, 2},
      {"{3, 0} weighing {1, 9999}", {3, 0}, {1, 9999}, false, 2},
      {"constant readings, weighted", std::vector<T>(5, (T)0.1), {1, 2, 3, 4, 5}, false, 0},
      {"{1, 2, 4}: 10/9, rounded once", {1, 2, 4}, {}, false, 0.5},
  };
  Random rnd(85);
  for (double centre : single ? std::vector<double>{3e4, 1e6} : std::vector<double>{1e12, 1e15})
    for (bool weighted : {false, true})
      for (int set = 0; set < 4; ++set) {
        std::ostringstream what;
        what << "1000 readings of unit spread near " << centre << (weighted ? ", weighted" : "");
        Row r{what.str(), {}, {}, false, 2};
        for (int i = 0; i < 1000; ++i) {
          r.x.push_back((T)(centre + rnd.uniform()));
          if (weighted) r.w.push_back((T)(0.5 + rnd.uniform()));
        }
        rows.push_back(r);
      }
  for (const Row &r : rows) {
    const int64_t n = (int64_t)r.x.size();
    const long double want = exact_mean_deviation(r.x, r.w, r.given ? &r.x[0] : nullptr);
    const long double unit =
        want == 0 ? 0 : std::ldexp(1.0L, std::ilogb((T)want) - std::numeric_limits<T>::digits + 1);
    std::vector<T> twice(r.x), centres = {r.x[0], -r.x[0]};  // the data and their negatives, two variables
    for (T v : r.x) twice.push_back(-v);
    for (bool byVariable : {true, false}) {
      std::vector<T> data = in_layout(twice, 2, n, byVariable), out(2, (T)-1);
      Task<T> task(2, n, byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION, data.data(),
                   r.w.empty() ? nullptr : r.w.data());
      task.edit(QST_SS_PARAM_MEAN_ABS_DEVIATION, out.data());
      task.edit(QST_SS_PARAM_MEAN, centres.data());
      ASSERT_EQ(Order<T>::mad(task, QST_SS_EST_MEAN_ABS_DEVIATION,
                              r.given ? QST_SS_ALG_DIRECT_GIVEN_MEAN : QST_SS_ALG_DIRECT, host()),
                0);
      for (int v = 0; v < 2; ++v)
        EXPECT_LE(std::fabs(out[v] - want), r.units * unit)
            << r.what << (byVariable ? ", by variable" : ", by observation") << ", variable " << v << ": " << out[v]
            << " against " << (double)want;
    }
  }
}

TEST(AbsoluteDeviation, MeanAboutTheExactWeightedMean) {
  deviation_about_the_exact_mean<double>();
  deviation_about_the_exact_mean<float>();
}

// Copies moved far from zero beside their spread, x + c as stored in the
// precision (float 1e3 to 1e6, double 1e6 to 1e12), against the exact
// results of those stored values: the quantiles (by selection and from the
// order statistics) around the exact position, the median absolute
// deviation within a unit in the last place of the exact median of the
// deviations from the exact median (long double holds both), and the
// weighted quantile within 4 units in the last place of c of the rule in
// long double (float: within the gap that the float running sums may
// move it across, as for data near zero).
template <class T>
void translated_copies() {
  const bool single = std::is_same_v<T, float>;
  const std::vector<double> offsets = single ? std::vector<double>{1e3, -3e4, 1e6} : std::vector<double>{1e6, -1e9, 1e12};
  const int64_t n = 201;
  Random rnd(86);
  std::vector<double> base(n), w(n);
  for (int64_t i = 0; i < n; ++i) base[i] = rnd.normal(), w[i] = 0.5 + rnd.uniform();
  std::vector<T> orders;
  for (int k = 0; k < 24; ++k) orders.push_back((T)rnd.uniform());
  for (double c : offsets) {
    std::vector<T> x(n), ws(w.begin(), w.end());
    for (int64_t i = 0; i < n; ++i) x[i] = (T)(base[i] + c);
    const std::string what = "moved by " + std::to_string(c);
    expect_around_exact_position(x, orders, what);
    // The median absolute deviation.
    std::vector<long double> sorted(x.begin(), x.end());
    std::sort(sorted.begin(), sorted.end());
    const long double med = sorted[n / 2];
    for (long double &v : sorted) v = std::fabs(v - med);
    std::sort(sorted.begin(), sorted.end());
    const long double mad = sorted[n / 2];
    T got = -1;
    {
      Task<T> task(1, n, QST_SS_LAYOUT_BY_VARIABLE, x.data());
      task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, &got);
      ASSERT_EQ(Order<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, host()), 0);
    }
    const long double unit = std::ldexp(1.0L, std::ilogb((T)mad) - std::numeric_limits<T>::digits + 1);
    EXPECT_LE(std::fabs((long double)got - mad), unit) << what << ": median absolute deviation " << got;
    // The weighted quantile.
    std::vector<std::pair<long double, long double>> xw;
    for (int64_t i = 0; i < n; ++i) xw.push_back({x[i], ws[i]});
    const long double cUnit = std::ldexp(1.0L, std::ilogb((T)c) - std::numeric_limits<T>::digits + 1);
    for (T q : orders) {
      const long double want = weighted_model(xw, q);
      EXPECT_LE(std::fabs((long double)weighted_quantile_of(x, ws, q) - want), 4 * cUnit + (single ? 0.2L : 0))
          << what << ": weighted quantile at " << q;
    }
  }
}

TEST(OrderStatistics, TranslatedCopiesAgainstExactValues) {
  translated_copies<double>();
  translated_copies<float>();
}

// Between finite values whose differences overflow (and, for the weighted
// quantile, under weights of any scale), each routine gives the value that
// exact arithmetic gives, as the type holds it: the quantiles (by selection
// and from the order statistics) within the rounding bound of the rule,
// the absolute deviations and the weighted quantile within 4 units in the
// last place of the largest magnitude in the data, against long double
// models (exact here: long double holds every sum and difference of these
// data).  Rows that once gave an infinity, a NaN or a value of the wrong
// sign.
template <class T>
void differences_beyond_the_range() {
  const T M = std::numeric_limits<T>::max(), tiny = std::numeric_limits<T>::denorm_min();
  const bool single = std::is_same_v<T, float>;
  const std::vector<T> orders = {(T)0.5, (T)0.25, (T)0.75, (T)0.1, (T)0.9, (T)0.001, (T)0.999};
  for (const std::vector<T> &x : std::vector<std::vector<T>>{
           {-M, M}, {-M, M / 2}, {M, -M, M}, {-M, -M / 2, M / 4, M}, {M / 3, -M, (T)0.6 * M, -M / 5, -M}})
    expect_around_exact_position(x, orders, std::to_string(x.size()) + " values from -max to max");
  {
    const std::vector<T> x = {-M, M};
    for (bool sorted : {false, true}) EXPECT_EQ(bits(quantiles_of(x, 1, 2, true, {(T)0.5}, sorted)[0]), bits((T)0));
  }
  const long double u = std::numeric_limits<T>::epsilon();
  // Median absolute deviation: the median by the rule, deviations from it
  // and their median; mean absolute deviation about the weighted mean.
  const auto median = [](std::vector<long double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  };
  struct Deviation {
    std::vector<T> x, w;
  } deviationRows[] = {
      {{-M, M}, {}},          // median 0, deviations max
      {{-M, M, M}, {}},       // mean max/3, deviations 4/3 max: (8/9) max
      {{-M, -M / 2, M}, {}},  // median -max/2: deviations max/2, 0, 3/2 max
      {{-M, M}, {1, 3}},      // weighted mean max/2: (3/4) max
      {{M, -M, (T)0.25 * M, -M}, {2, 1, 1, 4}},
  };
  for (const Deviation &r : deviationRows) {
    const int64_t n = (int64_t)r.x.size();
    std::vector<long double> x(r.x.begin(), r.x.end()), w(n, 1), d(n);
    if (!r.w.empty()) w.assign(r.w.begin(), r.w.end());
    const long double c = median(x);
    for (int64_t i = 0; i < n; ++i) d[i] = std::fabs(x[i] - c);
    const long double mad = median(d);
    long double W = 0, S = 0, A = 0;
    for (int64_t i = 0; i < n; ++i) W += w[i], S += w[i] * x[i];
    const long double mean = S / W;
    for (int64_t i = 0; i < n; ++i) A += w[i] * std::fabs(x[i] - mean);
    const std::vector<T> got = deviations_of(r.x, r.w, 1, n, true);
    const long double tol = 4 * u * M;
    EXPECT_NEAR((long double)got[0], mad, tol) << n << " values: median absolute deviation";
    EXPECT_NEAR((long double)got[1], A / W, tol) << n << " values: mean absolute deviation";
  }
  // Weighted quantiles, against the cumulative-weight rule in long double.
  struct Weighted {
    std::vector<T> x, w;
    std::vector<T> q;
  } weightedRows[] = {
      {{-M, M}, {1, 3}, {(T)0.5, (T)0.3}},                              // -max/3 between -max and max
      {{-M, -M, (T)0.6 * M, M}, {2, 2, 4, 1}, {(T)0.5}},                // -0.8 max
      {{(T)0.75 * M, M}, {1, 1}, {(T)0.5}},                             // the mean of the two: 0.875 max
      {{-(T)0.75 * M, -M, M / 2, M}, {1, 1, 1, 1}, {(T)0.25, (T)0.75}},  // means of neighbours
      {{1, 2, 3}, {M / 2, M / 2, M / 2}, {(T)0.25, (T)0.75, (T)0.9}},    // total weight beyond max
      {{1, 2, 3}, {(T)1e38, (T)1e38, (T)1e38}, {(T)0.25, (T)0.75, (T)0.9}},
      {{1, 2, 3}, {tiny, tiny, 5 * tiny}, {(T)0.5, (T)0.75}},  // the subnormal (1, 1, 5): 2.3, 2.65
  };
  for (const Weighted &r : weightedRows)
    for (T q : r.q) {
      const int64_t n = (int64_t)r.x.size();
      std::vector<std::pair<long double, long double>> xw;
      long double largest = 0;
      for (int64_t i = 0; i < n; ++i) {
        xw.push_back({r.x[i], r.w[i]});
        largest = std::max(largest, (long double)std::fabs(r.x[i]));
      }
      const long double want = weighted_model(xw, q);
      const T got = weighted_quantiles_of(r.x, r.w, 1, n, true, q)[0];
      EXPECT_NEAR((long double)got, want, 4 * u * largest) << n << " values, weights " << (double)r.w[0] << ", q " << q;
    }
  // The issue's own weights in double: every weight 1e308.
  if (!single) {
    const std::vector<T> x = {1, 2, 3}, big(3, (T)1e308), unit(3, 1);
    for (T q : {(T)0.25, (T)0.75, (T)0.9})
      EXPECT_EQ(weighted_quantiles_of(x, big, 1, 3, true, q)[0], weighted_quantiles_of(x, unit, 1, 3, true, q)[0]);
  }
}

TEST(OrderStatistics, DifferencesBeyondTheRangeAndWeightsOfAnyScale) {
  differences_beyond_the_range<double>();
  differences_beyond_the_range<float>();
}

// Data times 2^k and weights times 2^j, across the exponent range, give the
// results of the unscaled data times 2^k: quantiles (by selection and from
// the order statistics), both absolute deviations and the weighted
// quantiles, in both layouts.  The data's magnitudes lie in [2^-8, 2), so
// that times 2^k they stay normal, and the weights carry 5 significant
// bits, so that times 2^j down to the subnormal ones they stay exact.  The
// scales run from where the interpolations' products would leave the
// normal range to where the data reach the largest finite values and their
// differences overflow.
template <class T>
void scaled_copies() {
  const bool single = std::is_same_v<T, float>;
  const std::vector<int> dataScales = single ? std::vector<int>{-90, -60, -17, -16, -1, 1, 16, 17, 60, 100, 126, 127}
                                             : std::vector<int>{-940, -700, -300, -257, -256, -1, 1, 255, 256,
                                                                300, 700, 1000, 1022, 1023};
  const std::vector<int> weightScales = single ? std::vector<int>{-145, -126, -100, -33, -17, -1, 0, 16, 17, 60, 125}
                                               : std::vector<int>{-1070, -1060, -1022, -600, -257, -1, 0, 256,
                                                                  257, 600, 1000, 1021};
  const std::vector<T> orders = {0, (T)0.1, (T)0.25, (T)0.5, (T)0.731, (T)0.9, 1, (T)0.013};
  const std::vector<T> weightedOrders = {(T)0.5, (T)0.3, (T)0.85};
  const int64_t p = 2, m = (int64_t)orders.size();
  Random rnd(84);
  for (int64_t n : {37, 40}) {
    std::vector<T> x(p * n), w(n);
    for (T &v : x) v = (T)(std::ldexp(1 + rnd.uniform(), -(int)(rnd.next() % 9)) * (rnd.next() % 2 ? -1 : 1));
    for (T &v : w) v = (T)(1 + (double)(rnd.next() % 16) / 16);
    w[3] = 0;
    for (bool byVariable : {true, false}) {
      const std::string layout = byVariable ? ", by variable" : ", by observation";
      std::vector<T> baseQ[2], baseDev = deviations_of(x, {}, p, n, byVariable);
      for (bool sorted : {false, true}) baseQ[sorted] = quantiles_of(x, p, n, byVariable, orders, sorted);
      std::vector<T> baseWeighted[3];
      for (int i = 0; i < 3; ++i) baseWeighted[i] = weighted_quantiles_of(x, w, p, n, byVariable, weightedOrders[i]);
      const std::vector<T> baseWeightedDev = deviations_of(x, w, p, n, byVariable);
      for (int k : dataScales) {
        std::vector<T> xs(x);
        for (T &v : xs) v = std::ldexp(v, k);
        const std::string at = std::to_string(n) + " values times 2^" + std::to_string(k) + layout;
        for (bool sorted : {false, true}) {
          const std::vector<T> q = quantiles_of(xs, p, n, byVariable, orders, sorted);
          for (int64_t i = 0; i < p * m; ++i)
            expect_scaled(q[i], baseQ[sorted][i], k, "quantile " + std::to_string(i) + ", " + at);
        }
        const std::vector<T> dev = deviations_of(xs, {}, p, n, byVariable);
        for (int64_t i = 0; i < 2 * p; ++i)
          expect_scaled(dev[i], baseDev[i], k, "deviation " + std::to_string(i) + ", " + at);
        for (int j : weightScales) {
          std::vector<T> ws(w);
          for (T &v : ws) v = std::ldexp(v, j);
          const std::string weighted = at + ", weights times 2^" + std::to_string(j);
          for (int i = 0; i < 3; ++i) {
            const std::vector<T> got = weighted_quantiles_of(xs, ws, p, n, byVariable, weightedOrders[i]);
            for (int64_t v = 0; v < p; ++v)
              expect_scaled(got[v], baseWeighted[i][v], k, "weighted quantile " + std::to_string(i) + ", " + weighted);
          }
          const std::vector<T> got = deviations_of(xs, ws, p, n, byVariable);
          for (int64_t v = 0; v < p; ++v)
            expect_scaled(got[p + v], baseWeightedDev[p + v], k, "weighted mean deviation, " + weighted);
        }
      }
    }
  }
}

TEST(OrderStatistics, ScaledCopiesGiveScaledResults) {
  scaled_copies<double>();
  scaled_copies<float>();
}

// Zeros of both signs among other values: the sorts, plain and strided,
// put -0 before +0 as the radix sort does (the IEEE total order), for every
// n from 2 to 300 and for longer arrays up to 5,000; the selection gives
// the zero of the rank asked for; and the quantiles of the same data by
// selection and from the order statistics (sorted in place by observation,
// with the strided quicksort) have the same bits.
template <class T>
void signed_zeros() {
  Random rnd(60);
  std::vector<int64_t> sizes;
  for (int64_t n = 2; n <= 300; ++n) sizes.push_back(n);
  for (int64_t n = 301; n <= 5000; n += 211) sizes.push_back(n);
  sizes.push_back(5000);
  for (int64_t n : sizes) {
    std::vector<T> x(n);
    const uint64_t zeros = 1 + rnd.next() % 4;  // in quarters
    for (T &v : x) v = rnd.next() % 4 < zeros ? (rnd.next() % 2 ? -(T)0 : (T)0) : (T)(rnd.uniform() * 8 - 4);
    std::vector<T> expect = x;
    std::stable_sort(expect.begin(), expect.end(), total_less<T>);
    const std::string what = std::to_string(n) + " values";
    std::vector<T> a = x;
    ASSERT_EQ(Routines<T>::qsort(n, a.data()), 0);
    std::vector<T> s(2 * n, (T)9);
    for (int64_t i = 0; i < n; ++i) s[2 * i] = x[i];
    ASSERT_EQ(Routines<T>::qsortStep(n, s.data(), 2), 0);
    for (int64_t i = 0; i < n; ++i) {
      ASSERT_EQ(bits(a[i]), bits(expect[i])) << what << ", position " << i;
      ASSERT_EQ(bits(s[2 * i]), bits(expect[i])) << what << ", strided, position " << i;
    }
    const auto firstZero = std::find(expect.begin(), expect.end(), (T)0) - expect.begin();
    const auto lastZero = expect.rend() - std::find(expect.rbegin(), expect.rend(), (T)0) - 1;
    for (int64_t k : {int64_t(0), n - 1, (int64_t)firstZero, (int64_t)lastZero, (int64_t)(rnd.next() % n)}) {
      if (k < 0 || k >= n) continue;
      std::vector<T> b = x;
      EXPECT_EQ(bits(Routines<T>::select(n, b.data(), k)), bits(expect[k])) << what << ", rank " << k;
      EXPECT_EQ(bits(b[k]), bits(expect[k])) << what << ", rank " << k;
    }
    if (n > 400) continue;
    const std::vector<T> data = {x.begin(), x.end()};
    std::vector<T> twice(2 * n);  // two variables, by variable: x and -x
    for (int64_t i = 0; i < n; ++i) twice[i] = x[i], twice[n + i] = -x[i];
    std::vector<T> orders;
    for (int i = 0; i <= 20; ++i) orders.push_back((T)(i / 20.0));
    for (int i = 0; i < 20; ++i) orders.push_back((T)rnd.uniform());
    const std::vector<T> selected = quantiles_of(twice, 2, n, false, orders, false);
    const std::vector<T> sorted = quantiles_of(twice, 2, n, false, orders, true);
    for (size_t i = 0; i < selected.size(); ++i)
      EXPECT_EQ(bits(selected[i]), bits(sorted[i])) << what << ", quantile " << i;
  }
}

TEST(ServiceSorts, NegativeZerosBeforePositiveOnes) {
  signed_zeros<double>();
  signed_zeros<float>();
}

// ------------------------------------------------------------- NaN in the data

// A quiet NaN of either sign with a payload.
template <class T>
T quiet_nan(uint64_t payload, bool negative) {
  using Bits = typename Order<T>::Bits;
  constexpr int shift = sizeof(T) == 8 ? 51 : 22;
  Bits b = bits(std::numeric_limits<T>::infinity()) | (Bits(1) << shift) | (Bits)payload;
  if (negative) b |= Bits(1) << (sizeof(T) * 8 - 1);
  T x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

// Twenty observations of five variables: one NaN (0), none (1), four NaNs of
// both signs and several payloads (2), NaNs first and last (3), nothing but
// NaNs (4).  The numbers are distinct and no zero, so that every sort gives
// one bit pattern per position.
template <class T>
struct NanData {
  static constexpr int64_t p = 5, n = 20;
  std::vector<T> byVar, byObs, w;
  std::vector<T> orders = {0, (T)0.25, (T)0.5, (T)0.9, 1};
  NanData() : byVar(p * n), byObs(p * n), w(n) {
    Random r(31);
    for (auto &x : byVar) x = (T)((r.uniform() - 0.45) * 20);
    for (auto &x : w) x = (T)(0.5 + r.uniform());
    byVar[0 * n + 3] = quiet_nan<T>(0, false);
    byVar[2 * n + 1] = quiet_nan<T>(0, true);
    byVar[2 * n + 7] = quiet_nan<T>(0x123, false);
    byVar[2 * n + 12] = quiet_nan<T>(0x2bc, true);
    byVar[2 * n + 13] = quiet_nan<T>(0, false);
    byVar[3 * n + 0] = quiet_nan<T>(0x51, true);
    byVar[3 * n + n - 1] = quiet_nan<T>(0, true);
    for (int64_t i = 0; i < n; ++i) byVar[4 * n + i] = quiet_nan<T>(i, i % 2);
    for (int64_t v = 0; v < p; ++v)
      for (int64_t i = 0; i < n; ++i) byObs[i * p + v] = byVar[v * n + i];
  }
  std::vector<T> column(int64_t v) const { return {byVar.begin() + v * n, byVar.begin() + (v + 1) * n}; }
  // The rule's order: the numbers ascending, then the NaNs in input order.
  std::vector<T> sorted(int64_t v) const {
    std::vector<T> c = column(v);
    std::sort(c.begin(), std::stable_partition(c.begin(), c.end(), [](T x) { return !std::isnan(x); }));
    return c;
  }
  bool has_nan(int64_t v) const {
    const std::vector<T> c = column(v);
    return std::any_of(c.begin(), c.end(), [](T x) { return std::isnan(x); });
  }
};

// A routine's result for every variable (its sorted values or its
// estimates) with the data in one layout on some number of threads.
template <class T>
using NanRun = std::function<std::vector<std::vector<T>>(const NanData<T> &, bool byVar)>;

// Every routine that sorts or selects, on data with NaNs: the sorting ones
// put each variable's NaNs last in input order, the selecting ones give NaN
// for each variable with a NaN; the NaN-free variable gets NumPy's (or the
// model's) answer.  Both layouts, one thread and three, and each routine's
// bits the same in all of them.
template <class T>
void nan_rule() {
  const NanData<T> d;
  const int64_t p = d.p, n = d.n, m = (int64_t)d.orders.size();
  const Values np = numpy_order(d.byVar, p, n, d.orders);
  ASSERT_EQ(np.at("quantile").size(), (size_t)p);
  const uint64_t Q = QST_SS_EST_QUANTILES, OS = QST_SS_EST_ORDER_STATISTICS;
  const int64_t byVarCode = QST_SS_LAYOUT_BY_VARIABLE, byObsCode = QST_SS_LAYOUT_BY_OBSERVATION;
  auto data_of = [](const NanData<T> &x, bool byVar) { return byVar ? x.byVar.data() : x.byObs.data(); };
  // Per variable, from an output in rows of `len` or in the columns of an
  // n x p matrix.
  auto split = [&](const std::vector<T> &out, bool rows, int64_t len) {
    std::vector<std::vector<T>> r(p, std::vector<T>(len));
    for (int64_t v = 0; v < p; ++v)
      for (int64_t i = 0; i < len; ++i) r[v][i] = rows ? out[v * len + i] : out[i * p + v];
    return r;
  };
  auto sort_run = [&](bool outByVar, bool inPlace) -> NanRun<T> {
    return [=](const NanData<T> &x, bool byVar) {
      std::vector<T> data(byVar ? x.byVar : x.byObs), out(p * n, (T)-1);
      Task<T> task(p, n, byVar ? byVarCode : byObsCode, data.data());
      task.edit(QST_SS_PARAM_SORTED_DATA, inPlace ? data.data() : out.data());
      task.edit_int(QST_SS_PARAM_SORTED_DATA_LAYOUT, inPlace ? (byVar ? byVarCode : byObsCode) : outByVar ? byVarCode : byObsCode);
      EXPECT_EQ(Order<T>::sort(task, 0, QST_SS_ALG_SORT, host()), 0);
      return split(inPlace ? data : out, inPlace ? byVar : outByVar, n);
    };
  };
  auto quantile_run = [&](uint64_t est, bool osByVar, bool wantOrderStats) -> NanRun<T> {
    return [=](const NanData<T> &x, bool byVar) {
      std::vector<T> q(p * m, (T)-1), os(p * n, (T)-1), orders = x.orders;
      Task<T> task(p, n, byVar ? byVarCode : byObsCode, data_of(x, byVar));
      task.edit(QST_SS_PARAM_QUANTILES, q.data());
      task.edit(QST_SS_PARAM_QUANTILE_ORDERS, orders.data());
      task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, m);
      task.edit(QST_SS_PARAM_ORDER_STATISTICS, os.data());
      task.edit_int(QST_SS_PARAM_ORDER_STATISTICS_LAYOUT, osByVar ? byVarCode : byObsCode);
      EXPECT_EQ(Order<T>::quantiles(task, est, QST_SS_ALG_DIRECT, host()), 0);
      return wantOrderStats ? split(os, osByVar, n) : split(q, true, m);
    };
  };
  // The service sorts on each column: whole, strided inside the by-observation
  // matrix, and rank by rank through the selection.
  const NanRun<T> qsort = [=](const NanData<T> &x, bool) {
    std::vector<std::vector<T>> r(p);
    for (int64_t v = 0; v < p; ++v) {
      r[v] = x.column(v);
      EXPECT_EQ(Routines<T>::qsort(n, r[v].data()), 0);
    }
    return r;
  };
  const NanRun<T> qsortStep = [=](const NanData<T> &x, bool) {
    std::vector<T> a = x.byObs;
    for (int64_t v = 0; v < p; ++v) EXPECT_EQ(Routines<T>::qsortStep(n, a.data() + v, p), 0);
    return split(a, false, n);
  };
  const NanRun<T> select = [=](const NanData<T> &x, bool) {
    std::vector<std::vector<T>> r(p, std::vector<T>(n));
    for (int64_t v = 0; v < p; ++v)
      for (int64_t k = 0; k < n; ++k) {
        std::vector<T> c = x.column(v);
        r[v][k] = Routines<T>::select(n, c.data(), k);
      }
    return r;
  };
  const NanRun<T> mad = [=](const NanData<T> &x, bool byVar) {
    std::vector<T> med(p, (T)-1);
    Task<T> task(p, n, byVar ? byVarCode : byObsCode, data_of(x, byVar));
    task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, med.data());
    EXPECT_EQ(Order<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, host()), 0);
    return split(med, true, 1);
  };
  auto wmedian_run = [&](bool nanWeight) -> NanRun<T> {
    return [=](const NanData<T> &x, bool byVar) {
      std::vector<T> out(p, (T)-1), w = x.w;
      if (nanWeight) w[5] = quiet_nan<T>(0, false);
      T half = (T)0.5;
      Task<T> task(p, n, byVar ? byVarCode : byObsCode, data_of(x, byVar), w.data());
      task.edit(QST_SS_PARAM_QUANTILE_ORDERS, &half);
      task.edit(QST_SS_PARAM_QUANTILES, out.data());
      EXPECT_EQ(Order<T>::wmedian(task, 0, 0, host()), 0);
      return split(out, true, 1);
    };
  };
  // Two blocks of ten; the NaN of variable 0 comes in the first, so its
  // summary must remember it through the second.
  const NanRun<T> stream = [=](const NanData<T> &x, bool byVar) {
    std::vector<T> out(p * m, (T)-1), orders = x.orders, block(p * 10);
    T eps = (T)0.01;
    Task<T> task(p, 10, byVar ? byVarCode : byObsCode, block.data());
    task.edit_int(QST_SS_PARAM_N_STREAM_ORDERS, m);
    task.edit(QST_SS_PARAM_STREAM_ORDERS, orders.data());
    task.edit(QST_SS_PARAM_STREAM_QUANTILES, out.data());
    task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
    task.edit(QST_SS_PARAM_STREAM_PARAMS, &eps);
    for (int64_t first : {0, 10}) {
      for (int64_t v = 0; v < p; ++v)
        for (int64_t i = 0; i < 10; ++i) block[byVar ? v * 10 + i : i * p + v] = x.byVar[v * n + first + i];
      EXPECT_EQ(Order<T>::stream(task, 0, first ? QST_SS_ALG_STREAM_QUANTILES : QST_SS_ALG_STREAM_QUANTILES_UPDATE, host()), 0);
    }
    return split(out, true, m);
  };

  // What the NaN-free variable 1 must give, and within what (the float
  // weighted median moves with its float weight totals).
  const bool single = std::is_same_v<T, float>;
  auto numpy_row = [&](const char *name) { return [=, &np](int64_t v) { return np.at(name)[v]; }; };
  auto weighted = [&](int64_t) {
    std::vector<std::pair<long double, long double>> xw;
    for (int64_t i = 0; i < n; ++i) xw.push_back({d.byVar[n + i], d.w[i]});
    return std::vector<double>{(double)weighted_model(xw, 0.5)};
  };
  auto exact_ranks = [&](int64_t) {  // the k-th smallest, k = max(1, floor(N phi)), while in one block
    const std::vector<T> s = d.sorted(1);
    std::vector<double> r;
    for (T phi : d.orders) r.push_back(s[std::max<int64_t>(1, (int64_t)std::floor((T)n * phi)) - 1]);
    return r;
  };
  struct Row {
    const char *what;
    bool sorts;  // output: the sorted values (else estimates)
    NanRun<T> run;
    std::function<std::vector<double>(int64_t)> want;  // estimates of variable 1
    double tol = single ? 2e-6 : 1e-14;                // relative to |want| + 1
    bool allNaN = false;                               // every estimate NaN (a NaN weight)
  } rows[] = {
      {"sorted observations, output by variable", true, sort_run(true, false), {}},
      {"sorted observations, output by observation", true, sort_run(false, false), {}},
      {"sorted observations in place", true, sort_run(true, true), {}},
      {"order statistics by variable", true, quantile_run(OS, true, true), {}},
      {"order statistics by observation (strided quicksort)", true, quantile_run(Q | OS, false, true), {}},
      {"service quicksort", true, qsort, {}},
      {"service strided quicksort", true, qsortStep, {}},
      {"service selection, every rank", true, select, {}},
      {"quantiles by selection", false, quantile_run(Q, true, false), numpy_row("quantile")},
      {"quantiles from the order statistics", false, quantile_run(Q | OS, true, false), numpy_row("quantile")},
      {"quantiles from strided order statistics", false, quantile_run(Q | OS, false, false), numpy_row("quantile")},
      {"median absolute deviation", false, mad, numpy_row("mad")},
      {"weighted median", false, wmedian_run(false), weighted, single ? 1e-4 : 1e-12},
      {"weighted median, a NaN weight", false, wmedian_run(true), {}, 0, true},
      {"streaming quantiles in two blocks", false, stream, exact_ranks},
  };
  for (const Row &r : rows) {
    std::vector<std::vector<T>> first;
    for (int threads : {1, 3})
      for (bool byVar : {true, false}) {
        cvn_core_set_max_threads(threads);
        const std::vector<std::vector<T>> got = r.run(d, byVar);
        cvn_core_set_max_threads(0);
        const std::string where = std::string(r.what) + ", threads " + std::to_string(threads) + (byVar ? ", by variable" : ", by observation");
        ASSERT_EQ(got.size(), (size_t)p) << where;
        for (int64_t v = 0; v < p; ++v) {
          if (r.sorts) {
            const std::vector<T> want = d.sorted(v);
            for (int64_t i = 0; i < n; ++i) {
              ASSERT_EQ(bits(got[v][i]), bits(want[i])) << where << " variable " << v << " rank " << i;
              const double npv = np.at("sort")[v][i];  // NumPy: NaNs last as well
              ASSERT_TRUE(std::isnan(npv) ? std::isnan(got[v][i]) : got[v][i] == (T)npv) << where << " " << v << " " << i;
            }
            continue;
          }
          const bool nanExpected = r.allNaN || d.has_nan(v);
          const std::vector<double> want = nanExpected ? std::vector<double>() : r.want(v);
          for (size_t i = 0; i < got[v].size(); ++i) {
            if (nanExpected) {
              EXPECT_TRUE(std::isnan(got[v][i])) << where << " variable " << v << " estimate " << i << " " << got[v][i];
            } else {
              ASSERT_EQ(want.size(), got[v].size()) << where;
              EXPECT_NEAR(got[v][i], want[i], r.tol * (std::fabs(want[i]) + 1)) << where << " variable " << v << " estimate " << i;
            }
          }
        }
        if (first.empty()) {
          first = got;
          continue;
        }
        for (int64_t v = 0; v < p; ++v)
          for (size_t i = 0; i < got[v].size(); ++i) EXPECT_EQ(bits(got[v][i]), bits(first[v][i])) << where << " " << v << " " << i;
      }
  }
}

TEST(OrderStatistics, OneNaNRuleForEveryRoutineThatSortsOrSelects) {
  nan_rule<double>();
  nan_rule<float>();
}

// ------------------------------------------------------------ allocation failure

// Every allocation of every routine may fail: the routine reports -4000 (or
// a worker's code), writes nothing it should not and keeps no memory.
template <class T>
void allocation_failures() {
  const int64_t p = 3, n = 50;
  std::vector<T> x = random_values<T>(p * n, 13), w(n, (T)1), out(p * n), q(p * 2), med(p), mean(p);
  T orders[2] = {(T)0.3, (T)0.5};
  Task<T> task(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data(), w.data());
  task.edit(QST_SS_PARAM_SORTED_DATA, out.data());
  task.edit_int(QST_SS_PARAM_SORTED_DATA_LAYOUT, QST_SS_LAYOUT_BY_OBSERVATION);
  task.edit(QST_SS_PARAM_QUANTILES, q.data());
  task.edit(QST_SS_PARAM_QUANTILE_ORDERS, orders);
  task.edit_int(QST_SS_PARAM_N_QUANTILE_ORDERS, 2);
  task.edit(QST_SS_PARAM_ORDER_STATISTICS, out.data());
  task.edit_int(QST_SS_PARAM_ORDER_STATISTICS_LAYOUT, QST_SS_LAYOUT_BY_VARIABLE);
  task.edit(QST_SS_PARAM_MEDIAN_ABS_DEVIATION, med.data());
  task.edit(QST_SS_PARAM_MEAN_ABS_DEVIATION, mean.data());
  struct Call {
    const char *what;
    std::function<int32_t()> run;
  } calls[] = {
      {"sort", [&] { return Order<T>::sort(task, 0, QST_SS_ALG_SORT, host()); }},
      {"quantiles", [&] { return Order<T>::quantiles(task, QST_SS_EST_QUANTILES | QST_SS_EST_ORDER_STATISTICS, 1, host()); }},
      {"weighted median", [&] { return Order<T>::wmedian(task, 0, 0, host()); }},
      {"deviations", [&] { return Order<T>::mad(task, QST_SS_EST_MEDIAN_ABS_DEVIATION | QST_SS_EST_MEAN_ABS_DEVIATION, 1, host()); }},
  };
  for (const auto &c : calls) {
    const int64_t live = cvn_core_test_live_allocations();
    int failures = 0;
    for (int64_t k = 1;; ++k) {
      cvn_core_test_fail_allocation(k);
      const int32_t st = c.run();
      cvn_core_test_fail_allocation(0);
      EXPECT_EQ(cvn_core_test_live_allocations(), live) << c.what << " " << k;
      if (st == 0) break;
      EXPECT_EQ(st, QST_SS_ERR_NO_MEMORY) << c.what << " " << k;
      ++failures;
      ASSERT_LT(k, 50) << c.what;
    }
    EXPECT_GE(failures, 1) << c.what;
  }
}

TEST(OrderStatistics, AllocationFailureLeaksNothing) {
  allocation_failures<double>();
  allocation_failures<float>();
}

}  // namespace
}  // namespace cvn::test::stats
