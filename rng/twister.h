// The Mersenne twisters MT19937 (624 words, middle distance 397, one upper
// bit) and the MT2203 family (69 words, 34, 27 upper bits): the recurrence
//   x(k + N) = x(k + M) ^ twist(x(k), x(k + 1)),
//   twist(u, v) = ((u & upper) | (v & lower)) >> 1, ^ matrixA when v is odd,
// kept as a block of N raw words and the count already delivered, and the
// tempering y ^= y >> u; y ^= (y << 7) & B; y ^= (y << 15) & C; y ^= y >> 18.
//
// P supplies N, M, kUpper, kLower, kTemperShift (u), the State record
// (words[N], position, ...), constants(state) -> {matrixA, B, C} and
// constants_valid(state, member), whether a state's constants are those of
// the member.
#pragma once

#include <cstdint>
#include <cstring>

#include "cvn_rng.h"
#include "rng/service.h"
#include "rng/word_map.h"

namespace cvn::rng {

struct TwisterConstants {
  uint32_t matrix_a, mask_b, mask_c;
};

template <class P>
struct Twister {
  static constexpr int N = P::N, M = P::M;
  using State = typename P::State;

  static State *state(QstStreamState *s) { return reinterpret_cast<State *>(state_of(s)); }

  static uint32_t twist(uint32_t u, uint32_t v, uint32_t a) {
    return (((u & P::kUpper) | (v & P::kLower)) >> 1) ^ ((v & 1) ? a : 0);
  }

  static uint32_t temper(uint32_t y, const TwisterConstants &c) {
    y ^= y >> P::kTemperShift;
    y ^= (y << 7) & c.mask_b;
    y ^= (y << 15) & c.mask_c;
    y ^= y >> 18;
    return y;
  }

  // twist on lanes of 32-bit words: the odd v select matrixA by the mask
  // 0 - (v & 1).
  using Words = simd::wide_f32::I;
  static Words twist(Words u, Words v, Words a) {
    const Words y = (u & Words(int32_t(P::kUpper))) | (v & Words(int32_t(P::kLower)));
    return srl(y, 1) ^ ((Words(0) - (v & Words(1))) & a);
  }

  // w[i] = w[i + shift] ^ twist(w[i], w[i + 1]) for i in [from, to), in
  // order; the lanes of a step never read a word the step writes, since
  // shift is at least the lane count away from 0 and the reads of w[i + 1]
  // come before the writes.
  static int renew_run(uint32_t *w, int from, int to, int shift, uint32_t a) {
    const Words av{int32_t(a)};
    int i = from;
    for (; i + Words::lanes <= to; i += Words::lanes)
      (Words::load(w + i + shift) ^ twist(Words::load(w + i), Words::load(w + i + 1), av)).store(w + i);
    for (; i < to; ++i) w[i] = w[i + shift] ^ twist(w[i], w[i + 1], a);
    return i;
  }

  // The first `count` words of the next block, in place: word i takes the
  // old word i + M while i + M < N and the new word i + M - N after, as
  // the recurrence asks.
  static void renew(uint32_t *w, int count, uint32_t a) {
    static_assert(N - M >= Words::lanes && M >= Words::lanes);
    renew_run(w, 0, count < N - M ? count : N - M, M, a);
    if (count > N - M) renew_run(w, N - M, count < N - 1 ? count : N - 1, M - N, a);
    if (count == N) w[N - 1] = w[M - 1] ^ twist(w[N - 1], w[0], a);
  }

  // Tempers n words in place.
  static void temper_all(uint32_t *w, int n, const TwisterConstants &c) {
    const Words b{int32_t(c.mask_b)}, cc{int32_t(c.mask_c)};
    int i = 0;
    for (; i + Words::lanes <= n; i += Words::lanes) {
      Words y = Words::load(w + i);
      y = y ^ srl(y, P::kTemperShift);
      y = y ^ (sll(y, 7) & b);
      y = y ^ (sll(y, 15) & cc);
      (y ^ srl(y, 18)).store(w + i);
    }
    for (; i < n; ++i) w[i] = temper(w[i], c);
  }

  // The next n >= 1 raw words into out.  A call that goes beyond the next
  // block leaves the last N raw words delivered as the block, in order,
  // with position N.
  static void raw(State &st, int n, uint32_t *out) {
    const uint32_t a = P::constants(st).matrix_a;
    const int p = st.position, rest = N - p;
    if (n <= rest) {
      std::memcpy(out, st.words + p, sizeof(uint32_t) * size_t(n));
      st.position = p + n;
      return;
    }
    std::memcpy(out, st.words + p, sizeof(uint32_t) * size_t(rest));
    int done = rest;
    if (n <= N) {
      renew(st.words, N, a);
      std::memcpy(out + done, st.words, sizeof(uint32_t) * size_t(n - done));
      st.position = n - done;
      return;
    }
    for (; n - done >= N; done += N) {
      renew(st.words, N, a);
      std::memcpy(out + done, st.words, sizeof(uint32_t) * N);
    }
    if (const int left = n - done) {
      // The block becomes the old words left..N-1 followed by the new words
      // 0..left-1: the last N delivered.
      renew(st.words, left, a);
      std::memcpy(out + done, st.words, sizeof(uint32_t) * size_t(left));
      uint32_t rotated[N];
      std::memcpy(rotated, st.words + left, sizeof(uint32_t) * size_t(N - left));
      std::memcpy(rotated + (N - left), st.words, sizeof(uint32_t) * size_t(left));
      std::memcpy(st.words, rotated, sizeof rotated);
    }
    st.position = N;
  }

