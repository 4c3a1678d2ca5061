// Outlier detection against a NumPy/SciPy transcription of the method
// (tests/stats/outliers_reference.py), with the parameter rules, task
// weights, threads and the validation order as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "outlier_sets.h"
#include "power_scale.h"
#include "stats_test.h"
#include "support/scratch.h"

namespace cvn::test::stats {
namespace {

template <class T>
struct Bacon;
template <>
struct Bacon<double> {
  static constexpr auto run = _qstdSSOutliersDetection;
};
template <>
struct Bacon<float> {
  static constexpr auto run = _qstsSSOutliersDetection;
};

// p correlated normal variables stored by variable; the observations whose
// index is a multiple of `every` moved far away (none when 0).
std::vector<double> sample(int64_t p, int64_t n, int64_t every, uint64_t seed) {
  Random r(seed);
  std::vector<double> x(p * n);
  for (int64_t i = 0; i < n; ++i) {
    const double common = r.normal();
    for (int64_t k = 0; k < p; ++k)
      x[k * n + i] = 0.6 * common + 0.8 * r.normal() + k + (every && i % every == 0 ? 12 + k : 0);
  }
  return x;
}

// The transcription's status and weights for each run (start, alpha,
// criterion), all from one Python process.
std::vector<std::pair<int32_t, std::vector<double>>> reference(const std::vector<double> &x, int64_t p, int64_t n,
                                                              const std::vector<std::array<double, 3>> &runs,
                                                              const std::vector<double> *weights = nullptr) {
  static int calls = 0;
  const std::string path = scratch_path("bacon" + std::to_string(++calls) + ".data");
  std::ofstream(path, std::ios::binary).write((const char *)x.data(), x.size() * 8);
  std::string args = " " + std::to_string(p) + " " + std::to_string(n);
  if (weights) {
    const std::string w = scratch_path("bacon" + std::to_string(calls) + ".weights");
    std::ofstream(w, std::ios::binary).write((const char *)weights->data(), weights->size() * 8);
    args += " " + w;
  }
  for (const auto &r : runs) {
    char a[120];
    std::snprintf(a, sizeof a, " %d,%.17g,%.17g", (int)r[0], r[1], r[2]);
    args += a;
  }
  const std::string command =
      std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/tests/stats/outliers_reference.py " + path + args;
  std::vector<std::pair<int32_t, std::vector<double>>> out(runs.size(), {1, {}});
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  std::string text;
  char chunk[1 << 16];
  while (std::fgets(chunk, sizeof chunk, pipe)) text += chunk;
  pclose(pipe);
  std::istringstream in(text);
  for (auto &r : out) {
    std::string line;
    std::getline(in, line);
    r.first = std::atoi(line.c_str());
    std::getline(in, line);
    std::istringstream values(line);
    double v;
    while (values >> v) r.second.push_back(v);
  }
  return out;
}

struct Call {
  int64_t layout = QST_SS_LAYOUT_BY_VARIABLE;
  std::vector<double> params;
  bool oneThread = false;
  const std::vector<double> *weights = nullptr;
};

template <class T>
int32_t run(const std::vector<double> &x, int64_t p, int64_t n, const Call &call, std::vector<double> &out) {
  std::vector<T> data(p * n), w, params(call.params.begin(), call.params.end()), o(n, (T)-1);
  for (int64_t k = 0; k < p; ++k)
    for (int64_t i = 0; i < n; ++i)
      data[call.layout == QST_SS_LAYOUT_BY_VARIABLE ? k * n + i : i * p + k] = (T)x[k * n + i];
  if (call.weights) w.assign(call.weights->begin(), call.weights->end());
  Task<T> task(p, n, call.layout, data.data(), call.weights ? w.data() : nullptr);
  task.edit(QST_SS_PARAM_OUTLIER_WEIGHTS, o.data());
  if (!params.empty()) {
    task.edit_int(QST_SS_PARAM_N_OUTLIER_PARAMS, (int64_t)params.size());
    task.edit(QST_SS_PARAM_OUTLIER_PARAMS, params.data());
  }
  const int32_t status =
      Bacon<T>::run(task, 0, QST_SS_ALG_BACON, call.oneThread ? nullptr : cvn_core_thread_services());
  out.assign(o.begin(), o.end());
  return status;
}

// The same outliers as the transcription, for both starts, both layouts,
// both precisions, the parameter rules and one thread or many.
TEST(OutlierDetection, AgreesWithNumpyTranscription) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Set {
    int64_t p, n, every;
  };
  for (const Set s : {Set{1, 60, 7}, Set{3, 300, 9}, Set{4, 3000, 13}, Set{2, 200, 0}}) {
    const auto x = sample(s.p, s.n, s.every, 5 * s.p + s.n);
    const auto want = reference(x, s.p, s.n, {{2, 0.05, 0.005}, {1, 0.05, 0.005}, {2, 0.01, 0.001}});
    ASSERT_EQ(want[0].second.size(), (size_t)s.n);
    struct Case {
      const char *what;
      Call call;
      int run;
    };
    const Case cases[] = {
        {"defaults", {QST_SS_LAYOUT_BY_VARIABLE, {}}, 0},
        {"by observation", {QST_SS_LAYOUT_BY_OBSERVATION, {}}, 0},
        {"one thread", {QST_SS_LAYOUT_BY_VARIABLE, {}, true}, 0},
        {"two parameters", {QST_SS_LAYOUT_BY_VARIABLE, {1, 0.2}}, 0},
        {"mean start", {QST_SS_LAYOUT_BY_OBSERVATION, {1.9, 0.05, 0.005}}, 1},
        {"median start", {QST_SS_LAYOUT_BY_VARIABLE, {3, 0.05, 0.005}}, 0},
        {"alpha 1.5, criterion 0", {QST_SS_LAYOUT_BY_VARIABLE, {2, 1.5, 0}}, 0},
        {"alpha -0.1, criterion -1", {QST_SS_LAYOUT_BY_VARIABLE, {2, -0.1, -1}}, 0},
        {"alpha 0", {QST_SS_LAYOUT_BY_VARIABLE, {2, 0, 0.005}}, 0},
        {"alpha NaN, criterion NaN", {QST_SS_LAYOUT_BY_VARIABLE, {2, nan, nan}}, 0},
        {"alpha 0.01", {QST_SS_LAYOUT_BY_VARIABLE, {2, 0.01, 0.001}}, 2},
    };
    for (const auto &c : cases) {
      // The many-thread set (p n >= 10000) only for the threading cases.
      if (s.n >= 3000 && c.call.params.size()) continue;
      for (int precision = 0; precision < 2; ++precision) {
        std::vector<double> out;
        const int32_t status = precision ? run<float>(x, s.p, s.n, c.call, out) : run<double>(x, s.p, s.n, c.call, out);
        EXPECT_EQ(status, want[c.run].first) << c.what << " p " << s.p;
        int64_t differ = 0;
        for (int64_t i = 0; i < s.n; ++i) differ += out[i] != want[c.run].second[i];
        EXPECT_EQ(differ, 0) << c.what << " p " << s.p << (precision ? " float" : " double");
        if (s.every && c.run == 0) {
          for (int64_t i = 0; i < s.n; i += s.every) EXPECT_EQ(out[i], 0) << "far observation " << i;
        }
      }
    }
  }
}

// A sample whose every observation lies inside the threshold (uniform in a
// disc: Mahalanobis distances at most 2, the threshold about 2.5): nobody
// is out.
TEST(OutlierDetection, CleanSampleKeepsEveryone) {
  const int64_t p = 2, n = 200;
  Random r(4);
  std::vector<double> x(p * n);
  for (int64_t i = 0; i < n; ++i) {
    const double radius = std::sqrt(r.uniform()), angle = 6.283185307179586 * r.uniform();
    x[i] = radius * std::cos(angle), x[n + i] = radius * std::sin(angle);
  }
  std::vector<double> out;
  ASSERT_EQ(run<double>(x, p, n, {}, out), 0);
  EXPECT_EQ(out, std::vector<double>(n, 1.0));
}

// The published sets with outliers, in columns of theirs, as given and
// moved far from zero (double by 10^6, float by 10^3): the observations
// flagged (numbered from 1) from both starts, as the thresholds without the
// share's widening flagged them.  hbk's 1-14 in its three regressors and
// in all four columns (53 too from the mean start); the giants 11, 20, 30
// and 34 of starsCYG, with 7, 9 and 14; wood's 4, 6, 8 and 19 in x4, x5
// and in x2, x5 (3.4 to 3.6 of the other 16 observations' own spreads from
// their mean); stackloss's 1-4 and 21 in air flow, water temperature and
// loss (21 from the mean start in all four columns); none in wood's x1, x2,
// x5 or in stackloss's regressors.
TEST(OutlierDetection, PublishedSets) {
  struct Row {
    int set;
    std::vector<int> columns, flagged, fromMean;  // fromMean: where the mean start flags more
  };
  const std::vector<int> hbk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, wood = {4, 6, 8, 19};
  std::vector<int> hbk53 = hbk;
  hbk53.push_back(53);
  const Row rows[] = {{0, {0, 1, 2}, hbk, hbk},
                      {0, {0, 1, 2, 3}, hbk, hbk53},
                      {1, {0, 1}, {7, 9, 11, 14, 20, 30, 34}, {7, 9, 11, 14, 20, 30, 34}},
                      {2, {3, 4}, wood, wood},
                      {2, {0, 1, 4}, {}, {}},
                      {2, {1, 4}, wood, wood},
                      {3, {0, 1, 3}, {1, 2, 3, 4, 21}, {1, 2, 3, 4, 21}},
                      {3, {0, 1, 2}, {}, {}},
                      {3, {0, 1, 2, 3}, {}, {21}}};
  for (const Row &row : rows) {
    const OutlierSet &set = outlier_sets()[row.set];
    const int64_t p = (int64_t)row.columns.size(), n = (int64_t)set.x.size() / set.p;
    for (int precision = 0; precision < 2; ++precision)
      for (double move : {0.0, precision ? 1e3 : 1e6})
        for (int start : {2, 1}) {
          std::vector<double> x(p * n), out;
          for (int64_t i = 0; i < n; ++i)
            for (int64_t k = 0; k < p; ++k) x[k * n + i] = set.x[i * set.p + row.columns[k]] + move;
          const Call call{QST_SS_LAYOUT_BY_VARIABLE, {(double)start, 0.05, 0.005}};
          const int32_t status = precision ? run<float>(x, p, n, call, out) : run<double>(x, p, n, call, out);
          std::vector<int> flagged;
          for (int64_t i = 0; i < n; ++i)
            if (out[i] == 0) flagged.push_back((int)i + 1);
          EXPECT_EQ(status, 0) << set.name;
          EXPECT_EQ(flagged, start == 1 ? row.fromMean : row.flagged)
              << set.name << " " << p << " columns, start " << start << ", moved by " << move
              << (precision ? " float" : " double");
        }
  }
}

// Task weights: a member carries its weight, an observation of weight 0
// reads 0; the variable mask changes nothing.
TEST(OutlierDetection, TaskWeights) {
  const int64_t p = 2, n = 150;
  const auto x = sample(p, n, 10, 3);
  std::vector<double> w(n);
  for (int64_t i = 0; i < n; ++i) w[i] = i % 17 == 3 ? 0 : 1 + (i % 3);
  std::vector<double> out;
  ASSERT_EQ(run<double>(x, p, n, {QST_SS_LAYOUT_BY_VARIABLE, {}, false, &w}, out), 0);
  for (int64_t i = 0; i < n; ++i) {
    EXPECT_TRUE(out[i] == 0 || out[i] == w[i]) << i;
    if (w[i] == 0 || i % 10 == 0) {
      EXPECT_EQ(out[i], 0) << i;
    }
  }
}

// Data moved by c keep their outliers: the same weights and status at every
// offset, for both starts, both layouts and precisions, with and without
// task weights.
template <class T>
void translated() {
  using Far = FarOffsets<T>;
  struct Set {
    int64_t p, n, every;
  };
  for (const Set s : {Set{3, 300, 9}, Set{2, 200, 0}, Set{4, 400, 13}}) {
    std::vector<double> x = sample(s.p, s.n, s.every, 11 * s.p + s.n), w(s.n);
    for (double &v : x) v = Far::on_grid(v);
    for (int64_t i = 0; i < s.n; ++i) w[i] = i % 17 == 3 ? 0 : 1 + (i % 3);
    for (double start : {1.0, 2.0})
      for (const std::vector<double> *weights : {(const std::vector<double> *)nullptr, (const std::vector<double> *)&w}) {
        const std::vector<double> params = {start, 0.05, 0.005};
        std::vector<double> out0;
        const int32_t status0 = run<T>(x, s.p, s.n, {QST_SS_LAYOUT_BY_VARIABLE, params, false, weights}, out0);
        for (double c : Far::offsets())
          for (int64_t layout : {QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION}) {
            std::vector<double> moved = x, out;
            for (double &v : moved) v += c;
            EXPECT_EQ(run<T>(moved, s.p, s.n, {layout, params, false, weights}, out), status0)
                << "p " << s.p << " offset " << c;
            EXPECT_EQ(out, out0) << "p " << s.p << " offset " << c << " start " << start << " layout " << layout
                                 << (weights ? " weighted" : "");
          }
      }
  }
}

TEST(OutlierDetection, TranslatedData) {
  translated<double>();
  translated<float>();
}

// Data far from zero beside their spread, as stored in the precision, give
// the transcription's outliers of those stored values, for both starts:
// readings that the rounding of the subset's mean once moved by 0.06 of a
// standard deviation (30 float readings 1000 + k 2^-14, 25 of them flagged
// where the transcription flags 2; 20 float readings near 10^6 of spread
// 0.1, refused with -4033 where the transcription flags 4), and samples
// moved by offsets from 1e3 to 1e6 in
// float and 1e6 to 1e12 in double, stored with their rounding.
template <class T>
void far_from_zero_as_stored() {
  const bool single = std::is_same_v<T, float>;
  struct Row {
    std::string what;
    int64_t p;
    std::vector<double> x;  // by variable
    int starts = 2;         // 1: the median start alone (the default)
  };
  std::vector<Row> rows;
  if (single) {
    const int k[] = {-13, -22, -4, 7,  19, 2,  -9,  -13, 12, 27, 4,  -20, -16, 26, 3,
                     -28, -1,  -19, -10, -8, -12, 9, -1, -10, 7, 14, -27, -4,  -16, -3};
    Row a{"30 readings 1000 + k 2^-14", 1, {}, 1};
    for (int v : k) a.x.push_back(1000 + v * 0x1p-14);
    rows.push_back(a);
    Random r(33);
    Row b{"20 readings near 1e6 of spread 0.1", 1, {}, 1};
    for (int i = 0; i < 20; ++i) b.x.push_back(1e6 + 0.1 * r.normal());
    rows.push_back(b);
  }
  const std::vector<double> offsets = single ? std::vector<double>{1e3, -2e4, 1e6} : std::vector<double>{1e6, -3e9, 1e12};
  for (double c : offsets) {
    Row m{"moved by " + std::to_string(c), 2, sample(2, 200, 11, 32)};
    for (double &v : m.x) v += c;
    rows.push_back(m);
  }
  for (Row &row : rows) {
    const int64_t n = (int64_t)row.x.size() / row.p;
    for (double &v : row.x) v = (double)(T)v;  // as stored
    const auto want = reference(row.x, row.p, n, {{2, 0.05, 0.005}, {1, 0.05, 0.005}});
    for (int start = 0; start < row.starts; ++start) {
      std::vector<double> out;
      const Call call{QST_SS_LAYOUT_BY_VARIABLE, {start ? 1.0 : 2.0, 0.05, 0.005}};
      EXPECT_EQ(run<T>(row.x, row.p, n, call, out), want[start].first) << row.what << ", start " << start;
      EXPECT_EQ(out, want[start].second) << row.what << ", start " << start;
    }
  }
}

TEST(OutlierDetection, FarFromZeroAsStored) {
  far_from_zero_as_stored<double>();
  far_from_zero_as_stored<float>();
}

// A pass that leaves too few observations for a covariance: p = 1,
// x_i = 0.37 i - (i mod 7) for i = 0 ... 29, the median start, alpha from
// 0.89 to 0.99 and the stopping criteria 0.005 and 0.9.  Every run gives the
// transcription's status and weights, and at most 4 observations are left
// (a subset never falls below the share 1 - alpha of the 30, to the
// nearest count, and here no further).  With the criterion 0.005 a run
// whose last pass keeps 0 or 1 observation goes on, and the next pass's
// covariance test refuses with -4033 (alpha 0.96 and above); one that keeps
// 2 to 4 ends with -4026 (below 0.96).
// With 0.9 a pass down to 1 observation changes r by less than the
// criterion and ends the iteration with -4026 (alpha 0.98); only one down
// to 0 goes on to -4033 (0.99).
TEST(OutlierDetection, SubsetsTooSmallForACovariance) {
  const int64_t n = 30;
  std::vector<double> x(n);
  for (int64_t i = 0; i < n; ++i) x[i] = 0.37 * (double)i - (double)(i % 7);
  struct Rule {
    double criterion;
    int mostKeptForCovarianceRefusal, firstRefusedAlpha;  // alpha in hundredths
  };
  const Rule rules[] = {{0.005, 1, 96}, {0.9, 0, 99}};
  constexpr int kFirst = 89, kAlphas = 100 - kFirst;
  std::vector<std::array<double, 3>> runs;
  for (const Rule &rule : rules)
    for (int a = kFirst; a <= 99; ++a) runs.push_back({0, a / 100.0, rule.criterion});
  const auto want = reference(x, 1, n, runs);
  int endedWithOne[2] = {0, 0};
  for (size_t k = 0; k < runs.size(); ++k)
    for (int precision = 0; precision < 2; ++precision) {
      const Rule &rule = rules[k / kAlphas];
      const int hundredths = kFirst + (int)(k % kAlphas);
      std::vector<double> out;
      const Call call{QST_SS_LAYOUT_BY_VARIABLE, {runs[k][0], runs[k][1], runs[k][2]}};
      const int32_t status = precision ? run<float>(x, 1, n, call, out) : run<double>(x, 1, n, call, out);
      const int kept = (int)std::count_if(out.begin(), out.end(), [](double w) { return w != 0; });
      const std::string what = "alpha 0." + std::to_string(hundredths) + ", criterion " +
                               std::to_string(rule.criterion) + (precision ? " float" : " double");
      EXPECT_EQ(status, want[k].first) << what;
      EXPECT_EQ(out, want[k].second) << what;
      ASSERT_LE(kept, 4) << what;
      const int32_t expected = kept <= rule.mostKeptForCovarianceRefusal ? QST_SS_ERR_COV_NOT_POSITIVE
                                                                          : QST_SS_ERR_TOO_FEW_GOOD_OBS;
      EXPECT_EQ(status, expected) << what << ", " << kept << " kept";
      EXPECT_EQ(status, hundredths >= rule.firstRefusedAlpha ? QST_SS_ERR_COV_NOT_POSITIVE
                                                             : QST_SS_ERR_TOO_FEW_GOOD_OBS)
          << what;
      endedWithOne[k / kAlphas] += kept == 1 && status == QST_SS_ERR_TOO_FEW_GOOD_OBS;
    }
  EXPECT_GT(endedWithOne[1], 0);
}

// Data of any scale keep their outliers: the two-variable set (and the
// one-variable set of the test above, with alpha 0.99 and 0.9, refused with
// -4033 and -4026) times 2^k give the transcription's status and weights of
// the set as given, for both starts and layouts, where the covariance of
// the data as given used to overflow or underflow (float from 2^32, double
// from 2^300 and 2^-300) or fall below the rank test's absolute floor.
TEST(OutlierDetection, SetsAtAnyScale) {
  struct Set {
    const char *what;
    int64_t p;
    std::vector<double> x;
    double alpha;
  };
  std::vector<double> one(30);
  for (int64_t i = 0; i < 30; ++i) one[i] = 0.37 * (double)i - (double)(i % 7);
  const Set sets[] = {{"two variables", 2, two_variable_set(), 0.3},
                      {"one variable, alpha 0.99", 1, one, 0.99},
                      {"one variable, alpha 0.9", 1, one, 0.9}};
  struct Scales {
    bool single;
    std::vector<int> k;
  };
  const Scales scales[] = {{true, {0, 30, 32, 60, 100, 113, -12, -30, -60, -100, -120}},
                           {false, {0, -30, 250, 300, 500, 1000, 1017, -200, -300, -500, -1000}}};
  for (const Set &set : sets) {
    const int64_t n = (int64_t)set.x.size() / set.p;
    const auto want = reference(set.x, set.p, n, {{2, set.alpha, 0.005}, {1, set.alpha, 0.005}});
    // The two variables keep 20 observations from the median start, 21
    // from the mean start.
    for (int start = 0; start < 2 && set.p == 2; ++start) {
      EXPECT_EQ(want[start].first, 0);
      EXPECT_EQ(std::count(want[start].second.begin(), want[start].second.end(), 1.0), start ? 21 : 20);
    }
    for (const Scales &s : scales)
      for (int k : s.k)
        for (int start : {2, 1})
          for (int64_t layout : {QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION}) {
            std::vector<double> x, out;
            const std::vector<int> powers(set.p, k);
            const bool exact = s.single ? scaled_exactly<float>(set.x, n, powers, x)
                                        : scaled_exactly<double>(set.x, n, powers, x);
            ASSERT_TRUE(exact) << set.what << " 2^" << k;
            const Call call{layout, {(double)start, set.alpha, 0.005}};
            const int32_t status = s.single ? run<float>(x, set.p, n, call, out) : run<double>(x, set.p, n, call, out);
            const std::string what = std::string(set.what) + (s.single ? " float" : " double") + " times 2^" +
                                     std::to_string(k) + " start " + std::to_string(start) + " layout " +
                                     std::to_string(layout);
            EXPECT_EQ(status, want[start == 2 ? 0 : 1].first) << what;
            EXPECT_EQ(out, want[start == 2 ? 0 : 1].second) << what;
          }
  }
}

// Data times 2^k and weights times 2^j, across the exponent range of each
// precision, give the outlier weights of the data and weights as given,
// times 2^j, and the same status, wherever the scaled values are exact:
// for both starts, both layouts, with and without weights, and with the
// mean start also for a power of two of each variable.
template <class T>
void scaled_copies() {
  struct Set {
    int64_t p, n, every, kStep;  // every kStep-th of the exponents
  };
  const std::vector<int> ks = exponents_across_range<T>(sizeof(T) == 8 ? 23 : 5);
  const std::vector<int> js = exponents_across_range<T>(sizeof(T) == 8 ? 41 : 7);
  const int apart[4] = {0, -37, 53, -11};  // the mean start's variables k + apart[v]
  int64_t compared = 0;
  // The last set is larger than the sample from which the unit scale is
  // taken.
  for (const Set s : {Set{2, 40, 7, 1}, Set{3, 90, 11, 1}, Set{4, 120, 13, 1}, Set{2, 40000, 9, 16}}) {
    std::vector<double> x = sample(s.p, s.n, s.every, 13 * s.p + s.n), w(s.n);
    Random r(s.n);
    // Weights of a few digits, so that they stay exact far into the subnormal numbers.
    for (int64_t i = 0; i < s.n; ++i) w[i] = i % 17 == 3 ? 0 : (1 + std::floor(20 * r.uniform())) / 8;
    for (double &v : x) v = (double)(T)v;
    for (double &v : w) v = (double)(T)v;
    for (double start : {2.0, 1.0})
      for (bool weighted : {false, true}) {
        const std::vector<double> params = {start, 0.05, 0.005};
        std::vector<double> out0;
        const int32_t status0 =
            run<T>(x, s.p, s.n, {QST_SS_LAYOUT_BY_VARIABLE, params, false, weighted ? &w : nullptr}, out0);
        for (size_t at = 0; at < ks.size(); at += s.kStep) {
          const int k = ks[at], j = weighted ? js[at % js.size()] : 0;
          const int64_t layout = at % 2 ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
          std::vector<double> ws, want(s.n);
          if (!scaled_exactly<T>(w, s.n, {j}, ws)) continue;
          for (int64_t i = 0; i < s.n; ++i) want[i] = times_power<T>(out0[i], j);
          for (bool each : {false, true}) {
            if (each && start != 1.0) continue;
            std::vector<int> powers(s.p, k);
            for (int64_t v = 0; each && v < s.p; ++v) powers[v] += apart[v];
            std::vector<double> xs, out;
            if (!scaled_exactly<T>(x, s.n, powers, xs)) continue;
            const std::string what = "p " + std::to_string(s.p) + " start " + std::to_string((int)start) +
                                     " data 2^" + std::to_string(k) + (each ? " apart" : "") +
                                     (weighted ? " weights 2^" + std::to_string(j) : "");
            EXPECT_EQ(run<T>(xs, s.p, s.n, {layout, params, false, weighted ? &ws : nullptr}, out), status0) << what;
            EXPECT_EQ(out, want) << what;
            ++compared;
          }
        }
      }
  }
  // Most of the range is exact for these data.
  EXPECT_GT(compared, (int64_t)(3 * 5 * ks.size()) * 4 / 5);
}

TEST(OutlierDetection, ScaledCopies) {
  scaled_copies<double>();
  scaled_copies<float>();
}

// An observation of weight 0 takes no part, whatever it holds: rows of
// weight 0 (a typical value, 0, NaN, infinities, a fill value) put at the
// front, the back or among the others leave every other observation's
// weight and the status bit for bit as they are without those rows, and
// read 0 themselves; for both starts, layouts and precisions.  The sets:
// x_i = 0.37 i - (i mod 7), where 3 rows of 2.59 among the start's
// candidates once flagged 28 of 30 (2 without) and 10 or 20 rows gave
// -4033; 30 readings near 10 with two far ones, which 3 rows took from 15
// flagged to 3; and three correlated variables with weights of 1 to 3.
template <class T>
void rows_of_weight_zero() {
  const double inf = std::numeric_limits<double>::infinity();
  struct Set {
    const char *what;
    int64_t p;
    std::vector<double> x, w;  // x by variable; w empty: weight 1
  };
  std::vector<Set> sets(3);
  sets[0] = {"0.37 i - (i mod 7)", 1, {}, {}};
  for (int i = 0; i < 30; ++i) sets[0].x.push_back(0.37 * i - i % 7);
  sets[1] = {"readings near 10", 1, {9.6, 10.6, 10.8, 9.5, 9.3, 9.1, 10.2, 11.4, 15.5, 9.7, 10.6, 10.7, 9.8, 10.9, 10.8,
                                     9.6, 8.3, 11.1, 9.5, 9.0, 10.4, 11.2, 9.1, 11.3, 10.5, 14.5, 9.7, 9.9, 10.3, 10.5},
             {}};
  sets[2] = {"three variables, weighted", 3, sample(3, 60, 7, 11), {}};
  for (int i = 0; i < 60; ++i) sets[2].w.push_back(1 + i % 3);
  const double fills[] = {2.59, 0, std::numeric_limits<double>::quiet_NaN(), inf, -inf, 9.96921e36};
  const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  for (const Set &set : sets) {
    const int64_t p = set.p, n = (int64_t)set.x.size() / p;
    const std::vector<double> w = set.w.empty() ? std::vector<double>(n, 1) : set.w;
    for (double start : {2.0, 1.0})
      for (int64_t layout : {QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION}) {
        const std::vector<double> params = {start, 0.05, 0.005};
        std::vector<double> alone;
        const int32_t status = run<T>(set.x, p, n, {layout, params, false, &w}, alone);
        for (int64_t rows : {3, 10, 20})
          for (int place = 0; place < 3; ++place)  // front, back, every third place
            for (double fill : fills) {
              // Where each original observation goes among n + rows.
              const int64_t m = n + rows;
              std::vector<int64_t> at(n);
              std::vector<bool> idle(m, false);
              for (int64_t r = 0; r < rows; ++r)
                idle[place == 0 ? r : place == 1 ? n + r : (2 * r + 1) * m / (2 * rows)] = true;
              for (int64_t i = 0, j = 0; j < m; ++j)
                if (!idle[j]) at[i++] = j;
              std::vector<double> x(p * m), wm(m, 0);
              for (int64_t j = 0; j < m; ++j)
                for (int64_t k = 0; k < p; ++k) x[k * m + j] = fill + k;
              for (int64_t i = 0; i < n; ++i) {
                wm[at[i]] = w[i];
                for (int64_t k = 0; k < p; ++k) x[k * m + at[i]] = set.x[k * n + i];
              }
              std::vector<double> out;
              const std::string what = std::string(set.what) + ", " + std::to_string(rows) + " rows of " +
                                       std::to_string(fill) + " at " + std::to_string(place) + ", start " +
                                       std::to_string((int)start) + ", layout " + std::to_string(layout);
              EXPECT_EQ(run<T>(x, p, m, {layout, params, false, &wm}, out), status) << what;
              int64_t differ = 0;
              for (int64_t i = 0; i < n; ++i) differ += !same(out[at[i]], alone[i]);
              for (int64_t j = 0; j < m; ++j) differ += idle[j] && !same(out[j], 0.0);
              EXPECT_EQ(differ, 0) << what;
            }
      }
  }
  // The first set without the rows: from the mean start only its largest
  // value, 10.36 (i = 28), is flagged.
  std::vector<double> out;
  ASSERT_EQ(run<T>(sets[0].x, 1, 30, {QST_SS_LAYOUT_BY_VARIABLE, {1, 0.05, 0.005}}, out), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), 0.0), 1);
  EXPECT_EQ(out[28], 0);
}

