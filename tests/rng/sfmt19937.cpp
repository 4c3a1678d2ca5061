// SFMT19937 against a scalar reference written here from the published
// definition (32-bit words, the 128-bit shifts by hand): seeding, the
// published first outputs, any split of calls and types, the mapping to
// reals, and skip-ahead on both sides of the drivers' threshold, inside
// 128-bit words and for counts of 2^63 and more.
#include <gtest/gtest.h>

#include "rng_support.h"

namespace cvn::test {
namespace {

// The reference: 624 words, a new block at a time, words read in order.
struct ReferenceSfmt {
  uint32_t w[624];
  int next = 624;

  explicit ReferenceSfmt(std::vector<uint32_t> key) {
    if (key.empty()) key = {1};
    const int m = int(key.size());
    auto f1 = [](uint32_t x) { return (x ^ (x >> 27)) * 1664525u; };
    auto f2 = [](uint32_t x) { return (x ^ (x >> 27)) * 1566083941u; };
    for (uint32_t &x : w) x = 0x8b8b8b8bu;
    uint32_t r = f1(w[0] ^ w[306] ^ w[623]);
    w[306] += r;
    r += uint32_t(m);
    w[317] += r;
    w[0] = r;
    int i = 1;
    for (int j = 0; j < std::max(m, 623); ++j) {
      r = f1(w[i] ^ w[(i + 306) % 624] ^ w[(i + 623) % 624]);
      w[(i + 306) % 624] += r;
      r += (j < m ? key[size_t(j)] : 0) + uint32_t(i);
      w[(i + 317) % 624] += r;
      w[i] = r;
      i = (i + 1) % 624;
    }
    for (int j = 0; j < 624; ++j) {
      r = f2(w[i] + w[(i + 306) % 624] + w[(i + 623) % 624]);
      w[(i + 306) % 624] ^= r;
      r -= uint32_t(i);
      w[(i + 317) % 624] ^= r;
      w[i] = r;
      i = (i + 1) % 624;
    }
    const uint32_t parity[4] = {1, 0, 0, 0x13c9e684u};
    uint32_t x = 0;
    for (int k = 0; k < 4; ++k) x ^= w[k] & parity[k];
    if (!(__builtin_popcount(x) & 1)) w[0] ^= 1;
  }

  static void shift_left_bytes(const uint32_t *in, uint32_t *out) {  // by 8 bits
    out[0] = in[0] << 8;
    for (int k = 1; k < 4; ++k) out[k] = in[k] << 8 | in[k - 1] >> 24;
  }
  static void shift_right_bytes(const uint32_t *in, uint32_t *out) {
    for (int k = 0; k < 3; ++k) out[k] = in[k] >> 8 | in[k + 1] << 24;
    out[3] = in[3] >> 8;
  }

  void new_block() {
    const uint32_t mask[4] = {0xdfffffefu, 0xddfecb7fu, 0xbffaffffu, 0xbffffff6u};
    for (int i = 0; i < 156; ++i) {
      const uint32_t *a = w + 4 * i, *b = w + 4 * ((i + 122) % 156), *c = w + 4 * ((i + 154) % 156),
                     *d = w + 4 * ((i + 155) % 156);
      uint32_t al[4], cr[4], r[4];
      shift_left_bytes(a, al);
      shift_right_bytes(c, cr);
      for (int k = 0; k < 4; ++k) r[k] = a[k] ^ al[k] ^ ((b[k] >> 11) & mask[k]) ^ cr[k] ^ (d[k] << 18);
      std::memcpy(w + 4 * i, r, sizeof r);
    }
  }

