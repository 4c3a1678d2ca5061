// Pooled and group means and covariances against numpy.cov(aweights=...,
// ddof=1) per group, in every data, matrix and integer layout, with and
// without weights and variable mask, on one thread and many; the checks in
// their order; the groups that used to poison the pooled estimates; and
// against exact values (MPFR) of the data as stored: the cases of readings
// far from zero, fill values and constant variables, random groups, and
// copies moved far from zero.
#include <gtest/gtest.h>
#include <mpfr.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <cstring>
#include <climits>
#include <vector>

#include "cvn_core.h"
#include "power_scale.h"
#include "stats_test.h"
#include "support/host_hooks.h"
#include "support/scratch.h"

namespace cvn::test::stats {
namespace {

template <class T>
constexpr auto pooled = std::is_same_v<T, double> ? _qstdSSPooledCovariance : _qstsSSPooledCovariance;

const CvnThreadServices *host() { return cvn_core_thread_services(); }

constexpr uint64_t kAll = QST_SS_EST_POOLED_COVARIANCE | QST_SS_EST_GROUP_COVARIANCE | QST_SS_EST_POOLED_MEAN |
                          QST_SS_EST_GROUP_MEAN;

// A data set by observation: n x p values, group numbers, weights.
struct Set {
  int64_t n, p;
  std::vector<double> x, w;
  std::vector<int64_t> groups;
};

// NumPy's answer: per group {W, means, covariance row by row}, then pooled.
struct Reference {
  std::vector<std::vector<double>> group;
  std::vector<double> pooled;
};

Reference numpy_pooled(const Set &s, bool weighted) {
  static int calls = 0;
  const std::string tag = "pooled" + std::to_string(++calls);
  const std::string xs = scratch_path(tag + ".x"), gs = scratch_path(tag + ".g"), ws = scratch_path(tag + ".w");
  std::ofstream(xs, std::ios::binary).write((const char *)s.x.data(), s.x.size() * 8);
  std::ofstream(gs, std::ios::binary).write((const char *)s.groups.data(), s.groups.size() * 8);
  std::ofstream(ws, std::ios::binary).write((const char *)s.w.data(), s.w.size() * 8);
  const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/tests/stats/pooled_reference.py " +
                              xs + " " + gs + " " + std::to_string(s.n) + " " + std::to_string(s.p) +
                              (weighted ? " " + ws : "");
  Reference r;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::string line;
  char chunk[65536];
  while (std::fgets(chunk, sizeof chunk, pipe)) {
    line += chunk;
    if (line.back() != '\n') continue;
    std::istringstream in(line);
    std::string name;
    in >> name;
    std::vector<double> values;
    if (name == "group") {
      int64_t g;
      in >> g;
    }
    std::string word;
    while (in >> word) values.push_back(std::strtod(word.c_str(), nullptr));
    (name == "group" ? r.group.emplace_back(values) : r.pooled) = values;
    line.clear();
  }
  pclose(pipe);
  return r;
}

// Groups 0..5 over n observations, group 3 carried by nobody; weights with
// zero and negative leading members in some groups and a zero inside.
Set make_set(int64_t n, int64_t p, uint64_t seed) {
  Set s{n, p, std::vector<double>(n * p), std::vector<double>(n), std::vector<int64_t>(n)};
  Random r(seed);
  const int64_t G = 6;
  for (int64_t i = 0; i < n; ++i) {
    int64_t g = (int64_t)(r.next() % G);
    if (g == 3) g = 4;
    s.groups[i] = g;
    s.w[i] = 0.25 + r.uniform() * 2;
    for (int64_t j = 0; j < p; ++j) s.x[i * p + j] = (r.uniform() - 0.5) * (j + 1) + 3 * g + 0.5 * j;
  }
  // Leading members without a positive weight are not used.
  int64_t seen[G] = {};
  for (int64_t i = 0; i < n; ++i) {
    const int64_t g = s.groups[i];
    if (seen[g] < 2 && (g == 1 || g == 4)) s.w[i] = seen[g] == 0 ? -1.0 : 0.0;
    ++seen[g];
  }
  s.w[n - 1] = 0;
  return s;
}

// The expected value of a symmetric matrix element over the kept variables,
// or nothing for a position the layout does not write.
struct Layout {
  int64_t code;
  // Position of (i, j) (i <= j kept-variable ranks among m) in the block, or
  // -1 for the full layout's own indexing.
  static std::vector<std::pair<int64_t, int64_t>> positions(int64_t code, const std::vector<int64_t> &kept,
                                                           int64_t p) {
    std::vector<std::pair<int64_t, int64_t>> out;  // (position, i * p + j)
    int64_t at = 0;
    for (size_t a = 0; a < kept.size(); ++a)
      for (size_t b = 0; b < kept.size(); ++b) {
        const int64_t i = kept[a], j = kept[b];
        if (code == QST_SS_MATRIX_FULL)
          out.push_back({i * p + j, i * p + j});
        else if ((code & 2) ? b >= a : b <= a)
          out.push_back({at++, i * p + j});
      }
    return out;
  }
};

// Groups and their selection (32- or 64-bit), every output of both forms,
// both covariance matrices in layout `code`.
template <class T>
void edit_all_outputs(Task<T> &task, const void *groups, const void *select, std::vector<T> &gm,
                      std::vector<T> &gc, std::vector<T> &pm, std::vector<T> &pc,
                      int code = QST_SS_MATRIX_FULL) {
  ASSERT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_GROUP_INDEX, groups), 0);
  ASSERT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_GROUP_SELECT, select), 0);
  task.edit(QST_SS_PARAM_GROUP_MEANS, gm.data());
  task.edit(QST_SS_PARAM_GROUP_COVARIANCES, gc.data());
  task.edit(QST_SS_PARAM_POOLED_MEAN, pm.data());
  task.edit(QST_SS_PARAM_POOLED_COVARIANCE, pc.data());
  task.edit_int(QST_SS_PARAM_GROUP_COVARIANCE_LAYOUT, code);
  task.edit_int(QST_SS_PARAM_POOLED_COVARIANCE_LAYOUT, code);
}

template <class T>
void against_numpy(int64_t n, int64_t p, uint64_t seed) {
  const Set s = make_set(n, p, seed);
  const int64_t G = 6;
  const double tol = std::is_same_v<T, float> ? 3e-5 : 1e-12;
  for (bool weighted : {false, true}) {
    const Reference ref = numpy_pooled(s, weighted);
    ASSERT_EQ((int64_t)ref.group.size(), G);
    ASSERT_EQ((int64_t)ref.pooled.size(), p + p * p);
    for (int64_t layout : {(int64_t)QST_SS_LAYOUT_BY_OBSERVATION, (int64_t)QST_SS_LAYOUT_BY_VARIABLE, (int64_t)0x30000})
      for (int64_t code : {(int64_t)QST_SS_MATRIX_FULL, (int64_t)QST_SS_MATRIX_LOWER_ROWS, (int64_t)QST_SS_MATRIX_UPPER_ROWS})
        for (bool wide : {false, true})
          for (bool masked : {false, true}) {
            std::vector<T> x(n * p), w(s.w.begin(), s.w.end());
            for (int64_t i = 0; i < n; ++i)
              for (int64_t j = 0; j < p; ++j)
                x[layout == QST_SS_LAYOUT_BY_OBSERVATION ? i * p + j : j * n + i] = (T)s.x[i * p + j];
            std::vector<int64_t> mask64(p, 1), kept;
            if (masked) mask64[1] = 0, mask64[p - 1] = 0;
            for (int64_t j = 0; j < p; ++j)
              if (mask64[j]) kept.push_back(j);
            std::vector<int32_t> mask32(mask64.begin(), mask64.end()), groups32(s.groups.begin(), s.groups.end());
            // Groups 0, 2, 3 (empty) and 4 selected: slots 0..3.
            std::vector<int64_t> select64 = {1, 0, 1, 1, 1, 0};
            std::vector<int32_t> select32(select64.begin(), select64.end());
            const int64_t selectedGroups[] = {0, 2, 4};
            const int64_t stride = code == QST_SS_MATRIX_FULL ? p * p : p * (p + 1) / 2;
            std::vector<T> gm(4 * p, -7), gc(4 * stride, -7), pm(p, -7), pc(p * p, -7);
            Task<T> task(p, n, layout == QST_SS_LAYOUT_BY_OBSERVATION ? layout : QST_SS_LAYOUT_BY_VARIABLE, x.data(),
                         weighted ? w.data() : nullptr,
                         masked ? (wide ? (const void *)mask64.data() : mask32.data()) : nullptr, wide);
            task.edit_int(QST_SS_PARAM_DATA_LAYOUT, layout);  // 0x30000 counts as by variable
            const void *groups = wide ? (const void *)s.groups.data() : groups32.data();
            const void *select = wide ? (const void *)select64.data() : select32.data();
            ASSERT_NO_FATAL_FAILURE(edit_all_outputs(task, groups, select, gm, gc, pm, pc, code));
            ASSERT_EQ(pooled<T>(task, kAll, QST_SS_ALG_ONE_PASS, host()), 0);
            const std::string where = std::string(" weighted ") + std::to_string(weighted) + " layout " +
                                      std::to_string(layout) + " code " + std::to_string(code) + " wide " +
                                      std::to_string(wide) + " masked " + std::to_string(masked);
            auto near = [&](T got, double want, const std::string &what) {
              EXPECT_NEAR(got, want, tol * std::max(1.0, std::fabs(want))) << what << where;
            };
            for (int64_t k = 0; k < 3; ++k) {
              const std::vector<double> &g = ref.group[selectedGroups[k]];
              const int64_t slot = k == 2 ? 3 : k;
              for (int64_t j = 0; j < p; ++j)
                if (mask64[j]) near(gm[slot * p + j], g[1 + j], "group mean");
                else EXPECT_EQ(gm[slot * p + j], (T)-7) << where;
              for (auto [at, ij] : Layout::positions(code, kept, p))
                near(gc[slot * stride + at], g[1 + p + ij], "group covariance");
            }
            // The empty group takes its slot; its estimates have no value.
            EXPECT_TRUE(std::isnan(gm[2 * p])) << where;
            for (int64_t j = 0; j < p; ++j)
              if (mask64[j]) near(pm[j], ref.pooled[j], "pooled mean");
            for (auto [at, ij] : Layout::positions(code, kept, p)) near(pc[at], ref.pooled[p + ij], "pooled covariance");
            if (code == QST_SS_MATRIX_FULL)
              for (int64_t j = 0; j < p; ++j) EXPECT_EQ(pc[j * p + 1] == (T)-7, masked) << where;
            else
              EXPECT_EQ(pc[kept.size() * (kept.size() + 1) / 2], (T)-7) << where;
          }
  }
}

TEST(PooledCovariance, AgainstNumpyInEveryLayout) {
  against_numpy<double>(400, 4, 71);  // one thread
  against_numpy<float>(400, 4, 72);
  against_numpy<double>(300, 12, 73);  // threads asked for
  against_numpy<float>(300, 12, 74);
}


