// What the call-building fuzz targets share: a case is made from a list of
// choices (64-bit words, each read modulo the number of options it picks
// from), so a case is a short line of numbers that can be kept, mutated and
// replayed.  The loop
//   - replays every seed of the target's corpus (fuzz/corpus/<target>/, one
//     case a file: '#' comments and whitespace-separated numbers), then
//   - makes new cases from fresh random choices or by mutating a kept case
//     (words replaced, nudged, copied from another case, dropped or cut);
//     a case that reaches a feature no earlier case reached (a routine and
//     status pair, say) is kept for mutation, and with --save DIR written
//     there as a new seed.
// A watchdog bounds the time of every call: one that spends more than the
// limit of processor time on the calling thread, or six times the limit on
// the clock (a wait on the host's threads), is reported with its case as a
// finding; a loaded machine stretches the clock, not the processor time.
//
//   fuzz_<target>_<build> [seconds [seed]] [--corpus DIR] [--save DIR] [--call-limit SECONDS] [--trace]
//
// --trace prints every case before each of its calls, for a run under a
// memory checker that reports a fault without ending the process.
#pragma once

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#include <vector>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/common_interface_defs.h>
#endif

#include "fuzz_run.h"

// The choices of one case: read from the script while it lasts, then from
// the random source; every word read is recorded, so the record replays the
// case exactly.
class Choices {
 public:
  Choices(std::vector<uint64_t> script, uint64_t seed) : script_(std::move(script)), rng_(seed) {}

  uint64_t word() {
    const uint64_t w = at_ < script_.size() ? script_[at_] : rng_();
    ++at_;
    record_.push_back(w);
    return w;
  }
  // One of n options (n > 0).
  uint64_t below(uint64_t n) { return word() % n; }
  int64_t range(int64_t lo, int64_t hi) { return lo + (int64_t)below((uint64_t)(hi - lo + 1)); }
  bool chance(uint64_t one_in) { return below(one_in) == 0; }
  int64_t pick(std::initializer_list<int64_t> options) { return options.begin()[below(options.size())]; }
  double pick_real(std::initializer_list<double> options) { return options.begin()[below(options.size())]; }
  uint64_t pick_bits(std::initializer_list<uint64_t> options) { return options.begin()[below(options.size())]; }
  template <class T, size_t N>
  const T &pick_of(const T (&options)[N]) {
    return options[below(N)];
  }
  // A uniform real in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * (double)(word() >> 11) * 0x1p-53; }

  const std::vector<uint64_t> &record() const { return record_; }

 private:
  std::vector<uint64_t> script_;
  size_t at_ = 0;
  std::mt19937_64 rng_;
  std::vector<uint64_t> record_;
};

// A real from a mix of ordinary, zero, negative, tiny, huge, infinite and
// NaN values (and their float neighbours).
inline double mixed_real(Choices &c) {
  static const double special[] = {0.0,     -0.0,     1.0,     -1.0,    0.5,     2.0,    1e-300, -1e-300,
                                   4.9e-324, 1e-38,   1.2e-38, 3.4e38,  1e38,    1e300,  1.7e308, -1.7e308,
                                   INFINITY, -INFINITY, NAN,   -NAN,    1e-7,    1e7,    0.999999, 1.000001};
  switch (c.below(6)) {
    case 0: return special[c.below(sizeof special / sizeof *special)];
    case 1: return std::ldexp(c.uniform(1, 2), (int)c.range(-1074, 1023)) * (c.chance(2) ? 1 : -1);
    case 2: return (double)c.range(-5, 40);
    default: return c.uniform(-10, 10);
  }
}

// The target's run: command line, corpus, kept cases, the watchdog and the
// report of a finding.
class FuzzLoop {
 public:
  FuzzLoop(const char *name, int argc, char **argv, uint64_t default_seed) : name_(name) {
    std::vector<char *> plain{argv[0]};
    std::string corpus = CVN_FUZZ_CORPUS;
    for (int i = 1; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--corpus") && i + 1 < argc) corpus = argv[++i];
      else if (!std::strcmp(argv[i], "--save") && i + 1 < argc) save_ = argv[++i];
      else if (!std::strcmp(argv[i], "--call-limit") && i + 1 < argc) limit_ = std::atof(argv[++i]);
      else if (!std::strcmp(argv[i], "--trace")) trace_ = true;
      else plain.push_back(argv[i]);
    }
    const FuzzRun run = fuzz_run((int)plain.size(), plain.data(), default_seed);
    seconds_ = run.seconds;
    seed_ = run.seed;
    rng_.seed(seed_);
    load(corpus);
    running_ = this;
    // A crash, or a sanitizer's report, still names the case in hand.
#ifdef __SANITIZE_ADDRESS__
    __sanitizer_set_death_callback([] { running_->report_case(); });
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
      std::signal(sig, [](int sig) {
        std::fprintf(stderr, "fuzz_%s_%s: signal %d\n", running_->name_, CVN_FUZZ_BUILD, sig);
        running_->report_case();
        std::signal(sig, SIG_DFL);
        std::raise(sig);
      });
#endif
    pthread_getcpuclockid(pthread_self(), &caller_clock_);
    watchdog_ = std::thread([this] { watch(); });
  }
  ~FuzzLoop() {
    stop_ = true;
    watchdog_.join();
  }
  FuzzLoop(const FuzzLoop &) = delete;
  FuzzLoop &operator=(const FuzzLoop &) = delete;

