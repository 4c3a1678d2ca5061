// Sobol and Niederreiter streams: the tables chosen by the seed words against
// the model, the worked values, the dimension pick, the skip-ahead, the
// counter limit, and the faults the generators guard against.
#include <sys/mman.h>
#include <unistd.h>

#include <bit>
#include <tuple>

#include "quasi_support.h"

namespace cvn::test::quasi {
namespace {

class QuasiStreams : public NoLeaks {};

std::vector<uint32_t> chunk_sizes(const QstStreamState *s, uint32_t id) {
  std::vector<uint32_t> sizes;
  for (const QstStreamChunk *c = s->chunks; c; c = c->next)
    if (c->id == id) sizes.push_back(uint32_t(c->size));
  return sizes;
}

// ---------------------------------------------------------------------------
// Tables from the seed words.

struct SeedCase {
  const char *what;
  Family family;
  Words words;
  int status = 0;
  int dims = 0;
  std::vector<uint32_t> chunk9 = {}, chunk13 = {}, chunk10 = {};  // sizes of the chunks expected
};

std::vector<SeedCase> seed_cases() {
  Maker mk(2024);
  std::vector<SeedCase> c;
  const auto S = Family::kSobol, N = Family::kNiederr;
  c.push_back({"no words", S, {}, 0, 1});
  c.push_back({"one word, 41 dimensions", S, {41}, 0, 1});
  c.push_back({"one word, 0 dimensions", S, {0}, 0, 1});
  c.push_back({"one word, 40 dimensions", S, {40}, 0, 40});
  c.push_back({"marker ignored below four words", S, {5, 1, 1}, 0, 5});
  c.push_back({"negative dimensions", S, {-3, 1, 4}, 0, 1});
  c.push_back({"no marker", S, {7, 0, 1, 3, 7, 11, 13, 19, 25}, 0, 7});
  c.push_back({"unknown kind", S, given(6, 5) << Words(40, 3), 0, 6});
  c.push_back({"kind 1, 41 dimensions", S, given(41, 1) << Words(40, 3), 0, 1});
  {
    Words p = given(9, 1);
    for (int d = 1; d < 9; ++d) p.push_back(mk.polynomial(8));
    c.push_back({"kind 1", S, p, 0, 9});
    p.pop_back();
    c.push_back({"kind 1, one word short", S, p, 0, 9});
  }
  c.push_back({"kind 1, degree 9", S, given(2, 1) << Words{0x200}, QST_RC_BAD_ARGUMENT});
  {
    Words p = given(12, 2);
    p.push_back(8);
    for (int d = 1; d < 12; ++d) p << mk.initial_numbers(8);
    c.push_back({"kind 2", S, p, 0, 12});
    p.pop_back();
    c.push_back({"kind 2, one word short", S, p, 0, 12});
  }
  c.push_back({"kind 3, 16 dimensions", S, sobol_given_both(16, false, 9, mk, 9), 0, 16, {4 * (64 * 16 + 32 * 64)}, {64}});
  c.push_back({"kind 3, 17 dimensions", S, sobol_given_both(17, false, 12, mk, 12), 0, 17,
               {4 * (64 * 17 + 32 * 60)}, {68}});
  c.push_back({"kind 3, 70 dimensions", S, sobol_given_both(70, false, 31, mk, 31), 0, 70,
               {4 * (64 * 70 + 32 * 40)}, {280}});
  c.push_back({"kind 11, 5 dimensions", S, sobol_given_both(5, true, 7, mk, 7), 0, 5, {4 * (64 * 5 + 32 * 44)}, {20}});
  c.push_back({"kind 4, 2 dimensions", S, given(2, 4) << mk.directions(2), 0, 2, {7680}, {8}});
  c.push_back({"kind 4, 45 dimensions", S, given(45, 4) << mk.directions(45), 0, 45, {4 * (64 * 45 + 32 * 12)}, {180}});
  {
    Words p = given(3, 4) << mk.directions(3);
    p.pop_back();
    c.push_back({"kind 4, one word short", S, p, 0, 3});
  }

  c.push_back({"no words", N, {}, 0, 1});
  c.push_back({"one word, 318 dimensions", N, {318}, 0, 318});
  c.push_back({"one word, 319 dimensions", N, {319}, 0, 1});
  c.push_back({"marker ignored below three words", N, {5, 1}, 0, 5});
  c.push_back({"kind 1 as the defaults", N, given(2, 1) << Words{2, 3}, 0, 2});
  c.push_back({"kind 1, one word short", N, given(3, 1) << Words{2, 3}, 0, 3});
  for (int kind : {2, 3, 11}) c.push_back({"other kinds", N, given(7, kind) << Words(40, 7), 0, 7});
  {
    Words p = given(30, 1);
    for (int d = 0; d < 30; ++d) p.push_back(mk.polynomial(d == 7 ? 31 : 20));
    c.push_back({"kind 1, degrees up to 31", N, p, 0, 30});
  }
  {
    Words p = given(400, 1);
    for (int d = 0; d < 400; ++d) p.push_back(mk.polynomial(14));
    c.push_back({"kind 1, 400 dimensions", N, p, 0, 400, {}, {}, {132 * 400}});
  }
  c.push_back({"kind 4, 318 dimensions", N, given(318, 4) << mk.directions(318), 0, 318});
  c.push_back({"kind 4, 319 dimensions", N, given(319, 4) << mk.directions(319), 0, 319, {}, {}, {42108}});
  return c;
}

// The stream's status, dimensions and chunks, and its first points and
// points beyond 2^31 (reached by skipping) against the model.
TEST_F(QuasiStreams, TablesFromSeedWordsAgainstTheModel) {
  const std::vector<SeedCase> cases = seed_cases();
  constexpr int kPoints = 40;
  const uint32_t kFar = 0x80000000u + 12345u;
  std::vector<ModelCase> mc;
  for (const SeedCase &c : cases) {
    mc.push_back({c.family, 1, kPoints, c.words});
    mc.push_back({c.family, kFar, 3, c.words});
  }
  const std::vector<ModelResult> expect = model(mc);
  for (size_t i = 0; i < cases.size(); ++i) {
    const SeedCase &c = cases[i];
    SCOPED_TRACE(std::string(name_of(c.family)) + ": " + c.what);
    StreamPtr s = quasi_stream(c.family, c.words, c.status);
    ASSERT_EQ(expect[2 * i].status, c.status);
    if (c.status) continue;
    EXPECT_EQ(qrng(s.get()).dims, c.dims);
    EXPECT_EQ(expect[2 * i].dims, c.dims);
    EXPECT_EQ(chunk_sizes(s.get(), QST_CHUNK_SOBOL_DIRECTIONS), c.chunk9);
    EXPECT_EQ(chunk_sizes(s.get(), QST_CHUNK_SOBOL_AUX), c.chunk13);
    EXPECT_EQ(chunk_sizes(s.get(), QST_CHUNK_NIEDERR_TABLE), c.chunk10);
    EXPECT_EQ(words(c.family, s.get(), kPoints * c.dims), expect[2 * i].words);
    ASSERT_EQ(__qstSkipAheadStream(s.get(), uint64_t(kFar - 1 - kPoints) * uint64_t(c.dims)), 0);
    EXPECT_EQ(qrng(s.get()).pointIndex, kFar);
    EXPECT_EQ(words(c.family, s.get(), 3 * c.dims), expect[2 * i + 1].words);
  }
}

// The values the tables are known by, read from the record's inline layout
// (direction rows of 33 words, by-bit rows, the point), and the first points.
TEST_F(QuasiStreams, WorkedValuesAndInlineLayout) {
  struct Layout {
    Family family;
    int dims, directions, by_bit, by_bit_stride;
    std::vector<std::vector<uint32_t>> v;  // leading direction numbers of dimensions 0, 1, ...
    std::vector<uint32_t> first_points;
  };
  const Layout layouts[] = {
      {Family::kSobol, 3, 256, 5568, 48,
       {{0x80000000, 0x40000000, 0x20000000, 0x10000000},
        {0x80000000, 0xC0000000, 0xA0000000, 0xF0000000, 0x88000000, 0xCC000000},
        {0x80000000, 0x40000000, 0xE0000000, 0xB0000000, 0x68000000, 0xF4000000}},
       {0x80000000, 0x80000000, 0x80000000, 0xC0000000, 0x40000000, 0xC0000000}},
      {Family::kNiederr, 4, 1344, 43328, 320,
       {{0x80000000, 0x40000000, 0x20000000, 0x10000000},
        {0x80000000, 0xC0000000, 0xA0000000, 0xF0000000, 0x88000000},
        {0xC0000000, 0x90000000, 0x70000000, 0xF4000000, 0xBC000000, 0x6D000000},
        {0xE0000000, 0xC4000000, 0x8C000000, 0x3C000000}},
       {0x80000000, 0x80000000, 0xC0000000, 0xE0000000, 0xC0000000, 0x40000000, 0x50000000, 0x24000000}},
  };
  for (const Layout &l : layouts) {
    SCOPED_TRACE(name_of(l.family));
    StreamPtr s = quasi_stream(l.family, {l.dims});
    for (int d = 0; d < l.dims; ++d)
      for (size_t j = 0; j < l.v[size_t(d)].size(); ++j) {
        EXPECT_EQ(record_word(s.get(), l.directions + 132 * d + 4 * int(j)), l.v[size_t(d)][j]) << d << " " << j;
        EXPECT_EQ(record_word(s.get(), l.by_bit + 4 * (l.by_bit_stride * int(j) + d)), l.v[size_t(d)][j]);
      }
    for (int d = 0; d < l.dims; ++d) EXPECT_EQ(record_word(s.get(), 64 + 4 * d), l.v[size_t(d)][0]);
    const QstQrngState &st = qrng(s.get());
    EXPECT_EQ(st.pointIndex, 1u);
    EXPECT_EQ(st.pickedDim, -1);
    EXPECT_EQ(st.pendingCoords, 0u);
    EXPECT_EQ(words(l.family, s.get(), int(l.first_points.size())), l.first_points);
  }
  // Dimension 39 of the defaults.
  StreamPtr s40 = quasi_stream(Family::kSobol, {40});
  const uint32_t v39[] = {0x80000000, 0xC0000000, 0x60000000, 0x90000000};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(record_word(s40.get(), 256 + 132 * 39 + 4 * j), v39[j]);
  // One dimension: the van der Corput sequence, in every output type.
  const uint32_t w[] = {0x80000000, 0xC0000000, 0x40000000, 0x60000000};
  const double u[] = {0.5, 0.75, 0.25, 0.375};
  for (Family f : {Family::kSobol, Family::kNiederr}) {
    StreamPtr a = quasi_stream(f, {}), b = quasi_stream(f, {}), c = quasi_stream(f, {});
    float fl[4];
    double db[4];
    EXPECT_EQ(words(f, a.get(), 4), std::vector<uint32_t>(w, w + 4));
    ASSERT_EQ(linked(f).floats(b.get(), 4, fl, 0, 1), 0);
    ASSERT_EQ(linked(f).doubles(c.get(), 4, db, 0, 1), 0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(fl[i], float(u[i]));
      EXPECT_EQ(db[i], u[i]);
    }
  }
}

// ---------------------------------------------------------------------------
// Generation.

// Counts of 0 and below write nothing and change nothing, in every mode.
TEST_F(QuasiStreams, CountsBelowOneTouchNothing) {
  for (Family f : {Family::kSobol, Family::kNiederr}) {
    StreamPtr pending = quasi_stream(f, {5});
    words(f, pending.get(), 3);
    StreamPtr picked = quasi_stream(f, {5});
    int k = 2;
    ASSERT_EQ(__qstLeapfrogStream(picked.get(), k, QST_QRNG_LEAPFROG_PICK), 0);
    for (QstStreamState *s : {pending.get(), picked.get()}) {
      const Bytes before = record(f, s);
      for (int n : {0, -1, -7, INT32_MIN}) {
        unsigned r[8];
        float fr[8];
        double dr[8];
        std::memset(r, 0xAB, sizeof r);
        std::memset(fr, 0xAB, sizeof fr);
        std::memset(dr, 0xAB, sizeof dr);
        EXPECT_EQ(linked(f).words(s, n, r + 4), 0) << n;
        EXPECT_EQ(linked(f).floats(s, n, fr + 4, 0, 1), 0) << n;
        EXPECT_EQ(linked(f).doubles(s, n, dr + 4, 0, 1), 0) << n;
        for (int i = 0; i < 8; ++i) {
          EXPECT_EQ(r[i], 0xABABABABu);
          EXPECT_EQ(std::bit_cast<uint32_t>(fr[i]), 0xABABABABu);
          EXPECT_EQ(std::bit_cast<uint64_t>(dr[i]), 0xABABABABABABABABull);
        }
      }
      EXPECT_EQ(record(f, s), before);
    }
  }
}

// The counter counts values: a request is refused as soon as pointIndex
// plus the count passes 2^32 - 1.
TEST_F(QuasiStreams, CounterLimit) {
  for (Family f : {Family::kSobol, Family::kNiederr})
    for (int dims : {1, 10}) {
      StreamPtr s = quasi_stream(f, {dims});
      ASSERT_EQ(__qstSkipAheadStream(s.get(), (0xFFFFFFFFull - 101) * uint64_t(dims)), 0);
      ASSERT_EQ(qrng(s.get()).pointIndex, 0xFFFFFFFFu - 100);
      std::vector<unsigned> r(101, 0x5A5A5A5A);
      EXPECT_EQ(linked(f).words(s.get(), 101, r.data()), QST_RC_QRNG_COUNTER_EXHAUSTED);
      EXPECT_EQ(r, std::vector<unsigned>(101, 0x5A5A5A5A));
      EXPECT_EQ(qrng(s.get()).pointIndex, 0xFFFFFFFFu - 100);
      EXPECT_EQ(linked(f).words(s.get(), 100, r.data()), 0);
      if (dims == 1) {
        EXPECT_EQ(qrng(s.get()).pointIndex, 0xFFFFFFFFu);
        EXPECT_EQ(linked(f).words(s.get(), 1, r.data()), QST_RC_QRNG_COUNTER_EXHAUSTED);
      }
    }
}

// Floats and doubles: a > b and a = b are accepted; floats reach b for the
// largest words, doubles never do on [0, 1).
TEST_F(QuasiStreams, RealsAtTheEnds) {
  Words p = given(1, QST_QRNG_GIVEN_DIRECTIONS);
  for (uint32_t v : {0xFFFFFF80u, 0x7FFFFF7Fu, 0x00000001u, 0xFFFFFFFFu}) p.push_back(int32_t(v));
  p.resize(35, 0);
  const uint32_t word[] = {0xFFFFFF80u, 0xFFFFFF80u ^ 0x7FFFFF7Fu, 0x7FFFFF7Fu};
  for (Family f : {Family::kSobol, Family::kNiederr}) {
    StreamPtr a = quasi_stream(f, p), b = quasi_stream(f, p), c = quasi_stream(f, p);
    float fl[3];
    double db[3];
    ASSERT_EQ(linked(f).floats(a.get(), 3, fl, 0, 1), 0);
    ASSERT_EQ(linked(f).doubles(b.get(), 3, db, 0, 1), 0);
    EXPECT_EQ(fl[0], 1.0f);
    EXPECT_LT(db[0], 1.0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(fl[i], mapped(word[i], 0.0f, 1.0f)) << i;
      EXPECT_EQ(db[i], mapped(word[i], 0.0, 1.0)) << i;
    }
    ASSERT_EQ(linked(f).doubles(c.get(), 2, db, 3, -1), 0);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(db[i], mapped(word[i], 3.0, -1.0));
      EXPECT_TRUE(db[i] <= 3 && db[i] >= -1);
    }
    ASSERT_EQ(linked(f).floats(c.get(), 2, fl, 2.5f, 2.5f), 0);
    EXPECT_EQ(fl[0], 2.5f);
    EXPECT_EQ(fl[1], 2.5f);
  }
}

// A Sobol stream with only one of its two chunks generates from the inline
// tables.
TEST_F(QuasiStreams, OneSobolChunkAloneIsIgnored) {
  StreamPtr plain = quasi_stream(Family::kSobol, {3});
  const std::vector<uint32_t> expect = words(Family::kSobol, plain.get(), 30);
  for (uint32_t id : {QST_CHUNK_SOBOL_DIRECTIONS, QST_CHUNK_SOBOL_AUX}) {
    StreamPtr s = quasi_stream(Family::kSobol, {3});
    void *block = cvn_serv_allocate(4096, 128);
    std::memset(block, 0x77, 4096);
    ASSERT_EQ(__qstAddChunk(s.get(), id, nullptr, block, 4096), 0);
    EXPECT_EQ(words(Family::kSobol, s.get(), 30), expect) << id;
  }
}

// ---------------------------------------------------------------------------
// Dimension pick and skip-ahead.

TEST_F(QuasiStreams, PickRefusalsAndState) {
  for (Family f : {Family::kSobol, Family::kNiederr}) {
    SCOPED_TRACE(name_of(f));
    auto init = f == Family::kSobol ? __qstBRngSobolInitStream : __qstBRngNiederrInitStream;
    StreamPtr s = quasi_stream(f, {5});
    for (auto [k, n] : {std::pair{0, 5}, {5, QST_QRNG_LEAPFROG_PICK}, {-1, QST_QRNG_LEAPFROG_PICK}})
      EXPECT_EQ(init(QST_INITSTREAM_LEAPFROG, s.get(), n, &k), QST_RC_NO_LEAPFROG) << k << " " << n;
    EXPECT_EQ(__qstLeapfrogStream(s.get(), 0, 5), QST_RC_NO_LEAPFROG);
    EXPECT_EQ(__qstLeapfrogStream(s.get(), 0, -1), QST_RC_BAD_STREAM_COUNT);
    words(f, s.get(), 3);  // point 1, coordinates 0 to 2
    ASSERT_EQ(qrng(s.get()).pendingCoords, 2u);
    // Coordinate 4 of point 1 is still due: nothing moves.
    StreamPtr c4 = quasi_stream(f, {5});
    words(f, c4.get(), 3);
    ASSERT_EQ(__qstLeapfrogStream(c4.get(), 4, QST_QRNG_LEAPFROG_PICK), 0);
    EXPECT_EQ(qrng(c4.get()).pointIndex, 1u);
    EXPECT_EQ(qrng(c4.get()).pendingCoords, 0u);
    // Coordinate 1 of point 1 was delivered: the pick moves on to point 2.
    ASSERT_EQ(__qstLeapfrogStream(s.get(), 1, QST_QRNG_LEAPFROG_PICK), 0);
    EXPECT_EQ(qrng(s.get()).pointIndex, 2u);
    EXPECT_EQ(qrng(s.get()).pickedDim, 1);
    // The same pick again changes nothing.
    const Bytes before = record(f, s.get());
    ASSERT_EQ(__qstLeapfrogStream(s.get(), 1, QST_QRNG_LEAPFROG_PICK), 0);
    EXPECT_EQ(record(f, s.get()), before);
  }
}

// The pick has no next point at the last index: refused, nothing changed
// (otherwise the index would wrap to 0 and the step bit would be 32).
TEST_F(QuasiStreams, PickAtTheLastIndex) {
  for (Family f : {Family::kSobol, Family::kNiederr}) {
    StreamPtr s = quasi_stream(f, {3});
    words(f, s.get(), 2);
    ASSERT_EQ(__qstSkipAheadStream(s.get(), 3 * (0xFFFFFFFFull - 2) + 2), 0);
    ASSERT_EQ(qrng(s.get()).pointIndex, 0xFFFFFFFFu);
    ASSERT_EQ(qrng(s.get()).pendingCoords, 2u);
    const Bytes before = record(f, s.get());
    EXPECT_EQ(__qstLeapfrogStream(s.get(), 0, QST_QRNG_LEAPFROG_PICK), QST_RC_NO_LEAPFROG);
    EXPECT_EQ(record(f, s.get()), before);
    EXPECT_EQ(__qstLeapfrogStream(s.get(), 2, QST_QRNG_LEAPFROG_PICK), 0);  // still due
    EXPECT_EQ(__qstLeapfrogStream(s.get(), 1, QST_QRNG_LEAPFROG_PICK), QST_RC_NO_LEAPFROG);
  }
}

TEST_F(QuasiStreams, SkipAheadEdges) {
  struct Case {
    int dims, read;  // values read before the skip
    uint64_t skip;
    int status;
    uint32_t index, pending;  // after
  };
  const Case cases[] = {
      {3, 0, 0, 0, 1, 0},
      {3, 1, 2, 0, 2, 0},       // pending 2, skip 2: the next point
      {3, 1, 1, 0, 1, 1},       // inside the stored point
      {3, 0, 7, 0, 3, 2},       // two points and one value
      {3, 0, 3 * (0xFFFFFFFFull - 1), QST_RC_NO_SKIP, 1, 0},
      {3, 0, 3 * (0xFFFFFFFFull - 2), 0, 0xFFFFFFFEu, 0},
      {1, 0, 0xFFFFFFFEull, QST_RC_NO_SKIP, 1, 0},
      {2, 0, ~0ull, QST_RC_NO_SKIP, 1, 0},
  };
  for (Family f : {Family::kSobol, Family::kNiederr})
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(name_of(f)) + " skip " + std::to_string(c.skip));
      StreamPtr s = quasi_stream(f, {c.dims});
      words(f, s.get(), c.read);
      EXPECT_EQ(__qstSkipAheadStream(s.get(), c.skip), c.status);
      EXPECT_EQ(qrng(s.get()).pointIndex, c.index);
      EXPECT_EQ(qrng(s.get()).pendingCoords, c.pending);
    }
  for (Family f : {Family::kSobol, Family::kNiederr}) {
    auto init = f == Family::kSobol ? __qstBRngSobolInitStream : __qstBRngNiederrInitStream;
    StreamPtr s = quasi_stream(f, {2});
    unsigned long long h = 4;
    EXPECT_EQ(init(QST_INITSTREAM_SKIP, s.get(), 0, &h), QST_RC_NO_SKIP);
    EXPECT_EQ(init(QST_INITSTREAM_SKIP, s.get(), 1, &h), 0);
    EXPECT_EQ(__qstSkipAheadStreamEx(s.get(), 1, &h), QST_RC_NO_SKIP_MULTIWORD);
    EXPECT_EQ(init(4, s.get(), 1, &h), QST_RC_BAD_METHOD_CODE);
    EXPECT_EQ(qrng(s.get()).pointIndex, 3u);
  }
}

