// Jump-ahead of generators whose step A is linear over GF(2).  With P the
// characteristic polynomial of A, A^N = r(A) for r = x^N mod P, so a state
// moves N steps as r(A) s = sum r_i A^i s, evaluated with the generator's own
// step and the XOR of two states (callbacks) by Horner's rule or by a
// sliding window of 8 bits over a table of 128 precomputed states.
//
// x^N mod P: left-to-right binary powering from x, squaring by spreading
// bits and multiplying by x by a shift.  The AVX2 build reduces the squares
// by Barrett's method (carry-less products, one reciprocal per call) when
// the processor multiplies carry-less; otherwise the reduction runs over P's
// term list, taking out the top coefficients in blocks of degree - d2 (d2
// the second-highest exponent) and adding them back shifted by every term.
// Both give the same remainder.  The count is an unsigned 64-bit number.
#include <cstring>
#include <new>

#include "cvn_core.h"
#include "cvn_rng.h"
#include "frame/export.h"
#include "rng/gf2.h"

namespace {

namespace gf2 = cvn::rng::gf2;
using gf2::Word;

// f (degree below bound) modulo P by the term list; f has room for
// words_for(bound) words, t for the largest block.
void reduce_by_terms(Word *f, int64_t bound, int64_t degree, int term_count, const int32_t *terms, Word *t) {
  const int64_t second = term_count > 1 ? terms[term_count - 2] : 0;
  for (int64_t j = bound; j > degree;) {
    const int64_t m = j + second - degree > degree ? j + second - degree : degree;
    // t = the coefficients m .. j - 1, which the term x^degree cancels in
    // place; every other term e adds t x^(e + m - degree), below m.
    const int64_t len = j - m;
    const int n = gf2::words_for(len);
    const int word = int(m >> 6), s = int(m & 63);
    for (int i = 0; i < n; ++i) {
      Word v = f[word + i] >> s;
      if (s && word + i + 1 < gf2::words_for(j)) v |= f[word + i + 1] << (64 - s);
      t[i] = v;
    }
    gf2::truncate(t, n, len);
    gf2::truncate(f, gf2::words_for(j), m);
    for (int k = 0; k + 1 < term_count; ++k) gf2::xor_shifted(f, t, n, terms[k] + m - degree);
    j = m;
  }
}

}  // namespace

CVN_EXPORT int __qstPolyRem(long long n_signed, long long degree, int termCount, const int32_t *terms,
                            int remWords, uint32_t *rem) {
  if (!rem || (termCount > 0 && !terms)) return QST_RC_NULL_POINTER;
  const uint64_t n = uint64_t(n_signed);
  if (n < uint64_t(degree)) {
    std::memset(rem, 0, sizeof(uint32_t) * size_t(remWords));
    rem[n >> 5] = 1u << (n & 31);
    return 0;
  }
  // One block: P, the remainder and its square, a block of coefficients,
  // and the reducer's memory (25 l words hold it for any degree of use).
  const int l = int((degree + 64) / 64);
  const bool products = CVN_XEL_AVX2 && degree >= 2 && gf2::has_clmul();
  size_t words = 25 * size_t(l);
  if (products && 4 * size_t(l) + gf2::Barrett::memory_words(degree) > words)
    words = 4 * size_t(l) + gf2::Barrett::memory_words(degree);
  Word *scratch = static_cast<Word *>(cvn_serv_allocate(sizeof(Word) * words, 128));
  if (!scratch) return QST_RC_NO_MEMORY;
  Word *p = scratch, *f = p + l, *t = f + 2 * l, *barrett_memory = t + l;
  std::memset(p, 0, sizeof(Word) * size_t(4 * l));
  for (int k = 0; k < termCount; ++k) gf2::flip(p, terms[k]);

  alignas(gf2::Barrett) unsigned char barrett_room[sizeof(gf2::Barrett)];
  const gf2::Barrett *barrett = nullptr;
  if (products) barrett = new (barrett_room) gf2::Barrett(p, degree, barrett_memory);

  // f = x, bound the degree + 1 it may have; then the bits of n below its
  // leading one, from the top.
  f[0] = 2;
  int64_t bound = 2;
  for (int b = 62 - __builtin_clzll(n); b >= 0; --b) {
    gf2::square(f, l, f);
    bound = 2 * bound - 1;
    if (bound > degree) {
      if (barrett)
        barrett->reduce(f);
      else
        reduce_by_terms(f, bound, degree, termCount, terms, t);
      bound = degree;
    }
    if ((n >> b) & 1) {
      Word carry = 0;
      for (int i = 0; i < l; ++i) {
        const Word w = f[i];
        f[i] = w << 1 | carry;
        carry = w >> 63;
      }
      ++bound;
      if (bound > degree) {
        if (gf2::bit(f, degree)) gf2::xor_into(f, p, l);
        bound = degree;
      }
    }
  }
  const int out = int((degree + 31) / 32);
  std::memset(rem, 0, sizeof(uint32_t) * size_t(remWords));
  std::memcpy(rem, f, sizeof(uint32_t) * size_t(out));
  cvn_serv_deallocate(scratch);
  return 0;
}