// Only what is asked for is written; the group estimates of one thread and
// of many agree bit for bit, the pooled ones within rounding.
template <class T>
void requests_and_threads() {
  const int64_t n = 500, p = 12;
  const Set s = make_set(n, p, 75);
  std::vector<T> x(s.x.begin(), s.x.end()), w(s.w.begin(), s.w.end());
  std::vector<int32_t> groups(s.groups.begin(), s.groups.end()), select(6, 1);
  auto run = [&](uint64_t est, int64_t threadCount, std::vector<T> &gm, std::vector<T> &gc, std::vector<T> &pm,
                 std::vector<T> &pc) {
    cvn_core_set_max_threads(threadCount);
    Task<T> task(p, n, QST_SS_LAYOUT_BY_OBSERVATION, x.data(), w.data());
    ASSERT_NO_FATAL_FAILURE(edit_all_outputs(task, groups.data(), select.data(), gm, gc, pm, pc));
    EXPECT_EQ(pooled<T>(task, est, 0x3, host()), 0);
    cvn_core_set_max_threads(0);
  };
  auto fresh = [&](size_t k) { return std::vector<T>(k, -7); };
  std::vector<T> gm1 = fresh(6 * p), gc1 = fresh(6 * p * p), pm1 = fresh(p), pc1 = fresh(p * p);
  std::vector<T> gm4 = fresh(6 * p), gc4 = fresh(6 * p * p), pm4 = fresh(p), pc4 = fresh(p * p);
  run(kAll, 1, gm1, gc1, pm1, pc1);
  run(kAll, 4, gm4, gc4, pm4, pc4);
  EXPECT_EQ(std::memcmp(gm1.data(), gm4.data(), gm1.size() * sizeof(T)), 0);
  EXPECT_EQ(std::memcmp(gc1.data(), gc4.data(), gc1.size() * sizeof(T)), 0);
  const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-13;
  for (int64_t k = 0; k < p; ++k) EXPECT_NEAR(pm1[k], pm4[k], tol * std::fabs(pm1[k]));
  for (int64_t k = 0; k < p * p; ++k) EXPECT_NEAR(pc1[k], pc4[k], tol * std::max<double>(1, std::fabs(pc1[k])));

  struct Row {
    uint64_t est;
    bool gm, gc, pm, pc;
  } rows[] = {
      {0, false, false, false, false},
      {QST_SS_EST_GROUP_MEAN, true, false, false, false},
      {QST_SS_EST_GROUP_COVARIANCE, true, true, false, false},
      {QST_SS_EST_POOLED_MEAN, false, false, true, false},
      {QST_SS_EST_POOLED_COVARIANCE, false, false, true, true},
      {QST_SS_EST_GROUP_MEAN | QST_SS_EST_POOLED_COVARIANCE, true, false, true, true},
  };
  for (const Row &r : rows) {
    std::vector<T> gm = fresh(6 * p), gc = fresh(6 * p * p), pm = fresh(p), pc = fresh(p * p);
    run(r.est, 1, gm, gc, pm, pc);
    // Without a covariance the sums may round differently in the last bit.
    auto same = [&](const std::vector<T> &got, const std::vector<T> &all, bool written) {
      for (size_t k = 0; k < got.size(); ++k) {
        if (!written) {
          ASSERT_EQ(got[k], (T)-7) << r.est << " " << k;
        } else if (std::isfinite(all[k])) {
          ASSERT_NEAR(got[k], all[k], tol * std::max<double>(1, std::fabs(all[k]))) << r.est << " " << k;
        }
      }
    };
    same(gm, gm1, r.gm);
    same(gc, gc1, r.gc);
    same(pm, pm1, r.pm);
    same(pc, pc1, r.pc);
  }
}

TEST(PooledCovariance, RequestsAndThreads) {
  requests_and_threads<double>();
  requests_and_threads<float>();
}

// A float weight total that a float count would freeze at 2^24: one member
// of weight 2^24 and 1000 of weight 1.  Counted in float, W - V / W would be
// 0 and the covariance infinite.
TEST(PooledCovariance, FloatWeightTotalsPassTwoToThe24) {
  const int64_t n = 1001, p = 1;
  std::vector<float> x(n), w(n, 1);
  w[0] = 0x1p24f;
  for (int64_t i = 1; i < n; ++i) x[i] = (float)(i % 2);
  std::vector<int32_t> groups(n, 0), select = {1};
  std::vector<float> gm(1, -7), gc(1, -7), pm(1, -7), pc(1, -7);
  Task<float> task(p, n, QST_SS_LAYOUT_BY_OBSERVATION, x.data(), w.data());
  ASSERT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_GROUP_INDEX, groups.data()), 0);
  ASSERT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_GROUP_SELECT, select.data()), 0);
  task.edit(QST_SS_PARAM_GROUP_MEANS, gm.data());
  task.edit(QST_SS_PARAM_GROUP_COVARIANCES, gc.data());
  task.edit_int(QST_SS_PARAM_GROUP_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
  ASSERT_EQ(pooled<float>(task, kAll & ~(QST_SS_EST_POOLED_COVARIANCE | QST_SS_EST_POOLED_MEAN), 2, host()), 0);
  // Long-double model of the weighted mean and covariance.
  long double W = 0, V = 0, sx = 0;
  for (int64_t i = 0; i < n; ++i) W += w[i], V += (long double)w[i] * w[i], sx += w[i] * x[i];
  const long double m = sx / W;
  long double S = 0;
  for (int64_t i = 0; i < n; ++i) S += w[i] * (x[i] - m) * (x[i] - m);
  EXPECT_NEAR(gm[0], (double)m, 1e-4 * (double)m);
  EXPECT_NEAR(gc[0], (double)(S / (W - V / W)), 1e-3 * (double)(S / (W - V / W)));
}

// What a validation case gives the routine; null pointers are left unset.
template <class T>
struct Fields {
  int64_t p = 2, n = 6, layout = QST_SS_LAYOUT_BY_OBSERVATION;
  bool noCount = false, noLayout = false, wide = false;
  const T *data;
  const void *groups, *select;
  T *gm, *gc, *pm, *pc;
  const void *gLayout, *pLayout;
};

template <class T>
void validation() {
  std::vector<T> x(12, 1), out(64, -7);
  std::vector<int32_t> groups = {0, 1, 0, 1, 2, 2}, negative = {0, 1, -1, 0, 0, 0};
  std::vector<int32_t> select = {1, 1, 1}, badSelect = {1, 2, 0};
  std::vector<int64_t> huge = {0, INT64_MAX / 4, 0, 0, 0, 0};
  const int32_t full = QST_SS_MATRIX_FULL;
  struct Row {
    const char *what;
    uint64_t est;
    int64_t method;
    int32_t status;
    std::function<void(Fields<T> &)> change;
  } rows[] = {
      {"layout without a layout bit", kAll, 2, QST_SS_ERR_LAYOUT, [&](Fields<T> &f) { f.layout = 0x40000; f.groups = nullptr; }},
      {"no group numbers", kAll, 2, QST_SS_ERR_NULL_GROUPS, [&](Fields<T> &f) { f.groups = nullptr; f.pm = nullptr; }},
      {"no pooled mean", QST_SS_EST_POOLED_COVARIANCE, 2, QST_SS_ERR_NULL_POOLED_MEAN, [&](Fields<T> &f) { f.pm = nullptr; f.pLayout = nullptr; }},
      {"no pooled mean for the mean", QST_SS_EST_POOLED_MEAN, 1, QST_SS_ERR_NULL_POOLED_MEAN, [&](Fields<T> &f) { f.pm = nullptr; }},
      {"no pooled layout", QST_SS_EST_POOLED_COVARIANCE, 2, QST_SS_ERR_NULL_LAYOUT, [&](Fields<T> &f) { f.pLayout = nullptr; f.pc = nullptr; }},
      {"no pooled covariance", QST_SS_EST_POOLED_COVARIANCE, 2, QST_SS_ERR_NULL_POOLED_COVARIANCE, [&](Fields<T> &f) { f.pc = nullptr; f.select = nullptr; }},
      {"no selection flags", QST_SS_EST_GROUP_MEAN, 2, QST_SS_ERR_NULL_GROUPS, [&](Fields<T> &f) { f.select = nullptr; f.gm = nullptr; }},
      {"no group means", QST_SS_EST_GROUP_COVARIANCE, 2, QST_SS_ERR_NULL_GROUP_MEANS, [&](Fields<T> &f) { f.gm = nullptr; f.gLayout = nullptr; }},
      {"no group layout", QST_SS_EST_GROUP_COVARIANCE, 2, QST_SS_ERR_NULL_LAYOUT, [&](Fields<T> &f) { f.gLayout = nullptr; f.gc = nullptr; }},
      {"no group covariances", QST_SS_EST_GROUP_COVARIANCE, 2, QST_SS_ERR_NULL_GROUP_COVARIANCES, [&](Fields<T> &f) { f.gc = nullptr; }},
      {"method without one pass", kAll, 1, QST_SS_ERR_UNSUPPORTED, [&](Fields<T> &f) { f.groups = negative.data(); }},
      {"negative group number", 0, 3, QST_SS_ERR_GROUPS, [&](Fields<T> &f) { f.groups = negative.data(); f.select = badSelect.data(); }},
      {"selection flag 2, nothing asked for", 0, 2, QST_SS_ERR_GROUPS, [&](Fields<T> &f) { f.select = badSelect.data(); }},
      // Fields the routine used to read without a look.
      {"no data layout", kAll, 1, QST_SS_ERR_NULL_LAYOUT, [&](Fields<T> &f) { f.noLayout = true; f.noCount = true; }},
      {"dimension 0", kAll, 1, QST_SS_ERR_DIMENSION, [&](Fields<T> &f) { f.p = 0; f.n = 0; }},
      {"no count", kAll, 1, QST_SS_ERR_NOBS, [&](Fields<T> &f) { f.noCount = true; }},
      {"count 0", kAll, 1, QST_SS_ERR_NOBS, [&](Fields<T> &f) { f.n = 0; f.data = nullptr; }},
      {"no data", kAll, 1, QST_SS_ERR_NULL_DATA, [&](Fields<T> &f) { f.data = nullptr; f.groups = nullptr; }},
      {"group count beyond any allocation", QST_SS_EST_POOLED_MEAN, 2, QST_SS_ERR_NO_MEMORY, [&](Fields<T> &f) { f.wide = true; f.groups = huge.data(); f.select = nullptr; }},
  };
  for (const Row &r : rows) {
    Fields<T> f{.data = x.data(), .groups = groups.data(), .select = select.data(), .gm = out.data(),
                .gc = out.data() + 16, .pm = out.data() + 32, .pc = out.data() + 48, .gLayout = &full, .pLayout = &full};
    r.change(f);
    int64_t p = 2, n = 6, layout = QST_SS_LAYOUT_BY_OBSERVATION;  // 64-bit cells read the same at width 32 here
    QstSSTask *task = nullptr;
    ASSERT_EQ(Routines<T>::newTask(&task, &p, f.noCount ? nullptr : &n, f.noLayout ? nullptr : &layout,
                                   f.noCount ? nullptr : f.data, nullptr, nullptr, f.wide),
              0)
        << r.what;
    p = f.p;  // the task holds the addresses: values the creator refuses go in now
    n = f.n;
    layout = f.layout;
    const std::pair<int64_t, const void *> ints[] = {{QST_SS_PARAM_GROUP_INDEX, f.groups}, {QST_SS_PARAM_GROUP_SELECT, f.select},
                                                     {QST_SS_PARAM_GROUP_COVARIANCE_LAYOUT, f.gLayout},
                                                     {QST_SS_PARAM_POOLED_COVARIANCE_LAYOUT, f.pLayout}};
    for (auto [id, v] : ints) {
      if (v) {
        ASSERT_EQ(__qstiSSEditTask(task, id, v), 0);
      }
    }
    const std::pair<int64_t, T *> reals[] = {{QST_SS_PARAM_GROUP_MEANS, f.gm}, {QST_SS_PARAM_GROUP_COVARIANCES, f.gc},
                                             {QST_SS_PARAM_POOLED_MEAN, f.pm}, {QST_SS_PARAM_POOLED_COVARIANCE, f.pc}};
    for (auto [id, v] : reals) {
      if (v) {
        ASSERT_EQ(Routines<T>::edit(task, id, v), 0);
      }
    }
    EXPECT_EQ(pooled<T>(task, r.est, r.method, host()), r.status) << r.what;
    __qstSSDeleteTask(&task);
    for (T v : out) ASSERT_EQ(v, (T)-7) << r.what;
  }
  // Allocation failure: each allocation in turn, nothing kept or written,
  // for data near 1 and for data far from it (taken again at their scale
  // after the outputs of the first reading could have been written).
  std::vector<T> far(x);
  for (T &v : far) v = std::ldexp(v, std::is_same_v<T, float> ? 40 : 300);
  for (const std::vector<T> *data : {&x, &far}) {
    std::fill(out.begin(), out.end(), (T)-7);
    Task<T> task(2, 6, QST_SS_LAYOUT_BY_OBSERVATION, data->data());
    ASSERT_NO_FATAL_FAILURE(edit_all_outputs(task, groups.data(), select.data(), out, out, out, out));
    task.edit(QST_SS_PARAM_GROUP_COVARIANCES, out.data() + 16);
    task.edit(QST_SS_PARAM_POOLED_MEAN, out.data() + 32);
    task.edit(QST_SS_PARAM_POOLED_COVARIANCE, out.data() + 48);
    const int failures = for_each_allocation_failure([&](int k) {
      const int64_t live = cvn_core_test_live_allocations();
      const int32_t status = pooled<T>(task, kAll, 2, host());
      if (status == 0) return true;
      EXPECT_EQ(status, QST_SS_ERR_NO_MEMORY) << k;
      EXPECT_EQ(cvn_core_test_live_allocations(), live) << k;
      for (T v : out) EXPECT_EQ(v, (T)-7) << k;
      return false;
    });
    EXPECT_GT(failures, 0);
    EXPECT_NEAR(out[32] / (*data)[0], 1, 1e-6);
  }
  EXPECT_EQ(pooled<T>(nullptr, kAll, 2, host()), QST_SS_ERR_NULL_TASK);
}

