// SFMT19937: the SIMD-oriented Mersenne twister on 156 words of 128 bits.
// The new value of w[i] is
//   a ^ (a << 8) ^ ((b >> 11 per 32-bit lane) & MSK) ^ (c >> 8) ^ (d << 18 per lane)
// with a = w[i], b = w[i + 122], c = w[i + 154], d = w[i + 155] (indices
// modulo 156; << 8 and >> 8 shift the whole 128 bits), MSK = (0xdfffffef,
// 0xddfecb7f, 0xbffaffff, 0xbffffff6) from lane 0.  Outputs are the 32-bit
// words in order; seeding is the initialisation by array with lag 11 and mid
// 306, then the period certification.
//
// State (after the stream header): u32 words[624] at 0; i32 position at
// 2496 (next unread word, a multiple of 4); u32 leftover[3] at 2500, the
// rest of a 128-bit word a call or skip ended inside; i32 leftoverUsed at
// 2512 and leftoverCount at 2516.  Reals: w read as signed, w s + c with s =
// (b - a) 2^-32 and c = (a + b)/2 in double (rounded to float for floats).
//
// Skip-ahead jumps in 128-bit steps: Horner's rule below 19968 steps, the
// sliding window above, with x^N modulo the characteristic polynomial of
// the step.
#include <emmintrin.h>

#include <cstring>

#include "frame/export.h"
#include "rng/jump_callbacks.h"
#include "rng/service.h"
#include "rng/word_map.h"

namespace cvn::rng {
namespace {

constexpr int kWords = 624, kWide = 156;
constexpr int kPos1 = 122;
constexpr int kDegree = 19968;

QstSfmtState *state(QstStreamState *s) { return reinterpret_cast<QstSfmtState *>(state_of(s)); }
const QstSfmtState *state(const QstStreamState *s) {
  return reinterpret_cast<const QstSfmtState *>(state_of(s));
}

inline __m128i recursion(__m128i a, __m128i b, __m128i c, __m128i d) {
  const __m128i mask = _mm_set_epi32(int(0xbffffff6u), int(0xbffaffffu), int(0xddfecb7fu), int(0xdfffffefu));
  __m128i v = _mm_xor_si128(a, _mm_slli_si128(a, 1));
  v = _mm_xor_si128(v, _mm_and_si128(_mm_srli_epi32(b, 11), mask));
  v = _mm_xor_si128(v, _mm_srli_si128(c, 1));
  return _mm_xor_si128(v, _mm_slli_epi32(d, 18));
}

inline __m128i load(const uint32_t *w, int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(w + 4 * i)); }
inline void store(uint32_t *w, int i, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(w + 4 * i), v); }

// One step of the recursion on the 128-bit word i of a circular block.
inline void step_at(uint32_t *w, int i) {
  store(w, i,
        recursion(load(w, i), load(w, (i + kPos1) % kWide), load(w, (i + kWide - 2) % kWide),
                  load(w, (i + kWide - 1) % kWide)));
}

// The next block, in place: b is an old word for i < 34 and a new one after;
// c and d are always the two newest words.
void new_block(uint32_t *w) {
  __m128i c = load(w, kWide - 2), d = load(w, kWide - 1);
  for (int i = 0; i < kWide; ++i) {
    const __m128i v = recursion(load(w, i), load(w, (i + kPos1) % kWide), c, d);
    store(w, i, v);
    c = d;
    d = v;
  }
}

// The next n >= 1 words: the leftover first, then the block words from the
// position on, a new block whenever one is used up; a call that ends inside
// a 128-bit word keeps the rest of it as leftover and moves past it.
void words(QstSfmtState &st, int n, uint32_t *out) {
  int k = 0;
  while (k < n && st.leftoverUsed < st.leftoverCount) out[k++] = st.leftover[st.leftoverUsed++];
  if (k == n) return;
  int p = st.position;
  while (k < n) {
    if (p == kWords) {
      new_block(st.words);
      p = 0;
    }
    const int take = n - k < kWords - p ? n - k : kWords - p;
    std::memcpy(out + k, st.words + p, sizeof(uint32_t) * size_t(take));
    k += take;
    p += take;
  }
  if (const int e = p % 4) {
    std::memcpy(st.leftover, st.words + p, sizeof(uint32_t) * size_t(4 - e));
    st.leftoverUsed = 0;
    st.leftoverCount = 4 - e;
    p += 4 - e;
  }
  st.position = p;
}

