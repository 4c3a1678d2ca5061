// The parallel path of the AVX2 build: which requests go to the host's
// threads, that the host's functions are looked up on every such call, and
// that the values are those of the serial loop whatever the host allows or
// offers.  The compatible build never looks the host's functions up.
#include "quasi_support.h"

namespace cvn::test::quasi {
namespace {

class QuasiThreads : public NoLeaks {};

struct Case {
  const char *what;
  Family family;
  Words words;
  int dims;
  int points;     // whole points of the call
  bool parallel;  // in the AVX2 build, with more than one thread allowed
};

std::vector<Case> cases() {
  Maker mk(77);
  auto sobol = [&mk](int dims) { return given(dims, 4) << mk.directions(dims); };
  auto niederr = [&mk](int dims) { return given(dims, 4) << mk.directions(dims); };
  return {
      {"below 64 dimensions", Family::kSobol, sobol(63), 63, 131072, false},
      {"64 dimensions, one point short", Family::kSobol, sobol(64), 64, 131071, false},
      {"64 dimensions", Family::kSobol, sobol(64), 64, 131072, true},
      {"250 dimensions, one point short", Family::kNiederr, {250}, 250, 8191, false},
      {"250 dimensions", Family::kNiederr, {250}, 250, 8192, true},
      {"500 dimensions, a partial block", Family::kSobol, sobol(500), 500, 256, true},
      {"1000 dimensions, one point short", Family::kSobol, sobol(1000), 1000, 63, false},
      {"2000 dimensions, chunk 10", Family::kNiederr, niederr(2000), 2000, 32, true},
      {"32000 dimensions, one point", Family::kSobol, sobol(32000), 32000, 1, true},
  };
}

enum class Host { kOneThread, kEightThreads, kNoLimitFunction, kNoThreaderFor };

// A call of values that completes a pending point, then the case's whole
// points, then part of a point; the values, the values of a later call, and
// the look-ups the call made.
template <class T>
struct Run {
  std::vector<T> values, later;
  int64_t lookups;
};

template <class T>
Run<T> run(const Case &c, Host host) {
  StreamPtr s = quasi_stream(c.family, c.words);
  const int lead = c.dims / 3, tail = c.dims / 2;
  std::vector<T> head(static_cast<size_t>(c.dims - lead));
  EXPECT_EQ(draw(c.family, s.get(), int(head.size()), head.data()), 0);
  Run<T> out;
  out.values.resize(size_t(lead) + size_t(c.points) * size_t(c.dims) + size_t(tail));
  {
    ThreadLimit limit(host == Host::kOneThread ? 1 : 8);
    FailThreadLookup fail(host == Host::kNoLimitFunction ? FailThreadLookup::kLimit
                          : host == Host::kNoThreaderFor ? FailThreadLookup::kThreaderFor
                                                         : 0);
    const int64_t before = cvn_core_test_thread_lookups();
    EXPECT_EQ(draw(c.family, s.get(), int(out.values.size()), out.values.data()), 0);
    out.lookups = cvn_core_test_thread_lookups() - before;
  }
  out.later.resize(size_t(3 * c.dims));
  EXPECT_EQ(draw(c.family, s.get(), int(out.later.size()), out.later.data()), 0);
  return out;
}

template <class T>
void check(const Case &c) {
  const Run<T> serial = run<T>(c, Host::kOneThread);
  const bool ladder = CVN_XEL_AVX2 && c.parallel;
  EXPECT_EQ(serial.lookups, ladder ? 1 : 0) << "one thread";
  const std::pair<Host, int64_t> hosts[] = {
      {Host::kEightThreads, ladder ? 2 : 0},
      {Host::kNoLimitFunction, ladder ? 1 : 0},
      {Host::kNoThreaderFor, ladder ? 2 : 0},
  };
  for (auto [host, lookups] : hosts) {
    const Run<T> r = run<T>(c, host);
    EXPECT_EQ(r.lookups, lookups) << int(host);
    EXPECT_TRUE(std::memcmp(r.values.data(), serial.values.data(), r.values.size() * sizeof(T)) == 0)
        << "host " << int(host);
    EXPECT_TRUE(std::memcmp(r.later.data(), serial.later.data(), r.later.size() * sizeof(T)) == 0)
        << "host " << int(host) << ", the next call";
  }
}

TEST_F(QuasiThreads, ParallelPathGivesTheSerialValues) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(std::string(name_of(c.family)) + ", " + c.what);
    check<unsigned>(c);
    check<float>(c);
    check<double>(c);
  }
}

}  // namespace
}  // namespace cvn::test::quasi
