// Streaming quantiles: validation, exact answers while the data fit one
// block, rank error against exact ranks (and against the bounds that
// docs/stats.md states), the tracked set, and the summary's life with its
// task.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "cvn_core.h"
#include "stats_test.h"
#include "support/page_text.h"

namespace cvn::test::stats {
namespace {

template <class T>
constexpr auto stream = std::is_same_v<T, double> ? _qstdSSStreamQuantiles : _qstsSSStreamQuantiles;

const CvnThreadServices *host() { return cvn_core_thread_services(); }
constexpr int64_t kBoth = QST_SS_ALG_STREAM_QUANTILES;
constexpr int64_t kUpdate = QST_SS_ALG_STREAM_QUANTILES_UPDATE;

// A task set up for streaming over `data` (p x n by variable).
template <class T>
struct Stream {
  std::vector<T> orders, out;
  T eps;
  Task<T> task;
  Stream(int64_t p, int64_t n, const T *data, std::vector<T> o, T e, const void *mask = nullptr)
      : orders(std::move(o)), out(p * orders.size(), (T)-99), eps(e),
        task(p, n, QST_SS_LAYOUT_BY_VARIABLE, data, nullptr, mask) {
    task.edit_int(QST_SS_PARAM_N_STREAM_ORDERS, (int64_t)orders.size());
    task.edit(QST_SS_PARAM_STREAM_ORDERS, orders.data());
    task.edit(QST_SS_PARAM_STREAM_QUANTILES, out.data());
    task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
    task.edit(QST_SS_PARAM_STREAM_PARAMS, &eps);
  }
  int32_t run(int64_t method = kBoth) { return stream<T>(task, 0, method, host()); }
};

template <class T>
void validation() {
  const T nan = std::numeric_limits<T>::quiet_NaN();
  T x[6] = {1, 2, 3, 4, 5, 6};
  struct Row {
    const char *what;
    std::function<void(Stream<T> &)> spoil;
    int64_t method;
    int32_t status;
  } rows[] = {
      {"negative count", [](Stream<T> &s) { s.task.set_n(-1); }, kBoth, QST_SS_ERR_NOBS},
      {"layout", [](Stream<T> &s) { s.task.edit_int(QST_SS_PARAM_DATA_LAYOUT, 0); }, kBoth, QST_SS_ERR_LAYOUT},
      {"NaN order", [nan](Stream<T> &s) { s.orders[1] = nan; }, kBoth, QST_SS_ERR_STREAM_ORDERS},
      {"order above 1", [](Stream<T> &s) { s.orders[0] = (T)1.5; }, kUpdate, QST_SS_ERR_STREAM_ORDERS},
      {"two parameters", [](Stream<T> &s) { s.task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 2); }, kBoth, QST_SS_ERR_STREAM_PARAM_COUNT},
      {"method before accuracy", [](Stream<T> &s) { s.eps = 0; }, QST_SS_ALG_DIRECT, QST_SS_ERR_UNSUPPORTED},
      {"zero accuracy", [](Stream<T> &s) { s.eps = 0; }, kBoth, QST_SS_ERR_STREAM_ACCURACY},
      {"accuracy above 1", [](Stream<T> &s) { s.eps = (T)1.01; }, kBoth, QST_SS_ERR_STREAM_ACCURACY},
      {"NaN accuracy", [nan](Stream<T> &s) { s.eps = nan; }, kBoth, QST_SS_ERR_STREAM_ACCURACY},
      {"no dimension", [](Stream<T> &s) { s.task.set_p(0); }, kBoth, QST_SS_ERR_DIMENSION},
  };
  for (const auto &r : rows) {
    Stream<T> s(1, 6, x, {(T)0.5, (T)0.25}, (T)0.1);
    r.spoil(s);
    const int64_t live = cvn_core_test_live_allocations();
    EXPECT_EQ(s.run(r.method), r.status) << r.what;
    EXPECT_EQ(s.out[0], (T)-99) << r.what;
    EXPECT_EQ(cvn_core_test_live_allocations(), live) << r.what;  // no summary made
  }
  // Missing pointers, in order: output, orders, order count, parameter
  // count, parameters.
  {
    T orders[1] = {(T)0.5}, out[1], eps = (T)0.1;
    Task<T> task(1, 6, QST_SS_LAYOUT_BY_VARIABLE, x);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_NULL_STREAM_QUANTILES);
    task.edit(QST_SS_PARAM_STREAM_QUANTILES, out);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_NULL_STREAM_ORDERS);
    task.edit(QST_SS_PARAM_STREAM_ORDERS, orders);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_STREAM_ORDERS);
    task.edit_int(QST_SS_PARAM_N_STREAM_ORDERS, 1);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_NULL_STREAM_PARAM_COUNT);
    task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), QST_SS_ERR_NULL_STREAM_PARAMS);
    task.edit(QST_SS_PARAM_STREAM_PARAMS, &eps);
    EXPECT_EQ(stream<T>(task, 0, kUpdate, host()), 0);
  }
}