TEST(OutlierDetection, RowsOfWeightZeroTakeNoPart) {
  rows_of_weight_zero<double>();
  rows_of_weight_zero<float>();
}

// A tight start grows: 20 weighted readings whose weighted median is 20.3.
// Its five nearest are the three 20.2 and the two 20.0 (or, in float and
// moved by 100, where the distances 0.3 differ in their last bit, the 20.6
// for the later 20.0), of spread 0.106 about 20.05; the threshold of
// 1.23 chi spreads once took nobody else in and flagged the other 15.  The
// start's share of the sample widens it, and the subsets grow to what the
// whole sample's spread takes: only 25.1 is flagged, and from the first
// start (in double as given) 23.6 with it.
TEST(OutlierDetection, TightStartGrows) {
  const std::vector<double> x = {20.2, 23.6, 20.2, 21.3, 20.2, 25.1, 21.6, 20.8, 21.2, 21.9,
                                 20.0, 18.2, 18.2, 18.5, 18.4, 21.8, 21.3, 20.0, 20.6, 23.1};
  const std::vector<double> w = {1, 1, 1, 4, 1, 1, 1, 4, 4, 4, 4, 4, 1, 4, 4, 1, 1, 4, 4, 1};
  std::vector<double> out, moved = x;
  for (double &v : moved) v += 100;
  for (int k = 0; k < 3; ++k) {
    const Call call{QST_SS_LAYOUT_BY_VARIABLE, {}, false, &w};
    const int32_t status = k == 1 ? run<float>(x, 1, 20, call, out) : run<double>(k ? moved : x, 1, 20, call, out);
    ASSERT_EQ(status, 0) << k;
    EXPECT_EQ(std::count(out.begin(), out.end(), 0.0), k == 0 ? 2 : 1) << k;
    EXPECT_EQ(out[5], 0) << k << ": 25.1";
    if (k == 0) EXPECT_EQ(out[1], 0) << "23.6";
  }
}

