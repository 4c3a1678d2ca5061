// MRG32K3A against the recurrence in exact integer arithmetic: seeding,
// outputs of every type in any split of calls, the builds' outputs when the
// two components agree, skip-ahead by single- and multi-word counts against
// matrix powers computed here, and the exported matrix-power routines.
#include <gtest/gtest.h>

#include "rng_support.h"

namespace cvn::test {
namespace {

using u128 = unsigned __int128;
constexpr uint64_t kM1 = 4294967087u, kM2 = 4294944443u;

struct Triples {
  uint64_t x1[3], x2[3];
  bool operator==(const Triples &) const = default;
};

Triples triples_of(const QstStreamState *s) {
  Triples t;
  for (int i = 0; i < 3; ++i) {
    t.x1[i] = state_field<uint32_t>(s, 4 * i);
    t.x2[i] = state_field<uint32_t>(s, 12 + 4 * i);
  }
  return t;
}

// One step: the output z, 1 .. m1 (AVX2 build) or 0 .. m1 - 1.
uint64_t step(Triples &t, bool avx2 = CVN_XEL_AVX2) {
  const int64_t a = int64_t((1403580 * u128(t.x1[1]) + kM1 * u128(810728) - 810728 * u128(t.x1[0])) % kM1);
  const int64_t b = int64_t((527612 * u128(t.x2[2]) + kM2 * u128(1370589) - 1370589 * u128(t.x2[0])) % kM2);
  t.x1[0] = t.x1[1], t.x1[1] = t.x1[2], t.x1[2] = uint64_t(a);
  t.x2[0] = t.x2[1], t.x2[1] = t.x2[2], t.x2[2] = uint64_t(b);
  const int64_t z = a - b;
  if (avx2) return uint64_t(z > 0 ? z : z + int64_t(kM1));
  return uint64_t(z >= 0 ? z : z + int64_t(kM1));
}

// 3 x 3 matrices modulo m with 128-bit products.
using Matrix = std::array<uint64_t, 9>;
Matrix mul(const Matrix &a, const Matrix &b, uint64_t m) {
  Matrix r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      u128 s = 0;
      for (int k = 0; k < 3; ++k) s += u128(a[3 * i + k]) * b[3 * k + j];
      r[3 * i + j] = uint64_t(s % m);
    }
  return r;
}
const Matrix kS1 = {0, 1, 0, 0, 0, 1, kM1 - 810728, 1403580, 0};
const Matrix kS2 = {0, 1, 0, 0, 0, 1, kM2 - 1370589, 0, 527612};

// S^K for the count K given by its 64-bit words, least significant first.
Matrix power(Matrix s, std::vector<uint64_t> k, uint64_t m) {
  Matrix r = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (uint64_t w : k)
    for (int b = 0; b < 64; ++b, s = mul(s, s, m))
      if ((w >> b) & 1) r = mul(r, s, m);
  return r;
}

void apply(const Matrix &a, uint64_t *v, uint64_t m) {
  uint64_t r[3];
  for (int i = 0; i < 3; ++i) r[i] = uint64_t((u128(a[3 * i]) * v[0] + u128(a[3 * i + 1]) * v[1] + u128(a[3 * i + 2]) * v[2]) % m);
  std::memcpy(v, r, sizeof r);
}

Triples skipped(Triples t, const std::vector<uint64_t> &k) {
  apply(power(kS1, k, kM1), t.x1, kM1);
  apply(power(kS2, k, kM2), t.x2, kM2);
  return t;
}


class Mrg32k3a : public NoLeaks {};

TEST_F(Mrg32k3a, SeedingReducesAndReplacesZeroTriples) {
  const unsigned m1 = unsigned(kM1), ff = 0xffffffffu;
  struct Case {
    std::vector<unsigned> seeds;
    Triples t;
  } cases[] = {
      {{}, {{1, 1, 1}, {1, 1, 1}}},
      {{5}, {{5, 1, 1}, {1, 1, 1}}},
      {{5, 6, 7, 8, 9}, {{5, 6, 7}, {8, 9, 1}}},
      {{m1, m1, m1}, {{1, 0, 0}, {1, 1, 1}}},
      {{0, 0, 0, 0, 0, 0}, {{1, 0, 0}, {1, 0, 0}}},
      {{ff, ff, ff, ff, ff, ff}, {{208, 208, 208}, {22852, 22852, 22852}}},
      {{1, 2, 3, 4, 5, 6, 7, 8}, {{1, 2, 3}, {4, 5, 6}}},
      {{0, 0, 7, unsigned(kM2), unsigned(kM2) - 1, 0}, {{0, 0, 7}, {0, unsigned(kM2) - 1, 0}}},
  };
  for (const Case &c : cases) {
    StreamPtr s = new_stream(QST_BRNG_MRG32K3A, c.seeds);
    EXPECT_TRUE(triples_of(s.get()) == c.t) << c.seeds.size() << " words";
  }
}

TEST_F(Mrg32k3a, PublishedFirstOutputsAndAnySplitOfCalls) {
  StreamPtr s = new_stream(QST_BRNG_MRG32K3A, std::vector<unsigned>(6, 12345));
  EXPECT_EQ(draw_words(s.get(), 5), (std::vector<unsigned>{545508589, 1368065410, 1327943761, 3546985096, 951893194}));

  const int sizes[] = {15, 17, 0, 1, 16, 31, 33, 2, -4, 1000, 7, 4096};
  StreamPtr t = new_stream(QST_BRNG_MRG32K3A, {987654321, 1, 2, 3, 4, 5});
  Triples model = triples_of(t.get());
  for (int n : sizes) {
    std::vector<unsigned> expect;
    for (int i = 0; i < n; ++i) expect.push_back(unsigned(step(model)));
    ASSERT_EQ(draw_words(t.get(), n), expect) << n;
    ASSERT_TRUE(triples_of(t.get()) == model) << n;
  }
}

// p1 = 1403580 from x1 = (0, 1, *); x2 = (0, *, y) with 527612 y = 1403580
// mod m2 gives p2 the same.
uint32_t equal_components_y() {
  uint64_t inv = 1;
  for (uint64_t e = kM2 - 2, b = 527612; e; e >>= 1, b = uint64_t(u128(b) * b % kM2))
    if (e & 1) inv = uint64_t(u128(inv) * b % kM2);
  return uint32_t(u128(1403580) * inv % kM2);
}

// When the two components agree (p1 = p2) the AVX2 build gives z = m1, the
// compatible build 0; doubles on [0, 1) are then 1.0 and 0.
TEST_F(Mrg32k3a, EqualComponentsGiveTheBuildsEndpoint) {
  const uint32_t y = equal_components_y();
  StreamPtr s = new_stream(QST_BRNG_MRG32K3A, {0, 1, 5, 0, 3, y});
  Triples model = triples_of(s.get());
  EXPECT_EQ(step(model), CVN_XEL_AVX2 ? kM1 : 0u);
  StreamPtr d = new_stream(QST_BRNG_MRG32K3A, {0, 1, 5, 0, 3, y});
  double v;
  ASSERT_EQ(__qstdBRngMRG32K3A(d.get(), 1, &v, 0, 1), 0);
  EXPECT_EQ(v, CVN_XEL_AVX2 ? 1.0 : 0.0);
  EXPECT_EQ(draw_words(s.get(), 1), std::vector<unsigned>{unsigned(CVN_XEL_AVX2 ? kM1 : 0)});
}

// The same inside a long call, among the first values (made from the state)
// and later ones (made from values 64 steps back), combined eight at a
// time: the state kBack steps before the equal components, found by running
// the recurrence backwards.
TEST_F(Mrg32k3a, EqualComponentsInsideALongCall) {
  const uint32_t y = equal_components_y();
  for (int back : {40, 300}) {
    Triples t = {{0, 1, 5}, {0, 3, y}};
    for (int i = 0; i < back; ++i) mrg32k3a_step_back(t.x1, t.x2);
    StreamPtr s = new_stream(QST_BRNG_MRG32K3A, {unsigned(t.x1[0]), unsigned(t.x1[1]), unsigned(t.x1[2]),
                                                 unsigned(t.x2[0]), unsigned(t.x2[1]), unsigned(t.x2[2])});
    ASSERT_EQ(triples_of(s.get()), t);
    std::vector<unsigned> want;
    for (int i = 0; i < back + 24; ++i) want.push_back(unsigned(step(t)));
    ASSERT_EQ(want[size_t(back)], CVN_XEL_AVX2 ? unsigned(kM1) : 0u);
    EXPECT_EQ(draw_words(s.get(), back + 24), want) << back;
  }
}

// Reals: c = (b - a)/m1 in double; doubles z c + a (fused in the AVX2
// build); floats: AVX2 fma of float(z) and float(c), with the conversion of
// the vector loop from the 17th value of a call of 16 or more; compatible
// build the double formula rounded to float.
TEST_F(Mrg32k3a, RealsFollowTheBuildsFormula) {
  const double inv_m1 = 0x1.000000d10000bp-32;
  for (const auto &ab : {std::pair{0.0, 1.0}, std::pair{-2.5, 7.0}, std::pair{3.0, 3.0}}) {
    for (int n : {1, 15, 16, 40}) {
      StreamPtr s = new_stream(QST_BRNG_MRG32K3A, {42, 43, 44, 45, 46, 47});
      Triples model = triples_of(s.get());
      std::vector<double> d(static_cast<size_t>(n));
      std::vector<float> f(static_cast<size_t>(n));
      ASSERT_EQ(__qstdBRngMRG32K3A(s.get(), n, d.data(), ab.first, ab.second), 0);
      ASSERT_EQ(__qstsBRngMRG32K3A(s.get(), n, f.data(), float(ab.first), float(ab.second)), 0);
      const double c = (ab.second - ab.first) * inv_m1;
      for (int i = 0; i < n; ++i) {
        const double z = double(step(model));
        ASSERT_EQ(d[size_t(i)], CVN_XEL_AVX2 ? std::fma(z, c, ab.first) : z * c + ab.first) << i;
      }
      const double cw = (double(float(ab.second)) - double(float(ab.first))) * inv_m1;
      for (int i = 0; i < n; ++i) {
        const uint64_t z = step(model);
        float expect;
        if (CVN_XEL_AVX2) {
          const bool quirk = n >= 16 && i >= 16 && z >= 0x80000000u;
          const float zf = quirk ? float(int32_t(uint32_t(z))) + 0x1p32f : float(z);
          expect = std::fma(zf, float(cw), float(ab.first));
        } else {
          expect = float(double(z) * cw + double(float(ab.first)));
        }
        ASSERT_EQ(f[size_t(i)], expect) << n << " " << i;
      }
    }
  }
}

TEST_F(Mrg32k3a, SkipAheadIsTheMatrixPower) {
  const std::vector<unsigned> seeds = {11, 22, 33, 44, 55, 66};
  const std::vector<std::vector<uint64_t>> counts = {
      {0}, {1}, {5}, {16}, {123456789}, {~uint64_t(0)}, {uint64_t(1) << 63},
      {5, 0, 0, 0, 0}, {0, 1}, {3, 7, 9}, {0, 0, 1}, {~uint64_t(0), ~uint64_t(0), ~uint64_t(0)},
      {1, 0, 0, 1}, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}};
  for (const auto &k : counts) {
    StreamPtr s = new_stream(QST_BRNG_MRG32K3A, seeds);
    const Triples expect = skipped(triples_of(s.get()), k);
    const std::vector<unsigned long long> words(k.begin(), k.end());
    ASSERT_EQ(__qstSkipAheadStreamEx(s.get(), int(words.size()), words.data()), 0);
    EXPECT_TRUE(triples_of(s.get()) == expect) << k.size() << " words, first " << k[0];
    if (k.size() == 1) {
      StreamPtr t = new_stream(QST_BRNG_MRG32K3A, seeds);
      ASSERT_EQ(__qstSkipAheadStream(t.get(), k[0]), 0);
      EXPECT_TRUE(triples_of(t.get()) == expect) << k[0];
    }
  }
  // Five steps by skipping and by drawing; no words change nothing.
  StreamPtr a = new_stream(QST_BRNG_MRG32K3A), b = new_stream(QST_BRNG_MRG32K3A);
  ASSERT_EQ(__qstSkipAheadStream(a.get(), 5), 0);
  draw_words(b.get(), 5);
  EXPECT_TRUE(triples_of(a.get()) == triples_of(b.get()));
  const unsigned long long one = 1;
  ASSERT_EQ(__qstSkipAheadStreamEx(a.get(), 0, &one), 0);
  EXPECT_TRUE(triples_of(a.get()) == triples_of(b.get()));
}

