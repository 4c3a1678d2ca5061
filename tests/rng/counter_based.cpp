// PHILOX4X32X10 and ARS5 against Random123 (philox4x32_R(10, ctr, key) and
// ars4x32_R(5, ctr, key)): seeding, the word sequence over any split of
// calls, skip-ahead by single- and multi-word counts, the state each leaves,
// the mapping to reals, and ARS5 on a processor without AES-NI.
#include <gtest/gtest.h>

#include <Random123/philox.h>
// The AES rounds of the ARS oracle, compiled for its routine alone.
#undef R123_USE_AES_NI
#define R123_USE_AES_NI 1
#pragma GCC push_options
#pragma GCC target("aes")
#include <Random123/ars.h>
#pragma GCC pop_options

#include "rng_support.h"

namespace cvn::test {
namespace {

using u128 = unsigned __int128;

struct Model {
  const char *name;
  int id;
  int key_words;      // seed words of the key; the counter follows
  bool keeps_next;    // ARS5: a call ending on a block boundary computes the next block
  int counter_offset;  // state offsets
  int pending_offset;
  int block_offset;
};
const Model kPhilox{"PHILOX4X32X10", QST_BRNG_PHILOX4X32X10, 2, false, 8, 24, 28};
const Model kArs5{"ARS5", QST_BRNG_ARS5, 4, true, 16, 32, 36};
const Model *const kModels[] = {&kPhilox, &kArs5};

bool have_aes() { return __builtin_cpu_supports("aes"); }

__attribute__((target("aes"))) void ars_block(const uint32_t key[4], const uint32_t ctr[4], uint32_t out[4]) {
  ars4x32_ctr_t c = {{ctr[0], ctr[1], ctr[2], ctr[3]}};
  ars4x32_key_t k = {{key[0], key[1], key[2], key[3]}};
  const ars4x32_ctr_t r = ars4x32_R(5, c, k);
  std::memcpy(out, r.v, 16);
}

void oracle_block(const Model &g, const uint32_t *key, u128 counter, uint32_t out[4]) {
  const uint32_t ctr[4] = {uint32_t(counter), uint32_t(counter >> 32), uint32_t(counter >> 64),
                           uint32_t(counter >> 96)};
  if (&g == &kArs5) return ars_block(key, ctr, out);
  philox4x32_ctr_t c = {{ctr[0], ctr[1], ctr[2], ctr[3]}};
  philox4x32_key_t k = {{key[0], key[1]}};
  const philox4x32_ctr_t r = philox4x32_R(10, c, k);
  std::memcpy(out, r.v, 16);
}

// The oracle's sequence of a stream seeded with `seeds`: words first ..
// first + count - 1 (first may be any 128-bit word index).
struct Oracle {
  const Model &g;
  uint32_t key[4] = {};
  u128 counter = 0;
  Oracle(const Model &model, const std::vector<unsigned> &seeds) : g(model) {
    uint32_t w[8] = {};
    for (size_t i = 0; i < seeds.size() && i < size_t(g.key_words + 4); ++i) w[i] = seeds[i];
    std::memcpy(key, w, sizeof(uint32_t) * size_t(g.key_words));
    for (int i = 3; i >= 0; --i) counter = counter << 32 | w[g.key_words + i];
  }
  std::vector<unsigned> words(u128 first, size_t count) const { return words(first / 4, unsigned(first % 4), count); }
  // From word `word` of the block `block` blocks past the seeded counter.
  std::vector<unsigned> words(u128 block, unsigned word, size_t count) const {
    std::vector<unsigned> out;
    uint32_t b[4];
    oracle_block(g, key, counter + block, b);
    for (; out.size() < count; ++word) {
      if (word == 4) {
        word = 0;
        oracle_block(g, key, counter + ++block, b);
      }
      out.push_back(b[word]);
    }
    return out;
  }
};


u128 counter_of(const Model &g, const QstStreamState *s) {
  u128 c = 0;
  for (int i = 3; i >= 0; --i) c = c << 32 | state_field<uint32_t>(s, g.counter_offset + 4 * i);
  return c;
}

class CounterBased : public NoLeaks {
 protected:
  void SetUp() override {
    NoLeaks::SetUp();
    if (!have_aes()) GTEST_SKIP() << "no AES-NI for the ARS5 oracle";
  }
};

TEST_F(CounterBased, KnownAnswersAndCounterWrap) {
  // Philox4x32-10 known answers: zero key and counter, and all ones.
  StreamPtr zero = new_stream(QST_BRNG_PHILOX4X32X10, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(draw_words(zero.get(), 4), (std::vector<unsigned>{0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}));
  StreamPtr none = new_stream(QST_BRNG_PHILOX4X32X10);
  EXPECT_EQ(draw_words(none.get(), 4), (std::vector<unsigned>{0x6627e8d5, 0xe169c58d, 0xbc57ac4c, 0x9b00dbd8}));
  const std::vector<unsigned> ones(6, 0xffffffff);
  StreamPtr wrap = new_stream(QST_BRNG_PHILOX4X32X10, ones);
  const std::vector<unsigned> w = draw_words(wrap.get(), 8);
  EXPECT_EQ(std::vector<unsigned>(w.begin(), w.begin() + 4),
            (std::vector<unsigned>{0x408f276d, 0x41c83b0e, 0xa20bc7c6, 0x6d5451fd}));
  // The counter wraps to zero: the next block is that of counter 0.
  EXPECT_EQ(std::vector<unsigned>(w.begin() + 4, w.end()), Oracle(kPhilox, {0xffffffff, 0xffffffff}).words(0, 4));
  EXPECT_EQ(counter_of(kPhilox, wrap.get()), 1u);

  // ARS5: the second block of counter (2^64 - 1) is that of 2^64; all ones wrap to 0.
  StreamPtr carry = new_stream(QST_BRNG_ARS5, {1, 2, 3, 4, 0xffffffff, 0xffffffff, 0, 0});
  EXPECT_EQ(draw_words(carry.get(), 8), Oracle(kArs5, {1, 2, 3, 4, 0xffffffff, 0xffffffff}).words(0, 8));
  EXPECT_EQ(Oracle(kArs5, {1, 2, 3, 4, 0xffffffff, 0xffffffff}).words(4, 4),
            Oracle(kArs5, {1, 2, 3, 4, 0, 0, 1, 0}).words(0, 4));
  StreamPtr all = new_stream(QST_BRNG_ARS5, std::vector<unsigned>(8, 0xffffffff));
  EXPECT_EQ(draw_words(all.get(), 8), Oracle(kArs5, std::vector<unsigned>(8, 0xffffffff)).words(0, 8));
  // A key whose low half overflows in the round keys: the high half is unaffected.
  StreamPtr key = new_stream(QST_BRNG_ARS5, {0xffffffff, 0xffffffff, 5, 6, 7});
  EXPECT_EQ(draw_words(key.get(), 12), Oracle(kArs5, {0xffffffff, 0xffffffff, 5, 6, 7}).words(0, 12));
}

TEST_F(CounterBased, SeedingTakesKeyThenCounter) {
  for (const Model *g : kModels) {
    for (size_t n : {0, 1, 2, 3, 5, 6, 8, 9, 12}) {
      std::vector<unsigned> seeds;
      for (size_t i = 0; i < n; ++i) seeds.push_back(unsigned(0x10203040u * (i + 1) + 7));
      StreamPtr s = new_stream(g->id, seeds);
      EXPECT_EQ(state_field<uint32_t>(s.get(), g->pending_offset), 0u);
      EXPECT_EQ(draw_words(s.get(), 10), Oracle(*g, seeds).words(0, 10)) << g->name << " with " << n << " words";
    }
  }
}

// Any split of the draws continues one sequence.  A call served by the
// pending words only uses them up; any other leaves the closed form: the
// counter past the last block used, that block kept, and pending its
// undelivered words (ARS5 computes the next block when a call ends on a
// block boundary and keeps it whole, pending 4).
TEST_F(CounterBased, AnySplitOfCallsAndTheStateItLeaves) {
  const int sizes[] = {1, 7, 0, 4, 5, 3, 8, 16, 31, 33, -2, 64, 65, 2, 1000, 4099, 9, 3, 4};
  for (const Model *g : kModels) {
    const std::vector<unsigned> seeds = {11, 22, 33, 44, 0xfffffff0u, 0xffffffffu, 0xffffffffu, 0xffffffffu};
    const Oracle oracle(*g, seeds);
    StreamPtr s = new_stream(g->id, seeds);
    u128 at = 0, blocks = 0;
    unsigned pending = 0;
    for (int n : sizes) {
      SCOPED_TRACE(std::string(g->name) + " n " + std::to_string(n));
      ASSERT_EQ(draw_words(s.get(), n), oracle.words(at, size_t(std::max(n, 0))));
      if (n <= 0) continue;
      at += unsigned(n);
      if (unsigned(n) <= pending) {
        pending -= unsigned(n);
      } else {
        blocks = g->keeps_next ? at / 4 + 1 : (at + 3) / 4;
        pending = unsigned(4 * blocks - at);
      }
      EXPECT_EQ(state_field<uint32_t>(s.get(), g->pending_offset), pending);
      EXPECT_EQ(counter_of(*g, s.get()), oracle.counter + blocks);
      uint32_t block[4];
      oracle_block(*g, oracle.key, oracle.counter + blocks - 1, block);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(state_field<uint32_t>(s.get(), g->block_offset + 4 * i), block[i]);
    }
  }
}

TEST_F(CounterBased, SkipAheadDrawsWhatDrawingWould) {
  const uint64_t counts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, (uint64_t(1) << 34) + 3, (uint64_t(1) << 34) - 1,
                             ~uint64_t(0), ~uint64_t(0) - 2, uint64_t(1) << 63};
  for (const Model *g : kModels) {
    const std::vector<unsigned> seeds = {5, 6, 7, 8, 0xfffffffdu, 0xffffffffu, 9, 0};
    const Oracle oracle(*g, seeds);
    for (int before : {0, 1, 2, 3, 4, 5}) {
      for (uint64_t n : counts) {
        SCOPED_TRACE(std::string(g->name) + " after " + std::to_string(before) + " skip " + std::to_string(n));
        StreamPtr single = new_stream(g->id, seeds), multi = new_stream(g->id, seeds);
        draw_words(single.get(), before);
        draw_words(multi.get(), before);
        ASSERT_EQ(__qstSkipAheadStream(single.get(), n), 0);
        const unsigned long long words[5] = {n, 0, 0, 0, 77};  // a fourth word and later are ignored
        ASSERT_EQ(__qstSkipAheadStreamEx(multi.get(), 5, words), 0);
        const std::vector<unsigned> expect = oracle.words(u128(before) + n, 9);
        EXPECT_EQ(draw_words(single.get(), 9), expect);
        EXPECT_EQ(draw_words(multi.get(), 9), expect);
      }
    }
    // Counts of two and three words, also with a first word below the
    // pending count (the borrow runs into the higher words).
    const unsigned long long wide[][3] = {{0, 1, 0}, {2, 1, 0}, {5, 3, 1}, {~0ull, ~0ull, 0}, {1, 0, 2}};
    for (const auto &w : wide) {
      StreamPtr s = new_stream(g->id, seeds);
      draw_words(s.get(), 3);
      ASSERT_EQ(__qstSkipAheadStreamEx(s.get(), 3, w), 0);
      // Word 3 + N of the sequence: block (3 + N) div 4, modulo 2^128 blocks.
      const u128 low = u128(w[0]) + (u128(w[1]) << 64) + 3;
      const uint64_t high = w[2] + (low < 3);
      const u128 block = (low >> 2) | (u128(high) << 126);
      EXPECT_EQ(draw_words(s.get(), 6), oracle.words(block, unsigned(low & 3), 6)) << g->name << " " << w[1];
    }
    // The words (0, 1) skip 2^64 words: 2^62 blocks.
    StreamPtr s = new_stream(g->id, seeds);
    const unsigned long long two64[2] = {0, 1};
    ASSERT_EQ(__qstSkipAheadStreamEx(s.get(), 2, two64), 0);
    EXPECT_EQ(counter_of(*g, s.get()) - oracle.counter, (u128(1) << 62) + (g->keeps_next ? 1 : 0));
    // No words, and a count of zero, change nothing.
    StreamPtr t = new_stream(g->id, seeds);
    draw_words(t.get(), 2);
    const std::vector<unsigned char> before = record_bytes(t.get());
    ASSERT_EQ(__qstSkipAheadStreamEx(t.get(), 0, two64), 0);
    ASSERT_EQ(__qstSkipAheadStream(t.get(), 0), 0);
    EXPECT_EQ(record_bytes(t.get()), before);
  }
}

// Real values: w read as signed, w s + m with s = (b - a) 2^-32 and m = (a +
// b) / 2 in the output precision, one fused operation in the AVX2 build.
// The words are injected through the block buffer.
TEST_F(CounterBased, RealsMapSignedWordsAboutTheMidpoint) {
  const uint32_t words[] = {0x80000000u, 0, 0x7fffffffu, 0x7fffffc0u, 0x7fffffbfu, 0xffffffffu, 1, 0x12345678u};
  const double intervals[][2] = {{0, 1}, {-3, 5}, {1e-3, 2e-3}, {7, -1}};
  for (const Model *g : kModels) {
    for (const auto &ab : intervals) {
      for (uint32_t w : words) {
        StreamPtr s = new_stream(g->id, {1, 2, 3, 4});
        const int pending = g->keeps_next ? 4 : 3;
        set_state_field<uint32_t>(s.get(), g->pending_offset, uint32_t(pending));
        for (int i = 0; i < 4; ++i) set_state_field<uint32_t>(s.get(), g->block_offset + 4 * i, w);
        float f;
        double d;
        ASSERT_EQ(g == &kPhilox ? __qstsBRngPHILOX4X32X10(s.get(), 1, &f, float(ab[0]), float(ab[1]))
                                : __qstsBRngARS5(s.get(), 1, &f, float(ab[0]), float(ab[1])),
                  0);
        ASSERT_EQ(g == &kPhilox ? __qstdBRngPHILOX4X32X10(s.get(), 1, &d, ab[0], ab[1])
                                : __qstdBRngARS5(s.get(), 1, &d, ab[0], ab[1]),
                  0);
        const float fa = float(ab[0]), fb = float(ab[1]);
        const float fs = (fb - fa) * 0x1p-32f, fm = (fa + fb) * 0.5f, fw = float(int32_t(w));
        const double ds = (ab[1] - ab[0]) * 0x1p-32, dm = (ab[0] + ab[1]) * 0.5, dw = double(int32_t(w));
        const float ef = CVN_XEL_AVX2 ? std::fma(fw, fs, fm) : fw * fs + fm;
        const double ed = CVN_XEL_AVX2 ? std::fma(dw, ds, dm) : dw * ds + dm;
        EXPECT_EQ(f, ef) << g->name << " word " << std::hex << w;
        EXPECT_EQ(d, ed) << g->name << " word " << std::hex << w;
      }
    }
    // On [0, 1): the word 0x80000000 gives 0, words from 0x7fffffc0 give 1.0f.
    StreamPtr s = new_stream(g->id);
    set_state_field<uint32_t>(s.get(), g->pending_offset, 3u);
    const uint32_t edge[3] = {0x80000000u, 0x7fffffc0u, 0};
    for (int i = 0; i < 3; ++i) set_state_field<uint32_t>(s.get(), g->block_offset + 4 + 4 * i, edge[i]);
    float f[3];
    QstBrngProperties p;
    __qstGetBrngProperties(g->id, &p);
    ASSERT_EQ(p.sBRng(s.get(), 3, f, 0, 1), 0);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 0.5f);
  }
}

// Reals of any length consume one word each from the same sequence.
TEST_F(CounterBased, RealsAndIntegersShareOneSequence) {
  for (const Model *g : kModels) {
    const Oracle oracle(*g, {3});
    StreamPtr s = new_stream(g->id, {3});
    QstBrngProperties p;
    __qstGetBrngProperties(g->id, &p);
    u128 at = 0;
    for (int n : {3, 1, 17, 2048, 5, 1030}) {
      const std::vector<unsigned> w = oracle.words(at, size_t(n));
      std::vector<double> d(static_cast<size_t>(n));
      ASSERT_EQ(p.dBRng(s.get(), n, d.data(), 0, 1), 0);
      for (int i = 0; i < n; ++i) ASSERT_EQ(d[size_t(i)], double(int32_t(w[size_t(i)])) * 0x1p-32 + 0.5);
      at += unsigned(n);
      std::vector<float> f(static_cast<size_t>(n));
      ASSERT_EQ(p.sBRng(s.get(), n, f.data(), -1, 1), 0);
      const std::vector<unsigned> wf = oracle.words(at, size_t(n));
      for (int i = 0; i < n; ++i) ASSERT_EQ(f[size_t(i)], float(int32_t(wf[size_t(i)])) * 0x1p-31f);
      at += unsigned(n);
    }
    EXPECT_EQ(draw_words(s.get(), 5), oracle.words(at, 5));
  }
}

TEST_F(CounterBased, RefusedMethodsAndNoAesNi) {
  for (const Model *g : kModels) {
    StreamPtr s = new_stream(g->id, {1, 2, 3});
    draw_words(s.get(), 2);
    expect_refusals(s.get(), QST_RC_NO_LEAPFROG, 0, 0);
  }
  // Without AES-NI an ARS5 stream seeds, but refuses output of any count
  // and skips, and leaves its state alone; PHILOX4X32X10 does not care.
  HideCpuFeatures hide(kCpuAesNi);
  EXPECT_EQ(__qstCPUisAES(), 0);
  StreamPtr s = new_stream(QST_BRNG_ARS5, {9});
  ASSERT_TRUE(s);
  const std::vector<unsigned char> before = record_bytes(s.get());
  unsigned r[4] = {7, 7, 7, 7};
  float f[4];
  double d[4];
  const unsigned long long one = 1;
  for (int n : {0, 4}) {
    EXPECT_EQ(__qstiBRngARS5(s.get(), n, r), QST_RC_NO_AESNI);
    EXPECT_EQ(__qstsBRngARS5(s.get(), n, f, 0, 1), QST_RC_NO_AESNI);
    EXPECT_EQ(__qstdBRngARS5(s.get(), n, d, 0, 1), QST_RC_NO_AESNI);
  }
  EXPECT_EQ(r[0], 7u);
  EXPECT_EQ(__qstSkipAheadStream(s.get(), 5), QST_RC_NO_AESNI);
  EXPECT_EQ(__qstSkipAheadStreamEx(s.get(), 1, &one), QST_RC_NO_AESNI);
  EXPECT_EQ(__qstLeapfrogStream(s.get(), 0, 1), QST_RC_NO_LEAPFROG);
  EXPECT_EQ(record_bytes(s.get()), before);
  StreamPtr philox = new_stream(QST_BRNG_PHILOX4X32X10, {9});
  EXPECT_EQ(draw_words(philox.get(), 4), Oracle(kPhilox, {9}).words(0, 4));
}

}  // namespace
}  // namespace cvn::test
