// Robust mean and covariance against a NumPy/SciPy transcription of the
// method (tests/stats/robust_covariance_reference.py), in both layouts, all
// covariance layouts, one thread and many, with the validation order and
// the parameter rules as tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "power_scale.h"
#include "stats_test.h"
#include "support/host_hooks.h"
#include "support/scratch.h"

namespace cvn::test::stats {
namespace {

template <class T>
struct Robust;
template <>
struct Robust<double> {
  static constexpr auto run = _qstdSSRobustCovariance;
};
template <>
struct Robust<float> {
  static constexpr auto run = _qstsSSRobustCovariance;
};

// p correlated normal variables (stored by variable), a fraction of the
// observations moved far away.
std::vector<double> sample(int64_t p, int64_t n, double outliers, uint64_t seed) {
  Random r(seed);
  std::vector<double> x(p * n);
  for (int64_t i = 0; i < n; ++i) {
    double common = r.normal();
    const bool far = r.uniform() < outliers;
    for (int64_t k = 0; k < p; ++k)
      x[k * n + i] = (k + 1) * (0.6 * common + 0.8 * r.normal()) + k + (far ? 25 + 5 * r.normal() : 0);
  }
  return x;
}

struct Reference {
  double M = 0, c = 0;
  std::vector<double> mean, cov;
};

// One reference per run of (breakdown point, rejection probability,
// accuracy, iteration limit), all from one Python process.
std::vector<Reference> reference(const std::vector<double> &x, int64_t p, int64_t n,
                                 const std::vector<std::array<double, 4>> &runs) {
  static int calls = 0;
  const std::string path = scratch_path("robust" + std::to_string(++calls) + ".data");
  std::ofstream(path, std::ios::binary).write((const char *)x.data(), x.size() * 8);
  std::string args = " " + std::to_string(p) + " " + std::to_string(n);
  for (const auto &r : runs) {
    char a[160];
    std::snprintf(a, sizeof a, " %.17g,%.17g,%.17g,%lld", r[0], r[1], r[2], (long long)r[3]);
    args += a;
  }
  const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR +
                              "/tests/stats/robust_covariance_reference.py " + path + args;
  std::vector<std::vector<double>> lines;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe) {
    char line[1 << 16];
    while (std::fgets(line, sizeof line, pipe)) {
      std::istringstream in(line);
      lines.emplace_back();
      double v;
      while (in >> v) lines.back().push_back(v);
    }
    pclose(pipe);
  }
  std::vector<Reference> out(runs.size());
  for (size_t k = 0; k < runs.size() && 3 * k + 2 < lines.size(); ++k) {
    if (lines[3 * k].size() != 2) break;
    out[k].M = lines[3 * k][0], out[k].c = lines[3 * k][1];
    out[k].mean = lines[3 * k + 1], out[k].cov = lines[3 * k + 2];
  }
  return out;
}

struct Call {
  int64_t layout = QST_SS_LAYOUT_BY_VARIABLE;
  int covCode = QST_SS_MATRIX_FULL;
  std::vector<double> params;  // given as they are, count included
  bool oneThread = false;
};

// Runs the export on x (by variable, transposed for the other layout) and
// returns the mean and the full covariance read back from its layout.
template <class T>
int32_t run(const std::vector<double> &x, int64_t p, int64_t n, const Call &call, std::vector<double> &mean,
            std::vector<double> &cov) {
  std::vector<T> data(p * n);
  for (int64_t k = 0; k < p; ++k)
    for (int64_t i = 0; i < n; ++i)
      data[call.layout == QST_SS_LAYOUT_BY_VARIABLE ? k * n + i : i * p + k] = (T)x[k * n + i];
  std::vector<T> m(p, (T)-1), c(p * p, (T)-1), params(call.params.begin(), call.params.end());
  Task<T> task(p, n, call.layout, data.data());
  task.edit(QST_SS_PARAM_ROBUST_MEAN, m.data());
  task.edit(QST_SS_PARAM_ROBUST_COVARIANCE, c.data());
  task.edit_int(QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, call.covCode);
  if (!params.empty()) {
    task.edit_int(QST_SS_PARAM_N_ROBUST_PARAMS, (int64_t)params.size());
    task.edit(QST_SS_PARAM_ROBUST_PARAMS, params.data());
  }
  const int32_t status = Robust<T>::run(task, 0, QST_SS_ALG_TRANSLATED_BIWEIGHT,
                                        call.oneThread ? nullptr : cvn_core_thread_services());
  mean.assign(m.begin(), m.end());
  cov.assign(p * p, 0);
  int64_t at = 0;
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) {
      if (call.covCode == QST_SS_MATRIX_FULL)
        cov[i * p + j] = c[i * p + j];
      else if ((call.covCode == QST_SS_MATRIX_LOWER_ROWS && j <= i) || (call.covCode == QST_SS_MATRIX_UPPER_ROWS && j >= i))
        cov[i * p + j] = cov[j * p + i] = c[at++];
    }
  // Nothing written past the packed values.
  for (int64_t k = at; call.covCode != QST_SS_MATRIX_FULL && k < p * p; ++k) EXPECT_EQ(c[k], (T)-1);
  return status;
}

