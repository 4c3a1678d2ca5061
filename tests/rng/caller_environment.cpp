// Every distribution and every generator's float and double routine under
// the caller environments a program can set: the four rounding modes,
// flush-to-zero and denormals-are-zero, the three x87 precisions, the
// exception flags of both units raised before the call, and the exceptions
// unmasked.  Each call gives the bits and status it gives under the default
// environment, and the caller's environment comes back exactly as it was
// (docs/rng.md, "The caller's floating-point environment"): control words,
// flags, MXCSR whole, the x87 stack.  The sweep runs on one thread, and then
// split over two threads at once, each in environments of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cvn_rng.h"
#include "cvn_xel.h"
#include "rng_support.h"
#include "routine_rows.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

constexpr int kN = 37;  // a vector block of 16, one of 4 and a tail, in every build

struct Caller {
  FpWhole env;
  std::string name;
};

// Both units round alike, flush as asked and hold their precision; flags
// are raised in both or in neither.  The x87 exceptions are unmasked only
// where no x87 flag is raised (a raised flag under an unmasked exception
// traps at the caller's next x87 instruction), MXCSR's in both cases.
std::vector<Caller> callers() {
  const char *rounding[] = {"nearest", "downward", "upward", "toward zero"};
  const std::pair<uint32_t, const char *> flushing[] = {
      {0, ""}, {0x8000, ", FTZ"}, {0x40, ", DAZ"}, {0x8040, ", FTZ and DAZ"}};
  const std::pair<uint16_t, const char *> precision[] = {{0x300, "64"}, {0x200, "53"}, {0x000, "24"}};
  std::vector<Caller> out;
  for (int rc = 0; rc < 4; ++rc)
    for (const auto &[flush, flush_name] : flushing)
      for (const auto &[pc, pc_name] : precision)
        for (bool flags : {false, true})
          for (bool traps : {false, true}) {
            FpWhole e{};
            e.x87_control = uint16_t(0x40 | pc | rc << 10 | (traps && !flags ? 0 : 0x3F));
            e.x87_status = flags ? 0x3F : 0;
            e.mxcsr = (traps ? 0 : 0x1F80) | uint32_t(rc) << 13 | flush | (flags ? 0x3F : 0);
            out.push_back({e, std::string(rounding[rc]) + flush_name + ", x87 precision " + pc_name +
                                  (flags ? ", flags raised" : "") + (traps ? ", exceptions unmasked" : "")});
          }
  return out;
}

constexpr FpWhole kDefault{0x037F, 0, 0xFFFF, 0x1F80};

// A fresh stream: a generator seeded with one word and skipped ahead, or an
// abstract stream of doubles or floats on [0, 1) whose callback writes
// j/16 at place j of its buffer.
struct Source {
  int id = QST_BRNG_MT19937;
  unsigned seed = 7;
  unsigned long long skip = 0;
};

template <class T>
int sixteenths(QstStreamState *, int *size, T *buffer, int *, int *nmax, int *idx) {
  for (int j = 0; j < *nmax; ++j) buffer[(*idx + j) % *size] = T((*idx + j) % 16) / 16;
  return *nmax;
}

struct Stream {
  QstStreamState *s = nullptr;
  double doubles[8] = {};
  float floats[8] = {};
  explicit Stream(const Source &from) {
    const int status = from.id == QST_BRNG_DABSTRACT
                           ? __qstdNewAbstractStream(&s, 8, doubles, 0.0, 1.0, sixteenths<double>)
                       : from.id == QST_BRNG_SABSTRACT
                           ? __qstsNewAbstractStream(&s, 8, floats, 0.0f, 1.0f, sixteenths<float>)
                           : __qstNewStreamEx(&s, from.id, 1, &from.seed);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(from.skip ? __qstSkipAheadStream(s, from.skip) : 0, 0);
  }
  ~Stream() { __qstDeleteStream(&s); }
  Stream(const Stream &) = delete;
  Stream &operator=(const Stream &) = delete;
};

// One routine with its arguments: the bytes it writes for kN values, and
// whether they repeat from a fresh stream (not TRNG's).
struct Call {
  std::string what;
  Source from;
  size_t bytes;
  std::function<int(QstStreamState *, void *)> run;
  bool repeats = true;
};

std::string interval(double a, double b) {
  char s[64];
  std::snprintf(s, sizeof s, "[%g, %g)", a, b);
  return s;
}