namespace {

// The blocks a driver takes from the host, returned together.
class Blocks {
 public:
  ~Blocks() {
    for (int i = 0; i < count_; ++i) cvn_serv_deallocate(blocks_[i]);
  }
  // A block of `bytes` bytes, or null (and every later take null too).
  template <class T>
  T *take(size_t bytes) {
    void *b = failed_ ? nullptr : cvn_serv_allocate(bytes, 128);
    failed_ = !b;
    if (b) blocks_[count_++] = b;
    return static_cast<T *>(b);
  }
  bool failed() const { return failed_; }

 private:
  void *blocks_[4];
  int count_ = 0;
  bool failed_ = false;
};

// The highest set bit of the remainder below the degree, -1 for none.
int highest_bit(const uint32_t *rem, int degree) {
  for (int i = degree - 1; i >= 0; --i)
    if ((rem[i >> 5] >> (i & 31)) & 1) return i;
  return -1;
}

bool bit_of(const uint32_t *rem, int i) { return (rem[i >> 5] >> (i & 31)) & 1; }

}  // namespace

// Both drivers: nothing for a count of 0; the stream's already generated
// outputs first (prepare); then the remainder of x^nskip and r(A) state by
// the driver's rule; on any failure QST_RC_NO_MEMORY with the stream as
// prepare left it.
CVN_EXPORT int __qst_SkipAheadHorner(QstStreamState *state, QstJumpClear, QstJumpAdd add, QstJumpCopy copy,
                                     QstJumpStep step, QstJumpStore store, QstJumpPrepare prepare,
                                     unsigned long long nskip, int remWords, int degree, int workBytes,
                                     int termCount, const int32_t *terms) {
  if (!state || !add || !copy || !step || !store || !prepare) return QST_RC_NULL_POINTER;
  int r = 0;
  if (nskip == 0 || prepare(state, &nskip, &r) == 0) return 0;
  Blocks blocks;
  uint32_t *rem = blocks.take<uint32_t>(size_t(remWords) * 8);
  QstStreamState *w = blocks.take<QstStreamState>(size_t(workBytes));
  if (blocks.failed() || __qstPolyRem((long long)nskip, degree, termCount, terms, remWords, rem) != 0)
    return QST_RC_NO_MEMORY;
  // w = r(A) state by Horner's rule from the leading coefficient.
  const int t = highest_bit(rem, degree);
  copy(w, state, 0);
  if (t > 0) {
    step(w);
    for (int i = t - 1; i >= 1; --i) {
      if (bit_of(rem, i)) add(w, state, 0);
      step(w);
    }
    if (bit_of(rem, 0)) add(w, state, 0);
  }
  store(state, w, r);
  return 0;
}

CVN_EXPORT int __qst_SkipAheadSWin(QstStreamState *state, QstJumpClear clear, QstJumpAdd add, QstJumpCopy copy,
                                   QstJumpStep step, QstJumpStore store, QstJumpPrepare prepare,
                                   unsigned long long nskip, int remWords, int degree, int workBytes,
                                   int termCount, const int32_t *terms) {
  if (!state || !clear || !add || !copy || !step || !store || !prepare) return QST_RC_NULL_POINTER;
  int r = 0;
  if (nskip == 0 || prepare(state, &nskip, &r) == 0) return 0;
  Blocks blocks;
  uint32_t *rem = blocks.take<uint32_t>(size_t(remWords) * 8);
  QstStreamState *temp = blocks.take<QstStreamState>(size_t(workBytes));
  auto *table = blocks.take<unsigned char>(size_t(workBytes) * 128);
  QstStreamState *w = blocks.take<QstStreamState>(size_t(workBytes));
  if (blocks.failed() || __qstPolyRem((long long)nskip, degree, termCount, terms, remWords, rem) != 0)
    return QST_RC_NO_MEMORY;
  auto entry = [table, workBytes](int k) {
    return reinterpret_cast<QstStreamState *>(table + size_t(k) * size_t(workBytes));
  };
  // T[k] = (A^7 + sum over the set bits b of k of A^b) state, built along a
  // reflected Gray code whose bits come in from the top, so that each entry
  // is its predecessor plus one power A^b state.
  int gray[128];
  gray[0] = 0;
  for (int v = 64, have = 1; v >= 1; v >>= 1, have *= 2)
    for (int i = 0; i < have; ++i) gray[have + i] = v ^ gray[have - 1 - i];
  copy(entry(0), state, 0);
  for (int i = 0; i < 7; ++i) step(entry(0));
  for (int k = 1; k < 128; ++k) {
    const int changed = gray[k - 1] ^ gray[k];
    copy(temp, state, 0);
    for (int b = changed; b > 1; b >>= 1) step(temp);
    copy(entry(gray[k]), entry(gray[k - 1]), 0);
    add(entry(gray[k]), temp, 0);
  }
  // Horner's rule in digits of 8 bits that start with a set bit.
  clear(w);
  int i = highest_bit(rem, degree);
  while (i >= 7) {
    if (!bit_of(rem, i)) {
      step(w);
      --i;
      continue;
    }
    for (int s = 0; s < 8; ++s) step(w);
    int k = 0;
    for (int b = i - 1; b >= i - 7; --b) k = k << 1 | int(bit_of(rem, b));
    add(w, entry(k), 0);
    i -= 8;
  }
  for (; i >= 0; --i) {
    step(w);
    if (bit_of(rem, i)) add(w, state, 0);
  }
  store(state, w, r);
  return 0;
}