// A count of more than ten words beyond the tables needs a scratch block;
// when the host has none the skip fails and leaves the state as it was.
TEST_F(Mrg32k3a, FailedScratchLeavesTheStateAlone) {
  StreamPtr s = new_stream(QST_BRNG_MRG32K3A, {1, 2, 3, 4, 5, 6});
  const std::vector<unsigned char> before = record_bytes(s.get());
  std::vector<unsigned long long> k(12, 0);
  k[0] = 3;
  k[11] = 1;
  {
    FailAllocation fail(1);
    EXPECT_EQ(__qstSkipAheadStreamEx(s.get(), int(k.size()), k.data()), QST_RC_NO_MEMORY);
  }
  EXPECT_EQ(record_bytes(s.get()), before);
  ASSERT_EQ(__qstSkipAheadStreamEx(s.get(), int(k.size()), k.data()), 0);
  EXPECT_TRUE(triples_of(s.get()) == skipped(Triples{{1, 2, 3}, {4, 5, 6}}, std::vector<uint64_t>(k.begin(), k.end())));
}

TEST_F(Mrg32k3a, MatrixPowerRoutinesAndTables) {
  // Entry j of the tables is S^(2^j).
  for (int j : {0, 1, 2, 63, 64, 191, 192}) {
    std::vector<uint64_t> k((size_t(j) / 64) + 1, 0);
    k.back() = uint64_t(1) << (j % 64);
    const Matrix p1 = power(kS1, k, kM1), p2 = power(kS2, k, kM2);
    for (int i = 0; i < 9; ++i) {
      ASSERT_EQ(__qstMrg32k3aPow2Table_M1[9 * j + i], p1[size_t(i)]) << j;
      ASSERT_EQ(__qstMrg32k3aPow2Table_M2[9 * j + i], p2[size_t(i)]) << j;
    }
  }
  // The general form for any coefficient row and modulus.
  const uint32_t row[3] = {7, 11, 13}, m = 1000003;
  const Matrix s = {0, 1, 0, 0, 0, 1, 13, 11, 7};
  for (const std::vector<uint64_t> &k :
       {std::vector<uint64_t>{0}, {1}, {999}, {0, 5}, std::vector<uint64_t>(11, 3)}) {
    uint32_t v[3] = {1, 2, 3};
    uint64_t w[3] = {1, 2, 3};
    apply(power(s, k, m), w, m);
    const std::vector<unsigned long long> words(k.begin(), k.end());
    ASSERT_EQ(__qstiVect3PowArrayMod(v, row, m, int(words.size()), words.data()), 0);
    EXPECT_EQ(std::vector<uint64_t>(v, v + 3), std::vector<uint64_t>(w, w + 3)) << k.size();
    if (k.size() == 1) {
      uint32_t u[3] = {1, 2, 3};
      __qstiVect3PowMod(u, row, m, k[0]);
      EXPECT_EQ(std::vector<uint64_t>(u, u + 3), std::vector<uint64_t>(w, w + 3));
    }
  }
}

TEST_F(Mrg32k3a, RefusedMethodsChangeNothing) {
  StreamPtr s = new_stream(QST_BRNG_MRG32K3A, {3});
  expect_refusals(s.get(), QST_RC_NO_LEAPFROG, 0, 0);
}

}  // namespace
}  // namespace cvn::test