TEST(PooledCovariance, ValidationOrder) {
  validation<double>();
  validation<float>();
}

// A group of one member has no covariance (D = 0): selected, it says so;
// in the pooled estimate it adds nothing.  With one observation of weight 0
// in a group of its own the pooled estimates stay finite.
template <class T>
void degenerate_groups() {
  const int64_t n = 7, p = 2;
  std::vector<T> x = {1, 2, 3, 5, 2, 2, 9, 9, 4, 1, 6, 0, 8, 8};
  std::vector<T> w = {1, 1, 1, 1, 0, 2, 3};
  std::vector<int32_t> groups = {0, 0, 0, 1, 3, 0, 0}, select = {1, 1, 0, 0};
  std::vector<T> gm(2 * p, -7), gc(2 * p * p, -7), pm(p, -7), pc(p * p, -7);
  Task<T> task(p, n, QST_SS_LAYOUT_BY_OBSERVATION, x.data(), w.data());
  ASSERT_NO_FATAL_FAILURE(edit_all_outputs(task, groups.data(), select.data(), gm, gc, pm, pc));
  ASSERT_EQ(pooled<T>(task, kAll, 2, host()), 0);
  // Group 1 is one observation: mean x, covariance not finite.
  EXPECT_EQ(gm[2], (T)9);
  EXPECT_EQ(gm[3], (T)9);
  EXPECT_FALSE(std::isfinite(gc[4]));
  // Pooled: groups 0 (weights 1, 1, 2, 3) and 1; groups 2 and 3 (weight 0) left out.
  const long double X[5][2] = {{1, 2}, {3, 5}, {2, 2}, {6, 0}, {8, 8}}, W0[5] = {1, 1, 1, 2, 3};
  long double W = 0, V = 0, s[2] = {};
  for (int k = 0; k < 5; ++k) W += W0[k], V += W0[k] * W0[k], s[0] += W0[k] * X[k][0], s[1] += W0[k] * X[k][1];
  const long double m[2] = {s[0] / W, s[1] / W};
  long double S[2][2] = {};
  for (int k = 0; k < 5; ++k)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) S[i][j] += W0[k] * (X[k][i] - m[i]) * (X[k][j] - m[j]);
  const long double D = (W - V / W) + 0;  // group 1 adds 1 - 1/1 = 0
  const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-14;
  EXPECT_NEAR(pm[0], (double)((s[0] + 9) / (W + 1)), tol * 4);
  EXPECT_NEAR(pm[1], (double)((s[1] + 9) / (W + 1)), tol * 4);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) EXPECT_NEAR(pc[i * p + j], (double)(S[i][j] / D), tol * 10) << i << j;
}

TEST(PooledCovariance, EmptyAndSingleMemberGroups) {
  degenerate_groups<double>();
  degenerate_groups<float>();
}

// The groups are the numbers 0 to the largest in the data, and the routine
// reads that many selection flags.  x = 1 ... 6 in groups (0, 0, 1, 1, 0, 1)
// with three groups selected writes slots 0 and 1 and leaves slot 2 (and the
// flag of group 2, which is not read: here 7, not a valid flag) as they
// were; in groups (0, 0, 2, 2, 0, 2) group 1 is a group without members,
// whose mean and covariance are NaN, and the pooled estimates are those of
// groups 0 and 2.
template <class T>
void group_numbers() {
  const int64_t n = 6, p = 1;
  std::vector<T> x = {1, 2, 3, 4, 5, 6};
  struct Case {
    std::vector<int64_t> groups, select;
  };
  for (const Case &c : {Case{{0, 0, 1, 1, 0, 1}, {1, 1, 7}}, Case{{0, 0, 2, 2, 0, 2}, {1, 1, 1}}}) {
    std::vector<T> gm(3, -7), gc(3, -7), pm(1, -7), pc(1, -7);
    Task<T> task(p, n, QST_SS_LAYOUT_BY_OBSERVATION, x.data(), nullptr, nullptr, true);
    ASSERT_NO_FATAL_FAILURE(edit_all_outputs(task, c.groups.data(), c.select.data(), gm, gc, pm, pc));
    ASSERT_EQ(pooled<T>(task, kAll, QST_SS_ALG_ONE_PASS, host()), 0);
    // Groups of members {1, 2, 5} and {3, 4, 6}: means 8/3 and 13/3,
    // covariances 13/3 and 7/3; pooled mean 3.5, covariance (26 + 14)/3 / 4.
    const int64_t second = c.groups[2];
    const double tol = sizeof(T) == 8 ? 1e-15 : 1e-6;
    EXPECT_NEAR(gm[0], 8.0 / 3, 3 * tol) << second;
    EXPECT_NEAR(gm[second], 13.0 / 3, 5 * tol) << second;
    EXPECT_NEAR(gc[0], 13.0 / 3, 5 * tol) << second;
    EXPECT_NEAR(gc[second], 7.0 / 3, 3 * tol) << second;
    EXPECT_NEAR(pm[0], 3.5, 4 * tol) << second;
    EXPECT_NEAR(pc[0], 10.0 / 3, 4 * tol) << second;
    if (second == 1) {
      EXPECT_EQ(gm[2], (T)-7);
      EXPECT_EQ(gc[2], (T)-7);
    } else {
      EXPECT_TRUE(std::isnan(gm[1]));
      EXPECT_TRUE(std::isnan(gc[1]));
    }
  }
}

TEST(PooledCovariance, GroupsAreTheNumbersUpToTheLargest) {
  group_numbers<double>();
  group_numbers<float>();
}

// Where the one-pass fold rounds most: one group of four variables at
// 1e10 to 3.16e11 of spread about 1 (x = c + 3.4 (frac((i + 1)(0.618034 +
// 0.1 a)) - 0.5)), 512 and 513 observations, the worst of a scan over n
// and offsets.  Every covariance is within 70 units in the last place of
// its size (the sum of |products of deviations| over n - 1) of the exact
// value (__float128 two-pass), and the basic one-pass covariance of the
// same data gives the same bits.
TEST(PooledCovariance, OnePassRoundingWhereItIsLargest) {
  const int64_t p = 4;
  for (int64_t n : {512, 513})
    for (double c : {1e10, 4.2e10, 1e11, 3.16e11}) {
      std::vector<double> x(p * n);  // by variable
      for (int64_t a = 0; a < p; ++a)
        for (int64_t i = 0; i < n; ++i) {
          const double f = (double)(i + 1) * (0.618034 + 0.1 * (double)a);
          x[a * n + i] = c + 3.4 * (f - std::floor(f) - 0.5);
        }
      std::vector<int64_t> groups(n, 0), select = {1};
      std::vector<double> gm(p), gc(p * p), pm(p), pc(p * p), mean(p), cov(p * p);
      Task<double> task(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data(), nullptr, nullptr, true);
      ASSERT_NO_FATAL_FAILURE(edit_all_outputs(task, groups.data(), select.data(), gm, gc, pm, pc));
      ASSERT_EQ(pooled<double>(task, kAll, QST_SS_ALG_ONE_PASS, host()), 0);
      Task<double> basic(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data(), nullptr, nullptr, true);
      basic.edit(QST_SS_PARAM_MEAN, mean.data());
      basic.edit(QST_SS_PARAM_COVARIANCE, cov.data());
      basic.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
      ASSERT_EQ(_qstdSSBasic(basic, QST_SS_EST_MEAN | QST_SS_EST_COVARIANCE, QST_SS_ALG_ONE_PASS, host()), 0);
      EXPECT_EQ(std::memcmp(gc.data(), cov.data(), p * p * sizeof(double)), 0) << n << " at " << c;
      __float128 m[p];
      for (int64_t a = 0; a < p; ++a) {
        __float128 sum = 0;
        for (int64_t i = 0; i < n; ++i) sum += x[a * n + i];
        m[a] = sum / n;
      }
      for (int64_t a = 0; a < p; ++a)
        for (int64_t b = 0; b <= a; ++b) {
          __float128 S = 0, A = 0;
          for (int64_t i = 0; i < n; ++i) {
            const __float128 d = (x[a * n + i] - m[a]) * (x[b * n + i] - m[b]);
            S += d, A += d < 0 ? -d : d;
          }
          const double exact = (double)(S / (n - 1)), unit = std::ldexp(1.0, std::ilogb((double)(A / (n - 1))) - 52);
          const __float128 off = (__float128)gc[a * p + b] - S / (n - 1);
          EXPECT_LE((double)(off < 0 ? -off : off) / unit, 70) << n << " at " << c << ", (" << a << ", " << b
                                                                << "), exact " << exact;
        }
    }
}


