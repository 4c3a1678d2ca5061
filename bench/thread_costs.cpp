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
//     per iteration; covariance_portions_1e6x10/of_<m>: the same in
//     portions of m = 10^4 and 10^5;
//   threads/weights/<moments|covariance>/<method>/<layout>/1e6x<p>/<weighted|unweighted>:
//     the mean, second raw and central moments, or the covariance, of 10^6
//     observations of 1 or 3 variables by the one-pass, direct and
//     given-mean methods, stored by variable and (3 variables) by
//     observation, with weights (uniform in 0.5 to 1.5) and without.
//
// Small calls, where the hand-off to the pool's threads weighs most (the
// host limited to one thread and to eight, microseconds per call):
//   threads/small/<estimate>_<n>x<p>: order statistics, sorting, median and
//     weighted mean absolute deviations, the direct variance, outlier
//     detection and the robust covariance of p variables of n observations
//     (double unless the name says float);
//   threads/small/<spline>_<nx>x<ny>: the construction of ny splines on nx
//     points (100 points of 8 functions is where the Hermite-form
//     constructions go to the threads);
//   threads/small/interpolate_cubic_1000_sites_1e4_points: values of one
//     cubic spline at 1,000 random sites.
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_df.h"
#include "cvn_stats.h"
#include "fitting_construction.h"
#include "basic_methods.h"
#include "harness.h"

