// The GF(2) jump-ahead: __qstPolyRem against long division done here, the
// term lists, and both drivers run with MT19937 callbacks written here from
// the callback contract, against std::mt19937's discard.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "rng_support.h"
#include "twister_support.h"

namespace cvn::test {
namespace {

// Checks jumps in three layers, each resting on the one before: the ascending term lists, the
// remainder of x^n that is packed from them, and whole jumps of a stream. The callbacks treat a
// state as a ring of 624 words whose oldest word sits at the position modulo 624, so a step
// rewrites one word instead of shifting them all. A driver first lets t_prepare use up the current
// block, and only a count that passes its end needs the polynomial. Both drivers get identical
// arguments, so their final records can be compared byte for byte.
struct Poly {
  const char *name;
  const int32_t *terms;
  int count, degree;
};
const Poly kPolys[] = {{"MT19937", __qstMT19937CharPoly, 135, 19937},
                       {"SFMT19937", __qstSFMT19937CharPoly, 6711, 19968}};

// Joins the 32-bit words in pairs, low word first, so bit k of the result is the coefficient of
// x^k. The cast makes a count of 2^63 or more negative, so the comparison holds only if the callee
// reads it as unsigned.
std::vector<uint64_t> poly_rem(const Poly &p, unsigned long long n) {
  std::vector<uint32_t> rem(2 * 624, 0xdeadbeef);
  EXPECT_EQ(__qstPolyRem((long long)n, p.degree, p.count, p.terms, 624, rem.data()), 0);
  std::vector<uint64_t> out(size_t(p.degree + 63) / 64);
  for (size_t i = 0; i < out.size(); ++i) out[i] = rem[2 * i] | uint64_t(rem[2 * i + 1]) << 32;
  // Nothing at or above the degree.
  if (p.degree % 64) {
    // For degree 19937 the last of the 312 words holds 33 coefficients, so bits 33 to 63 must be
    // zero. Degree 19968 fills its last word, which leaves nothing to check.
    EXPECT_EQ(out.back() >> (p.degree % 64), 0u);
  }
  return out;
}

class Jump : public NoLeaks {};

TEST_F(Jump, TermListsHaveTheirCountsDegreesAndKnownTerms) {
  EXPECT_EQ(std::vector<int32_t>(__qstMT19937CharPoly, __qstMT19937CharPoly + 5),
            (std::vector<int32_t>{0, 1189, 1416, 1585, 1643}));
  EXPECT_EQ(std::vector<int32_t>(__qstMT19937CharPoly + 131, __qstMT19937CharPoly + 135),
            (std::vector<int32_t>{18860, 19087, 19314, 19937}));
  EXPECT_EQ(std::vector<int32_t>(__qstSFMT19937CharPoly, __qstSFMT19937CharPoly + 10),
            (std::vector<int32_t>{0, 1041, 1195, 1197, 1232, 1260, 1349, 1351, 1414, 1416}));
  EXPECT_EQ(std::vector<int32_t>(__qstSFMT19937CharPoly + 6699, __qstSFMT19937CharPoly + 6711),
            (std::vector<int32_t>{19086, 19121, 19125, 19143, 19156, 19202, 19323, 19358, 19380, 19393, 19437,
                                  19968}));
  // Strict ascent rules out duplicates, which would cancel over GF(2), and puts the leading term
  // last, where the x^degree check below expects to drop it.
  for (const Poly &p : kPolys)
    for (int i = 1; i < p.count; ++i) ASSERT_LT(p.terms[i - 1], p.terms[i]) << p.name;
}

TEST_F(Jump, RemaindersAgreeWithLongDivision) {
  for (const Poly &p : kPolys) {
    for (unsigned long long n : {p.degree + 1ull, 1000000000000ull, (1ull << 63) + 5}) {
      EXPECT_EQ(poly_rem(p, n), reference_x_power(n, p.terms, p.count)) << p.name << " x^" << n;
    }
    // x^degree is P without its leading term.
    std::vector<uint64_t> low((size_t(p.degree) + 63) / 64, 0);
    for (int k = 0; k + 1 < p.count; ++k) low[size_t(p.terms[k]) / 64] ^= uint64_t(1) << (p.terms[k] % 64);
    EXPECT_EQ(poly_rem(p, (unsigned long long)p.degree), low);
    // Below the degree x^n is its own remainder, and nothing is allocated.
    for (unsigned long long n : {0ull, 5ull, p.degree - 1ull}) {
      FailAllocation fail(1);
      std::vector<uint64_t> expect((size_t(p.degree) + 63) / 64, 0);
      expect[n / 64] = uint64_t(1) << (n % 64);
      EXPECT_EQ(poly_rem(p, n), expect);
    }
    // Without its scratch block it fails and leaves rem alone.
    std::vector<uint32_t> rem(2 * 624, 0xdeadbeef);
    {
      // 2^20 is above both degrees, so a real reduction is needed and the scratch block cannot be
      // skipped.
      FailAllocation fail(1);
      EXPECT_EQ(__qstPolyRem(1 << 20, p.degree, p.count, p.terms, 624, rem.data()), QST_RC_NO_MEMORY);
    }
    EXPECT_EQ(rem, std::vector<uint32_t>(2 * 624, 0xdeadbeef));
  }
}

// ---------------------------------------------------------------------------
// MT19937 callbacks from the contract, on stream-shaped records.

QstMt19937State &mt(QstStreamState *s) { return *reinterpret_cast<QstMt19937State *>(reinterpret_cast<char *>(s) + 16); }
// The words and position start 16 bytes into the record. Both overloads alias the stream, so the
// bytes ahead of them stay untouched by the callbacks.
const QstMt19937State &mt(const QstStreamState *s) {
  return *reinterpret_cast<const QstMt19937State *>(reinterpret_cast<const char *>(s) + 16);
}
// A position of 624, a consumed block, wraps to 0, where the oldest word then lies.
int start(const QstMt19937State &w) { return w.position % 624; }

int prepare_calls = 0;

void t_clear(QstStreamState *w) {
  std::memset(mt(w).words, 0, sizeof mt(w).words);
  mt(w).position = 0;
}
void t_copy(QstStreamState *d, const QstStreamState *s, int) {
  std::memcpy(mt(d).words, mt(s).words, sizeof mt(d).words);
  mt(d).position = mt(s).position;
}
// Adds by age, not by index, as the two rings may have turned by different amounts: with starts 1
// and 0, word 1 of d takes word 0 of s. The position of d stays.
void t_add(QstStreamState *d, const QstStreamState *s, int) {
  for (int k = 0; k < 624; ++k) mt(d).words[(start(mt(d)) + k) % 624] ^= mt(s).words[(start(mt(s)) + k) % 624];
}
// Overwrites the oldest word with the newest and moves the start on by one. From q = 623 it reads
// words 623, 0 and 396, then the position becomes 0.
void t_step(QstStreamState *s) {
  uint32_t *x = mt(s).words;
  const int q = start(mt(s));
  const uint32_t y = (x[q] & 0x80000000u) | (x[(q + 1) % 624] & 0x7fffffffu);
  x[q] = x[(q + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0);
  mt(s).position = (q + 1) % 624;
}
// Unrolls the ring so the oldest word is at index 0, and marks the block consumed so the next draw
// generates a new one. The two records must be distinct, or words would be overwritten before they
// are read.
void t_store(QstStreamState *stream, const QstStreamState *w, int) {
  for (int k = 0; k < 624; ++k) mt(stream).words[k] = mt(w).words[(start(mt(w)) + k) % 624];
  mt(stream).position = 624;
}
// Returns 0 when the skip ends inside the block, its very end included, and 1 when the driver must
// jump the reduced count from the block's end. At position 5 a skip of 700 uses 619 and leaves 81.
int t_prepare(QstStreamState *stream, unsigned long long *nskip, int *r) {
  ++prepare_calls;
  *r = 0;
  const unsigned long long rest = unsigned(624 - mt(stream).position);
  if (*nskip <= rest) {
    mt(stream).position += int(*nskip);
    return 0;
  }
  *nskip -= rest;
  mt(stream).position = 624;
  return 1;
}

using Driver = decltype(&__qst_SkipAheadHorner);
int run_driver(Driver driver, QstStreamState *s, unsigned long long n) {
  return driver(s, t_clear, t_add, t_copy, t_step, t_store, t_prepare, n, 624, 19937, 2520, 135,
                __qstMT19937CharPoly);
}

// std::mt19937 in the state of a stream's block-consumed form.
std::mt19937 std_engine(const QstStreamState *s) {
  // libstdc++ reads the 624 words followed by the index of the next one, so the position must come
  // last.
  std::stringstream text;
  for (uint32_t w : mt(s).words) text << w << ' ';
  text << mt(s).position;
  std::mt19937 e;
  text >> e;
  return e;
}

TEST_F(Jump, BothDriversMoveAsDiscardAndAgreeBitForBit) {
  for (unsigned long long n : {1ull, 700ull, 19967ull, 19968ull, (1ull << 20) - 1, (1ull << 20) + 1, (1ull << 21) + 1}) {
    for (int drawn : {0, 5}) {
      StreamPtr h = new_stream(QST_BRNG_MT19937, {7, 8, 9}), w = new_stream(QST_BRNG_MT19937, {7, 8, 9});
      std::vector<unsigned> sink(5);
      __qstiBRngMT19937(h.get(), drawn, sink.data());
      __qstiBRngMT19937(w.get(), drawn, sink.data());
      // The oracle from the block of the stream, then past what was drawn.
      std::mt19937 e = std_engine(new_stream(QST_BRNG_MT19937, {7, 8, 9}).get());
      // The engine was built from a fresh stream, so the numbers already drawn count towards the
      // distance.
      e.discard(drawn + n);
      ASSERT_EQ(run_driver(__qst_SkipAheadHorner, h.get(), n), 0);
      ASSERT_EQ(run_driver(__qst_SkipAheadSWin, w.get(), n), 0);
      // Must come before the draws below, which advance only h. It is stricter than comparing
      // outputs, since the low 31 bits of a consumed block's oldest word do not affect later
      // draws.
      EXPECT_EQ(record_bytes(h.get()), record_bytes(w.get())) << n;
      std::vector<unsigned> got(8);
      __qstiBRngMT19937(h.get(), 8, got.data());
      for (unsigned g : got) EXPECT_EQ(g, e()) << n << " after " << drawn;
    }
  }
}

TEST_F(Jump, DriversDoNothingWithoutNeedAndFailCleanly) {
  // A count of 0 does not even prepare; a count within the current block
  // prepares but allocates nothing.
  StreamPtr s = new_stream(QST_BRNG_MT19937, {1});
  unsigned w[10];
  __qstiBRngMT19937(s.get(), 10, w);
  const std::vector<unsigned char> before = record_bytes(s.get());
  for (Driver d : {__qst_SkipAheadHorner, __qst_SkipAheadSWin}) {
    prepare_calls = 0;
    EXPECT_EQ(run_driver(d, s.get(), 0), 0);
    EXPECT_EQ(prepare_calls, 0);
    EXPECT_EQ(record_bytes(s.get()), before);
  }
  {
    FailAllocation fail(1);
    EXPECT_EQ(run_driver(__qst_SkipAheadSWin, s.get(), 3), 0);
  }
  EXPECT_EQ(mt(s.get()).position, 13);
  // Every allocation failure ends in -4 with the stream at the end of its
  // block and nothing leaked; the run without failures jumps.
  for (Driver d : {__qst_SkipAheadHorner, __qst_SkipAheadSWin}) {
    const int failures = for_each_allocation_failure_after(
        [] { return new_stream(QST_BRNG_MT19937, {4}); },
        [d](StreamPtr &t) {
          unsigned x[3];
          __qstiBRngMT19937(t.get(), 3, x);
          // With 3 words drawn, 621 remain in the block, so 99379 are left to jump and the driver
          // has to allocate.
          const int rc = run_driver(d, t.get(), 100000);
          if (rc == 0) return true;
          EXPECT_EQ(rc, QST_RC_NO_MEMORY);
          // t_prepare has already moved the stream when an allocation fails, and that move is not
          // undone.
          EXPECT_EQ(mt(t.get()).position, 624);
          return false;
        });
    // These are the allocations each driver makes in one jump, so a change in its scratch blocks
    // changes the number here.
    EXPECT_EQ(failures, d == __qst_SkipAheadHorner ? 3 : 5);
  }
}

}  // namespace
}  // namespace cvn::test