// Ties at the start: among equal distances the earlier observations stay,
// whatever the candidates' places after replacements.  -3, 1, -2, 3, -2,
// -1, 2, 3, -2 has the median -1: the start is -1, the three -2 and the -3
// ahead of the 1 at the same distance 2, of mean -2 and spread 0.71, and
// one pass at alpha 0.5 flags 1, 3, 6 and 7 (keeping the 1 for the -3 put
// the centre at -1.2 and flagged 3 and 7).  Counts (the median 11) and
// readings rounded to a grid (the median 20.0 five times, the start's
// covariance 0: it takes the nearest after them until it has full rank)
// give the transcription's weights at several alphas, in both precisions;
// data without spread are still refused.
TEST(OutlierDetection, TiesAtTheStart) {
  const std::vector<double> nine = {-3, 1, -2, 3, -2, -1, 2, 3, -2};
  const std::vector<double> counts = {8,  5,  6,  8,  13, 8,  14, 9,  9,  7,  15, 16, 14, 13, 7,
                                      10, 13, 10, 8,  12, 13, 14, 13, 11, 11, 12, 11, 13, 10, 7};
  const std::vector<double> rounded = {18.0, 18.5, 19.0, 19.5, 19.8, 20.0, 20.0, 20.0,
                                       20.0, 20.0, 20.2, 20.5, 21.0, 21.5, 22.0};
  for (int precision = 0; precision < 2; ++precision) {
    std::vector<double> out;
    const Call once{QST_SS_LAYOUT_BY_VARIABLE, {2, 0.5, 1e9}};
    ASSERT_EQ(precision ? run<float>(nine, 1, 9, once, out) : run<double>(nine, 1, 9, once, out), 0);
    EXPECT_EQ(out, std::vector<double>({1, 0, 1, 0, 1, 1, 0, 0, 1})) << precision;
  }
  const std::vector<std::array<double, 3>> runs = {{2, 0.05, 0.005}, {2, 0.3, 0.005}, {2, 0.5, 0.005},
                                                   {2, 0.5, 1e9},    {1, 0.05, 0.005}, {1, 0.3, 0.005}};
  for (const auto *x : {&nine, &counts, &rounded}) {
    const int64_t n = (int64_t)x->size();
    const auto want = reference(*x, 1, n, runs);
    for (size_t k = 0; k < runs.size(); ++k)
      for (int precision = 0; precision < 2; ++precision) {
        std::vector<double> out;
        const Call call{QST_SS_LAYOUT_BY_OBSERVATION, {runs[k][0], runs[k][1], runs[k][2]}};
        const int32_t status = precision ? run<float>(*x, 1, n, call, out) : run<double>(*x, 1, n, call, out);
        EXPECT_EQ(status, want[k].first) << "n " << n << " run " << k << " precision " << precision;
        EXPECT_EQ(out, want[k].second) << "n " << n << " run " << k << " precision " << precision;
      }
  }
  // The published counts: from the median start nobody is flagged.
  std::vector<double> out;
  ASSERT_EQ(run<double>(counts, 1, 30, {}, out), 0);
  EXPECT_EQ(out, std::vector<double>(30, 1.0));
  for (int start : {1, 2}) {
    const std::vector<double> flat(20, 3.25), plane = [] {
      std::vector<double> v(40);
      for (int i = 0; i < 20; ++i) v[i] = 0.5 * i, v[20 + i] = 1 - 0.25 * i;  // on a line
      return v;
    }();
    EXPECT_EQ(run<double>(flat, 1, 20, {QST_SS_LAYOUT_BY_VARIABLE, {(double)start, 0.05, 0.005}}, out),
              QST_SS_ERR_COV_NOT_POSITIVE);
    EXPECT_EQ(run<float>(flat, 1, 20, {QST_SS_LAYOUT_BY_VARIABLE, {(double)start, 0.05, 0.005}}, out),
              QST_SS_ERR_COV_NOT_POSITIVE);
    EXPECT_LT(run<double>(plane, 2, 20, {QST_SS_LAYOUT_BY_VARIABLE, {(double)start, 0.05, 0.005}}, out), 0);
  }
}