// A skip of h values on d dimensions: a stream of whole points moves h
// values, into the middle of a point as drawing would; a stream that has
// picked a coordinate moves h / d of its points, and the remainder counts
// toward its next skip.  Dimension 3, the values of points 1, 2, ... in
// order as the reference.
TEST_F(QuasiStreams, SkipMovesValuesOfWholePointsAndPointsOfAPick) {
  struct Case {
    int pick;                    // -1: whole points
    std::vector<uint64_t> skips;  // one value is drawn after each
    std::vector<int> want;       // the places of those values in the reference
  };
  const Case cases[] = {
      {-1, {7}, {7}},  // coordinate 1 of the third point
      {-1, {7, 2}, {7, 10}},
      {1, {7}, {2 * 3 + 1}},  // two points on
      {1, {7, 2}, {2 * 3 + 1, 4 * 3 + 1}},  // 1 + 2 left over: one more point besides the drawn one
      {2, {2, 2, 2}, {2, 2 * 3 + 2, 4 * 3 + 2}},  // 2 + 2 + 2 values: two points
  };
  for (Family f : {Family::kSobol, Family::kNiederr}) {
    StreamPtr fresh = quasi_stream(f, {3});
    const std::vector<uint32_t> ref = words(f, fresh.get(), 60);
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << name_of(f) << ", pick " << c.pick << ", " << c.skips.size() << " skips");
      StreamPtr s = quasi_stream(f, {3});
      if (c.pick >= 0) {
        ASSERT_EQ(__qstLeapfrogStream(s.get(), c.pick, QST_QRNG_LEAPFROG_PICK), 0);
      }
      for (size_t k = 0; k < c.skips.size(); ++k) {
        ASSERT_EQ(__qstSkipAheadStream(s.get(), c.skips[k]), 0);
        EXPECT_EQ(words(f, s.get(), 1), std::vector<uint32_t>{ref[size_t(c.want[k])]}) << "after skip " << k;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Faults of the seed words.

// Parameter words placed against unreadable pages, on either side: any read
// outside words 0 .. n - 1 ends the test.
class GuardedWords {
 public:
  GuardedWords(const Words &w, bool guard_after) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t data = (w.size() * 4 + page - 1) / page * page + page;
    bytes_ = data + 2 * page;
    base_ = static_cast<unsigned char *>(mmap(nullptr, bytes_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(base_ + page, data, PROT_READ | PROT_WRITE);
    words_ = reinterpret_cast<int32_t *>(guard_after ? base_ + page + data - w.size() * 4 : base_ + page);
    std::memcpy(words_, w.data(), w.size() * 4);
  }
  ~GuardedWords() { munmap(base_, bytes_); }
  const unsigned *data() const { return reinterpret_cast<const unsigned *>(words_); }

 private:
  unsigned char *base_;
  size_t bytes_;
  int32_t *words_;
};

// Polynomials of degree 0 and initial numbers stored fewer per dimension
// than a degree asks: refused before anything is written, and nothing is
// read outside the words given.
TEST_F(QuasiStreams, UnusableGivenTablesAreRefused) {
  Maker mk(7);
  struct Case {
    const char *what;
    Family family;
    Words words;
  };
  std::vector<Case> cases = {
      {"kind 1, polynomial 1", Family::kSobol, given(3, 1) << Words{7, 1}},
      {"kind 1, polynomial 0", Family::kSobol, given(2, 1) << Words{0}},
      {"kind 2, w 0", Family::kSobol, given(3, 2) << Words{0, 1, 1, 1}},
      {"kind 2, w -1", Family::kSobol, given(3, 2) << Words{-1, 1}},
      {"kind 2, w below a degree", Family::kSobol, given(4, 2) << Words{2, 1, 1, 1, 1, 1, 3, 5}},
      {"kind 2, one dimension, w 0", Family::kSobol, given(1, 2) << Words{0}},
      {"kind 3, one dimension, w -1", Family::kSobol, given(1, 3) << Words{-1}},
      {"kind 1, polynomial 1", Family::kNiederr, given(3, 1) << Words{2, 1, 7}},
      {"kind 1, polynomial 0", Family::kNiederr, given(1, 1) << Words{0}},
  };
  for (bool first : {false, true}) {
    // Kind 3 (dimensions 1 ..) and kind 11 (dimensions 0 ..) with a last
    // polynomial of degree 0, with w = 0, with negative w, and with w one
    // below the largest degree.
    const int from = first ? 0 : 1, kind = first ? 11 : 3;
    auto both = [&](Words polys, int w, Words numbers) {
      return given(int32_t(polys.size()) + from, kind) << polys << Words{w} << numbers;
    };
    cases.push_back({"degree 0", Family::kSobol, both({3, 7, 1}, 3, Words(9, 1))});
    cases.push_back({"w 0", Family::kSobol, both({3, 7}, 0, Words(4, 1))});
    cases.push_back({"w -2", Family::kSobol, both({3, 7}, -2, Words(4, 1))});
    cases.push_back({"w below a degree", Family::kSobol, both({3, 11, 7}, 2, Words(6, 1))});
  }
  std::vector<ModelCase> mc;
  for (const Case &c : cases) mc.push_back({c.family, 1, 1, c.words});
  const std::vector<ModelResult> expect = model(mc);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(std::string(name_of(c.family)) + ": " + c.what);
    EXPECT_EQ(expect[i].status, QST_RC_BAD_ARGUMENT);
    auto init = c.family == Family::kSobol ? __qstBRngSobolInitStream : __qstBRngNiederrInitStream;
    for (bool guard_after : {false, true}) {
      const GuardedWords guarded(c.words, guard_after);
      QstStreamState *s = nullptr;
      EXPECT_EQ(__qstNewStreamEx(&s, id_of(c.family), int(c.words.size()), guarded.data()), QST_RC_BAD_ARGUMENT);
      __qstDeleteStream(&s);
      // Through the export on a stream in use: the stream is left as it was.
      StreamPtr used = quasi_stream(c.family, given(2, 4) << mk.directions(2));
      words(c.family, used.get(), 3);
      const Bytes before = record(c.family, used.get());
      EXPECT_EQ(init(QST_INITSTREAM_SEED, used.get(), int(c.words.size()), guarded.data()), QST_RC_BAD_ARGUMENT);
      EXPECT_EQ(record(c.family, used.get()), before);
      EXPECT_EQ(__qstGetNumChunks(used.get()), c.family == Family::kSobol ? 2 : 0);
    }
  }
}

// Words of a large request in a mapping of their own: untouched pages cost
// nothing.
class LargeWords {
 public:
  explicit LargeWords(size_t n) : bytes_(n * 4) {
    words_ = static_cast<int32_t *>(
        mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
  }
  ~LargeWords() { munmap(words_, bytes_); }
  int32_t &operator[](size_t i) { return words_[i]; }
  const unsigned *data() const { return reinterpret_cast<const unsigned *>(words_); }
  int n() const { return int(bytes_ / 4); }

 private:
  size_t bytes_;
  int32_t *words_;
};

// Chunk sizes computed in 64 bits: a size beyond the chunk's 32-bit size is
// refused, the largest that fits reaches the allocation.
TEST_F(QuasiStreams, ChunkSizesBeyondThirtyTwoBits) {
  struct Case {
    Family family;
    int32_t dims;
    int status;
  };
  // 4 (64 D + 32 (64 - 4 D mod 64)) is 2^31 at D = 8388576 and 2^32 + 8192 at
  // D = 2^24; 132 D is 2^31 + 65 at 16268816 and 2^32 + 128 at 32537632.
  const Case cases[] = {{Family::kSobol, 8388575, QST_RC_NO_MEMORY},
                        {Family::kSobol, 8388576, QST_RC_BAD_ARGUMENT},
                        {Family::kSobol, 1 << 24, QST_RC_BAD_ARGUMENT},
                        {Family::kNiederr, 16268816, QST_RC_BAD_ARGUMENT},
                        {Family::kNiederr, 32537632, QST_RC_BAD_ARGUMENT}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dims);
    // Sobol kind 3 with w = 1; Niederreiter kind 1.  Only the refused sizes
    // leave the polynomials as zero pages: they are refused before those are
    // looked at.
    const bool sobol = c.family == Family::kSobol;
    LargeWords w(sobol ? size_t(c.dims - 1) * 2 + 4 : size_t(c.dims) + 3);
    w[0] = c.dims;
    w[1] = 1;
    w[2] = sobol ? 3 : 1;
    if (sobol) w[size_t(c.dims) + 2] = 1;
    if (c.status != QST_RC_BAD_ARGUMENT)
      for (int32_t d = 1; d < c.dims; ++d) w[size_t(d) + 2] = 3;
    QstStreamState *s = nullptr;
    {
      FailAllocation fail(2);  // the record's allocation succeeds, the next fails
      EXPECT_EQ(__qstNewStreamEx(&s, id_of(c.family), w.n(), w.data()), c.status);
    }
    EXPECT_EQ(__qstGetNumChunks(s), 0);
    __qstDeleteStream(&s);
  }
}

// Method 0 again, through the export, on a stream in chunk mode: the old
// chunks go, and the stream generates from its new inline tables.
TEST_F(QuasiStreams, SeedingAgainReleasesTheChunks) {
  Maker mk(3);
  const std::pair<Family, int> chunked[] = {{Family::kSobol, 70}, {Family::kNiederr, 319}};
  for (auto [f, dims] : chunked) {
    auto init = f == Family::kSobol ? __qstBRngSobolInitStream : __qstBRngNiederrInitStream;
    StreamPtr s = quasi_stream(f, given(dims, 4) << mk.directions(dims));
    words(f, s.get(), 500);
    ASSERT_GT(__qstGetNumChunks(s.get()), 0);
    const int32_t five = 5;
    ASSERT_EQ(init(QST_INITSTREAM_SEED, s.get(), 1, &five), 0);
    EXPECT_EQ(__qstGetNumChunks(s.get()), 0);
    StreamPtr fresh = quasi_stream(f, {5});
    EXPECT_EQ(words(f, s.get(), 5000), words(f, fresh.get(), 5000));
    // And back to chunk mode: exactly one set of chunks.
    const Words again = given(dims, 4) << mk.directions(dims);
    ASSERT_EQ(init(QST_INITSTREAM_SEED, s.get(), int(again.size()), again.data()), 0);
    EXPECT_EQ(__qstGetNumChunks(s.get()), f == Family::kSobol ? 2 : 1);
  }
}

// Every allocation of method 0 failing in turn: the status, and nothing
// left behind once the stream is deleted.
TEST_F(QuasiStreams, AllocationFailures) {
  Maker mk(11);
  // The record, then chunk 9 and its node and the point and its node, or
  // the V buffer, or chunk 10 and its node and the V buffer.
  const std::tuple<Family, Words, int> cases[] = {
      {Family::kSobol, sobol_given_both(20, false, 6, mk, 6), 5},
      {Family::kSobol, given(3, 4) << mk.directions(3), 5},
      {Family::kNiederr, given(3, 1) << Words{2, 3, 19}, 2},
      {Family::kNiederr, given(320, 1) << Words(320, 7), 4},
  };
  for (const auto &[f, w, allocations] : cases) {
    const int failures = for_each_allocation_failure([&](int k) {
      QstStreamState *s = nullptr;
      const int rc = __qstNewStreamEx(&s, id_of(f), int(w.size()), reinterpret_cast<const unsigned *>(w.data()));
      EXPECT_TRUE(rc == 0 || rc == QST_RC_NO_MEMORY) << k;
      if (k == 1) {
        EXPECT_EQ(s, nullptr);
      }
      if (s) __qstDeleteStream(&s);
      return rc == 0;
    });
    EXPECT_EQ(failures, allocations) << name_of(f);
  }
}

}  // namespace
}  // namespace cvn::test::quasi
