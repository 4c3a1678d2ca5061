// ARS5: the counter block T encrypted by five AES rounds whose keys follow
// a Weyl sequence instead of the AES key schedule:
//   K0 = K,  K(i+1) = K(i) + (0x9E3779B97F4A7C15, 0xBB67AE8584CAA73B)
// (two separate 64-bit additions, no carry between the halves), then
//   v = T ^ K0;  v = AESENC(v, K1) .. AESENC(v, K4);  v = AESENCLAST(v, K5)
// and the block is v as four little-endian words.  The AES rounds are the
// processor's instructions (compiled for this routine alone, so that either
// build runs on processors without them and refuses output there).
//
// State (after the stream header): u32 key[4] at 0, u32 counter[4] at 16,
// u32 pending at 32 (0 to 4), u32 block[4] at 36, u32 spare at 52.  A call
// that ends on a block boundary computes the next block and keeps it whole.
// Reals as for PHILOX4X32X10.
#include <immintrin.h>

#include "frame/export.h"
#include "rng/counter_based.h"
#include "rng/word_map.h"

#define CVN_AES __attribute__((target("aes")))

namespace cvn::rng {

struct Ars5 {
  using State = QstArs5State;
  static constexpr int kKeyWords = 4;
  static constexpr bool kKeepsNextBlock = true;
  struct Keys {
    __m128i k[6];
  };
  static Keys keys(const State &st) {
    Keys keys;
    const __m128i weyl = _mm_set_epi64x(int64_t(0xBB67AE8584CAA73Bull), int64_t(0x9E3779B97F4A7C15ull));
    keys.k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(st.key));
    for (int i = 1; i < 6; ++i) keys.k[i] = _mm_add_epi64(keys.k[i - 1], weyl);
    return keys;
  }
  static int available() { return __qstCPUisAES() ? 0 : QST_RC_NO_AESNI; }

  CVN_AES static __m128i encrypt(const Keys &k, __m128i v) {
    v = _mm_xor_si128(v, k.k[0]);
    for (int i = 1; i < 5; ++i) v = _mm_aesenc_si128(v, k.k[i]);
    return _mm_aesenclast_si128(v, k.k[5]);
  }

  CVN_AES static void block(const Keys &k, const uint32_t ctr[4], uint32_t out[4]) {
    const __m128i v = encrypt(k, _mm_loadu_si128(reinterpret_cast<const __m128i *>(ctr)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), v);
  }

  // Eight independent blocks per step keep the AES unit busy.
  CVN_AES static void blocks(const Keys &k, u128 ctr, uint64_t count, uint32_t *out) {
    auto load = [](u128 c) { return _mm_set_epi64x(int64_t(uint64_t(c >> 64)), int64_t(uint64_t(c))); };
    constexpr int kStep = 8;
    for (; count >= kStep; count -= kStep, ctr += kStep, out += 4 * kStep) {
      __m128i v[kStep];
      for (int b = 0; b < kStep; ++b) v[b] = _mm_xor_si128(load(ctr + unsigned(b)), k.k[0]);
      for (int i = 1; i < 5; ++i)
        for (__m128i &x : v) x = _mm_aesenc_si128(x, k.k[i]);
      for (int b = 0; b < kStep; ++b)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * b), _mm_aesenclast_si128(v[b], k.k[5]));
    }
    for (; count; --count, ++ctr, out += 4)
      _mm_storeu_si128(reinterpret_cast<__m128i *>(out), encrypt(k, load(ctr)));
  }

  template <class T>
  static void map(const uint32_t *w, int n, T *r, T a, T b) {
    map_words<true>(w, n, r, T((b - a) * T(0x1p-32)), T((a + b) * T(0.5)));
  }
};

}  // namespace cvn::rng

CVN_COUNTER_BASED_EXPORTS(ARS5, cvn::rng::Ars5, ars5_state_is_valid)
