// R250 against GSL's gsl_rng_r250 (seeded with the first seed word, the same
// initialisation) word for word, and its gsl_rng_uniform against our [0, 1)
// doubles; seeding from 250 words; any split of calls and types.
#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include "rng_support.h"

namespace cvn::test {
namespace {

struct Gsl {
  gsl_rng *g;
  explicit Gsl(unsigned long seed) : g(gsl_rng_alloc(gsl_rng_r250)) { gsl_rng_set(g, seed); }
  ~Gsl() { gsl_rng_free(g); }
  std::vector<unsigned> words(int n) {
    std::vector<unsigned> w;
    for (int i = 0; i < n; ++i) w.push_back(unsigned(gsl_rng_get(g)));
    return w;
  }
};


class R250 : public NoLeaks {};

TEST_F(R250, SeedingMatchesGsl) {
  // No words, one word, any count below 250 (only the first word counts),
  // and the seed 0 all seed GSL's generator with the first word (0 and no
  // words as 1).
  struct Case {
    std::vector<unsigned> seeds;
    unsigned long gsl;
  } cases[] = {{{}, 1}, {{0}, 1}, {{1}, 1}, {{12345}, 12345}, {{0xffffffffu, 7, 8}, 0xffffffffu},
               {std::vector<unsigned>(249, 99), 99}};
  for (const Case &c : cases) {
    StreamPtr s = new_stream(QST_BRNG_R250, c.seeds);
    EXPECT_EQ(state_field<uint32_t>(s.get(), 1000), 0u);
    EXPECT_EQ(state_field<uint32_t>(s.get(), 1004), 103u);
    Gsl gsl(c.gsl);
    EXPECT_EQ(draw_words(s.get(), 600), gsl.words(600)) << c.seeds.size() << " words";
  }
  StreamPtr one = new_stream(QST_BRNG_R250);
  EXPECT_EQ(state_field<uint32_t>(one.get(), 0), 69069u);
  EXPECT_EQ(state_field<uint32_t>(one.get(), 4), 475559465u);
  EXPECT_EQ(state_field<uint32_t>(one.get(), 12) >> 31, 1u);
  EXPECT_EQ(state_field<uint32_t>(one.get(), 40) >> 30, 1u);
  EXPECT_EQ(state_field<uint32_t>(one.get(), 880), 1u);

  // 250 words or more: the ring is the first 250, unaltered.
  std::vector<unsigned> seeds(252);
  for (size_t i = 0; i < seeds.size(); ++i) seeds[i] = unsigned(i * 2654435761u);
  StreamPtr s = new_stream(QST_BRNG_R250, seeds);
  for (int i = 0; i < 250; ++i) ASSERT_EQ(state_field<uint32_t>(s.get(), 4 * i), seeds[size_t(i)]);
  EXPECT_EQ(draw_words(s.get(), 1), std::vector<unsigned>{seeds[0] ^ seeds[103]});
  // 250 zero words would make a ring that gives only zeros: they seed as
  // the zero word does, like no words at all.
  StreamPtr zeros = new_stream(QST_BRNG_R250, std::vector<unsigned>(250, 0)), none = new_stream(QST_BRNG_R250);
  EXPECT_EQ(draw_words(zeros.get(), 1000), draw_words(none.get(), 1000));
}

TEST_F(R250, AnySplitAndTypeContinueGslsSequence) {
  Gsl gsl(2024);
  StreamPtr s = new_stream(QST_BRNG_R250, {2024});
  const int sizes[] = {1, 249, 250, 0, 251, 3, 1000, -5, 147, 103, 4097, 2};
  for (int round = 0; round < 3; ++round)
    for (int n : sizes) {
      const int count = std::max(n, 0);
      if (round == 0) {
        ASSERT_EQ(draw_words(s.get(), n), gsl.words(count)) << n;
        ASSERT_LT(state_field<uint32_t>(s.get(), 1000), 250u);
        continue;
      }
      std::vector<double> d(static_cast<size_t>(count));
      std::vector<float> f(static_cast<size_t>(count));
      if (round == 1) {
        ASSERT_EQ(__qstdBRngR250(s.get(), n, d.data(), 0, 1), 0);
        for (int i = 0; i < count; ++i) ASSERT_EQ(d[size_t(i)], gsl_rng_uniform(gsl.g)) << n << " " << i;
      } else {
        ASSERT_EQ(__qstsBRngR250(s.get(), n, f.data(), -2, 3), 0);
        const double c = 5 * 0x1p-32;
        for (int i = 0; i < count; ++i) {
          const double w = double(gsl_rng_get(gsl.g));
          const double product = w * c;  // rounded, then the sum rounded
          ASSERT_EQ(f[size_t(i)], float(product + -2.0)) << n << " " << i;
        }
      }
    }
}

TEST_F(R250, RefusedMethodsChangeNothing) {
  StreamPtr s = new_stream(QST_BRNG_R250, {5});
  draw_words(s.get(), 7);
  expect_refusals(s.get(), QST_RC_NO_LEAPFROG, QST_RC_NO_SKIP, QST_RC_NO_SKIP_MULTIWORD);
}

}  // namespace
}  // namespace cvn::test
