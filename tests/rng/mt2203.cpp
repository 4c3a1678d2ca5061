// MT2203 against a twister written here from the published definition, per
// member; the parameter table: the rows given as data, the rules every row
// keeps, and for a sample of members a primitive recurrence (its
// characteristic polynomial, by Berlekamp-Massey, of degree 2203 and
// irreducible).
#include <gtest/gtest.h>

#include <set>

#include "rng_support.h"
#include "twister_support.h"

namespace cvn::test {
namespace {

ReferenceTwister reference(int member, std::vector<uint32_t> key) {
  const uint32_t *p = __qstMT2203Params[member];
  return ReferenceTwister(kMt2203Shape, p[0], p[1], p[2], std::move(key));
}

// ---------------------------------------------------------------------------
// Polynomials over GF(2) of degree up to 2 x 2203, as bit vectors.

using Bits = std::vector<uint64_t>;
constexpr int kDegree = 2203;
bool bit(const Bits &v, int i) { return (v[size_t(i) / 64] >> (i % 64)) & 1; }
void flip(Bits &v, int i) { v[size_t(i) / 64] ^= uint64_t(1) << (i % 64); }

// The characteristic polynomial of the sequence s (sum P_l s[j + l] = 0) by
// Berlekamp-Massey, and its degree.
std::pair<Bits, int> characteristic(const std::vector<int> &s) {
  const int n = int(s.size());
  std::vector<int> c(size_t(n) + 1, 0), b(size_t(n) + 1, 0);
  c[0] = b[0] = 1;
  int len = 0, m = 1;
  for (int j = 0; j < n; ++j) {
    int d = s[size_t(j)];
    for (int i = 1; i <= len; ++i) d ^= c[size_t(i)] & s[size_t(j - i)];
    if (!d) {
      ++m;
      continue;
    }
    const std::vector<int> t = c;
    for (int i = 0; i + m <= n; ++i) c[size_t(i + m)] ^= b[size_t(i)];
    if (2 * len <= j) len = j + 1 - len, b = t, m = 1;
    else ++m;
  }
  Bits p(size_t(len) / 64 + 1, 0);
  for (int i = 0; i <= len; ++i)
    if (c[size_t(i)]) flip(p, len - i);
  return {p, len};
}

// x^(2^2203) == x modulo P of degree 2203: for a prime degree, exactly the
// irreducible P.
bool irreducible(const Bits &p) {
  const size_t w = size_t(2 * kDegree) / 64 + 2;
  Bits x(w, 0), f(w, 0);
  flip(x, 1);
  flip(f, 1);
  for (int k = 0; k < kDegree; ++k) {
    Bits sq(w, 0);
    for (int i = 0; i < kDegree; ++i)
      if (bit(f, i)) flip(sq, 2 * i);
    for (int i = 2 * kDegree - 2; i >= kDegree; --i) {
      if (!bit(sq, i)) continue;
      const int shift = i - kDegree;
      for (size_t k2 = 0; k2 < p.size(); ++k2) {
        sq[k2 + size_t(shift) / 64] ^= p[k2] << (shift % 64);
        if (shift % 64) sq[k2 + size_t(shift) / 64 + 1] ^= p[k2] >> (64 - shift % 64);
      }
    }
    f = sq;
  }
  return f == x;
}

class Mt2203 : public NoLeaks {};

TEST_F(Mt2203, ParameterRowsGivenAndTheRulesOfAll) {
  const struct {
    int member;
    uint32_t a, b, c;
  } given[] = {{0, 0xAF81055F, 0xDD7EEF80, 0xEFD78000},    {1, 0x832604E1, 0x66AD7F80, 0xEBD58000},
               {2, 0x92F70739, 0x656D7780, 0xEFC50000},    {5, 0x8C920424, 0x66AD7F80, 0xEFD68424},
               {1023, 0xE1B6093F, 0x9D326E80, 0xEFD58000}, {1024, 0xD93A09C4, 0xDDB4EF80, 0xEFDD8000},
               {6023, 0xE8761D4B, 0x72967680, 0xEFEB0000}};
  for (const auto &g : given) {
    EXPECT_EQ(__qstMT2203Params[g.member][0], g.a) << g.member;
    EXPECT_EQ(__qstMT2203Params[g.member][1], g.b) << g.member;
    EXPECT_EQ(__qstMT2203Params[g.member][2], g.c) << g.member;
  }
  std::set<uint32_t> ids;
  for (int m = 0; m < QST_MT2203_MEMBERS; ++m) {
    const uint32_t a = __qstMT2203Params[m][0], id = a & 0xffff;
    ASSERT_EQ(a >> 31, 1u) << m;
    ASSERT_EQ(__qstMT2203Params[m][1] & 0x7f, 0u) << m;
    if (m >= 1024)
      ASSERT_EQ(id, uint32_t(m + 1476)) << m;
    else
      ASSERT_TRUE(id >= 37 && id <= 2472) << m;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), size_t(QST_MT2203_MEMBERS));
}

TEST_F(Mt2203, SampledMembersArePrimitive) {
  for (int m : {0, 5, 1023, 1024, 6023, 3, 777, 3001, 5555}) {
    const uint32_t a = __qstMT2203Params[m][0];
    // Bit 0 of 2 x 2203 raw words of the recurrence.
    ReferenceTwister t(kMt2203Shape, a, 0, 0, {1});
    std::vector<int> s;
    for (int i = 0; i < 2 * kDegree; ++i) s.push_back(int(t.raw() & 1));
    const auto [p, degree] = characteristic(s);
    ASSERT_EQ(degree, kDegree) << m;
    EXPECT_TRUE(irreducible(p)) << m;
  }
}

TEST_F(Mt2203, MembersFollowTheirOwnTwister) {
  for (int member : {0, 1, 5, 1023, 1024, 4000, 6023}) {
    const std::vector<uint32_t> key = {uint32_t(member), 99};
    StreamPtr s = new_stream(QST_BRNG_MT2203 + member, key);
    ReferenceTwister ref = reference(member, key);
    EXPECT_EQ(state_field<int32_t>(s.get(), 276), 69);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(state_field<uint32_t>(s.get(), 280 + 4 * i), __qstMT2203Params[member][i]);
    std::vector<unsigned> split;
    for (int n : {1, 68, 70, 0, 300, -1}) {
      const std::vector<unsigned> w = draw_words(s.get(), n);
      split.insert(split.end(), w.begin(), w.end());
    }
    EXPECT_EQ(split, ref.words(439)) << member;
    // Reals of the same words: on [0, 1) w / 2^32, and floats that rounded.
    std::vector<double> d(100);
    std::vector<float> f(100);
    ASSERT_EQ(__qstdBRngMT2203(s.get(), 100, d.data(), 0, 1), 0);
    ASSERT_EQ(__qstsBRngMT2203(s.get(), 100, f.data(), 0, 1), 0);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(d[size_t(i)], double(ref()) * 0x1p-32);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(f[size_t(i)], float(double(ref()) * 0x1p-32));
  }
  // Seeding does not depend on the member: the same words, other constants.
  StreamPtr a = new_stream(QST_BRNG_MT2203, {}), b = new_stream(QST_BRNG_MT2203 + 9, {1});
  for (int i = 0; i < 69; ++i) ASSERT_EQ(state_field<uint32_t>(a.get(), 4 * i), state_field<uint32_t>(b.get(), 4 * i));
  EXPECT_EQ(state_field<uint32_t>(a.get(), 0), 0x80000000u);
  EXPECT_NE(draw_words(a.get(), 5), draw_words(b.get(), 5));
  QstStreamState *none = nullptr;
  EXPECT_EQ(__qstNewStreamEx(&none, QST_BRNG_MT2203 + 6024, 0, nullptr), QST_RC_BAD_GENERATOR_ID);
}

TEST_F(Mt2203, RefusedMethodsChangeNothing) {
  StreamPtr s = new_stream(QST_BRNG_MT2203 + 12, {5});
  draw_words(s.get(), 3);
  expect_refusals(s.get(), QST_RC_NO_LEAPFROG, QST_RC_NO_SKIP, QST_RC_NO_SKIP_MULTIWORD);
}

}  // namespace
}  // namespace cvn::test
