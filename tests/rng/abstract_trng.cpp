// Abstract streams (the refill protocol traced call by call, the mapping,
// the wrong-type routines, the constructors' checks, a callback's write-backs
// ignored) and the TRNG generator (seeding, no RDRAND, failing attempts,
// injected values through the mappings).
#include <gtest/gtest.h>

#include "rng_support.h"

namespace cvn::test {
namespace {

// ---------------------------------------------------------------------------
// A refill callback that records its calls and follows a script of counts.

struct Call {
  int size, nmin, nmax, idx;
  bool operator==(const Call &) const = default;
};

struct Script {
  std::vector<Call> calls;
  std::vector<int> returns;  // the count to return at each call (the last repeats)
  bool vandal = false;       // writes nonsense back through the addresses
  uint32_t next_value = 100;
};
Script script;

template <class T>
int refill(QstStreamState *, int *size, T *buffer, int *nmin, int *nmax, int *idx) {
  script.calls.push_back({*size, *nmin, *nmax, *idx});
  const size_t i = std::min(script.calls.size(), script.returns.size()) - 1;
  const int k = script.returns[i];
  for (int j = 0; j < k && j <= *nmax; ++j) buffer[(*idx + j) % *size] = T(script.next_value++);
  if (script.vandal) *size = 3, *nmax = 1000, *idx = 5, *nmin = -7;
  return k;
}

class Abstract : public NoLeaks {
 protected:
  void SetUp() override {
    NoLeaks::SetUp();
    script = Script{};
  }
};

int next_of(const QstStreamState *s) { return state_field<int32_t>(s, 4); }
int consumed_of(const QstStreamState *s) { return state_field<int32_t>(s, 8); }

TEST_F(Abstract, RefillProtocolTraces) {
  uint32_t buffer[8] = {};
  QstStreamState *raw = nullptr;
  ASSERT_EQ(__qstiNewAbstractStream(&raw, 8, buffer, refill<uint32_t>), 0);
  StreamPtr s(raw);
  EXPECT_EQ(s->brng, QST_BRNG_IABSTRACT);
  EXPECT_EQ(next_of(s.get()), 0);
  EXPECT_EQ(consumed_of(s.get()), 8);
  // 3 from a fresh stream: one call, 8 written, 3 delivered, 5 kept.
  script.returns = {8};
  unsigned r[12];
  ASSERT_EQ(__qstiBRngiAbstract(s.get(), 3, r), 0);
  EXPECT_EQ(script.calls, (std::vector<Call>{{8, 3, 8, 0}}));
  EXPECT_EQ(std::vector<unsigned>(r, r + 3), (std::vector<unsigned>{100, 101, 102}));
  EXPECT_EQ(next_of(s.get()), 3);
  EXPECT_EQ(consumed_of(s.get()), 3);
  ASSERT_EQ(__qstiBRngiAbstract(s.get(), 3, r), 0);  // no call; 2 left at 6 and 7
  EXPECT_EQ(script.calls.size(), 1u);
  // 2 unread at 6, 7, then a refill at index 0 for the other 2.
  ASSERT_EQ(__qstiBRngiAbstract(s.get(), 4, r), 0);
  EXPECT_EQ(script.calls.back(), (Call{8, 2, 8, 0}));
  EXPECT_EQ(std::vector<unsigned>(r, r + 4), (std::vector<unsigned>{106, 107, 108, 109}));
  EXPECT_EQ(next_of(s.get()), 2);
  EXPECT_EQ(consumed_of(s.get()), 2);

  // 12 from a fresh stream whose callback fills the whole buffer: two calls
  // (nmin 8 then 4, idx 0 both), next 4, consumed 4.
  uint32_t b2[8];
  ASSERT_EQ(__qstiNewAbstractStream(&raw, 8, b2, refill<uint32_t>), 0);
  StreamPtr t(raw);
  script = Script{};
  script.returns = {8};
  ASSERT_EQ(__qstiBRngiAbstract(t.get(), 12, r), 0);
  EXPECT_EQ(script.calls, (std::vector<Call>{{8, 8, 8, 0}, {8, 4, 8, 0}}));
  EXPECT_EQ(next_of(t.get()), 4);
  EXPECT_EQ(consumed_of(t.get()), 4);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r[i], unsigned(100 + i));