// Samples from one normal law keep about the share 1 - alpha: no run flags
// half of one, and each case flags under twice alpha on average from 100
// observations on, under three times alpha at 20 and 30 (where one
// observation is 3 to 5 percent), for 20 to 1000 observations of 1, 2 and
// 3 variables, readings rounded to 0.1 of a spread of 1.1, both starts,
// weights 0.5, 1, 2 and 3 in turn or none; at one size each the
// transcription's weights (the weighted median start, whose interpolation
// it does not carry, by its share alone).
TEST(OutlierDetection, SamplesFromOneNormalLaw) {
  const double alpha = 0.05;
  for (int64_t p = 1; p <= 3; ++p)
    for (int64_t n : {20, 30, 100, 300, 1000}) {
      const int sets = n >= 300 ? 4 : 12;
      const bool compared = n == (p == 1 ? 30 : p == 2 ? 100 : 1000);
      std::vector<std::pair<int32_t, std::vector<double>>> unweighted;  // both starts, set 0
      for (int rounded = 0; rounded < 2; ++rounded)
        for (int weighted = 0; weighted < 2; ++weighted)
          for (int start : {1, 2}) {
            double share = 0;
            for (int set = 0; set < sets; ++set) {
              // The same sample for both starts, with and without weights.
              Random r((uint64_t)(1000 * p + n) * 100 + 10 * (uint64_t)set + (uint64_t)rounded);
              std::vector<double> x(p * n), w(n), out;
              for (double &v : x) v = rounded ? std::round(200 + 11 * r.normal()) / 10 : 20 + 1.1 * r.normal();
              for (int64_t i = 0; i < n; ++i) w[i] = i % 4 == 0 ? 0.5 : (double)(i % 4);
              const Call call{QST_SS_LAYOUT_BY_VARIABLE, {(double)start, alpha, 0.005}, false,
                              weighted ? &w : nullptr};
              const std::string what = "p " + std::to_string(p) + " n " + std::to_string(n) +
                                       (rounded ? " rounded" : "") + (weighted ? " weighted" : "") + " start " +
                                       std::to_string(start) + " set " + std::to_string(set);
              ASSERT_EQ(run<double>(x, p, n, call, out), 0) << what;
              const int64_t flagged = std::count(out.begin(), out.end(), 0.0);
              EXPECT_LT(2 * flagged, n) << what;
              share += (double)flagged / (double)n / sets;
              if (set > 0 || !compared || rounded || (weighted && start == 2)) continue;
              if (!weighted && start == 1) unweighted = reference(x, p, n, {{1, alpha, 0.005}, {2, alpha, 0.005}});
              const auto want =
                  weighted ? reference(x, p, n, {{1, alpha, 0.005}}, &w)[0] : unweighted[start == 1 ? 0 : 1];
              EXPECT_EQ(0, want.first) << what;
              EXPECT_EQ(out, want.second) << what;
            }
            EXPECT_LT(share, (n < 100 ? 3 : 2) * alpha) << "p " << p << " n " << n << " start " << start;
          }
    }
}

