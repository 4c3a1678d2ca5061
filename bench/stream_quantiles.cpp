// Streaming quantiles of uniform doubles and floats, one variable:
//
// - stream_quantiles/<type>/eps_<eps>/<block>: the cost of an observation
//   when a new task takes a stream in blocks of 1, 7 or 10^6 observations
//   (update calls, then one call that writes three estimates).  Blocks of 1
//   and 7 take the first 1/eps observations (the first piece's block of about
//   1/eps values fills once), blocks of 10^6 take 10^7;
// - stream_quantiles/<type>/exact/all: the exact quantiles
//   (QST_SS_ALG_DIRECT) of the same 10^7 observations in one call;
// - stream_quantiles_memory/<type>/eps_<eps>: a stream of 10^8 observations
//   in blocks of 10^4, with the host's byte count reported as counters at
//   N = 10^4, 10^5, ..., 10^8: summary_<N> holds the bytes the task keeps
//   between calls, estimate_<N> the peak of a call that then writes the
//   estimates (the summary and the call's work area);
// - stream_quantiles_memory/<type>/exact: the peak bytes of the exact
//   quantiles' call on N = 10^4 ... 10^7 observations (its work area; the
//   caller holds the data).
//
// tools/stream_memory.py writes the memory counters into
// docs/performance.md.
#include <cmath>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_stats.h"
#include "harness.h"
#include "tests/stats/routines.h"

