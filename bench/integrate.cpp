// Integration of every kind over 10^6 random or sorted limit pairs (items:
// pairs) on 1,000 points, and single-precision interpolation of every kind
// at 10^6 random or sorted sites (items: sites), one function, on one
// thread ("serial") and on all threads ("threads"), beside SciPy (a PPoly's
// antiderivative evaluated at both limits; PPoly called at the sites; from
// bench/integrate_scipy.py, run once by /usr/bin/python3) and GSL
// (gsl_spline_eval_integ of the linear and the natural cubic spline, with
// an accelerator).  Random pairs span a third of the partition on average;
// sorted pairs (both sides sorted) a few cells.  fitting/integrate/uniform/:
// the random pairs on the uniform partition of the same size, given by its
// two ends, on one thread.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "harness.h"

#if CVN_HAVE_GSL
#include <gsl/gsl_spline.h>
#endif

namespace {

// Also the count of interpolation sites and the length of each result array. Both constants go to
// the Python script as arguments, so that the SciPy rows work on the same sizes.
constexpr int64_t kPairs = 1000000;
constexpr int64_t kPoints = 1000;

// perPiece is the number of coefficients of one piece, 0 for the step kinds, which pass a null
// coefficient array. knots tells whether the breaks are an array apart from the points.
struct KindRow {
  const char *name;
  int64_t order, type, perPiece;
  bool knots;
};
// The order of the rows matters: gsl_integrate takes the linear row by index 0 and the cubic one
// by index 2.
const KindRow kKinds[] = {{"linear", DF_ORDER_LINEAR, DF_TYPE_DEFAULT, 2, false},
                           {"quadratic", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_POINT_KNOTS, 3, false},
                           {"cubic", DF_ORDER_CUBIC, DF_TYPE_DEFAULT, 4, false},
                           {"quadratic_ic", DF_ORDER_QUADRATIC, DF_TYPE_QUADRATIC_MID_KNOTS, 3, true},
                           {"general", 5, DF_TYPE_DEFAULT, 5, false},
                           {"step_right", 0, DF_TYPE_STEP_RIGHT, 0, false},
                           {"step_left", 0, DF_TYPE_STEP_LEFT, 0, false}};

void scipy(benchmark::State &state, const std::string &name) {
  // The static map runs the script at the first SciPy row and serves the later ones. If the script
  // could not run, the map stays empty and peer_time skips each of these rows with an error.
  static const auto times =
      cvn::bench::python_times("integrate_scipy.py", std::to_string(kPairs) + " " + std::to_string(kPoints) + " 3");
  cvn::bench::peer_time(state, times, name, kPairs, "SciPy");
}

// A task of one kind on a nearly even partition of [0, 1] (or the uniform
// one) with random values and coefficients (the timing does not depend on
// them).
template <typename T>
struct Task {
  std::vector<T> x, y, coeffs, knots;
  T ends[2];  // the uniform partition: the task keeps the address
  DFTask1D *task = nullptr;
  explicit Task(const KindRow &k, bool uniform = false) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-0.3, 0.3), v(-1, 1);
    // Inner points move by at most 0.3 of a cell, so neighbours stay at least 0.4 of a cell apart
    // and x keeps increasing. The first and last points stay at 0 and 1, which keeps limits drawn
    // from that range inside the partition.
    for (int64_t i = 0; i < kPoints; ++i)
      x.push_back((T)(((double)i + (i > 0 && i < kPoints - 1 && !uniform ? u(rng) : 0)) / (double)(kPoints - 1)));
    for (int64_t i = 0; i < kPoints; ++i) y.push_back((T)v(rng));
    ends[0] = x.front(), ends[1] = x.back();
    const int64_t hint = uniform ? DF_PARTITION_HINT_UNIFORM : DF_PARTITION_HINT_NONE;
    if constexpr (sizeof(T) == 4)
      cvn_df_kernel_sNewTask1D(&task, kPoints, uniform ? ends : x.data(), hint, 1, y.data(), DF_STORAGE_ROWS, 0);
    else
      cvn_df_kernel_dNewTask1D(&task, kPoints, uniform ? ends : x.data(), hint, 1, y.data(), DF_STORAGE_ROWS, 0);
    // The knots are the two ends and the middles of the cells, one more than the points: points 0,
    // 1, 2 give knots 0, 0.5, 1.5, 2. That makes a piece for each point instead of each cell.
    if (k.knots) {
      knots.push_back(x.front());
      for (int64_t i = 1; i < kPoints; ++i) knots.push_back((x[i - 1] + x[i]) / 2);
      knots.push_back(x.back());
    }
    // With 1,000 points, cubic takes 4 * 999 = 3,996 coefficients and quadratic_ic 3 * 1,000 =
    // 3,000.
    coeffs.resize((size_t)(k.perPiece * (k.knots ? kPoints : kPoints - 1)));
    for (auto &c : coeffs) c = (T)v(rng);
    const int64_t icType = k.knots ? DF_IC_QUAD_KNOTS : 0;
    if constexpr (sizeof(T) == 4)
      cvn_df_kernel_sEditPPSpline1D(task, k.order, k.type, 0, nullptr, icType, k.knots ? knots.data() : nullptr,
                                    k.perPiece ? coeffs.data() : nullptr, DF_STORAGE_ROWS);
    else
      cvn_df_kernel_dEditPPSpline1D(task, k.order, k.type, 0, nullptr, icType, k.knots ? knots.data() : nullptr,
                                    k.perPiece ? coeffs.data() : nullptr, DF_STORAGE_ROWS);
  }
  // The body of a destructor runs before the members go, so the task is deleted while the arrays
  // it was given still exist.
  ~Task() { cvn_df_kernel_DeleteTask(&task); }
};

