// MT19937 against std::mt19937 (loaded with the initialisation by array done
// here) and the published outputs: seeding, any split of calls and types,
// the mapping to reals, and skip-ahead against discard, against a jump done
// here for counts too long to discard, and for counts of 2^63 and more.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "rng_support.h"
#include "twister_support.h"

namespace cvn::test {
namespace {

// std::mt19937 after the initialisation by array with `key`.
std::mt19937 engine(const std::vector<uint32_t> &key) {
  const ReferenceTwister t = reference_mt19937(key);
  std::stringstream text;
  for (uint32_t w : t.x) text << w << ' ';
  text << 624;
  std::mt19937 e;
  text >> e;
  return e;
}


std::vector<unsigned> next(std::mt19937 &e, size_t n) {
  std::vector<unsigned> w(n);
  for (auto &v : w) v = unsigned(e());
  return w;
}

class Mt19937 : public NoLeaks {};

TEST_F(Mt19937, SeedingIsTheInitialisationByArray) {
  StreamPtr s = new_stream(QST_BRNG_MT19937, {0x123, 0x234, 0x345, 0x456});
  EXPECT_EQ(draw_words(s.get(), 5), (std::vector<unsigned>{1067595299, 955945823, 477289528, 4107218783, 4228976476}));
  for (const std::vector<unsigned> &key : {std::vector<unsigned>{}, {1}, {42}, {0, 0, 0}, std::vector<unsigned>(700, 9)}) {
    StreamPtr t = new_stream(QST_BRNG_MT19937, key);
    EXPECT_EQ(state_field<int32_t>(t.get(), 2496), 624);
    EXPECT_EQ(state_field<uint32_t>(t.get(), 0), 0x80000000u);
    std::mt19937 e = engine(key);
    EXPECT_EQ(draw_words(t.get(), 700), next(e, 700)) << key.size() << " words";
  }
  // One word goes through the initialisation by array, not the single-word one.
  StreamPtr one = new_stream(QST_BRNG_MT19937, {5489});
  std::mt19937 single(5489);
  EXPECT_NE(draw_words(one.get(), 4), next(single, 4));
}

TEST_F(Mt19937, AnySplitOfCallsAndTypes) {
  std::mt19937 e = engine({2718});
  StreamPtr s = new_stream(QST_BRNG_MT19937, {2718});
  std::vector<unsigned> split;
  for (int n : {1, 623, 625, 2000}) {
    const std::vector<unsigned> w = draw_words(s.get(), n);
    split.insert(split.end(), w.begin(), w.end());
  }
  EXPECT_EQ(split, next(e, 3249));
  StreamPtr t = new_stream(QST_BRNG_MT19937, {2718});
  EXPECT_EQ(draw_words(t.get(), 3249), split);
  EXPECT_EQ(state_field<int32_t>(t.get(), 2496), 624);
  // Reals: on [0, 1) doubles are w / 2^32 and floats that rounded; on other
  // intervals the build's formula.
  for (int n : {0, 1, 7, 624, 1500, -3}) {
    const int count = std::max(n, 0);
    std::vector<double> d(size_t(count) + 1);
    std::vector<float> f(size_t(count) + 1);
    ASSERT_EQ(__qstdBRngMT19937(s.get(), n, d.data(), 0, 1), 0);
    for (int i = 0; i < count; ++i) ASSERT_EQ(d[size_t(i)], double(e()) * 0x1p-32) << n;
    ASSERT_EQ(__qstsBRngMT19937(s.get(), n, f.data(), 0, 1), 0);
    for (int i = 0; i < count; ++i) ASSERT_EQ(f[size_t(i)], float(double(e()) * 0x1p-32)) << n;
    ASSERT_EQ(__qstdBRngMT19937(s.get(), n, d.data(), -3, 0.7), 0);
    for (int i = 0; i < count; ++i) {
      const double w = double(e()), sc = (0.7 - -3.0) * 0x1p-32;
      ASSERT_EQ(d[size_t(i)], CVN_XEL_AVX2 ? std::fma(w, sc, -3.0) : w * sc + -3.0);
    }
    ASSERT_EQ(__qstsBRngMT19937(s.get(), n, f.data(), -3, 0.7f), 0);
    for (int i = 0; i < count; ++i) {
      const uint32_t w = uint32_t(e());
      const float fs = (0.7f - -3.0f) * 0x1p-32f;
      const double ds = (double(0.7f) - -3.0) * 0x1p-32;
      ASSERT_EQ(f[size_t(i)], CVN_XEL_AVX2 ? std::fma(float(w), fs, -3.0f) : float(double(w) * ds + -3.0));
    }
  }
  // The top words round to 1.0f on [0, 1); the double generator stays below 1.
  EXPECT_EQ(float(double(0xffffff80u) * 0x1p-32), 1.0f);
}

TEST_F(Mt19937, SkipAheadDrawsWhatDiscardingWould) {
  const unsigned long long counts[] = {0, 1, 624, 2047, 2048, (1ull << 20) - 1, 1ull << 20, (1ull << 20) + 1,
                                       (1ull << 21) - 1, 1ull << 21, (1ull << 21) + 1, 19967, 19968};
  for (unsigned long long n : counts) {
    for (int drawn : {0, 3, 624}) {
      StreamPtr s = new_stream(QST_BRNG_MT19937, {31, 4});
      std::mt19937 e = engine({31, 4});
      EXPECT_EQ(draw_words(s.get(), drawn), next(e, size_t(drawn)));
      ASSERT_EQ(__qstSkipAheadStream(s.get(), n), 0);
      e.discard(n);
      EXPECT_EQ(draw_words(s.get(), 9), next(e, 9)) << n << " after " << drawn;
    }
  }
}

// A jump done here: x^n mod P by long division, then r(A) applied to the
// block-consumed state by Horner's rule with the one-word step.
std::vector<unsigned> jumped_words(std::vector<uint32_t> key, unsigned long long n, size_t count) {
  ReferenceTwister t = reference_mt19937(std::move(key));
  const std::vector<uint64_t> r = reference_x_power(n, __qstMT19937CharPoly, 135);
  // The window of 624 raw words, oldest first, and its one-word step.
  std::vector<uint32_t> state = t.x, acc(624, 0);
  auto step = [](std::vector<uint32_t> &w) {
    const uint32_t y = (w[0] & 0x80000000u) | (w[1] & 0x7fffffffu);
    const uint32_t next = w[397] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0);
    w.erase(w.begin());
    w.push_back(next);
  };
  for (int i = 19936; i >= 0; --i) {
    step(acc);
    if ((r[size_t(i) / 64] >> (i % 64)) & 1)
      for (int k = 0; k < 624; ++k) acc[size_t(k)] ^= state[size_t(k)];
  }
  t.x = acc;
  t.next = 624;
  return t.words(count);
}

TEST_F(Mt19937, LongSkipsAgreeWithAJumpAndWithComposedSkips) {
  for (unsigned long long n : {1000000000000ull, (1ull << 63) + 7, ~0ull}) {
    StreamPtr s = new_stream(QST_BRNG_MT19937, {77});
    unsigned first[2];
    __qstiBRngMT19937(s.get(), 2, first);  // part of the current block first
    ASSERT_EQ(__qstSkipAheadStream(s.get(), n), 0);
    // Two words drawn and n skipped from the seeded state: a jump by n - 622,
    // then 624 words more.
    const std::vector<unsigned> expect = jumped_words({77}, n - 622, 624 + 5);
    EXPECT_EQ(draw_words(s.get(), 5), std::vector<unsigned>(expect.begin() + 624, expect.end())) << n;
  }
  // 2^63 + k as 2^62 + 2^62 + k.
  StreamPtr a = new_stream(QST_BRNG_MT19937, {5}), b = new_stream(QST_BRNG_MT19937, {5});
  ASSERT_EQ(__qstSkipAheadStream(a.get(), (1ull << 63) + 12345), 0);
  ASSERT_EQ(__qstSkipAheadStream(b.get(), 1ull << 62), 0);
  ASSERT_EQ(__qstSkipAheadStream(b.get(), 1ull << 62), 0);
  ASSERT_EQ(__qstSkipAheadStream(b.get(), 12345), 0);
  EXPECT_EQ(draw_words(a.get(), 10), draw_words(b.get(), 10));
}

TEST_F(Mt19937, RefusedMethodsChangeNothing) {
  StreamPtr s = new_stream(QST_BRNG_MT19937, {5});
  draw_words(s.get(), 3);
  expect_refusals(s.get(), QST_RC_NO_LEAPFROG, 0, QST_RC_NO_SKIP_MULTIWORD);
}

}  // namespace
}  // namespace cvn::test
