// Benchmark harness: nanoseconds per element of kernel-table slots and of
// peer functions, on arrays that stay in L1 (1,000 elements) or not.
#pragma once

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <immintrin.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_xel.h"

extern "C" {
int openblas_get_num_threads(void);
void openblas_set_num_threads(int);
}

namespace cvn::bench {

// The record cvn_xel_kernel_<name>_ttab of the linked build.
inline const cvn_xel_table_entry *record(const std::string &name) {
  return static_cast<const cvn_xel_table_entry *>(
      dlsym(RTLD_DEFAULT, ("cvn_xel_kernel_" + name + "_ttab").c_str()));
}

// An allocator whose arrays start on a 64-byte line, so that the vector rows
// time their kernels on one alignment whatever the heap holds before the
// arrays: on the 16-byte alignment of the heap a 32-byte load or store
// crosses a line every other time, and the 1,000-element rows of the
// cheapest kernels moved by a fifth as allocations elsewhere in the process
// moved their arrays.  With a skew the arrays start that many bytes past the
// line instead (16: the heap's own alignment, at its worst for 32-byte
// vectors), the same wherever the heap stands.
template <typename T>
struct LinedAllocator {
  using value_type = T;
  size_t skew = 0;
  LinedAllocator() = default;
  explicit LinedAllocator(size_t skew_bytes) : skew(skew_bytes) {}
  template <typename U>
  LinedAllocator(const LinedAllocator<U> &other) : skew(other.skew) {}
  T *allocate(size_t n) {
    char *line = static_cast<char *>(::operator new(n * sizeof(T) + skew, std::align_val_t(64)));
    return reinterpret_cast<T *>(line + skew);
  }
  void deallocate(T *p, size_t) { ::operator delete(reinterpret_cast<char *>(p) - skew, std::align_val_t(64)); }
  template <typename U>
  bool operator==(const LinedAllocator<U> &other) const {
    return skew == other.skew;
  }
};
template <typename T>
using Lined = std::vector<T, LinedAllocator<T>>;

// The kernels whose loops are a few instructions a vector, which the
// alignment of their arrays moves most: their HA rows are timed again on
// arrays off the 64-byte line (the names without the precision's letter).
inline bool timed_off_the_line(const std::string &name) {
  static const char *const cheapest[] = {"Add",  "Sub",  "Mul",   "Sqr",       "Abs",   "CopySign", "Ceil",
                                         "Floor", "Trunc", "Rint", "NearbyInt", "Round", "Conj",     "Inv"};
  for (const char *c : cheapest)
    if (name.substr(1) == c) return true;
  return false;
}
// Where the arrays of a vector row start: on a 64-byte line (the plain row),
// or `bytes` past one, in the row of that variant: 16 bytes past, the
// heap's own alignment, where every other 32-byte vector crosses a line;
// 32 bytes past, an array aligned to 32 bytes and not to 64.
struct Skew {
  size_t bytes;
  const char *variant;
};
inline constexpr Skew kSkews[] = {{0, ""}, {16, "/aligned_16"}, {32, "/aligned_32"}};

template <typename T>
std::vector<T> uniform_inputs(size_t n, double lo, double hi, unsigned seed = 42) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<T> v(n);
  for (auto &x : v) x = (T)u(rng);
  return v;
}

// uniform_inputs on a 64-byte line, or `skew` bytes past one.
template <typename T>
Lined<T> lined_inputs(size_t n, double lo, double hi, unsigned seed = 42, size_t skew = 0) {
  const std::vector<T> v = uniform_inputs<T>(n, lo, hi, seed);
  return Lined<T>(v.begin(), v.end(), LinedAllocator<T>(skew));
}

// A 64-bit congruential sequence: fast to draw 10^7 values and more.
struct Congruential {
  uint64_t state;
  // The next value, uniform on [0, 1) in steps of 2^-53.
  double unit() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return (double)(state >> 11) * 0x1p-53;
  }
};

