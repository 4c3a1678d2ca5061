// WH against its four congruential components in exact integer arithmetic:
// the parameter tables (the rows given as data, and the rules every row
// keeps), seeding, outputs of every type in any split of calls, leapfrog,
// skip-ahead and the modular power.
#include <gtest/gtest.h>

#include <set>

#include "rng_support.h"

namespace cvn::test {
namespace {

struct Row {
  uint64_t m[4], a[4];
};

Row row(int member) {
  Row r;
  for (int i = 0; i < 4; ++i) r.m[i] = __qstWhModuli[member][i], r.a[i] = __qstWhMultipliers[member][i];
  return r;
}

struct Values {
  uint64_t x[4], a[4];
};

Values values_of(const QstStreamState *s) {
  Values v;
  for (int i = 0; i < 4; ++i) v.x[i] = state_field<uint32_t>(s, 4 * i), v.a[i] = state_field<uint32_t>(s, 16 + 4 * i);
  return v;
}

uint64_t pow_mod(uint64_t b, uint64_t e, uint64_t m) {
  uint64_t r = 1 % m;
  for (b %= m; e; e >>= 1, b = b * b % m)
    if (e & 1) r = r * b % m;
  return r;
}

bool is_prime(uint64_t n) {
  if (n < 2) return false;
  for (uint64_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

bool primitive_root(uint64_t g, uint64_t p) {
  uint64_t n = p - 1;
  for (uint64_t q = 2; q * q <= n; ++q)
    if (n % q == 0) {
      if (pow_mod(g, (p - 1) / q, p) == 1) return false;
      while (n % q == 0) n /= q;
    }
  return n == 1 || pow_mod(g, (p - 1) / n, p) != 1;
}

int wh_id(int member) { return QST_BRNG_WH + member; }


// The integer words of n steps from v (which advances).
std::vector<unsigned> model(Values &v, const Row &r, int n) {
  std::vector<unsigned> out;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < 4; ++i) {
      out.push_back(unsigned(v.x[i]));
      v.x[i] = v.x[i] * v.a[i] % r.m[i];
    }
  return out;
}

class Wh : public NoLeaks {};

TEST_F(Wh, TablesKeepTheRowsGivenAndTheRules) {
  const struct {
    int member;
    uint32_t m[4];
    uint8_t a[4];
  } given[] = {
      {0, {16770647, 16770643, 16770623, 16770617}, {125, 117, 127, 126}},
      {1, {16770311, 16770283, 16770263, 16770209}, {127, 126, 125, 123}},
      {2, {16769807, 16769771, 16769749, 16769663}, {125, 119, 123, 126}},
      {136, {16758587, 16758571, 16758563, 16758527}, {126, 127, 125, 124}},
      {272, {16766363, 16766359, 16766327, 16766231}, {126, 127, 125, 124}},
  };
  for (const auto &g : given)
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(__qstWhModuli[g.member][i], g.m[i]) << g.member;
      EXPECT_EQ(__qstWhMultipliers[g.member][i], g.a[i]) << g.member;
    }
  std::set<uint32_t> moduli;
  for (int member = 0; member < QST_WH_MEMBERS; ++member)
    for (int i = 0; i < 4; ++i) {
      const uint32_t m = __qstWhModuli[member][i], a = __qstWhMultipliers[member][i];
      moduli.insert(m);
      ASSERT_TRUE(m >= 16718909 && m <= 16776971 && is_prime(m)) << member;
      if (i) {
        ASSERT_LT(m, __qstWhModuli[member][i - 1]) << member;
      }
      ASSERT_TRUE(a >= 112 && a <= 127 && primitive_root(a, m)) << member << " " << i;
      // The double nearest 1/m: |r - 1/m| at most half an ulp, checked as
      // |r m - 1| <= ulp(r) m / 2 in long double.
      const double r = __qstWhReciprocals[member][i];
      const long double err = std::fabs((long double)r * m - 1);
      ASSERT_LE(err, (long double)(std::nextafter(r, 1.0) - r) * m / 2) << member;
    }
  EXPECT_EQ(moduli.size(), 1092u);
}

TEST_F(Wh, SeedingAndTheFirstWordsOfMember0) {
  StreamPtr s = new_stream(wh_id(0));
  EXPECT_EQ(draw_words(s.get(), 3), (std::vector<unsigned>{1, 1, 1, 1, 125, 117, 127, 126, 15625, 13689, 16129, 15876}));
  const Row r0 = row(0);
  const unsigned m0 = unsigned(r0.m[0]), m1 = unsigned(r0.m[1]);
  struct Case {
    std::vector<unsigned> seeds;
    std::vector<uint64_t> x;
  } cases[] = {
      {{m0, m1, 0, 0}, {1, 1, 1, 1}},
      {{0xffffffffu}, {0xffffffffu % r0.m[0], 1, 1, 1}},
      {{7, 8, 9, 10, 11}, {7, 8, 9, 10}},
      {{5, 6}, {5, 6, 1, 1}},
  };
  for (const Case &c : cases) {
    StreamPtr t = new_stream(wh_id(0), c.seeds);
    const Values v = values_of(t.get());
    EXPECT_EQ(std::vector<uint64_t>(v.x, v.x + 4), c.x);
    EXPECT_EQ(std::vector<uint64_t>(v.a, v.a + 4), std::vector<uint64_t>(r0.a, r0.a + 4));
  }
  // Each member its own row, by the new id and the old one (4 + member).
  std::set<std::vector<unsigned>> seen;
  for (int member : {0, 1, 100, 136, 271, 272}) {
    StreamPtr t = new_stream(wh_id(member), {12345, 6789});
    StreamPtr old = new_stream(4 + member, {12345, 6789});
    const std::vector<unsigned> w = draw_words(t.get(), 6);
    EXPECT_EQ(draw_words(old.get(), 6), w);
    Values v = values_of(new_stream(wh_id(member), {12345, 6789}).get());
    EXPECT_EQ(w, model(v, row(member), 6));
    seen.insert(w);
  }
  EXPECT_EQ(seen.size(), 6u);
}

// Every split of the draws and every type takes one step per value.  Reals:
// u the fractional part of G, summed from the left (and with two fused
// pairs in AVX2 calls of 8 or more), mapped by the build's formula.
TEST_F(Wh, OutputsOfAnySplitAndType) {
  const int member = 200;
  const Row r = row(member);
  const double *rc = __qstWhReciprocals[member];
  StreamPtr s = new_stream(wh_id(member), {31, 41, 59, 26});
  Values v = values_of(s.get());
  const double a = -1.5, b = 4.0;
  const int sizes[] = {1, 7, 8, 0, 9, 3, 16, 100, -1, 2};
  for (int round = 0; round < 3; ++round)
    for (int n : sizes) {
      const int count = std::max(n, 0);
      if (round == 0) {
        ASSERT_EQ(draw_words(s.get(), n), model(v, r, count));
        continue;
      }
      std::vector<double> d(size_t(count) + 1);
      std::vector<float> f(size_t(count) + 1);
      if (round == 1)
        ASSERT_EQ(__qstdBRngWH(s.get(), n, d.data(), a, b), 0);
      else
        ASSERT_EQ(__qstsBRngWH(s.get(), n, f.data(), float(a), float(b)), 0);
      for (int j = 0; j < count; ++j) {
        const double x0 = double(v.x[0]), x1 = double(v.x[1]), x2 = double(v.x[2]), x3 = double(v.x[3]);
        double g;
        if (CVN_XEL_AVX2 && n >= 8) {
          g = std::fma(x1, rc[1], x0 * rc[0]) + std::fma(x3, rc[3], x2 * rc[2]);
        } else {
          g = x0 * rc[0];
          g = g + x1 * rc[1];
          g = g + x2 * rc[2];
          g = g + x3 * rc[3];
        }
        const double u = g - std::trunc(g);
        if (round == 1) {
          const double e = CVN_XEL_AVX2 ? std::fma(u, b - a, a) : a + (b - a) * u;
          ASSERT_EQ(d[size_t(j)], e) << n << " " << j;
        } else {
          const double w = CVN_XEL_AVX2 ? double(float(b) - float(a)) : double(float(b)) - double(float(a));
          const float e = float(CVN_XEL_AVX2 ? std::fma(u, w, double(float(a))) : double(float(a)) + w * u);
          ASSERT_EQ(f[size_t(j)], e) << n << " " << j;
        }
        model(v, r, 1);
      }
    }
  // A call for 8 values and eight calls for one leave the same state and words.
  StreamPtr p = new_stream(wh_id(7), {1, 2, 3, 4}), q = new_stream(wh_id(7), {1, 2, 3, 4});
  std::vector<unsigned> one;
  for (int i = 0; i < 8; ++i) {
    const std::vector<unsigned> w = draw_words(q.get(), 1);
    one.insert(one.end(), w.begin(), w.end());
  }
  EXPECT_EQ(draw_words(p.get(), 8), one);
  EXPECT_EQ(record_bytes(p.get()), record_bytes(q.get()));
}

TEST_F(Wh, SkipAheadAndLeapfrog) {
  const int member = 33;
  for (uint64_t n : {uint64_t(0), uint64_t(1), uint64_t(9), uint64_t(1000), ~uint64_t(0), uint64_t(1) << 40}) {
    StreamPtr s = new_stream(wh_id(member), {5, 6, 7, 8});
    Values v = values_of(s.get());
    for (int i = 0; i < 4; ++i) v.x[i] = v.x[i] * pow_mod(v.a[i], n, row(member).m[i]) % row(member).m[i];
    ASSERT_EQ(__qstSkipAheadStream(s.get(), n), 0);
    EXPECT_EQ(draw_words(s.get(), 5), model(v, row(member), 5)) << n;
  }
  // Stream k of s streams: every s-th output from the k-th, and a skip counts
  // the leapfrogged stream's own outputs.
  StreamPtr base = new_stream(wh_id(member), {5, 6, 7, 8});
  const std::vector<unsigned> all = draw_words(base.get(), 60);
  for (auto [k, streams] : {std::pair{0, 1}, std::pair{2, 5}, std::pair{4, 5}, std::pair{0, 3}}) {
    StreamPtr s = new_stream(wh_id(member), {5, 6, 7, 8});
    const std::vector<unsigned char> before = record_bytes(s.get());
    ASSERT_EQ(__qstLeapfrogStream(s.get(), k, streams), 0);
    if (streams == 1) {
      EXPECT_EQ(record_bytes(s.get()), before);
    }
    ASSERT_EQ(__qstSkipAheadStream(s.get(), 2), 0);
    const std::vector<unsigned> w = draw_words(s.get(), 4);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(w[size_t(4 * j + i)], all[size_t(4 * (k + (j + 2) * streams) + i)]) << k << "/" << streams;
  }
  StreamPtr s = new_stream(wh_id(member));
  expect_refusals(s.get(), 0, 0, QST_RC_NO_SKIP_MULTIWORD);
}

TEST_F(Wh, ModularPower) {
  const uint32_t m = 16770647;
  for (uint64_t e : {uint64_t(0), uint64_t(1), uint64_t(2), uint64_t(16770646), ~uint64_t(0)})
    EXPECT_EQ(__qstiPowMod(125, e, m), pow_mod(125, e, m)) << e;
  EXPECT_EQ(__qstiPowMod(0xffffffffu, 3, 0xfffffffbu), pow_mod(0xffffffffu, 3, 0xfffffffbu));
}

}  // namespace
}  // namespace cvn::test