std::vector<Call> calls() {
  std::vector<Call> out;
  // The distributions, every row of the routine table.
  for (const Row &row : rows())
    for (size_t k = 0; k < row.draws.size(); ++k) {
      const Draw &d = row.draws[k];
      const size_t bytes = d.bytes ? d.bytes : sizeof(unsigned);  // MT19937's word
      out.push_back({row.routine + " " + row.method + " #" + std::to_string(k), {}, bytes * kN,
                     [d](QstStreamState *s, void *r) { return d.call(linked_build(), s, 0, kN, r); }});
    }
  // The issue's cases: tiny and wide intervals of the uniforms, the Cauchy
  // variate whose tangent a directed rounding moved, and a large
  // hypergeometric population.
  out.push_back({"_qstdRngUniform on [1e-300, 2e-300)", {}, 8 * kN, [](QstStreamState *s, void *r) {
                   return _qstdRngUniform(0, s, kN, static_cast<double *>(r), 1e-300, 2e-300);
                 }});
  out.push_back({"_qstsRngUniform on [0, 1e-30)", {}, 4 * kN, [](QstStreamState *s, void *r) {
                   return _qstsRngUniform(0, s, kN, static_cast<float *>(r), 0.0f, 1e-30f);
                 }});
  out.push_back({"_qstdRngUniform accurate on [-1e308, 1e308)", {}, 8 * kN, [](QstStreamState *s, void *r) {
                   return _qstdRngUniform(QST_METHOD_ACCURATE, s, kN, static_cast<double *>(r), -1e308, 1e308);
                 }});
  out.push_back({"_qstdRngCauchy", {QST_BRNG_MT19937, 60627, 18444}, 8 * kN, [](QstStreamState *s, void *r) {
                   return _qstdRngCauchy(0, s, kN, static_cast<double *>(r), 0, 1);
                 }});
  out.push_back({"_qstiRngHypergeometric (10^6, 5 10^5, 4 10^5)", {}, 4 * kN, [](QstStreamState *s, void *r) {
                   return _qstiRngHypergeometric(0, s, kN, static_cast<int *>(r), 1000000, 500000, 400000);
                 }});
  // The generators' own float and double routines, through their rows.
  std::vector<std::pair<const char *, int>> generators = {
      {"MCG31M1", QST_BRNG_MCG31M1},   {"R250", QST_BRNG_R250},           {"MRG32K3A", QST_BRNG_MRG32K3A},
      {"MCG59", QST_BRNG_MCG59},       {"WH", QST_BRNG_WH + 5},           {"Sobol", QST_BRNG_SOBOL},
      {"Niederreiter", QST_BRNG_NIEDERR}, {"MT19937", QST_BRNG_MT19937}, {"MT2203", QST_BRNG_MT2203 + 3},
      {"SFMT19937", QST_BRNG_SFMT19937}, {"PHILOX4X32X10", QST_BRNG_PHILOX4X32X10},
      {"double abstract", QST_BRNG_DABSTRACT}, {"float abstract", QST_BRNG_SABSTRACT}};
  if (__qstCPUisAES()) generators.push_back({"ARS5", QST_BRNG_ARS5});
  if (__qstCPUisRDRAND()) generators.push_back({"TRNG", QST_BRNG_TRNG});
  for (const auto &[name, id] : generators) {
    const QstBrngProperties p = row_of(id);
    const bool repeats = id != QST_BRNG_TRNG;
    if (id != QST_BRNG_SABSTRACT)
      for (auto [a, b] : {std::pair{-3.0, 0.7}, std::pair{1e-300, 2e-300}})
        out.push_back({std::string(name) + " doubles on " + interval(a, b), {id}, 8 * kN,
                       [p, a, b](QstStreamState *s, void *r) { return p.dBRng(s, kN, static_cast<double *>(r), a, b); },
                       repeats});
    if (id != QST_BRNG_DABSTRACT)
      for (auto [a, b] : {std::pair{-3.0f, 0.7f}, std::pair{0.0f, 1e-30f}})
        out.push_back({std::string(name) + " floats on " + interval(a, b), {id}, 4 * kN,
                       [p, a, b](QstStreamState *s, void *r) { return p.sBRng(s, kN, static_cast<float *>(r), a, b); },
                       repeats});
  }
  return out;
}

struct Outcome {
  int status;
  std::vector<unsigned char> bytes;
  FpWhole before, after;
};