// `count` doubles uniform in [lo, hi) from the congruential sequence.
inline std::vector<double> congruential_uniforms(size_t count, uint64_t seed, double lo, double hi) {
  std::vector<double> v(count);
  Congruential g{seed};
  for (double &d : v) d = lo + (hi - lo) * g.unit();
  return v;
}

// Names the peer that the slots of a function are measured against:
// tools/bench_table sets each row "xel/<function>/<slot>[/<variant>]/<n>" of
// the slots listed in `slots` ("LA HA EP") beside the row
// "<peer>[/<variant>]/<n>" of the same run, with the ratio of the two.  The
// pairs travel in the run's context, as "peer:xel/<function>/<slot>".
inline void compare(const std::string &function, const std::string &slots,
                    const std::string &peer) {
  std::istringstream each(slots);
  for (std::string slot; each >> slot;)
    benchmark::AddCustomContext("peer:xel/" + function + "/" + slot, peer);
}

// Reports elements per second, which the table tool turns into ns/element.
inline void per_element(benchmark::State &state, size_t n) {
  state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)n);
}

// The "<name> <seconds>" lines that bench/<script> prints when /usr/bin/python3
// runs it with `args` (empty when it cannot run).
inline std::map<std::string, double> python_times(const std::string &script, const std::string &args) {
  std::map<std::string, double> out;
  const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/bench/" + script + " " + args;
  if (FILE *pipe = popen(command.c_str(), "r")) {
    char name[128];
    double seconds;
    while (std::fscanf(pipe, "%127s %lf", name, &seconds) == 2) out[name] = seconds;
    pclose(pipe);
  }
  return out;
}

