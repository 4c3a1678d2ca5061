// The host's services under threads.
//
// host/multinomial/calls_of_<m>/<T>_threads: T threads, each drawing 10^5
// multinomial vectors (5 outcomes, 100 trials) from its own MT19937 stream
// in calls of m vectors; milliseconds of wall time per iteration.  The
// threads share nothing, so the time should not grow with T (on a machine
// with T free cores).
//
// host/small_blocks/<T>_threads: T threads, each taking and releasing 10^6
// blocks of 800 bytes (the size of the multinomial's block of uniforms),
// one at a time; milliseconds of wall time per iteration.
//
// host/arithmetic/<T>_threads: T threads, each running the same chain of
// 10^8 dependent multiply-adds in registers: how the machine itself scales
// to T threads, the yardstick of the two above.
//
// All three report the process's processor time per thread and iteration in ms
// (cpu_ms_per_thread) and its voluntary context switches per thread and
// iteration (waits_per_thread, a thread that waits for a lock sleeps): on a
// machine whose cores are busy with other work the wall time grows with T
// whatever the threads do, these do not unless the threads hinder each
// other.  Run them with OPENBLAS_NUM_THREADS=1, so that no thread of
// OpenBLAS spins in the process.
//
// host/mad_resident/<calls>_calls_of_<n>/<T>_threads: median absolute
// deviations of 10 variables of n doubles (80 MB of data at n = 10^6, 400 MB
// at 5 * 10^6) with the host limited to T threads, one iteration.  The
// counters are the process's resident size in MB before the first call (the
// data made), after the first call, after the last and after the task is
// deleted (the data still held): repeated calls should stay near the first
// one, and a deleted task should leave at most the host's kept block (64 MiB)
// beyond the data.  Run it alone (--benchmark_filter=host/mad_resident) so
// that no other benchmark's memory is counted.
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cvn_core.h"
#include "cvn_rng.h"
#include "cvn_stats.h"
#include "harness.h"

namespace {

constexpr int kVectorsPerThread = 100000;
constexpr int kOutcomes = 5, kTrials = 100;

// Processor time and voluntary context switches of the process from its
// making to report(), per thread and iteration, as counters.
class Usage {
 public:
  Usage() { getrusage(RUSAGE_SELF, &start_); }
  void report(benchmark::State &state, int threads) const {
    rusage end;
    getrusage(RUSAGE_SELF, &end);
    auto seconds = [](const timeval &t) { return (double)t.tv_sec + 1e-6 * (double)t.tv_usec; };
    const double cpu = seconds(end.ru_utime) - seconds(start_.ru_utime) + seconds(end.ru_stime) -
                       seconds(start_.ru_stime);
    const double per = (double)threads * (double)state.iterations();
    state.counters["cpu_ms_per_thread"] = 1e3 * cpu / per;
    state.counters["waits_per_thread"] = (double)(end.ru_nvcsw - start_.ru_nvcsw) / per;
  }

