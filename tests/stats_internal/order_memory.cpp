// The radix sorts, the element copy's splitting and the cache-size query
// under injected processor answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "cvn_core.h"
#include "stats/order/memory.h"
#include "stats/order/memory_split.h"
#include "stats/order/radix.h"

namespace cvn::test::stats {
namespace {

template <class T, class U>
std::vector<U> patterns(const std::vector<T> &x) {
  // T and U must have the same size: the vector has one U per element while memcpy counts bytes of
  // T.
  std::vector<U> b(x.size());
  std::memcpy(b.data(), x.data(), x.size() * sizeof(T));
  return b;
}

// Expected order: sign-set patterns by decreasing magnitude bits, then the
// others by increasing bits; ties keep input order.
template <class U>
std::vector<U> key_order(std::vector<U> b) {
  const U sign = U(1) << (sizeof(U) * 8 - 1);
  std::stable_sort(b.begin(), b.end(), [sign](U a, U c) {
    const bool na = a & sign, nc = c & sign;
    // For set signs a larger magnitude is a smaller number, so -3 comes before -1. The full order
    // is negative NaNs, -inf, ..., -0, 0, ..., inf, positive NaNs.
    if (na != nc) return na;
    return na ? (a & ~sign) > (c & ~sign) : a < c;
  });
  return b;
}

template <class T, class U>
void radix(int32_t (*sort)(T *, T *, int32_t)) {
  const T inf = std::numeric_limits<T>::infinity();
  T nanPayload;
  U payload = (U(1) << (sizeof(U) * 8 - 2)) | 0x1234;  // a quiet NaN's exponent bits...
  // For float this gives 0x7F801234 and for double 0x7FF0000000001234: a NaN whose low bits show
  // whether the sort carries a payload through unchanged.
  payload |= ~(U(0)) >> 1 & ~((~U(0)) >> (sizeof(U) == 4 ? 9 : 12));  // ...all exponent ones
  std::memcpy(&nanPayload, &payload, sizeof payload);
  std::vector<std::vector<T>> inputs = {
      {(T)1.5},
      std::vector<T>(40, (T)-2),
      {-3, -1, -2, (T)-1e-30, -inf},
      {0, -(T)0, inf, -inf, nanPayload, -nanPayload, std::numeric_limits<T>::quiet_NaN(),
       -std::numeric_limits<T>::quiet_NaN(), (T)1, (T)-1, std::numeric_limits<T>::denorm_min(), -(T)0},
  };
  std::vector<T> big(100000);
  uint64_t s = 1;
  for (auto &v : big) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // Keeps the top bits of the 64-bit state: the shift is 32 for float and 0 for double. The
    // fixed seed makes every run sort the same values.
    U b = (U)(s >> (64 - sizeof(U) * 8));
    std::memcpy(&v, &b, sizeof b);  // every bit pattern, NaNs included
  }
  inputs.push_back(big);
  for (const auto &in : inputs) {
    std::vector<T> data = in, work(in.size());
    ASSERT_EQ(sort(data.data(), work.data(), (int32_t)in.size()), 0);
    // The result is read from data, never from work. The extra parentheses keep the comma in <T,
    // U> from splitting the macro's arguments.
    EXPECT_EQ((patterns<T, U>(data)), key_order(patterns<T, U>(in))) << in.size();
  }
  T one = 5, w = 0;
  // Null data with length 0 yields -8, so the pointer status wins over the length status.
  EXPECT_EQ(sort(nullptr, &w, 0), -8);
  EXPECT_EQ(sort(&one, nullptr, 1), -8);
  EXPECT_EQ(sort(&one, &w, 0), -6);
  EXPECT_EQ(sort(&one, &w, -3), -6);
  EXPECT_EQ(one, 5);
}

TEST(RadixSort, KeyOrderPatternsAndStatuses) {
  radix<float, uint32_t>(__qstsRadixSort);
  radix<double, uint64_t>(__qstdRadixSort);
}

// The element copy's byte counts, watched without the memory behind them:
// 2^29 elements go in two pieces, none beyond the signed 32-bit range.
struct Watched {
  // Shared by all calls through the static members, so it has to be cleared before each case.
  static inline std::vector<std::pair<char, int32_t>> calls;
  static void *small(const void *, void *dst, int32_t len) {
    calls.push_back({'s', len});
    return dst;
  }
  static void large(const void *, void *, int32_t len) { calls.push_back({'l', len}); }
};

TEST(ElementCopy, SplitsByteCountsBeyondTheSigned32BitRange) {
  // Made-up addresses will do because neither recorder reads or writes through its pointers.
  const int32_t *src = reinterpret_cast<const int32_t *>(16);
  int32_t *dst = reinterpret_cast<int32_t *>(32);
  struct Row {
    int32_t n;
    std::vector<std::pair<char, int32_t>> calls;
  } rows[] = {
      {0x20000000, {{'l', 0x7FFFFFE0}, {'s', 32}}},
      {0x7FFFFFFF, {{'l', 0x7FFFFFE0}, {'l', 0x7FFFFFE0}, {'l', 0x7FFFFFE0}, {'l', 0x7FFFFFE0}, {'s', 124}}},
      {8191, {{'s', 32764}}},
      {8192, {{'l', 32768}}},
  };
  // 0x20000000 elements are 2^31 bytes, one more than int32_t holds: 0x7FFFFFE0, the largest
  // multiple of 32 in range, plus 32. The rows of 8191 and 8192 elements pin the change of routine
  // at 32768 bytes.
  for (const auto &r : rows) {
    Watched::calls.clear();
    EXPECT_EQ(cvn::stats::copy_int32_split(src, dst, r.n, Watched::small, Watched::large), 0);
    EXPECT_EQ(Watched::calls, r.calls) << r.n;
  }
  Watched::calls.clear();
  EXPECT_EQ(cvn::stats::copy_int32_split(nullptr, dst, 5, Watched::small, Watched::large), -8);
  EXPECT_EQ(cvn::stats::copy_int32_split(src, dst, 0, Watched::small, Watched::large), -6);
  EXPECT_TRUE(Watched::calls.empty());
  // The real routines on real memory.
  std::vector<int32_t> a(70000), b(70000, 0);
  // No element is 0, so one that was not copied differs from b's zero fill.
  for (int32_t i = 0; i < 70000; ++i) a[i] = i * 3 + 1;
  EXPECT_EQ(cvn_CopyInt32(a.data(), b.data(), 70000), 0);
  EXPECT_EQ(a, b);
  for (int32_t n : {1, 100, 600000}) {  // 600000: above 2 MiB, the streaming path may run
    // One guard element of -1 on each side shows a write outside the n elements.
    std::vector<int32_t> z(n + 2, -1);
    EXPECT_EQ(cvn_ZeroInt32(z.data() + 1, n), 0);
    EXPECT_EQ(z[0], -1);
    EXPECT_EQ(z[n + 1], -1);
    EXPECT_TRUE(std::all_of(z.begin() + 1, z.end() - 1, [](int32_t v) { return v == 0; })) << n;
  }
  EXPECT_EQ(cvn_ZeroInt32(nullptr, 4), -8);
  EXPECT_EQ(cvn_ZeroInt32(b.data(), 0), -6);
}

// Processor answers: leaf 0 (highest leaf, vendor in EBX, EDX, ECX), leaf 2
// descriptors, leaf 4 cache records.
constexpr uint32_t kOstra[3] = {0x756E6547, 0x4F656E69, 0x61727473};  // "Genu" "ineO" "stra"

// A row is leaf, subleaf, EAX, EBX, ECX, EDX. The vendor words are listed as EBX, EDX, ECX, hence
// index 2 before index 1.
std::vector<uint32_t> leaf0(uint32_t maxLeaf, bool listed) {
  if (listed) return {0, 0, maxLeaf, kOstra[0], kOstra[2], kOstra[1]};
  return {0, 0, maxLeaf, 0x68747541, 0x444D4163, 0x69746E65};  // another vendor
}

// A leaf-4 record: type, ways, line size and sets.
std::vector<uint32_t> leaf4(uint32_t sub, uint32_t type, uint32_t ways, uint32_t line, uint32_t sets) {
  // Ways, line size and sets are stored minus one, as the processor reports them; 16 ways of 64
  // bytes give 15 << 22 | 63. Type 0 ends the list, and its other fields do not matter.
  return {4, sub, type, ((ways - 1) << 22) | (line - 1), sets - 1, 0};
}

struct CacheCase {
  const char *what;
  std::vector<std::vector<uint32_t>> rows;
  // Size is the value expected in the output argument, which is written on failure too: -1 with
  // status 36, 0 with status 37.
  int32_t status, size;
};

TEST(CacheSize, QueryUnderInjectedProcessors) {
  // In the leaf 4 case the instruction cache comes to 16 * 64 * 8192 = 8 MiB, more than the
  // expected 2 MiB, so counting it would show.
  const CacheCase cases[] = {
      {"other vendor", {leaf0(4, false)}, 36, -1},
      {"highest leaf 1", {leaf0(1, true)}, 36, -1},
      {"leaf 4, instruction cache skipped",
       {leaf0(4, true), leaf4(0, 1, 8, 64, 64), leaf4(1, 2, 16, 64, 8192), leaf4(2, 3, 16, 64, 2048),
        leaf4(3, 0, 0, 1, 1)},
       0, 16 * 64 * 2048},
      {"leaf 4, nothing listed", {leaf0(4, true)}, 37, 0},
      {"leaf 2, largest listed", {leaf0(2, true), {2, 0, 0x2C000001, 0x00D0490E, 0x80000044, 0}}, 0, 4 << 20},
      {"leaf 2, queried twice", {leaf0(3, true), {2, 0, 0x49000002, 0, 0, 0}}, 37, 0},
      {"leaf 2, every register flagged", {leaf0(2, true), {2, 0, 0x80004901, 0x80000049, 0x80000049, 0x80000049}}, 37, 0},
  };
  for (const auto &c : cases) {
    std::vector<uint32_t> flat;
    for (const auto &r : c.rows) flat.insert(flat.end(), r.begin(), r.end());
    cvn_core_test_inject_cpuid(flat.data(), (int64_t)c.rows.size());
    // Without this the query would repeat the previous case's answer.
    cvn::stats::forget_cache_size_for_test();
    for (int call = 0; call < 2; ++call) {  // the second answer comes from the memo
      int32_t size = 12345;
      EXPECT_EQ(cvn_cpu_CacheSize(&size), c.status) << c.what;
      EXPECT_EQ(size, c.size) << c.what;
      // Swaps in a processor that would answer 36 and -1, so a second call that asked again would
      // fail the cases expecting anything else.
      cvn_core_test_inject_cpuid(leaf0(4, false).data(), 1);
    }
    EXPECT_EQ(cvn_cpu_CacheSize(nullptr), -8);
  }
  // Leaves neither injected rows nor a remembered answer to tests that run later in the process.
  cvn_core_test_inject_cpuid(nullptr, 0);
  cvn::stats::forget_cache_size_for_test();
}

}  // namespace
}  // namespace cvn::test::stats