// Divisors of 0.  A group with at most one member of non-zero weight has
// S = 0 and D = W - V/W = 0: its covariance is 0/0, NaN in both builds and
// every accumulation form, not the infinity that 1/0 times the raw-sum
// form's rounding residue gives, nor the -0 or huge value that an ulp left
// in fl(W - fl(fl(w w)/w)) gives (w = 0.1 or 2.9).  Pooled over such groups
// alone the covariance is NaN as well; beside a real group it is that
// group's.  The model: long double sums over the members used, D exactly 0
// for such a group; a number that only rows of weight 0 carry is no group
// (nothing read or written for it: with no weight at all, no group).
template <class T>
void zero_divisors() {
  const int64_t p = 2;
  struct Row {
    const char *what;
    std::vector<double> x;  // n x p by observation
    std::vector<int64_t> groups;
    std::vector<double> w;  // empty: unweighted
    int64_t idle = 0;       // further members of weight 0 in a group of their own
  } rows[] = {
      {"three groups of one observation near 10", {10.1, 9.8, 9.7, 10.4, 10.3, 10.2}, {0, 1, 2}, {}},
      {"weighted groups of one", {10.1, 9.8, 9.7, 10.4, 10.3, 10.2}, {0, 1, 2}, {0.1, 2.9, 0.2}},
      {"one member of weight beside members of weight 0, and a real group",
       {10.1, 9.8, 9.7, 10.4, 10.3, 10.2, 1, 2, 3, 5, 2, 2},
       {0, 0, 0, 1, 1, 1},
       {0.1, 0, 0, 1, 2, 0.5}},
      {"no weight at all", {1, 2, 3, 4}, {0, 1}, {0, 0}},
      // Past 200,000 observations the double accumulation takes its
      // one-pass form in the AVX2 build.
      {"a group of one among 200,001 observations", {10.1, 9.8}, {0}, {2.9}, 200000},
  };
  for (const Row &r : rows) {
    std::vector<double> x = r.x, w = r.w;
    std::vector<int64_t> groups = r.groups;
    const bool weighted = !w.empty();
    for (int64_t k = 0; k < r.idle; ++k) {
      x.push_back(5 + k % 7), x.push_back(3 - k % 5), groups.push_back(1), w.push_back(0);
    }
    const int64_t n = (int64_t)groups.size(), G = *std::max_element(groups.begin(), groups.end()) + 1;
    // The groups the routine takes: up to the largest number of a row of
    // positive weight; the slots of the others are left as they were.
    int64_t read = 0;
    for (int64_t i = 0; i < n; ++i)
      if (!weighted || w[i] > 0) read = std::max(read, groups[i] + 1);
    // The model, group by group and pooled.
    std::vector<long double> Wg(G), Dg(G), mg(G * p), cg(G * p * p);
    long double W = 0, D = 0, s[p] = {}, S[p * p] = {};
    for (int64_t g = 0; g < G; ++g) {
      std::vector<int64_t> used;
      for (int64_t i = 0; i < n; ++i)
        if (groups[i] == g && (!used.empty() || !weighted || w[i] > 0)) used.push_back(i);
      long double Wi = 0, V = 0, si[p] = {}, Si[p * p] = {};
      int64_t nonzero = 0;
      for (int64_t i : used) {
        const long double wi = weighted ? w[i] : 1;
        Wi += wi, V += wi * wi, nonzero += wi != 0;
        for (int64_t j = 0; j < p; ++j) si[j] += wi * x[i * p + j];
      }
      for (int64_t i : used)
        for (int64_t j = 0; j < p; ++j)
          for (int64_t k = 0; k < p; ++k)
            Si[j * p + k] += (weighted ? w[i] : 1) * (x[i * p + j] - si[j] / Wi) * (x[i * p + k] - si[k] / Wi);
      const long double Di = nonzero < 2 ? 0 : Wi - V / Wi;
      Wg[g] = Wi, Dg[g] = Di;
      for (int64_t j = 0; j < p; ++j) mg[g * p + j] = g < read ? si[j] / Wi : -7;
      for (int64_t j = 0; j < p * p; ++j) cg[g * p * p + j] = g >= read ? -7 : Di == 0 ? NAN : Si[j] / Di;
      if (Wi == 0) continue;
      W += Wi, D += Di;
      for (int64_t j = 0; j < p; ++j) s[j] += si[j];
      for (int64_t j = 0; j < p * p; ++j) S[j] += Si[j];
    }
    const double tol = std::is_same_v<T, float> ? 1e-5 : 1e-12;
    for (bool byVariable : {false, true}) {
      std::vector<T> data(n * p), weights(w.begin(), w.end());
      for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < p; ++j) data[byVariable ? j * n + i : i * p + j] = (T)x[i * p + j];
      std::vector<int64_t> select(G, 1);
      std::vector<T> gm(G * p, -7), gc(G * p * p, -7), pm(p, -7), pc(p * p, -7);
      Task<T> task(p, n, byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION, data.data(),
                   weighted ? weights.data() : nullptr, nullptr, true);
      ASSERT_NO_FATAL_FAILURE(edit_all_outputs(task, groups.data(), select.data(), gm, gc, pm, pc));
      ASSERT_EQ(pooled<T>(task, kAll, QST_SS_ALG_ONE_PASS, host()), 0) << r.what;
      const std::string where = std::string(r.what) + (byVariable ? ", by variable" : ", by observation");
      auto check = [&](T got, long double want, const char *what, int64_t at) {
        if (std::isnan((double)want))
          EXPECT_TRUE(std::isnan(got)) << where << ": " << what << " " << at << " is " << got;
        else
          EXPECT_NEAR(got, (double)want, tol * (std::fabs((double)want) + 1)) << where << ": " << what << " " << at;
      };
      for (int64_t k = 0; k < G * p; ++k) check(gm[k], mg[k], "group mean", k);
      for (int64_t k = 0; k < G * p * p; ++k) check(gc[k], cg[k], "group covariance", k);
      for (int64_t j = 0; j < p; ++j) check(pm[j], s[j] / W, "pooled mean", j);
      for (int64_t j = 0; j < p * p; ++j) check(pc[j], D == 0 ? NAN : S[j] / D, "pooled covariance", j);
    }
  }
}

TEST(PooledCovariance, ZeroDivisorsGiveNaN) {
  zero_divisors<double>();
  zero_divisors<float>();
}

// The host is asked for threads only beyond 10 variables; a limit below 1
// counts as 1, and no threading table runs every group on the caller.
struct Counting {
  static inline int asked = 0;
  static inline int64_t limit = 1, largestThread = -1;
  static int64_t max_threads() { return ++asked, limit; }
  static int64_t locked_loop(int64_t count, int64_t threads, void *context, CvnLockedWorker worker) {
    const int64_t t = std::max<int64_t>(threads, 1) - 1;  // the last thread does everything
    largestThread = std::max(largestThread, t);
    std::mutex lock;
    for (int64_t i = 0; i < count; ++i) worker(i, t, &lock, context);
    return 0;
  }
};

template <class T>
void thread_requests() {
  CvnThreadServices services = *host();
  services.maxThreads = Counting::max_threads;
  services.parallelForLocked = Counting::locked_loop;
  for (int64_t p : {10, 11})
    for (int64_t limit : {0, 1, 3}) {
      const int64_t n = 30;
      const Set s = make_set(n, p, 76);
      std::vector<T> x(s.x.begin(), s.x.end()), pm(p), pc(p * p), reference(p * p);
      std::vector<int32_t> groups(s.groups.begin(), s.groups.end());
      Task<T> task(p, n, QST_SS_LAYOUT_BY_OBSERVATION, x.data());
      ASSERT_EQ(__qstiSSEditTask(task, QST_SS_PARAM_GROUP_INDEX, groups.data()), 0);
      task.edit(QST_SS_PARAM_POOLED_MEAN, pm.data());
      task.edit(QST_SS_PARAM_POOLED_COVARIANCE, pc.data());
      task.edit_int(QST_SS_PARAM_POOLED_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
      Counting::asked = 0, Counting::limit = limit, Counting::largestThread = -1;
      ASSERT_EQ(pooled<T>(task, QST_SS_EST_POOLED_COVARIANCE, 2, &services), 0);
      EXPECT_EQ(Counting::asked, p > 10 ? 1 : 0) << p;
      EXPECT_EQ(Counting::largestThread, p > 10 ? std::max<int64_t>(limit, 1) - 1 : 0) << p << " " << limit;
      reference = pc;
      ASSERT_EQ(pooled<T>(task, QST_SS_EST_POOLED_COVARIANCE, 2, nullptr), 0);
      EXPECT_EQ(pc, reference);
    }
}

TEST(PooledCovariance, ThreadRequests) {
  thread_requests<double>();
  thread_requests<float>();
}

// Data far from zero beside their spread: each group's covariance and the
// pooled one against a long-double two-pass over the same (rounded) values,
// in both layouts, weighted or not, in either size class of the double
// accumulation, for offsets up to 1e8 times the spread; no variance below 0,
// even for a spread of a few units in the last place.  An element (i, j) is
// compared in units of sqrt(S_ii S_jj).  Variable j lies at offset (1 - j) times the row's
// offset, with spread (1 + j) times its group's.
template <class T>
void far_from_zero() {
  struct Row {
    const char *what;
    double offset;
    std::vector<double> spreads;  // one per group, observations dealt round
    int64_t n, p;
    std::vector<double> x;  // given values of one variable in one group instead
    bool compared = true;   // false: only no variance below 0
  };
  const std::vector<Row> rows = {
      {"four values near 1e8", 1e8, {1}, 4, 1, {1e8 + 0.5, 1e8 - 1.25, 1e8 + 2, 1e8 + 0.75}},
      {"three groups near 1e8", 1e8, {0.3, 0.45, 0.6}, 1000, 2, {}},
      {"30 observations near 1e5", 1e5, {1}, 30, 3, {}},
      {"spreads of 0.1 and 1 near -1e7", -1e7, {0.1, 1}, 500, 3, {}},
      {"a spread of ulps near 1e8", 1e8, {1e-8}, 100, 1, {}, false},
      {"near zero", 0.5, {1, 2}, 300, 3, {}},
      {"past 200,000 observations near 1e6", 1e6, {1e-2, 1e-1}, 200001, 2, {}},
      {"float: near 1e3", 1e3, {1, 0.5}, 400, 2, {}},
  };
  const bool single = std::is_same_v<T, float>;
  for (const Row &row : rows) {
    if (single && std::fabs(row.offset) > 1e3) continue;  // beyond what float data carry
    const int64_t n = row.n, p = row.p, G = (int64_t)row.spreads.size();
    Random r(n + p);
    std::vector<T> x(n * p), w(n);  // by observation
    std::vector<int32_t> groups(n), select(G, 1);
    for (int64_t i = 0; i < n; ++i) {
      groups[i] = (int32_t)(i % G);
      w[i] = (T)(0.25 + 2 * r.uniform());
      const double common = r.normal();
      for (int64_t j = 0; j < p; ++j)
        x[i * p + j] = row.x.empty() ? (T)(row.offset * (1 - j) +
                                           row.spreads[i % G] * (1 + j) * (0.6 * common + 0.8 * r.normal()))
                                     : (T)row.x[i];
    }
    for (bool weighted : {false, true}) {
      // The model: per group W, V and the scatter about the mean.
      std::vector<long double> want((G + 1) * p * p, 0);
      long double pooledD = 0;
      for (int64_t g = 0; g < G; ++g) {
        long double W = 0, V = 0;
        std::vector<long double> mean(p, 0);
        for (int64_t i = g; i < n; i += G) {
          const long double wi = weighted ? w[i] : 1;
          W += wi, V += wi * wi;
          for (int64_t j = 0; j < p; ++j) mean[j] += wi * x[i * p + j];
        }
        for (long double &m : mean) m /= W;
        long double *S = want.data() + g * p * p;
        for (int64_t i = g; i < n; i += G)
          for (int64_t j = 0; j < p; ++j)
            for (int64_t k = 0; k < p; ++k)
              S[j * p + k] += (weighted ? w[i] : 1) * (x[i * p + j] - mean[j]) * (x[i * p + k] - mean[k]);
        const long double D = W - V / W;
        pooledD += D;
        for (int64_t e = 0; e < p * p; ++e) want[G * p * p + e] += S[e], S[e] /= D;
      }
      for (int64_t e = 0; e < p * p; ++e) want[G * p * p + e] /= pooledD;
      for (int64_t layout : {(int64_t)QST_SS_LAYOUT_BY_OBSERVATION, (int64_t)QST_SS_LAYOUT_BY_VARIABLE}) {
        std::vector<T> data(n * p);
        for (int64_t i = 0; i < n; ++i)
          for (int64_t j = 0; j < p; ++j)
            data[layout == QST_SS_LAYOUT_BY_OBSERVATION ? i * p + j : j * n + i] = x[i * p + j];
        std::vector<T> gm(G * p), gc(G * p * p), pm(p), pc(p * p);
        Task<T> task(p, n, layout, data.data(), weighted ? w.data() : nullptr);
        ASSERT_NO_FATAL_FAILURE(edit_all_outputs(task, groups.data(), select.data(), gm, gc, pm, pc));
        ASSERT_EQ(pooled<T>(task, kAll, QST_SS_ALG_ONE_PASS, host()), 0) << row.what;
        for (int64_t g = 0; g <= G; ++g) {
          const T *got = g < G ? gc.data() + g * p * p : pc.data();
          const long double *S = want.data() + g * p * p;
          for (int64_t j = 0; j < p; ++j) {
            EXPECT_GE(got[j * p + j], 0) << row.what;
            for (int64_t k = 0; k < p && row.compared; ++k) {
              const double unit = (double)std::sqrt(S[j * p + j] * S[k * p + k]);
              EXPECT_NEAR(got[j * p + k], (double)S[j * p + k], (single ? 1e-4 : 1e-6) * unit)
                  << row.what << (weighted ? ", weighted" : "") << ", layout " << layout
                  << (g < G ? ", group " + std::to_string(g) : ", pooled") << ", element " << j << k;
            }
          }
        }
      }
    }
  }
}

TEST(PooledCovariance, FarFromZero) {
  far_from_zero<double>();
  far_from_zero<float>();
}

// Every estimate of a call with all groups selected, full matrices: group
// means (G x p), group covariances (G x p x p), pooled mean and covariance.
template <class T>
struct Estimates {
  std::vector<T> gm, gc, pm, pc;
};

// x by observation (n x p), weights (none when empty), the group of each
// observation; the data passed in the layout asked for.
template <class T>
Estimates<T> pooled_estimates(const std::vector<T> &x, std::vector<T> w, const std::vector<int32_t> &groups,
                              int64_t p, int64_t G, bool byVariable) {
  const int64_t n = (int64_t)groups.size();
  std::vector<T> data(n * p);
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j < p; ++j) data[byVariable ? j * n + i : i * p + j] = x[i * p + j];
  std::vector<int32_t> select(G, 1);
  Estimates<T> e{std::vector<T>(G * p, -7), std::vector<T>(G * p * p, -7), std::vector<T>(p, -7),
                 std::vector<T>(p * p, -7)};
  Task<T> task(p, n, byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION, data.data(),
               w.empty() ? nullptr : w.data());
  edit_all_outputs(task, groups.data(), select.data(), e.gm, e.gc, e.pm, e.pc);
  EXPECT_EQ(pooled<T>(task, kAll, QST_SS_ALG_ONE_PASS, host()), 0);
  return e;
}

