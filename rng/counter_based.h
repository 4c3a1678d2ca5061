// The counter-based generators PHILOX4X32X10 and ARS5: a block function of
// (key, 128-bit counter) gives four 32-bit words per counter value.  Both
// keep the counter of the next block to compute, the block computed last
// and how many of its words are still to be delivered; they differ in the
// block function and in what a call that ends on a block boundary leaves:
// PHILOX4X32X10 nothing pending, ARS5 the next block computed and whole.
//
// G supplies:
//   State                 key, counter[4], pending, block[4], spare
//   kKeyWords             32-bit seed words of the key
//   kKeepsNextBlock       true for ARS5
//   Keys, keys(state)     what the block function needs, made once per call
//   block(keys, ctr, out)            one block
//   blocks(keys, ctr, count, out)    count consecutive blocks, 4 count words
//   available()           0, or the status that refuses output and skips
//   map(words, n, r, a, b)           the mapping of words to reals
#pragma once

#include <cstdint>
#include <cstring>

#include "cvn_rng.h"
#include "rng/service.h"

namespace cvn::rng {

using u128 = unsigned __int128;

template <class G>
struct CounterBased {
  using State = typename G::State;
  using Keys = typename G::Keys;

  static State *state(QstStreamState *s) { return reinterpret_cast<State *>(state_of(s)); }

  static bool state_is_valid(const unsigned char *bytes) {
    State st;
    std::memcpy(&st, bytes, sizeof st);
    return st.pending <= (G::kKeepsNextBlock ? 4u : 3u);
  }

  static u128 counter(const State &st) {
    u128 c = 0;
    for (int i = 3; i >= 0; --i) c = c << 32 | st.counter[i];
    return c;
  }
  static void set_counter(State &st, u128 c) {
    for (int i = 0; i < 4; ++i, c >>= 32) st.counter[i] = uint32_t(c);
  }

  // Blocks that D words past the pending ones reach into (D >= 1, or D = 0
  // for ARS5, whose next block is always computed).
  static uint64_t blocks_for(uint64_t d) { return d / 4 + (G::kKeepsNextBlock || d % 4 != 0); }

  // Moves past D words beyond the pending ones (none pending) without delivering them
  // (out null) or delivering them: the blocks before the last are written
  // whole, the last is kept in the state and delivered in part.
  static void advance(State &st, const Keys &keys, uint64_t d, uint32_t *out) {
    const uint64_t count = blocks_for(d);
    const u128 first = counter(st);
    if (out) G::blocks(keys, first, count - 1, out);
    const u128 last = first + (count - 1);
    uint32_t ctr[4];
    for (int i = 0; i < 4; ++i) ctr[i] = uint32_t(last >> (32 * i));
    G::block(keys, ctr, st.block);
    const uint64_t rest = d - 4 * (count - 1);
    if (out) std::memcpy(out + 4 * (count - 1), st.block, sizeof(uint32_t) * rest);
    set_counter(st, last + 1);
    st.pending = uint32_t(4 * count - d);
  }

  // The next n >= 1 words.
  static void words(State &st, const Keys &keys, int n, uint32_t *out) {
    const int pending = int(st.pending);
    const int take = n < pending ? n : pending;
    std::memcpy(out, st.block + (4 - pending), sizeof(uint32_t) * size_t(take));
    st.pending = uint32_t(pending - take);
    if (n > take) advance(st, keys, uint64_t(n - take), out + take);
  }

  static int init(int method, QstStreamState *s, int n, const void *params) {
    State *st = state(s);
    switch (method) {
      case QST_INITSTREAM_SEED: {
        // Key words, then counter words from the lowest; missing words 0.
        const auto *seed = static_cast<const uint32_t *>(params);
        uint32_t words[G::kKeyWords + 4] = {};
        for (int i = 0; i < n && i < G::kKeyWords + 4; ++i) words[i] = seed[i];
        std::memset(st, 0, sizeof *st);
        std::memcpy(st->key, words, sizeof st->key);
        std::memcpy(st->counter, words + G::kKeyWords, sizeof st->counter);
        return 0;
      }
      case QST_INITSTREAM_SKIP: {
        if (const int rc = G::available()) return rc;
        skip(*st, *static_cast<const uint64_t *>(params), 0, 0, true);
        return 0;
      }
      case QST_INITSTREAM_SKIP_MULTIWORD: {
        if (const int rc = G::available()) return rc;
        // The count is at most 192 bits: words after the third are not read.
        uint64_t w[3] = {};
        for (int i = 0; i < n && i < 3; ++i) w[i] = static_cast<const uint64_t *>(params)[i];
        skip(*st, w[0], w[1], w[2], false);
        return 0;
      }
      default:
        return refused(method);
    }
  }

