// MT19937: the 32-bit Mersenne twister (624 words, middle distance 397,
// matrix 0x9908B0DF, tempering 11, 7 & 0x9D2C5680, 15 & 0xEFC60000, 18),
// seeded by the initialisation by array.
//
// State (after the stream header): u32 words[624] at 0, the current block of
// raw words; i32 position at 2496, how many of them were delivered; 4 bytes
// reserved.  Skip-ahead generates and drops short counts (below 2^21 words,
// 2^20 in the compatible build) and jumps over longer ones with x^N modulo
// the characteristic polynomial of the one-word step.
//
// The jump's work states are stream-sized records whose 624 words and
// position form a circular window: word q (the position, 624 read as 0) is
// the oldest of 624 consecutive raw words.  These callbacks serve SFMT19937
// as well for clearing and copying.
#include <algorithm>
#include <cstring>

#include "frame/export.h"
#include "rng/jump_callbacks.h"
#include "rng/twister.h"

namespace cvn::rng {
namespace {

struct Mt19937Params {
  static constexpr int N = 624, M = 397;
  static constexpr uint32_t kUpper = 0x80000000u, kLower = 0x7fffffffu;
  static constexpr int kTemperShift = 11;
  using State = QstMt19937State;
  static TwisterConstants constants(const State &) { return {0x9908B0DFu, 0x9D2C5680u, 0xEFC60000u}; }
  static bool constants_valid(const State &, int) { return true; }  // the state holds none
};
using Mt = Twister<Mt19937Params>;

constexpr int kDegree = 19937;
// Counts from here on jump; shorter ones are generated.
constexpr unsigned long long kJumpFrom = CVN_XEL_AVX2 ? 1ull << 21 : 1ull << 20;

QstMt19937State *work(QstStreamState *s) { return Mt::state(s); }
const QstMt19937State *work(const QstStreamState *s) {
  return reinterpret_cast<const QstMt19937State *>(state_of(s));
}
int window_start(const QstMt19937State &w) { return w.position == 624 ? 0 : w.position; }

}  // namespace

void mt_jump_clear(QstStreamState *w) {
  std::memset(work(w)->words, 0, sizeof work(w)->words);
  work(w)->position = 0;
}

void mt_jump_copy(QstStreamState *d, const QstStreamState *s, int) {
  std::memcpy(work(d)->words, work(s)->words, sizeof work(d)->words);
  work(d)->position = work(s)->position;
}

namespace {

// d's window += s's window, the two aligned at their oldest words.
void mt_jump_add(QstStreamState *d, const QstStreamState *s, int) {
  uint32_t *dw = work(d)->words;
  const uint32_t *sw = work(s)->words;
  const int pd = window_start(*work(d)), ps = window_start(*work(s));
  // The 624 words in at most three runs where neither index wraps.
  for (int k = 0; k < 624;) {
    const int i = (pd + k) % 624, j = (ps + k) % 624;
    const int run = std::min({624 - i, 624 - j, 624 - k});
    for (int t = 0; t < run; ++t) dw[i + t] ^= sw[j + t];
    k += run;
  }
}

// The oldest word of the window becomes the next raw word.
void mt_jump_step(QstStreamState *s) {
  QstMt19937State &w = *work(s);
  const int q = window_start(w);
  const uint32_t a = 0x9908B0DFu;
  uint32_t *x = w.words;
  if (q <= 226)
    x[q] = x[q + 397] ^ Mt::twist(x[q], x[q + 1], a);
  else if (q <= 622)
    x[q] = x[q - 227] ^ Mt::twist(x[q], x[q + 1], a);
  else
    x[623] = x[396] ^ Mt::twist(x[623], x[0], a);
  w.position = q == 623 ? 0 : q + 1;
}

// The window, rotated so that its oldest word is word 0, in block-consumed
// form.
void mt_jump_store(QstStreamState *stream, const QstStreamState *w, int) {
  const int q = window_start(*work(w));
  uint32_t *out = work(stream)->words;
  const uint32_t *in = work(w)->words;
  std::memcpy(out, in + q, sizeof(uint32_t) * size_t(624 - q));
  std::memcpy(out + (624 - q), in, sizeof(uint32_t) * size_t(q));
  work(stream)->position = 624;
}

// Uses the rest of the current block first: a skip within it only moves the
// position; a longer one leaves the block consumed and the steps still to go
// from there.  The count is unsigned; nothing here can wrap.
int mt_jump_prepare(QstStreamState *stream, unsigned long long *nskip, int *r) {
  *r = 0;
  QstMt19937State &st = *work(stream);
  const unsigned long long rest = unsigned(624 - st.position);
  if (*nskip <= rest) {
    st.position += int(*nskip);
    return 0;
  }
  *nskip -= rest;
  st.position = 624;
  return 1;
}

// Generates and drops count raw words, in pieces as the integer generator
// would draw them.
void skip_by_generating(QstMt19937State &st, unsigned long long count) {
  uint32_t buffer[2048];
  while (count) {
    const int piece = count < 2048 ? int(count) : 2048;
    Mt::raw(st, piece, buffer);
    count -= unsigned(piece);
  }
}

}  // namespace

}  // namespace cvn::rng

using Mt = cvn::rng::Mt;

CVN_EXPORT int __qstBRngMT19937InitStream(int method, QstStreamState *stream, int n, const void *params) {
  if (const int refused = cvn::rng::null_init(method, stream, n, params)) return refused;
  QstMt19937State &st = *Mt::state(stream);
  switch (method) {
    case QST_INITSTREAM_SEED:
      Mt::seed(st, n, static_cast<const uint32_t *>(params));
      st.reserved = 0;  // never read; set so that images hold no stray bytes
      return 0;
    case QST_INITSTREAM_SKIP: {
      const unsigned long long nskip = *static_cast<const unsigned long long *>(params);
      if (nskip < cvn::rng::kJumpFrom) {
        cvn::rng::skip_by_generating(st, nskip);
        return 0;
      }
      return __qst_SkipAheadSWin(stream, cvn::rng::mt_jump_clear, cvn::rng::mt_jump_add, cvn::rng::mt_jump_copy,
                                 cvn::rng::mt_jump_step, cvn::rng::mt_jump_store, cvn::rng::mt_jump_prepare, nskip,
                                 624, cvn::rng::kDegree, 2520, 135, __qstMT19937CharPoly);
    }
    default:
      return cvn::rng::refused(method);
  }
}

CVN_TWISTER_OUTPUTS(MT19937, mt19937_state_is_valid)
