// Distributions: variates per second, 10^7 values per iteration (fewer where
// a row says so) drawn in blocks of 1,000, float and double (integers for the
// discrete ones), for each distribution and method regime, beside NumPy's
// Generator (bench/distributions_numpy.py, run once) and GSL's gsl_ran_*
// functions.  Each side draws from its fastest generator, chosen at the start
// of the run by timing 10^6 uniform doubles: ours among the basic generators,
// GSL among its fast ones, NumPy among its bit generators.  Rows are
// "dist/<distribution>/<parameters>/<type>/<who>/1000"; the uniform and
// Gaussian variates of every basic generator in calls of 16 values end in
// "/16".
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cvn_rng.h"
#include "harness.h"

#if CVN_HAVE_GSL
#include <gsl/gsl_randist.h>
#include <gsl/gsl_rng.h>
#endif

namespace {

constexpr int64_t kValues = 10'000'000;
constexpr int kBlock = 1000;

double seconds_of(const std::function<void()> &f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Our fastest basic generator for doubles, as a generator id.
int our_generator() {
  static const int id = [] {
    const int ids[] = {QST_BRNG_MCG31M1, QST_BRNG_MCG59,     QST_BRNG_R250,      QST_BRNG_MRG32K3A,
                       QST_BRNG_WH,      QST_BRNG_MT19937,   QST_BRNG_MT2203,    QST_BRNG_SFMT19937,
                       QST_BRNG_ARS5,    QST_BRNG_PHILOX4X32X10};
    std::vector<double> r(kBlock);
    int best = ids[0];
    double fastest = 1e30;
    for (int id : ids) {
      QstStreamState *s = nullptr;
      if (__qstNewStreamEx(&s, id, 1, (const unsigned[]){7777}) != 0) continue;
      const double t = seconds_of([&] {
        for (int i = 0; i < 1000; ++i) _qstdRngUniform(0, s, kBlock, r.data(), 0, 1);
      });
      __qstDeleteStream(&s);
      if (t < fastest) fastest = t, best = id;
    }
    return best;
  }();
  return id;
}

// Draws `values` values per iteration through draw(stream, block), `block`
// values a call, from generator `id` (our fastest by default), and reports
// them.
template <class T>
void ours(benchmark::State &state, std::function<int(QstStreamState *, T *)> draw, int64_t values,
          int block = kBlock, int id = -1) {
  QstStreamState *s = nullptr;
  if (__qstNewStreamEx(&s, id < 0 ? our_generator() : id, 1, (const unsigned[]){7777}) != 0) {
    state.SkipWithError("no stream");
    return;
  }
  std::vector<T> buffer(block);
  int rc = 0;
  for (auto _ : state) {
    for (int64_t done = 0; done < values; done += block) rc |= draw(s, buffer.data());
    benchmark::DoNotOptimize(buffer.data());
    benchmark::ClobberMemory();
  }
  if (rc) state.SkipWithError("the distribution failed");
  __qstDeleteStream(&s);
  cvn::bench::per_element(state, size_t(values));
}

#if CVN_HAVE_GSL
const gsl_rng_type *gsl_generator() {
  static const gsl_rng_type *type = [] {
    const gsl_rng_type *best = gsl_rng_mt19937;
    double fastest = 1e30;
    for (const gsl_rng_type *t : {gsl_rng_mt19937, gsl_rng_taus2, gsl_rng_gfsr4, gsl_rng_r250, gsl_rng_ranlxs0}) {
      gsl_rng *g = gsl_rng_alloc(t);
      double sum = 0;
      const double seconds = seconds_of([&] {
        for (int i = 0; i < 1000000; ++i) sum += gsl_rng_uniform(g);
      });
      benchmark::DoNotOptimize(sum);
      gsl_rng_free(g);
      if (seconds < fastest) fastest = seconds, best = t;
    }
    return best;
  }();
  return type;
}

// One value of type T per call of draw(generator).
template <class T>
void gsl(benchmark::State &state, std::function<T(const gsl_rng *)> draw) {
  gsl_rng *g = gsl_rng_alloc(gsl_generator());
  gsl_rng_set(g, 7777);
  std::vector<T> block(kBlock);
  for (auto _ : state) {
    for (int64_t done = 0; done < kValues; done += kBlock)
      for (int i = 0; i < kBlock; ++i) block[i] = draw(g);
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  gsl_rng_free(g);
  cvn::bench::per_element(state, size_t(kValues));
}
#endif

// NumPy's seconds per 10^7 values, measured once (its generator's name goes
// to standard error).
void numpy(benchmark::State &state, const std::string &key) {
  static const auto times = cvn::bench::python_times(
      "distributions_numpy.py", std::to_string(kValues) + " " + std::to_string(kBlock) + " 3");
  cvn::bench::peer_time(state, times, key, kValues, "NumPy");
}

// One row: dist/<key>/<who>/1000, key = "<distribution>/<parameters>/<type>".
void add(const std::string &key, const std::string &who, std::function<void(benchmark::State &)> fn) {
  benchmark::RegisterBenchmark(("dist/" + key + "/" + who + "/1000").c_str(), fn)->Unit(benchmark::kMillisecond);
}
template <class T>
void add_ours(const std::string &key, std::function<int(QstStreamState *, T *)> draw, const std::string &who = "cvn",
              int64_t values = kValues) {
  add(key, who, [draw, values](benchmark::State &s) { ours<T>(s, draw, values); });
}
void add_numpy(const std::string &key) {
  benchmark::RegisterBenchmark(("dist/" + key + "/numpy/1000").c_str(), [key](benchmark::State &s) { numpy(s, key); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}
#if CVN_HAVE_GSL
template <class T>
void add_gsl(const std::string &key, std::function<T(const gsl_rng *)> draw, const std::string &who = "gsl") {
  add(key, who, [draw](benchmark::State &s) { gsl<T>(s, draw); });
}
#define GSL(...) __VA_ARGS__
#else
#define GSL(...)
#endif

constexpr int n = kBlock;

constexpr int64_t kSmallValues = 100'000;
constexpr std::pair<const char *, int> kSmallCallGenerators[] = {
    {"MCG31M1", QST_BRNG_MCG31M1},     {"MCG59", QST_BRNG_MCG59},         {"R250", QST_BRNG_R250},
    {"MRG32K3A", QST_BRNG_MRG32K3A},   {"WH", QST_BRNG_WH},               {"MT19937", QST_BRNG_MT19937},
    {"MT2203", QST_BRNG_MT2203},       {"SFMT19937", QST_BRNG_SFMT19937}, {"ARS5", QST_BRNG_ARS5},
    {"PHILOX4X32X10", QST_BRNG_PHILOX4X32X10}};

const bool registered = [] {
  std::fprintf(stderr, "Our generator: 0x%x\n", our_generator());
#if CVN_HAVE_GSL
  std::fprintf(stderr, "GSL's generator: %s\n", gsl_generator()->name);
#endif
  // Continuous, float and double.
  add_ours<float>("uniform/0_1/float", [](auto s, float *r) { return _qstsRngUniform(0, s, n, r, 0, 1); });
  add_numpy("uniform/0_1/float");
  add_ours<double>("uniform/0_1/double", [](auto s, double *r) { return _qstdRngUniform(0, s, n, r, 0, 1); });
  add_numpy("uniform/0_1/double");
  GSL(add_gsl<double>("uniform/0_1/double", [](auto g) { return gsl_rng_uniform(g); });)
  for (int m = 0; m < 3; ++m) {
    const std::string method = m == 0 ? "cvn_one_per_pair" : m == 1 ? "cvn_two_per_pair" : "cvn_inverse";
    add_ours<float>("normal/0_1/float", [m](auto s, float *r) { return _qstsRngGaussian(m, s, n, r, 0, 1); }, method);
    add_ours<double>("normal/0_1/double", [m](auto s, double *r) { return _qstdRngGaussian(m, s, n, r, 0, 1); },
                     method);
  }
  add_numpy("normal/0_1/float");
  add_numpy("normal/0_1/double");
  GSL(add_gsl<double>("normal/0_1/double", [](auto g) { return gsl_ran_gaussian(g, 1); });
      add_gsl<double>("normal/0_1/double", [](auto g) { return gsl_ran_gaussian_ziggurat(g, 1); }, "gsl_ziggurat");)
  add_ours<float>("exponential/1/float", [](auto s, float *r) { return _qstsRngExponential(0, s, n, r, 0, 1); });
  add_numpy("exponential/1/float");
  add_ours<double>("exponential/1/double", [](auto s, double *r) { return _qstdRngExponential(0, s, n, r, 0, 1); });
  add_numpy("exponential/1/double");
  GSL(add_gsl<double>("exponential/1/double", [](auto g) { return gsl_ran_exponential(g, 1); });)
  for (const char *shape : {"2", "0.5"}) {
    const double alpha = std::atof(shape);
    const std::string f = std::string("weibull/") + shape + "_1/float", d = std::string("weibull/") + shape + "_1/double";
    add_ours<float>(f, [alpha](auto s, float *r) { return _qstsRngWeibull(0, s, n, r, float(alpha), 0, 1); });
    add_ours<double>(d, [alpha](auto s, double *r) { return _qstdRngWeibull(0, s, n, r, alpha, 0, 1); });
    add_numpy(d);
    GSL(add_gsl<double>(d, [alpha](auto g) { return gsl_ran_weibull(g, 1, alpha); });)
  }
  add_ours<float>("lognormal/0_1/float", [](auto s, float *r) { return _qstsRngLognormal(0, s, n, r, 0, 1, 0, 1); });
  add_ours<double>("lognormal/0_1/double",
                   [](auto s, double *r) { return _qstdRngLognormal(0, s, n, r, 0, 1, 0, 1); });
  add_numpy("lognormal/0_1/double");
  GSL(add_gsl<double>("lognormal/0_1/double", [](auto g) { return gsl_ran_lognormal(g, 0, 1); });)
  for (const char *shape : {"0.5", "0.8", "2.5"}) {
    const double a = std::atof(shape);
    const std::string f = std::string("gamma/") + shape + "/float", d = std::string("gamma/") + shape + "/double";
    add_ours<float>(f, [a](auto s, float *r) { return _qstsRngGamma(0, s, n, r, float(a), 0, 1); });
    add_numpy(f);
    add_ours<double>(d, [a](auto s, double *r) { return _qstdRngGamma(0, s, n, r, a, 0, 1); });
    add_numpy(d);
    GSL(add_gsl<double>(d, [a](auto g) { return gsl_ran_gamma(g, a, 1); });)
  }
  // Johnk's method at small shapes, where some powers (a few in double,
  // about one in fifty in float at 0.05) leave the normal range.
  for (auto [p, q] : {std::pair{2.0, 3.0}, std::pair{0.5, 0.5}, std::pair{0.05, 0.05}, std::pair{0.01, 0.01}}) {
    char key[64];
    std::snprintf(key, sizeof key, "beta/%g_%g/", p, q);
    add_ours<float>(key + std::string("float"),
                    [p, q](auto s, float *r) { return _qstsRngBeta(0, s, n, r, float(p), float(q), 0, 1); });
    add_ours<double>(key + std::string("double"),
                     [p, q](auto s, double *r) { return _qstdRngBeta(0, s, n, r, p, q, 0, 1); });
    add_numpy(key + std::string("double"));
  }
  // Beta at large shapes, 10^4 values per iteration: a shape of one, one
  // below one, and both above one with one or both large; and at small
  // shapes: Johnk's candidates in logarithms, and the limit law.
  for (auto [p, q] : {std::pair{1.0, 1e10}, std::pair{0.5, 1e10}, std::pair{2.0, 1e10}, std::pair{1e10, 2.0},
                      std::pair{1e15, 1e15}, std::pair{1e-3, 1e-3}, std::pair{1e-6, 1e-6}, std::pair{1e-30, 1e-30}}) {
    char key[64];
    std::snprintf(key, sizeof key, "beta/%g_%g/", p, q);
    add_ours<float>(
        key + std::string("float"),
        [p, q](auto s, float *r) { return _qstsRngBeta(0, s, n, r, float(p), float(q), 0, 1); }, "cvn", 10'000);
    add_ours<double>(
        key + std::string("double"), [p, q](auto s, double *r) { return _qstdRngBeta(0, s, n, r, p, q, 0, 1); },
        "cvn", 10'000);
  }
  add_ours<double>(
      "beta/1e-300_1e-300/double", [](auto s, double *r) { return _qstdRngBeta(0, s, n, r, 1e-300, 1e-300, 0, 1); },
      "cvn", 10'000);
  // Discrete, 32-bit integers.
  add_ours<int>("uniform/0_1000/int", [](auto s, int *r) { return _qstiRngUniform(0, s, n, r, 0, 1000); });
  add_numpy("uniform/0_1000/int");
  GSL(add_gsl<int>("uniform/0_1000/int", [](auto g) { return int(gsl_rng_uniform_int(g, 1000)); });)
  for (double lambda : {5.0, 100.0, 1000.0}) {
    const std::string key = "poisson/" + std::to_string(int(lambda)) + "/int";
    add_ours<int>(key, [lambda](auto s, int *r) { return _qstiRngPoisson(0, s, n, r, lambda); });
    add_numpy(key);
    GSL(add_gsl<int>(key, [lambda](auto g) { return int(gsl_ran_poisson(g, lambda)); });)
  }
  for (auto [t, p] : {std::pair{20, 0.3}, std::pair{1000, 0.4}}) {
    char key[64];
    std::snprintf(key, sizeof key, "binomial/%d_%g/int", t, p);
    add_ours<int>(key, [t, p](auto s, int *r) { return _qstiRngBinomial(0, s, n, r, t, p); });
    add_numpy(key);
    GSL(add_gsl<int>(key, [t, p](auto g) { return int(gsl_ran_binomial(g, p, unsigned(t))); });)
  }
  // Either side of where the variates of large means go to double: the
  // Poisson rejection from a mean of 2^16 on, its normal method from 2^23
  // on, the binomial from 2^24 trials and from a mode of 2^23 on (AVX2
  // build), the trials at a mean of 100 and at a mode of about 6.5 10^6.
  for (double lambda : {60000.0, 70000.0, 1e7}) {
    const std::string key = "poisson/" + std::to_string(int(lambda)) + "/int";
    add_ours<int>(key, [lambda](auto s, int *r) { return _qstiRngPoisson(0, s, n, r, lambda); });
  }
  for (double lambda : {8e6, 9e6}) {
    const std::string key = "poisson/" + std::to_string(int(lambda)) + "/int";
    add_ours<int>(key, [lambda](auto s, int *r) { return _qstiRngPoisson(1, s, n, r, lambda); }, "cvn_normal");
  }
  for (auto [t, p] : {std::pair{16777215, 100 / 16777215.0}, std::pair{16777216, 100 / 16777216.0},
                      std::pair{16000000, 0.4}, std::pair{17000000, 0.4}, std::pair{22000000, 0.4}}) {
    char key[64];
    std::snprintf(key, sizeof key, "binomial/%d_%.3g/int", t, p);
    add_ours<int>(key, [t, p](auto s, int *r) { return _qstiRngBinomial(0, s, n, r, t, p); });
  }
  for (auto [l, ss, m] : {std::tuple{100, 20, 30}, std::tuple{3000, 1000, 900}}) {
    char key[64];
    std::snprintf(key, sizeof key, "hypergeometric/%d_%d_%d/int", l, ss, m);
    add_ours<int>(key, [l, ss, m](auto s, int *r) { return _qstiRngHypergeometric(0, s, n, r, l, ss, m); });
    add_numpy(key);
  }
  // The last three: large means below shape 1 and above (the gamma-Poisson
  // mixture), and one far beyond 2^31 where every count saturates.
  for (auto [a, p] : {std::pair{3.5, 0.2}, std::pair{300.0, 0.6}, std::pair{40.0, 2e-6}, std::pair{0.5, 1e-9},
                      std::pair{1.5, 1e-9}, std::pair{1000.0, 1e-15}}) {
    char key[64];
    std::snprintf(key, sizeof key, "negative_binomial/%g_%g/int", a, p);
    add_ours<int>(key, [a, p](auto s, int *r) { return _qstiRngNegbinomial(0, s, n, r, a, p); });
    add_numpy(key);
  }
  // Small calls: 16 values a call from each basic generator, uniform and
  // Gaussian by every method, 10^5 values an iteration, as
  // "dist/<distribution>/<parameters>/<type>/cvn_<method>_<generator>/16".
  for (auto [g, id] : kSmallCallGenerators) {
    const std::string who = std::string("_") + g;
    const auto small = [&]<class T>(const std::string &key, const std::string &method, int (*draw)(QstStreamState *, T *)) {
      const int gid = id;
      benchmark::RegisterBenchmark(("dist/" + key + "/cvn" + method + who + "/16").c_str(),
                                   [draw, gid](benchmark::State &st) { ours<T>(st, draw, kSmallValues, 16, gid); })
          ->Unit(benchmark::kMicrosecond);
    };
    small("uniform/0_1/float", "", +[](QstStreamState *s, float *r) { return _qstsRngUniform(0, s, 16, r, 0, 1); });
    small("uniform/0_1/double", "", +[](QstStreamState *s, double *r) { return _qstdRngUniform(0, s, 16, r, 0, 1); });
    small("normal/0_1/float", "_one_per_pair",
          +[](QstStreamState *s, float *r) { return _qstsRngGaussian(QST_GAUSSIAN_ONE_PER_PAIR, s, 16, r, 0, 1); });
    small("normal/0_1/double", "_one_per_pair",
          +[](QstStreamState *s, double *r) { return _qstdRngGaussian(QST_GAUSSIAN_ONE_PER_PAIR, s, 16, r, 0, 1); });
    small("normal/0_1/float", "_two_per_pair",
          +[](QstStreamState *s, float *r) { return _qstsRngGaussian(QST_GAUSSIAN_TWO_PER_PAIR, s, 16, r, 0, 1); });
    small("normal/0_1/double", "_two_per_pair",
          +[](QstStreamState *s, double *r) { return _qstdRngGaussian(QST_GAUSSIAN_TWO_PER_PAIR, s, 16, r, 0, 1); });
    small("normal/0_1/float", "_inverse",
          +[](QstStreamState *s, float *r) { return _qstsRngGaussian(QST_GAUSSIAN_INVERSE, s, 16, r, 0, 1); });
    small("normal/0_1/double", "_inverse",
          +[](QstStreamState *s, double *r) { return _qstdRngGaussian(QST_GAUSSIAN_INVERSE, s, 16, r, 0, 1); });
  }
  return true;
}();

}  // namespace
