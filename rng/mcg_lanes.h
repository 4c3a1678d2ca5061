// Lanes of 64-bit integers for the congruential generators: four in an AVX2
// register in the AVX2 build, two in an SSE2 register in the compatible
// build, with the few operations the modular products need.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstdint>

namespace cvn::rng {

#if CVN_XEL_AVX2
struct Lanes {
  static constexpr int kWidth = 4;
  __m256i v;
};
inline Lanes lanes_load(const uint64_t *p) {
  return {_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p))};
}
inline void lanes_store(uint64_t *p, Lanes a) { _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), a.v); }
inline Lanes lanes_set1(uint64_t x) { return {_mm256_set1_epi64x((long long)x)}; }
inline Lanes operator+(Lanes a, Lanes b) { return {_mm256_add_epi64(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm256_sub_epi64(a.v, b.v)}; }
inline Lanes operator&(Lanes a, Lanes b) { return {_mm256_and_si256(a.v, b.v)}; }
inline Lanes operator>>(Lanes a, int n) { return {_mm256_srli_epi64(a.v, n)}; }
inline Lanes operator<<(Lanes a, int n) { return {_mm256_slli_epi64(a.v, n)}; }
// Products of the low 32 bits of each lane, 64 bits wide.
inline Lanes mul_low32(Lanes a, Lanes b) { return {_mm256_mul_epu32(a.v, b.v)}; }

// Doubles, and the build's mapping x d + a: one fused rounding.
using Doubles = __m256d;
constexpr int kDoubleLanes = 4;
inline Doubles doubles_set1(double x) { return _mm256_set1_pd(x); }
inline void doubles_store(double *p, Doubles a) { _mm256_storeu_pd(p, a); }
inline Doubles mul_add(Doubles x, Doubles d, Doubles a) { return _mm256_fmadd_pd(x, d, a); }
inline double mul_add(double x, double d, double a) { return std::fma(x, d, a); }
#else
struct Lanes {
  static constexpr int kWidth = 2;
  __m128i v;
};
inline Lanes lanes_load(const uint64_t *p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))}; }
inline void lanes_store(uint64_t *p, Lanes a) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), a.v); }
inline Lanes lanes_set1(uint64_t x) { return {_mm_set1_epi64x((long long)x)}; }
inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_epi64(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_epi64(a.v, b.v)}; }
inline Lanes operator&(Lanes a, Lanes b) { return {_mm_and_si128(a.v, b.v)}; }
inline Lanes operator>>(Lanes a, int n) { return {_mm_srli_epi64(a.v, n)}; }
inline Lanes operator<<(Lanes a, int n) { return {_mm_slli_epi64(a.v, n)}; }
inline Lanes mul_low32(Lanes a, Lanes b) { return {_mm_mul_epu32(a.v, b.v)}; }

// Doubles, and the build's mapping x d + a: the product and the sum each
// rounded.
using Doubles = __m128d;
constexpr int kDoubleLanes = 2;
inline Doubles doubles_set1(double x) { return _mm_set1_pd(x); }
inline void doubles_store(double *p, Doubles a) { _mm_storeu_pd(p, a); }
inline Doubles mul_add(Doubles x, Doubles d, Doubles a) { return _mm_add_pd(_mm_mul_pd(x, d), a); }
inline double mul_add(double x, double d, double a) {
  const double product = x * d;
  return product + a;
}
#endif

// Arithmetic modulo 2^31 - 1 on residues (below the modulus).  A product p
// of two residues is below 2^62, so p = 2^31 h + l folds to h + l < 2^32,
// which is congruent to p since 2^31 = 1 (mod 2^31 - 1); one conditional
// subtraction then gives the residue.
struct Mod2p31m1 {
  static constexpr uint64_t kModulus = 0x7fffffff;
  static uint64_t mul(uint64_t a, uint64_t b) {
    const uint64_t p = a * b;
    const uint64_t r = (p >> 31) + (p & kModulus);
    return r >= kModulus ? r - kModulus : r;
  }
  static Lanes mul(Lanes a, Lanes b) {
    const Lanes m = lanes_set1(kModulus);
    const Lanes p = mul_low32(a, b);
    const Lanes r = (p >> 31) + (p & m);
    // r < 2^32 - 1, so (r + 1) >> 31 is 1 exactly when r >= m: subtract q m.
    const Lanes q = (r + lanes_set1(1)) >> 31;
    return r - ((q << 31) - q);
  }
};