  // A short refill is asked again for the rest.
  uint32_t b3[8];
  ASSERT_EQ(__qstiNewAbstractStream(&raw, 8, b3, refill<uint32_t>), 0);
  StreamPtr u(raw);
  script = Script{};
  script.returns = {3, 8};
  ASSERT_EQ(__qstiBRngiAbstract(u.get(), 5, r), 0);
  EXPECT_EQ(script.calls, (std::vector<Call>{{8, 5, 8, 0}, {8, 2, 8, 3}}));
  EXPECT_EQ(next_of(u.get()), 5);
  EXPECT_EQ(consumed_of(u.get()), 2);
}

TEST_F(Abstract, BadRefillsFailAndLeaveThePositionAlone) {
  uint32_t buffer[8];
  QstStreamState *raw = nullptr;
  ASSERT_EQ(__qstiNewAbstractStream(&raw, 8, buffer, refill<uint32_t>), 0);
  StreamPtr s(raw);
  unsigned r[20];
  for (auto [count, rc] : {std::pair{9, QST_RC_REFILL_BAD_COUNT}, std::pair{0, QST_RC_REFILL_EMPTY},
                           std::pair{-1, QST_RC_REFILL_BAD_COUNT}}) {
    script.returns = {count};
    EXPECT_EQ(__qstiBRngiAbstract(s.get(), 3, r), rc) << count;
    EXPECT_EQ(next_of(s.get()), 0);
    EXPECT_EQ(consumed_of(s.get()), 8);
  }
  // A callback that writes nonsense back (size 3, nmax 1000, idx 5): the
  // stream keeps its own, and a count beyond its own nmax fails.
  script = Script{};
  script.vandal = true;
  script.returns = {8};
  ASSERT_EQ(__qstiBRngiAbstract(s.get(), 12, r), 0);
  EXPECT_EQ(script.calls, (std::vector<Call>{{8, 8, 8, 0}, {8, 4, 8, 0}}));
  EXPECT_EQ(next_of(s.get()), 4);
  EXPECT_EQ(consumed_of(s.get()), 4);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(r[i], unsigned(100 + i));
  script.returns = {50};
  EXPECT_EQ(__qstiBRngiAbstract(s.get(), 6, r), QST_RC_REFILL_BAD_COUNT);
}

TEST_F(Abstract, RealKindsMapOntoTheCallsInterval) {
  double db[4] = {0.25, 0.5, 0.75, 0.0};
  QstStreamState *raw = nullptr;
  ASSERT_EQ(__qstdNewAbstractStream(&raw, 4, db, 0.0, 1.0, refill<double>), 0);
  StreamPtr d(raw);
  // The first request refills; the script writes 100, 101, ... so set the
  // buffer afterwards through a second request's leftovers instead.
  script.returns = {4};
  double r[4];
  ASSERT_EQ(__qstdBRngdAbstract(d.get(), 1, r, 10, 20), 0);
  EXPECT_EQ(r[0], (100.0 - 0.0) * 10 + 10);
  db[1] = 0.25;  // the next unread value
  ASSERT_EQ(__qstdBRngdAbstract(d.get(), 1, r, 10, 20), 0);
  EXPECT_EQ(r[0], 12.5);
  float fb[4];
  ASSERT_EQ(__qstsNewAbstractStream(&raw, 4, fb, -1.0f, 3.0f, refill<float>), 0);
  StreamPtr f(raw);
  float fr[3];
  ASSERT_EQ(__qstsBRngsAbstract(f.get(), 1, fr, 0, 1), 0);
  fb[1] = 0.5f, fb[2] = -1.0f;
  ASSERT_EQ(__qstsBRngsAbstract(f.get(), 2, fr, 0, 1), 0);
  EXPECT_EQ(fr[0], 0.375f);
  EXPECT_EQ(fr[1], 0.0f);
  // Output of another type: -1122, the callback not called.
  const size_t calls = script.calls.size();
  unsigned u;
  EXPECT_EQ(__qstsBRngdAbstract(d.get(), 1, fr, 0, 1), QST_RC_ABSTRACT_KIND_MISMATCH);
  EXPECT_EQ(__qstiBRngdAbstract(d.get(), 1, &u), QST_RC_ABSTRACT_KIND_MISMATCH);
  EXPECT_EQ(__qstdBRngsAbstract(f.get(), 1, r, 0, 1), QST_RC_ABSTRACT_KIND_MISMATCH);
  EXPECT_EQ(__qstiBRngsAbstract(f.get(), 1, &u), QST_RC_ABSTRACT_KIND_MISMATCH);
  EXPECT_EQ(__qstdBRngiAbstract(f.get(), 1, r, 0, 1), QST_RC_ABSTRACT_KIND_MISMATCH);
  EXPECT_EQ(__qstsBRngiAbstract(f.get(), 1, fr, 0, 1), QST_RC_ABSTRACT_KIND_MISMATCH);
  EXPECT_EQ(script.calls.size(), calls);
  // A stored buffer address of null: -5.
  set_state_field<void *>(d.get(), 32, nullptr);
  EXPECT_EQ(__qstdBRngdAbstract(d.get(), 1, r, 0, 1), QST_RC_NULL_POINTER);
}

TEST_F(Abstract, ConstructorsRefuseBadArgumentsAndMethods) {
  uint32_t ib[4];
  double db[4];
  float fb[4];
  QstStreamState *const untouched = reinterpret_cast<QstStreamState *>(0x77);
  QstStreamState *s = untouched;
  EXPECT_EQ(__qstiNewAbstractStream(&s, 0, ib, refill<uint32_t>), QST_RC_BAD_ARGUMENT);
  EXPECT_EQ(__qstiNewAbstractStream(&s, -4, ib, refill<uint32_t>), QST_RC_BAD_ARGUMENT);
  EXPECT_EQ(__qstiNewAbstractStream(&s, 4, nullptr, refill<uint32_t>), QST_RC_BAD_ARGUMENT);
  EXPECT_EQ(__qstiNewAbstractStream(&s, 4, ib, nullptr), QST_RC_BAD_ARGUMENT);
  EXPECT_EQ(__qstdNewAbstractStream(&s, 4, db, 1, 1, refill<double>), QST_RC_BAD_ARGUMENT);
  EXPECT_EQ(__qstdNewAbstractStream(&s, 4, db, 2, 1, refill<double>), QST_RC_BAD_ARGUMENT);
  EXPECT_EQ(__qstsNewAbstractStream(&s, 4, fb, 0, 0, refill<float>), QST_RC_BAD_ARGUMENT);
  EXPECT_EQ(__qstsNewAbstractStream(&s, -1, fb, 0, 1, refill<float>), QST_RC_BAD_ARGUMENT);
  EXPECT_EQ(s, untouched);
  for (int id : {QST_BRNG_IABSTRACT, QST_BRNG_DABSTRACT, QST_BRNG_SABSTRACT})
    EXPECT_EQ(__qstNewStreamEx(&s, id, 0, nullptr), QST_RC_BAD_GENERATOR_ID);
  {
    FailAllocation fail(1);
    EXPECT_EQ(__qstiNewAbstractStream(&s, 4, ib, refill<uint32_t>), QST_RC_NO_MEMORY);
    EXPECT_EQ(s, nullptr);
  }
  ASSERT_EQ(__qstiNewAbstractStream(&s, 4, ib, refill<uint32_t>), 0);
  StreamPtr t(s);
  expect_refusals(t.get(), QST_RC_NO_LEAPFROG, QST_RC_NO_SKIP, QST_RC_NO_SKIP_MULTIWORD);
}

// ---------------------------------------------------------------------------
// TRNG

class Trng : public NoLeaks {};

TEST_F(Trng, SeedingSetsTheRetryLimit) {
  struct Case {
    std::vector<unsigned> seeds;
    uint32_t limit;
  } cases[] = {{{}, 10}, {{7}, 10}, {{7, 0}, 10}, {{7, 3}, 3}, {{7, 0xffffffffu, 9}, 0xffffffffu}};
  for (const Case &c : cases) {
    StreamPtr s = new_stream(QST_BRNG_TRNG, c.seeds);
    EXPECT_EQ(state_field<uint32_t>(s.get(), 0), 0u);
    EXPECT_EQ(state_field<uint32_t>(s.get(), 4), c.limit);
  }
  StreamPtr s = new_stream(QST_BRNG_TRNG);
  expect_refusals(s.get(), QST_RC_NO_LEAPFROG, QST_RC_NO_SKIP, QST_RC_NO_SKIP_MULTIWORD);
}

TEST_F(Trng, WithoutRdrandEveryCallFailsBeforeWriting) {
  HideCpuFeatures hide(kCpuRdrand);
  EXPECT_EQ(__qstCPUisRDRAND(), 0);
  StreamPtr s = new_stream(QST_BRNG_TRNG, {1, 2});
  ASSERT_TRUE(s);
  unsigned r[2] = {5, 5};
  float f[2] = {5, 5};
  double d[2] = {5, 5};
  for (int n : {0, 2}) {
    EXPECT_EQ(__qstiBRngTRNG(s.get(), n, r), QST_RC_NO_RDRAND);
    EXPECT_EQ(__qstsBRngTRNG(s.get(), n, f, 0, 1), QST_RC_NO_RDRAND);
    EXPECT_EQ(__qstdBRngTRNG(s.get(), n, d, 0, 1), QST_RC_NO_RDRAND);
  }
  EXPECT_EQ(r[0], 5u);
  EXPECT_EQ(f[0], 5.0f);
  EXPECT_EQ(d[0], 5.0);
}

TEST_F(Trng, InjectedValuesThroughEachOutput) {
  if (!__builtin_cpu_supports("rdrnd")) GTEST_SKIP() << "no RDRAND";
  StreamPtr s = new_stream(QST_BRNG_TRNG);
  // Integers: two 64-bit draws, low half first, then a 32-bit draw.
  {
    InjectRdrand inject({0x1111111122222222ull, 0x3333333344444444ull, 0x5555555566666666ull});
    unsigned r[5];
    ASSERT_EQ(__qstiBRngTRNG(s.get(), 5, r), 0);
    EXPECT_EQ(std::vector<unsigned>(r, r + 5),
              (std::vector<unsigned>{0x22222222, 0x11111111, 0x44444444, 0x33333333, 0x66666666}));
  }
  // Floats: w rounded to float times (b - a) 2^-32 plus a, in float.
  {
    InjectRdrand inject({0xffffff8000000000ull, 0x12345678ull});
    float f[3];
    ASSERT_EQ(__qstsBRngTRNG(s.get(), 3, f, 0, 1), 0);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], float(0x12345678u) * 0x1p-32f);
    InjectRdrand again({0x00000001ffffff7full});
    ASSERT_EQ(__qstsBRngTRNG(s.get(), 2, f, -2, 6), 0);
    const float scale = 8 * 0x1p-32f;
    EXPECT_EQ(f[0], CVN_XEL_AVX2 ? std::fma(float(0xffffff7fu), scale, -2.0f) : float(0xffffff7fu) * scale + -2.0f);
    EXPECT_EQ(f[1], CVN_XEL_AVX2 ? std::fma(1.0f, scale, -2.0f) : 1.0f * scale + -2.0f);
  }
  // Doubles: the 64-bit value rounded to double times (b - a) 2^-64 plus a.
  {
    const uint64_t v[3] = {0, ~0ull, 0x8000000000000401ull};
    InjectRdrand inject(std::vector<uint64_t>(v, v + 3));
    double d[3];
    ASSERT_EQ(__qstdBRngTRNG(s.get(), 3, d, 1, 2), 0);
    EXPECT_EQ(d[0], 1.0);
    EXPECT_EQ(d[1], 2.0);
    const double scale = 0x1p-64;
    EXPECT_EQ(d[2], CVN_XEL_AVX2 ? std::fma(double(v[2]), scale, 1.0) : double(v[2]) * scale + 1.0);
  }
}

