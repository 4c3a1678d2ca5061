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

// Values below 2^59 rounded to double once: with x = 2^32 h + l, the doubles
// 2^84 + 2^32 h and 2^52 + l are exact bit patterns; removing 2^84 + 2^52
// from the first is exact, and adding the second rounds once.
constexpr uint64_t kLowBias = 0x4330000000000000;   // 2^52
constexpr uint64_t kHighBias = 0x4530000000000000;  // 2^84
constexpr double kBothBiases = 0x1.00000001p84;     // 2^84 + 2^52

inline Doubles to_doubles(const uint64_t *v) {
  const Lanes x = Lanes::load(v);
  const Lanes low = (x & Lanes(int64_t(0xffffffff))) | Lanes(int64_t(kLowBias));
  const Lanes high = srl(x, 32) | Lanes(int64_t(kHighBias));
  return (simd::as_float(high) - Doubles(kBothBiases)) + simd::as_float(low);
}

}  // namespace

struct Mcg59 {
  using Ring = Mod2p59;
  using State = QstMcg59State;
  static constexpr int kWordsPerValue = 2;
  static constexpr McgKind kKind = kMcg59Kind;
  static constexpr uint64_t kDefaultMultiplier = 302875106592253;  // 13^13

  // One word: that word; two or more: the first two as one 64-bit value,
  // least significant first, reduced modulo 2^59.
  static uint64_t seed(int n, const unsigned *words) {
    if (n == 1) return words[0];
    return ((uint64_t(words[1]) << 32) | words[0]) & Ring::kMask;
  }

  // The multipliers seeding, leapfrog and skip-ahead make are the powers of
  // 13^13, which are exactly the residues 1 mod 4; others (-1 among them,
  // whose stream alternates x and -x) are never this generator's.
  static bool valid(const State &s) {
    return s.x >= 1 && s.x <= Ring::kMask && (s.mult & 3) == 1 && s.mult <= Ring::kMask;
  }

  static void put_integers(const uint64_t *values, int count, unsigned *r) {
    std::memcpy(r, values, sizeof(uint64_t) * size_t(count));
  }

  static constexpr double kScale = 0x1p-59;
  static Doubles to_doubles(const uint64_t *x) { return cvn::rng::to_doubles(x); }

#if CVN_XEL_AVX2
  // d = (b - a) 2^-59 in float; x rounded to double, then to float; a float
  // fma.
  struct FloatMap {
    float d, a;
    FloatMap(float a_, float b_) : d((b_ - a_) * 0x1p-59f), a(a_) {}
    void apply(const uint64_t *x, int count, float *r) const {
      const __m128 vd = _mm_set1_ps(d), va = _mm_set1_ps(a);
      map_values<kDoubleLanes>(
          x, count, r,
          [vd, va](const uint64_t *v, float *out) {
            _mm_storeu_ps(out, _mm_fmadd_ps(_mm256_cvtpd_ps(cvn::rng::to_doubles(v).v), vd, va));
          },
          [this](uint64_t v) { return std::fma(float(double(int64_t(v))), d, a); });
    }
  };
#else
  // d computed in double and rounded to float; x rounded to float directly
  // (SSE2 has no vector form of that conversion); float arithmetic.
  struct FloatMap {
    float d, a;
    FloatMap(float a_, float b_) : d(float((double(b_) - double(a_)) * 0x1p-59)), a(a_) {}
    void apply(const uint64_t *x, int count, float *r) const {
      for (int i = 0; i < count; ++i) {
        const float product = float(int64_t(x[i])) * d;
        r[i] = product + a;
      }
    }
  };
#endif
};

}  // namespace cvn::rng

CVN_MCG_EXPORTS(MCG59, cvn::rng::Mcg59, mcg59_state_is_valid)

CVN_EXPORT unsigned long long __qstiPowMod2P59(unsigned long long base, unsigned long long e) {
  return cvn::rng::pow_mod<cvn::rng::Mod2p59>(base & cvn::rng::Mod2p59::kMask, e);
}