// The call from a fresh stream under the caller's environment; the stream
// is made and the outcome kept under the default one.
Outcome run(const Call &c, const FpWhole &caller) {
  Stream stream(c.from);
  Outcome o{0, std::vector<unsigned char>(c.bytes, 0xA5), {}, {}};
  load_whole(caller);
  o.before = read_whole();
  o.status = c.run(stream.s, o.bytes.data());
  o.after = read_whole();
  load_whole(kDefault);
  return o;
}

// The calls under the callers given, against the outcomes of the default
// environment: for each call, a line for the first caller under which its
// bits or status differ and one for the first whose environment it did not
// give back.
std::vector<std::string> sweep(const std::vector<Call> &all, const std::vector<Outcome> &expected,
                               const std::vector<Caller> &env) {
  std::vector<std::string> failures;
  char line[512];
  for (size_t k = 0; k < all.size(); ++k) {
    bool bits_told = false, env_told = false;
    for (const Caller &caller : env) {
      const Outcome o = run(all[k], caller.env);
      if (!bits_told && all[k].repeats && (o.status != expected[k].status || o.bytes != expected[k].bytes)) {
        bits_told = true;
        size_t at = 0;
        while (at < o.bytes.size() && o.bytes[at] == expected[k].bytes[at]) ++at;
        std::snprintf(line, sizeof line, "%s under %s: status %d against %d, bytes differ from byte %zu",
                      all[k].what.c_str(), caller.name.c_str(), o.status, expected[k].status, at);
        failures.push_back(line);
      }
      if (!env_told && !(o.after == o.before)) {
        env_told = true;
        std::snprintf(line, sizeof line,
                      "%s under %s: environment x87 %04x/%04x/%04x MXCSR %08x before, %04x/%04x/%04x %08x after",
                      all[k].what.c_str(), caller.name.c_str(), o.before.x87_control, o.before.x87_status,
                      o.before.x87_tags, o.before.mxcsr, o.after.x87_control, o.after.x87_status,
                      o.after.x87_tags, o.after.mxcsr);
        failures.push_back(line);
      }
    }
  }
  return failures;
}

TEST(CallerEnvironment, SameBitsAndTheCallersEnvironmentBack) {
  const std::vector<Call> all = calls();
  std::vector<Outcome> expected;
  for (const Call &c : all) {
    expected.push_back(run(c, kDefault));
    EXPECT_EQ(expected.back().status, 0) << c.what;
  }
  const std::vector<Caller> env = callers();
  for (const std::string &f : sweep(all, expected, env)) ADD_FAILURE() << "one thread: " << f;

  // Two threads at once, each through half the callers.
  std::vector<Caller> halves[2];
  for (size_t i = 0; i < env.size(); ++i) halves[i % 2].push_back(env[i]);
  std::vector<std::string> found[2];
  std::thread other([&] {
    load_whole(kDefault);
    found[1] = sweep(all, expected, halves[1]);
  });
  found[0] = sweep(all, expected, halves[0]);
  other.join();
  for (const auto &f : found)
    for (const std::string &line : f) ADD_FAILURE() << "two threads: " << line;
}

// The one flag a call leaves raised: the x87 flag of a kernel's failing
// element, reported through the caller's error mode where that mode asks
// for exceptions (the lognormal runs under the caller's mode): an exponential
// beyond the double range raises overflow, and MXCSR comes back whole.
TEST(CallerEnvironment, ErrorModeExceptionsStayRaised) {
  const uint32_t mode = _xelGetMode();
  for (const uint32_t errors : {uint32_t(XEL_ERRMODE_EXCEPT), uint32_t(XEL_ERRMODE_ERRNO)}) {
    _xelSetMode(errors);
    Stream stream(Source{});
    double r[kN];
    load_whole(kDefault);
    const FpWhole before = read_whole();
    EXPECT_EQ(_qstdRngLognormal(0, stream.s, kN, r, 709, 5, 0, 1), 0);
    const FpWhole after = read_whole();
    load_whole(kDefault);
    EXPECT_EQ(after.mxcsr, before.mxcsr);
    EXPECT_EQ(after.x87_control, before.x87_control);
    EXPECT_EQ(after.x87_status, errors == XEL_ERRMODE_EXCEPT ? 0x08 : 0) << std::hex << errors;
    _xelSetMode(mode);
  }
  EXPECT_EQ(_xelGetMode(), mode);
}

}  // namespace
}  // namespace cvn::test
