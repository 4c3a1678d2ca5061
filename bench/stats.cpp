// Basic estimates: mean, variance and covariance of 10^7 observations of 10
// double variables (800 MB), stored by variable and by observation, by the
// one-pass, direct and given-mean methods, under every thread setting of
// the harness, beside NumPy (bench/stats_numpy.py, run once by
// /usr/bin/python3, its best times reported here) and a plain streaming read
// of the same data.  Throughput is bytes of data read per second.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "basic_methods.h"
#include "harness.h"

namespace {

constexpr int64_t kObs = 10000000, kVars = 10;
constexpr int64_t kBytes = kObs * kVars * (int64_t)sizeof(double);

// One buffer serves both layouts: the values are random either way.
const std::vector<double> &data() {
  static const std::vector<double> x = cvn::bench::congruential_uniforms(size_t(kObs * kVars), 12345, 3.0, 4.0);
  return x;
}

enum class Estimate { Mean, Variance, Covariance };
const char *name(Estimate e) {
  return e == Estimate::Mean ? "mean" : e == Estimate::Variance ? "variance" : "covariance";
}

using cvn::bench::code;
using cvn::bench::Method;
using cvn::bench::name;

void library(benchmark::State &state, Estimate e, bool byObs, Method method,
             const cvn::bench::ThreadSetting &setting) {
  const int64_t p = kVars, n = kObs;
  const int64_t layout = byObs ? QST_SS_LAYOUT_BY_OBSERVATION : QST_SS_LAYOUT_BY_VARIABLE;
  QstSSTask *task = nullptr;
  __qstdSSNewTask(&task, &p, &n, &layout, data().data(), nullptr, nullptr, 1);
  std::vector<double> mean(p), raw2(p), c2(p), cov(p * p);
  const int64_t full = QST_SS_MATRIX_FULL;
  __qstdSSEditMoments(task, mean.data(), raw2.data(), nullptr, nullptr, c2.data(), nullptr, nullptr);
  __qstdSSEditCovCor(task, nullptr, cov.data(), &full, nullptr, nullptr);
  const uint64_t mask = e == Estimate::Mean       ? QST_SS_EST_MEAN
                        : e == Estimate::Variance ? QST_SS_EST_CENTRAL_MOMENT_2
                                                  : QST_SS_EST_COVARIANCE;
  // The given mean is the data's mean (the covariance about it is the
  // covariance).
  if (method == Method::GivenMean)
    _qstdSSBasic(task, QST_SS_EST_MEAN, QST_SS_ALG_ONE_PASS, cvn_core_thread_services());
  const cvn::bench::UnderThreadSetting under(setting);
  for (auto _ : state) {
    if (_qstdSSBasic(task, mask, code(method), cvn_core_thread_services()) != 0) {
      state.SkipWithError("Basic failed");
      break;
    }
    benchmark::DoNotOptimize(mean.data());
  }
  __qstSSDeleteTask(&task);
  state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}

// NumPy's best times, measured once for all estimates and layouts.
const std::map<std::string, double> &numpy_times() {
  static const std::map<std::string, double> times = [] {
    std::map<std::string, double> out;
    const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR +
                                "/bench/stats_numpy.py " + std::to_string(kObs) + " " +
                                std::to_string(kVars) + " 3";
    if (FILE *pipe = popen(command.c_str(), "r")) {
      char estimate[64], layout[64];
      double seconds;
      while (std::fscanf(pipe, "%63s %63s %lf", estimate, layout, &seconds) == 3)
        out[std::string(estimate) + "/" + layout] = seconds;
      pclose(pipe);
    }
    return out;
  }();
  return times;
}

void numpy(benchmark::State &state, Estimate e, bool byObs) {
  const auto it = numpy_times().find(std::string(name(e)) + (byObs ? "/by_observation" : "/by_variable"));
  if (it == numpy_times().end()) {
    state.SkipWithError("NumPy did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(it->second);
  state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}

// The sum of every value, with independent accumulators: how fast the data
// can be read at all.
double sum_range(const double *x, int64_t n) {
  typedef double V __attribute__((vector_size(32), aligned(8)));
  V a = {0, 0, 0, 0}, b = a, c = a, d = a;
  int64_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const V *v = reinterpret_cast<const V *>(x + j);
    a += v[0];
    b += v[1];
    c += v[2];
    d += v[3];
  }
  const V s = (a + b) + (c + d);
  double total = (s[0] + s[1]) + (s[2] + s[3]);
  for (; j < n; ++j) total += x[j];
  return total;
}

void stream_read(benchmark::State &state, bool allThreads) {
  const double *x = data().data();
  const int64_t total = kObs * kVars;
  const int64_t threads = allThreads ? (int64_t)std::thread::hardware_concurrency() : 1;
  for (auto _ : state) {
    std::vector<double> part(threads);
    std::vector<std::thread> pool;
    for (int64_t t = 1; t < threads; ++t)
      pool.emplace_back([&, t] {
        const int64_t a = total * t / threads, b = total * (t + 1) / threads;
        part[t] = sum_range(x + a, b - a);
      });
    part[0] = sum_range(x, total / threads);
    for (auto &th : pool) th.join();
    benchmark::DoNotOptimize(part.data());
  }
  state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}

void register_all() {
  for (Estimate e : {Estimate::Mean, Estimate::Variance, Estimate::Covariance})
    for (bool byObs : {false, true}) {
      const std::string base =
          std::string("stats/") + name(e) + (byObs ? "/by_observation/" : "/by_variable/");
      for (Method m : {Method::OnePass, Method::Direct, Method::GivenMean}) {
        // The given-mean method's mean is the caller's: nothing to measure.
        if (e == Estimate::Mean && m == Method::GivenMean) continue;
        for (const cvn::bench::ThreadSetting &setting : cvn::bench::kThreadSettings)
          benchmark::RegisterBenchmark((base + name(m) + "/" + setting.name).c_str(),
                                       [=](benchmark::State &s) { library(s, e, byObs, m, setting); })
              ->Unit(benchmark::kMillisecond)
              ->UseRealTime();
      }
      benchmark::RegisterBenchmark((base + "numpy").c_str(),
                                   [=](benchmark::State &s) { numpy(s, e, byObs); })
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime()
          ->Iterations(1);
    }
  benchmark::RegisterBenchmark("stats/stream_read/1_thread",
                               [](benchmark::State &s) { stream_read(s, false); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("stats/stream_read/all_threads",
                               [](benchmark::State &s) { stream_read(s, true); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

const int registered = (register_all(), 0);

}  // namespace
