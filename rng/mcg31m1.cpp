// MCG31M1: x <- 1132489760 x mod (2^31 - 1), values 1 to 2^31 - 2.
//
// State (after the stream header, little-endian): u32 x at 0, u32 mult at 4.
// Reals: d = (b - a) s with s the double nearest 1/(2^31 - 1); the AVX2 build
// returns fma(x, d, a), the compatible build x d + a rounded twice.  Floats:
// the AVX2 build uses d = (b - a) 2^-31 in float and a float fma of x
// rounded to float; the compatible build computes the double formula from a
// and b widened to double and rounds the result to float.
#include <cmath>
#include <cstring>

#include "frame/export.h"
#include "rng/mcg.h"

namespace cvn::rng {
namespace {

// 0x3E00000000200000: the double nearest 1/(2^31 - 1).
constexpr double kInvModulus = 0x1.00000002p-31;

struct Mcg31m1 {
  using Ring = Mod2p31m1;
  using Word = uint32_t;
  static constexpr McgKind kKind = kMcg31m1Kind;
  static constexpr uint64_t kDefaultMultiplier = 1132489760;

  static uint64_t seed(int, const unsigned *words) { return words[0] % Ring::kModulus; }

  static void put_integers(const uint64_t *values, int count, unsigned *r, int first) {
    for (int i = 0; i < count; ++i) r[first + i] = unsigned(values[i]);
  }

  template <class T>
  struct RealMap;
};

#if CVN_XEL_AVX2

template <>
struct Mcg31m1::RealMap<double> {
  double d, a;
  RealMap(double a_, double b_) : d((b_ - a_) * kInvModulus), a(a_) {}
  void apply(const uint64_t *x, int count, double *r) const {
    const __m256d vd = _mm256_set1_pd(d), va = _mm256_set1_pd(a);
    const __m256i low_words = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i));
      const __m128i x32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, low_words));
      _mm256_storeu_pd(r + i, _mm256_fmadd_pd(_mm256_cvtepi32_pd(x32), vd, va));
    }
    for (; i < count; ++i) r[i] = std::fma(double(int64_t(x[i])), d, a);
  }
};

template <>
struct Mcg31m1::RealMap<float> {
  float d, a;
  RealMap(float a_, float b_) : d((b_ - a_) * 0x1p-31f), a(a_) {}
  void apply(const uint64_t *x, int count, float *r) const {
    const __m256 vd = _mm256_set1_ps(d), va = _mm256_set1_ps(a);
    const __m256i order = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
      // Values are below 2^31: put the second four into the high words of the
      // first four, then gather the words in sequence order.
      const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i));
      const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + i + 4));
      const __m256i x32 = _mm256_permutevar8x32_epi32(_mm256_or_si256(lo, _mm256_slli_epi64(hi, 32)), order);
      _mm256_storeu_ps(r + i, _mm256_fmadd_ps(_mm256_cvtepi32_ps(x32), vd, va));
    }
    for (; i < count; ++i) r[i] = std::fma(float(int32_t(x[i])), d, a);
  }
};

#else

// Two values per step: x (below 2^31) to double exactly, then x d + a.
inline __m128d mcg31m1_map2(const uint64_t *x, __m128d d, __m128d a) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
  const __m128d xd = _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)));
  return _mm_add_pd(_mm_mul_pd(xd, d), a);
}

template <>
struct Mcg31m1::RealMap<double> {
  double d, a;
  RealMap(double a_, double b_) : d((b_ - a_) * kInvModulus), a(a_) {}
  void apply(const uint64_t *x, int count, double *r) const {
    const __m128d vd = _mm_set1_pd(d), va = _mm_set1_pd(a);
    int i = 0;
    for (; i + 2 <= count; i += 2) _mm_storeu_pd(r + i, mcg31m1_map2(x + i, vd, va));
    for (; i < count; ++i) r[i] = double(int64_t(x[i])) * d + a;
  }
};

template <>
struct Mcg31m1::RealMap<float> {
  double d, a;
  RealMap(float a_, float b_) : d((double(b_) - double(a_)) * kInvModulus), a(a_) {}
  void apply(const uint64_t *x, int count, float *r) const {
    const __m128d vd = _mm_set1_pd(d), va = _mm_set1_pd(a);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
      const __m128 lo = _mm_cvtpd_ps(mcg31m1_map2(x + i, vd, va));
      const __m128 hi = _mm_cvtpd_ps(mcg31m1_map2(x + i + 2, vd, va));
      _mm_storeu_ps(r + i, _mm_movelh_ps(lo, hi));
    }
    for (; i < count; ++i) r[i] = float(double(int64_t(x[i])) * d + a);
  }
};

#endif

using Generator31 = Mcg<Mcg31m1>;

}  // namespace

bool mcg31m1_state_is_valid(const unsigned char *state) {
  QstMcg31m1State s;
  std::memcpy(&s, state, sizeof s);
  return s.x >= 1 && s.x < Mod2p31m1::kModulus && s.mult >= 1 && s.mult < Mod2p31m1::kModulus;
}

}  // namespace cvn::rng

using cvn::rng::Generator31;

CVN_EXPORT int __qstBRngMCG31M1InitStream(int method, QstStreamState *stream, int n, const void *params) {
  return Generator31::init(method, stream, n, params);
}

CVN_EXPORT int __qstiBRngMCG31M1(QstStreamState *stream, int n, unsigned *r) {
  return Generator31::integers(stream, n, r);
}

CVN_EXPORT int __qstsBRngMCG31M1(QstStreamState *stream, int n, float *r, float a, float b) {
  return Generator31::reals(stream, n, r, a, b);
}

CVN_EXPORT int __qstdBRngMCG31M1(QstStreamState *stream, int n, double *r, double a, double b) {
  return Generator31::reals(stream, n, r, a, b);
}

CVN_EXPORT unsigned __qstiPowMod2P31M1(unsigned base, unsigned long long e) {
  return unsigned(cvn::rng::pow_mod<cvn::rng::Mod2p31m1>(base % cvn::rng::Mod2p31m1::kModulus, e));
}