// One group of one variable at the ends of the range, where the weights'
// squares or products with the data, or the data's sums, leave the range
// though the estimates do not: mean and covariance of the group and pooled
// against long double sums (exact for these data): an infinity where the
// exact value is beyond the type, else within the rounding of n terms,
// (4 + sqrt n) units in the last place of the largest term (the data for
// the mean, w x^2 / D for the covariance), and at least 2 of the least
// subnormal number.  Rows that once gave infinite means and NaN or -0
// covariances.  Past 200,000 observations the AVX2 build's double
// accumulation takes the one-pass form.
template <class T>
void ends_of_the_range() {
  using L = std::numeric_limits<T>;
  const bool single = std::is_same_v<T, float>;
  const T M = L::max(), tiny = L::denorm_min();
  const auto all = [](int64_t n, T v) { return std::vector<T>(n, v); };
  const auto cycle = [](int64_t n, std::vector<T> v) {
    std::vector<T> out(n);
    for (int64_t i = 0; i < n; ++i) out[i] = v[i % v.size()];
    return out;
  };
  struct Row {
    std::string what;
    std::vector<T> x, w;
  };
  const std::vector<Row> rows = {
      {"weights 2^-1060 (float 2^-140)", {1, 2, 3}, all(3, single ? (T)0x1p-140 : (T)0x1p-1060)},
      {"weights 2^-1030 (float 2^-130)", {1, 2, 3}, all(3, single ? (T)0x1p-130 : (T)0x1p-1030)},
      {"weights 1e160 (float 1e20)", {1, 2, 3}, all(3, single ? (T)1e20 : (T)1e160)},
      {"data 1e9 to 3e9, weights 1e300 (float 1e30)", {1e9, 2e9, 3e9}, all(3, single ? (T)1e30 : (T)1e300)},
      {"data 1e30 to 3e30, weights 2^61", {(T)1e30, (T)2e30, (T)3e30}, all(3, (T)0x1p61)},
      {"subnormal weights", {1, 2, 3, 5}, {tiny, 2 * tiny, tiny, 3 * tiny}},
      {"weights of the largest magnitude", {1, 2, 3}, {M, M / 2, M}},
      {"data near the largest value", {M / 2, M, (T)0.75 * M}, {}},
      {"data of both signs near the largest value", {-M, M, -M}, {1, 2, 1}},
      {"subnormal data", {tiny, 2 * tiny, 6 * tiny}, {}},
      {"data near the least normal value", {L::min(), 3 * L::min(), 2 * L::min()}, {1, 3, 2}},
      {"past 200,000 observations, weights 2^-1060 (float 2^-140)", cycle(200001, {1, 2, 3}),
       all(200001, single ? (T)0x1p-140 : (T)0x1p-1060)},
  };
  const long double u = L::epsilon();
  const auto near = [&](T got, long double want, long double largest, const std::string &what) {
    if (std::fabs(want) > (long double)M * (1 + u / 2)) {
      EXPECT_EQ(got, want > 0 ? L::infinity() : -L::infinity()) << what;
    } else {
      EXPECT_NEAR((long double)got, want, std::max(2 * (long double)tiny, largest)) << what;
    }
  };
  for (const Row &r : rows) {
    const int64_t n = (int64_t)r.x.size();
    long double W = 0, V = 0, s = 0, S = 0, raw = 0, largest = 0;
    for (int64_t i = 0; i < n; ++i) {
      const long double w = r.w.empty() ? 1 : r.w[i], x = r.x[i];
      W += w, V += w * w, s += w * x, raw += w * x * x;
      largest = std::max(largest, std::fabs(x));
    }
    const long double mean = s / W, D = W - V / W, terms = (4 + std::sqrt((long double)n)) * u;
    for (int64_t i = 0; i < n; ++i) S += (r.w.empty() ? 1 : r.w[i]) * (r.x[i] - mean) * (r.x[i] - mean);
    const long double cov = S / D;
    for (bool byVariable : {false, true}) {
      const Estimates<T> e = pooled_estimates(r.x, r.w, std::vector<int32_t>(n, 0), 1, 1, byVariable);
      const std::string at = r.what + (byVariable ? ", by variable" : ", by observation");
      near(e.gm[0], mean, terms * largest, "group mean, " + at);
      near(e.pm[0], mean, terms * largest, "pooled mean, " + at);
      near(e.gc[0], cov, terms * raw / D, "group covariance, " + at);
      near(e.pc[0], cov, terms * raw / D, "pooled covariance, " + at);
    }
  }
}

TEST(PooledCovariance, EndsOfTheRange) {
  ends_of_the_range<double>();
  ends_of_the_range<float>();
}

// A call's groups are folded side by side, a chunk of members each in turn:
// each group's estimates are those of its members alone (here each member
// followed by an observation of another group), bit for bit.  Eleven groups
// of uneven sizes, one of them empty and one of a single member, the
// largest over several chunks; 3 variables, both layouts, weighted or not.
template <class T>
void groups_as_alone() {
  const int64_t n = 20000, p = 3, G = 11;
  Random r(81);
  std::vector<T> x(n * p), w(n);
  std::vector<int32_t> groups(n);
  for (int64_t i = 0; i < n; ++i) {
    const double u = r.uniform();
    int32_t g = (int32_t)(G * u * u);
    groups[i] = g == 4 ? 5 : g == 10 ? 9 : g;
    w[i] = (T)(0.5 + r.uniform());
    for (int64_t j = 0; j < p; ++j) x[i * p + j] = (T)((r.uniform() - 0.5) * (j + 1) + groups[i] + 10);
  }
  groups[n / 2] = 10;
  for (bool byVariable : {false, true})
    for (bool weighted : {false, true}) {
      const Estimates<T> all = pooled_estimates<T>(x, weighted ? w : std::vector<T>{}, groups, p, G, byVariable);
      for (int32_t g = 0; g < G; ++g) {
        std::vector<T> xg, wg;
        std::vector<int32_t> gg;
        for (int64_t i = 0; i < n; ++i) {
          if (groups[i] != g) continue;
          for (int64_t k : {i, (i + 1) % n}) {
            xg.insert(xg.end(), x.begin() + k * p, x.begin() + (k + 1) * p);
            wg.push_back(w[k]);
            gg.push_back(k == i ? 0 : 1);
          }
        }
        if (gg.empty()) continue;
        const Estimates<T> alone = pooled_estimates<T>(xg, weighted ? wg : std::vector<T>{}, gg, p, 2, byVariable);
        EXPECT_EQ(std::memcmp(&all.gm[g * p], &alone.gm[0], p * sizeof(T)), 0) << g << byVariable << weighted;
        EXPECT_EQ(std::memcmp(&all.gc[g * p * p], &alone.gc[0], p * p * sizeof(T)), 0) << g << byVariable << weighted;
      }
    }
}

TEST(PooledCovariance, GroupsFoldedSideBySideAsAlone) {
  groups_as_alone<double>();
  groups_as_alone<float>();
}

// Variable i's data times 2^k(i) and the weights times 2^j, across the
// exponent range, give the estimates of the unscaled data scaled: means
// times 2^k(i), covariances (i, l) times 2^(k(i) + k(l)); the same bits where
// that is a normal number or 0, the infinity where it overflows (below the
// normal range not compared).  Three variables, three groups, weighted and
// not, both layouts, each variable in turn at each scale.  The weights carry
// 5 significant bits, so that times 2^j down to the subnormal ones they stay
// exact.
template <class T>
void scaled_copies() {
  const bool single = std::is_same_v<T, float>;
  const std::vector<int> dataScales = single ? std::vector<int>{-110, -60, -17, -16, -1, 0, 15, 16, 17, 60, 127}
                                             : std::vector<int>{-1000, -600, -257, -256, -1, 0, 255, 256,
                                                                257, 400, 600, 1023};
  const std::vector<int> weightScales = single ? std::vector<int>{-145, -100, -17, 0, 16, 17, 60, 120}
                                               : std::vector<int>{-1070, -600, -257, 0, 256, 257, 600, 1010};
  const int64_t p = 3, G = 3, n = 45;
  Random rnd(184);
  std::vector<T> x(n * p), w(n);
  std::vector<int32_t> groups(n);
  for (int64_t i = 0; i < n; ++i) {
    groups[i] = (int32_t)(rnd.next() % G);
    w[i] = (T)(1 + (double)(rnd.next() % 16) / 16);
    // Between 2^-8 and 1 in magnitude, so that times 2^1023 they stay
    // finite and times the least scale normal.
    for (int64_t j = 0; j < p; ++j) {
      const double v = ((rnd.uniform() - 0.5) * (j + 1) + groups[i] + 2 * j) / 8;
      x[i * p + j] = (T)(std::fabs(v) < 0x1p-8 ? 0x1p-8 : v);
    }
  }
  for (bool weighted : {false, true})
    for (bool byVariable : {false, true}) {
      const Estimates<T> base = pooled_estimates(x, weighted ? w : std::vector<T>{}, groups, p, G, byVariable);
      for (size_t trial = 0; trial < 2 * dataScales.size(); ++trial) {
        int k[p];
        for (int64_t j = 0; j < p; ++j) k[j] = dataScales[(trial + 5 * j) % dataScales.size()];
        const int e = weightScales[trial % weightScales.size()];
        std::vector<T> xs(x), ws(w);
        for (int64_t i = 0; i < n; ++i)
          for (int64_t j = 0; j < p; ++j) xs[i * p + j] = std::ldexp(x[i * p + j], k[j]);
        for (T &v : ws) v = std::ldexp(v, e);
        const Estimates<T> got = pooled_estimates(xs, weighted ? ws : std::vector<T>{}, groups, p, G, byVariable);
        const std::string at = std::string(weighted ? "weights times 2^" + std::to_string(e) : "unweighted") +
                               (byVariable ? ", by variable" : ", by observation") + ", data times 2^" +
                               std::to_string(k[0]) + ", 2^" + std::to_string(k[1]) + ", 2^" + std::to_string(k[2]);
        for (int64_t g = 0; g <= G; ++g) {
          const std::string which = (g < G ? "group " + std::to_string(g) : std::string("pooled")) + ", " + at;
          const T *gotMean = g < G ? &got.gm[g * p] : got.pm.data(), *baseMean = g < G ? &base.gm[g * p] : base.pm.data();
          const T *gotCov = g < G ? &got.gc[g * p * p] : got.pc.data();
          const T *baseCov = g < G ? &base.gc[g * p * p] : base.pc.data();
          for (int64_t i = 0; i < p; ++i) {
            expect_scaled(gotMean[i], baseMean[i], k[i], "mean " + std::to_string(i) + ", " + which);
            for (int64_t l = 0; l < p; ++l)
              expect_scaled(gotCov[i * p + l], baseCov[i * p + l], k[i] + k[l],
                            "covariance " + std::to_string(i) + std::to_string(l) + ", " + which);
          }
        }
      }
    }
}