  // Skips N = w0 + w1 2^64 + w2 2^128 words: the words that drawing them
  // would leave to come, the counter wrapping modulo 2^128.  A single-word
  // count (one) leaves the very state drawing leaves; a multi-word count
  // that ends on a block boundary leaves PHILOX4X32X10's block buffer as it
  // was, since nothing reads it before it is written again.
  static void skip(State &st, uint64_t w0, uint64_t w1, uint64_t w2, bool one) {
    const uint64_t pending = st.pending;
    if (w1 == 0 && w2 == 0 && w0 <= pending) {
      st.pending = uint32_t(pending - w0);
      return;
    }
    // D = N - pending, by a borrow through the three words.
    const uint64_t d0 = w0 - pending;
    const uint64_t borrow0 = w0 < pending;
    const uint64_t d1 = w1 - borrow0;
    const uint64_t d2 = w2 - (w1 < borrow0);
    const Keys keys = G::keys(st);
    if (one) {
      advance(st, keys, d0, nullptr);
      return;
    }
    // The counter moves by D div 4 (modulo 2^128) whole blocks; the D mod 4
    // words left come from the block of the new counter.
    const u128 quarter = (u128(d2 << 62 | d1 >> 2) << 64) | (d1 << 62 | d0 >> 2);
    set_counter(st, counter(st) + quarter);
    st.pending = 0;
    const uint64_t rest = d0 & 3;
    if (rest || G::kKeepsNextBlock) advance(st, keys, rest, nullptr);
  }

  static int integers(QstStreamState *s, int n, unsigned *r) {
    if (const int rc = G::available()) return rc;
    if (n <= 0) return 0;
    State *st = state(s);
    words(*st, G::keys(*st), n, r);
    return 0;
  }

  template <class T>
  static int reals(QstStreamState *s, int n, T *r, T a, T b) {
    if (const int rc = G::available()) return rc;
    if (n <= 0) return 0;
    State *st = state(s);
    const Keys keys = G::keys(*st);
    constexpr int kPiece = 1024;
    alignas(32) uint32_t buffer[kPiece];
    for (int done = 0; done < n;) {
      const int count = n - done < kPiece ? n - done : kPiece;
      words(*st, keys, count, buffer);
      G::map(buffer, count, r + done, a, b);
      done += count;
    }
    return 0;
  }
};

}  // namespace cvn::rng

#define CVN_COUNTER_BASED_EXPORTS(NAME, G, state_check)                                                  \
  bool cvn::rng::state_check(const unsigned char *state, int) {                                          \
    return cvn::rng::CounterBased<G>::state_is_valid(state);                                             \
  }                                                                                                      \
  CVN_EXPORT int __qstBRng##NAME##InitStream(int method, QstStreamState *stream, int n, const void *p) { \
    if (const int refused = cvn::rng::null_init(method, stream, n, p)) return refused;                   \
    return cvn::rng::CounterBased<G>::init(method, stream, n, p);                                        \
  }                                                                                                      \
  CVN_EXPORT int __qstiBRng##NAME(QstStreamState *stream, int n, unsigned *r) {                          \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                         \
    return cvn::rng::CounterBased<G>::integers(stream, n, r);                                            \
  }                                                                                                      \
  int cvn::rng::real_outputs::NAME(QstStreamState *stream, int n, float *r, float a, float b) {          \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                         \
    return cvn::rng::CounterBased<G>::reals(stream, n, r, a, b);                                         \
  }                                                                                                      \
  int cvn::rng::real_outputs::NAME(QstStreamState *stream, int n, double *r, double a, double b) {       \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                         \
    return cvn::rng::CounterBased<G>::reals(stream, n, r, a, b);                                         \
  }