template <class T>
void reals(QstStreamState *s, int n, T *r, T a, T b) {
  const double scale = (double(b) - double(a)) * 0x1p-32, center = (double(a) + double(b)) * 0.5;
  constexpr int kPiece = 1024;
  uint32_t buffer[kPiece];
  for (int done = 0; done < n;) {
    const int count = n - done < kPiece ? n - done : kPiece;
    words(*state(s), count, buffer);
    map_words<true>(buffer, count, r + done, T(scale), T(center));
    done += count;
  }
}

// ---------------------------------------------------------------------------
// Seeding: the initialisation by array (624 words, lag 11, mid 306).

uint32_t f1(uint32_t x) { return (x ^ (x >> 27)) * 1664525u; }
uint32_t f2(uint32_t x) { return (x ^ (x >> 27)) * 1566083941u; }

void seed_by_array(QstSfmtState &st, const uint32_t *key, int m) {
  uint32_t *w = st.words;
  auto at = [w](int i) -> uint32_t & { return w[i % kWords]; };
  for (uint32_t &x : st.words) x = 0x8b8b8b8bu;
  uint32_t r = f1(w[0] ^ w[306] ^ w[623]);
  w[306] += r;
  r += uint32_t(m);
  w[317] += r;
  w[0] = r;
  int i = 1;
  for (int j = 0, count = m > 623 ? m : 623; j < count; ++j) {
    r = f1(at(i) ^ at(i + 306) ^ at(i + 623));
    at(i + 306) += r;
    r += (j < m ? key[j] : 0) + uint32_t(i);
    at(i + 317) += r;
    at(i) = r;
    i = (i + 1) % kWords;
  }
  for (int j = 0; j < kWords; ++j) {
    r = f2(at(i) + at(i + 306) + at(i + 623));
    at(i + 306) ^= r;
    r -= uint32_t(i);
    at(i + 317) ^= r;
    at(i) = r;
    i = (i + 1) % kWords;
  }
  st.position = kWords;
  st.leftoverUsed = st.leftoverCount = 0;
  std::memset(st.leftover, 0, sizeof st.leftover);
  // Period certification: the parity of the state's inner product with
  // (1, 0, 0, 0x13c9e684) must be odd; otherwise bit 0 of word 0 flips.
  uint32_t x = (w[0] & 1u) ^ (w[3] & 0x13c9e684u);
  for (int s = 16; s; s >>= 1) x ^= x >> s;
  if (!(x & 1)) w[0] ^= 1;
}

void seed_default(QstSfmtState &st) {
  const uint32_t one = 1;
  seed_by_array(st, &one, 1);
}

// ---------------------------------------------------------------------------
// Jump callbacks: a step is one 128-bit word; work states align by whole
// 128-bit words.

// d += s, aligned at their positions (rounded down to 128-bit words).
void sfmt_jump_add(QstStreamState *d, const QstStreamState *s, int) {
  uint32_t *dw = state(d)->words;
  const uint32_t *sw = state(s)->words;
  const int o = (state(s)->position / 4 - state(d)->position / 4 + 2 * kWide) % kWide;
  for (int i = 0; i < kWide; ++i) store(dw, i, _mm_xor_si128(load(dw, i), load(sw, (i + o) % kWide)));
}

void sfmt_jump_step(QstStreamState *s) {
  QstSfmtState &w = *state(s);
  if (w.position == kWords) w.position = 0;
  step_at(w.words, w.position / 4);
  w.position += 4;
}

// The window rotated to start at its position, block consumed; with r the
// 32-bit words skipped of the last 128-bit word, its rest is the leftover.
void sfmt_jump_store(QstStreamState *stream, const QstStreamState *w, int r) {
  const int p = state(w)->position % kWords;
  QstSfmtState &st = *state(stream);
  std::memcpy(st.words, state(w)->words + p, sizeof(uint32_t) * size_t(kWords - p));
  std::memcpy(st.words + (kWords - p), state(w)->words, sizeof(uint32_t) * size_t(p));
  st.position = kWords;
  if (r) {
    std::memcpy(st.leftover, st.words + kWords - 4 + r, sizeof(uint32_t) * size_t(4 - r));
    st.leftoverUsed = 0;
    st.leftoverCount = 4 - r;
  }
}