TEST(PooledCovariance, ScaledCopiesGiveScaledEstimates) {
  scaled_copies<double>();
  scaled_copies<float>();
}

// One group far from 1 among groups nearer it, on whichever of the host's
// threads it runs (12 variables ask for threads): the far group decides the
// scale of its variable, or of the weights, for every group.  Each group in
// turn holds variable 0 (or the weights) times 2^far, the others times
// 2^near, which needs no scale of its own; in double the far group's
// squares overflow unless the scale is found.  Variable 1 holds a NaN in
// group 0 and variable 2 an infinity in group 1, which leave those
// variables as they are: variable 1 times 2^wide in one group and 2^-wide
// in the others is taken as it is, where one scale for all would take the
// smaller ones below the normal range.  Each group's estimates are those of
// the unscaled data scaled, bit for bit, but for the entries of a variable
// whose values in the group are not finite, which are not finite either.
template <class T>
void far_group_on_any_thread() {
  const bool single = std::is_same_v<T, float>;
  const int64_t p = 12, G = 5, n = 60;
  Random rnd(185);
  std::vector<T> x(n * p), w(n);
  std::vector<int32_t> groups(n);
  for (int64_t i = 0; i < n; ++i) {
    groups[i] = (int32_t)(i % G);
    w[i] = (T)(1 + (double)(rnd.next() % 16) / 16);
    for (int64_t j = 0; j < p; ++j) {
      const double v = ((rnd.uniform() - 0.5) * (j + 1) + groups[i] + 2 * j) / 8;
      x[i * p + j] = (T)(std::fabs(v) < 0x1p-8 ? 0x1p-8 : v);
    }
  }
  x[0 * p + 1] = std::numeric_limits<T>::quiet_NaN();  // observation 0 is in group 0
  x[1 * p + 2] = std::numeric_limits<T>::infinity();   // observation 1 in group 1
  const auto finite = [](int64_t g, int64_t j) { return !(g == 0 && j == 1) && !(g == 1 && j == 2); };
  struct Row {
    const char *what;
    int64_t variable;  // the variable scaled, or -1 for the weights
    int far, near;     // powers of two of the far group and of the others
  };
  const Row rows[] = {
      {"variable 0", 0, single ? 40 : 600, single ? 8 : 200},
      {"the weights", -1, single ? 40 : 600, single ? 8 : 200},
      {"variable 1, with a NaN,", 1, single ? 40 : 300, single ? -40 : -300},
  };
  const ThreadLimit threads(4);
  for (const Row &r : rows)
    for (bool byVariable : {false, true}) {
      const bool weighted = r.variable < 0;
      const Estimates<T> base = pooled_estimates(x, weighted ? w : std::vector<T>{}, groups, p, G, byVariable);
      for (int64_t farGroup = 0; farGroup < G; ++farGroup) {
        const auto power = [&](int64_t g) { return g == farGroup ? r.far : r.near; };
        std::vector<T> xs(x), ws(w);
        for (int64_t i = 0; i < n; ++i) {
          T &v = weighted ? ws[i] : xs[i * p + r.variable];
          v = std::ldexp(v, power(groups[i]));
        }
        const Estimates<T> got = pooled_estimates(xs, weighted ? ws : std::vector<T>{}, groups, p, G, byVariable);
        for (int64_t g = 0; g < G; ++g) {
          const std::string at = std::string(r.what) + " of group " + std::to_string(farGroup) + " far" +
                                 (byVariable ? ", by variable" : ", by observation") + ", group " + std::to_string(g);
          const auto k = [&](int64_t j) { return j == r.variable ? power(g) : 0; };
          for (int64_t i = 0; i < p; ++i) {
            if (finite(g, i)) {
              expect_scaled(got.gm[g * p + i], base.gm[g * p + i], k(i), "mean " + std::to_string(i) + ", " + at);
            } else {
              EXPECT_FALSE(std::isfinite(got.gm[g * p + i])) << "mean " << i << ", " << at;
            }
            for (int64_t l = 0; l < p; ++l) {
              const T c = got.gc[(g * p + i) * p + l];
              const std::string what = "covariance " + std::to_string(i) + " " + std::to_string(l) + ", " + at;
              if (finite(g, i) && finite(g, l)) {
                expect_scaled(c, base.gc[(g * p + i) * p + l], k(i) + k(l), what);
              } else {
                EXPECT_FALSE(std::isfinite(c)) << what;
              }
            }
          }
        }
      }
    }
}

TEST(PooledCovariance, FarGroupOnAnyThread) {
  far_group_on_any_thread<double>();
  far_group_on_any_thread<float>();
}

// A member of weight 0 adds nothing, whatever it holds: members of weight 0
// holding a NaN, an infinity of either sign or the largest finite value, as
// the first member of a group, within it and as its last, give the
// estimates of the data without them, bit for bit, in both layouts, on four
// threads, in each accumulation form (past 200,000 observations the AVX2
// build's double accumulation takes the one-pass form).
template <class T>
void members_of_weight_zero() {
  using L = std::numeric_limits<T>;
  const int64_t p = 3, G = 3;
  const ThreadLimit threads(4);
  for (int64_t n : {60, 200100}) {
    Random rnd(4242 + n);
    std::vector<T> x(n * p), w(n);
    std::vector<int32_t> groups(n);
    for (int64_t i = 0; i < n; ++i) {
      groups[i] = (int32_t)(i % G);
      w[i] = (T)(0.5 + rnd.uniform());
      for (int64_t j = 0; j < p; ++j) x[i * p + j] = (T)(rnd.normal() + 3 * j);
    }
    // Group 0's first member, members within groups 1 and 2, group 2's last.
    const T poison[] = {L::quiet_NaN(), L::infinity(), -L::infinity(), L::max()};
    int64_t last = n - 1;
    while (last % G != 2) --last;
    const int64_t zeroed[] = {0, 31, 44, last};
    std::vector<T> xz(x), wz(w);
    for (int64_t k = 0; k < 4; ++k) {
      const int64_t i = zeroed[k];
      wz[i] = 0;
      for (int64_t j = 0; j < p; ++j) xz[i * p + j] = poison[(k + j) % 4];
    }
    std::vector<T> xr, wr;
    std::vector<int32_t> gr;
    for (int64_t i = 0; i < n; ++i) {
      if (wz[i] == 0) continue;
      xr.insert(xr.end(), x.begin() + i * p, x.begin() + (i + 1) * p);
      wr.push_back(w[i]);
      gr.push_back(groups[i]);
    }
    for (bool byVariable : {false, true}) {
      const Estimates<T> got = pooled_estimates(xz, wz, groups, p, G, byVariable);
      const Estimates<T> want = pooled_estimates(xr, wr, gr, p, G, byVariable);
      const std::string at = std::to_string(n) + " observations" + (byVariable ? ", by variable" : ", by observation");
      const auto same = [&](const std::vector<T> &a, const std::vector<T> &b, const char *what) {
        for (size_t k = 0; k < a.size(); ++k) expect_scaled(a[k], b[k], 0, what + (" " + std::to_string(k)) + ", " + at);
      };
      same(got.gm, want.gm, "group mean");
      same(got.gc, want.gc, "group covariance");
      same(got.pm, want.pm, "pooled mean");
      same(got.pc, want.pc, "pooled covariance");
    }
  }
}

TEST(PooledCovariance, MembersOfWeightZeroAddNothing) {
  members_of_weight_zero<double>();
  members_of_weight_zero<float>();
}