  // Runs `one` on case after case until the time is up: the seeds first
  // (all of them, however long that takes), then new ones.  `one` returns
  // the feature the case reached ("" for none).
  long run(const std::function<std::string(Choices &)> &one) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds_);
    long cases = 0;
    for (; cases < (long)seeds_.size() || std::chrono::steady_clock::now() < end; ++cases) {
      std::vector<uint64_t> script;
      if (cases < (long)seeds_.size()) script = seeds_[cases];
      else if (!kept_.empty() && rng_() % 4 != 0) script = mutate(kept_[rng_() % kept_.size()]);
      Choices c(std::move(script), rng_());
      current_ = &c;
      const std::string feature = one(c);
      current_ = nullptr;
      if (!feature.empty() && features_.insert(feature).second) {
        kept_.push_back(c.record());
        if (!save_.empty()) write_seed(feature, c.record());
      }
    }
    return cases;
  }

  // The watchdog's bound on the call that starts now; `what` names it.
  void call_starts(const char *what) {
    if (trace_) std::fprintf(stderr, "call %s\n", what), report_case();
    std::lock_guard<std::mutex> hold(call_lock_);
    call_ = what;
    started_ = std::chrono::steady_clock::now();
    started_cpu_ = caller_seconds();
    timing_ = true;
  }
  void call_ends() { timing_ = false; }

  // Reports a finding with the case in hand and ends the process.
  [[noreturn]] void fail(const std::string &what, const std::string &details) {
    static std::mutex once;  // callbacks may fail on several threads at once
    once.lock();
    std::fprintf(stderr, "fuzz_%s_%s: %s\n", name_, CVN_FUZZ_BUILD, what.c_str());
    describe = details;
    report_case();
    _exit(1);
  }

  // The case in hand and how to replay it.
  void report_case() {
    std::fprintf(stderr, "%s\n  (seed %" PRIu64 ") choices:", describe.c_str(), seed_);
    if (current_)
      for (uint64_t w : current_->record()) std::fprintf(stderr, " %" PRIu64, w);
    std::fprintf(stderr, "\n  (put the choices in a file of fuzz/corpus/%s/ to replay the case)\n", name_);
    std::fflush(stderr);
  }

  size_t seeds() const { return seeds_.size(); }
  size_t features() const { return features_.size(); }
  uint64_t seed() const { return seed_; }

  // What the case in hand is, for the report of a hang.
  std::string describe;

 private:
  void load(const std::string &dir) {
    std::error_code error;
    if (!std::filesystem::is_directory(dir, error)) return;
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto &file : files) {
      std::ifstream in(file);
      std::vector<uint64_t> script;
      std::string line;
      while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string w;
        while (words >> w) script.push_back(std::strtoull(w.c_str(), nullptr, 0));
      }
      seeds_.push_back(script);
    }
  }

  std::vector<uint64_t> mutate(std::vector<uint64_t> s) {
    const int edits = 1 + (int)(rng_() % 4);
    for (int e = 0; e < edits && !s.empty(); ++e) {
      const size_t at = rng_() % s.size();
      switch (rng_() % 6) {
        case 0: s[at] = rng_(); break;
        case 1: s[at] += (uint64_t)(int64_t)(rng_() % 5) - 2; break;
        case 2: s[at] = rng_() % 8; break;
        case 3: {
          const auto &other = kept_[rng_() % kept_.size()];
          if (!other.empty()) s[at] = other[rng_() % other.size()];
          break;
        }
        case 4: s.erase(s.begin() + (long)at); break;
        default: s.resize(at); break;  // the rest from fresh choices
      }
    }
    return s;
  }

  void write_seed(const std::string &feature, const std::vector<uint64_t> &record) {
    std::string file;
    for (char ch : feature) file += std::isalnum((unsigned char)ch) ? ch : '-';
    std::ofstream out(std::filesystem::path(save_) / (file + ".txt"));
    out << "# " << feature << "\n";
    for (size_t i = 0; i < record.size(); ++i) out << record[i] << (i % 8 == 7 || i + 1 == record.size() ? "\n" : " ");
  }

  void watch() {
    while (!stop_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (!timing_) continue;
      std::lock_guard<std::mutex> hold(call_lock_);
      const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
      const double cpu = caller_seconds() - started_cpu_;
      if (timing_ && (cpu > limit_ || ran > 6 * limit_))
        fail(std::string("a call ran past its time (") + std::to_string(cpu) + " s of processor time, " +
                 std::to_string(ran) + " s on the clock): " + call_,
             describe);
    }
  }

  double caller_seconds() const {
    timespec t{};
    clock_gettime(caller_clock_, &t);
    return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
  }

  static inline FuzzLoop *running_ = nullptr;
  const char *name_;
  double seconds_ = 20, limit_ = 10;
  uint64_t seed_ = 0;
  std::string save_;
  bool trace_ = false;
  std::mt19937_64 rng_;
  std::vector<std::vector<uint64_t>> seeds_, kept_;
  std::set<std::string> features_;
  Choices *current_ = nullptr;
  std::thread watchdog_;
  std::atomic<bool> stop_{false}, timing_{false};
  std::mutex call_lock_;
  const char *call_ = "";
  std::chrono::steady_clock::time_point started_;
  double started_cpu_ = 0;
  clockid_t caller_clock_{};
};

// Times one call under the loop's watchdog.
template <class F>
auto timed(FuzzLoop &loop, const char *what, F &&call) {
  loop.call_starts(what);
  auto result = call();
  loop.call_ends();
  return result;
}
