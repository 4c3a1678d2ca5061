// What threads give the basic estimates where they give little, with the
// host limited to one thread and to eight (the last part of the names,
// milliseconds per call):
//   threads/variance_1e7/<weighted|unweighted>: the one-pass variance of one
//     variable of 10^7 doubles, with weights or without;
//   threads/covariance_1000x10: the one-pass covariance of 1,000
//     observations of 10 variables, one small call;
//   threads/covariance_portions_1e6x10: the same estimate of 10^6
//     observations fed in 1,000 portions of 1,000 (the totals of
//     QST_SS_PARAM_SUM_OF_WEIGHTS carried from call to call), all of them
//     per iteration;
//   threads/weights/<moments|covariance>/<method>/<layout>/1e6x<p>/<weighted|unweighted>:
//     the mean, second raw and central moments, or the covariance, of 10^6
//     observations of 1 or 3 variables by the one-pass, direct and
//     given-mean methods, stored by variable and (3 variables) by
//     observation, with weights (uniform in 0.5 to 1.5) and without.
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "harness.h"

namespace {

// A task over p variables and n observations at `x` (weights optional)
// with its moment and covariance arrays (the task keeps the addresses of
// its counts, which live here).
struct Task {
  QstSSTask *task = nullptr;
  const int64_t p, n, layout, full = QST_SS_MATRIX_FULL;
  std::vector<double> mean, raw2, c2, cov;
  Task(int64_t p_, int64_t n_, int64_t layout_, const double *x, const double *weights)
      : p(p_), n(n_), layout(layout_), mean(p_), raw2(p_), c2(p_), cov(p_ * p_) {
    __qstdSSNewTask(&task, &p, &n, &layout, x, weights, nullptr, 1);
    __qstdSSEditMoments(task, mean.data(), raw2.data(), nullptr, nullptr, c2.data(), nullptr, nullptr);
    __qstdSSEditCovCor(task, nullptr, cov.data(), &full, nullptr, nullptr);
  }
  ~Task() { __qstSSDeleteTask(&task); }
  Task(const Task &) = delete;
  Task &operator=(const Task &) = delete;
};

// Runs `call` (returning a status) per iteration with the host at `threads`.
template <class Call>
void timed(benchmark::State &state, int threads, Call call) {
  cvn_core_set_max_threads(threads);
  for (auto _ : state)
    if (const int32_t st = call(); st != 0) {
      state.SkipWithError(("the estimate failed: " + std::to_string(st)).c_str());
      break;
    }
  cvn_core_set_max_threads(0);
}

void variance(benchmark::State &state, bool weighted, int threads) {
  const int64_t n = 10000000;
  static const std::vector<double> x = cvn::bench::congruential_uniforms(size_t(n), 2718, 1.0, 4.0);
  static const std::vector<double> w = cvn::bench::congruential_uniforms(size_t(n), 1414, 0.5, 1.5);
  Task t(1, n, QST_SS_LAYOUT_BY_VARIABLE, x.data(), weighted ? w.data() : nullptr);
  timed(state, threads, [&] {
    return _qstdSSBasic(t.task, QST_SS_EST_CENTRAL_MOMENT_2, QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
  });
}

void small_covariance(benchmark::State &state, int threads) {
  const int64_t p = 10, n = 1000;
  static const std::vector<double> x = cvn::bench::congruential_uniforms(size_t(p * n), 1618, -1.0, 1.0);
  Task t(p, n, QST_SS_LAYOUT_BY_OBSERVATION, x.data(), nullptr);
  timed(state, threads, [&] {
    return _qstdSSBasic(t.task, QST_SS_EST_COVARIANCE, QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
  });
}

void covariance_in_portions(benchmark::State &state, int threads) {
  const int64_t p = 10, portion = 1000, portions = 1000;
  static const std::vector<double> x =
      cvn::bench::congruential_uniforms(size_t(p * portion * portions), 1732, -1.0, 1.0);
  Task t(p, portion, QST_SS_LAYOUT_BY_OBSERVATION, x.data(), nullptr);
  double totals[2];
  __qstdSSEditTask(t.task, QST_SS_PARAM_SUM_OF_WEIGHTS, totals);
  timed(state, threads, [&] {
    totals[0] = totals[1] = 0;  // a fresh start
    int32_t st = 0;
    for (int64_t k = 0; k < portions && st == 0; ++k) {
      __qstdSSEditTask(t.task, QST_SS_PARAM_DATA, x.data() + k * portion * p);
      st = _qstdSSBasic(t.task, QST_SS_EST_COVARIANCE, QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
    }
    return st;
  });
}

enum class Method { OnePass, Direct, GivenMean };
const char *name(Method m) {
  return m == Method::OnePass ? "one_pass" : m == Method::Direct ? "direct" : "given_mean";
}
int64_t code(Method m) {
  return m == Method::OnePass  ? QST_SS_ALG_ONE_PASS
         : m == Method::Direct ? QST_SS_ALG_DIRECT
                               : QST_SS_ALG_DIRECT_GIVEN_MEAN;
}

void weighted_or_not(benchmark::State &state, bool covariance, Method method, bool byObs, int64_t p,
                     bool weighted, int threads) {
  const int64_t n = 1000000;
  static const std::vector<double> x = cvn::bench::congruential_uniforms(size_t(3 * n), 3141, 1.0, 4.0);
  static const std::vector<double> w = cvn::bench::congruential_uniforms(size_t(n), 2236, 0.5, 1.5);
  Task t(p, n, byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE, x.data(),
         weighted ? w.data() : nullptr);
  const uint64_t estimates = covariance ? QST_SS_EST_COVARIANCE
                                        : QST_SS_EST_MEAN | QST_SS_EST_RAW_MOMENT_2 | QST_SS_EST_CENTRAL_MOMENT_2;
  // The given mean is the data's own.
  if (method == Method::GivenMean)
    _qstdSSBasic(t.task, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
  timed(state, threads, [&] { return _qstdSSBasic(t.task, estimates, code(method), cvn_core_thread_services()); });
}

void register_all() {
  for (int threads : {1, 8}) {
    const std::string setting = cvn::bench::threads_name(threads);
    for (bool weighted : {false, true})
      benchmark::RegisterBenchmark(
          ("threads/variance_1e7/" + std::string(weighted ? "weighted/" : "unweighted/") + setting).c_str(),
          [=](benchmark::State &s) { variance(s, weighted, threads); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    benchmark::RegisterBenchmark(("threads/covariance_1000x10/" + setting).c_str(),
                                 [=](benchmark::State &s) { small_covariance(s, threads); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("threads/covariance_portions_1e6x10/" + setting).c_str(),
                                 [=](benchmark::State &s) { covariance_in_portions(s, threads); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (bool covariance : {false, true})
    for (Method m : {Method::OnePass, Method::Direct, Method::GivenMean})
      for (int64_t p : {1, 3})
        for (bool byObs : {false, true}) {
          // One variable has one layout.
          if (p == 1 && byObs) continue;
          const std::string row = std::string("threads/weights/") + (covariance ? "covariance/" : "moments/") +
                                  name(m) + (byObs ? "/by_observation" : "/by_variable") + "/1e6x" +
                                  std::to_string(p) + "/";
          for (bool weighted : {false, true})
            for (int threads : {1, 8})
              benchmark::RegisterBenchmark(
                  (row + (weighted ? "weighted/" : "unweighted/") + cvn::bench::threads_name(threads)).c_str(),
                  [=](benchmark::State &s) { weighted_or_not(s, covariance, m, byObs, p, weighted, threads); })
                  ->Unit(benchmark::kMillisecond)
                  ->UseRealTime();
        }
}

const int registered = (register_all(), 0);

}  // namespace