template <class T>
void agrees(const std::vector<double> &x, int64_t p, int64_t n, const Call &call, const Reference &want,
            const char *what) {
  std::vector<double> mean, cov;
  ASSERT_EQ(run<T>(x, p, n, call, mean, cov), 0) << what;
  ASSERT_EQ(want.mean.size(), (size_t)p) << what;
  const double tolerance = sizeof(T) == 8 ? 1e-8 : 2e-3;
  double scale = 0;
  for (double v : want.cov) scale = std::max(scale, std::fabs(v));
  for (int64_t k = 0; k < p; ++k)
    EXPECT_NEAR(mean[k], want.mean[k], tolerance * (1 + std::fabs(want.mean[k]))) << what << " mean " << k;
  for (int64_t k = 0; k < p * p; ++k) EXPECT_NEAR(cov[k], want.cov[k], tolerance * scale) << what << " cov " << k;
}

void against_reference() {
  struct Set {
    int64_t p, n;
    double outliers;
  };
  for (const Set s : {Set{1, 101, 0.1}, Set{3, 400, 0.15}, Set{5, 2500, 0.1}}) {
    const auto x = sample(s.p, s.n, s.outliers, 3 * s.p + s.n);
    const double r = 0.5 * (s.n - s.p) / s.n;
    const auto want = reference(x, s.p, s.n,
                                {{r, 0.001, 0.001, 100}, {r, 0.001, 0.001, 0}, {0.3, 0.05, 1e-6, 2}, {r, 0.5, 0.001, 100}});
    // Defaults, and parameters capped, defaulted, truncated or ignored.
    for (int64_t layout : {QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION})
      for (int covCode : {0, 1, 2}) {
        agrees<double>(x, s.p, s.n, {layout, covCode, {}}, want[0], "defaults");
        agrees<float>(x, s.p, s.n, {layout, covCode, {}}, want[0], "defaults");
      }
    agrees<double>(x, s.p, s.n, {QST_SS_LAYOUT_BY_VARIABLE, 0, {}, true}, want[0], "one thread");
    if (s.n >= 2500) continue;  // the many-thread set: layouts and threads only
    agrees<double>(x, s.p, s.n, {QST_SS_LAYOUT_BY_OBSERVATION, 0, {0.6, 0, -1, -5}}, want[0], "defaults by rule");
    agrees<float>(x, s.p, s.n, {QST_SS_LAYOUT_BY_VARIABLE, 0, {0.6, 0.001, 0.001, 100, 7}}, want[0], "five ignored");
    for (auto *f : {agrees<double>, agrees<float>}) {
      f(x, s.p, s.n, {QST_SS_LAYOUT_BY_VARIABLE, 1, {r, 0.001, 0.001, 0}}, want[1], "start only");
      f(x, s.p, s.n, {QST_SS_LAYOUT_BY_OBSERVATION, 2, {0.3, 0.05, 1e-6, 2.9}}, want[2], "two iterations");
      f(x, s.p, s.n, {QST_SS_LAYOUT_BY_VARIABLE, 0, {r, 0.5, 0.001, 100}}, want[3], "hard rejection");
    }
    EXPECT_EQ(want[3].c, 0);
  }
}

TEST(RobustCovariance, AgreesWithNumpyTranscription) { against_reference(); }