// Arithmetic modulo 2^59: the low 59 bits of the 64-bit product.
struct Mod2p59 {
  static constexpr uint64_t kMask = (uint64_t(1) << 59) - 1;
  static uint64_t mul(uint64_t a, uint64_t b) { return (a * b) & kMask; }
  static Lanes mul(Lanes a, Lanes b) {
    // a b mod 2^64 = al bl + ((ah bl + al bh) << 32).
    const Lanes cross = mul_low32(a >> 32, b) + mul_low32(a, b >> 32);
    return (mul_low32(a, b) + (cross << 32)) & lanes_set1(kMask);
  }
};

// base^e by right-to-left binary exponentiation; base a residue.
template <class Ring>
uint64_t pow_mod(uint64_t base, unsigned long long e) {
  uint64_t result = 1;
  for (; e; e >>= 1) {
    if (e & 1) result = Ring::mul(result, base);
    base = Ring::mul(base, base);
  }
  return result;
}

// x, x m, x m^2, ... in kBlock values per step: the lanes hold
// x(k) .. x(k + W - 1); a step stores them and their products with m^W,
// m^2W and m^3W, then advances them by m^4W.
template <class Ring>
class LaneRecurrence {
 public:
  static constexpr int kWidth = Lanes::kWidth;
  static constexpr int kBlock = 4 * kWidth;

  LaneRecurrence(uint64_t x, uint64_t mult) {
    uint64_t power[kBlock + 1];
    power[0] = 1;
    for (int i = 1; i <= kBlock; ++i) power[i] = Ring::mul(power[i - 1], mult);
    uint64_t first[kWidth];
    for (int i = 0; i < kWidth; ++i) first[i] = Ring::mul(x, power[i]);
    lanes_ = lanes_load(first);
    for (int g = 0; g < 4; ++g) step_[g] = lanes_set1(power[(g + 1) * kWidth]);
  }

  void next_block(uint64_t *out) {
    lanes_store(out, lanes_);
    lanes_store(out + kWidth, Ring::mul(lanes_, step_[0]));
    lanes_store(out + 2 * kWidth, Ring::mul(lanes_, step_[1]));
    lanes_store(out + 3 * kWidth, Ring::mul(lanes_, step_[2]));
    lanes_ = Ring::mul(lanes_, step_[3]);
  }

  uint64_t first() const {
    uint64_t v[kWidth];
    lanes_store(v, lanes_);
    return v[0];
  }

 private:
  Lanes lanes_;
  Lanes step_[4];
};

// Hands the n values x, x m, ..., x m^(n-1) to sink(values, first, count) in
// pieces of at most kPiece values (first is the index of values[0] in the
// call) and returns x m^n, the next value.
template <class Ring, class Sink>
uint64_t run_recurrence(uint64_t x, uint64_t mult, int n, Sink &&sink) {
  constexpr int kPiece = 256;
  constexpr int kBlock = LaneRecurrence<Ring>::kBlock;
  static_assert(kPiece % kBlock == 0);
  alignas(32) uint64_t values[kPiece];
  if (n < 2 * kBlock) {  // too short to pay for the lane set-up
    for (int i = 0; i < n; ++i) {
      values[i] = x;
      x = Ring::mul(x, mult);
    }
    sink(values, 0, n);
    return x;
  }
  LaneRecurrence<Ring> lanes(x, mult);
  for (int done = 0;;) {
    const int count = n - done < kPiece ? n - done : kPiece;
    const int filled = (count + kBlock - 1) / kBlock * kBlock;
    for (int i = 0; i < filled; i += kBlock) lanes.next_block(values + i);
    sink(values, done, count);
    done += count;
    if (done == n) return count < filled ? values[count] : lanes.first();
  }
}

}  // namespace cvn::rng
