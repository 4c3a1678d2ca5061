// Basic estimates call by call, across the sizes, layouts and methods an
// ordinary caller uses (milliseconds per call, the host on one thread and
// on two):
//   basic/<estimate>/<method>/<layout>/<n>x<p>/<weighted|unweighted>/<threads>
// estimate: mean; variance (the second central moment); covariance;
//   correlation; mom, the moment set (mean, raw and central moments 2 to 4,
//   skewness and kurtosis; under the given mean all but the mean, which is
//   the caller's);
// method: one_pass, direct, given_mean (its mean the data's own; not for the
//   mean alone);
// layout: by_variable, by_observation (one variable has one layout);
// size: 1e3, 1e5 and 1e7 observations of 1, 10 and 100 variables (of 100
//   variables 1e6 observations at most: an array stays within 10^8 values),
//   and wide data: 1e3 observations of 300 variables and 1e2 of 1,000 and
//   2,000 (the matrix kernels' accumulators through the result arrays, and
//   one observation at a time).
// The data are 3 + U(0, 1), the weights 0.5 + U(0, 1), in double; each size
// is drawn once, as its first row runs (the rows run size by size).
#include <memory>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "basic_methods.h"
#include "harness.h"

namespace {

using cvn::bench::code;
using cvn::bench::Method;
using cvn::bench::name;

struct Size {
  const char *name;
  int64_t n, p;
};
constexpr Size kSizes[] = {{"1e3x1", 1000, 1},      {"1e3x10", 1000, 10},     {"1e3x100", 1000, 100},
                           {"1e5x1", 100000, 1},    {"1e5x10", 100000, 10},   {"1e5x100", 100000, 100},
                           {"1e6x10", 1000000, 10}, {"1e6x100", 1000000, 100}, {"1e7x1", 10000000, 1},
                           {"1e7x10", 10000000, 10}, {"1e3x300", 1000, 300},  {"1e2x1000", 100, 1000},
                           {"1e2x2000", 100, 2000}};

// The data and weights of one size at a time: the last size asked for.
struct Data {
  int64_t n = 0, p = 0;
  std::vector<double> x, w;
};
const Data &data_of(const Size &s) {
  static std::unique_ptr<Data> held;
  if (!held || held->n != s.n || held->p != s.p) {
    held.reset();
    held = std::make_unique<Data>();
    held->n = s.n;
    held->p = s.p;
    held->x = cvn::bench::congruential_uniforms(size_t(s.n * s.p), 31415 + (uint64_t)s.p, 3.0, 4.0);
    held->w = cvn::bench::congruential_uniforms(size_t(s.n), 27182, 0.5, 1.5);
  }
  return *held;
}

enum class Estimate { Mean, Variance, Covariance, Correlation, Moments };
constexpr Estimate kEstimates[] = {Estimate::Mean, Estimate::Variance, Estimate::Covariance, Estimate::Correlation,
                                   Estimate::Moments};
const char *name(Estimate e) {
  switch (e) {
    case Estimate::Mean: return "mean";
    case Estimate::Variance: return "variance";
    case Estimate::Covariance: return "covariance";
    case Estimate::Correlation: return "correlation";
    default: return "mom";
  }
}
uint64_t mask(Estimate e, Method m) {
  constexpr uint64_t moments = QST_SS_EST_RAW_MOMENT_2 | QST_SS_EST_RAW_MOMENT_3 | QST_SS_EST_RAW_MOMENT_4 |
                               QST_SS_EST_CENTRAL_MOMENT_2 | QST_SS_EST_CENTRAL_MOMENT_3 |
                               QST_SS_EST_CENTRAL_MOMENT_4 | QST_SS_EST_SKEWNESS | QST_SS_EST_KURTOSIS;
  switch (e) {
    case Estimate::Mean: return QST_SS_EST_MEAN;
    case Estimate::Variance: return QST_SS_EST_CENTRAL_MOMENT_2;
    case Estimate::Covariance: return QST_SS_EST_COVARIANCE;
    case Estimate::Correlation: return QST_SS_EST_CORRELATION;
    default: return m == Method::GivenMean ? moments : moments | QST_SS_EST_MEAN;
  }
}

void basic(benchmark::State &state, const Size &size, Estimate e, Method method, bool byObs, bool weighted,
           int threads) {
  const Data &d = data_of(size);
  const int64_t p = size.p, n = size.n, full = QST_SS_MATRIX_FULL;
  const int64_t layout = byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
  std::vector<double> mean(p), r2(p), r3(p), r4(p), c2(p), c3(p), c4(p), skewness(p), kurtosis(p), cov(p * p),
      cor(p * p);
  QstSSTask *task = nullptr;
  __qstdSSNewTask(&task, &p, &n, &layout, d.x.data(), weighted ? d.w.data() : nullptr, nullptr, 1);
  __qstdSSEditMoments(task, mean.data(), r2.data(), r3.data(), r4.data(), c2.data(), c3.data(), c4.data());
  __qstdSSEditTask(task, QST_SS_PARAM_SKEWNESS, skewness.data());
  __qstdSSEditTask(task, QST_SS_PARAM_KURTOSIS, kurtosis.data());
  __qstdSSEditCovCor(task, nullptr, cov.data(), &full, cor.data(), &full);
  const CvnThreadServices *services = cvn_core_thread_services();
  // The given mean is the data's own.
  if (method == Method::GivenMean) _qstdSSBasic(task, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, services);
  cvn_core_set_max_threads(threads);
  const uint64_t estimates = mask(e, method);
  for (auto _ : state) {
    if (const int32_t st = _qstdSSBasic(task, estimates, code(method), services); st != 0) {
      state.SkipWithError(("the estimate failed: " + std::to_string(st)).c_str());
      break;
    }
    benchmark::DoNotOptimize(mean.data());
    benchmark::ClobberMemory();
  }
  cvn_core_set_max_threads(0);
  __qstSSDeleteTask(&task);
}

void register_all() {
  for (const Size &size : kSizes)
    for (Estimate e : kEstimates)
      for (Method m : {Method::OnePass, Method::Direct, Method::GivenMean}) {
        if (e == Estimate::Mean && m == Method::GivenMean) continue;
        for (bool byObs : {false, true}) {
          if (byObs && size.p == 1) continue;
          for (bool weighted : {false, true})
            for (int threads : {1, 2}) {
              const std::string row = std::string("basic/") + name(e) + "/" + name(m) +
                                      (byObs ? "/by_observation/" : "/by_variable/") + size.name +
                                      (weighted ? "/weighted/" : "/unweighted/") + cvn::bench::threads_name(threads);
              benchmark::RegisterBenchmark(row.c_str(), [=](benchmark::State &s) {
                basic(s, size, e, m, byObs, weighted, threads);
              })->Unit(benchmark::kMillisecond)->UseRealTime();
            }
        }
      }
}

const int registered = (register_all(), 0);

}  // namespace
