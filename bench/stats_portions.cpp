// Basic estimates fed in portions: 10^6 observations of 10 double variables
// (readings of 3 + U(0, 1)) in portions of 10^5 and 10^3 observations, and
// the first 10^4 of them one observation a call, with the weight totals
// carried in QST_SS_PARAM_SUM_OF_WEIGHTS from call to call; the mean, the
// variance, the covariance and all moments (mean, raw and central moments
// 2 to 4, skewness, kurtosis), by the one-pass method, weighted and not,
// stored by variable and by observation, the host held at one thread.  A
// benchmark iteration feeds the whole run of portions from a fresh start;
// rows are named
//   stats/portions/<estimate>/<layout>/<weighted|unweighted>/<portion>/1_thread
// (tools/bench_table: milliseconds per run).
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "harness.h"

namespace {

constexpr int64_t kObs = 1000000, kVars = 10;

const std::vector<double> &data() {
  static const std::vector<double> x = cvn::bench::congruential_uniforms(size_t(kObs * kVars), 2468, 3.0, 4.0);
  return x;
}
const std::vector<double> &weights() {
  static const std::vector<double> w = cvn::bench::congruential_uniforms(size_t(kObs), 1357, 0.5, 1.5);
  return w;
}

struct Estimate {
  const char *name;
  uint64_t mask;
};
constexpr Estimate kEstimates[] = {
    {"mean", QST_SS_EST_MEAN},
    {"variance", QST_SS_EST_CENTRAL_MOMENT_2},
    {"covariance", QST_SS_EST_COVARIANCE},
    {"all_moments", QST_SS_EST_MEAN | QST_SS_EST_RAW_MOMENT_2 | QST_SS_EST_RAW_MOMENT_3 | QST_SS_EST_RAW_MOMENT_4 |
                        QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_CENTRAL_MOMENT_3 | QST_SS_EST_CENTRAL_MOMENT_4 |
                        QST_SS_EST_SKEWNESS | QST_SS_EST_KURTOSIS},
};

// Observations fed one portion after another: all 10^6, or the first 10^4
// in portions of one.
int64_t observations(int64_t portion) { return portion == 1 ? 10000 : kObs; }

void portions(benchmark::State &state, const Estimate &e, bool byObs, bool weighted, int64_t portion) {
  const int64_t p = kVars, total = observations(portion);
  const int64_t layout = byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
  // By variable each portion is a block of its own: variable i's part of
  // portion k at (k p + i) portion.
  std::vector<double> x(size_t(p * total));
  for (int64_t j = 0; j < total; ++j)
    for (int64_t i = 0; i < p; ++i) {
      const double v = data()[size_t(j * p + i)];
      if (byObs)
        x[size_t(j * p + i)] = v;
      else
        x[size_t((j / portion) * portion * p + i * portion + j % portion)] = v;
    }
  int64_t n = portion;
  QstSSTask *task = nullptr;
  __qstdSSNewTask(&task, &p, &n, &layout, x.data(), weighted ? weights().data() : nullptr, nullptr, 1);
  std::vector<double> moments[7], kurtosis(p), skewness(p), cov(p * p);
  for (auto &m : moments) m.resize(p);
  const int64_t full = QST_SS_MATRIX_FULL;
  __qstdSSEditMoments(task, moments[0].data(), moments[1].data(), moments[2].data(), moments[3].data(),
                      moments[4].data(), moments[5].data(), moments[6].data());
  __qstdSSEditCovCor(task, nullptr, cov.data(), &full, nullptr, nullptr);
  __qstdSSEditTask(task, QST_SS_PARAM_KURTOSIS, kurtosis.data());
  __qstdSSEditTask(task, QST_SS_PARAM_SKEWNESS, skewness.data());
  double totals[2];
  __qstdSSEditTask(task, QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
  const cvn::bench::UnderThreadSetting under(cvn::bench::kThreadSettings[0]);
  for (auto _ : state) {
    totals[0] = totals[1] = 0;
    for (int64_t first = 0; first < total; first += portion) {
      __qstdSSEditTask(task, QST_SS_PARAM_DATA, x.data() + first * p);
      if (weighted) __qstdSSEditTask(task, QST_SS_PARAM_WEIGHTS, const_cast<double *>(weights().data()) + first);
      if (_qstdSSBasic(task, e.mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()) != 0) {
        state.SkipWithError("Basic failed");
        break;
      }
    }
    benchmark::DoNotOptimize(moments[0].data());
  }
  __qstSSDeleteTask(&task);
}

const bool registered = [] {
  for (const Estimate &e : kEstimates)
    for (bool byObs : {false, true})
      for (bool weighted : {false, true})
        for (int64_t portion : {100000, 1000, 1}) {
          const std::string label = std::string("stats/portions/") + e.name + (byObs ? "/by_observation" : "/by_variable") +
                                    (weighted ? "/weighted/" : "/unweighted/") + std::to_string(portion) + "/" +
                                    cvn::bench::kThreadSettings[0].name;
          benchmark::RegisterBenchmark(label.c_str(), [e, byObs, weighted, portion](benchmark::State &s) {
            portions(s, e, byObs, weighted, portion);
          })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
  return true;
}();

}  // namespace