  // Initialisation by array over the N words, with the key {1} for no words.
  static void seed(State &st, int n, const uint32_t *key) {
    static const uint32_t kOne = 1;
    if (n <= 0) key = &kOne, n = 1;
    uint32_t *w = st.words;
    w[0] = 19650218u;
    for (int i = 1; i < N; ++i) w[i] = 1812433253u * (w[i - 1] ^ (w[i - 1] >> 30)) + uint32_t(i);
    int i = 1, j = 0;
    for (int k = N > n ? N : n; k; --k) {
      w[i] = (w[i] ^ ((w[i - 1] ^ (w[i - 1] >> 30)) * 1664525u)) + key[j] + uint32_t(j);
      if (++i >= N) w[0] = w[N - 1], i = 1;
      if (++j >= n) j = 0;
    }
    for (int k = N - 1; k; --k) {
      w[i] = (w[i] ^ ((w[i - 1] ^ (w[i - 1] >> 30)) * 1566083941u)) - uint32_t(i);
      if (++i >= N) w[0] = w[N - 1], i = 1;
    }
    w[0] = 0x80000000u;
    st.position = N;
  }

  // Whether a saved state image is one the generator can be in: the
  // position at most N (N is the block-consumed form), the member's
  // constants, and a recurrence that is not stuck at zero.  The recurrence
  // reads the upper bits of the block's first word and every bit of the
  // others; when those are all zero, every word after the block is zero and
  // so are the block's words still to deliver (but for the first word's
  // lower bits at position 0).  Seeding sets the first word's top bit, and
  // from a state that is not zero the recurrence never reaches zero.
  static bool state_is_valid(const unsigned char *bytes, int member) {
    State st;
    std::memcpy(&st, bytes, sizeof st);
    if (st.position < 0 || st.position > N || !P::constants_valid(st, member)) return false;
    uint32_t live = st.words[0] & P::kUpper;
    for (int i = 1; i < N; ++i) live |= st.words[i];
    return live != 0;
  }

  static int integers(QstStreamState *s, int n, unsigned *r) {
    if (n <= 0) return 0;
    State &st = *state(s);
    raw(st, n, r);
    temper_all(r, n, P::constants(st));
    return 0;
  }

  // Reals from w (b - a) 2^-32 + a: in the AVX2 build one fused operation in
  // the output precision (floats from w rounded to float); in the
  // compatible build in double with two roundings, rounded to float last.
  template <class T>
  static int reals(QstStreamState *s, int n, T *r, T a, T b) {
    if (n <= 0) return 0;
    State &st = *state(s);
    const TwisterConstants c = P::constants(st);
    constexpr int kPiece = 1024;
    uint32_t w[kPiece];
    for (int done = 0; done < n;) {
      const int count = n - done < kPiece ? n - done : kPiece;
      raw(st, count, w);
      temper_all(w, count, c);
      if constexpr (sizeof(T) == 8 || CVN_XEL_AVX2)
        map_words<false>(w, count, r + done, T((b - a) * T(0x1p-32)), a);
      else
        map_words_via_double<false>(w, count, r + done, (double(b) - double(a)) * 0x1p-32, double(a));
      done += count;
    }
    return 0;
  }
};

}  // namespace cvn::rng

// The state check and the three output routines of twister NAME, whose
// Twister<...> instance is the type Mt at global scope.
#define CVN_TWISTER_OUTPUTS(NAME, state_check)                                                      \
  bool cvn::rng::state_check(const unsigned char *state, int member) {                              \
    return Mt::state_is_valid(state, member);                                                       \
  }                                                                                                 \
  CVN_EXPORT int __qstiBRng##NAME(QstStreamState *stream, int n, unsigned *r) {                     \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                    \
    return Mt::integers(stream, n, r);                                                              \
  }                                                                                                 \
  int cvn::rng::real_outputs::NAME(QstStreamState *stream, int n, float *r, float a, float b) {     \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                    \
    return Mt::reals(stream, n, r, a, b);                                                           \
  }                                                                                                 \
  int cvn::rng::real_outputs::NAME(QstStreamState *stream, int n, double *r, double a, double b) {  \
    if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;                    \
    return Mt::reals(stream, n, r, a, b);                                                           \
  }
