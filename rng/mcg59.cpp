// MCG59: x <- 13^13 x mod 2^59, values 1 to 2^59 - 1.
//
// State (after the stream header, little-endian): u64 x at 0, u64 mult at 8.
// Integer output words are x as u64, low half first.  Reals: d = (b - a)
// 2^-59; the AVX2 build returns fma(x rounded to double, d, a) (floats: x
// rounded to double, then to float, and a float fma with d computed in
// float); the compatible build rounds the product and the sum separately
// (floats: x rounded to float directly, d computed in double and rounded to
// float, float arithmetic).
#include <cmath>
#include <cstring>

#include "frame/export.h"
#include "rng/mcg.h"

namespace cvn::rng {
namespace {

struct Mcg59 {
  using Ring = Mod2p59;
  using Word = uint64_t;
  static constexpr McgKind kKind = kMcg59Kind;
  static constexpr uint64_t kDefaultMultiplier = 302875106592253;  // 13^13

  // One word: that word; two or more: the first two as one 64-bit value,
  // least significant first, reduced modulo 2^59.
  static uint64_t seed(int n, const unsigned *words) {
    if (n == 1) return words[0];
    return ((uint64_t(words[1]) << 32) | words[0]) & Ring::kMask;
  }

  static void put_integers(const uint64_t *values, int count, unsigned *r, int first) {
    std::memcpy(r + 2 * int64_t(first), values, sizeof(uint64_t) * size_t(count));
  }

  template <class T>
  struct RealMap;
};

// x below 2^59 rounded to double once: with x = 2^32 h + l, the doubles
// 2^84 + 2^32 h and 2^52 + l are exact bit patterns; removing 2^84 + 2^52
// from the first is exact, and adding the second rounds once.
constexpr uint64_t kLowBias = 0x4330000000000000;   // 2^52
constexpr uint64_t kHighBias = 0x4530000000000000;  // 2^84
constexpr double kBothBiases = 0x1.00000001p84;     // 2^84 + 2^52

#if CVN_XEL_AVX2

inline __m256d to_double(__m256i x) {
  const __m256i low = _mm256_or_si256(_mm256_and_si256(x, _mm256_set1_epi64x(0xffffffff)),
                                      _mm256_set1_epi64x((long long)kLowBias));
  const __m256i high = _mm256_or_si256(_mm256_srli_epi64(x, 32), _mm256_set1_epi64x((long long)kHighBias));
  return _mm256_add_pd(_mm256_sub_pd(_mm256_castsi256_pd(high), _mm256_set1_pd(kBothBiases)),
                       _mm256_castsi256_pd(low));
}

template <>
struct Mcg59::RealMap<double> {
  double d, a;
  RealMap(double a_, double b_) : d((b_ - a_) * 0x1p-59), a(a_) {}
  void apply(const uint64_t *x, int count, double *r) const {
    const __m256d vd = _mm256_set1_pd(d), va = _mm256_set1_pd(a);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i));
      _mm256_storeu_pd(r + i, _mm256_fmadd_pd(to_double(v), vd, va));
    }
    for (; i < count; ++i) r[i] = std::fma(double(int64_t(x[i])), d, a);
  }
};

template <>
struct Mcg59::RealMap<float> {
  float d, a;
  RealMap(float a_, float b_) : d((b_ - a_) * 0x1p-59f), a(a_) {}
  void apply(const uint64_t *x, int count, float *r) const {
    const __m128 vd = _mm_set1_ps(d), va = _mm_set1_ps(a);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i));
      _mm_storeu_ps(r + i, _mm_fmadd_ps(_mm256_cvtpd_ps(to_double(v)), vd, va));
    }
    for (; i < count; ++i) r[i] = std::fma(float(double(int64_t(x[i]))), d, a);
  }
};

#else

inline __m128d to_double(__m128i x) {
  const __m128i low = _mm_or_si128(_mm_and_si128(x, _mm_set1_epi64x(0xffffffff)),
                                   _mm_set1_epi64x((long long)kLowBias));
  const __m128i high = _mm_or_si128(_mm_srli_epi64(x, 32), _mm_set1_epi64x((long long)kHighBias));
  return _mm_add_pd(_mm_sub_pd(_mm_castsi128_pd(high), _mm_set1_pd(kBothBiases)), _mm_castsi128_pd(low));
}

template <>
struct Mcg59::RealMap<double> {
  double d, a;
  RealMap(double a_, double b_) : d((b_ - a_) * 0x1p-59), a(a_) {}
  void apply(const uint64_t *x, int count, double *r) const {
    const __m128d vd = _mm_set1_pd(d), va = _mm_set1_pd(a);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + i));
      _mm_storeu_pd(r + i, _mm_add_pd(_mm_mul_pd(to_double(v), vd), va));
    }
    for (; i < count; ++i) r[i] = double(int64_t(x[i])) * d + a;
  }
};

// SSE2 has no 64-bit integer to float conversion; the scalar one rounds x
// to float once, as the formula asks.
template <>
struct Mcg59::RealMap<float> {
  float d, a;
  RealMap(float a_, float b_) : d(float((double(b_) - double(a_)) * 0x1p-59)), a(a_) {}
  void apply(const uint64_t *x, int count, float *r) const {
    for (int i = 0; i < count; ++i) r[i] = float(int64_t(x[i])) * d + a;
  }
};

#endif

using Generator59 = Mcg<Mcg59>;

}  // namespace

bool mcg59_state_is_valid(const unsigned char *state) {
  QstMcg59State s;
  std::memcpy(&s, state, sizeof s);
  // An odd multiplier keeps every non-zero x non-zero.
  return s.x >= 1 && s.x <= Mod2p59::kMask && (s.mult & 1) && s.mult <= Mod2p59::kMask;
}

}  // namespace cvn::rng

using cvn::rng::Generator59;

CVN_EXPORT int __qstBRngMCG59InitStream(int method, QstStreamState *stream, int n, const void *params) {
  return Generator59::init(method, stream, n, params);
}

CVN_EXPORT int __qstiBRngMCG59(QstStreamState *stream, int n, unsigned *r) {
  return Generator59::integers(stream, n, r);
}

CVN_EXPORT int __qstsBRngMCG59(QstStreamState *stream, int n, float *r, float a, float b) {
  return Generator59::reals(stream, n, r, a, b);
}

CVN_EXPORT int __qstdBRngMCG59(QstStreamState *stream, int n, double *r, double a, double b) {
  return Generator59::reals(stream, n, r, a, b);
}

CVN_EXPORT unsigned long long __qstiPowMod2P59(unsigned long long base, unsigned long long e) {
  return cvn::rng::pow_mod<cvn::rng::Mod2p59>(base & cvn::rng::Mod2p59::kMask, e);
}