// Observations of weight 0 do not count in n: fewer than 5p others are
// refused before anything is written, as are fewer than 5p observations.
TEST(OutlierDetection, ObservationsOfWeightZeroDoNotCount) {
  const int64_t p = 2, n = 12;
  const auto x = sample(p, n, 0, 2);
  std::vector<double> w(n, 1), o(n, -1);
  w[3] = w[7] = w[11] = 0;  // 9 of weight
  Task<double> task(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data(), w.data());
  task.edit(QST_SS_PARAM_OUTLIER_WEIGHTS, o.data());
  EXPECT_EQ(_qstdSSOutliersDetection(task, 0, QST_SS_ALG_BACON, cvn_core_thread_services()), QST_SS_ERR_NOBS);
  EXPECT_EQ(o, std::vector<double>(n, -1));
}

template <class T>
void validation() {
  const int64_t p = 2, n = 10;
  std::vector<T> data(p * n, 1), o(n, (T)-1);
  struct Case {
    const char *what;
    int32_t status;
    int64_t p, n, layout, method;
    bool output;
  };
  const Case cases[] = {
      {"p 0", QST_SS_ERR_DIMENSION, 0, n, QST_SS_LAYOUT_BY_VARIABLE, 0x20, true},
      {"n = 5p - 1", QST_SS_ERR_NOBS, p, 9, QST_SS_LAYOUT_BY_VARIABLE, 0x20, true},
      {"layout", QST_SS_ERR_LAYOUT, p, n, 0x30000, 0x20, true},
      {"no output, wrong method", QST_SS_ERR_NULL_OUTLIER_WEIGHTS, p, n, QST_SS_LAYOUT_BY_VARIABLE, 1, false},
      {"method", QST_SS_ERR_UNSUPPORTED, p, n, QST_SS_LAYOUT_BY_VARIABLE, 1, true},
  };
  for (const auto &c : cases) {
    Task<T> task(2, n, QST_SS_LAYOUT_BY_VARIABLE, data.data());
    task.set_p(c.p);
    task.set_n(c.n);
    task.edit_int(QST_SS_PARAM_DATA_LAYOUT, c.layout);
    if (c.output) task.edit(QST_SS_PARAM_OUTLIER_WEIGHTS, o.data());
    EXPECT_EQ(Bacon<T>::run(task, 0, c.method, cvn_core_thread_services()), c.status) << c.what;
    EXPECT_EQ(o, std::vector<T>(n, (T)-1)) << c.what;
  }
}

