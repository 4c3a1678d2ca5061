// Pooled and group covariance of 10^7 observations of 10 double variables
// (by variable) in 4 groups, under every thread setting of the harness (the
// host is asked for threads only beyond 10 variables, so all run on one),
// beside numpy.cov per group (bench/pooled_numpy.py), and of 10^6
// observations of 3 double variables by observation in 4 groups, on one
// thread; each weighted and not.  Multiple imputation of 10^5 observations of
// 10 variables with a tenth of the values missing, under every thread
// setting (it runs on the calling thread whatever the table).
#include <bit>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "harness.h"

namespace {

constexpr int64_t kObs = 10000000, kVars = 10, kGroups = 4;
constexpr int64_t kBytes = kObs * kVars * (int64_t)sizeof(double);

uint64_t step(uint64_t &s) { return s = s * 6364136223846793005ull + 1442695040888963407ull; }

// A task's shape: n observations of p variables in a layout, in kGroups
// groups dealt round.
struct Shape {
  const char *name;
  int64_t n, p, layout;
};
constexpr Shape kLarge = {"covariance", kObs, kVars, QST_SS_LAYOUT_BY_VARIABLE};
constexpr Shape kByObservation = {"covariance_1e6x3_by_observation", 1000000, 3, QST_SS_LAYOUT_BY_OBSERVATION};

// c + U(0, 1), count of them from the seed, made once.
const std::vector<double> &uniforms(int64_t count, uint64_t seed, double c) {
  static std::map<std::pair<int64_t, uint64_t>, std::vector<double>> made;
  std::vector<double> &v = made[{count, seed}];
  if (v.empty()) {
    v.resize(count);
    for (double &d : v) d = c + (double)(step(seed) >> 11) * 0x1p-53;
  }
  return v;
}

// Data 3 + U(0, 1); weighted: weights in [1/2, 3/2).
void pooled(benchmark::State &state, const Shape &shape, const cvn::bench::ThreadSetting &setting, bool weighted) {
  const int64_t p = shape.p, n = shape.n, layout = shape.layout, full = QST_SS_MATRIX_FULL;
  const std::vector<double> &x = uniforms(n * p, 97531, 3.0), &w = uniforms(n, 24680, 0.5);
  std::vector<int64_t> groups(n), select(kGroups, 1);
  for (int64_t j = 0; j < n; ++j) groups[j] = j % kGroups;
  std::vector<double> gm(kGroups * p), gc(kGroups * p * p), pm(p), pc(p * p);
  QstSSTask *task = nullptr;
  __qstdSSNewTask(&task, &p, &n, &layout, x.data(), weighted ? w.data() : nullptr, nullptr, 1);
  __qstdSSEditPooledCovariance(task, groups.data(), pm.data(), pc.data(), select.data(), gm.data(), gc.data());
  __qstiSSEditTask(task, QST_SS_PARAM_POOLED_COVARIANCE_LAYOUT, &full);
  __qstiSSEditTask(task, QST_SS_PARAM_GROUP_COVARIANCE_LAYOUT, &full);
  const cvn::bench::UnderThreadSetting under(setting);
  const uint64_t all = QST_SS_EST_POOLED_COVARIANCE | QST_SS_EST_GROUP_COVARIANCE | QST_SS_EST_POOLED_MEAN |
                       QST_SS_EST_GROUP_MEAN;
  for (auto _ : state) {
    if (_qstdSSPooledCovariance(task, all, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()) != 0) {
      state.SkipWithError("the estimate failed");
      break;
    }
    benchmark::DoNotOptimize(pc.data());
  }
  __qstSSDeleteTask(&task);
  state.SetBytesProcessed((int64_t)state.iterations() * (n * p + (weighted ? n : 0)) * (int64_t)sizeof(double));
}

void numpy(benchmark::State &state) {
  static const double seconds = [] {
    double best = -1;
    const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/bench/pooled_numpy.py " +
                                std::to_string(kObs) + " " + std::to_string(kVars) + " " +
                                std::to_string(kGroups) + " 2";
    if (FILE *pipe = popen(command.c_str(), "r")) {
      if (std::fscanf(pipe, "pooled %lf", &best) != 1) best = -1;
      pclose(pipe);
    }
    return best;
  }();
  if (seconds < 0) {
    state.SkipWithError("NumPy did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}

// 10^5 observations of 10 variables by observation, one value in ten marked;
// 5 imputations of 30 iterations after at most 50 EM iterations.
void imputation(benchmark::State &state, const cvn::bench::ThreadSetting &setting) {
  const int64_t p = 10, n = 100000, layout = QST_SS_LAYOUT_BY_OBSERVATION;
  std::vector<double> clean(n * p);
  std::vector<uint8_t> marked(n * p);
  uint64_t s = 13579;
  int64_t count = 0;
  for (int64_t t = 0; t < n; ++t) {
    const double shared = (double)(step(s) >> 11) * 0x1p-53;
    for (int64_t v = 0; v < p; ++v) {
      clean[t * p + v] = shared + 0.5 * v + (double)(step(s) >> 11) * 0x1p-53;
      marked[t * p + v] = (step(s) >> 60) < 2;  // about one in eight
      count += marked[t * p + v];
    }
  }
  const double mark = std::bit_cast<double>(0xfff8000000000000ull);
  std::vector<double> data(n * p), imputed(5 * count), params = {50, 30, 0.001, 5, (double)count};
  const int64_t five = 5, nImputed = 5 * count;
  QstSSTask *task = nullptr;
  __qstdSSNewTask(&task, &p, &n, &layout, data.data(), nullptr, nullptr, 1);
  __qstdSSEditMissingVals(task, &five, params.data(), nullptr, nullptr, nullptr, nullptr, &nImputed, imputed.data(),
                          nullptr, nullptr);
  const cvn::bench::UnderThreadSetting under(setting);
  for (auto _ : state) {
    state.PauseTiming();
    for (int64_t e = 0; e < n * p; ++e) data[e] = marked[e] ? mark : clean[e];
    state.ResumeTiming();
    if (_qstdSSMissingValues(task, 0, QST_SS_ALG_MULTIPLE_IMPUTATION, cvn_core_thread_services()) != 0) {
      state.SkipWithError("the imputation failed");
      break;
    }
    benchmark::DoNotOptimize(imputed.data());
  }
  __qstSSDeleteTask(&task);
}

void register_all() {
  const auto add = [](const Shape &shape, bool weighted, const cvn::bench::ThreadSetting &setting) {
    benchmark::RegisterBenchmark(
        (std::string("pooled/") + shape.name + (weighted ? "_weighted/" : "/") + setting.name).c_str(),
        [=](benchmark::State &s) { pooled(s, shape, setting, weighted); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  };
  for (bool weighted : {false, true})
    for (const cvn::bench::ThreadSetting &setting : cvn::bench::kThreadSettings) add(kLarge, weighted, setting);
  for (bool weighted : {false, true}) add(kByObservation, weighted, cvn::bench::kThreadSettings[0]);
  benchmark::RegisterBenchmark("pooled/covariance/numpy", numpy)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(1);
  for (const cvn::bench::ThreadSetting &setting : cvn::bench::kThreadSettings)
    benchmark::RegisterBenchmark((std::string("missing/imputation/") + setting.name).c_str(),
                                 [=](benchmark::State &s) { imputation(s, setting); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

const int registered = (register_all(), 0);

}  // namespace