// A peer's time from such a table as a manual-time run of `items` items.
inline void peer_time(benchmark::State &state, const std::map<std::string, double> &times, const std::string &name,
                      int64_t items, const char *peer) {
  const auto it = times.find(name);
  if (it == times.end()) {
    state.SkipWithError((std::string(peer) + " did not run").c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(it->second);
  per_element(state, (size_t)items);
}

// One-argument function through a kernel-table slot: f(n, a, r).
template <typename T>
void unary_slot(benchmark::State &state, const std::string &name, int slot, double lo, double hi,
                size_t skew = 0) {
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name);
  if (!rec) {
    state.SkipWithError(("no table " + name).c_str());
    return;
  }
  auto kernel = reinterpret_cast<void (*)(int, const T *, T *)>(rec->ttab[slot]);
  auto a = lined_inputs<T>(n, lo, hi, 42, skew);
  Lined<T> r(n, LinedAllocator<T>(skew));
  for (auto _ : state) {
    kernel((int)n, a.data(), r.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// A peer that processes W elements per call (a SIMD function of one vector).
template <typename T, typename V, int W, V (*F)(V)>
void unary_peer(benchmark::State &state, double lo, double hi) {
  const size_t n = (size_t)state.range(0) / W * W;
  auto a = lined_inputs<T>(n, lo, hi);
  Lined<T> r(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; i += W) {
      V v;
      __builtin_memcpy(&v, &a[i], sizeof v);
      V y = F(v);
      __builtin_memcpy(&r[i], &y, sizeof y);
    }
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// Strided calls: a tail of one element at a time follows the passes, so
// that a call of 9 elements is all tail.
inline void strided_sizes(benchmark::internal::Benchmark *b) { b->Arg(9)->Arg(1000); }

// A function of one or two arguments through the HA slot of its strided
// record ("<name>I"): the arguments two apart, the results contiguous, as in
// the two-result rows; an element is Components numbers of type T (2:
// complex).
template <typename T, int Arguments, int Components = 1>
void strided_slot(benchmark::State &state, const std::string &name, double lo, double hi) {
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name + "I");
  if (!rec) {
    state.SkipWithError(("no table " + name + "I").c_str());
    return;
  }
  const cvn_xel_kernel k = rec->ttab[XEL_SLOT_HA];
  auto a = lined_inputs<T>(2 * Components * n, lo, hi), b = lined_inputs<T>(2 * Components * n, lo, hi, 43);
  Lined<T> r(Components * n);
  for (auto _ : state) {
    if constexpr (Arguments == 1)
      reinterpret_cast<void (*)(int, const T *, int, T *, int)>(k)((int)n, a.data(), 2, r.data(), 1);
    else
      reinterpret_cast<void (*)(int, const T *, int, const T *, int, T *, int)>(k)(
          (int)n, a.data(), 2, b.data(), 2, r.data(), 1);
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// "xel/<name>I/HA/<n>" for a kernel timed_off_the_line (and none for others):
// the cheapest kernels' strided twins, whose passes gather and scatter.
template <typename T, int Arguments, int Components = 1>
void register_strided_row(const std::string &name, double lo, double hi) {
  if (!timed_off_the_line(name)) return;
  benchmark::RegisterBenchmark(("xel/" + name + "I/HA").c_str(), [=](benchmark::State &s) {
    strided_slot<T, Arguments, Components>(s, name, lo, hi);
  })->Apply(strided_sizes);
}

// Registers a one-argument slot benchmark "<name>/<LA|HA|EP>/<n>" for sizes
// 1,000 and 1,000,000; a `variant` (a second range of arguments) is named
// after the slot: "<name>/<slot>/<variant>/<n>".  The HA slot of a kernel
// timed_off_the_line gets a row for each skew of kSkews and a strided row
// too.
template <typename T>
void register_unary_slot(const std::string &name, int slot, double lo, double hi,
                         const std::string &variant = "") {
  static const char *const slots[3] = {"LA", "HA", "EP"};
  const std::string label = "xel/" + name + "/" + slots[slot] + (variant.empty() ? "" : "/" + variant);
  benchmark::RegisterBenchmark(label.c_str(),
                               [=](benchmark::State &s) { unary_slot<T>(s, name, slot, lo, hi); })
      ->Arg(1000)
      ->Arg(1000000);
  if (slot == XEL_SLOT_HA && variant.empty() && timed_off_the_line(name)) {
    for (const Skew &skew : kSkews)
      if (skew.bytes)
        benchmark::RegisterBenchmark((label + skew.variant).c_str(),
                                     [=](benchmark::State &s) { unary_slot<T>(s, name, slot, lo, hi, skew.bytes); })
            ->Arg(1000)
            ->Arg(1000000);
    register_strided_row<T, 1>(name, lo, hi);
  }
}

// Two-argument function through a kernel-table slot: f(n, a, b, r).
template <typename T>
void binary_slot(benchmark::State &state, const std::string &name, int slot, const double (&lo)[2],
                 const double (&hi)[2], size_t skew = 0) {
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name);
  if (!rec) {
    state.SkipWithError(("no table " + name).c_str());
    return;
  }
  auto kernel = reinterpret_cast<void (*)(int, const T *, const T *, T *)>(rec->ttab[slot]);
  auto a = lined_inputs<T>(n, lo[0], hi[0], 42, skew), b = lined_inputs<T>(n, lo[1], hi[1], 43, skew);
  Lined<T> r(n, LinedAllocator<T>(skew));
  for (auto _ : state) {
    kernel((int)n, a.data(), b.data(), r.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// Two-result function through a kernel-table slot: f(n, a, r1, r2).
template <typename T>
void two_result_slot(benchmark::State &state, const std::string &name, int slot, double lo,
                     double hi) {
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name);
  if (!rec) {
    state.SkipWithError(("no table " + name).c_str());
    return;
  }
  auto kernel = reinterpret_cast<void (*)(int, const T *, T *, T *)>(rec->ttab[slot]);
  auto a = lined_inputs<T>(n, lo, hi);
  Lined<T> r1(n), r2(n);
  for (auto _ : state) {
    kernel((int)n, a.data(), r1.data(), r2.data());
    benchmark::DoNotOptimize(r1.data());
    benchmark::DoNotOptimize(r2.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// The same through the strided record ("<name>I"): the arguments two
// apart, the results contiguous.
template <typename T>
void two_result_strided_slot(benchmark::State &state, const std::string &name, int slot,
                             double lo, double hi) {
  const size_t n = (size_t)state.range(0);
  const cvn_xel_table_entry *rec = record(name + "I");
  if (!rec) {
    state.SkipWithError(("no table " + name + "I").c_str());
    return;
  }
  auto kernel = reinterpret_cast<void (*)(int, const T *, int, T *, int, T *, int)>(rec->ttab[slot]);
  auto a = lined_inputs<T>(2 * n, lo, hi);
  Lined<T> r1(n), r2(n);
  for (auto _ : state) {
    kernel((int)n, a.data(), 2, r1.data(), 1, r2.data(), 1);
    benchmark::DoNotOptimize(r1.data());
    benchmark::DoNotOptimize(r2.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

// A peer of W elements per call taking the inputs a[i..] (and b[i..]) and
// writing r[i..] (and s[i..]): step(i, a, b, r, s).
template <typename T, int W, typename Step>
void peer_loop(benchmark::State &state, const double (&lo)[2], const double (&hi)[2], Step step) {
  const size_t n = (size_t)state.range(0) / W * W;
  auto a = lined_inputs<T>(n, lo[0], hi[0]), b = lined_inputs<T>(n, lo[1], hi[1], 43);
  Lined<T> r(n), s(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; i += W) step(i, a.data(), b.data(), r.data(), s.data());
    benchmark::DoNotOptimize(r.data());
    benchmark::DoNotOptimize(s.data());
    benchmark::ClobberMemory();
  }
  per_element(state, n);
}

inline void sizes(benchmark::internal::Benchmark *b) { b->Arg(1000)->Arg(1000000); }

// The thread settings of the statistics benchmarks, the last part of their
// names (so that tools/bench_table sets them side by side): the host on one
// thread or on all, and each of these with OpenBLAS held at one thread for
// the whole process, as OPENBLAS_NUM_THREADS=1 would hold it, to show what
// the BLAS's own threads cost.
struct ThreadSetting {
  const char *name;
  bool allThreads;
  bool oneBlasThread;
};
inline constexpr ThreadSetting kThreadSettings[] = {{"1_thread", false, false},
                                                   {"all_threads", true, false},
                                                   {"1_thread_blas_1", false, true},
                                                   {"all_threads_blas_1", true, true}};

// A thread setting in force for the life of the object.
class UnderThreadSetting {
 public:
  explicit UnderThreadSetting(const ThreadSetting &setting) {
    cvn_core_set_max_threads(setting.allThreads ? 0 : 1);
    if (setting.oneBlasThread) {
      blasThreads_ = openblas_get_num_threads();
      openblas_set_num_threads(1);
    }
  }
  ~UnderThreadSetting() {
    cvn_core_set_max_threads(0);
    if (blasThreads_) openblas_set_num_threads(blasThreads_);
  }
  UnderThreadSetting(const UnderThreadSetting &) = delete;
  UnderThreadSetting &operator=(const UnderThreadSetting &) = delete;

 private:
  int blasThreads_ = 0;
};

// The last part of the name of a benchmark run on a fixed number of
// threads: "1_thread", "8_threads".
inline std::string threads_name(int threads) {
  return std::to_string(threads) + (threads == 1 ? "_thread" : "_threads");
}

// "<label>/<n>" for a peer that processes W elements per call, on inputs
// uniform in [lo, hi].
template <typename T, typename V, int W, V (*F)(V)>
void register_unary_peer(const char *label, double lo, double hi) {
  benchmark::RegisterBenchmark(label, [lo, hi](benchmark::State &s) {
    unary_peer<T, V, W, F>(s, lo, hi);
  })->Apply(sizes);
}

// A function of two arguments or of two results, its inputs uniform in
// [lo, hi] (the second unused for two results).
struct PairFunction {
  const char *name;
  bool is_double;
  double lo[2], hi[2];
};

// "xel/<name>/<LA|HA|EP>/<n>" for every slot of a two-argument record
// (two_arguments) or a two-result one.
inline void register_pair_slots(const PairFunction &f, bool two_arguments) {
  static const char *const slots[3] = {"LA", "HA", "EP"};
  for (int slot = 0; slot < 3; ++slot)
    benchmark::RegisterBenchmark((std::string("xel/") + f.name + "/" + slots[slot]).c_str(),
                                 [f, slot, two_arguments](benchmark::State &s) {
                                   if (two_arguments && f.is_double)
                                     binary_slot<double>(s, f.name, slot, f.lo, f.hi);
                                   else if (two_arguments)
                                     binary_slot<float>(s, f.name, slot, f.lo, f.hi);
                                   else if (f.is_double)
                                     two_result_slot<double>(s, f.name, slot, f.lo[0], f.hi[0]);
                                   else
                                     two_result_slot<float>(s, f.name, slot, f.lo[0], f.hi[0]);
                                 })
        ->Apply(sizes);
}

// "xel/<name>I/<LA|HA|EP>/<n>" for every slot of a two-result record's
// strided twin.
inline void register_pair_strided_slots(const PairFunction &f) {
  static const char *const slots[3] = {"LA", "HA", "EP"};
  for (int slot = 0; slot < 3; ++slot)
    benchmark::RegisterBenchmark((std::string("xel/") + f.name + "I/" + slots[slot]).c_str(),
                                 [f, slot](benchmark::State &s) {
                                   if (f.is_double)
                                     two_result_strided_slot<double>(s, f.name, slot, f.lo[0], f.hi[0]);
                                   else
                                     two_result_strided_slot<float>(s, f.name, slot, f.lo[0], f.hi[0]);
                                 })
        ->Apply(strided_sizes);
}

// A peer of W elements a step on the inputs of f.
template <typename T, int W, typename Step>
void register_peer(const char *label, const PairFunction &f, Step step) {
  benchmark::RegisterBenchmark(label, [f, step](benchmark::State &s) {
    peer_loop<T, W>(s, f.lo, f.hi, step);
  })->Apply(sizes);
}

#if CVN_XEL_AVX2
// Lanes of addresses for the libmvec sincos variants, which take the
// addresses of their results as vectors of pointers: base + first + l.
template <typename T>
__m256i addresses(T *base, int first) {
  return _mm256_setr_epi64x((int64_t)(base + first), (int64_t)(base + first + 1),
                            (int64_t)(base + first + 2), (int64_t)(base + first + 3));
}
#endif

#if CVN_XEL_AVX2
// Steps of peer_loop for AVX2 peers: r = F(a, b) of eight floats or four
// doubles, and (r, s) = F(a) returned as a pair {x, y}.
template <typename T>
auto load(const T *p) {
  if constexpr (sizeof(T) == 4)
    return _mm256_loadu_ps(p);
  else
    return _mm256_loadu_pd(p);
}
inline void store(float *p, __m256 v) { _mm256_storeu_ps(p, v); }
inline void store(double *p, __m256d v) { _mm256_storeu_pd(p, v); }
template <auto F, typename T>
void binary_step(size_t i, const T *a, const T *b, T *r, T *) {
  store(r + i, F(load(a + i), load(b + i)));
}
template <auto F, typename T>
void pair_step(size_t i, const T *a, const T *, T *r, T *s) {
  const auto v = F(load(a + i));
  store(r + i, v.x);
  store(s + i, v.y);
}
#endif

}  // namespace cvn::bench
