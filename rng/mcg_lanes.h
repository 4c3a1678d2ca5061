// Modular products of the congruential generators, one value at a time and
// on the build's lanes of 64-bit integers (four with AVX2, two with SSE2),
// and the lane recurrence that fills a block of values from them.
#pragma once

#include <cstdint>

#include "vecmath/simd.h"

namespace cvn::rng {

// The build's widest lanes: doubles for the mapping to reals (x d + a by
// simd::mul_add: one fused rounding in the AVX2 build, two in the
// compatible build) and 64-bit integers for the recurrences.
using Doubles = simd::wide_f64;
using Lanes = Doubles::I;
constexpr int kDoubleLanes = Doubles::lanes;
using simd::mul_add;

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
    const Lanes p = mul_u32(a, b);
    const Lanes r = srl(p, 31) + (p & Lanes(int64_t(kModulus)));
    // r < 2^32 - 1, so (r + 1) >> 31 is 1 exactly when r >= m: subtract q m.
    const Lanes q = srl(r + Lanes(int64_t(1)), 31);
    return r - (sll(q, 31) - q);
  }
};

// Arithmetic modulo 2^59: the low 59 bits of the 64-bit product.
struct Mod2p59 {
  static constexpr uint64_t kMask = (uint64_t(1) << 59) - 1;
  static uint64_t mul(uint64_t a, uint64_t b) { return (a * b) & kMask; }
  static Lanes mul(Lanes a, Lanes b) {
    // a b mod 2^64 = al bl + ((ah bl + al bh) << 32).
    const Lanes cross = mul_u32(srl(a, 32), b) + mul_u32(a, srl(b, 32));
    return (mul_u32(a, b) + sll(cross, 32)) & Lanes(int64_t(kMask));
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
  static constexpr int kWidth = Lanes::lanes;
  static constexpr int kBlock = 4 * kWidth;

  LaneRecurrence(uint64_t x, uint64_t mult) {
    uint64_t power[kBlock + 1];
    power[0] = 1;
    for (int i = 1; i <= kBlock; ++i) power[i] = Ring::mul(power[i - 1], mult);
    uint64_t first[kWidth];
    for (int i = 0; i < kWidth; ++i) first[i] = Ring::mul(x, power[i]);
    lanes_ = Lanes::load(first);
    for (int g = 0; g < 4; ++g) step_[g] = Lanes(int64_t(power[(g + 1) * kWidth]));
  }

  void next_block(uint64_t *out) {
    lanes_.store(out);
    Ring::mul(lanes_, step_[0]).store(out + kWidth);
    Ring::mul(lanes_, step_[1]).store(out + 2 * kWidth);
    Ring::mul(lanes_, step_[2]).store(out + 3 * kWidth);
    lanes_ = Ring::mul(lanes_, step_[3]);
  }

  uint64_t first() const {
    uint64_t v[kWidth];
    lanes_.store(v);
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
