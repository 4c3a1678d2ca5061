// Output of the quasi-random generators: 32-bit words on the build's lanes,
// and their mapping to floats and doubles in [a, b).
//
// A mapping holds (a, scale) and writes one lane type of words at a time:
// put(r, w) for w of 8 (AVX2 build), 4 or 1 lanes, the same operations at
// every width so that a value never depends on where in a run it falls.
//
//   AVX2 build   float   fma(S, (float)(w >> 1), a),  S = (float)(((double)b - (double)a) 2^-31)
//                double  fma((double)(w >> 1), S, a), S = (b - a) 2^-31
//   compatible   float   a + D u, u = w rounded to float, D = (b - a) 2^-32 in float
//                double  a + D w, D = (b - a) 2^-32
//
// The AVX2 forms drop the lowest bit of the word, and w >> 1 converts
// exactly to double and with one rounding to float; each value is one fused
// rounding.  The compatible forms use the whole word and round the product
// and the sum separately.  With a = 0, b = 1 a float reaches 1.0 for every
// word of 0xFFFFFF80 or more.
#pragma once

#include <cstdint>
#include <utility>

#include "vecmath/simd.h"

namespace cvn::rng::quasi {

using simd::i32x1;
using simd::i32x4;
#if CVN_XEL_AVX2
using simd::i32x8;
#endif

// Two words in the low half of a 128-bit register: the step between four
// lanes and one, for the two or three words a row leaves over.
struct i32x2 {
  __m128i v;
  i32x2() = default;
  i32x2(__m128i x) : v(x) {}
  i32x4 low() const { return v; }  // lanes 0 and 1 of four
  friend i32x2 operator^(i32x2 a, i32x2 b) { return _mm_xor_si128(a.v, b.v); }
};

inline i32x1 load_words(const uint32_t *p, i32x1) { return int32_t(*p); }
inline i32x2 load_words(const uint32_t *p, i32x2) { return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)); }
inline void store_words(uint32_t *p, i32x2 w) { _mm_storel_epi64(reinterpret_cast<__m128i *>(p), w.v); }
inline i32x4 load_words(const uint32_t *p, i32x4) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store_words(uint32_t *p, i32x1 w) { *p = uint32_t(w.v); }
inline void store_words(uint32_t *p, i32x4 w) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), w.v); }
#if CVN_XEL_AVX2
inline i32x8 load_words(const uint32_t *p, i32x8) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
inline void store_words(uint32_t *p, i32x8 w) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), w.v); }
#endif

// Calls f(c, lanes) for c = 0 .. count - 1 in the widest lanes that fit,
// then narrower ones: `lanes` is a value of the lane type to use at c.
template <class F>
__attribute__((always_inline)) inline void for_lanes(int64_t count, F &&f) {
  int64_t c = 0;
#if CVN_XEL_AVX2
  for (; c + 16 <= count; c += 16) {
    f(c, i32x8{});
    f(c + 8, i32x8{});
  }
  for (; c + 8 <= count; c += 8) f(c, i32x8{});
#else
  for (; c + 8 <= count; c += 8) {
    f(c, i32x4{});
    f(c + 4, i32x4{});
  }
#endif
  for (; c + 4 <= count; c += 4) f(c, i32x4{});
  if (c + 2 <= count) {
    f(c, i32x2{});
    c += 2;
  }
  if (c < count) f(c, i32x1{});
}

// The same for a count known when compiling, every call written out, so that
// words held in a local array of that size can stay in registers.
#if CVN_XEL_AVX2
using WideWords = i32x8;
#else
using WideWords = i32x4;
#endif
template <int64_t N, class F>
__attribute__((always_inline)) inline void for_lanes(F &&f) {
  constexpr int64_t L = WideWords::lanes, full = N / L * L;
  [&]<int64_t... I>(std::integer_sequence<int64_t, I...>) {
    (f(I * L, WideWords{}), ...);
  }(std::make_integer_sequence<int64_t, N / L>{});
  if constexpr (N > full) for_lanes(N - full, [&](int64_t c, auto lanes) { f(full + c, lanes); });
}