TEST(StreamQuantiles, ValidationOrder) {
  validation<double>();
  validation<float>();
}

// Fewer observations than one block: exact ranks, k = max(1, floor(N phi)).
template <class T>
void exact_while_in_one_block() {
  T x[10] = {9, 3, 7, 1, 10, 4, 2, 8, 6, 5};
  Stream<T> s(1, 4, x, {(T)0.5, (T)0.25, 0, 1}, (T)0.01);
  ASSERT_EQ(s.run(kUpdate), 0);  // 9 3 7 1
  s.task.edit(QST_SS_PARAM_DATA, x + 4);
  s.task.set_n(6);
  ASSERT_EQ(s.run(), 0);
  EXPECT_EQ(s.out, (std::vector<T>{5, 2, 1, 10}));
}

TEST(StreamQuantiles, ExactWhileTheDataFitOneBlock) {
  exact_while_in_one_block<double>();
  exact_while_in_one_block<float>();
}

// Rank error against exact ranks, over pieces and levels, fed in uneven
// blocks, by observation, on many threads.
template <class T>
void rank_error(T eps, double allowed) {
  const int64_t p = 2, N = 60000;
  Random rnd(21);
  std::vector<T> all(p * N);
  for (auto &v : all) v = (T)std::floor(rnd.uniform() * 40000);  // with ties
  std::vector<T> orders;
  for (int k = 1; k < 20; ++k) orders.push_back((T)(k / 20.0));
  orders.push_back((T)0.001);
  orders.push_back((T)0.999);
  const int64_t m = (int64_t)orders.size();
  std::vector<T> out(p * m), eps1{eps};
  T e = eps;
  Task<T> task(p, 1, QST_SS_LAYOUT_BY_OBSERVATION, all.data());
  task.edit_int(QST_SS_PARAM_N_STREAM_ORDERS, m);
  task.edit(QST_SS_PARAM_STREAM_ORDERS, orders.data());
  task.edit(QST_SS_PARAM_STREAM_QUANTILES, out.data());
  task.edit_int(QST_SS_PARAM_N_STREAM_PARAMS, 1);
  task.edit(QST_SS_PARAM_STREAM_PARAMS, &e);
  int64_t at = 0;
  for (int64_t len : {1, 150, 7777, 2, 30000}) {
    task.edit(QST_SS_PARAM_DATA, all.data() + at * p);
    task.set_n(len);
    ASSERT_EQ(stream<T>(task, 0, kUpdate, host()), 0);
    at += len;
  }
  task.edit(QST_SS_PARAM_DATA, all.data() + at * p);
  task.set_n(N - at);
  ASSERT_EQ(stream<T>(task, 0, kBoth, host()), 0);
  for (int64_t v = 0; v < p; ++v) {
    std::vector<T> col(N);
    for (int64_t i = 0; i < N; ++i) col[i] = all[i * p + v];
    std::sort(col.begin(), col.end());
    for (int64_t i = 0; i < m; ++i) {
      const T q = out[v * m + i];
      // The estimate's ranks: every position that holds its value.
      const double lo = (double)(std::lower_bound(col.begin(), col.end(), q) - col.begin()) + 1;
      const double hi = (double)(std::upper_bound(col.begin(), col.end(), q) - col.begin());
      ASSERT_LE(lo, hi) << "the estimate is not an observation";
      const double want = orders[i] * N;
      const double err = want < lo ? lo - want : want > hi ? want - hi : 0;
      EXPECT_LE(err, allowed * N) << "order " << orders[i] << " variable " << v;
    }
  }
}