namespace {

template <class T>
using Api = cvn::test::stats::Routines<T>;
template <class T>
const char *type_name() {
  return sizeof(T) == 8 ? "double" : "float";
}

// Uniform values on [0, 1) from one 64-bit congruential generator.
template <class T>
struct Uniform {
  cvn::bench::Congruential g{2024};
  void fill(T *x, int64_t n) {
    for (int64_t i = 0; i < n; ++i) x[i] = (T)g.unit();
  }
};

constexpr int64_t kLongStream = 10000000;

template <class T>
const std::vector<T> &long_stream() {
  static const std::vector<T> x = [] {
    std::vector<T> v(kLongStream);
    Uniform<T>().fill(v.data(), kLongStream);
    return v;
  }();
  return x;
}

// A task streaming one variable: p = 1, by variable, three orders.
template <class T>
struct StreamTask {
  QstSSTask *task = nullptr;
  int64_t p = 1, n = 1, layout = QST_SS_LAYOUT_BY_VARIABLE, m = 3, one = 1;  // a task needs n >= 1
  T orders[3] = {(T)0.1, (T)0.5, (T)0.9}, q[3] = {};
  T eps;
  StreamTask(const T *data, T e) : eps(e) {
    Api<T>::newTask(&task, &p, &n, &layout, data, nullptr, nullptr, 1);
    __qstiSSEditTask(task, QST_SS_PARAM_N_STREAM_ORDERS, &m);
    Api<T>::edit(task, QST_SS_PARAM_STREAM_ORDERS, orders);
    Api<T>::edit(task, QST_SS_PARAM_STREAM_QUANTILES, q);
    __qstiSSEditTask(task, QST_SS_PARAM_N_STREAM_PARAMS, &one);
    Api<T>::edit(task, QST_SS_PARAM_STREAM_PARAMS, &eps);
  }
  ~StreamTask() { __qstSSDeleteTask(&task); }
  int32_t add(const T *data, int64_t count, int64_t method = QST_SS_ALG_STREAM_QUANTILES_UPDATE) {
    Api<T>::edit(task, QST_SS_PARAM_DATA, data);
    n = count;
    return Api<T>::stream(task, 0, method, cvn_core_thread_services());
  }
  int32_t estimate() { return add(nullptr, 0, QST_SS_ALG_STREAM_QUANTILES); }
};

template <class T>
void stream_cost(benchmark::State &state, double eps, int64_t block) {
  const std::vector<T> &x = long_stream<T>();
  const int64_t total = block < 1000 ? (int64_t)std::llround(1 / eps) : kLongStream;
  for (auto _ : state) {
    StreamTask<T> s(x.data(), (T)eps);
    for (int64_t at = 0; at < total; at += block)
      if (s.add(x.data() + at, std::min(block, total - at)) != 0) state.SkipWithError("the update failed");
    if (s.estimate() != 0) state.SkipWithError("the estimate failed");
    benchmark::DoNotOptimize(s.q);
  }
  cvn::bench::per_element(state, (size_t)total);
}

// A task for the exact quantiles of the first n values of `data`, the
// same three orders.
template <class T>
struct ExactTask {
  QstSSTask *task = nullptr;
  int64_t p = 1, n, layout = QST_SS_LAYOUT_BY_VARIABLE, m = 3;
  T orders[3] = {(T)0.1, (T)0.5, (T)0.9}, q[3] = {};
  ExactTask(const T *data, int64_t count) : n(count) {
    Api<T>::newTask(&task, &p, &n, &layout, data, nullptr, nullptr, 1);
    __qstiSSEditTask(task, QST_SS_PARAM_N_QUANTILE_ORDERS, &m);
    Api<T>::edit(task, QST_SS_PARAM_QUANTILE_ORDERS, orders);
    Api<T>::edit(task, QST_SS_PARAM_QUANTILES, q);
  }
  ~ExactTask() { __qstSSDeleteTask(&task); }
  int32_t run() { return Api<T>::quantiles(task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, cvn_core_thread_services()); }
};

template <class T>
void exact_cost(benchmark::State &state) {
  ExactTask<T> e(long_stream<T>().data(), kLongStream);
  for (auto _ : state) {
    if (e.run() != 0) state.SkipWithError("the quantiles failed");
    benchmark::DoNotOptimize(e.q);
  }
  cvn::bench::per_element(state, (size_t)kLongStream);
}

const char *const kPowers[] = {"1e4", "1e5", "1e6", "1e7", "1e8"};

template <class T>
void stream_memory(benchmark::State &state, double eps) {
  constexpr int64_t kBlock = 10000;
  std::vector<T> block(kBlock);
  for (auto _ : state) {
    Uniform<T> u;
    {
      StreamTask<T> s(block.data(), (T)eps);
      cvn_core_test_count_bytes(1);  // what the calls allocate, not the task
      int64_t at = 0, next = kBlock;
      for (const char *power : kPowers) {
        for (; at < next; at += kBlock) {
          u.fill(block.data(), kBlock);
          if (s.add(block.data(), kBlock) != 0) state.SkipWithError("the update failed");
        }
        state.counters[std::string("summary_") + power] = (double)cvn_core_test_bytes_in_use();
        cvn_core_test_count_bytes(1);  // the peak from here
        if (s.estimate() != 0) state.SkipWithError("the estimate failed");
        state.counters[std::string("estimate_") + power] = (double)cvn_core_test_peak_bytes();
        next *= 10;
      }
    }
    cvn_core_test_count_bytes(0);
  }
}

template <class T>
void exact_memory(benchmark::State &state) {
  const std::vector<T> &x = long_stream<T>();
  for (auto _ : state) {
    int64_t n = 10000;
    for (const char *power : kPowers) {
      if (n > kLongStream) break;
      ExactTask<T> e(x.data(), n);
      cvn_core_test_count_bytes(1);
      if (e.run() != 0) state.SkipWithError("the quantiles failed");
      state.counters[std::string("exact_") + power] = (double)cvn_core_test_peak_bytes();
      cvn_core_test_count_bytes(0);
      n *= 10;
    }
  }
}

const double kAccuracies[] = {1e-2, 1e-3, 1e-4, 1e-5};
const char *const kAccuracyNames[] = {"1e-2", "1e-3", "1e-4", "1e-5"};

template <class T>
void register_type() {
  const std::string type = type_name<T>();
  for (int k = 0; k < 4; ++k) {
    const double eps = kAccuracies[k];
    for (int64_t block : {1, 7, 1000000}) {
      const std::string label =
          "stream_quantiles/" + type + "/eps_" + kAccuracyNames[k] + "/" + std::to_string(block);
      benchmark::RegisterBenchmark(label.c_str(), [=](benchmark::State &s) { stream_cost<T>(s, eps, block); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::RegisterBenchmark(("stream_quantiles/" + type + "/exact/all").c_str(), exact_cost<T>)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (int k = 0; k < 4; ++k) {
    const double eps = kAccuracies[k];
    benchmark::RegisterBenchmark(("stream_quantiles_memory/" + type + "/eps_" + kAccuracyNames[k]).c_str(),
                                 [=](benchmark::State &s) { stream_memory<T>(s, eps); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  }
  benchmark::RegisterBenchmark(("stream_quantiles_memory/" + type + "/exact").c_str(), exact_memory<T>)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1);
}

const int registered = (register_type<double>(), register_type<float>(), 0);

}  // namespace
