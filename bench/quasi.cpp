// Quasi-random generators: values per second of Sobol and Niederreiter
// streams of 1, 10, 40, 318 and 2,000 dimensions, 32-bit words and doubles,
// on one thread and on all the host allows, beside GSL (gsl_qrng_get, Sobol
// up to 40 dimensions, Niederreiter up to 12) and SciPy
// (scipy.stats.qmc.Sobol.random, bench/quasi_scipy.py run once by
// /usr/bin/python3, its best times reported here).  A call asks for whole
// points: about 2^16 values on one thread and for the peers (the output stays
// in the second-level cache), about 2^22 on all threads (enough for the
// parallel path from 250 dimensions on).  Single-threaded runs and the peers
// are timed by processor time, so that a busy machine does not count against
// them; all threads by the wall clock.  Sobol beyond 40 dimensions and Niederreiter beyond 318 use
// given direction numbers (kind 4).
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_rng.h"
#include "harness.h"

#if CVN_HAVE_GSL
#include <gsl/gsl_qrng.h>
#endif

namespace {

constexpr int64_t kOneThreadValues = int64_t(1) << 16, kAllThreadsValues = int64_t(1) << 22;
const int kDims[] = {1, 10, 40, 318, 2000};

int64_t points_per_call(int dims, int64_t values) { return std::max<int64_t>(1, values / dims); }

struct Generator {
  const char *name;
  int id;
  int inline_dims;
};
const Generator kGenerators[] = {{"sobol", QST_BRNG_SOBOL, QST_SOBOL_INLINE_DIMS},
                                 {"niederr", QST_BRNG_NIEDERR, QST_NIEDERR_INLINE_DIMS}};

QstStreamState *new_stream(const Generator &g, int dims) {
  std::vector<unsigned> words = {unsigned(dims)};
  if (dims > g.inline_dims) {
    words = {unsigned(dims), QST_QRNG_PARAMS_GIVEN, QST_QRNG_GIVEN_DIRECTIONS};
    uint32_t x = 2463534242u;
    for (int i = 0; i < 32 * dims; ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      words.push_back(x);
    }
  }
  QstStreamState *s = nullptr;
  if (__qstNewStreamEx(&s, g.id, int(words.size()), words.data()) != 0) __qstDeleteStream(&s);
  return s;
}

template <class T>
void ours(benchmark::State &state, const Generator &g, int dims, bool all_threads) {
  QstStreamState *s = new_stream(g, dims);
  if (!s) {
    state.SkipWithError("no stream");
    return;
  }
  QstBrngProperties p;
  __qstGetBrngProperties(g.id, &p);
  const int n = int(points_per_call(dims, all_threads ? kAllThreadsValues : kOneThreadValues) * dims);
  std::vector<T> r(static_cast<size_t>(n));
  cvn_core_set_max_threads(all_threads ? 0 : 1);
  for (auto _ : state) {
    // Start again before the counter runs out.
    if (reinterpret_cast<const QstQrngState *>(reinterpret_cast<const char *>(s) + QST_STREAM_HEADER_BYTES)
            ->pointIndex > 0xF0000000u) {
      __qstDeleteStream(&s);
      s = new_stream(g, dims);
    }
    if constexpr (std::is_same_v<T, unsigned>)
      p.iBRng(s, n, r.data());
    else
      p.dBRng(s, n, r.data(), 0.0, 1.0);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  cvn_core_set_max_threads(0);
  __qstDeleteStream(&s);
  cvn::bench::per_element(state, size_t(n));
}

#if CVN_HAVE_GSL
void gsl(benchmark::State &state, const gsl_qrng_type *type, int dims) {
  gsl_qrng *q = gsl_qrng_alloc(type, unsigned(dims));
  const int64_t m = points_per_call(dims, kOneThreadValues);
  std::vector<double> r(size_t(m * dims));
  for (auto _ : state) {
    for (int64_t i = 0; i < m; ++i) gsl_qrng_get(q, r.data() + i * dims);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
    gsl_qrng_init(q);  // GSL's Sobol counter stops at 2^30
  }
  gsl_qrng_free(q);
  cvn::bench::per_element(state, size_t(m * dims));
}
#endif

// SciPy's best seconds per call and values per call, by dimension count.
const std::map<int, std::pair<double, int64_t>> &scipy_times() {
  static const std::map<int, std::pair<double, int64_t>> times = [] {
    std::map<int, std::pair<double, int64_t>> out;
    std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/bench/quasi_scipy.py " +
                          std::to_string(kOneThreadValues) + " 20";
    for (int d : kDims) command += " " + std::to_string(d);
    if (FILE *pipe = popen(command.c_str(), "r")) {
      int dims;
      double seconds;
      long long values;
      while (std::fscanf(pipe, "%d %lf %lld", &dims, &seconds, &values) == 3) out[dims] = {seconds, values};
      pclose(pipe);
    }
    return out;
  }();
  return times;
}

void scipy(benchmark::State &state, int dims) {
  const auto it = scipy_times().find(dims);
  if (it == scipy_times().end()) {
    state.SkipWithError("SciPy did not run");
    return;
  }
  for (auto _ : state) state.SetIterationTime(it->second.first);
  cvn::bench::per_element(state, size_t(it->second.second));
}

void register_all() {
  for (const Generator &g : kGenerators)
    for (int dims : kDims)
      for (bool all : {false, true}) {
        const std::string threads = all ? "/all_threads/" : "/1_thread/";
        const std::string base = std::string("qrng/") + g.name;
        auto *i = benchmark::RegisterBenchmark((base + "/int" + threads + std::to_string(dims)).c_str(),
                                               [=](benchmark::State &s) { ours<unsigned>(s, g, dims, all); });
        auto *d = benchmark::RegisterBenchmark((base + "/double" + threads + std::to_string(dims)).c_str(),
                                               [=](benchmark::State &s) { ours<double>(s, g, dims, all); });
        for (auto *b : {i, d}) {
          b->Unit(benchmark::kMillisecond);
          if (all) b->UseRealTime();
        }
      }
#if CVN_HAVE_GSL
  for (int dims : kDims) {
    if (dims <= 40)
      benchmark::RegisterBenchmark(("qrng/gsl_qrng_sobol/double/" + std::to_string(dims)).c_str(),
                                   [=](benchmark::State &s) { gsl(s, gsl_qrng_sobol, dims); })
          ->Unit(benchmark::kMillisecond);
    if (dims <= 12)
      benchmark::RegisterBenchmark(("qrng/gsl_qrng_niederreiter_2/double/" + std::to_string(dims)).c_str(),
                                   [=](benchmark::State &s) { gsl(s, gsl_qrng_niederreiter_2, dims); })
          ->Unit(benchmark::kMillisecond);
  }
#endif
  for (int dims : kDims)
    benchmark::RegisterBenchmark(("qrng/scipy_qmc_sobol/double/" + std::to_string(dims)).c_str(),
                                 [=](benchmark::State &s) { scipy(s, dims); })
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1);
}

const int registered = (register_all(), 0);

}  // namespace