TEST(StreamQuantiles, RankErrorWithinEpsilonN) {
  rank_error<double>(0.01, 0.01);
  rank_error<float>(0.01f, 0.01);
  rank_error<double>(0.05, 0.05);
}

// The rank bounds of docs/stats.md, read from the page: below
// exactA / eps - exactB observations the estimate is the k-th smallest, and
// from a row's from / eps on its rank lies within times eps N + plus of N phi.
struct RankBounds {
  double exactA = 0, exactB = 0;
  struct Row {
    double from, times, plus;
  };
  std::vector<Row> rows;
  bool exact(double N, double eps) const { return N < exactA / eps - exactB; }
  // The tightest bound that holds at N, or infinity before the first.
  double allowed(double N, double eps) const {
    double a = std::numeric_limits<double>::infinity();
    for (const Row &r : rows)
      if (N >= r.from / eps) a = std::min(a, r.times * eps * N + r.plus);
    return a;
  }
};

RankBounds page_bounds() {
  const std::string path = CVN_SOURCE_DIR "/docs/stats.md";
  const std::optional<std::string> section =
      cvn::test::marked_section(cvn::test::file_text(path), "stream quantile bounds");
  RankBounds out;
  if (!section) {
    ADD_FAILURE() << path << ": the stream quantile bounds' markers are missing";
    return out;
  }
  std::istringstream lines(*section);
  int row = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("|", 0) != 0 || row++ < 2) continue;  // the header and its rule
    const std::vector<std::string> cells = cvn::test::table_cells(line);
    if (cells.size() != 2) {
      ADD_FAILURE() << "not two cells: " << line;
      continue;
    }
    double a, c, d = 0;
    const size_t minus = cells[0].find("\u2212 ");
    if (std::sscanf(cells[0].c_str(), "fewer than %lf/eps", &a) == 1 && minus != std::string::npos &&
        std::sscanf(cells[0].c_str() + minus + std::strlen("\u2212 "), "%lf", &d) == 1 &&
        cells[1].rfind("exactly", 0) == 0) {
      out.exactA = a, out.exactB = d;
    } else if (std::sscanf(cells[0].c_str(), "from %lf/eps", &a) == 1 &&
               std::sscanf(cells[1].c_str(), "within %lf eps N", &c) == 1) {
      const size_t plus = cells[1].find(" + ");
      if (plus != std::string::npos) std::sscanf(cells[1].c_str() + plus + 3, "%lf", &d);
      out.rows.push_back({a, c, d});
    } else {
      ADD_FAILURE() << "not a bound: " << line;
    }
  }
  EXPECT_GT(out.exactA, 0) << "no exact row";
  EXPECT_FALSE(out.rows.empty()) << "no bound rows";
  return out;
}

enum class Input { Random, Normal, Sorted, Reverse, OrganPipe, Duplicates, Alternating };

// n values of a kind, integers below 2^24 in magnitude (exact in floats).
template <class T>
std::vector<T> input(Input kind, int64_t n, uint64_t seed) {
  Random rnd(seed);
  std::vector<T> x(n);
  const double top = 16777215;
  for (int64_t i = 0; i < n; ++i) {
    double v = 0;
    switch (kind) {
      case Input::Random: v = std::floor(rnd.uniform() * top); break;
      case Input::Normal: v = std::round(rnd.normal() * 1e5); break;
      case Input::Sorted: v = (double)i; break;
      case Input::Reverse: v = (double)(n - i); break;
      case Input::OrganPipe: v = (double)(i < n / 2 ? 2 * i : 2 * (n - i) - 1); break;
      case Input::Duplicates: v = std::floor(rnd.uniform() * 10); break;
      case Input::Alternating: v = i % 2 ? top - (double)(i / 2) : (double)(i / 2); break;
    }
    x[i] = (T)v;
  }
  return x;
}