 private:
  rusage start_;
};

// Runs work(t) on `threads` threads at every iteration, t = 0 on the
// benchmark's own, and reports the processor time and waits per thread.
template <class Work>
void on_threads(benchmark::State &state, int threads, Work work) {
  const Usage usage;
  for (auto _ : state) {
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(work, t);
    work(0);
    for (auto &th : pool) th.join();
  }
  usage.report(state, threads);
}

void multinomial(benchmark::State &state, int threads, int perCall) {
  const double p[kOutcomes] = {0.1, 0.2, 0.3, 0.25, 0.15};
  std::vector<QstStreamState *> streams(threads, nullptr);
  for (int t = 0; t < threads; ++t) {
    const unsigned seed = 1000u + unsigned(t);
    if (__qstNewStreamEx(&streams[t], QST_BRNG_MT19937, 1, &seed) != 0) {
      state.SkipWithError("no stream");
      return;
    }
  }
  std::vector<std::vector<int>> out(threads, std::vector<int>(size_t(perCall) * kOutcomes));
  std::atomic<int> status{0};
  on_threads(state, threads, [&](int t) {
    int rc = 0;
    for (int done = 0; done < kVectorsPerThread; done += perCall)
      rc |= _qstiRngMultinomial(0, streams[t], perCall, out[t].data(), kTrials, kOutcomes, p);
    benchmark::DoNotOptimize(out[t].data());
    if (rc) status.store(rc);
  });
  if (status.load()) state.SkipWithError("the multinomial failed");
  for (auto *s : streams) __qstDeleteStream(&s);
}

void small_blocks(benchmark::State &state, int threads) {
  on_threads(state, threads, [](int) {
    for (int i = 0; i < 1000000; ++i) {
      void *p = cvn_serv_allocate(800, 128);
      benchmark::DoNotOptimize(p);
      cvn_serv_deallocate(p);
    }
  });
}

void arithmetic(benchmark::State &state, int threads) {
  on_threads(state, threads, [](int) {
    double x = 1;
    for (int i = 0; i < 100000000; ++i) {
      x = x * 1.0000001 + 1e-9;
      benchmark::DoNotOptimize(x);
    }
  });
}

// The resident set size in MB (VmRSS).
double resident_mb() {
  double kb = 0;
  if (FILE *f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atof(line + 6);
    std::fclose(f);
  }
  return kb / 1024;
}

void mad_resident(benchmark::State &state, int threads, int64_t n, int calls) {
  const int64_t p = 10, layout = QST_SS_LAYOUT_BY_VARIABLE;
  const std::vector<double> x = cvn::bench::congruential_uniforms(size_t(p * n), 314159, 0.0, 1.0);
  std::vector<double> mad(p);
  QstSSTask *task = nullptr;
  __qstdSSNewTask(&task, &p, &n, &layout, x.data(), nullptr, nullptr, 1);
  __qstdSSEditTask(task, QST_SS_PARAM_MEDIAN_ABS_DEVIATION, mad.data());
  cvn_core_set_max_threads(threads);
  double before = resident_mb(), first = 0;
  for (auto _ : state) {
    for (int call = 0; call < calls; ++call) {
      if (_qstdSSMAD(task, QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, cvn_core_thread_services()) != 0) {
        state.SkipWithError("MAD failed");
        break;
      }
      if (call == 0) first = resident_mb();
    }
  }
  state.counters["MB_before"] = before;
  state.counters["MB_after_1"] = first;
  state.counters["MB_after_last"] = resident_mb();
  cvn_core_set_max_threads(0);
  __qstSSDeleteTask(&task);
  state.counters["MB_after_delete"] = resident_mb();
}

void register_all() {
  for (int perCall : {1000, 100000})
    for (int threads : {1, 8})
      benchmark::RegisterBenchmark(("host/multinomial/calls_of_" + std::to_string(perCall) + "/" +
                                    cvn::bench::threads_name(threads))
                                       .c_str(),
                                   [=](benchmark::State &s) { multinomial(s, threads, perCall); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  for (int threads : {1, 8}) {
    benchmark::RegisterBenchmark(("host/small_blocks/" + cvn::bench::threads_name(threads)).c_str(),
                                 [=](benchmark::State &s) { small_blocks(s, threads); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("host/arithmetic/" + cvn::bench::threads_name(threads)).c_str(),
                                 [=](benchmark::State &s) { arithmetic(s, threads); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  struct Resident {
    const char *name;
    int64_t n;
    int calls;
  };
  for (const Resident r : {Resident{"30_calls_of_1e6", 1000000, 30}, Resident{"1_call_of_5e6", 5000000, 1}})
    for (int threads : {1, 8, 16})
      benchmark::RegisterBenchmark(
          (std::string("host/mad_resident/") + r.name + "/" + cvn::bench::threads_name(threads)).c_str(),
          [=](benchmark::State &s) { mad_resident(s, threads, r.n, r.calls); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->Iterations(1);
}

const int registered = (register_all(), 0);

}  // namespace
