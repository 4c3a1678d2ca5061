// Shared pieces of the random-number tests: the exact congruential
// recurrences, a stream handle, a leak check, and the entry points of either
// build (the linked one, or the other one loaded by full path).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cvn_core.h"
#include "cvn_rng.h"
#include "support/host_hooks.h"

namespace cvn::test {

// ---------------------------------------------------------------------------
// The recurrences, in exact integer arithmetic.

struct McgModel {
  int id;
  unsigned __int128 modulus;  // 2^31 - 1 or 2^59
  uint64_t default_mult;
  int words_per_value;  // 32-bit words per integer output

  uint64_t mul(uint64_t a, uint64_t b) const { return uint64_t((unsigned __int128)a * b % modulus); }
  uint64_t pow(uint64_t base, unsigned long long e) const {
    uint64_t r = 1 % modulus;
    for (base %= modulus; e; e >>= 1, base = mul(base, base))
      if (e & 1) r = mul(r, base);
    return r;
  }
  // n values from x.
  std::vector<uint64_t> run(uint64_t x, uint64_t mult, size_t n) const {
    std::vector<uint64_t> v(n);
    for (auto &e : v) {
      e = x;
      x = mul(x, mult);
    }
    return v;
  }
  // Integer output words of values, as the generator writes them.
  std::vector<unsigned> words(const std::vector<uint64_t> &values) const {
    std::vector<unsigned> w;
    for (uint64_t v : values) {
      w.push_back(unsigned(v));
      if (words_per_value == 2) w.push_back(unsigned(v >> 32));
    }
    return w;
  }
};

inline const McgModel kMcg31m1{QST_BRNG_MCG31M1, 0x7fffffff, 1132489760, 1};
inline const McgModel kMcg59{QST_BRNG_MCG59, (unsigned __int128)1 << 59, 302875106592253ull, 2};

// MRG32K3A's triples one step back (oldest value first): the newest values
// are x1,2 = 1403580 x1,1 - 810728 x1,0 mod m1 and x2,2 = 527612 x2,2 -
// 1370589 x2,0 mod m2 of the triples before, solved for their oldest values.
template <class T>
void mrg32k3a_step_back(T *x1, T *x2) {
  using u128 = unsigned __int128;
  constexpr uint64_t m1 = 4294967087u, m2 = 4294944443u;
  const auto pow_mod = [](uint64_t b, uint64_t e, uint64_t m) {
    uint64_t r = 1;
    for (; e; e >>= 1, b = uint64_t(u128(b) * b % m))
      if (e & 1) r = uint64_t(u128(r) * b % m);
    return r;
  };
  static const uint64_t inv13 = pow_mod(810728, m1 - 2, m1), inv23 = pow_mod(1370589, m2 - 2, m2);
  const uint64_t w1 = uint64_t(u128((1403580 * u128(x1[0]) + m1 - x1[2]) % m1) * inv13 % m1);
  const uint64_t w2 = uint64_t(u128((527612 * u128(x2[1]) + m2 - x2[2]) % m2) * inv23 % m2);
  x1[2] = x1[1], x1[1] = x1[0], x1[0] = T(w1);
  x2[2] = x2[1], x2[1] = x2[0], x2[0] = T(w2);
}

// A build's mapping of one value onto [a, b), written out operation by
// operation: the AVX2 build fuses (avx2 true), the compatible build rounds
// twice.
inline double mapped_double(const McgModel &g, uint64_t x, double a, double b, bool avx2 = CVN_XEL_AVX2) {
  const double scale = g.id == QST_BRNG_MCG31M1 ? 0x1.00000002p-31 : 0x1p-59;
  const double d = (b - a) * scale;
  const double xd = double(x);
  if (avx2) return std::fma(xd, d, a);
  const double product = xd * d;
  return product + a;
}

inline float mapped_float(const McgModel &g, uint64_t x, float a, float b, bool avx2 = CVN_XEL_AVX2) {
  if (g.id == QST_BRNG_MCG31M1) {
    if (avx2) return std::fma(float(x), (b - a) * 0x1p-31f, a);
    const double d = (double(b) - double(a)) * 0x1.00000002p-31;
    const double product = double(x) * d;
    return float(product + double(a));
  }
  if (avx2) return std::fma(float(double(x)), (b - a) * 0x1p-59f, a);
  const float d = float((double(b) - double(a)) * 0x1p-59);
  const float product = float(x) * d;
  return product + a;
}

// ---------------------------------------------------------------------------
// Streams and leaks.

struct StreamDeleter {
  void operator()(QstStreamState *s) const {
    if (s) __qstDeleteStream(&s);
  }
};
using StreamPtr = std::unique_ptr<QstStreamState, StreamDeleter>;

inline StreamPtr new_stream(int id, std::vector<unsigned> seeds = {}) {
  QstStreamState *s = nullptr;
  EXPECT_EQ(__qstNewStreamEx(&s, id, int(seeds.size()), seeds.data()), 0);
  return StreamPtr(s);
}

template <class T>
T state_field(const QstStreamState *s, int offset) {
  T v;
  std::memcpy(&v, reinterpret_cast<const unsigned char *>(s) + QST_STREAM_HEADER_BYTES + offset, sizeof v);
  return v;
}

template <class T>
void set_state_field(QstStreamState *s, int offset, T v) {
  std::memcpy(reinterpret_cast<unsigned char *>(s) + QST_STREAM_HEADER_BYTES + offset, &v, sizeof v);
}

// The whole record of a stream (header and state), to see that a call left
// it alone.
inline std::vector<unsigned char> record_bytes(const QstStreamState *s) {
  QstBrngProperties p;
  EXPECT_EQ(__qstGetBrngProperties(s->brng, &p), 0);
  const auto *b = reinterpret_cast<const unsigned char *>(s);
  return std::vector<unsigned char>(b, b + p.stateBytes);
}

// The row of a generator id.
inline QstBrngProperties row_of(int id) {
  QstBrngProperties p{};
  EXPECT_EQ(__qstGetBrngProperties(id, &p), 0);
  return p;
}

// The next n output words of a stream through its row (n x wordBytes / 4
// unsigned values), checking that nothing is written past them.
inline std::vector<unsigned> draw_words(QstStreamState *s, int n) {
  const QstBrngProperties p = row_of(s->brng);
  const size_t values = size_t(n > 0 ? n : 0) * size_t(p.wordBytes / 4);
  std::vector<unsigned> r(values + 1, 0xabababab);
  EXPECT_EQ(p.iBRng(s, n, r.data()), 0);
  EXPECT_EQ(r.back(), 0xababababu) << "written past the count";
  r.pop_back();
  return r;
}

// The methods a generator refuses answer with their codes (0 for one it
// offers is not checked here) and leave the stream as it was; so do method
// 4 and a request for a negative count of words.
inline void expect_refusals(QstStreamState *s, int leapfrog, int skip, int multiword) {
  const std::vector<unsigned char> before = record_bytes(s);
  const QstBrngProperties p = row_of(s->brng);
  const unsigned long long one = 1;
  if (leapfrog) {
    EXPECT_EQ(__qstLeapfrogStream(s, 0, 2), leapfrog);
  }
  if (skip) {
    EXPECT_EQ(__qstSkipAheadStream(s, 1), skip);
  }
  if (multiword) {
    EXPECT_EQ(__qstSkipAheadStreamEx(s, 1, &one), multiword);
  }
  EXPECT_EQ(p.initStream(4, s, 0, nullptr), QST_RC_BAD_METHOD_CODE);
  unsigned r = 0;
  EXPECT_EQ(p.iBRng(s, -3, &r), 0);
  EXPECT_EQ(record_bytes(s), before);
}

// The next values of an MCG stream, read from its state: (x, mult).
inline std::pair<uint64_t, uint64_t> mcg_state(const McgModel &g, const QstStreamState *s) {
  if (g.id == QST_BRNG_MCG31M1) return {state_field<uint32_t>(s, 0), state_field<uint32_t>(s, 4)};
  return {state_field<uint64_t>(s, 0), state_field<uint64_t>(s, 8)};
}

// Fails the test when host blocks allocated during its life are not all
// released again.
class NoLeaks : public testing::Test {
 protected:
  void SetUp() override { live_ = cvn_core_test_live_allocations(); }
  void TearDown() override { EXPECT_EQ(cvn_core_test_live_allocations(), live_) << "host blocks leaked"; }
  int64_t live_ = 0;
};

// ---------------------------------------------------------------------------
// The entry points of one build.

struct RngBuild {
  std::string name;
  decltype(&__qstNewStreamEx) new_stream;
  decltype(&__qstDeleteStream) delete_stream;
  decltype(&__qstGetStreamSize) stream_size;
  decltype(&__qstSaveStreamM) save_m;
  decltype(&__qstLoadStreamM) load_m;
  decltype(&__qstSaveStreamF) save_f;
  decltype(&__qstLoadStreamF) load_f;
  decltype(&__qstGetNumChunks) num_chunks;
  decltype(&__qstSearchChunk) search_chunk;
  decltype(&__qstAddChunk) add_chunk;
  decltype(&__qstGetBrngProperties) get_properties;
  decltype(&__qstiBRngMCG31M1) integers[2];  // MCG31M1, MCG59
  decltype(&__qstsBRngMCG31M1) floats[2];
  decltype(&__qstdBRngMCG31M1) doubles[2];

