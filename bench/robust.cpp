// Outlier detection and robust covariance of 10^6 observations of 10
// double variables stored by variable (correlated data, one in twenty
// observations moved far away), on one thread and on all threads; outlier
// detection also with observation weights (robust/outliers_weighted, weights
// between 0.5 and 1.5).  No peer runs the same methods; throughput is bytes
// of data read per second.  Beside them, the partial covariance and
// correlation (both, full layouts) of 200 variables given 100 others, from
// a covariance of 300 variables (robust/partial, on the calling thread), and
// of 10 variables given 5 (robust/partial/10_given_5, a small call).
#include <cmath>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "harness.h"

namespace {

constexpr int64_t kObs = 1000000, kVars = 10;
constexpr int64_t kBytes = kObs * kVars * (int64_t)sizeof(double);

const std::vector<double> &data() {
  static const std::vector<double> x = [] {
    std::vector<double> v(kObs * kVars);
    uint64_t s = 271828;
    auto uniform = [&] {
      s = s * 6364136223846793005ull + 1442695040888963407ull;
      return ((double)(s >> 11) + 0.5) * 0x1p-53;
    };
    for (int64_t i = 0; i < kObs; ++i) {
      const double common = std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
      for (int64_t k = 0; k < kVars; ++k) {
        const double own = std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform());
        v[k * kObs + i] = 0.6 * common + 0.8 * own + (i % 20 == 0 ? 15.0 : 0.0);
      }
    }
    return v;
  }();
  return x;
}

const std::vector<double> &observation_weights() {
  static const std::vector<double> w = cvn::bench::congruential_uniforms(kObs, 161803, 0.5, 1.5);
  return w;
}

void run(benchmark::State &state, bool outliers, bool weighted, const cvn::bench::ThreadSetting &setting) {
  const int64_t p = kVars, n = kObs, layout = QST_SS_LAYOUT_BY_VARIABLE, full = QST_SS_MATRIX_FULL;
  QstSSTask *task = nullptr;
  __qstdSSNewTask(&task, &p, &n, &layout, data().data(), weighted ? observation_weights().data() : nullptr,
                  nullptr, 1);
  std::vector<double> weights(n), mean(p), cov(p * p);
  __qstdSSEditTask(task, QST_SS_PARAM_OUTLIER_WEIGHTS, weights.data());
  __qstdSSEditTask(task, QST_SS_PARAM_ROBUST_MEAN, mean.data());
  __qstdSSEditTask(task, QST_SS_PARAM_ROBUST_COVARIANCE, cov.data());
  __qstiSSEditTask(task, QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, &full);
  const cvn::bench::UnderThreadSetting under(setting);
  for (auto _ : state) {
    const int32_t st =
        outliers ? _qstdSSOutliersDetection(task, 0, QST_SS_ALG_BACON, cvn_core_thread_services())
                 : _qstdSSRobustCovariance(task, 0, QST_SS_ALG_TRANSLATED_BIWEIGHT, cvn_core_thread_services());
    if (st != 0) {
      state.SkipWithError("the estimate failed");
      break;
    }
    benchmark::DoNotOptimize(weights.data());
  }
  __qstSSDeleteTask(&task);
  state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}

// B B^T / p + I of p variables, B of uniforms in [-0.5, 0.5).
std::vector<double> partial_input(int64_t p) {
  const std::vector<double> b = cvn::bench::congruential_uniforms(size_t(p * p), 314159, -0.5, 0.5);
  std::vector<double> out(p * p);
  for (int64_t i = 0; i < p; ++i)
    for (int64_t j = 0; j < p; ++j) {
      double s = i == j ? 1.0 : 0.0;
      for (int64_t k = 0; k < p; ++k) s += b[i * p + k] * b[j * p + k] / (double)p;
      out[i * p + j] = s;
    }
  return out;
}

// The partial covariance and correlation of `interest` of p variables given
// the others, spread evenly among them.
void partial(benchmark::State &state, int64_t p, int64_t interest) {
  const int64_t n = 1, layout = QST_SS_LAYOUT_BY_VARIABLE, full = QST_SS_MATRIX_FULL;
  std::vector<int64_t> index(p, -1);
  for (int64_t i = 0; i < interest; ++i) index[i * p / interest] = 1;
  std::vector<double> input = partial_input(p), cov(interest * interest), cor(interest * interest);
  double unused = 0;
  QstSSTask *task = nullptr;
  __qstdSSNewTask(&task, &p, &n, &layout, &unused, nullptr, nullptr, 1);
  __qstdSSEditPartialCovCor(task, index.data(), input.data(), &full, nullptr, nullptr, cov.data(), &full,
                            cor.data(), &full);
  for (auto _ : state) {
    if (_qstdSSPartialCovariance(task, QST_SS_EST_PARTIAL_COVARIANCE | QST_SS_EST_PARTIAL_CORRELATION,
                                 QST_SS_ALG_DIRECT, cvn_core_thread_services()) != 0) {
      state.SkipWithError("the estimate failed");
      break;
    }
    benchmark::DoNotOptimize(cor.data());
  }
  __qstSSDeleteTask(&task);
  state.SetBytesProcessed((int64_t)state.iterations() * p * p * (int64_t)sizeof(double));
}

void register_all() {
  struct Kind {
    const char *name;
    bool outliers, weighted;
  };
  for (const Kind kind : {Kind{"outliers/", true, false}, Kind{"outliers_weighted/", true, true},
                          Kind{"covariance/", false, false}})
    for (const cvn::bench::ThreadSetting &setting : cvn::bench::kThreadSettings)
      benchmark::RegisterBenchmark((std::string("robust/") + kind.name + setting.name).c_str(),
                                   [=](benchmark::State &s) { run(s, kind.outliers, kind.weighted, setting); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
  benchmark::RegisterBenchmark("robust/partial", [](benchmark::State &s) { partial(s, 300, 200); })
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("robust/partial/10_given_5", [](benchmark::State &s) { partial(s, 15, 10); })
      ->Unit(benchmark::kMicrosecond);
}

const int registered = (register_all(), 0);

}  // namespace
