// MCG31M1: x <- 1132489760 x mod (2^31 - 1), values 1 to 2^31 - 2.
//
// State (after the stream header, little-endian): u32 x at 0, u32 mult at 4.
// Reals: d = (b - a) s with s the double nearest 1/(2^31 - 1); the AVX2 build
// returns fma(x, d, a), the compatible build x d + a rounded twice.  Floats:
// the AVX2 build uses d = (b - a) 2^-31 in float and a float fma of x
// rounded to float; the compatible build computes the double formula from a
// and b widened to double and rounds the result to float.
#include <cmath>

#include "frame/export.h"
#include "rng/mcg.h"

namespace cvn::rng {
namespace {

// 0x3E00000000200000: the double nearest 1/(2^31 - 1).
constexpr double kInvModulus = 0x1.00000002p-31;

#if CVN_XEL_AVX2

// Values below 2^31 fit the low words of their 64-bit slots: eight of them
// as eight 32-bit words in sequence order.
constexpr int kWords = 8;
inline __m256i low_words(const uint64_t *x) {
  const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x));
  const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x + 4));
  return _mm256_permutevar8x32_epi32(_mm256_or_si256(lo, _mm256_slli_epi64(hi, 32)),
                                     _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
}
inline void store_words(unsigned *r, __m256i w) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(r), w); }

// Four values, exactly.
inline __m256d to_doubles4(const uint64_t *x) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(x));
  return _mm256_cvtepi32_pd(
      _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6))));
}

#else

// Four values below 2^31 as four 32-bit words in sequence order.
constexpr int kWords = 4;
inline __m128i low_words(const uint64_t *x) {
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x + 2));
  return _mm_unpacklo_epi64(_mm_shuffle_epi32(lo, _MM_SHUFFLE(3, 1, 2, 0)),
                            _mm_shuffle_epi32(hi, _MM_SHUFFLE(3, 1, 2, 0)));
}
inline void store_words(unsigned *r, __m128i w) { _mm_storeu_si128(reinterpret_cast<__m128i *>(r), w); }

// Two values, exactly.
inline __m128d to_doubles2(const uint64_t *x) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(x));
  return _mm_cvtepi32_pd(_mm_shuffle_epi32(v, _MM_SHUFFLE(3, 1, 2, 0)));
}

#endif

}  // namespace

struct Mcg31m1 {
  using Ring = Mod2p31m1;
  using State = QstMcg31m1State;
  static constexpr int kWordsPerValue = 1;
  static constexpr McgKind kKind = kMcg31m1Kind;
  static constexpr uint64_t kDefaultMultiplier = 1132489760;

  static uint64_t seed(int, const unsigned *words) { return words[0] % Ring::kModulus; }

  static bool valid(const State &s) {
    return s.x >= 1 && s.x < Ring::kModulus && s.mult >= 1 && s.mult < Ring::kModulus;
  }

  static void put_integers(const uint64_t *x, int count, unsigned *r) {
    map_values<kWords>(
        x, count, r, [](const uint64_t *v, unsigned *out) { store_words(out, low_words(v)); },
        [](uint64_t v) { return unsigned(v); });
  }

  static constexpr double kScale = kInvModulus;
#if CVN_XEL_AVX2
  static Doubles to_doubles(const uint64_t *x) { return to_doubles4(x); }

  // d = (b - a) 2^-31 in float (2^-31 is the float nearest 1/(2^31 - 1));
  // each value is a float fma of x rounded to float.
  struct FloatMap {
    float d, a;
    FloatMap(float a_, float b_) : d((b_ - a_) * 0x1p-31f), a(a_) {}
    void apply(const uint64_t *x, int count, float *r) const {
      const __m256 vd = _mm256_set1_ps(d), va = _mm256_set1_ps(a);
      map_values<kWords>(
          x, count, r,
          [vd, va](const uint64_t *v, float *out) {
            _mm256_storeu_ps(out, _mm256_fmadd_ps(_mm256_cvtepi32_ps(low_words(v)), vd, va));
          },
          [this](uint64_t v) { return std::fma(float(int32_t(v)), d, a); });
    }
  };
#else
  static Doubles to_doubles(const uint64_t *x) { return to_doubles2(x); }

  // The double mapping from a and b widened to double, rounded to float.
  struct FloatMap {
    DoubleMap<Mcg31m1> wide;
    FloatMap(float a_, float b_) : wide(a_, b_) {}
    void apply(const uint64_t *x, int count, float *r) const {
      const Doubles vd(wide.d), va(wide.a);
      map_values<kDoubleLanes>(
          x, count, r,
          [vd, va](const uint64_t *v, float *out) {
            _mm_storel_pi(reinterpret_cast<__m64 *>(out), _mm_cvtpd_ps(mul_add(to_doubles(v), vd, va).v));
          },
          [this](uint64_t v) { return float(mul_add(double(int64_t(v)), wide.d, wide.a)); });
    }
  };
#endif
};

}  // namespace cvn::rng

CVN_MCG_EXPORTS(MCG31M1, cvn::rng::Mcg31m1, mcg31m1_state_is_valid)

CVN_EXPORT unsigned __qstiPowMod2P31M1(unsigned base, unsigned long long e) {
  return unsigned(cvn::rng::pow_mod<cvn::rng::Mod2p31m1>(base % cvn::rng::Mod2p31m1::kModulus, e));
}