// The estimate resists far outliers that move the plain mean.
TEST(RobustCovariance, IgnoresFarOutliers) {
  const int64_t p = 2, n = 600;
  const auto x = sample(p, n, 0.2, 11);
  std::vector<double> mean, cov;
  ASSERT_EQ(run<double>(x, p, n, {}, mean, cov), 0);
  for (int64_t k = 0; k < p; ++k) EXPECT_NEAR(mean[k], (double)k, 0.3 * (k + 1)) << k;
}

// Location and scatter are translation-equivariant: data moved by c give the
// location moved by c, the same scatter and the same status, in both
// layouts and precisions (float: within the rounding of values near c).
template <class T>
void translated() {
  using Far = FarOffsets<T>;
  const double tolerance = sizeof(T) == 8 ? 1e-5 : 2e-4;
  struct Set {
    int64_t p, n;
    double outliers;
    std::vector<double> params;
  };
  for (const Set &s : {Set{3, 400, 0.05, {}}, Set{2, 300, 0.15, {}}, Set{3, 200, 0.1, {0.4, 0.5, 0.001, 100}}}) {
    std::vector<double> x = sample(s.p, s.n, s.outliers, 7 * s.p + s.n);
    for (double &v : x) v = Far::on_grid(v);
    std::vector<double> mean0, cov0;
    const int32_t status0 = run<T>(x, s.p, s.n, {QST_SS_LAYOUT_BY_VARIABLE, 0, s.params}, mean0, cov0);
    for (double c : Far::offsets())
      for (int64_t layout : {QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION}) {
        std::vector<double> moved = x, mean, cov;
        for (double &v : moved) v += c;
        const std::string what = "p " + std::to_string(s.p) + " offset " + std::to_string(c) + " layout " +
                                 std::to_string(layout);
        ASSERT_EQ(run<T>(moved, s.p, s.n, {layout, 0, s.params}, mean, cov), status0) << what;
        if (status0 != 0) continue;
        for (int64_t i = 0; i < s.p; ++i) {
          const double spread = std::sqrt(cov0[i * s.p + i]);
          EXPECT_NEAR(mean[i] - c, mean0[i], tolerance * spread + std::fabs(c) * std::numeric_limits<T>::epsilon())
              << what << " mean " << i;
          for (int64_t j = 0; j < s.p; ++j)
            EXPECT_NEAR(cov[i * s.p + j], cov0[i * s.p + j], tolerance * spread * std::sqrt(cov0[j * s.p + j]))
                << what << " cov " << i << j;
        }
      }
  }
}

TEST(RobustCovariance, TranslatedData) {
  translated<double>();
  translated<float>();
}

// Copies moved from zero, as stored in the precision, against the
// transcription of those stored values: by 40 spreads (which the method
// takes as they are) and far beyond (float 3e4 and 1e6, double 1e9 and
// 1e12, which it takes less a shift); the means within the tolerance of
// the spread and a few units in the last place of c.  (The transcription
// itself loses digits far from zero, in its projections and plain sums: it
// is given the stored values less c, which the method follows exactly,
// and its mean gets c back.)  And in double, data
// on a grid moved by up to 40 spreads give the covariance of the data as
// given within 2e-14 of its scale: the weighted covariances of the start
// and of the iteration are about their exact means (raw products lost 3e-13
// at 30 spreads).
template <class T>
void moved_as_stored() {
  const bool single = std::is_same_v<T, float>;
  const int64_t p = 3, n = 300;
  const std::vector<double> x = sample(p, n, 0.1, 61);
  const std::vector<double> offsets = single ? std::vector<double>{40, -3e4, 1e6} : std::vector<double>{40, -1e9, 1e12};
  const double tolerance = single ? 2e-3 : 1e-8;
  for (double c : offsets) {
    std::vector<double> moved(x);
    for (double &v : moved) v = (double)(T)(v + c);
    std::vector<double> recentred(moved);
    for (double &v : recentred) v -= c;
    std::vector<Reference> want = reference(recentred, p, n, {{0.5 * (n - p) / n, 0.001, 0.001, 100}});
    ASSERT_EQ(want[0].mean.size(), (size_t)p);
    for (double &m : want[0].mean) m += c;
    std::vector<double> mean, cov;
    ASSERT_EQ(run<T>(moved, p, n, {}, mean, cov), 0) << c;
    double scale = 0;
    for (double v : want[0].cov) scale = std::max(scale, std::fabs(v));
    const double last = 4 * std::fabs(c) * std::numeric_limits<T>::epsilon();
    for (int64_t k = 0; k < p; ++k)
      EXPECT_NEAR(mean[k], want[0].mean[k], tolerance * std::sqrt(scale) + last) << "moved by " << c << ", mean " << k;
    for (int64_t k = 0; k < p * p; ++k)
      EXPECT_NEAR(cov[k], want[0].cov[k], tolerance * scale) << "moved by " << c << ", covariance " << k;
  }
  if (single) return;
  std::vector<double> grid(x), base, cov0;
  for (double &v : grid) v = FarOffsets<T>::on_grid(v);
  ASSERT_EQ(run<T>(grid, p, n, {}, base, cov0), 0);
  double scale = 0;
  for (double v : cov0) scale = std::max(scale, std::fabs(v));
  for (double spreads : {10, 20, 30, 40}) {
    std::vector<double> moved(grid), mean, cov;
    for (double &v : moved) v += spreads * std::sqrt(scale);
    for (double &v : moved) v = FarOffsets<T>::on_grid(v);
    ASSERT_EQ(run<T>(moved, p, n, {}, mean, cov), 0);
    for (int64_t k = 0; k < p * p; ++k)
      EXPECT_NEAR(cov[k], cov0[k], 2e-14 * scale) << "moved by " << spreads << " spreads, covariance " << k;
  }
}

