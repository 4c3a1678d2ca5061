// MCG31M1 and MCG59 against the exact recurrence: seeding, outputs of every
// type in any mix of calls, leapfrog, skip-ahead, the modular powers and, in
// the AVX2 build, chunk 14.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "rng_support.h"
#include "support/host_hooks.h"

namespace cvn::test {
namespace {

const McgModel *const kModels[] = {&kMcg31m1, &kMcg59};

std::string name_of(const McgModel &g) { return g.id == QST_BRNG_MCG31M1 ? "MCG31M1" : "MCG59"; }

// Draws n values of type `kind` (0 integers, 1 floats, 2 doubles) and checks
// them against the model from the stream's position before the call.
void draw_and_check(const McgModel &g, QstStreamState *s, int kind, int n, double a = 0, double b = 1) {
  const auto [x, mult] = mcg_state(g, s);
  const int count = std::max(n, 0);  // a count of zero or less writes nothing
  const std::vector<uint64_t> expect = g.run(x, mult, size_t(count) + 1);
  const RngBuild &build = linked_build();
  const int k = RngBuild::index(g);
  SCOPED_TRACE(name_of(g) + " kind " + std::to_string(kind) + " n " + std::to_string(n));
  if (kind == 0) {
    std::vector<unsigned> r(size_t(count) * g.words_per_value + 1, 0xdeadbeef);
    ASSERT_EQ(build.integers[k](s, n, r.data()), 0);
    std::vector<uint64_t> first(expect.begin(), expect.begin() + count);
    std::vector<unsigned> words = g.words(first);
    words.push_back(0xdeadbeef);
    ASSERT_EQ(r, words);
  } else if (kind == 1) {
    std::vector<float> r(size_t(count) + 1, -7.0f);
    ASSERT_EQ(build.floats[k](s, n, r.data(), float(a), float(b)), 0);
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(r[i], mapped_float(g, expect[i], float(a), float(b))) << "value " << i << " x " << expect[i];
    ASSERT_EQ(r[count], -7.0f);
  } else {
    std::vector<double> r(size_t(count) + 1, -7.0);
    ASSERT_EQ(build.doubles[k](s, n, r.data(), a, b), 0);
    for (int i = 0; i < count; ++i)
      ASSERT_EQ(r[i], mapped_double(g, expect[i], a, b)) << "value " << i << " x " << expect[i];
    ASSERT_EQ(r[count], -7.0);
  }
  EXPECT_EQ(mcg_state(g, s).first, expect[size_t(count)]);
  EXPECT_EQ(mcg_state(g, s).second, mult);
}

TEST(Mcg, SeedingTakesTheDocumentedWords) {
  const uint64_t two50 = uint64_t(1) << 50;
  struct Case {
    const McgModel *g;
    std::vector<unsigned> seeds;
    uint64_t x;
  } cases[] = {
      {&kMcg31m1, {}, 1},
      {&kMcg31m1, {0}, 1},
      {&kMcg31m1, {2147483647u}, 1},
      {&kMcg31m1, {0xffffffffu}, 1},
      {&kMcg31m1, {2147483648u}, 1},
      {&kMcg31m1, {2147483646u}, 2147483646u},
      {&kMcg31m1, {12345, 999}, 12345},
      {&kMcg59, {}, 1},
      {&kMcg59, {0}, 1},
      {&kMcg59, {0xffffffffu}, 0xffffffffu},
      {&kMcg59, {0, 0x40000}, two50},
      {&kMcg59, {0x7f4a7c15, 0x9e3779b9}, 0x063779b97f4a7c15},  // 64 bits reduce to 59
      {&kMcg59, {0, 0x8000000}, 1},  // 2^59 reduces to 0
      {&kMcg59, {0xffffffffu, 0xffffffffu}, (uint64_t(1) << 59) - 1},
      {&kMcg59, {3, 1, 9}, (uint64_t(1) << 32) + 3},
      {&kMcg59, {6}, 6},  // even values are taken as they are
  };
  for (const Case &c : cases) {
    StreamPtr s = new_stream(c.g->id, c.seeds);
    ASSERT_TRUE(s);
    EXPECT_EQ(mcg_state(*c.g, s.get()), std::make_pair(c.x, c.g->default_mult))
        << name_of(*c.g) << " with " << c.seeds.size() << " words";
  }
  // A null seed array counts as no words.
  QstStreamState *s = nullptr;
  ASSERT_EQ(__qstNewStreamEx(&s, QST_BRNG_MCG59, 2, nullptr), 0);
  EXPECT_EQ(mcg_state(kMcg59, s).first, 1u);
  __qstDeleteStream(&s);
}

TEST(Mcg, FirstWordsFromTheDefaultSeed) {
  StreamPtr s31 = new_stream(QST_BRNG_MCG31M1);
  unsigned w31[5];
  ASSERT_EQ(__qstiBRngMCG31M1(s31.get(), 5, w31), 0);
  EXPECT_EQ(std::vector<unsigned>(w31, w31 + 5),
            (std::vector<unsigned>{1, 1132489760, 826537482, 289798557, 480863449}));

  StreamPtr s59 = new_stream(QST_BRNG_MCG59);
  unsigned w59[8];
  ASSERT_EQ(__qstiBRngMCG59(s59.get(), 4, w59), 0);
  const uint64_t m = 302875106592253ull, m2 = kMcg59.mul(m, m), m3 = kMcg59.mul(m2, m);
  EXPECT_EQ(std::vector<unsigned>(w59, w59 + 8),
            (std::vector<unsigned>{1, 0, 2602812925u, 70518, unsigned(m2), unsigned(m2 >> 32), unsigned(m3),
                                   unsigned(m3 >> 32)}));
}

// MCG59's period hangs on the state's power of two v: the multiplier has
// order 2^(57 - v) modulo 2^(59 - v) for every v up to 57 (exact
// arithmetic), so an odd state repeats after 2^57 values and a state 2^v
// times an odd number after 2^(57 - v); at v = 58 the modulus is 2 and the
// order 1, not 1/2.  The generator's own outputs repeat so (128 values from
// 3 2^50, and not after half as many), and the states 3 2^57 and 2^58 give
// the same value at every draw.
TEST(Mcg, Mcg59PeriodHangsOnTheStatesPowerOfTwo) {
  const uint64_t a = kMcg59.default_mult;
  for (int v = 0; v <= 58; ++v) {
    const uint64_t mask = (uint64_t(1) << (59 - v)) - 1;
    const int log_period = v <= 57 ? 57 - v : 0;
    EXPECT_EQ(kMcg59.pow(a, uint64_t(1) << log_period) & mask, 1u) << v;
    if (log_period > 0) {
      EXPECT_NE(kMcg59.pow(a, uint64_t(1) << (log_period - 1)) & mask, 1u) << v;
    }
  }
  for (int v : {46, 50, 53, 57, 58}) {
    const size_t period = size_t(1) << (v <= 57 ? 57 - v : 0), count = std::max<size_t>(2 * period, 64);
    const uint64_t x = (uint64_t(v == 58 ? 1 : 3) << v);
    StreamPtr s = new_stream(QST_BRNG_MCG59, {unsigned(x), unsigned(x >> 32)});
    std::vector<unsigned> w(2 * count);
    ASSERT_EQ(__qstiBRngMCG59(s.get(), int(count), w.data()), 0);
    auto value = [&](size_t k) { return w[2 * k] | uint64_t(w[2 * k + 1]) << 32; };
    EXPECT_EQ(value(0), x) << v;
    for (size_t k = 0; k + period < count; ++k) ASSERT_EQ(value(k), value(k + period)) << v << " " << k;
    if (period > 1) {
      EXPECT_NE(value(0), value(period / 2)) << v;
    }
  }
  // The seed words {0, 0x4000000} are the state 2^58.
  StreamPtr s = new_stream(QST_BRNG_MCG59, {0, 0x4000000});
  EXPECT_EQ(draw_words(s.get(), 3), (std::vector<unsigned>{0, 0x4000000, 0, 0x4000000, 0, 0x4000000}));
}

// Every call size (around the lane widths and the internal pieces), one
// after another on one stream, continues the one sequence, for every type.
TEST(Mcg, EveryCallSizeAndTypeContinuesOneSequence) {
  const int sizes[] = {0,  1,  2,  3,  4,  5,   7,   8,   9,   15,  16,  17,   31,   32,
                       33, 47, 63, 64, 65, 255, 256, 257, 511, 512, 513, 1000, 4097, -3};
  for (const McgModel *g : kModels) {
    for (int kind = 0; kind < 3; ++kind) {
      StreamPtr s = new_stream(g->id, {20240601});
      for (int n : sizes) draw_and_check(*g, s.get(), kind, n);
    }
    // Mixed: each value of whatever type takes the next step.
    StreamPtr s = new_stream(g->id, {777});
    for (int round = 0; round < 40; ++round)
      draw_and_check(*g, s.get(), round % 3, 1 + round * 37 % 300, -2, 5);
  }
}

TEST(Mcg, RealsFollowTheBuildsFormulaOnAnyInterval) {
  const std::pair<double, double> intervals[] = {
      {0, 1}, {-3.5, 7.25}, {1e6, 1e6 + 1}, {2, -2}, {-1e-300, 1e-300}, {5, 5}, {0x1p-20, 0x1.8p-20}};
  for (const McgModel *g : kModels)
    for (auto [a, b] : intervals)
      for (int kind = 1; kind < 3; ++kind) {
        StreamPtr s = new_stream(g->id, {31337});
        draw_and_check(*g, s.get(), kind, 1001, a, b);
        draw_and_check(*g, s.get(), kind, 13, a, b);
      }
}

TEST(Mcg, LargestValuesReachTheEndOfTheInterval) {
  // x = 2^31 - 2 is the largest MCG31M1 value; as a float it is 2^31.
  StreamPtr s = new_stream(QST_BRNG_MCG31M1, {2147483646u});
  float f;
  ASSERT_EQ(__qstsBRngMCG31M1(s.get(), 1, &f, 0.0f, 1.0f), 0);
  EXPECT_EQ(f, 1.0f);
  StreamPtr t = new_stream(QST_BRNG_MCG31M1, {2147483646u});
  double d;
  ASSERT_EQ(__qstdBRngMCG31M1(t.get(), 1, &d, 0.0, 1.0), 0);
  EXPECT_EQ(d, 0.9999999995343387);
}

TEST(Mcg, SkipAheadAndLeapfrogByLargeCounts) {
  const unsigned long long skips[] = {0, 1, 4, 15, 16, 17, 1000003, (1ull << 40) + 3, ~0ull};
  for (const McgModel *g : kModels) {
    SCOPED_TRACE(name_of(*g));
    for (unsigned long long c : skips) {
      StreamPtr s = new_stream(g->id, {99});
      ASSERT_EQ(__qstSkipAheadStream(s.get(), c), 0);
      EXPECT_EQ(mcg_state(*g, s.get()).first, g->mul(99, g->pow(g->default_mult, c))) << c;
      draw_and_check(*g, s.get(), 1, 100);
    }
    const std::pair<int, int> leaps[] = {{0, 1}, {1, 2},           {0, 2},
                                         {6, 7}, {12345, 1 << 30}, {0x7ffffffe, 0x7fffffff}};
    for (auto [k, n] : leaps) {
      StreamPtr s = new_stream(g->id, {4242});
      ASSERT_EQ(__qstLeapfrogStream(s.get(), k, n), 0);
      const uint64_t stride = g->pow(g->default_mult, uint64_t(n));
      EXPECT_EQ(mcg_state(*g, s.get()),
                std::make_pair(g->mul(4242, g->pow(g->default_mult, uint64_t(k))), stride))
          << k << " of " << n;
      for (int kind = 0; kind < 3; ++kind) draw_and_check(*g, s.get(), kind, 70);
      // Leapfrog and skip-ahead compose: skipping one step of the stride.
      const uint64_t before = mcg_state(*g, s.get()).first;
      ASSERT_EQ(__qstSkipAheadStream(s.get(), 1), 0);
      EXPECT_EQ(mcg_state(*g, s.get()).first, g->mul(before, stride));
    }
  }
}

TEST(Mcg, DocumentedPowersAndLeaps) {
  StreamPtr s = new_stream(QST_BRNG_MCG31M1);
  ASSERT_EQ(__qstSkipAheadStream(s.get(), 4), 0);
  unsigned w;
  ASSERT_EQ(__qstiBRngMCG31M1(s.get(), 1, &w), 0);
  EXPECT_EQ(w, 480863449u);

  StreamPtr t = new_stream(QST_BRNG_MCG31M1);
  ASSERT_EQ(__qstLeapfrogStream(t.get(), 1, 2), 0);
  unsigned two[2];
  ASSERT_EQ(__qstiBRngMCG31M1(t.get(), 2, two), 0);
  EXPECT_EQ(two[0], 1132489760u);
  EXPECT_EQ(two[1], 289798557u);

  StreamPtr u = new_stream(QST_BRNG_MCG59);
  ASSERT_EQ(__qstSkipAheadStream(u.get(), 4), 0);
  EXPECT_EQ(mcg_state(kMcg59, u.get()).first, kMcg59.pow(13, 52));
}

TEST(Mcg, ModularPowers) {
  EXPECT_EQ(__qstiPowMod2P31M1(1132489760, 4), 480863449u);
  EXPECT_EQ(__qstiPowMod2P59(302875106592253ull, 2), kMcg59.pow(13, 26));
  const uint64_t bases[] = {0, 1, 2, 3, 1132489760, 2147483646, 2147483647, 0xffffffff};
  const unsigned long long exps[] = {0, 1, 2, 31, 2147483646, 2147483647, 1ull << 63, ~0ull};
  for (uint64_t b : bases)
    for (unsigned long long e : exps) {
      EXPECT_EQ(__qstiPowMod2P31M1(unsigned(b), e), kMcg31m1.pow(b, e)) << b << "^" << e;
      const uint64_t b59 = b * 0x9e3779b97f4a7c15ull;
      EXPECT_EQ(__qstiPowMod2P59(b59, e), kMcg59.pow(b59 % (uint64_t(1) << 59), e)) << b59 << "^" << e;
    }
}

TEST(Mcg, LeapfrogAndMethodArgumentsThatNameNoStream) {
  for (const McgModel *g : kModels) {
    StreamPtr s = new_stream(g->id, {5});
    const auto before = mcg_state(*g, s.get());
    const std::pair<int, int> bad[] = {{0, -1}, {0, 0}, {-1, 3}, {3, 3}, {4, 3}, {INT32_MIN, INT32_MAX}};
    for (auto [k, n] : bad)
      EXPECT_EQ(__qstLeapfrogStream(s.get(), k, n), QST_RC_BAD_STREAM_COUNT) << k << " " << n;
    // The generator itself refuses the same when called directly.
    const unsigned k0 = 0, k3 = 3;
    const auto init = g->id == QST_BRNG_MCG31M1 ? __qstBRngMCG31M1InitStream : __qstBRngMCG59InitStream;
    EXPECT_EQ(init(QST_INITSTREAM_LEAPFROG, s.get(), 0, &k0), QST_RC_NO_LEAPFROG);
    EXPECT_EQ(init(QST_INITSTREAM_LEAPFROG, s.get(), 3, &k3), QST_RC_NO_LEAPFROG);
    const unsigned long long words[2] = {1, 0};
    EXPECT_EQ(__qstSkipAheadStreamEx(s.get(), 2, words), QST_RC_NO_SKIP_MULTIWORD);
    EXPECT_EQ(init(4, s.get(), 0, nullptr), QST_RC_BAD_METHOD_CODE);
    EXPECT_EQ(init(-1, s.get(), 0, nullptr), QST_RC_BAD_METHOD_CODE);
    EXPECT_EQ(mcg_state(*g, s.get()), before);
  }
}

// Chunk 14 of the AVX2 build: present from seeding, its lanes the next four
// values after every real-valued call, its powers those of the multiplier.
TEST(Mcg, PowersChunkMirrorsTheState) {
  const uint64_t powers31[8] = {480863449,  1286028348, 839877947,  1918607382,
                                1783934141, 30702993,   1330445151, 837482658};
  const uint64_t powers59[8] = {0xc2f861ca52807851, 0x8971cf606d8c09a1, 0x3fa30c00b05283f1,
                                0xa19c238da274b741, 0xaa6c7b4f8f547391, 0xd8b628042a6488e1,
                                0xf33745d70c78c731, 0x5efd90beda15fe81};
  for (const McgModel *g : kModels) {
    SCOPED_TRACE(name_of(*g));
    StreamPtr s = new_stream(g->id, {11});
    const auto *p = static_cast<const QstMcgPowers *>(__qstSearchChunk(s.get(), QST_CHUNK_MCG_POWERS));
    if (!CVN_XEL_AVX2) {
      EXPECT_EQ(p, nullptr);
      EXPECT_EQ(__qstGetNumChunks(s.get()), 0);
      continue;
    }
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(__qstGetNumChunks(s.get()), 1);
    EXPECT_EQ(p->kind, g->id == QST_BRNG_MCG31M1 ? 0u : 1u);
    const uint64_t *expected_powers = g->id == QST_BRNG_MCG31M1 ? powers31 : powers59;
    for (int grp = 0; grp < 8; ++grp)
      for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(p->powers[grp][lane], expected_powers[grp]);
    auto lanes_follow_state = [&] {
      const auto [x, mult] = mcg_state(*g, s.get());
      const std::vector<uint64_t> next = g->run(x, mult, 4);
      for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(p->lanes[lane], next[lane]);
    };
    lanes_follow_state();
    draw_and_check(*g, s.get(), 2, 37);
    lanes_follow_state();
    draw_and_check(*g, s.get(), 0, 5);  // integer output leaves the lanes behind
    draw_and_check(*g, s.get(), 1, 3);  // and the next real-valued call catches up
    lanes_follow_state();
    ASSERT_EQ(__qstLeapfrogStream(s.get(), 2, 5), 0);
    lanes_follow_state();
    const uint64_t mult = mcg_state(*g, s.get()).second;
    uint64_t power = 1;
    for (int grp = 0; grp < 8; ++grp) {
      power = g->mul(power, g->pow(mult, 4));
      for (int lane = 0; lane < 4; ++lane) EXPECT_EQ(p->powers[grp][lane], power);
    }
    // A foreign chunk 14 in front is not used or changed; a usable one is
    // attached in front of it.
    QstMcgPowers *foreign = static_cast<QstMcgPowers *>(cvn_serv_allocate(sizeof(QstMcgPowers), 128));
    std::memset(foreign, 0x5a, sizeof *foreign);
    ASSERT_EQ(__qstAddChunk(s.get(), QST_CHUNK_MCG_POWERS, nullptr, foreign, 100), 0);
    draw_and_check(*g, s.get(), 1, 50);
    EXPECT_EQ(__qstGetNumChunks(s.get()), 3);
    EXPECT_EQ(foreign->kind, 0x5a5a5a5au);
  }
}

class McgMemory : public NoLeaks {};

// AVX2 build: seeding whose chunk cannot be allocated still seeds; a first
// real-valued call that cannot build the chunk generates nothing.
TEST_F(McgMemory, PowersChunkAllocationFailures) {
  for (const McgModel *g : kModels) {
    const int failures = for_each_allocation_failure([&](int) {
      QstStreamState *s = nullptr;
      const int rc = __qstNewStreamEx(&s, g->id, 1, std::vector<unsigned>{8}.data());
      if (!s) {
        EXPECT_EQ(rc, QST_RC_NO_MEMORY);
        return false;
      }
      EXPECT_EQ(mcg_state(*g, s), std::make_pair(uint64_t(8), g->default_mult));
      const bool complete = rc == 0;
      if (!complete) {
        EXPECT_EQ(rc, QST_RC_NO_MEMORY);
        EXPECT_EQ(__qstGetNumChunks(s), 0);
        double r[3] = {-1, -1, -1};
        {
          FailAllocation fail(1);
          EXPECT_EQ(linked_build().doubles[RngBuild::index(*g)](s, 3, r, 0, 1), QST_RC_NO_MEMORY);
        }
        EXPECT_EQ(r[0], -1);
        EXPECT_EQ(mcg_state(*g, s).first, 8u);
        draw_and_check(*g, s, 2, 3);
        EXPECT_EQ(__qstGetNumChunks(s), 1);
      }
      __qstDeleteStream(&s);
      return complete;
    });
    // The record; in the AVX2 build also the chunk's data and node.
    EXPECT_EQ(failures, CVN_XEL_AVX2 ? 3 : 1);

    // Leapfrog and skip-ahead jump even when the chunk cannot be rebuilt.
    StreamPtr s = new_stream(g->id, {8});
    __qstDeleteChunks(s.get());
    int rc;
    {
      FailAllocation fail(1);
      rc = __qstLeapfrogStream(s.get(), 1, 3);
    }
    EXPECT_EQ(rc, CVN_XEL_AVX2 ? QST_RC_NO_MEMORY : 0);
    EXPECT_EQ(mcg_state(*g, s.get()), std::make_pair(g->mul(8, g->default_mult), g->pow(g->default_mult, 3)));
    {
      FailAllocation fail(1);
      rc = __qstSkipAheadStream(s.get(), 2);
    }
    EXPECT_EQ(rc, CVN_XEL_AVX2 ? QST_RC_NO_MEMORY : 0);
    EXPECT_EQ(mcg_state(*g, s.get()).first, g->mul(8, g->pow(g->default_mult, 7)));
  }
}

}  // namespace
}  // namespace cvn::test
