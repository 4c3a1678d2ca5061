// Order estimates of 10^7 observations of 10 double variables stored by
// variable: sorted observations, quantiles at 0.1, 0.5 and 0.9, the median,
// the median absolute deviation and the mean absolute deviation (plain, and
// weighted by weights between 0.5 and 1.5), under every thread setting of
// the harness, beside NumPy and SciPy (bench/order_numpy.py, run once by
// /usr/bin/python3, its best times reported here).  Throughput is bytes of
// data read per second.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "harness.h"

namespace {

// Ten million rows of ten columns make 10^8 values.
constexpr int64_t kObs = 10000000, kVars = 10;
// 10^8 values of 8 bytes are 800,000,000 bytes per pass. Three passes already exceed a 32-bit
// count, so the product with the iterations must stay in int64_t.
constexpr int64_t kBytes = kObs * kVars * (int64_t)sizeof(double);

// The array is built on the first call and then kept until exit, so listing or filtering
// benchmarks does not pay for it, and the pointer handed to a task stays valid.
const std::vector<double> &data() {
  static const std::vector<double> x = cvn::bench::congruential_uniforms(size_t(kObs * kVars), 54321, 3.0, 4.0);
  return x;
}

// One weight per observation, not per value. These bytes are not part of kBytes, so the weighted
// throughput counts the data alone.
const std::vector<double> &observation_weights() {
  static const std::vector<double> w = cvn::bench::congruential_uniforms(size_t(kObs), 161803, 0.5, 1.5);
  return w;
}

enum class Estimate { Sort, Quantiles, Median, Mad, MeanAd, MeanAdWeighted };
// The result is both a part of the benchmark name and the key looked up in numpy_times(), so a
// changed string must also change in what the script prints.
const char *name(Estimate e) {
  switch (e) {
    case Estimate::Sort: return "sort";
    case Estimate::Quantiles: return "quantiles";
    case Estimate::Median: return "median";
    case Estimate::Mad: return "mad";
    case Estimate::MeanAd: return "meanad";
    case Estimate::MeanAdWeighted: return "meanad_weighted";
  }
  return "";
}

// Sets up one task with its output arrays before the loop, then times only the call that e
// selects. A status other than zero ends the run with an error.
void library(benchmark::State &state, Estimate e, const cvn::bench::ThreadSetting &setting) {
  const int64_t p = kVars, n = kObs, layout = QST_SS_LAYOUT_BY_VARIABLE;
  QstSSTask *task = nullptr;
  __qstdSSNewTask(&task, &p, &n, &layout, data().data(),
                  e == Estimate::MeanAdWeighted ? observation_weights().data() : nullptr, nullptr, 1);
  // Only Sort needs the second 800 MB array; for the others it has length zero. q has room for
  // three orders of each variable, though Median asks for one.
  std::vector<double> sorted(e == Estimate::Sort ? p * n : 0), q(3 * p), mad(p);
  double orders[3] = {0.1, 0.5, 0.9}, half = 0.5;
  const int64_t three = 3, one = 1;
  if (e == Estimate::Sort) {
    __qstdSSEditTask(task, QST_SS_PARAM_SORTED_DATA, sorted.data());
    __qstiSSEditTask(task, QST_SS_PARAM_SORTED_DATA_LAYOUT, &layout);
  }
  // The median is the quantile of order 0.5, so both cases share one routine and differ only in
  // the count and the orders given here.
  __qstdSSEditQuantiles(task, e == Estimate::Median ? &one : &three,
                        e == Estimate::Median ? &half : orders, q.data(), nullptr, nullptr);
  // Both deviations write to mad, which works because a run computes only one of them.
  __qstdSSEditTask(task, QST_SS_PARAM_MEDIAN_ABS_DEVIATION, mad.data());
  __qstdSSEditTask(task, QST_SS_PARAM_MEAN_ABS_DEVIATION, mad.data());
  // A named object lives to the end of the function and so spans the loop; an unnamed temporary
  // would be destroyed at once.
  const cvn::bench::UnderThreadSetting under(setting);
  for (auto _ : state) {
    int32_t st = 0;
    switch (e) {
      case Estimate::Sort: st = _qstdSSSort(task, 0, QST_SS_ALG_SORT, cvn_core_thread_services()); break;
      case Estimate::Quantiles:
      case Estimate::Median:
        st = _qstdSSQuantiles(task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, cvn_core_thread_services());
        break;
      case Estimate::Mad:
        st = _qstdSSMAD(task, QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, cvn_core_thread_services());
        break;
      // Plain and weighted make the same call; the weights pointer given at the task's creation is
      // the difference.
      case Estimate::MeanAd:
      case Estimate::MeanAdWeighted:
        st = _qstdSSMAD(task, QST_SS_EST_MEAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, cvn_core_thread_services());
        break;
    }
    // Tested after the switch, since a break inside it would leave only the switch. This one
    // leaves the loop and still reaches the task's deletion.
    if (st != 0) {
      state.SkipWithError("the estimate failed");
      break;
    }
    benchmark::DoNotOptimize(q.data());
    benchmark::DoNotOptimize(mad.data());
  }
  __qstSSDeleteTask(&task);
  state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}

// The first lookup runs the script for all the estimates, and later lookups read the stored map.
// If the pipe cannot be opened the map stays empty.
const std::map<std::string, double> &numpy_times() {
  static const std::map<std::string, double> times = [] {
    std::map<std::string, double> out;
    const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/bench/order_numpy.py " +
                                std::to_string(kObs) + " " + std::to_string(kVars) + " 2";
    if (FILE *pipe = popen(command.c_str(), "r")) {
      // The width 63 in the format leaves one byte for the terminator. Reading stops at the first
      // text that is not a word and a number.
      char estimate[64];
      double seconds;
      while (std::fscanf(pipe, "%63s %lf", estimate, &seconds) == 2) out[estimate] = seconds;
      pclose(pipe);
    }
    return out;
  }();
  return times;
}

void numpy(benchmark::State &state, Estimate e) {
  const auto it = numpy_times().find(name(e));
  if (it == numpy_times().end()) {
    state.SkipWithError("NumPy did not run");
    return;
  }
  // Nothing is computed here: the stored seconds are reported as the iteration's time. A time of 2
  // s would show as 4*10^8 bytes per second.
  for (auto _ : state) state.SetIterationTime(it->second);
  state.SetBytesProcessed((int64_t)state.iterations() * kBytes);
}

void register_all() {
  for (Estimate e : {Estimate::Sort, Estimate::Quantiles, Estimate::Median, Estimate::Mad, Estimate::MeanAd,
                     Estimate::MeanAdWeighted}) {
    const std::string base = std::string("order/") + name(e) + "/";
    // The lambda copies e and setting because it runs long after these loops end. Real time is
    // used since work on other threads would not show in the calling thread's CPU time.
    for (const cvn::bench::ThreadSetting &setting : cvn::bench::kThreadSettings)
      benchmark::RegisterBenchmark((base + setting.name).c_str(),
                                   [=](benchmark::State &s) { library(s, e, setting); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    // Manual time makes the library take the stored seconds, and one iteration is enough for a
    // constant.
    benchmark::RegisterBenchmark((base + "numpy").c_str(), [=](benchmark::State &s) { numpy(s, e); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
  }
}

// The comma expression turns a void call into an initializer, so registration happens before main
// runs the benchmarks.
const int registered = (register_all(), 0);

}  // namespace