// Draws each array once per type, order and seed, and keeps it for later rows. An empty vector
// marks one not yet drawn. References into a std::map survive later insertions, so a caller may
// hold two at once.
template <typename T>
const std::vector<T> &limits(bool sorted, unsigned seed) {
  static std::map<std::pair<bool, unsigned>, std::vector<T>> cache;
  std::vector<T> &v = cache[{sorted, seed}];
  if (v.empty()) {
    v = cvn::bench::uniform_inputs<T>(kPairs, 0.0, 1.0, seed);
    if (sorted) std::sort(v.begin(), v.end());
  }
  return v;
}

template <typename T>
void integrate(benchmark::State &state, const KindRow &k, bool sorted, int64_t threads, bool uniform = false) {
  const Task<T> t(k, uniform);
  const auto &lower = limits<T>(sorted, 21), &upper = limits<T>(sorted, 22);
  // One hint serves both sides because each is sorted on its own. Sorting breaks up the drawn
  // pairs, and a lower limit may still exceed its upper one.
  const int64_t hint = sorted ? DF_SITE_HINT_SORTED : DF_SITE_HINT_NONE;
  std::vector<T> r(kPairs);
  // 1 is the serial run and 0 lifts the limit. The setting outlives this function, so it goes back
  // to 0 after the loop.
  cvn_core_set_max_threads(threads);
  for (auto _ : state) {
    DFStatus st;
    if constexpr (sizeof(T) == 4)
      st = cvn_df_kernel_sDFIntegrate1D(t.task, 0, kPairs, lower.data(), hint, upper.data(), hint, nullptr, nullptr,
                                        r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, cvn_core_thread_services());
    else
      st = cvn_df_kernel_dDFIntegrate1D(t.task, 0, kPairs, lower.data(), hint, upper.data(), hint, nullptr, nullptr,
                                        r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, cvn_core_thread_services());
    // SkipWithError does not leave the loop by itself. The break does, and still reaches the reset
    // of the thread limit below.
    if (st != 0) {
      state.SkipWithError("integration failed");
      break;
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  cvn_core_set_max_threads(0);
  cvn::bench::per_element(state, kPairs);
}

void interpolate_single(benchmark::State &state, const KindRow &k, bool sorted, int64_t threads) {
  const Task<float> t(k);
  // Seed 23 gives the sites an array of their own in the cache, apart from the limits of seeds 21
  // and 22.
  const auto &sites = limits<float>(sorted, 23);
  const int32_t value[1] = {1};
  std::vector<float> r(kPairs);
  cvn_core_set_max_threads(threads);
  for (auto _ : state) {
    const DFStatus st = cvn_df_kernel_sDFInterpolate1D(
        t.task, DF_CALC_VALUES, 0, kPairs, sites.data(), sorted ? DF_SITE_HINT_SORTED : DF_SITE_HINT_NONE, 1, value,
        nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, cvn_core_thread_services());
    if (st != 0) {
      state.SkipWithError("interpolation failed");
      break;
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  cvn_core_set_max_threads(0);
  cvn::bench::per_element(state, kPairs);
}

#if CVN_HAVE_GSL
// Only the points and values of the Task are used here; GSL works out its own coefficients, before
// the timed loop.
void gsl_integrate(benchmark::State &state, bool linear, bool sorted) {
  const Task<double> t(kKinds[linear ? 0 : 2]);
  gsl_spline *g = gsl_spline_alloc(linear ? gsl_interp_linear : gsl_interp_cspline, kPoints);
  gsl_spline_init(g, t.x.data(), t.y.data(), kPoints);
  gsl_interp_accel *acc = gsl_interp_accel_alloc();
  const auto &lower = limits<double>(sorted, 21), &upper = limits<double>(sorted, 22);
  std::vector<double> r(kPairs);
  for (auto _ : state) {
    for (int64_t i = 0; i < kPairs; ++i) {
      const double a = lower[i], b = upper[i];
      // GSL reports a domain error when the lower limit exceeds the upper, so such a pair is
      // swapped and negated: from 0.8 to 0.3 is minus the integral from 0.3 to 0.8.
      r[i] = a <= b ? gsl_spline_eval_integ(g, a, b, acc) : -gsl_spline_eval_integ(g, b, a, acc);
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  gsl_interp_accel_free(acc);
  gsl_spline_free(g);
  cvn::bench::per_element(state, kPairs);
}
#endif

void register_all() {
  // Wall time is what counts here, as the processor time of the calling thread would miss work
  // done on other threads.
  const auto add = [](const std::string &name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  // Manual time makes the benchmark report the seconds that peer_time hands over, not the time of
  // its nearly empty loop.
  const auto manual = [](const std::string &name, const std::string &key) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State &st) { scipy(st, key); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  for (bool sorted : {false, true}) {
    const std::string order = sorted ? "sorted" : "random";
    for (const KindRow &k : kKinds) {
      const std::string base = "fitting/integrate/" + order + "/" + k.name + "/";
      for (int64_t threads : {1, 0}) {
        const std::string run = threads ? "serial" : "threads";
        // The capture copies the row and the loop variables, which the benchmark needs because it
        // runs after register_all has returned.
        add(base + "cvn_d/" + run, [=](benchmark::State &st) { integrate<double>(st, k, sorted, threads); });
        add(base + "cvn_s/" + run, [=](benchmark::State &st) { integrate<float>(st, k, sorted, threads); });
      }
      // Both step kinds map to the one SciPy key "step", and only step_right gets the row.
      const std::string peer = k.order == 0 ? "step" : k.name;
      if (k.type != DF_TYPE_STEP_LEFT) manual(base + "scipy_ppoly_antiderivative", "integrate/" + order + "/" + peer);
#if CVN_HAVE_GSL
      if (k.order == 2 || k.order == 4)
        add(base + "gsl_spline_eval_integ", [=](benchmark::State &st) { gsl_integrate(st, k.order == 2, sorted); });
#endif
    }
    for (const KindRow &k : kKinds) {
      // The uniform rows use random pairs only. Without this test the second pass would register
      // the same names again.
      if (sorted) continue;
      const std::string base = "fitting/integrate/uniform/" + std::string(k.name) + "/";
      add(base + "cvn_d/serial", [=](benchmark::State &st) { integrate<double>(st, k, false, 1, true); });
      add(base + "cvn_s/serial", [=](benchmark::State &st) { integrate<float>(st, k, false, 1, true); });
    }
    for (const KindRow &k : kKinds) {
      const std::string base = "fitting/interpolate_s/" + order + "/" + k.name + "/";
      for (int64_t threads : {1, 0})
        add(base + (threads ? "cvn/serial" : "cvn/threads"),
            [=](benchmark::State &st) { interpolate_single(st, k, sorted, threads); });
      const std::string peer = k.order == 0 ? "step" : k.name;
      if (k.type != DF_TYPE_STEP_LEFT) manual(base + "scipy_ppoly", "interpolate/" + order + "/" + peer);
    }
  }
}

// Initialising this constant registers the benchmarks before main runs. It stands below kKinds,
// which register_all reads.
const bool registered = (register_all(), true);

}  // namespace