TEST(RobustCovariance, MovedCopiesAsStored) {
  moved_as_stored<double>();
  moved_as_stored<float>();
}

// Data of any scale give the robust mean and covariance scaled: the
// two-variable set, and sets of three and four variables, times 2^k agree
// with the transcription of the sets as given, scaled back, and give the
// estimates of the sets as given times 2^k and 2^2k exactly, where the
// covariance of the data as given used to overflow or underflow (float
// from 2^32, double from 2^300 and 2^-300) or fall below the rank test's
// absolute floor (which moved the estimates of double data times 2^-30).
TEST(RobustCovariance, SetsAtAnyScale) {
  struct Set {
    const char *what;
    int64_t p;
    std::vector<double> x;
  };
  const Set sets[] = {{"two variables", 2, two_variable_set()},
                      {"three variables", 3, sample(3, 25, 0.1, 31)},
                      {"four variables", 4, sample(4, 20, 0.1, 47)}};
  struct Scales {
    bool single;
    std::vector<int> k;
  };
  const Scales scales[] = {{true, {-12, 30, -30, 32, -32, 60, -60}},
                           {false, {-30, 200, -200, 250, -250, 300, -300, 500, -500}}};
  for (const Set &set : sets) {
    const int64_t n = (int64_t)set.x.size() / set.p;
    const auto want = reference(set.x, set.p, n, {{0.5 * (n - set.p) / n, 0.001, 0.001, 100}});
    ASSERT_EQ(want[0].mean.size(), (size_t)set.p) << set.what;
    for (const Scales &s : scales) {
      std::vector<double> mean0, cov0;
      const Call given{QST_SS_LAYOUT_BY_VARIABLE, 0, {}};
      ASSERT_EQ(s.single ? run<float>(set.x, set.p, n, given, mean0, cov0) : run<double>(set.x, set.p, n, given, mean0, cov0), 0);
      for (int k : s.k)
        for (int64_t layout : {QST_SS_LAYOUT_BY_VARIABLE, QST_SS_LAYOUT_BY_OBSERVATION}) {
          const std::string what = std::string(set.what) + (s.single ? " float" : " double") + " times 2^" +
                                   std::to_string(k) + " layout " + std::to_string(layout);
          std::vector<double> x, mean, cov;
          ASSERT_TRUE(s.single ? scaled_exactly<float>(set.x, n, std::vector<int>(set.p, k), x)
                               : scaled_exactly<double>(set.x, n, std::vector<int>(set.p, k), x))
              << what;
          const Call call{layout, 0, {}};
          ASSERT_EQ(s.single ? run<float>(x, set.p, n, call, mean, cov) : run<double>(x, set.p, n, call, mean, cov), 0)
              << what;
          Reference back;
          for (double v : mean) back.mean.push_back(std::ldexp(v, -k));
          for (double v : cov) back.cov.push_back(std::ldexp(v, -2 * k));
          const double tolerance = s.single ? 2e-3 : 1e-8;
          for (int64_t i = 0; i < set.p; ++i) {
            EXPECT_NEAR(back.mean[i], want[0].mean[i], tolerance * (1 + std::fabs(want[0].mean[i]))) << what << " mean " << i;
            EXPECT_EQ(back.mean[i], mean0[i]) << what << " mean " << i;
            for (int64_t j = 0; j < set.p; ++j) {
              const int64_t at = i * set.p + j;
              EXPECT_NEAR(back.cov[at], want[0].cov[at], tolerance * std::sqrt(want[0].cov[i * set.p + i] * want[0].cov[j * set.p + j]))
                  << what << " cov " << i << j;
              EXPECT_EQ(back.cov[at], cov0[at]) << what << " cov " << i << j;
            }
          }
        }
    }
  }
}

