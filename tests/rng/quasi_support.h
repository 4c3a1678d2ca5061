// Shared pieces of the quasi-random tests: seed words of every kind, stream
// fields, the model (tests/rng/quasi_model.py) and the routines of either
// build.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rng_support.h"
#include "support/scratch.h"

namespace cvn::test::quasi {

using Words = std::vector<int32_t>;

enum class Family { kSobol, kNiederr };
inline int id_of(Family f) { return f == Family::kSobol ? QST_BRNG_SOBOL : QST_BRNG_NIEDERR; }
inline const char *name_of(Family f) { return f == Family::kSobol ? "sobol" : "niederr"; }

// ---------------------------------------------------------------------------
// Seed words.

inline Words given(int32_t dims, int32_t kind) { return {dims, QST_QRNG_PARAMS_GIVEN, kind}; }
// Appends words: to a list kept (p << more;) or to a temporary.
inline Words &operator<<(Words &w, const Words &more) {
  w.insert(w.end(), more.begin(), more.end());
  return w;
}
inline Words operator<<(Words &&w, const Words &more) { return std::move(w << more); }

// Deterministic odd numbers and polynomials for given tables.
class Maker {
 public:
  explicit Maker(uint32_t seed) : rng_(seed) {}
  // A polynomial of degree 1 .. max_degree with constant term 1.
  int32_t polynomial(int max_degree) {
    const int s = int(rng_() % uint32_t(max_degree)) + 1;
    return int32_t((1u << s) | (rng_() & ((1u << s) - 1)) | 1u);
  }
  // m[i] odd and below 2^(i+1), i < count.
  Words initial_numbers(int count) {
    Words m;
    for (int i = 0; i < count; ++i) m.push_back(int32_t((rng_() & ((2u << i) - 1)) | 1u));
    return m;
  }
  Words directions(int dims) {
    Words v;
    for (int i = 0; i < 32 * dims; ++i) v.push_back(int32_t(rng_()));
    return v;
  }

