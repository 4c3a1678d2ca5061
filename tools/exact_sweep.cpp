// Exact vector functions (tests/accuracy_data/rounding.cpp) against their C
// references, bit for bit and flag for flag, in every environment of
// support/exact.h, as a markdown table.
//
//   exact_sweep_<build> [--only=sCeil,dRound] [--float-step=N] [--double-samples=N]
//
// Single precision: every float (--float-step=N takes every N-th).  Double
// precision: N arguments (default 2^26) spread evenly over all bit patterns,
// as many again over the magnitudes from 1/8 to 2^54 where the rounding
// happens, and the integers and half-integers next to random points of that
// range.  Each distinct kernel of a record is checked once.  The unit-stride
// kernels get all arguments in the environments where their results may
// depend on the caller's (support/exact.h) and in the two of the mode word;
// the other environments, and the strided kernels, every 64th.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/exact.h"
#include "support/sweep_options.h"

namespace {

using namespace cvn::test;

constexpr uint64_t kChunk = 1 << 16;

// The pattern of x in the element type (a float NaN keeps its payload
// through the double).
unsigned long long bits(double x, Elem e) {
  if (e == Elem::f64) return std::bit_cast<uint64_t>(x);
  return std::bit_cast<uint32_t>((float)x);
}
constexpr int kSingleEvery = 61;

// Argument k of the double sweep (k < 3 * samples).
double double_arg(uint64_t k, uint64_t samples) {
  const uint64_t part = k / samples, j = k % samples;
  if (part == 0) return std::bit_cast<double>(j * (~uint64_t(0) / samples));
  if (part == 1) {
    const uint64_t lo = std::bit_cast<uint64_t>(0.125), hi = std::bit_cast<uint64_t>(0x1p54);
    const double x = std::bit_cast<double>(lo + (hi - lo) / samples * j);
    return (j & 1) ? -x : x;
  }
  std::mt19937_64 rng(j);
  const double x = std::ldexp((double)(rng() >> 11), -(int)(rng() % 54));  // up to 2^53
  const double base = std::floor(x);
  const double pick[4] = {base, base + 0.5, std::nextafter(base + 0.5, 0.0),
                          std::nextafter(base, 1e300)};
  const double y = pick[rng() % 4];
  return (rng() & 1) ? -y : y;
}

// The slots that hold the kernel of slot `slot`: "LA HA EP", "EP" ...
std::string slots_of(const cvn_xel_table_entry *rec, int slot) {
  static const char *const names[3] = {"LA", "HA", "EP"};
  std::string s;
  for (int i = 0; i < 3; ++i)
    if (rec->ttab[i] == rec->ttab[slot]) s += (s.empty() ? "" : " ") + std::string(names[i]);
  return s;
}

ExactStats sweep(const ExactFunction &f, int slot, bool strided, const Environment &env,
                 const SweepOptions &o) {
  const bool single = f.elem == Elem::f32;
  const bool everything =
      !strided && ((env.rounding == 0 && !env.caller_flush) || depends_on_caller(f, strided, env));
  const uint64_t thin = everything ? 1 : 64;
  const uint64_t step = o.float_step * thin,
                 samples = std::max<uint64_t>(1, o.double_samples / thin);
  const uint64_t count = single ? ((uint64_t(1) << 32) + step - 1) / step : 3 * samples;
  const uint64_t chunks = (count + kChunk - 1) / kChunk;
  std::atomic<uint64_t> next{0};
  std::mutex merge;
  ExactStats total;
  auto work = [&] {
    ExactStats local;
    std::vector<double> args;
    for (uint64_t c; (c = next.fetch_add(1)) < chunks;) {
      args.clear();
      for (uint64_t k = c * kChunk; k < std::min(count, (c + 1) * kChunk); ++k)
        args.push_back(single ? (double)std::bit_cast<float>((uint32_t)(k * step))
                              : double_arg(k, samples));
      if (c == 0) {
        const std::vector<double> specials = exact_specials(f.elem);
        args.insert(args.end(), specials.begin(), specials.end());
      }
      local.merge(check_exact(f, slot, strided, env, args, kSingleEvery));
    }
    std::lock_guard<std::mutex> lock(merge);
    total.merge(local);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < o.threads; ++t) pool.emplace_back(work);
  for (std::thread &t : pool) t.join();
  return total;
}

}  // namespace

int main(int argc, char **argv) {
  const SweepOptions o = parse_sweep_options(argc, argv, int64_t(1) << 26);
  std::printf("Kernel library version %d (%s build)\n\n", dll_cpu_version(), CVN_TOOL_BUILD);
  std::printf("| function | slots | form | environment | arguments | mismatches |\n");
  std::printf("|---|---|---|---|---|---|\n");
  uint64_t failures = 0;
  for (const ExactFunction &f : registered_exact()) {
    if (!o.wanted(f.name)) continue;
    for (bool strided : {false, true}) {
      const cvn_xel_table_entry *rec = record(f.name, strided);
      for (int slot = 0; slot < 3; ++slot) {
        if (std::find(rec->ttab, rec->ttab + slot, rec->ttab[slot]) != rec->ttab + slot) continue;
        for (const Environment &env : exact_environments()) {
          const ExactStats s = sweep(f, slot, strided, env, o);
          failures += s.mismatches;
          std::printf("| %s | %s | %s | %s | %llu | %llu |\n", f.name.c_str(),
                      slots_of(rec, slot).c_str(),
                      strided ? "strided" : "unit", env.describe().c_str(),
                      (unsigned long long)s.count, (unsigned long long)s.mismatches);
          for (const ExactMismatch &m : s.first)
            std::printf(
                "|   | %a (0x%llX) | gives 0x%llX, flags 0x%X | want 0x%llX, flags 0x%X | %s | |\n",
                m.arg, bits(m.arg, f.elem), bits(m.got, f.elem), m.got_flags, bits(m.want, f.elem),
                m.want_flags, m.flags_only ? "flags" : "value");
          std::fflush(stdout);
        }
      }
    }
  }
  std::printf("\n%s\n", failures ? "MISMATCHES FOUND" : "all equal");
  return failures ? 1 : 0;
}
