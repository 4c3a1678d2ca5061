// Basic generators: 10^7 integers, floats or doubles per iteration, drawn in
// blocks of 1,000, from every basic generator beside peers: the same
// congruential generator in the C++ library (std::minstd_rand) and GSL
// (gsl_rng_minstd), std::mt19937, GSL's MT19937 and R250, Random123's
// Philox4x32-10, and NumPy's bit generators (bench/rng_numpy.py: random_raw
// and Generator.random).  Reported as items per second.  Skip-ahead of
// MT19937 and SFMT19937 by 2^63 + 12345 outputs beside NumPy's
// MT19937.jumped() (2^128 outputs), in skips per second.
#include <Random123/philox.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cvn_rng.h"
#include "harness.h"

#if CVN_HAVE_GSL
#include <gsl/gsl_rng.h>
#endif

namespace {

// Must be a multiple of kBlock: run() rounds the number of blocks up but reports exactly kValues
// items. Here 10,000,000 / 1,000 makes 10,000 calls of fill per iteration.
constexpr int64_t kValues = 10'000'000;
constexpr int kBlock = 1000;

// Passed as a template argument, so `if constexpr` picks the output type at compile time and the
// timed loops carry no test for it.
enum class Kind { kInteger, kFloat, kDouble };

// Draws kValues values per iteration through fill(block) and reports them.
template <class T, class Fill>
void run(benchmark::State &state, Fill fill) {
  std::vector<T> block(kBlock * 4);  // room for multi-word integers
  for (auto _ : state) {
    // Each call overwrites the same block, so the timing covers generation into a small reused
    // buffer, not writes through 10^7 values of memory.
    for (int64_t done = 0; done < kValues; done += kBlock) fill(block.data());
    benchmark::DoNotOptimize(block.data());
    benchmark::ClobberMemory();
  }
  cvn::bench::per_element(state, size_t(kValues));
}

// An abstract stream's callback: refills the whole buffer with a counter.
int refill_words(QstStreamState *, int *size, uint32_t *buffer, int *, int *nmax, int *idx) {
  static uint32_t next = 1;
  // The fill starts at *idx and wraps round the ring: with *size 4096 and *idx 4090, the seventh
  // word (i = 6) lands in slot 0. The counter is static, so it runs on across calls and streams.
  for (int i = 0; i < *nmax; ++i) buffer[(*idx + i) % *size] = next++;
  return *nmax;
}
int refill_doubles(QstStreamState *, int *size, double *buffer, int *, int *nmax, int *idx) {
  static uint32_t next = 1;
  // Gives 0.000 to 0.999 in steps of 0.001, inside the range 0 to 1 that make_stream declares for
  // this stream.
  for (int i = 0; i < *nmax; ++i) buffer[(*idx + i) % *size] = double(next++ % 1000) * 1e-3;
  return *nmax;
}

// Returns a stream the caller must delete, or null on failure. The abstract kinds are handed
// static arrays, which outlive the stream; two abstract streams of one kind alive together would
// be given the same array.
QstStreamState *make_stream(int id) {
  QstStreamState *s = nullptr;
  static uint32_t words[4096];
  static double doubles[4096];
  if (id == QST_BRNG_IABSTRACT) return __qstiNewAbstractStream(&s, 4096, words, refill_words) == 0 ? s : nullptr;
  if (id == QST_BRNG_DABSTRACT)
    return __qstdNewAbstractStream(&s, 4096, doubles, 0, 1, refill_doubles) == 0 ? s : nullptr;
  // The peers start from 7777 too; Philox from Random123 takes both words as its key.
  const unsigned seeds[2] = {7777, 1};
  if (__qstNewStreamEx(&s, id, 2, seeds) != 0) {
    if (s) __qstDeleteStream(&s);
    return nullptr;
  }
  return s;
}

template <Kind K>
void ours(benchmark::State &state, int id) {
  QstStreamState *s = make_stream(id);
  QstBrngProperties p;
  if (!s || __qstGetBrngProperties(id, &p) != 0) {
    state.SkipWithError("no stream");
    return;
  }
  int rc = 0;
  // The generator is called straight through the function pointers of its properties record.
  // Statuses are ORed into rc and looked at after timing, so no branch on failure sits in the
  // loop.
  if constexpr (K == Kind::kInteger)
    run<unsigned>(state, [&](unsigned *r) { rc |= p.iBRng(s, kBlock, r); });
  else if constexpr (K == Kind::kFloat)
    run<float>(state, [&](float *r) { rc |= p.sBRng(s, kBlock, r, 0.0f, 1.0f); });
  else
    run<double>(state, [&](double *r) { rc |= p.dBRng(s, kBlock, r, 0.0, 1.0); });
  if (rc) state.SkipWithError("the generator failed");
  __qstDeleteStream(&s);
}

// A peer that makes one value per call of next(), mapped to [0, 1) by
// `scale` for the real kinds.
template <Kind K, class Next>
void peer(benchmark::State &state, Next next, double scale) {
  // `next` is captured by reference, so its state runs on from block to block and iteration to
  // iteration rather than restarting.
  if constexpr (K == Kind::kInteger)
    run<unsigned>(state, [&](unsigned *r) {
      for (int i = 0; i < kBlock; ++i) r[i] = unsigned(next());
    });
  else if constexpr (K == Kind::kFloat)
    run<float>(state, [&](float *r) {
      for (int i = 0; i < kBlock; ++i) r[i] = float(double(next()) * scale);
    });
  else
    run<double>(state, [&](double *r) {
      for (int i = 0; i < kBlock; ++i) r[i] = double(next()) * scale;
    });
}

template <Kind K>
void minstd(benchmark::State &state) {
  std::minstd_rand g(7777);
  // The modulus is 2^31 - 1 and outputs run from 1 to 2147483646, so dividing by 2147483647 stays
  // strictly between 0 and 1.
  peer<K>(state, g, 1.0 / 2147483647.0);
}

template <Kind K>
void std_mt19937(benchmark::State &state) {
  std::mt19937 g(7777);
  peer<K>(state, g, 0x1p-32);
}

// Random123's Philox4x32-10, four words per counter value.
template <Kind K>
void random123_philox(benchmark::State &state) {
  r123::Philox4x32_R<10> philox;
  r123::Philox4x32::ctr_type ctr = {{0, 0, 0, 0}};
  const r123::Philox4x32::key_type key = {{7777, 1}};
  // Counter 0 is computed ahead, so the first four calls only read words. The fifth finds used ==
  // 4, steps the counter to 1 and computes again; a block of 1,000 values therefore costs 250
  // evaluations.
  r123::Philox4x32::ctr_type block = philox(ctr, key);
  int used = 0;
  peer<K>(
      state,
      [&]() {
        if (used == 4) {
          ctr.incr();
          block = philox(ctr, key);
          used = 0;
        }
        return block[used++];
      },
      0x1p-32);
}

#if CVN_HAVE_GSL
template <Kind K>
void gsl(benchmark::State &state, const gsl_rng_type *type) {
  gsl_rng *g = gsl_rng_alloc(type);
  gsl_rng_set(g, 7777);
  // The integer kind takes the raw output, whose range depends on `type`. The real kinds use
  // gsl_rng_uniform, which scales by that range itself, so no factor is passed as in peer().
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

// NumPy's seconds per value, measured once.
const std::map<std::string, double> &numpy_times() {
  // The script runs when the first NumPy benchmark asks for a time, not at registration, so a run
  // that filters those out never starts Python. If it cannot start, the map stays empty and
  // numpy() skips.
  static const std::map<std::string, double> times = [] {
    std::map<std::string, double> out;
    const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/bench/rng_numpy.py " +
                                std::to_string(kValues) + " " + std::to_string(kBlock) + " 3";
    if (FILE *pipe = popen(command.c_str(), "r")) {
      char generator[64], what[64];
      double seconds;
      // Reading stops at the first record without two words and a number. The width 63 leaves room
      // for the terminating null; generator and what are joined with a slash to form the key
      // numpy() looks up.
      while (std::fscanf(pipe, "%63s %63s %lf", generator, what, &seconds) == 3)
        out[std::string(generator) + "/" + what] = seconds;
      pclose(pipe);
    }
    return out;
  }();
  return times;
}

void numpy(benchmark::State &state, const std::string &key, int64_t items) {
  const auto it = numpy_times().find(key);
  if (it == numpy_times().end()) {
    state.SkipWithError("NumPy did not run");
    return;
  }
  // Nothing is measured here: the stored seconds per item are scaled to the iteration. At 2e-9 s
  // per value, 10^7 items would report 0.02 s.
  for (auto _ : state) state.SetIterationTime(it->second * double(items));
  cvn::bench::per_element(state, size_t(items));
}

// Skip-ahead by 2^63 + 12345 outputs, one skip per item.
void skip(benchmark::State &state, int id) {
  QstStreamState *s = make_stream(id);
  if (!s) {
    state.SkipWithError("no stream");
    return;
  }
  int rc = 0;
  // The distance does not fit a signed 64-bit integer, hence the unsigned literal. Each skip
  // starts where the last one ended.
  for (auto _ : state) rc |= __qstSkipAheadStream(s, (1ull << 63) + 12345);
  if (rc) state.SkipWithError("the skip failed");
  cvn::bench::per_element(state, 1);
  __qstDeleteStream(&s);
}

const struct {
  const char *name;
  int id;
} kOurs[] = {{"MCG31M1", QST_BRNG_MCG31M1},
             {"MCG59", QST_BRNG_MCG59},
             {"R250", QST_BRNG_R250},
             {"MRG32K3A", QST_BRNG_MRG32K3A},
             {"WH", QST_BRNG_WH},
             {"MT19937", QST_BRNG_MT19937},
             {"MT2203", QST_BRNG_MT2203},
             {"SFMT19937", QST_BRNG_SFMT19937},
             {"ARS5", QST_BRNG_ARS5},
             {"PHILOX4X32X10", QST_BRNG_PHILOX4X32X10},
             {"TRNG", QST_BRNG_TRNG},
             {"iAbstract", QST_BRNG_IABSTRACT},
             {"dAbstract", QST_BRNG_DABSTRACT}};

template <Kind K>
void register_kind(const char *kind) {
  // The 1000 is a literal that has to follow kBlock by hand. A full name reads
  // rng/MT19937/int/1000.
  const std::string suffix = std::string("/") + kind + "/1000";
  auto add = [](const std::string &name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMillisecond);
  };
  for (const auto &g : kOurs) {
    // The abstract kinds give one type each.
    if ((g.id == QST_BRNG_IABSTRACT && K != Kind::kInteger) || (g.id == QST_BRNG_DABSTRACT && K != Kind::kDouble))
      continue;
    // The benchmarks run after this function has returned, so the lambda holds its own copy of the
    // id.
    const int id = g.id;
    add("rng/" + std::string(g.name) + suffix, [id](benchmark::State &s) { ours<K>(s, id); });
  }
  add("rng/std::minstd_rand" + suffix, minstd<K>);
  add("rng/std::mt19937" + suffix, std_mt19937<K>);
  add("rng/Random123_philox4x32_10" + suffix, random123_philox<K>);
#if CVN_HAVE_GSL
  add("rng/gsl_rng_minstd" + suffix, [](benchmark::State &s) { gsl<K>(s, gsl_rng_minstd); });
  add("rng/gsl_rng_mt19937" + suffix, [](benchmark::State &s) { gsl<K>(s, gsl_rng_mt19937); });
  add("rng/gsl_rng_r250" + suffix, [](benchmark::State &s) { gsl<K>(s, gsl_rng_r250); });
#endif
  if (K != Kind::kFloat)
    for (const char *g : {"MT19937", "Philox", "PCG64", "SFC64"}) {
      // Must match the two words the script prints, for example PCG64/random_raw. Manual time
      // makes the library use the value set in numpy(), and one iteration is enough for a
      // constant.
      const std::string key = std::string(g) + (K == Kind::kInteger ? "/random_raw" : "/random");
      benchmark::RegisterBenchmark(("rng/numpy_" + std::string(g) + suffix).c_str(),
                                   [key](benchmark::State &s) { numpy(s, key, kValues); })
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
}

// Initialising this constant registers everything before main() starts; the order here is the
// order of registration.
const bool registered = [] {
  register_kind<Kind::kInteger>("int");
  register_kind<Kind::kFloat>("float");
  register_kind<Kind::kDouble>("double");
  // The trailing id is forwarded by RegisterBenchmark as the second argument of skip().
  for (auto [name, id] : {std::pair{"MT19937", QST_BRNG_MT19937}, std::pair{"SFMT19937", QST_BRNG_SFMT19937}})
    benchmark::RegisterBenchmark(("rng/skip/" + std::string(name)).c_str(), skip, id)
        ->Unit(benchmark::kMillisecond);
  // Items is 1 because the stored time is for one whole jump, which compares with one skip above.
  benchmark::RegisterBenchmark("rng/skip/numpy_MT19937_jumped",
                               [](benchmark::State &s) { numpy(s, "MT19937/jumped", 1); })
      ->UseManualTime()
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