 private:
  std::mt19937 rng_;
};

inline int degree_of(int32_t p) {
  const uint32_t u = uint32_t(p);
  return u > 1 ? 31 - __builtin_clz(u) : 0;
}

// Sobol kind 3 (polynomials of dimensions 1 .. dims - 1) or kind 11 (of
// every dimension), w initial numbers stored per dimension.
inline Words sobol_given_both(int32_t dims, bool from_first, int w, Maker &maker, int max_degree) {
  Words p = given(dims, from_first ? 11 : 3), polys, numbers;
  for (int d = from_first ? 0 : 1; d < dims; ++d) {
    polys.push_back(maker.polynomial(max_degree));
    Words m = maker.initial_numbers(degree_of(polys.back()));
    m.resize(size_t(w), 0);
    numbers << m;
  }
  p << polys;
  p.push_back(w);
  return p << numbers;
}

// ---------------------------------------------------------------------------
// Streams.

inline QstQrngState &qrng(QstStreamState *s) {
  return *reinterpret_cast<QstQrngState *>(reinterpret_cast<unsigned char *>(s) + QST_STREAM_HEADER_BYTES);
}
inline uint32_t record_word(const QstStreamState *s, int byte_offset) {
  uint32_t w;
  std::memcpy(&w, reinterpret_cast<const unsigned char *>(s) + byte_offset, 4);
  return w;
}

// The whole record of a stream.
using Bytes = std::vector<unsigned char>;
inline Bytes record(Family f, const QstStreamState *s) {
  const auto *p = reinterpret_cast<const unsigned char *>(s);
  return Bytes(p, p + (f == Family::kSobol ? 11712 : 84288));
}

inline StreamPtr quasi_stream(Family f, const Words &w, int expected = 0) {
  QstStreamState *s = nullptr;
  EXPECT_EQ(__qstNewStreamEx(&s, id_of(f), int(w.size()), reinterpret_cast<const unsigned *>(w.data())),
            expected);
  return StreamPtr(s);
}

// The generator functions of a family, in one build.
struct Functions {
  decltype(&__qstiBRngSobol) words;
  decltype(&__qstsBRngSobol) floats;
  decltype(&__qstdBRngSobol) doubles;
};
inline Functions linked(Family f) {
  if (f == Family::kSobol) return {__qstiBRngSobol, __qstsBRngSobol, __qstdBRngSobol};
  return {__qstiBRngNiederr, __qstsBRngNiederr, __qstdBRngNiederr};
}
// The other build's, loaded beside this one; null pointers when it cannot
// run here.
inline Functions other(Family f) {
  const RngBuild *b = other_build();
  if (!b) return {nullptr, nullptr, nullptr};
  void *h = dlopen((std::string(CVN_LIB_DIR) + "/libcvn_xel_" + b->name + ".so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  const std::string g = f == Family::kSobol ? "Sobol" : "Niederr";
  return {reinterpret_cast<decltype(&__qstiBRngSobol)>(dlsym(h, ("__qstiBRng" + g).c_str())),
          reinterpret_cast<decltype(&__qstsBRngSobol)>(dlsym(h, ("__qstsBRng" + g).c_str())),
          reinterpret_cast<decltype(&__qstdBRngSobol)>(dlsym(h, ("__qstdBRng" + g).c_str()))};
}


// ---------------------------------------------------------------------------
// The build's mapping of one word onto [a, b), operation by operation.

inline float mapped(uint32_t w, float a, float b) {
  if (CVN_XEL_AVX2) {
    const float s = float((double(b) - double(a)) * 0x1p-31);
    return std::fma(s, float(w >> 1), a);
  }
  const float d = (b - a) * 0x1p-32f;
  const float product = d * float(double(w));  // the word rounded once
  return product + a;
}

inline double mapped(uint32_t w, double a, double b) {
  if (CVN_XEL_AVX2) return std::fma(double(w >> 1), (b - a) * 0x1p-31, a);
  const double product = (b - a) * 0x1p-32 * double(w);
  return product + a;
}

// The values of one output type: 32-bit words, or floats and doubles on
// intervals of their own (the doubles' upside down).
template <class T>
int draw(Family f, QstStreamState *s, int n, T *r) {
  if constexpr (std::is_same_v<T, unsigned>)
    return linked(f).words(s, n, r);
  else if constexpr (std::is_same_v<T, float>)
    return linked(f).floats(s, n, r, -1.5f, 2.0f);
  else
    return linked(f).doubles(s, n, r, 0.25, -3.0);
}

template <class T>
std::vector<T> draw(Family f, QstStreamState *s, int n) {
  std::vector<T> r(static_cast<size_t>(n));
  EXPECT_EQ(draw(f, s, n, r.data()), 0);
  return r;
}

inline std::vector<uint32_t> words(Family f, QstStreamState *s, int n) { return draw<unsigned>(f, s, std::max(n, 0)); }

// What draw gives for a word.
template <class T>
T value_of(uint32_t w) {
  if constexpr (std::is_same_v<T, unsigned>)
    return w;
  else if constexpr (std::is_same_v<T, float>)
    return mapped(w, -1.5f, 2.0f);
  else
    return mapped(w, 0.25, -3.0);
}

// ---------------------------------------------------------------------------
// The model.

struct ModelCase {
  Family family;
  uint32_t start;  // first point
  int points;
  Words words;
};

struct ModelResult {
  int status = 1;  // 1: the model did not answer
  int dims = 0;
  std::vector<uint32_t> words;  // points start .. start + points - 1, whole
};

// Runs the model once over all cases.
inline std::vector<ModelResult> model(const std::vector<ModelCase> &cases) {
  static int runs = 0;
  const std::string tag = std::to_string(++runs);
  const std::string in_path = scratch_path("quasi_model_" + tag + ".in");
  const std::string out_path = scratch_path("quasi_model_" + tag + ".out");
  {
    std::ofstream in(in_path);
    for (const ModelCase &c : cases) {
      in << name_of(c.family) << ' ' << c.start << ' ' << c.points;
      for (int32_t w : c.words) in << ' ' << w;
      in << '\n';
    }
  }
  const std::string command = std::string(CVN_PYTHON3) + " " + CVN_SOURCE_DIR + "/tests/rng/quasi_model.py " +
                              in_path + " " + out_path;
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<ModelResult> results(cases.size());
  std::ifstream out(out_path);
  std::string line;
  for (ModelResult &r : results) {
    if (!std::getline(out, line)) break;
    std::istringstream fields(line);
    fields >> r.status >> r.dims;
    std::string x;
    while (fields >> x) r.words.push_back(uint32_t(std::stoul(x, nullptr, 16)));
  }
  return results;
}

}  // namespace cvn::test::quasi
