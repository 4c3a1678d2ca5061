// Basic generators: 10^7 integers, floats or doubles per iteration, drawn in
// blocks of 1,000, from MCG31M1 and MCG59 beside the same congruential
// generator in the C++ library (std::minstd_rand) and in GSL
// (gsl_rng_minstd).  Reported as items per second.
#include <random>
#include <vector>

#include "cvn_rng.h"
#include "harness.h"

#if CVN_HAVE_GSL
#include <gsl/gsl_rng.h>
#endif

namespace {

constexpr int64_t kValues = 10'000'000;
constexpr int kBlock = 1000;

enum class Kind { kInteger, kFloat, kDouble };

// Draws kValues values per iteration through fill(block) and reports them.
template <class T, class Fill>
void run(benchmark::State &state, Fill fill) {
  std::vector<T> block(kBlock * 2);  // room for two-word integers
  for (auto _ : state) {
    for (int64_t done = 0; done < kValues; done += kBlock) fill(block.data());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  cvn::bench::per_element(state, size_t(kValues));
}

template <Kind K>
void ours(benchmark::State &state, int id) {
  QstStreamState *s = nullptr;
  const unsigned seed = 7777;
  if (__qstNewStreamEx(&s, id, 1, &seed) != 0) {
    state.SkipWithError("no stream");
    return;
  }
  QstBrngProperties p;
  __qstGetBrngProperties(id, &p);
  if constexpr (K == Kind::kInteger)
    run<unsigned>(state, [&](unsigned *r) { p.iBRng(s, kBlock, r); });
  else if constexpr (K == Kind::kFloat)
    run<float>(state, [&](float *r) { p.sBRng(s, kBlock, r, 0.0f, 1.0f); });
  else
    run<double>(state, [&](double *r) { p.dBRng(s, kBlock, r, 0.0, 1.0); });
  __qstDeleteStream(&s);
}

// std::minstd_rand, mapped onto [0, 1) the way the congruential generators are.
template <Kind K>
void minstd(benchmark::State &state) {
  std::minstd_rand g(7777);
  if constexpr (K == Kind::kInteger)
    run<unsigned>(state, [&](unsigned *r) {
      for (int i = 0; i < kBlock; ++i) r[i] = unsigned(g());
    });
  else if constexpr (K == Kind::kFloat)
    run<float>(state, [&](float *r) {
      for (int i = 0; i < kBlock; ++i) r[i] = float(double(g()) * (1.0 / 2147483647.0));
    });
  else
    run<double>(state, [&](double *r) {
      for (int i = 0; i < kBlock; ++i) r[i] = double(g()) * (1.0 / 2147483647.0);
    });
}

#if CVN_HAVE_GSL
template <Kind K>
void gsl_minstd(benchmark::State &state) {
  gsl_rng *g = gsl_rng_alloc(gsl_rng_minstd);
  gsl_rng_set(g, 7777);
  if constexpr (K == Kind::kInteger)
    run<unsigned>(state, [&](unsigned *r) {
      for (int i = 0; i < kBlock; ++i) r[i] = unsigned(gsl_rng_get(g));
    });
  else if constexpr (K == Kind::kFloat)
    run<float>(state, [&](float *r) {
      for (int i = 0; i < kBlock; ++i) r[i] = float(gsl_rng_uniform(g));
    });
  else
    run<double>(state, [&](double *r) {
      for (int i = 0; i < kBlock; ++i) r[i] = gsl_rng_uniform(g);
    });
  gsl_rng_free(g);
}
#endif

template <Kind K>
void register_kind(const char *kind) {
  const std::string suffix = std::string("/") + kind + "/1000";
  benchmark::RegisterBenchmark(("rng/MCG31M1" + suffix).c_str(), ours<K>, QST_BRNG_MCG31M1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("rng/MCG59" + suffix).c_str(), ours<K>, QST_BRNG_MCG59)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("rng/std::minstd_rand" + suffix).c_str(), minstd<K>)
      ->Unit(benchmark::kMillisecond);
#if CVN_HAVE_GSL
  benchmark::RegisterBenchmark(("rng/gsl_rng_minstd" + suffix).c_str(), gsl_minstd<K>)
      ->Unit(benchmark::kMillisecond);
#endif
}

const bool registered = [] {
  register_kind<Kind::kInteger>("int");
  register_kind<Kind::kFloat>("float");
  register_kind<Kind::kDouble>("double");
  return true;
}();

}  // namespace