TEST_F(Trng, FailingAttemptsWithinAndBeyondTheLimit) {
  if (!__builtin_cpu_supports("rdrnd")) GTEST_SKIP() << "no RDRAND";
  StreamPtr one = new_stream(QST_BRNG_TRNG, {0, 1}), three = new_stream(QST_BRNG_TRNG, {0, 3});
  unsigned r[4];
  {
    FailRdrand fail(1);
    EXPECT_EQ(__qstiBRngTRNG(one.get(), 1, r), QST_RC_RDRAND_RETRIES);
  }
  {
    FailRdrand fail(2);
    InjectRdrand inject({7, 8});
    EXPECT_EQ(__qstiBRngTRNG(three.get(), 1, r), 0);  // the third attempt succeeds
    EXPECT_EQ(r[0], 7u);
  }
  {
    FailRdrand fail(3);
    EXPECT_EQ(__qstiBRngTRNG(three.get(), 2, r), QST_RC_RDRAND_RETRIES);
  }
  // A limit of 0, which only an image can hold, counts as the default 10.
  set_state_field<uint32_t>(one.get(), 4, 0);
  {
    FailRdrand fail(9);
    EXPECT_EQ(__qstiBRngTRNG(one.get(), 1, r), 0);
  }
  {
    FailRdrand fail(10);
    EXPECT_EQ(__qstiBRngTRNG(one.get(), 1, r), QST_RC_RDRAND_RETRIES);
  }
  // Real outputs lie in their interval.
  double d[100];
  float f[100];
  ASSERT_EQ(__qstdBRngTRNG(three.get(), 100, d, 0, 1), 0);
  ASSERT_EQ(__qstsBRngTRNG(three.get(), 100, f, 0, 1), 0);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(d[i] >= 0 && d[i] <= 1 && f[i] >= 0 && f[i] <= 1);
}

}  // namespace
}  // namespace cvn::test