// Exact ranks in a growing prefix of a stream: counts by the index of each
// distinct value (a Fenwick tree).
template <class T>
class PrefixRanks {
 public:
  explicit PrefixRanks(std::vector<T> all) : values_(std::move(all)) {
    std::sort(values_.begin(), values_.end());
    values_.erase(std::unique(values_.begin(), values_.end()), values_.end());
    tree_.assign(values_.size() + 1, 0);
  }
  void add(T v) {
    for (size_t i = index(v) + 1; i < tree_.size(); i += i & (0 - i)) ++tree_[i];
  }
  // The positions 1 ... N of the sorted prefix that hold v: [lo, hi], empty
  // (lo > hi) when the prefix has no v.
  std::pair<int64_t, int64_t> ranks(T v) const {
    const size_t i = index(v);
    if (i >= values_.size() || !(values_[i] == v)) return {1, 0};
    return {below(i) + 1, below(i + 1)};
  }

 private:
  size_t index(T v) const { return std::lower_bound(values_.begin(), values_.end(), v) - values_.begin(); }
  int64_t below(size_t i) const {
    int64_t s = 0;
    for (; i > 0; i -= i & (0 - i)) s += tree_[i];
    return s;
  }
  std::vector<T> values_;
  std::vector<int64_t> tree_;
};

// One stream in blocks, the estimates taken after every block, or after the
// first block past every eps N / 4 observations once that is longer, each
// order's rank held to the page's bounds: the k-th smallest,
// k = max(1, floor(N phi)) with N phi in the element type, while the data are
// exact, the tightest row that holds after.
template <class T>
void stream_within_bounds(const RankBounds &bounds, Input kind, double accuracy, int64_t block, double upto) {
  const T e = (T)accuracy;
  const double eps = e;  // the accuracy the routine takes
  const int64_t total = (int64_t)std::ceil(upto / eps);
  const std::vector<T> x = input<T>(kind, total, 31 + (uint64_t)kind);
  std::vector<T> orders;
  for (int k = 0; k <= 40; ++k) orders.push_back((T)(k / 40.0));
  for (double o : {0.001, 0.005, 0.995, 0.999}) orders.push_back((T)o);
  const int64_t m = (int64_t)orders.size();
  Stream<T> s(1, 1, x.data(), orders, e);
  const std::vector<T> &out = s.out;
  PrefixRanks<T> ranks(x);
  double next = 0;
  for (int64_t at = 0; at < total;) {
    const int64_t len = std::min(block, total - at);
    s.task.edit(QST_SS_PARAM_DATA, const_cast<T *>(x.data()) + at);
    s.task.set_n(len);
    ASSERT_EQ(s.run(kUpdate), 0);
    for (int64_t i = at; i < at + len; ++i) ranks.add(x[i]);
    at += len;
    const double N = (double)at;
    if (N < next) continue;
    next = N + std::max(1.0, std::floor(eps * N / 4));
    s.task.set_n(0);
    ASSERT_EQ(s.run(), 0);
    const bool exact = bounds.exact(N, eps);
    const double allowed = bounds.allowed(N, eps);
    for (int64_t i = 0; i < m; ++i) {
      const auto [lo, hi] = ranks.ranks(out[i]);
      ASSERT_LE(lo, hi) << "not an observation: " << out[i] << " at N " << N;
      const auto where = [&] {
        return ::testing::Message() << "order " << orders[i] << " N " << N << " eps " << eps << " block " << block
                                    << " input " << (int)kind;
      };
      if (exact) {
        const double k = std::max(1.0, std::floor((double)((T)N * orders[i])));
        EXPECT_TRUE(lo <= k && k <= hi) << where() << ": ranks " << lo << " to " << hi << ", not " << k;
      } else if (allowed < std::numeric_limits<double>::infinity()) {
        const double want = N * (double)orders[i];
        const double err = want < lo ? lo - want : want > hi ? want - hi : 0;
        EXPECT_LE(err, allowed) << where();
      }
    }
  }
}

