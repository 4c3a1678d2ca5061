// R250: the shift-register generator x[n] = x[n-250] XOR x[n-147] over a ring
// of the last 250 words.
//
// State (after the stream header): u32 w[250] at 0, u32 current at 1000 (the
// oldest word, the next replaced), u32 partner at 1004 (current + 103 mod
// 250).  Reals in both builds: c = (b - a) 2^-32 in double, w c + a with the
// product and the sum rounded apart; floats that double rounded to float.
#include <cstring>

#include "frame/export.h"
#include "rng/service.h"
#include "rng/word_map.h"
#include "vecmath/simd.h"

namespace cvn::rng {
namespace {

constexpr int kLag = 250, kTap = 103;  // x[n] = x[n - 250] ^ x[n - 250 + 103]

QstR250State *state(QstStreamState *s) { return reinterpret_cast<QstR250State *>(state_of(s)); }

// The next n words into out.  Short requests step in the ring; longer ones
// run the recurrence in out itself (the first 147 words from the ring
// alone, the next 103 from the ring and out, then from out alone) and leave
// the last 250 words as the ring, oldest first.
void words(QstR250State &st, int n, uint32_t *out) {
  uint32_t i = st.current, j = st.partner;
  if (n < kLag) {
    for (int k = 0; k < n; ++k) {
      out[k] = st.w[i] ^= st.w[j];
      i = i + 1 == kLag ? 0 : i + 1;
      j = j + 1 == kLag ? 0 : j + 1;
    }
    st.current = i, st.partner = j;
    return;
  }
  // ring[t] is x[n - 250 + t] for the first output x[n].
  uint32_t ring[kLag];
  for (int t = 0; t < kLag; ++t) ring[t] = st.w[(i + uint32_t(t)) % kLag];
  int k = 0;
  for (; k < kLag - kTap; ++k) out[k] = ring[k] ^ ring[k + kTap];
  for (; k < kLag; ++k) out[k] = ring[k] ^ out[k + kTap - kLag];
  // From here each word comes from words at least 147 before it: a lane
  // step never reads what it writes.
  using Words = simd::wide_f32::I;
  for (; k + Words::lanes <= n; k += Words::lanes)
    (Words::load(out + k - kLag) ^ Words::load(out + k + kTap - kLag)).store(out + k);
  for (; k < n; ++k) out[k] = out[k - kLag] ^ out[k + kTap - kLag];
  std::memcpy(st.w, out + n - kLag, sizeof st.w);
  st.current = 0, st.partner = kTap;
}

template <class T>
void reals(QstStreamState *s, int n, T *r, T a, T b) {
  const double c = (double(b) - double(a)) * 0x1p-32;
  constexpr int kPiece = 1024;
  uint32_t buffer[kPiece];
  for (int done = 0; done < n;) {
    const int count = n - done < kPiece ? n - done : kPiece;
    words(*state(s), count, buffer);
    if constexpr (sizeof(T) == 8)
      map_words<false, Rounding::kTwice>(buffer, count, r + done, c, double(a));
    else
      map_words_via_double<false, Rounding::kTwice>(buffer, count, r + done, c, double(a));
    done += count;
  }
}

}  // namespace

// The ring indexes, and a ring that is not all zero: every word is the XOR
// of two earlier ones, so from a zero ring come nothing but zeros.
bool r250_state_is_valid(const unsigned char *bytes, int) {
  QstR250State s;
  std::memcpy(&s, bytes, sizeof s);
  uint32_t live = 0;
  for (uint32_t w : s.w) live |= w;
  return live != 0 && s.current < kLag && s.partner == (s.current + kTap) % kLag;
}

}  // namespace cvn::rng

CVN_EXPORT int __qstBRngR250InitStream(int method, QstStreamState *stream, int n, const void *params) {
  if (const int refused = cvn::rng::null_init(method, stream, n, params)) return refused;
  QstR250State *st = cvn::rng::state(stream);
  switch (method) {
    case QST_INITSTREAM_SEED: {
      const auto *seed = static_cast<const uint32_t *>(params);
      uint32_t ring = 0;
      if (n >= cvn::rng::kLag)
        for (int i = 0; i < cvn::rng::kLag; ++i) ring |= seed[i];
      if (ring) {
        std::memcpy(st->w, seed, sizeof st->w);
      } else {
        // The congruential generator 69069 x mod 2^32 from the first word
        // (0 becomes 1), then words 3, 10, ..., 220 take their leading one
        // bit on the diagonal, which makes the 32 bit columns independent.
        // 250 zero words, a ring that would give only zeros, come here too,
        // as the zero word does.
        uint32_t x = n > 0 && seed[0] ? seed[0] : 1;
        for (uint32_t &w : st->w) w = x *= 69069u;
        for (int k = 0; k < 32; ++k)
          st->w[3 + 7 * k] = (st->w[3 + 7 * k] & (0xffffffffu >> k)) | (0x80000000u >> k);
      }
      st->current = 0;
      st->partner = cvn::rng::kTap;
      return 0;
    }
    default:
      return cvn::rng::refused(method);
  }
}

CVN_EXPORT int __qstiBRngR250(QstStreamState *stream, int n, unsigned *r) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  if (n > 0) cvn::rng::words(*cvn::rng::state(stream), n, r);
  return 0;
}

int cvn::rng::real_outputs::R250(QstStreamState *stream, int n, double *r, double a, double b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  cvn::rng::reals(stream, n, r, a, b);
  return 0;
}

int cvn::rng::real_outputs::R250(QstStreamState *stream, int n, float *r, float a, float b) {
  if (const int refused = cvn::rng::null_output(stream, n, r)) return refused;
  cvn::rng::reals(stream, n, r, a, b);
  return 0;
}