  void *handle = RTLD_DEFAULT;  // where symbol() looks

  static int index(const McgModel &g) { return g.id == QST_BRNG_MCG31M1 ? 0 : 1; }
  // Any other export of the build, as a pointer of type F (null if absent).
  template <class F>
  F symbol(const char *name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  bool has_powers_chunk() const { return name == "avx2"; }
};

inline const RngBuild &linked_build() {
  static const RngBuild b{CVN_TEST_BUILD,
                          __qstNewStreamEx,
                          __qstDeleteStream,
                          __qstGetStreamSize,
                          __qstSaveStreamM,
                          __qstLoadStreamM,
                          __qstSaveStreamF,
                          __qstLoadStreamF,
                          __qstGetNumChunks,
                          __qstSearchChunk,
                          __qstAddChunk,
                          __qstGetBrngProperties,
                          {__qstiBRngMCG31M1, __qstiBRngMCG59},
                          {__qstsBRngMCG31M1, __qstsBRngMCG59},
                          {__qstdBRngMCG31M1, __qstdBRngMCG59}};
  return b;
}

// The build this executable does not link, loaded beside it (its
// references bind to its own definitions); null when this processor cannot
// run it.
inline const RngBuild *other_build() {
  static const RngBuild *b = []() -> const RngBuild * {
    const std::string other = std::string(CVN_TEST_BUILD) == "avx2" ? "cmpt" : "avx2";
    if (other == "avx2" && !cvn_core_cpu_has_avx2_fma()) return nullptr;
    std::string path = CVN_LIB_DIR "/libcvn_xel_";
    path.append(other).append(".so");
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      ADD_FAILURE() << dlerror();
      return nullptr;
    }
    auto sym = [h](const char *name) {
      void *p = dlsym(h, name);
      if (!p) ADD_FAILURE() << "no " << name;
      return p;
    };
#define CVN_SYM(name) reinterpret_cast<decltype(&name)>(sym(#name))
    return new RngBuild{other,
                        CVN_SYM(__qstNewStreamEx),
                        CVN_SYM(__qstDeleteStream),
                        CVN_SYM(__qstGetStreamSize),
                        CVN_SYM(__qstSaveStreamM),
                        CVN_SYM(__qstLoadStreamM),
                        CVN_SYM(__qstSaveStreamF),
                        CVN_SYM(__qstLoadStreamF),
                        CVN_SYM(__qstGetNumChunks),
                        CVN_SYM(__qstSearchChunk),
                        CVN_SYM(__qstAddChunk),
                        CVN_SYM(__qstGetBrngProperties),
                        {CVN_SYM(__qstiBRngMCG31M1), CVN_SYM(__qstiBRngMCG59)},
                        {CVN_SYM(__qstsBRngMCG31M1), CVN_SYM(__qstsBRngMCG59)},
                        {CVN_SYM(__qstdBRngMCG31M1), CVN_SYM(__qstdBRngMCG59)},
                        h};
#undef CVN_SYM
  }();
  return b;
}

}  // namespace cvn::test
