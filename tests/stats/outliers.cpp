// Outlier detection against a NumPy/SciPy transcription of the method
// (tests/stats/outliers_reference.py), with the parameter rules, task
// weights, threads and the validation order as tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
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
                                                              const std::vector<std::array<double, 3>> &runs) {
  static int calls = 0;
  const std::string path = scratch_path("bacon" + std::to_string(++calls) + ".data");
  std::ofstream(path, std::ios::binary).write((const char *)x.data(), x.size() * 8);
  std::string args = " " + std::to_string(p) + " " + std::to_string(n);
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

// A pass that leaves too few observations for a covariance: p = 1,
// x_i = 0.37 i - (i mod 7) for i = 0 ... 29, the median start, alpha from
// 0.50 to 0.99 and the stopping criteria 0.005 and 0.9.  Every run gives the
// transcription's status and weights, and at most 4 observations are left.
// With the criterion 0.005 a run whose last pass keeps 0 or 1 observation
// goes on, and the next pass's covariance test refuses with -4033 (alpha
// 0.72 and above); one that keeps 2 to 4 ends with -4026 (below 0.72).
// With 0.9 a pass down to 1 observation changes r by less than the
// criterion and ends the iteration with -4026 (at some alpha up to 0.90);
// only one down to 0 goes on to -4033 (0.91 and above).
TEST(OutlierDetection, SubsetsTooSmallForACovariance) {
  const int64_t n = 30;
  std::vector<double> x(n);
  for (int64_t i = 0; i < n; ++i) x[i] = 0.37 * (double)i - (double)(i % 7);
  struct Rule {
    double criterion;
    int mostKeptForCovarianceRefusal, firstRefusedAlpha;  // alpha in hundredths
  };
  const Rule rules[] = {{0.005, 1, 72}, {0.9, 0, 91}};
  std::vector<std::array<double, 3>> runs;
  for (const Rule &rule : rules)
    for (int a = 50; a <= 99; ++a) runs.push_back({0, a / 100.0, rule.criterion});
  const auto want = reference(x, 1, n, runs);
  int endedWithOne[2] = {0, 0};
  for (size_t k = 0; k < runs.size(); ++k)
    for (int precision = 0; precision < 2; ++precision) {
      const Rule &rule = rules[k / 50];
      const int hundredths = 50 + (int)(k % 50);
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
      endedWithOne[k / 50] += kept == 1 && status == QST_SS_ERR_TOO_FEW_GOOD_OBS;
    }
  EXPECT_GT(endedWithOne[1], 0);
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
  const int64_t p = 3, n = 80;
  const auto x = sample(p, n, 7, 9);
  for (int start : {1, 2}) {
    std::vector<double> o(n), params = {(double)start, 0.05, 0.005};
    Task<double> task(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data());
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

}  // namespace
}  // namespace cvn::test::stats
