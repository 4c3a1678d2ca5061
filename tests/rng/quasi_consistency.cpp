// One table of quasi-random streams (every kernel, the wide routine, inline
// and chunk tables), each drawn once in one call and anchored to the model,
// then drawn again by other routes that must give exactly the same values:
// split calls, skip-ahead, the dimension pick, copies and saved images.
#include "quasi_support.h"

namespace cvn::test::quasi {
namespace {

struct Config {
  std::string what;
  Family family;
  Words words;
  int dims;
};

std::vector<Config> configs() {
  Maker mk(99);
  std::vector<Config> c;
  for (int d : {1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 20, 40})
    c.push_back({"defaults", Family::kSobol, {d}, d});
  c.push_back({"kind 4 in chunks", Family::kSobol, given(2, 4) << mk.directions(2), 2});
  c.push_back({"kind 3 in chunks", Family::kSobol, sobol_given_both(33, false, 10, mk, 10), 33});
  for (int d : {1, 4, 12, 100, 318}) c.push_back({"defaults", Family::kNiederr, {d}, d});
  c.push_back({"kind 4 in chunks", Family::kNiederr, given(330, 4) << mk.directions(330), 330});
  return c;
}

// Equal to the bit.
template <class T>
::testing::AssertionResult same(const std::vector<T> &got, const std::vector<T> &want, size_t from = 0) {
  if (from + got.size() > want.size()) return ::testing::AssertionFailure() << "beyond the reference";
  for (size_t i = 0; i < got.size(); ++i)
    if (std::memcmp(&got[i], &want[from + i], sizeof(T)) != 0)
      return ::testing::AssertionFailure() << "value " << from + i << ": " << got[i] << " against " << want[from + i];
  return ::testing::AssertionSuccess();
}

class QuasiConsistency : public NoLeaks {
 protected:
  void SetUp() override {
    other_build();  // loaded before the leak baseline (see SavedStreams)
    NoLeaks::SetUp();
  }
};

// Enough points for many groups of the small kernels; fewer for wide points.
int points_of(int dims) { return dims < 64 ? 700 : 520; }

template <class T>
void check_routes(const Config &c, const std::vector<uint32_t> &model_words) {
  const Family f = c.family;
  const int dims = c.dims, total = points_of(dims) * dims;
  auto fresh = [&] { return quasi_stream(f, c.words); };
  StreamPtr one = fresh();
  const std::vector<T> ref = draw<T>(f, one.get(), total);
  std::vector<T> anchored;
  for (int i = 0; i < total; ++i) anchored.push_back(value_of<T>(model_words[size_t(i)]));
  ASSERT_TRUE(same(ref, anchored)) << "against the model";

  // Split calls: whole-point counts 15, 16, 17, 31, 32, 33 starting on every
  // residue modulo 16 (the first calls of r points move the start by the
  // triangular numbers), with a few values of a partial point between.
  {
    StreamPtr s = fresh();
    std::vector<T> got;
    const int counts[] = {15, 16, 17, 31, 32, 33};
    auto take = [&](int n) {
      const std::vector<T> part = draw<T>(f, s.get(), n);
      got.insert(got.end(), part.begin(), part.end());
    };
    for (int r = 0; r < 16 && int(got.size()) + 50 * dims <= total; ++r) {
      take(r * dims + (r % 4 == 3 ? std::min(dims - 1, 2) : 0));
      take(counts[r % 6] * dims - (r % 4 == 3 ? std::min(dims - 1, 2) : 0));
    }
    take(total - int(got.size()));
    EXPECT_TRUE(same(got, ref)) << "split calls";
  }

  // Skip-ahead against discarding.
  for (int h : {1, dims - 1, dims, 7 * dims + 3, 100 * dims + dims / 2, 300 * dims}) {
    if (h < 0) continue;
    StreamPtr s = fresh();
    draw<T>(f, s.get(), 2);
    ASSERT_EQ(__qstSkipAheadStream(s.get(), uint64_t(h)), 0);
    EXPECT_TRUE(same(draw<T>(f, s.get(), 5 * dims + 1), ref, size_t(h) + 2)) << "skip " << h;
  }

  // The dimension pick against the columns: a fresh pick, a pick after part
  // of a point (which moves on when the coordinate was delivered), and a
  // second pick (which moves on by one point).
  auto column = [&](int k, int first_point, int n) {
    std::vector<T> col;
    for (int i = 0; i < n; ++i) col.push_back(ref[size_t((first_point - 1 + i) * dims + k)]);
    return col;
  };
  for (int k : {0, dims / 2, dims - 1}) {
    StreamPtr s = fresh();
    ASSERT_EQ(__qstLeapfrogStream(s.get(), k, QST_QRNG_LEAPFROG_PICK), 0);
    EXPECT_TRUE(same(draw<T>(f, s.get(), 300), column(k, 1, 300))) << "pick " << k;
    const int k2 = (k + 1) % dims;
    if (k2 != k) {
      ASSERT_EQ(__qstLeapfrogStream(s.get(), k2, QST_QRNG_LEAPFROG_PICK), 0);
      EXPECT_TRUE(same(draw<T>(f, s.get(), 200), column(k2, 302, 200))) << "second pick " << k2;
    }
    StreamPtr p = fresh();
    draw<T>(f, p.get(), dims / 2);
    ASSERT_EQ(__qstLeapfrogStream(p.get(), k, QST_QRNG_LEAPFROG_PICK), 0);
    const int first = k < dims / 2 ? 2 : 1;
    EXPECT_TRUE(same(draw<T>(f, p.get(), 100), column(k, first, 100))) << "pick after part of a point " << k;
  }

  // Copies and saved images continue the stream, in this build and in the
  // other.
  const int done = 37 * dims + dims / 3;
  StreamPtr s = fresh();
  draw<T>(f, s.get(), done);
  const size_t rest = size_t(4 * dims + 1);
  {
    QstStreamState *copy = nullptr;
    ASSERT_EQ(__qstCopyStream(&copy, s.get()), 0);
    StreamPtr owned(copy);
    EXPECT_TRUE(same(draw<T>(f, copy, int(rest)), ref, size_t(done))) << "copy";
  }
  std::vector<char> image(size_t(__qstGetStreamSize(s.get())));
  ASSERT_EQ(__qstSaveStreamM(s.get(), image.data()), 0);
  const std::string path = scratch_path("quasi_consistency.img");
  ASSERT_EQ(__qstSaveStreamF(s.get(), path.c_str(), -1), 0);
  QstStreamState *from_memory = nullptr, *from_file = nullptr;
  ASSERT_EQ(__qstLoadStreamM(&from_memory, image.data()), 0);
  ASSERT_EQ(__qstLoadStreamF(&from_file, path.c_str(), -1), 0);
  StreamPtr m(from_memory), fl(from_file);
  EXPECT_TRUE(same(draw<T>(f, from_memory, int(rest)), ref, size_t(done))) << "memory image";
  EXPECT_TRUE(same(draw<T>(f, from_file, int(rest)), ref, size_t(done))) << "file image";
  if constexpr (std::is_same_v<T, unsigned>) {
    if (const RngBuild *b = other_build()) {
      QstStreamState *there = nullptr;
      ASSERT_EQ(b->load_m(&there, image.data()), 0);
      std::vector<unsigned> w(rest);
      ASSERT_EQ(other(f).words(there, int(rest), w.data()), 0);
      EXPECT_TRUE(same(w, ref, size_t(done))) << "image continued by " << b->name;
      b->delete_stream(&there);
    }
  }
}

TEST_F(QuasiConsistency, EveryRouteGivesTheSameValues) {
  const std::vector<Config> cs = configs();
  std::vector<ModelCase> mc;
  for (const Config &c : cs) mc.push_back({c.family, 1, points_of(c.dims), c.words});
  const std::vector<ModelResult> expect = model(mc);
  for (size_t i = 0; i < cs.size(); ++i) {
    const Config &c = cs[i];
    SCOPED_TRACE(std::string(name_of(c.family)) + " " + c.what + ", " + std::to_string(c.dims) + " dimensions");
    ASSERT_EQ(expect[i].dims, c.dims);
    check_routes<unsigned>(c, expect[i].words);
    check_routes<float>(c, expect[i].words);
    check_routes<double>(c, expect[i].words);
  }
}

}  // namespace
}  // namespace cvn::test::quasi
