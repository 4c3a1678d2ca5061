// PHILOX4X32X10: the counter-based generator Philox4x32-10.  Ten rounds on
// the counter words (x0, x1, x2, x3) under the key (k0, k1):
//   P = 0xD2511F53 x0,  Q = 0xCD9E8D57 x2  (64-bit products)
//   x0 = hi(Q) ^ x1 ^ k0',  x1 = lo(Q),  x2 = hi(P) ^ x3 ^ k1',  x3 = lo(P)
// with the round keys k0 + r 0x9E3779B9 and k1 + r 0xBB67AE85 of round r;
// the block is x0 .. x3 after the tenth round.
//
// State (after the stream header): u32 key[2] at 0, u32 counter[4] at 8 (a
// 128-bit number, word 0 lowest), u32 pending at 24 (0 to 3), u32 block[4]
// at 28, u32 spare at 44.  Reals: w read as a signed word, w (b - a) 2^-32 +
// (a + b)/2 in the output precision.
#include "frame/export.h"
#include "rng/counter_based.h"
#include "rng/word_map.h"

namespace cvn::rng {
namespace {

constexpr uint32_t kMul0 = 0xD2511F53, kMul1 = 0xCD9E8D57;
constexpr uint32_t kWeyl0 = 0x9E3779B9, kWeyl1 = 0xBB67AE85;
constexpr int kRounds = 10;

// Blocks on the build's 64-bit lanes: lane pair (x0 + x1 2^32, x2 + x3
// 2^32) per block.  A round multiplies the low halves (even-lane unsigned
// products), swaps the halves of each product and folds in the high half
// of the other lane and the round key:
//   (x0, x1) = swap(Q) ^ (x1, 0) ^ (k0', 0),  (x2, x3) = swap(P) ^ (x3, 0) ^ (k1', 0).
using Lanes = simd::wide_f64::I;
constexpr int kLanes = Lanes::lanes;

// The two 32-bit halves of each 64-bit lane swapped.
#if CVN_XEL_AVX2
inline Lanes swap_halves(Lanes p) { return _mm256_shuffle_epi32(p.v, 0xB1); }
#else
inline Lanes swap_halves(Lanes p) { return _mm_shuffle_epi32(p.v, 0xB1); }
#endif

// The round keys (k0 + r 0x9E3779B9, k1 + r 0xBB67AE85) of the ten rounds,
// each in the low half of a 64-bit lane.
struct RoundKeys {
  uint64_t k0[kRounds], k1[kRounds];
  RoundKeys(uint32_t a, uint32_t b) {
    for (int r = 0; r < kRounds; ++r) k0[r] = uint32_t(a + uint32_t(r) * kWeyl0), k1[r] = uint32_t(b + uint32_t(r) * kWeyl1);
  }
};

void lane_rounds(Lanes &x01, Lanes &x23, const RoundKeys &keys) {
  const Lanes m0{int64_t(kMul0)}, m1{int64_t(kMul1)};
  for (int r = 0; r < kRounds; ++r) {
    const Lanes p = mul_u32(x01, m0), q = mul_u32(x23, m1);
    x01 = swap_halves(q) ^ srl(x01, 32) ^ Lanes{int64_t(keys.k0[r])};
    x23 = swap_halves(p) ^ srl(x23, 32) ^ Lanes{int64_t(keys.k1[r])};
  }
}

// Stores the blocks of the lanes in order, four words each.
inline void store_blocks(uint32_t *out, Lanes x01, Lanes x23) {
#if CVN_XEL_AVX2
  const __m256i lo = _mm256_unpacklo_epi64(x01.v, x23.v);  // blocks 0, 2
  const __m256i hi = _mm256_unpackhi_epi64(x01.v, x23.v);  // blocks 1, 3
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 8), _mm256_permute2x128_si256(lo, hi, 0x31));
#else
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi64(x01.v, x23.v));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), _mm_unpackhi_epi64(x01.v, x23.v));
#endif
}

}  // namespace

struct Philox {
  using State = QstPhiloxState;
  static constexpr int kKeyWords = 2;
  static constexpr bool kKeepsNextBlock = false;
  struct Keys {
    uint32_t k0, k1;
  };
  static Keys keys(const State &st) { return {st.key[0], st.key[1]}; }
  static int available() { return 0; }

  static void block(const Keys &k, const uint32_t ctr[4], uint32_t out[4]) {
    uint32_t x0 = ctr[0], x1 = ctr[1], x2 = ctr[2], x3 = ctr[3];
    for (int r = 0; r < kRounds; ++r) {
      const uint64_t p = uint64_t(kMul0) * x0, q = uint64_t(kMul1) * x2;
      const uint32_t r0 = k.k0 + uint32_t(r) * kWeyl0, r1 = k.k1 + uint32_t(r) * kWeyl1;
      x0 = uint32_t(q >> 32) ^ x1 ^ r0;
      x1 = uint32_t(q);
      x2 = uint32_t(p >> 32) ^ x3 ^ r1;
      x3 = uint32_t(p);
    }
    out[0] = x0, out[1] = x1, out[2] = x2, out[3] = x3;
  }

  // Two lane groups (2 kLanes blocks) per step, then one block at a time.
  // While the low 64 bits of the counter do not wrap within the call, the
  // lanes' counters just add; otherwise each block's counter is made alone.
  static void blocks(const Keys &k, u128 ctr, uint64_t count, uint32_t *out) {
    constexpr int kStep = 2 * kLanes;
    const RoundKeys keys(k.k0, k.k1);
    alignas(32) uint64_t lo[kStep], hi[kStep];
    const bool wraps = uint64_t(ctr) + count < uint64_t(ctr);
    for (int b = 0; b < kStep; ++b) lo[b] = uint64_t(ctr) + unsigned(b);
    Lanes alo = Lanes::load(lo), blo = Lanes::load(lo + kLanes);
    const Lanes high{int64_t(uint64_t(ctr >> 64))}, advance{int64_t(kStep)};
    for (; count >= uint64_t(kStep); count -= kStep, ctr += kStep, out += 4 * kStep) {
      Lanes a01 = alo, a23 = high, b01 = blo, b23 = high;
      if (wraps) {
        for (int b = 0; b < kStep; ++b) {
          const u128 c = ctr + unsigned(b);
          lo[b] = uint64_t(c);
          hi[b] = uint64_t(c >> 64);
        }
        a01 = Lanes::load(lo), a23 = Lanes::load(hi), b01 = Lanes::load(lo + kLanes), b23 = Lanes::load(hi + kLanes);
      }
      lane_rounds(a01, a23, keys);
      lane_rounds(b01, b23, keys);
      store_blocks(out, a01, a23);
      store_blocks(out + 4 * kLanes, b01, b23);
      alo = alo + advance;
      blo = blo + advance;
    }
    for (; count; --count, ++ctr, out += 4) {
      const uint32_t c[4] = {uint32_t(ctr), uint32_t(ctr >> 32), uint32_t(ctr >> 64), uint32_t(ctr >> 96)};
      block(k, c, out);
    }
  }

  // w (b - a) 2^-32 + (a + b)/2, w signed, in the output precision.
  template <class T>
  static void map(const uint32_t *w, int n, T *r, T a, T b) {
    map_words<true>(w, n, r, T((b - a) * T(0x1p-32)), T((a + b) * T(0.5)));
  }
};

}  // namespace cvn::rng

CVN_COUNTER_BASED_EXPORTS(PHILOX4X32X10, cvn::rng::Philox, philox_state_is_valid)