  uint32_t operator()() {
    if (next == 624) new_block(), next = 0;
    return w[next++];
  }
  std::vector<unsigned> words(size_t n) {
    std::vector<unsigned> out(n);
    for (auto &v : out) v = (*this)();
    return out;
  }
  void discard(unsigned long long n) {
    while (n--) (*this)();
  }
};


constexpr int kPosition = 2496, kUsed = 2512, kCount = 2516;

class Sfmt19937 : public NoLeaks {};

TEST_F(Sfmt19937, SeedingAndThePublishedOutputs) {
  StreamPtr s = new_stream(QST_BRNG_SFMT19937, {0x1234, 0x5678, 0x9abc, 0xdef0});
  EXPECT_EQ(draw_words(s.get(), 5), (std::vector<unsigned>{2920711183u, 3885745737u, 3501893680u, 856470934u, 1421864068u}));
  for (const std::vector<unsigned> &key : {std::vector<unsigned>{}, {1}, {0}, std::vector<unsigned>(700, 3)}) {
    StreamPtr t = new_stream(QST_BRNG_SFMT19937, key);
    EXPECT_EQ(state_field<int32_t>(t.get(), kPosition), 624);
    EXPECT_EQ(state_field<int32_t>(t.get(), kCount), 0);
    ReferenceSfmt ref(key);
    EXPECT_EQ(draw_words(t.get(), 1300), ref.words(1300)) << key.size();
  }
}

TEST_F(Sfmt19937, AnySplitOfCallsAndTypes) {
  ReferenceSfmt ref({99, 100});
  StreamPtr s = new_stream(QST_BRNG_SFMT19937, {99, 100});
  std::vector<unsigned> split;
  for (int n : {1, 3, 5, 625}) {
    const std::vector<unsigned> w = draw_words(s.get(), n);
    split.insert(split.end(), w.begin(), w.end());
    EXPECT_EQ(state_field<int32_t>(s.get(), kPosition) % 4, 0);
  }
  EXPECT_EQ(split, ref.words(634));
  // Reals: w read as signed, w s + c with s and c from double; floats take
  // s and c rounded to float.
  const double a = -1.25, b = 3.5;
  for (int n : {1, 2, 3, 7, 1000, 0}) {
    std::vector<double> d(size_t(n) + 1);
    std::vector<float> f(size_t(n) + 1);
    ASSERT_EQ(__qstdBRngSFMT19937(s.get(), n, d.data(), a, b), 0);
    const double ds = (b - a) * 0x1p-32, dc = (a + b) * 0.5;
    for (int i = 0; i < n; ++i) {
      const double v = double(int32_t(ref()));
      ASSERT_EQ(d[size_t(i)], CVN_XEL_AVX2 ? std::fma(v, ds, dc) : v * ds + dc) << n;
    }
    ASSERT_EQ(__qstsBRngSFMT19937(s.get(), n, f.data(), float(a), float(b)), 0);
    const float fs = float((double(float(b)) - double(float(a))) * 0x1p-32);
    const float fc = float((double(float(a)) + double(float(b))) * 0.5);
    for (int i = 0; i < n; ++i) {
      const float v = float(int32_t(ref()));
      ASSERT_EQ(f[size_t(i)], CVN_XEL_AVX2 ? std::fma(v, fs, fc) : v * fs + fc) << n;
    }
  }
  // On [0, 1): (w ^ 0x80000000) / 2^32 exactly; the float of 0x7fffffff is 1.
  double d[3];
  ASSERT_EQ(__qstdBRngSFMT19937(s.get(), 3, d, 0, 1), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(d[i], double(ref() ^ 0x80000000u) * 0x1p-32);
  EXPECT_EQ(float(int32_t(0x7fffffff)) * 0x1p-32f + 0.5f, 1.0f);
}

TEST_F(Sfmt19937, SkipAheadDrawsWhatDiscardingWould) {
  const unsigned long long counts[] = {0, 1, 3, 4, 5, 619, 620, 621, 700, 19967, 19968, 19969, 1000000};
  for (unsigned long long n : counts) {
    for (int drawn : {0, 1, 6, 624}) {
      ReferenceSfmt ref({17});
      StreamPtr s = new_stream(QST_BRNG_SFMT19937, {17});
      EXPECT_EQ(draw_words(s.get(), drawn), ref.words(size_t(drawn)));
      ASSERT_EQ(__qstSkipAheadStream(s.get(), n), 0);
      ref.discard(n);
      EXPECT_EQ(draw_words(s.get(), 11), ref.words(11)) << n << " after " << drawn;
      EXPECT_LE(state_field<int32_t>(s.get(), kUsed), state_field<int32_t>(s.get(), kCount));
    }
  }
  // A skip of 5 from the seeded state jumps into the second 128-bit word of
  // the next block: its last three words are the leftover.  With one word of
  // a new block drawn, a skip of 5 uses the three left of its first 128-bit
  // word and ends two words into the second, within the block.
  StreamPtr s = new_stream(QST_BRNG_SFMT19937, {17});
  ASSERT_EQ(__qstSkipAheadStream(s.get(), 5), 0);
  EXPECT_EQ(state_field<int32_t>(s.get(), kCount), 3);
  EXPECT_EQ(state_field<int32_t>(s.get(), kUsed), 0);
  EXPECT_EQ(state_field<int32_t>(s.get(), kPosition), 624);
  draw_words(s.get(), 4);
  ASSERT_EQ(__qstSkipAheadStream(s.get(), 5), 0);
  EXPECT_EQ(state_field<int32_t>(s.get(), kCount), 2);
  EXPECT_EQ(state_field<int32_t>(s.get(), kUsed), 0);
  EXPECT_EQ(state_field<int32_t>(s.get(), kPosition), 8);
  // Counts of 2^63 and more: composed from smaller skips.
  StreamPtr a = new_stream(QST_BRNG_SFMT19937, {3}), b = new_stream(QST_BRNG_SFMT19937, {3});
  draw_words(a.get(), 2);
  draw_words(b.get(), 2);
  ASSERT_EQ(__qstSkipAheadStream(a.get(), (1ull << 63) + 6), 0);
  ASSERT_EQ(__qstSkipAheadStream(b.get(), 1ull << 62), 0);
  ASSERT_EQ(__qstSkipAheadStream(b.get(), (1ull << 62) + 1), 0);
  ASSERT_EQ(__qstSkipAheadStream(b.get(), 5), 0);
  EXPECT_EQ(draw_words(a.get(), 9), draw_words(b.get(), 9));
  StreamPtr c = new_stream(QST_BRNG_SFMT19937, {3}), e = new_stream(QST_BRNG_SFMT19937, {3});
  ASSERT_EQ(__qstSkipAheadStream(c.get(), ~0ull), 0);
  ASSERT_EQ(__qstSkipAheadStream(e.get(), ~0ull / 2), 0);
  ASSERT_EQ(__qstSkipAheadStream(e.get(), ~0ull / 2 + 1), 0);
  EXPECT_EQ(draw_words(c.get(), 9), draw_words(e.get(), 9));
}

TEST_F(Sfmt19937, RefusedMethodsChangeNothing) {
  StreamPtr s = new_stream(QST_BRNG_SFMT19937, {5});
  draw_words(s.get(), 3);
  expect_refusals(s.get(), QST_RC_NO_LEAPFROG, 0, QST_RC_NO_SKIP_MULTIWORD);
  EXPECT_EQ(__qstBRngSFMT19937InitStream(7, s.get(), 0, nullptr), QST_RC_BAD_METHOD_CODE);
}

}  // namespace
}  // namespace cvn::test
