// Basic estimates fed in portions: 10^6 observations of 10 double variables
// (readings of 3 + U(0, 1)) in portions of 10^5 and 10^3 observations, and
// the first 10^4 of them one observation a call, with the weight totals
// carried in QST_SS_PARAM_SUM_OF_WEIGHTS from call to call; the mean, the
// variance, the covariance and all moments (mean, raw and central moments
// 2 to 4, skewness, kurtosis), by the one-pass method, weighted and not,
// stored by variable and by observation, the host held at one thread; and
// the portions of one observation of 1 and 10 float variables and of 1
// double variable.  A benchmark iteration feeds the whole run of portions
// from a fresh start; rows are named
//   stats/portions/<estimate>/<layout>/<weighted|unweighted>/<portion>/1_thread
// for 10 double variables, and
//   stats/portions/<double|float>x<p>/<estimate>/<layout>/<weighted|unweighted>/1/1_thread
// for the others (tools/bench_table: milliseconds per run).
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

template <class T>
struct Calls;
template <>
struct Calls<double> {
  static constexpr auto newTask = __qstdSSNewTask;
  static constexpr auto editMoments = __qstdSSEditMoments;
  static constexpr auto editCovCor = __qstdSSEditCovCor;
  static constexpr auto edit = __qstdSSEditTask;
  static constexpr auto basic = _qstdSSBasic;
};
template <>
struct Calls<float> {
  static constexpr auto newTask = __qstsSSNewTask;
  static constexpr auto editMoments = __qstsSSEditMoments;
  static constexpr auto editCovCor = __qstsSSEditCovCor;
  static constexpr auto edit = __qstsSSEditTask;
  static constexpr auto basic = _qstsSSBasic;
};

template <class T>
void portions(benchmark::State &state, const Estimate &e, bool byObs, bool weighted, int64_t portion, int64_t p) {
  using C = Calls<T>;
  const int64_t total = observations(portion);
  const int64_t layout = byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
  // By variable each portion is a block of its own: variable i's part of
  // portion k at (k p + i) portion.
  std::vector<T> x(size_t(p * total)), w(weights().begin(), weights().begin() + total);
  for (int64_t j = 0; j < total; ++j)
    for (int64_t i = 0; i < p; ++i) {
      const T v = (T)data()[size_t(j * p + i)];
      if (byObs)
        x[size_t(j * p + i)] = v;
      else
        x[size_t((j / portion) * portion * p + i * portion + j % portion)] = v;
    }
  int64_t n = portion;
  QstSSTask *task = nullptr;
  C::newTask(&task, &p, &n, &layout, x.data(), weighted ? w.data() : nullptr, nullptr, 1);
  std::vector<T> moments[7], kurtosis(p), skewness(p), cov(p * p);
  for (auto &m : moments) m.resize(p);
  const int64_t full = QST_SS_MATRIX_FULL;
  C::editMoments(task, moments[0].data(), moments[1].data(), moments[2].data(), moments[3].data(),
                 moments[4].data(), moments[5].data(), moments[6].data());
  C::editCovCor(task, nullptr, cov.data(), &full, nullptr, nullptr);
  C::edit(task, QST_SS_PARAM_KURTOSIS, kurtosis.data());
  C::edit(task, QST_SS_PARAM_SKEWNESS, skewness.data());
  T totals[2];
  C::edit(task, QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
  const cvn::bench::UnderThreadSetting under(cvn::bench::kThreadSettings[0]);
  for (auto _ : state) {
    totals[0] = totals[1] = 0;
    for (int64_t first = 0; first < total; first += portion) {
      C::edit(task, QST_SS_PARAM_DATA, x.data() + first * p);
      if (weighted) C::edit(task, QST_SS_PARAM_WEIGHTS, w.data() + first);
      if (C::basic(task, e.mask, QST_SS_ALG_ONE_PASS, cvn_core_thread_services()) != 0) {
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
            portions<double>(s, e, byObs, weighted, portion, kVars);
          })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
  struct Kind {
    const char *name;
    bool isFloat;
    int64_t p;
  };
  for (const Kind &k : {Kind{"floatx10", true, kVars}, Kind{"floatx1", true, 1}, Kind{"doublex1", false, 1}})
    for (const Estimate &e : kEstimates)
      for (bool byObs : {false, true})
        for (bool weighted : {false, true}) {
          const std::string label = std::string("stats/portions/") + k.name + "/" + e.name +
                                    (byObs ? "/by_observation" : "/by_variable") +
                                    (weighted ? "/weighted/1/" : "/unweighted/1/") + cvn::bench::kThreadSettings[0].name;
          benchmark::RegisterBenchmark(label.c_str(), [e, byObs, weighted, k](benchmark::State &s) {
            if (k.isFloat)
              portions<float>(s, e, byObs, weighted, 1, k.p);
            else
              portions<double>(s, e, byObs, weighted, 1, k.p);
          })->Unit(benchmark::kMillisecond)->UseRealTime();
        }
  return true;
}();

}  // namespace