// The words themselves.
struct WordOutput {
  using T = unsigned;
  template <class W>
  void put(unsigned *r, W w) const {
    store_words(reinterpret_cast<uint32_t *>(r), w);
  }
};

#if CVN_XEL_AVX2

// The floats of the words of each lane type (stored by FloatOutput below).
struct FloatMap {
  float scale, a;
  FloatMap(float a_, float b_) : scale(float((double(b_) - double(a_)) * 0x1p-31)), a(a_) {}
  template <class W>
  auto map(W w) const {
    const auto u = simd::to_float(srl(w, 1));
    using F = decltype(u);
    return fma(F(scale), u, F(a));
  }
};

struct DoubleOutput {
  using T = double;
  double scale, a;
  DoubleOutput(double a_, double b_) : scale((b_ - a_) * 0x1p-31), a(a_) {}
  void put(double *r, i32x1 w) const { map(simd::f64x1(double(srl(w, 1).v))).store(r); }
  void put(double *r, i32x2 w) const { map(simd::f64x2(_mm_cvtepi32_pd(srl(w.low(), 1).v))).store(r); }
  void put(double *r, i32x4 w) const { map(simd::f64x4(_mm256_cvtepi32_pd(srl(w, 1).v))).store(r); }
  void put(double *r, i32x8 w) const {
    const __m256i h = srl(w, 1).v;
    map(simd::f64x4(_mm256_cvtepi32_pd(_mm256_castsi256_si128(h)))).store(r);
    map(simd::f64x4(_mm256_cvtepi32_pd(_mm256_extracti128_si256(h, 1)))).store(r + 4);
  }

 private:
  template <class F>
  F map(F x) const {
    return fma(x, F(scale), F(a));
  }
};

#else

struct FloatMap {
  float scale, a;
  FloatMap(float a_, float b_) : scale((b_ - a_) * 0x1p-32f), a(a_) {}
  template <class W>
  auto map(W w) const {
    // w = 65536 h + l: 65536 h and l are exact floats, so their sum is the
    // word rounded once.
    const auto u = simd::to_float(srl(w, 16)) * 65536.0f + simd::to_float(w & W(0xffff));
    using F = decltype(u);
    const F product = F(scale) * u;
    return product + F(a);
  }
};

struct DoubleOutput {
  using T = double;
  double scale, a;
  DoubleOutput(double a_, double b_) : scale((b_ - a_) * 0x1p-32), a(a_) {}
  void put(double *r, i32x1 w) const { map(simd::f64x1(double(uint32_t(w.v)))).store(r); }
  void put(double *r, i32x2 w) const { map(exact_low(w.v)).store(r); }
  void put(double *r, i32x4 w) const {
    map(exact_low(w.v)).store(r);
    map(exact_low(_mm_shuffle_epi32(w.v, _MM_SHUFFLE(1, 0, 3, 2)))).store(r + 2);
  }

 private:
  // The unsigned words in lanes 0 and 1 exactly: w - 2^31 as signed words,
  // plus 2^31.
  static simd::f64x2 exact_low(__m128i w) {
    return simd::f64x2(_mm_cvtepi32_pd(_mm_xor_si128(w, _mm_set1_epi32(INT32_MIN)))) + simd::f64x2(0x1p31);
  }
  template <class F>
  F map(F x) const {
    const F product = F(scale) * x;
    return product + F(a);
  }
};

#endif

struct FloatOutput : FloatMap {
  using T = float;
  using FloatMap::FloatMap;
  template <class W>
  void put(float *r, W w) const {
    map(w).store(r);
  }
  void put(float *r, i32x2 w) const { _mm_storel_pi(reinterpret_cast<__m64 *>(r), map(w.low()).v); }
};

}  // namespace cvn::rng::quasi