// Blocks of 1, 7 and 1000 at accuracies from 0.1 to 0.001, both
// precisions, every input kind or the ones that err the most there, into
// every row of the page: blocks of one value where the error is largest
// relative to eps N (up to 4/eps), blocks of 7 and 1000 past 100/eps.  The
// accuracies 0.0455 and 0.003 hold the largest errors that a wider search
// found near the first and last rows' bounds (6 ranks at eps N just below 2
// at the one, 0.85 eps N past 100/eps at the other).
TEST(StreamQuantiles, RankWithinTheBoundsTheReferenceStates) {
  const RankBounds bounds = page_bounds();
  ASSERT_FALSE(bounds.rows.empty());
  const std::vector<Input> all = {Input::Random,    Input::Normal,     Input::Sorted,     Input::Reverse,
                                  Input::OrganPipe, Input::Duplicates, Input::Alternating};
  struct Case {
    double eps;
    int64_t block;
    double upto;  // eps N at the end of the stream
    std::vector<Input> kinds;
  } cases[] = {{0.1, 1, 12, all},
               {0.1, 7, 150, all},
               {0.0455, 1, 12, all},
               {0.0455, 7, 150, {Input::Random, Input::Sorted, Input::OrganPipe}},
               {0.01, 1, 4.5, all},
               {0.01, 7, 20, all},
               {0.01, 1000, 150, all},
               {0.003, 1, 2.5, {Input::Random, Input::Normal, Input::Sorted}},
               {0.001, 1000, 30, {Input::Random, Input::Sorted, Input::Reverse, Input::Duplicates}}};
  for (const Case &c : cases)
    for (Input kind : c.kinds) {
      stream_within_bounds<double>(bounds, kind, c.eps, c.block, c.upto);
      stream_within_bounds<float>(bounds, kind, c.eps, c.block, c.upto);
    }
}

// The reference's example: 0 ... 224999 in order, in blocks of 1000, at
// eps = 1e-5 (eps N = 2.25): order 0.999, N phi = 224775, gives 224780,
// rank 224781.
TEST(StreamQuantiles, TheReferenceExample) {
  std::vector<double> x(225000);
  for (size_t i = 0; i < x.size(); ++i) x[i] = (double)i;
  Stream<double> s(1, 1000, x.data(), {0.999}, 1e-5);
  for (size_t at = 0; at < x.size(); at += 1000) {
    s.task.edit(QST_SS_PARAM_DATA, x.data() + at);
    ASSERT_EQ(s.run(at + 1000 < x.size() ? kUpdate : kBoth), 0);
  }
  EXPECT_EQ(s.out[0], 224780);
}

// While the data are exact, k = max(1, floor(N phi)) takes N phi rounded to
// the element type: at N = 1000 the float order 0.01f (0.0099999998) gives
// the 10th smallest, 1000 x 0.01f rounding to 10; with doubles 10 x 0.7
// (6.99999999999999956) rounds to 7.  A sweep of N and orders finds every
// case where the rounding moves k, and each gives the k of the rounded
// product.
template <class T, class Wide>
void k_takes_the_rounded_product() {
  const T eps = (T)1e-4;  // the first block holds about 10^4 values
  int64_t moved = 0;
  for (int64_t N : {7, 10, 49, 100, 999, 1000, 2047}) {
    std::vector<T> x(N);
    for (int64_t i = 0; i < N; ++i) x[i] = (T)((i * 7919) % N);  // the values 0 ... N - 1 shuffled
    std::vector<T> orders;
    for (int k = 1; k < 1000; ++k) orders.push_back((T)(k / 1000.0));
    Stream<T> s(1, N, x.data(), orders, eps);
    ASSERT_EQ(s.run(), 0);
    for (size_t i = 0; i < orders.size(); ++i) {
      const Wide exact = (Wide)N * (Wide)orders[i];  // exact in the wider type
      const T rounded = (T)N * orders[i];
      const double k = std::max(1.0, std::floor((double)rounded));
      moved += std::floor((double)exact) != k;
      EXPECT_EQ(s.out[i], (T)(k - 1)) << "N " << N << " order " << orders[i];
    }
  }
  EXPECT_GT(moved, 0);  // the sweep meets the rounding
}