// G selection flags ending where the memory readable by the process does:
// a read past them faults.
class FlagsAtPageEnd {
 public:
  explicit FlagsAtPageEnd(int64_t count) {
    page_ = sysconf(_SC_PAGESIZE);
    area_ = static_cast<char *>(mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(area_ + page_, page_, PROT_NONE);
    flags_ = reinterpret_cast<int32_t *>(area_ + page_) - count;
    std::fill(flags_, flags_ + count, 1);
  }
  ~FlagsAtPageEnd() { munmap(area_, 2 * page_); }
  FlagsAtPageEnd(const FlagsAtPageEnd &) = delete;
  const int32_t *flags() const { return flags_; }

 private:
  long page_;
  char *area_;
  int32_t *flags_;
};

// The number a row of weight 0 carries is not read: rows of weight 0
// numbered above every group (7, the largest 32-bit number), below 0 (-1,
// the least) and between the groups (1, a number no member carries), at
// the front, among the others and at the end, holding NaN, leave the
// status, the G flags read (the flags end at a page boundary) and every
// output bit for bit as they are without them; so does the first example
// of x = 1 ... 6, NaN in groups 0, 0, 1, 1, 0, 1 and a row of weight 0 in
// group 5 or -1 with its two flags, which was refused, read four flags
// past them or wrote NaN into four slots.  Both layouts, both precisions.
template <class T>
void rows_of_weight_zero_carry_no_group() {
  const T nan = std::numeric_limits<T>::quiet_NaN();
  for (int32_t mark : {5, -1}) {
    const std::vector<T> x = {1, 2, 3, 4, 5, 6, nan}, w = {1, 1, 1, 1, 1, 1, 0};
    const std::vector<int32_t> groups = {0, 0, 1, 1, 0, 1, mark};
    const FlagsAtPageEnd flags(2);
    std::vector<T> gm(6, -7), gc(6, -7), pm(1), pc(1);
    Task<T> task(1, 7, QST_SS_LAYOUT_BY_VARIABLE, x.data(), w.data());
    edit_all_outputs(task, groups.data(), flags.flags(), gm, gc, pm, pc);
    ASSERT_EQ(pooled<T>(task, kAll, QST_SS_ALG_ONE_PASS, host()), 0) << mark;
    const T want[] = {(T)(8.0 / 3), (T)(13.0 / 3), (T)(13.0 / 3), (T)(7.0 / 3), (T)3.5, (T)(10.0 / 3)};
    const T got[] = {gm[0], gm[1], gc[0], gc[1], pm[0], pc[0]};
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(got[k], want[k], 4 * std::numeric_limits<T>::epsilon() * want[k]) << mark << " " << k;
    for (int k = 2; k < 6; ++k) {
      EXPECT_EQ(gm[k], -7) << mark;
      EXPECT_EQ(gc[k], -7) << mark;
    }
  }
  const int64_t p = 2, n = 12, G = 3;
  Random rnd(17);
  std::vector<T> x(n * p), w(n);
  std::vector<int32_t> groups(n);
  for (int64_t i = 0; i < n; ++i) {
    groups[i] = i % 2 ? 2 : 0;
    w[i] = (T)(1 + i % 3);
    for (int64_t j = 0; j < p; ++j) x[i * p + j] = (T)(rnd.normal() + 5 * j);
  }
  for (int32_t mark : {7, INT32_MAX, -1, INT32_MIN, 1})
    for (bool byVariable : {false, true}) {
      std::vector<T> xz, wz;
      std::vector<int32_t> gz;
      for (int64_t i = 0; i <= n; ++i) {
        if (i == 0 || i == 5 || i == n) {
          for (int64_t j = 0; j < p; ++j) xz.push_back(nan);
          wz.push_back(0), gz.push_back(mark);
        }
        if (i == n) break;
        xz.insert(xz.end(), x.begin() + i * p, x.begin() + (i + 1) * p);
        wz.push_back(w[i]), gz.push_back(groups[i]);
      }
      const auto outputs = [&](const std::vector<T> &xs, const std::vector<T> &ws, const std::vector<int32_t> &gs,
                               const int32_t *select, std::vector<std::vector<T>> &out) {
        const int64_t m = (int64_t)gs.size();
        std::vector<T> data(m * p);
        for (int64_t i = 0; i < m; ++i)
          for (int64_t j = 0; j < p; ++j) data[byVariable ? j * m + i : i * p + j] = xs[i * p + j];
        out = {std::vector<T>((G + 2) * p, -7), std::vector<T>((G + 2) * p * p, -7), std::vector<T>(p, -7),
               std::vector<T>(p * p, -7)};
        Task<T> task(p, m, byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION, data.data(),
                     ws.data());
        edit_all_outputs(task, gs.data(), select, out[0], out[1], out[2], out[3]);
        return pooled<T>(task, kAll, QST_SS_ALG_ONE_PASS, host());
      };
      const FlagsAtPageEnd flags(G);
      const std::vector<int32_t> select(G, 1);
      std::vector<std::vector<T>> got, want;
      const std::string what = "mark " + std::to_string(mark) + (byVariable ? ", by variable" : ", by observation");
      ASSERT_EQ(outputs(xz, wz, gz, flags.flags(), got), 0) << what;
      ASSERT_EQ(outputs(x, w, groups, select.data(), want), 0) << what;
      for (int k = 0; k < 4; ++k)
        for (size_t e = 0; e < want[k].size(); ++e)
          EXPECT_EQ(std::memcmp(&got[k][e], &want[k][e], sizeof(T)), 0) << what << ", output " << k << " at " << e;
    }
}

TEST(PooledCovariance, RowsOfWeightZeroCarryNoGroup) {
  rows_of_weight_zero_carry_no_group<double>();
  rows_of_weight_zero_carry_no_group<float>();
}

// Each group's estimates against the one-pass basic estimates of its
// members alone, in the same layout and weights: random groups of 7, 5000
// and 60,000 observations of 2 and 5 variables.  Double groups of about
// 700 members give the same bits; of about 8,600 the means are within a
// unit in the last place and the covariances within 9 units of the last
// place of sqrt(c(a, a) c(b, b)).  Float means give the same bits, float
// covariances are within 3 such units (the group's scatter is divided in
// double and rounded once, the basic estimates' is rounded to float
// first).
template <class T>
void groups_against_basic_estimates() {
  constexpr int64_t G = 7;
  const int mantissa = std::numeric_limits<T>::digits - 1;
  for (int64_t p : {2, 5})
    for (int64_t n : {5000, 60000})
      for (bool byVariable : {false, true}) {
        Random rnd((uint64_t)(p * n) + byVariable);
        std::vector<T> x(n * p), w(n);
        std::vector<int32_t> groups(n);
        for (int64_t i = 0; i < n; ++i) {
          groups[i] = (int32_t)(rnd.next() % G);
          w[i] = (T)(0.5 + 0.37 * (double)(i % 7));
          for (int64_t j = 0; j < p; ++j) x[i * p + j] = (T)(rnd.normal() * (double)(1 + j) + 10.0 * (double)j + 3);
        }
        const Estimates<T> got = pooled_estimates(x, w, groups, p, G, byVariable);
        for (int64_t g = 0; g < G; ++g) {
          std::vector<T> xs, ws;
          for (int64_t i = 0; i < n; ++i)
            if (groups[i] == g) {
              xs.insert(xs.end(), x.begin() + i * p, x.begin() + (i + 1) * p);
              ws.push_back(w[i]);
            }
          const int64_t m = (int64_t)ws.size();
          std::vector<T> data(m * p), mean(p), cov(p * p);
          for (int64_t i = 0; i < m; ++i)
            for (int64_t j = 0; j < p; ++j) data[byVariable ? j * m + i : i * p + j] = xs[i * p + j];
          Task<T> task(p, m, byVariable ? QST_SS_LAYOUT_BY_VARIABLE : QST_SS_LAYOUT_BY_OBSERVATION, data.data(),
                       ws.data());
          task.edit(QST_SS_PARAM_MEAN, mean.data());
          task.edit(QST_SS_PARAM_COVARIANCE, cov.data());
          task.edit_int(QST_SS_PARAM_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
          ASSERT_EQ(Routines<T>::basic(task, QST_SS_EST_MEAN | QST_SS_EST_COVARIANCE, QST_SS_ALG_ONE_PASS, host()), 0);
          const bool small = n == 5000, single = std::is_same_v<T, float>;
          const std::string what = "p " + std::to_string(p) + " n " + std::to_string(n) + " group " +
                                   std::to_string(g) + (byVariable ? " by variable" : " by observation");
          for (int64_t j = 0; j < p; ++j) {
            const T a = got.gm[g * p + j], b = mean[j];
            if (small || single) EXPECT_EQ(a, b) << what;
            else EXPECT_LE(std::fabs((double)a - (double)b), std::ldexp(1.0, std::ilogb(b) - mantissa)) << what;
          }
          for (int64_t k = 0; k < p * p; ++k) {
            const double size = std::sqrt((double)cov[(k / p) * (p + 1)] * (double)cov[(k % p) * (p + 1)]);
            const double units = std::fabs((double)got.gc[g * p * p + k] - (double)cov[k]) /
                                 std::ldexp(1.0, std::ilogb(size) - mantissa);
            EXPECT_LE(units, small && !single ? 0 : single ? 3 : 9) << what << " element " << k;
          }
        }
      }
}

TEST(PooledCovariance, GroupsAgainstBasicEstimates) {
  groups_against_basic_estimates<double>();
  groups_against_basic_estimates<float>();
}

// ------------------------------------------------------- exact estimates

// The exact estimates of each group of a data set and the pooled ones,
// with the size of the rounding each may carry: a mean against the
// weighted mean of the magnitudes, a covariance against the weighted sum of
// the magnitudes of the products of deviations over |D| and, as D = W - V/W
// is formed from rounded totals, |covariance| W / |D|.  Members: the
// observations of non-zero weight (the data sets here have no negative
// weight).  Held in long double, whose 64 bits and exponent range hold
// every double result to well below its last place.
struct ExactEstimates {
  int64_t p = 0;
  std::vector<long double> W, D, mean, meanSize, cov, covSize;  // group g at g, g p, g p p; the pooled last
  std::vector<bool> constant;                                  // variable j of group g at g p + j
};

template <class T>
ExactEstimates exact_estimates(const std::vector<T> &x, const std::vector<T> &w, const std::vector<int32_t> &groups,
                               int64_t p, int64_t G) {
  constexpr mpfr_prec_t kBits = 1024;
  struct Big {
    mpfr_t v;
    Big() { mpfr_init2(v, kBits), mpfr_set_zero(v, 1); }
    Big(const Big &) = delete;
    ~Big() { mpfr_clear(v); }
    long double get() const { return mpfr_get_ld(v, MPFR_RNDN); }
  };
  const int64_t n = (int64_t)groups.size();
  ExactEstimates e;
  e.p = p;
  e.W.assign(G + 1, 0), e.D.assign(G + 1, 0);
  e.mean.assign((G + 1) * p, 0), e.meanSize.assign((G + 1) * p, 0);
  e.cov.assign((G + 1) * p * p, 0), e.covSize.assign((G + 1) * p * p, 0);
  e.constant.assign((G + 1) * p, true);
  const auto weight = [&](int64_t i) { return w.empty() ? 1.0 : (double)w[i]; };
  // Pooled totals: sum W, sum |w x|, sum W m, sum D, sum S, sum |w y y|.
  Big PW, PD, t, u;
  std::vector<Big> Ps(p), Pa(p), PS(p * p), PA(p * p);
  long double weightOfGroups = 0;
  for (int64_t g = 0; g < G; ++g) {
    std::vector<int64_t> members;
    for (int64_t i = 0; i < n; ++i)
      if (groups[i] == g && weight(i) != 0) members.push_back(i);
    Big W, V;
    std::vector<Big> s(p), a(p), mean(p), S(p * p), A(p * p);
    for (int64_t i : members) {
      mpfr_add_d(W.v, W.v, weight(i), MPFR_RNDN);
      mpfr_set_d(t.v, weight(i), MPFR_RNDN);
      mpfr_sqr(t.v, t.v, MPFR_RNDN);
      mpfr_add(V.v, V.v, t.v, MPFR_RNDN);
      for (int64_t j = 0; j < p; ++j) {
        mpfr_set_d(t.v, (double)x[i * p + j], MPFR_RNDN);
        mpfr_mul_d(t.v, t.v, weight(i), MPFR_RNDN);
        mpfr_add(s[j].v, s[j].v, t.v, MPFR_RNDN);
        mpfr_abs(t.v, t.v, MPFR_RNDN);
        mpfr_add(a[j].v, a[j].v, t.v, MPFR_RNDN);
        e.constant[g * p + j] = e.constant[g * p + j] && x[i * p + j] == x[members[0] * p + j];
      }
    }
    e.W[g] = W.get();
    if (members.empty()) continue;
    for (int64_t j = 0; j < p; ++j) {
      mpfr_div(mean[j].v, s[j].v, W.v, MPFR_RNDN);
      e.mean[g * p + j] = mean[j].get();
      mpfr_div(t.v, a[j].v, W.v, MPFR_RNDN);
      e.meanSize[g * p + j] = std::fabs(t.get());
    }
    for (int64_t i : members)
      for (int64_t j = 0; j < p; ++j)
        for (int64_t k = 0; k < p; ++k) {
          mpfr_set_d(t.v, (double)x[i * p + j], MPFR_RNDN);
          mpfr_sub(t.v, t.v, mean[j].v, MPFR_RNDN);
          mpfr_set_d(u.v, (double)x[i * p + k], MPFR_RNDN);
          mpfr_sub(u.v, u.v, mean[k].v, MPFR_RNDN);
          mpfr_mul(t.v, t.v, u.v, MPFR_RNDN);
          mpfr_mul_d(t.v, t.v, weight(i), MPFR_RNDN);
          mpfr_add(S[j * p + k].v, S[j * p + k].v, t.v, MPFR_RNDN);
          mpfr_abs(t.v, t.v, MPFR_RNDN);
          mpfr_add(A[j * p + k].v, A[j * p + k].v, t.v, MPFR_RNDN);
        }
    Big D;
    if (members.size() > 1) {
      mpfr_div(D.v, V.v, W.v, MPFR_RNDN);
      mpfr_sub(D.v, W.v, D.v, MPFR_RNDN);
    }
    e.D[g] = D.get();
    const long double amplified = std::fabs(e.W[g] / e.D[g]);
    for (int64_t jk = 0; jk < p * p; ++jk) {
      mpfr_div(t.v, S[jk].v, D.v, MPFR_RNDN);
      e.cov[g * p * p + jk] = t.get();
      mpfr_div(t.v, A[jk].v, D.v, MPFR_RNDN);
      e.covSize[g * p * p + jk] = std::fabs(t.get()) + 4 * std::fabs(e.cov[g * p * p + jk]) * amplified;
    }
    if (e.W[g] == 0) continue;
    mpfr_add(PW.v, PW.v, W.v, MPFR_RNDN);
    mpfr_add(PD.v, PD.v, D.v, MPFR_RNDN);
    weightOfGroups += std::fabs(e.W[g]);
    for (int64_t j = 0; j < p; ++j) {
      mpfr_add(Ps[j].v, Ps[j].v, s[j].v, MPFR_RNDN);
      mpfr_add(Pa[j].v, Pa[j].v, a[j].v, MPFR_RNDN);
      e.constant[G * p + j] = e.constant[G * p + j] && e.constant[g * p + j];
    }
    for (int64_t jk = 0; jk < p * p; ++jk) {
      mpfr_add(PS[jk].v, PS[jk].v, S[jk].v, MPFR_RNDN);
      mpfr_add(PA[jk].v, PA[jk].v, A[jk].v, MPFR_RNDN);
    }
  }
  e.W[G] = PW.get();
  e.D[G] = PD.get();
  for (int64_t j = 0; j < p; ++j) {
    mpfr_div(t.v, Ps[j].v, PW.v, MPFR_RNDN);
    e.mean[G * p + j] = t.get();
    mpfr_div(t.v, Pa[j].v, PW.v, MPFR_RNDN);
    e.meanSize[G * p + j] = std::fabs(t.get());
  }
  for (int64_t jk = 0; jk < p * p; ++jk) {
    mpfr_div(t.v, PS[jk].v, PD.v, MPFR_RNDN);
    e.cov[G * p * p + jk] = t.get();
    mpfr_div(t.v, PA[jk].v, PD.v, MPFR_RNDN);
    e.covSize[G * p * p + jk] =
        std::fabs(t.get()) + 4 * std::fabs(e.cov[G * p * p + jk]) * weightOfGroups / std::fabs(e.D[G]);
  }
  return e;
}

// got against the exact value: within a unit in the last place of the
// exact value in T (where it lies beyond T's range, the infinity of its
// sign) plus `units` units of double's last place of the rounding's size;
// a divisor of 0 gives NaN.
template <class T>
bool near_exact(T got, long double want, long double size, bool undefined, double units) {
  using L = std::numeric_limits<T>;
  if (undefined) return std::isnan(got);
  if (std::fabs(want) > (long double)L::max() * (1 + (long double)L::epsilon() / 2)) return got == (want > 0 ? L::infinity() : -L::infinity());
  const T rounded = (T)want;
  const long double ulp =
      (long double)std::nextafter(std::fabs(rounded), L::infinity()) - (long double)std::fabs(rounded);
  return std::fabs((long double)got - want) <= ulp + units * 0x1p-53L * size;
}

// Every estimate of every group and the pooled ones, in both layouts,
// against their exact values; constant variables give rows and columns of
// exactly 0.  Returns the number of estimates off.
template <class T>
int expect_exact(const std::vector<T> &x, const std::vector<T> &w, const std::vector<int32_t> &groups, int64_t p,
                 int64_t G, const std::string &what, double units = 16) {
  const ExactEstimates e = exact_estimates(x, w, groups, p, G);
  int bad = 0;
  for (bool byVariable : {false, true}) {
    const Estimates<T> got = pooled_estimates(x, w, groups, p, G, byVariable);
    for (int64_t g = 0; g <= G; ++g) {
      const std::string at = what + (byVariable ? ", by variable, " : ", by observation, ") +
                             (g < G ? "group " + std::to_string(g) : std::string("pooled"));
      const T *mean = g < G ? &got.gm[g * p] : got.pm.data(), *cov = g < G ? &got.gc[g * p * p] : got.pc.data();
      for (int64_t j = 0; j < p; ++j) {
        const int64_t m = g * p + j;
        if (!near_exact(mean[j], e.mean[m], e.meanSize[m], e.W[g] == 0, units) && ++bad <= 8)
          ADD_FAILURE() << at << ": mean " << j << " = " << mean[j] << ", exact " << (double)e.mean[m];
        for (int64_t k = 0; k < p; ++k) {
          const int64_t c = g * p * p + j * p + k;
          const bool undefined = e.D[g] == 0 || e.W[g] == 0;
          const bool flat = !undefined && (e.constant[g * p + j] || e.constant[g * p + k]);
          if (flat ? cov[j * p + k] == 0 : near_exact(cov[j * p + k], e.cov[c], e.covSize[c], undefined, units)) continue;
          if (++bad <= 8)
            ADD_FAILURE() << at << ": covariance " << j << " " << k << " = " << cov[j * p + k] << ", exact "
                          << (double)e.cov[c] << (flat ? " (constant: 0)" : "");
        }
      }
    }
  }
  return bad;
}

// The cases of readings a user plausibly has, each as stored in the
// precision, one variable or two and one group or a few: fill values at
// weight 0 beside small data (in the group, and in another group),
// temperatures, pressures and readings far from zero beside their spread,
// timestamps, prices, constant variables beside varying ones.
template <class T>
void cases_of_readings() {
  const bool single = std::is_same_v<T, float>;
  struct Row {
    std::string what;
    std::vector<double> x;  // n x p by observation
    std::vector<double> w;  // empty: unweighted
    std::vector<int32_t> groups;
    int64_t p;
  };
  const auto around = [](int64_t n, double centre, double spread, uint64_t seed) {
    Random r(seed);
    std::vector<double> v(n);
    for (double &d : v) d = centre + spread * r.normal();
    return v;
  };
  const auto weights = [](int64_t n, uint64_t seed) {
    Random r(seed);
    std::vector<double> v(n);
    for (double &d : v) d = 0.5 + r.uniform();
    return v;
  };
  const double fills[] = {1e23, 1e30, 9.96921e36, 1e200, 1e300};
  std::vector<Row> rows;
  for (double fill : fills) {
    if (single && fill > 3e38) continue;
    rows.push_back({"fill " + std::to_string(fill) + " at weight 0", {1, 2, 2, 1, 3, 4, 4, 3, 5, 6, fill, 0},
                    {1, 1, 1, 1, 1, 0}, {0, 0, 0, 0, 0, 0}, 2});
    rows.push_back({"fill " + std::to_string(fill) + " at weight 0 in the other group", {1, 2, 3, fill, 4, 6, 8},
                    {1, 1, 1, 0, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1}, 1});
  }
  const std::vector<double> kelvin = {273.15, 273.25, 273.05, 273.3};
  rows.push_back({"four temperatures in kelvin", kelvin, {}, {0, 0, 0, 0}, 1});
  rows.push_back({"1000 temperatures in kelvin", around(1000, 273.15, 0.1, 1), {}, std::vector<int32_t>(1000, 0), 1});
  rows.push_back({"1000 readings near 1e4", around(1000, 1e4, 1, 2), {}, std::vector<int32_t>(1000, 0), 1});
  rows.push_back({"5000 pressures in pascal", around(5000, 101325, 1, 3), {}, std::vector<int32_t>(5000, 0), 1});
  rows.push_back({"1000 readings near 1e6 of spread 0.1", around(1000, 1e6, 0.1, 4), {}, std::vector<int32_t>(1000, 0), 1});
  rows.push_back({"three prices", {80.37, 77.39, 80.97}, {}, {0, 0, 0}, 1});
  if (!single) {
    for (double c : {1e8, 1e10, 1e12})
      rows.push_back({"10^5 weighted readings near " + std::to_string(c), around(100000, c, 1, 5),
                      weights(100000, 6), std::vector<int32_t>(100000, 0), 1});
    rows.push_back({"10^5 weighted timestamps in seconds", around(100000, 1.7e9, 0.001, 7), weights(100000, 8),
                    std::vector<int32_t>(100000, 0), 1});
  }
  for (double c : {1e6, 273.15}) {
    std::vector<double> x;
    for (int i = 0; i < 4; ++i) x.push_back(c), x.push_back(i + 1);
    rows.push_back({"constant " + std::to_string(c) + " beside 1 to 4, weighted", x, {0.6, 1.1, 0.8, 1.0},
                    {0, 0, 0, 0}, 2});
  }
  for (const Row &r : rows) {
    const int64_t G = *std::max_element(r.groups.begin(), r.groups.end()) + 1;
    const std::vector<T> x(r.x.begin(), r.x.end()), w(r.w.begin(), r.w.end());
    EXPECT_EQ(expect_exact(x, w, r.groups, r.p, G, r.what), 0);
  }
}

TEST(PooledCovariance, CasesOfReadingsAgainstExactValues) {
  cases_of_readings<double>();
  cases_of_readings<float>();
}

// Random data sets of a few groups each, against their exact values: groups
// of 0 to 300 members at their own distance from zero and spread (from
// 2^-20 to 2^20, in double also at 2^+-300), weighted or not, with members
// of weight 0 holding fill values, infinities and NaNs, and with a variable
// that is constant in some groups; one to five variables.
template <class T>
void random_groups() {
  const bool single = std::is_same_v<T, float>;
  using L = std::numeric_limits<T>;
  const double fills[] = {single ? 9.96921e36 : 1e300, L::infinity(), -L::infinity(), L::quiet_NaN(), 1e30};
  const double offsets[] = {0, 3, -1e3, 1e5, single ? 1e6 : 1e9, single ? -3e4 : -1e12};
  Random r(single ? 961 : 962);
  for (int set = 0; set < 24; ++set) {
    const int64_t p = 1 + (int64_t)(r.next() % 5), G = 1 + (int64_t)(r.next() % 4);
    const bool weighted = set % 2 == 1;
    std::vector<double> offset(G * p), spread(G * p);
    std::vector<int64_t> size(G);
    for (int64_t g = 0; g < G; ++g) {
      const int64_t sizes[] = {0, 1, 2, 7, 40, 300};
      size[g] = sizes[r.next() % 6];
      for (int64_t j = 0; j < p; ++j) {
        offset[g * p + j] = offsets[r.next() % 6] * (1 + r.uniform());
        const int e = (int)(r.next() % 41) - 20 + (!single && set % 5 == 4 ? (r.next() % 2 ? 300 : -300) : 0);
        spread[g * p + j] = std::ldexp(1.0 + r.uniform(), e);
        if (r.next() % 4 == 0) spread[g * p + j] = 0;  // constant in this group
      }
    }
    std::vector<T> x, w;
    std::vector<int32_t> groups;
    for (int64_t g = 0; g < G; ++g)
      for (int64_t m = 0; m < size[g]; ++m) {
        const bool zero = weighted && m % 7 == 3;
        for (int64_t j = 0; j < p; ++j)
          x.push_back(zero ? (T)fills[(m + j) % 5] : (T)(offset[g * p + j] + spread[g * p + j] * r.normal()));
        w.push_back(zero ? 0 : (T)(0.25 + 2 * r.uniform()));
        groups.push_back((int32_t)g);
      }
    if (groups.empty()) continue;
    // Deal the observations out of group order.
    std::vector<int64_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = (int64_t)i;
    for (size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[r.next() % i]);
    std::vector<T> xs(x.size()), ws(w.size());
    std::vector<int32_t> gs(groups.size());
    for (size_t i = 0; i < order.size(); ++i) {
      std::copy(x.begin() + order[i] * p, x.begin() + (order[i] + 1) * p, xs.begin() + (int64_t)i * p);
      ws[i] = w[order[i]], gs[i] = groups[order[i]];
    }
    // The groups are those up to the largest number any observation carries.
    const int64_t groupCount = *std::max_element(gs.begin(), gs.end()) + 1;
    EXPECT_EQ(expect_exact(xs, weighted ? ws : std::vector<T>{}, gs, p, groupCount, "set " + std::to_string(set)), 0);
  }
}

TEST(PooledCovariance, RandomGroupsAgainstExactValues) {
  random_groups<double>();
  random_groups<float>();
}

// Copies moved far from zero beside their spread, x + c as stored in the
// precision (float 1e3 to 1e6, double 1e6 to 1e12), against the exact values
// of those stored copies: three variables of unit spread in three groups,
// weighted and not.
template <class T>
void translated_copies() {
  const bool single = std::is_same_v<T, float>;
  const std::vector<double> offsets = single ? std::vector<double>{1e3, -3e4, 1e5, 1e6}
                                             : std::vector<double>{1e6, -1e8, 3e10, 1e12};
  const int64_t p = 3, G = 3, n = 600;
  Random r(963);
  std::vector<double> x(n * p), w(n);
  std::vector<int32_t> groups(n);
  for (int64_t i = 0; i < n; ++i) {
    groups[i] = (int32_t)(r.next() % G);
    w[i] = 0.5 + r.uniform();
    const double common = r.normal();
    for (int64_t j = 0; j < p; ++j) x[i * p + j] = 0.6 * common + 0.8 * r.normal() + groups[i];
  }
  for (double c : offsets)
    for (bool weighted : {false, true}) {
      std::vector<T> moved(n * p), ws(w.begin(), w.end());
      for (int64_t k = 0; k < n * p; ++k) moved[k] = (T)(x[k] + c * (1 + (double)(k % p) / 4));
      EXPECT_EQ(expect_exact(moved, weighted ? ws : std::vector<T>{}, groups, p, G,
                             "moved by " + std::to_string(c) + (weighted ? ", weighted" : "")),
                0);
    }
}

TEST(PooledCovariance, TranslatedCopiesAgainstExactValues) {
  translated_copies<double>();
  translated_copies<float>();
}

}  // namespace
}  // namespace cvn::test::stats