// Each variable times its own power of two, across the exponent range of
// each precision, gives the robust mean times that power and covariance
// (i, j) times the product of the two variables' powers, rounded once, with
// the same status, wherever the scaled data are exact: for one power for all
// variables and for powers apart, in both layouts and every covariance
// layout.
template <class T>
void scaled_copies() {
  struct Set {
    int64_t p, n;
    double outliers;
    size_t kStep;  // every kStep-th of the exponents
  };
  const std::vector<int> ks = exponents_across_range<T>(sizeof(T) == 8 ? 17 : 4);
  const int apart[4] = {0, -41, 29, -7};
  int64_t compared = 0;
  // The last set is larger than the sample from which the unit scale is
  // taken.
  for (const Set s : {Set{2, 40, 0.1, 1}, Set{3, 60, 0.15, 1}, Set{4, 80, 0.1, 1}, Set{2, 40000, 0.1, 16}}) {
    const std::vector<double> x = sample(s.p, s.n, s.outliers, 17 * s.p + s.n);
    std::vector<double> mean0, cov0;
    ASSERT_EQ(run<T>(x, s.p, s.n, {}, mean0, cov0), 0);
    for (size_t at = 0; at < ks.size(); at += s.kStep)
      for (bool each : {false, true}) {
        std::vector<int> powers(s.p, ks[at]);
        for (int64_t v = 0; each && v < s.p; ++v) powers[v] += apart[v];
        std::vector<double> xs, mean, cov;
        if (!scaled_exactly<T>(x, s.n, powers, xs)) continue;
        const Call call{at % 2 ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE, (int)(at % 3), {}};
        std::string what = "p " + std::to_string(s.p) + " powers";
        for (int e : powers) what += " " + std::to_string(e);
        ASSERT_EQ(run<T>(xs, s.p, s.n, call, mean, cov), 0) << what;
        for (int64_t i = 0; i < s.p; ++i) {
          EXPECT_EQ(mean[i], times_power<T>(mean0[i], powers[i])) << what << " mean " << i;
          for (int64_t j = 0; j < s.p; ++j)
            EXPECT_EQ(cov[i * s.p + j], times_power<T>(cov0[i * s.p + j], powers[i] + powers[j])) << what << " cov " << i << j;
        }
        ++compared;
      }
  }
  EXPECT_GT(compared, (int64_t)(3 * 2 * ks.size()) * 2 / 3);
}

TEST(RobustCovariance, ScaledCopies) {
  scaled_copies<double>();
  scaled_copies<float>();
}