TEST(StreamQuantiles, KTakesNPhiRoundedToTheElementType) {
  k_takes_the_rounded_product<float, double>();
  k_takes_the_rounded_product<double, long double>();
  {
    std::vector<float> x(1000);
    for (int i = 0; i < 1000; ++i) x[i] = (float)((i * 7919) % 1000);
    Stream<float> s(1, 1000, x.data(), {0.01f}, 1e-4f);
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.out[0], 9);  // the 10th smallest
  }
  {
    double x[10] = {9, 3, 7, 1, 0, 4, 2, 8, 6, 5};
    Stream<double> s(1, 10, x, {0.7}, 1e-4);
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.out[0], 6);  // the 7th smallest
  }
}

// Accuracies whose formula gives blocks of 0 or 1 still summarise the
// stream, with blocks of 2.
template <class T>
void coarse_accuracy() {
  std::vector<T> x(1000);
  for (int i = 0; i < 1000; ++i) x[i] = (T)((i * 37) % 1000);
  for (T eps : {(T)0.75, (T)0.8, (T)0.9, (T)1}) {
    Stream<T> s(1, 1000, x.data(), {(T)0.5}, eps);
    ASSERT_EQ(s.run(), 0) << eps;
    EXPECT_TRUE(s.out[0] >= 0 && s.out[0] < 1000) << eps;
    EXPECT_LE(std::fabs((double)s.out[0] - 500), 1000.0 * eps) << eps;
  }
}

TEST(StreamQuantiles, CoarseAccuracyStillMakesProgress) {
  coarse_accuracy<double>();
  coarse_accuracy<float>();
}

// The first call's mask fixes the tracked set; the dimension and accuracy
// cannot change while a summary exists.
template <class T>
void tracked_set() {
  std::vector<T> x(3 * 5);
  for (int i = 0; i < 15; ++i) x[i] = (T)i;
  const int32_t first[3] = {1, 0, 1}, only0[3] = {1, 0, 0}, with1[3] = {0, 1, 0};
  Stream<T> s(3, 5, x.data(), {1}, (T)0.1, first);
  ASSERT_EQ(s.run(), 0);
  EXPECT_EQ(s.out, (std::vector<T>{4, 14, -99}));
  __qstiSSEditTask(s.task, QST_SS_PARAM_VARIABLE_MASK, with1);
  EXPECT_EQ(s.run(), QST_SS_ERR_VARIABLE_MASK);
  __qstiSSEditTask(s.task, QST_SS_PARAM_VARIABLE_MASK, only0);
  s.task.set_n(0);  // no observations: answers from the summary
  ASSERT_EQ(s.run(), 0);
  EXPECT_EQ(s.out, (std::vector<T>{4, 14, -99}));
  T other = (T)0.2;
  s.task.edit(QST_SS_PARAM_STREAM_PARAMS, &other);
  EXPECT_EQ(s.run(), QST_SS_ERR_STREAM_ACCURACY);
  s.task.edit(QST_SS_PARAM_STREAM_PARAMS, &s.eps);
  s.task.set_p(4);
  EXPECT_EQ(s.run(), QST_SS_ERR_DIMENSION);
  s.task.set_p(3);
  EXPECT_EQ(s.run(), 0);
}

TEST(StreamQuantiles, FirstMaskFixesTheTrackedSet) {
  tracked_set<double>();
  tracked_set<float>();
}