TEST(OutlierDetection, ValidationOrder) {
  validation<double>();
  validation<float>();
}

TEST(OutlierDetection, AllocationFailureLeaksNothing) {
  struct Set {
    int64_t p;
    std::vector<double> x;
  };
  // Correlated variables, and rounded readings whose start grows to full
  // rank.
  const Set sets[] = {{3, sample(3, 80, 7, 9)},
                      {1, {18.0, 18.5, 19.0, 19.5, 19.8, 20.0, 20.0, 20.0, 20.0, 20.0, 20.2, 20.5, 21.0, 21.5, 22.0}}};
  for (const Set &set : sets) {
    const int64_t p = set.p, n = (int64_t)set.x.size() / p;
    const auto &x = set.x;
    std::vector<double> w(n, 1);
    for (int64_t i = 0; i < n; i += 9) w[i] = 0;  // the copy of the others
    for (int start : {1, 2, -1}) {
      std::vector<double> o(n), params = {(double)std::abs(start), 0.05, 0.005};
      Task<double> task(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data(), start < 0 ? w.data() : nullptr);
      task.edit(QST_SS_PARAM_OUTLIER_WEIGHTS, o.data());
      task.edit_int(QST_SS_PARAM_N_OUTLIER_PARAMS, 3);
      task.edit(QST_SS_PARAM_OUTLIER_PARAMS, params.data());
      const int64_t live = cvn_core_test_live_allocations();
      for (int64_t k = 1;; ++k) {
        cvn_core_test_fail_allocation(k);
        const int32_t st = _qstdSSOutliersDetection(task, 0, QST_SS_ALG_BACON, cvn_core_thread_services());
        cvn_core_test_fail_allocation(0);
        EXPECT_EQ(cvn_core_test_live_allocations(), live) << k;
        if (st == 0) break;
        EXPECT_EQ(st, QST_SS_ERR_NO_MEMORY) << k;
        ASSERT_LT(k, 2000);
      }
    }
  }
}

}  // namespace
}  // namespace cvn::test::stats