// Each check in its turn, every earlier one passed; nothing written.
template <class T>
void validation() {
  const int64_t p = 2, n = 5;
  std::vector<T> data(p * n, 1), m(p, (T)-1), c(p * p, (T)-1);
  const auto threads = cvn_core_thread_services();
  struct Case {
    const char *what;
    int32_t status;
    int64_t p, n, layout, method;
    std::function<void(Task<T> &)> set;
  };
  auto outputs = [&](Task<T> &t) {
    t.edit(QST_SS_PARAM_ROBUST_MEAN, m.data());
    t.edit(QST_SS_PARAM_ROBUST_COVARIANCE, c.data());
  };
  const std::vector<Case> cases = {
      {"p 0", QST_SS_ERR_DIMENSION, 0, n, QST_SS_LAYOUT_BY_VARIABLE, 8, outputs},
      {"n = 2p", QST_SS_ERR_NOBS, p, 4, QST_SS_LAYOUT_BY_VARIABLE, 8, outputs},
      {"layout 0x30000", QST_SS_ERR_LAYOUT, p, n, 0x30000, 8, outputs},
      {"no mean", QST_SS_ERR_NULL_ROBUST_MEAN, p, n, QST_SS_LAYOUT_BY_VARIABLE, 8,
       [&](Task<T> &t) { t.edit(QST_SS_PARAM_ROBUST_COVARIANCE, c.data()); }},
      {"no covariance", QST_SS_ERR_NULL_ROBUST_COVARIANCE, p, n, QST_SS_LAYOUT_BY_VARIABLE, 8,
       [&](Task<T> &t) { t.edit(QST_SS_PARAM_ROBUST_MEAN, m.data()); }},
      {"no covariance layout", QST_SS_ERR_NULL_LAYOUT, p, n, QST_SS_LAYOUT_BY_VARIABLE, 8, outputs},
      {"covariance layout 3", QST_SS_ERR_LAYOUT, p, n, QST_SS_LAYOUT_BY_VARIABLE, 8,
       [&](Task<T> &t) {
         outputs(t);
         t.edit_int(QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, 3);
       }},
      {"method", QST_SS_ERR_UNSUPPORTED, p, n, QST_SS_LAYOUT_BY_VARIABLE, 1,
       [&](Task<T> &t) {
         outputs(t);
         t.edit_int(QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, 0);
       }},
  };
  for (const auto &k : cases) {
    Task<T> task(2, n, QST_SS_LAYOUT_BY_VARIABLE, data.data());
    task.set_p(k.p);
    task.set_n(k.n);
    task.edit_int(QST_SS_PARAM_DATA_LAYOUT, k.layout);
    k.set(task);
    EXPECT_EQ(Robust<T>::run(task, 0, k.method, threads), k.status) << k.what;
    EXPECT_EQ(m, std::vector<T>(p, (T)-1)) << k.what;
    EXPECT_EQ(c, std::vector<T>(p * p, (T)-1)) << k.what;
  }
  // Seven of nine observations at one point: every variable's MAD is 0, so
  // every start sum is 0 and the start keeps no observation (the basic
  // estimates would otherwise divide by a zero total weight).
  std::vector<T> same(p * 9, 1);
  same[8] = 5, same[17] = -3;
  Task<T> task(p, 9, QST_SS_LAYOUT_BY_VARIABLE, same.data());
  outputs(task);
  task.edit_int(QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, 0);
  EXPECT_EQ(Robust<T>::run(task, 0, 9, threads), QST_SS_ERR_TOO_FEW_GOOD_OBS);
}

TEST(RobustCovariance, ValidationOrder) {
  validation<double>();
  validation<float>();
}

// Every allocation failed in turn: refused with QST_SS_ERR_NO_MEMORY and
// nothing kept.
TEST(RobustCovariance, AllocationFailureLeaksNothing) {
  const int64_t p = 3, n = 60;
  const auto x = sample(p, n, 0.1, 5);
  std::vector<double> m(p), c(p * p);
  Task<double> task(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data());
  task.edit(QST_SS_PARAM_ROBUST_MEAN, m.data());
  task.edit(QST_SS_PARAM_ROBUST_COVARIANCE, c.data());
  task.edit_int(QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, 1);
  const int64_t live = cvn_core_test_live_allocations();
  for (int64_t k = 1;; ++k) {
    cvn_core_test_fail_allocation(k);
    const int32_t st = _qstdSSRobustCovariance(task, 0, 8, cvn_core_thread_services());
    cvn_core_test_fail_allocation(0);
    EXPECT_EQ(cvn_core_test_live_allocations(), live) << k;
    if (st == 0) break;
    EXPECT_EQ(st, QST_SS_ERR_NO_MEMORY) << k;
    ASSERT_LT(k, 5000);
  }
  // And without room for the eigenvectors' buffer.
  const cvn::test::RefuseBlasBuffers refuse;
  EXPECT_EQ(_qstdSSRobustCovariance(task, 0, 8, cvn_core_thread_services()), QST_SS_ERR_NO_MEMORY);
  EXPECT_EQ(cvn_core_test_live_allocations(), live);
}

}  // namespace
}  // namespace cvn::test::stats
