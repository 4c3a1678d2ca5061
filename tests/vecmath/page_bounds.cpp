// Every entry point of the function list touches only the elements that its
// count, increments, mask or indices name.  Each array of a call lies at the
// very end of readable memory, and then at the very start of it, with a page
// that can be neither read nor written on either side, for counts around
// every pass and vector width; the argument arrays keep their contents; a
// result array's places between its elements keep what they held,
// and every element it names is written.  A fault is caught and names the
// entry point, the count, the increments and the array it touched.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kernel_calls.h"
#include "support/fpenv.h"
#include "support/function_list.h"

namespace cvn::test {
namespace {

constexpr int kCounts[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                           13, 14, 15, 16, 17, 31, 32, 33, 63, 64, 65, 997};
constexpr int kMaxCount = 997;
// The rare-lane paths move the same elements in a long call as in a short
// one: special values go into the calls of fewer elements than this.
constexpr int kMixedBelow = 100;
// Argument and result increments of the strided forms: the hand-over to the
// unit-stride kernel, contiguous arguments with spaced results and the other
// way round, negative increments, and one element for all.
constexpr int kIncrements[][2] = {{1, 1}, {1, 2}, {3, 1}, {-2, -3}, {0, 0}};
// The increment of PackI and UnpackI.
constexpr int kPackIncrements[] = {1, 2, -3, 0};
constexpr int kMaxIncrement = 3;
constexpr unsigned char kUntouched = 0xA5;

// What an argument array holds: values of the element type, or the 32-bit
// entries of a mask or of an index vector.
enum class Holds { values, mask, indices };

// One array of a call: its elements' size, whether the call only reads it,
// and the offsets (in elements from the pointer the call gets) of the
// elements it names.
struct Array {
  size_t bytes;
  bool argument;
  std::vector<int64_t> named;
  Holds holds = Holds::values;
};

std::vector<int64_t> by_increment(int64_t count, int64_t inc) {
  std::vector<int64_t> v(count);
  for (int64_t k = 0; k < count; ++k) v[k] = k * inc;
  return v;
}

// Mask entries: set for j = 0, n - 1 and every j with j % 3 != 1 (values
// other than 1 among them); index entries: n - 1 - k, each element once.
bool mask_set(int64_t j, int64_t n) { return j % 3 != 1 || j == n - 1; }
int32_t mask_value(int64_t j, int64_t n) {
  constexpr int32_t set[] = {1, -1, 2, 7};
  return mask_set(j, n) ? set[j % 4] : 0;
}
int64_t set_count(int64_t n) {
  int64_t c = 0;
  for (int64_t j = 0; j < n; ++j) c += mask_set(j, n);
  return c;
}

// Values of the argument arrays by element position: ordinary ones, or
// ordinary ones with zeros, infinities, NaNs, subnormal, huge and negative
// numbers in every fourth place (the lanes that go to rare-case routines).
template <typename R>
R value(int64_t i, int part, bool mixed) {
  const R ordinary = R(0.5) + R(0.03125) * R((i * 3 + part) % 8);
  if (!mixed || i % 4 != 1) return ordinary;
  const R special[] = {R(0),
                       -R(0),
                       std::numeric_limits<R>::infinity(),
                       -std::numeric_limits<R>::infinity(),
                       std::numeric_limits<R>::quiet_NaN(),
                       std::numeric_limits<R>::denorm_min() * R(3),
                       std::numeric_limits<R>::max() / R(4),
                       R(-1.5),
                       R(4e4)};
  return special[(i / 4 + part) % (sizeof special / sizeof special[0])];
}

// value() of every place of the largest array, for elements of `parts`
// parts of R.
template <typename R>
const std::vector<R> &values(int parts, bool mixed) {
  static const auto table = [] {
    std::array<std::vector<R>, 4> t;
    for (int k = 0; k < 4; ++k) {
      const int parts = 1 + k / 2;
      t[k].resize(size_t((kMaxCount - 1) * kMaxIncrement + 1) * parts);
      for (size_t i = 0; i < t[k].size(); ++i) t[k][i] = value<R>(int64_t(i / parts), int(i % parts), k % 2);
    }
    return t;
  }();
  return table[(parts - 1) * 2 + mixed];
}

sigjmp_buf fault_jump;
const void *volatile fault_address = nullptr;
void on_fault(int, siginfo_t *info, void *) {
  fault_address = info->si_addr;
  siglongjmp(fault_jump, 1);
}

// Runs call(); the address it faulted at, or null.  The kernel's floating-
// point environment is put back after a fault.  The handler runs with the
// signal unblocked (SA_NODEFER), so the jump need not restore the mask.
[[gnu::noinline]] const void *run_caught(const std::function<void()> &call) {
  const uint32_t mxcsr = read_mxcsr();
  const uint16_t x87 = read_x87_control();
  if (sigsetjmp(fault_jump, 0) != 0) {
    clear_x87_flags();
    write_x87_control(x87);
    write_mxcsr(mxcsr);
    return fault_address;
  }
  call();
  return nullptr;
}

// A kernel's entry point as a function of the pointers of its arrays (in
// the order of its argument list) and n.
using Invoke = std::function<void(void *fn, int n, const std::vector<char *> &p)>;

struct Plan {
  std::vector<Array> arrays;
  Invoke invoke;
  std::string increments;  // for messages
};

// A scalar argument (the imaginary part for complex elements).
template <typename T>
T scalar(double re, double im = 0) {
  if constexpr (std::is_same_v<T, cvn_xel_complex8>)
    return {float(re), float(im)};
  else if constexpr (std::is_same_v<T, cvn_xel_complex16>)
    return {re, im};
  else
    return T(re);
}

// The arrays and the call of a record at count n; inc is the pair of
// increments (arguments, results) of a strided form, or {p, p} with p the
// increment of PackI and UnpackI.
template <typename T, typename R>
Plan plan(const ListedRecord &rec, int n, const int (&inc)[2]) {
  const std::string &f = rec.family;
  const size_t t = sizeof(T), r = sizeof(R);
  const int ia = rec.strided ? inc[0] : 1, ir = rec.strided ? inc[1] : 1;
  const auto arg = [&](size_t bytes) { return Array{bytes, true, by_increment(n, ia)}; };
  const auto res = [&](size_t bytes) { return Array{bytes, false, by_increment(n, ir)}; };
  Plan p;
  if (rec.strided)
    p.increments = " increments " + std::to_string(ia) + "/" + std::to_string(ir);
  using U1 = void (*)(int, const T *, T *);
  using S1 = void (*)(int, const T *, int, T *, int);
  if (f == "ONE") {
    p.arrays = {arg(t), res(t)};
    p.invoke = [rec, ia, ir](void *fn, int k, const std::vector<char *> &q) {
      if (!rec.strided) return ((U1)fn)(k, (const T *)q[0], (T *)q[1]);
      ((S1)fn)(k, (const T *)q[0], ia, (T *)q[1], ir);
    };
  } else if (f == "ORDER") {
    p.arrays = {arg(t), res(t)};
    p.invoke = [rec, ia, ir](void *fn, int k, const std::vector<char *> &q) {
      const T nu = scalar<T>(2);
      if (!rec.strided) return ((void (*)(int, const T *, T, T *))fn)(k, (const T *)q[0], nu, (T *)q[1]);
      ((void (*)(int, const T *, int, T, T *, int))fn)(k, (const T *)q[0], ia, nu, (T *)q[1], ir);
    };
  } else if (f == "CIS" || f == "TOREAL") {
    const bool cis = f == "CIS";
    p.arrays = {arg(cis ? r : t), res(cis ? t : r)};
    p.invoke = [rec, ia, ir](void *fn, int k, const std::vector<char *> &q) {
      if (!rec.strided) return ((void (*)(int, const void *, void *))fn)(k, q[0], q[1]);
      ((void (*)(int, const void *, int, void *, int))fn)(k, q[0], ia, q[1], ir);
    };
  } else if (f == "TWO") {
    p.arrays = {arg(t), arg(t), res(t)};
    p.invoke = [rec, ia, ir](void *fn, int k, const std::vector<char *> &q) {
      if (!rec.strided)
        return ((void (*)(int, const T *, const T *, T *))fn)(k, (const T *)q[0], (const T *)q[1],
                                                              (T *)q[2]);
      ((void (*)(int, const T *, int, const T *, int, T *, int))fn)(
          k, (const T *)q[0], ia, (const T *)q[1], ia, (T *)q[2], ir);
    };
  } else if (f == "POWX") {
    p.arrays = {arg(t), res(t)};
    p.invoke = [rec, ia, ir](void *fn, int k, const std::vector<char *> &q) {
      const T b = scalar<T>(1.5, 0.25);
      if (!rec.strided)
        return ((void (*)(int, const T *, T, T *))fn)(k, (const T *)q[0], b, (T *)q[1]);
      ((void (*)(int, const T *, int, T, T *, int))fn)(k, (const T *)q[0], ia, b, (T *)q[1], ir);
    };
  } else if (f == "TWORES") {
    p.arrays = {arg(t), res(t), res(t)};
    p.invoke = [rec, ia, ir](void *fn, int k, const std::vector<char *> &q) {
      if (!rec.strided)
        return ((void (*)(int, const T *, T *, T *))fn)(k, (const T *)q[0], (T *)q[1], (T *)q[2]);
      ((void (*)(int, const T *, int, T *, int, T *, int))fn)(k, (const T *)q[0], ia, (T *)q[1],
                                                               ir, (T *)q[2], ir);
    };
  } else if (f == "LINFRAC") {
    p.arrays = {arg(t), arg(t), res(t)};
    p.invoke = [rec, ia, ir](void *fn, int k, const std::vector<char *> &q) {
      const T sa = scalar<T>(2), ha = scalar<T>(1), sb = scalar<T>(3), hb = scalar<T>(0.5);
      if (!rec.strided)
        return ((void (*)(int, const T *, const T *, T, T, T, T, T *))fn)(
            k, (const T *)q[0], (const T *)q[1], sa, ha, sb, hb, (T *)q[2]);
      ((void (*)(int, const T *, int, const T *, int, T, T, T, T, T *, int))fn)(
          k, (const T *)q[0], ia, (const T *)q[1], ia, sa, ha, sb, hb, (T *)q[2], ir);
    };
  } else {  // PACK, UNPACK: (n, a, select, y) and (n, a, y, select)
    const bool pack = f == "PACK";
    const char form = rec.name.back();  // I, M or V
    const int step = inc[0];
    const int64_t set = set_count(n);
    std::vector<int64_t> all = by_increment(n, 1), chosen;
    for (int64_t j = 0; j < n; ++j)
      if (mask_set(j, n)) chosen.push_back(j);
    Array a{t, true, all}, y{t, false, all}, select{sizeof(int32_t), true, all};
    if (form == 'I') (pack ? a : y).named = by_increment(n, step);
    if (form == 'M') {
      (pack ? y : a).named = by_increment(set, 1);
      if (!pack) y.named = chosen;
      select.holds = Holds::mask;
    }
    if (form == 'V') select.holds = Holds::indices;
    p.increments = form == 'I' ? " increment " + std::to_string(step) : "";
    using Pack = void (*)(int, const void *, const void *, void *);
    using Unpack = void (*)(int, const void *, void *, const void *);
    if (form == 'I') {
      p.arrays = {a, y};
      p.invoke = [pack, step](void *fn, int k, const std::vector<char *> &q) {
        if (pack) return ((void (*)(int, const void *, int, void *))fn)(k, q[0], step, q[1]);
        ((void (*)(int, const void *, void *, int))fn)(k, q[0], q[1], step);
      };
    } else {
      p.arrays = {a, y, select};
      p.invoke = [pack](void *fn, int k, const std::vector<char *> &q) {
        if (pack) return ((Pack)fn)(k, q[0], q[2], q[1]);
        ((Unpack)fn)(k, q[0], q[1], q[2]);
      };
    }
  }
  return p;
}

// The readable memory of one array: a block of the largest size any call
// needs, fenced on both sides.
struct Blocks {
  std::vector<std::unique_ptr<GuardedBytes>> block;
  size_t capacity;
  explicit Blocks(size_t capacity) : capacity(capacity) {}
  GuardedBytes &operator[](size_t i) {
    while (block.size() <= i) block.push_back(std::make_unique<GuardedBytes>(capacity));
    return *block[i];
  }
};

struct Outcome {
  int calls = 0;
  std::map<std::string, std::string> faults;  // entry point -> first case
  void fail(const std::string &entry, const std::string &what) {
    faults.emplace(entry, what);
  }
};

// One call of entry point `fn` with its arrays at the end (or at the start)
// of their blocks.
template <typename R>
void run_call(const std::string &entry, void *fn, const Plan &p, int n, bool at_end, bool mixed,
              Blocks &blocks, Outcome &out) {
  const size_t A = p.arrays.size();
  std::vector<char *> pointer(A);
  std::vector<char *> low(A);
  std::vector<size_t> span(A);
  std::vector<std::vector<char>> before(A);
  for (size_t k = 0; k < A; ++k) {
    const Array &a = p.arrays[k];
    const auto [lo, hi] = std::minmax_element(a.named.begin(), a.named.end());
    span[k] = (size_t)(*hi - *lo + 1) * a.bytes;
    GuardedBytes &b = blocks[k];
    low[k] = at_end ? b.until_end(span[k]) : b.from_start();
    pointer[k] = low[k] - *lo * (int64_t)a.bytes;
    if (!a.argument) {
      std::memset(low[k], kUntouched, span[k]);
    } else if (a.holds != Holds::values) {
      int32_t *v = reinterpret_cast<int32_t *>(low[k]);
      for (int64_t j = 0; j < n; ++j)
        v[j] = a.holds == Holds::indices ? int32_t(n - 1 - j) : mask_value(j, n);
    } else {
      std::memcpy(low[k], values<R>(int(a.bytes / sizeof(R)), mixed).data(), span[k]);
    }
    if (a.argument) before[k].assign(low[k], low[k] + span[k]);
  }
  Reports reports;
  const void *fault = run_caught([&] { p.invoke(fn, n, pointer); });
  ++out.calls;
  const std::string where = " n=" + std::to_string(n) + p.increments +
                            (at_end ? ", arrays ending at a fence" : ", arrays starting at a fence") +
                            (mixed ? ", special values" : "");
  if (fault) {
    std::string array = "an address outside every array";
    for (size_t k = 0; k < A; ++k) {
      const char *c = static_cast<const char *>(fault);
      if (blocks[k].in_fence(fault))
        array = std::string(c < low[k] ? "before" : "past") + " array " + std::to_string(k) +
                (p.arrays[k].argument ? " (argument)" : " (result)");
    }
    out.fail(entry, "faults" + where + ": " + array);
    return;
  }
  for (size_t k = 0; k < A; ++k) {
    const Array &a = p.arrays[k];
    if (a.argument) {
      if (std::memcmp(before[k].data(), low[k], span[k]) != 0) {
        out.fail(entry, "writes into argument array " + std::to_string(k) + "," + where);
        return;
      }
      continue;
    }
    std::vector<char> named(span[k] / a.bytes, 0);
    const int64_t lo = (low[k] - pointer[k]) / (int64_t)a.bytes;
    for (int64_t o : a.named) named[o - lo] = 1;
    for (size_t e = 0; e < named.size(); ++e) {
      const unsigned char *q = reinterpret_cast<unsigned char *>(low[k]) + e * a.bytes;
      const bool kept = std::all_of(q, q + a.bytes, [](unsigned char c) { return c == kUntouched; });
      if (kept == (named[e] != 0)) {
        out.fail(entry, (kept ? "leaves element " : "writes between elements, at ") +
                            std::to_string(int64_t(e) + lo) + " of array " + std::to_string(k) + "," +
                            where);
        return;
      }
    }
  }
}

template <typename T, typename R>
void run_record(const ListedRecord &rec, Blocks &blocks, Outcome &out) {
  // The distinct entry points of the record's names (the HA entry has two).
  std::vector<std::pair<std::string, void *>> entries;
  for (const std::string &name :
       {rec.entry(XEL_SLOT_LA), rec.entry(XEL_SLOT_HA), rec.entry(XEL_SLOT_HA) + "_HA",
        rec.entry(XEL_SLOT_EP)}) {
    void *fn = dlsym(RTLD_DEFAULT, name.c_str());
    if (!fn) {
      out.fail(name, "is not exported");
      continue;
    }
    if (std::none_of(entries.begin(), entries.end(), [fn](const auto &e) { return e.second == fn; }))
      entries.push_back({name, fn});
  }
  std::vector<std::array<int, 2>> increments;
  if (rec.family == "PACK" || rec.family == "UNPACK") {
    if (rec.name.back() == 'I')
      for (int s : kPackIncrements) increments.push_back({s, s});
    else
      increments.push_back({1, 1});
  } else if (rec.strided) {
    for (const auto &s : kIncrements) increments.push_back({s[0], s[1]});
  } else {
    increments.push_back({1, 1});
  }
  for (const auto &inc : increments)
    for (int n : kCounts) {
      const int pair[2] = {inc[0], inc[1]};
      const Plan p = plan<T, R>(rec, n, pair);
      for (const auto &[name, fn] : entries)
        for (bool at_end : {true, false})
          for (bool mixed : {false, true})
            if (!mixed || n < kMixedBelow) run_call<R>(name, fn, p, n, at_end, mixed, blocks, out);
    }
}

TEST(PageBounds, EveryEntryPointTouchesOnlyTheNamedElements) {
  struct sigaction caught {}, previous {};
  caught.sa_sigaction = on_fault;
  caught.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&caught.sa_mask);
  ASSERT_EQ(sigaction(SIGSEGV, &caught, &previous), 0);
  Blocks blocks((size_t)((kMaxCount - 1) * kMaxIncrement + 1) * 16);
  Outcome out;
  for (const ListedRecord &rec : listed_records()) {
    if (rec.letter == "s") run_record<float, float>(rec, blocks, out);
    if (rec.letter == "d") run_record<double, double>(rec, blocks, out);
    if (rec.letter == "c") run_record<cvn_xel_complex8, float>(rec, blocks, out);
    if (rec.letter == "z") run_record<cvn_xel_complex16, double>(rec, blocks, out);
  }
  sigaction(SIGSEGV, &previous, nullptr);
  std::string list;
  for (const auto &[entry, what] : out.faults) list += "\n  " + entry + " " + what;
  EXPECT_TRUE(out.faults.empty()) << out.faults.size() << " entry points:" << list;
  EXPECT_GT(out.calls, 100000);
}

}  // namespace
}  // namespace cvn::test