// Uses the leftover and the rest of the block first.  What is left becomes
// whole 128-bit steps from the consumed block, the last one entered r
// words in.  All counts are unsigned: nothing wraps, whatever the count.
int sfmt_jump_prepare(QstStreamState *stream, unsigned long long *nskip, int *r) {
  *r = 0;
  QstSfmtState &st = *state(stream);
  const unsigned long long avail = unsigned(st.leftoverCount - st.leftoverUsed);
  if (*nskip <= avail) {
    st.leftoverUsed += int(*nskip);
    return 0;
  }
  *nskip -= avail;
  st.leftoverUsed = st.leftoverCount;
  const int p = st.position;
  const int e = int((unsigned(p) + *nskip) % 4);
  if (*nskip > unsigned(kWords - p)) {
    const unsigned long long beyond = *nskip - unsigned(kWords - p);  // q - 624
    st.position = kWords;
    *nskip = beyond / 4 + (e != 0);
    *r = e;
    return 1;
  }
  const int q = p + int(*nskip);
  if (e == 0) {
    st.position = q;
  } else {
    std::memcpy(st.leftover, st.words + q, sizeof(uint32_t) * size_t(4 - e));
    st.leftoverUsed = 0;
    st.leftoverCount = 4 - e;
    st.position = q + 4 - e;
  }
  return 0;
}

}  // namespace

// The positions within their ranges, and a block that is not all zero: the
// recursion is invertible, so the zero block is the only one it maps to
// itself, and from it come nothing but zeros (after at most three leftover
// words).  Seeding never makes it: the period certification sets a bit of a
// block that fails.  (That parity test is no test of a saved block: about
// half the blocks the recursion reaches fail it.)
bool sfmt19937_state_is_valid(const unsigned char *bytes, int) {
  QstSfmtState s;
  std::memcpy(&s, bytes, sizeof s);
  uint32_t live = 0;
  for (uint32_t w : s.words) live |= w;
  return live != 0 && s.position >= 0 && s.position <= kWords && s.position % 4 == 0 && s.leftoverCount >= 0 &&
         s.leftoverCount <= 3 && s.leftoverUsed >= 0 && s.leftoverUsed <= s.leftoverCount;
}

}  // namespace cvn::rng

CVN_EXPORT int __qstBRngSFMT19937InitStream(int method, QstStreamState *stream, int n, const void *params) {
  if (const int refused = cvn::rng::null_init(method, stream, n, params)) return refused;
  using namespace cvn::rng;
  switch (method) {
    case QST_INITSTREAM_SEED:
      if (n >= 1)
        seed_by_array(*state(stream), static_cast<const uint32_t *>(params), n);
      else
        seed_default(*state(stream));
      return 0;
    case QST_INITSTREAM_SKIP: {
      const unsigned long long nskip = *static_cast<const unsigned long long *>(params);
      const auto driver = nskip < unsigned(kDegree) ? __qst_SkipAheadHorner : __qst_SkipAheadSWin;
      return driver(stream, mt_jump_clear, sfmt_jump_add, mt_jump_copy, sfmt_jump_step, sfmt_jump_store,
                    sfmt_jump_prepare, nskip, 624, kDegree, 2536, 6711, __qstSFMT19937CharPoly);
    }
    default:
      return refused(method);
  }
}

CVN_EXPORT int __qstiBRngSFMT19937(QstStreamState *stream, int n, unsigned *r) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  if (n > 0) cvn::rng::words(*cvn::rng::state(stream), n, r);
  return 0;
}

int cvn::rng::real_outputs::SFMT19937(QstStreamState *stream, int n, double *r, double a, double b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  cvn::rng::reals(stream, n, r, a, b);
  return 0;
}

int cvn::rng::real_outputs::SFMT19937(QstStreamState *stream, int n, float *r, float a, float b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  cvn::rng::reals(stream, n, r, a, b);
  return 0;
}