namespace {

using cvn::bench::SplineExport;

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

void covariance_in_portions(benchmark::State &state, int threads, int64_t portion) {
  const int64_t p = 10, portions = 1000000 / portion;
  static const std::vector<double> x = cvn::bench::congruential_uniforms(size_t(p * 1000000), 1732, -1.0, 1.0);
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

// The small calls of the statistics: p variables of n observations stored
// by variable (weights between 0.5 and 1.5 where `weighted`).
template <class T>
struct SmallTask {
  QstSSTask *task = nullptr;
  const int64_t p, n, layout = QST_SS_LAYOUT_BY_VARIABLE, full = QST_SS_MATRIX_FULL, three = 3;
  std::vector<T> x, w, out, sorted, mean, raw2, cov, weights;
  T orders[3] = {(T)0.1, (T)0.5, (T)0.9};
  SmallTask(int64_t p_, int64_t n_, bool weighted)
      : p(p_), n(n_), out(3 * p_), sorted(p_ * n_), mean(p_), raw2(p_), cov(p_ * p_), weights(n_) {
    for (double v : cvn::bench::congruential_uniforms(size_t(p * n), 1123, -1.0, 1.0)) x.push_back((T)v);
    if (weighted)
      for (double v : cvn::bench::congruential_uniforms(size_t(n), 5813, 0.5, 1.5)) w.push_back((T)v);
    if constexpr (sizeof(T) == 8) {
      __qstdSSNewTask(&task, &p, &n, &layout, x.data(), weighted ? w.data() : nullptr, nullptr, 1);
      __qstdSSEditQuantiles(task, &three, orders, out.data(), sorted.data(), &layout);
      __qstdSSEditTask(task, QST_SS_PARAM_SORTED_DATA, sorted.data());
      __qstdSSEditTask(task, QST_SS_PARAM_MEDIAN_ABS_DEVIATION, out.data());
      __qstdSSEditTask(task, QST_SS_PARAM_MEAN_ABS_DEVIATION, out.data());
      __qstdSSEditMoments(task, mean.data(), raw2.data(), nullptr, nullptr, out.data(), nullptr, nullptr);
      __qstdSSEditOutDetect(task, nullptr, nullptr, weights.data());
      __qstdSSEditRCov(task, &full, nullptr, nullptr, cov.data(), mean.data());
    } else {
      __qstsSSNewTask(&task, &p, &n, &layout, x.data(), weighted ? w.data() : nullptr, nullptr, 1);
      __qstsSSEditQuantiles(task, &three, orders, out.data(), sorted.data(), &layout);
    }
    __qstiSSEditTask(task, QST_SS_PARAM_SORTED_DATA_LAYOUT, &layout);
  }
  ~SmallTask() { __qstSSDeleteTask(&task); }
  SmallTask(const SmallTask &) = delete;
  SmallTask &operator=(const SmallTask &) = delete;
};

enum class Small { Quantiles, QuantilesFloat, OrderStatistics, Sort, Mad, MeanAbsDev, Variance, Outliers, RobustCov };

struct SmallCase {
  Small what;
  const char *name;
  int64_t n, p;
};

void small_statistic(benchmark::State &state, const SmallCase &c, int threads) {
  const CvnThreadServices *ts = cvn_core_thread_services();
  if (c.what == Small::QuantilesFloat) {
    SmallTask<float> t(c.p, c.n, false);
    timed(state, threads, [&] { return _qstsSSQuantiles(t.task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, ts); });
    return;
  }
  SmallTask<double> t(c.p, c.n, c.what == Small::MeanAbsDev);
  QstSSTask *task = t.task;
  timed(state, threads, [&] {
    switch (c.what) {
      case Small::Quantiles: return _qstdSSQuantiles(task, QST_SS_EST_QUANTILES, QST_SS_ALG_DIRECT, ts);
      case Small::OrderStatistics:
        return _qstdSSQuantiles(task, QST_SS_EST_ORDER_STATISTICS, QST_SS_ALG_DIRECT, ts);
      case Small::Sort: return _qstdSSSort(task, 0, QST_SS_ALG_SORT, ts);
      case Small::Mad: return _qstdSSMAD(task, QST_SS_EST_MEDIAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, ts);
      case Small::MeanAbsDev: return _qstdSSMAD(task, QST_SS_EST_MEAN_ABS_DEVIATION, QST_SS_ALG_DIRECT, ts);
      case Small::Variance: return _qstdSSBasic(task, QST_SS_EST_CENTRAL_MOMENT_2, QST_SS_ALG_DIRECT, ts);
      case Small::Outliers: return _qstdSSOutliersDetection(task, 0, QST_SS_ALG_BACON, ts);
      default: return _qstdSSRobustCovariance(task, 0, QST_SS_ALG_TRANSLATED_BIWEIGHT, ts);
    }
  });
}

const SmallCase kSmallStatistics[] = {
    {Small::Quantiles, "quantiles", 100, 3},           {Small::QuantilesFloat, "quantiles_float", 100, 3},
    {Small::Mad, "median_abs_dev", 100, 3},            {Small::MeanAbsDev, "weighted_mean_abs_dev", 100, 3},
    {Small::Sort, "sort", 100, 3},                     {Small::Sort, "sort", 1000, 3},
    {Small::OrderStatistics, "order_statistics", 100, 3}, {Small::OrderStatistics, "order_statistics", 1000, 3},
    {Small::Variance, "direct_variance", 10000, 3},    {Small::Outliers, "outliers", 100, 10},
    {Small::Outliers, "outliers", 1000, 10},            {Small::RobustCov, "robust_covariance", 1000, 1},
    {Small::RobustCov, "robust_covariance", 10000, 1}, {Small::RobustCov, "robust_covariance", 100000, 1},
};

// The construction of ny splines on nx points by `build` (of `type`, with
// the zero second derivatives at the ends and the interior slopes for
// Hermite), stored by rows.
void small_construction(benchmark::State &state, SplineExport build, int64_t type, int64_t nx, int64_t ny,
                        int threads) {
  const cvn::bench::SplineData d(nx, ny);
  std::vector<double> coeffs((size_t)(4 * (nx - 1) * ny));
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, nx, d.x.data(), DF_PARTITION_HINT_NONE, ny, d.y.data(), DF_STORAGE_ROWS, 0);
  const bool slopes = type == DF_TYPE_HERMITE_CUBIC;
  cvn_df_kernel_dEditPPSpline1D(task, DF_ORDER_CUBIC, type, DF_BC_ZERO_SECOND_DER, nullptr,
                                slopes ? DF_IC_FIRST_DER : DF_IC_NONE, slopes ? d.ic.data() : nullptr,
                                coeffs.data(), DF_STORAGE_ROWS);
  timed(state, threads, [&] { return (int32_t)build(task, 0, 0, cvn_core_thread_services()); });
  cvn_df_kernel_DeleteTask(&task);
}

struct SmallSpline {
  const char *name;
  SplineExport build;
  int64_t type, nx, ny;
};

const SmallSpline kSmallSplines[] = {
    {"akima", cvn_df_kernel_dDFAkimaCubicSpline1D, DF_TYPE_AKIMA_CUBIC, 100, 8},
    {"bessel", cvn_df_kernel_dDFBesselCubicSpline1D, DF_TYPE_BESSEL_CUBIC, 100, 8},
    {"hermite", cvn_df_kernel_dDFHermiteCubicSpline1D, DF_TYPE_HERMITE_CUBIC, 100, 8},
    {"hyman", cvn_df_kernel_dDFHymanCubicSpline1D, DF_TYPE_HYMAN_CUBIC, 100, 8},
    {"hermite", cvn_df_kernel_dDFHermiteCubicSpline1D, DF_TYPE_HERMITE_CUBIC, 10000, 1},
    {"natural_cubic", cvn_df_kernel_dDFNaturalCubicSpline1D, DF_TYPE_NATURAL_CUBIC, 1000, 8},
};

void small_interpolation(benchmark::State &state, int threads) {
  const int64_t nx = 10000, sites = 1000;
  const cvn::bench::SplineData d(nx, 1);
  std::vector<double> coeffs((size_t)(4 * (nx - 1))), r(sites);
  const std::vector<double> s = cvn::bench::uniform_inputs<double>(sites, 0.0, 1.0, 41);
  DFTask1D *task = nullptr;
  cvn_df_kernel_dNewTask1D(&task, nx, d.x.data(), DF_PARTITION_HINT_NONE, 1, d.y.data(), DF_STORAGE_ROWS, 0);
  cvn_df_kernel_dEditPPSpline1D(task, DF_ORDER_CUBIC, DF_TYPE_DEFAULT, DF_BC_ZERO_SECOND_DER, nullptr,
                                DF_IC_SECOND_DER, d.ic.data(), coeffs.data(), DF_STORAGE_ROWS);
  cvn_df_kernel_dDFDefaultCubicSpline1D(task, 0, 0, cvn_core_thread_services());
  const int32_t value[1] = {1};
  timed(state, threads, [&] {
    return (int32_t)cvn_df_kernel_dDFInterpolate1D(task, DF_CALC_VALUES, 0, sites, s.data(), DF_SITE_HINT_NONE, 1,
                                                   value, nullptr, r.data(), DF_STORAGE_ROWS, nullptr, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   cvn_core_thread_services());
  });
  cvn_df_kernel_DeleteTask(&task);
}

using cvn::bench::code;
using cvn::bench::Method;
using cvn::bench::name;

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
    for (int64_t portion : {1000, 10000, 100000})
      benchmark::RegisterBenchmark(("threads/covariance_portions_1e6x10/" +
                                    (portion == 1000 ? "" : "of_" + std::to_string(portion) + "/") + setting)
                                       .c_str(),
                                   [=](benchmark::State &s) { covariance_in_portions(s, threads, portion); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    const auto small = [&](const std::string &name, auto run) {
      benchmark::RegisterBenchmark(("threads/small/" + name + "/" + setting).c_str(), run)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    };
    const auto size = [](int64_t n, int64_t p) { return "_" + std::to_string(n) + "x" + std::to_string(p); };
    for (const SmallCase &c : kSmallStatistics)
      small(c.name + size(c.n, c.p), [=](benchmark::State &s) { small_statistic(s, c, threads); });
    for (const SmallSpline &c : kSmallSplines)
      small(c.name + size(c.nx, c.ny),
            [=](benchmark::State &s) { small_construction(s, c.build, c.type, c.nx, c.ny, threads); });
    small("interpolate_cubic_1000_sites_1e4_points", [=](benchmark::State &s) { small_interpolation(s, threads); });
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