// A NaN makes its variable's estimates NaN for the rest of the summary's
// life, and the other variables go on exactly as they would alone, also
// past the end of the first piece (200 observations at 0.01): the variable
// that saw the NaN is the first one, whose piece gives the room left.
template <class T>
void nan_stays_with_its_variable() {
  const int64_t n1 = 150, n2 = 100;
  std::vector<T> x(2 * (n1 + n2));
  Random rnd(23);
  for (auto &v : x) v = (T)rnd.uniform();
  x[20] = std::numeric_limits<T>::quiet_NaN();  // variable 0, first block
  auto block = [&](int64_t from, int64_t len, int64_t vars) {
    std::vector<T> b;
    for (int64_t v = 2 - vars; v < 2; ++v) b.insert(b.end(), x.begin() + v * (n1 + n2) + from, x.begin() + v * (n1 + n2) + from + len);
    return b;
  };
  const std::vector<T> orders = {(T)0.1, (T)0.5, (T)0.9};
  std::vector<T> both1 = block(0, n1, 2), both2 = block(n1, n2, 2), solo1 = block(0, n1, 1), solo2 = block(n1, n2, 1);
  Stream<T> both(2, n1, both1.data(), orders, (T)0.01), solo(1, n1, solo1.data(), orders, (T)0.01);
  ASSERT_EQ(both.run(kUpdate), 0);
  ASSERT_EQ(solo.run(kUpdate), 0);
  both.task.edit(QST_SS_PARAM_DATA, both2.data());
  both.task.set_n(n2);
  solo.task.edit(QST_SS_PARAM_DATA, solo2.data());
  solo.task.set_n(n2);
  ASSERT_EQ(both.run(), 0);
  ASSERT_EQ(solo.run(), 0);
  for (size_t i = 0; i < orders.size(); ++i) {
    EXPECT_TRUE(std::isnan(both.out[i])) << orders[i];
    EXPECT_EQ(both.out[orders.size() + i], solo.out[i]) << orders[i];
  }
  both.task.set_n(0);
  std::fill(both.out.begin(), both.out.end(), (T)-99);
  ASSERT_EQ(both.run(), 0);
  EXPECT_TRUE(std::isnan(both.out[0]));
  EXPECT_EQ(both.out[orders.size()], solo.out[0]);
}

TEST(StreamQuantiles, NaNStaysWithItsVariable) {
  nan_stays_with_its_variable<double>();
  nan_stays_with_its_variable<float>();
}

// A first call without observations makes the summary and writes nothing;
// every allocation may fail without leaking; deleting the task frees all.
template <class T>
void lifecycle() {
  const int64_t live = cvn_core_test_live_allocations();
  std::vector<T> x(2 * 3000);
  Random rnd(22);
  for (auto &v : x) v = (T)rnd.uniform();
  {
    Stream<T> s(2, 3000, x.data(), {(T)0.5}, (T)0.01);
    s.task.set_n(0);
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.out, (std::vector<T>{-99, -99}));
    EXPECT_GT(cvn_core_test_live_allocations(), live);  // the summary, released with the task
    s.task.set_n(3000);
    ASSERT_EQ(s.run(), 0);
  }
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
  for (int64_t k = 1;; ++k) {
    int32_t st;
    {
      Stream<T> s(2, 3000, x.data(), {(T)0.5}, (T)0.01);
      cvn_core_test_fail_allocation(k);
      st = s.run();
      cvn_core_test_fail_allocation(0);
      EXPECT_TRUE(st == 0 || st == QST_SS_ERR_NO_MEMORY) << k;
    }
    EXPECT_EQ(cvn_core_test_live_allocations(), live) << k;
    if (st == 0) break;
    ASSERT_LT(k, 200);
  }
}

TEST(StreamQuantiles, SummaryLivesAndDiesWithItsTask) {
  lifecycle<double>();
  lifecycle<float>();
}

}  // namespace
}  // namespace cvn::test::stats
