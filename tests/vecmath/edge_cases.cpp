/*
 * Turns a table of edge cases into kernel calls and checks what each call leaves behind. Both
 * public overloads bring a case to one common shape, which is then filtered by build, slot and
 * form and run as float or double at several lengths and positions. Each run builds its vectors,
 * calls the kernel through a pointer cast to the matching signature, and compares results,
 * exception flags, reports, error status and errno. The flags must be cleared just before the call
 * and read just after it, because they accumulate in the thread's MXCSR.
 */
#include "edge_cases.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

#include "kernel_calls.h"
#include "support/fpenv.h"
#include "support/function_list.h"

namespace cvn::test {
namespace {

// A case of any function: `arguments` and `results` of 1 or 2; `by_value`
// for a function of an order or of one scalar exponent (x[1], passed by
// value); the two
// arguments or the two results of a complex function are one array of
// pairs (`pairs`).
struct Any {
  PairCase c;
  int arguments, results;
  bool by_value = false;
  bool pairs = false;
};

// Builds the label put on every failure. The second pattern is printed only when the kernel
// receives it, since a one-argument case carries a copy of its argument in x[1].
std::string describe(const Any &any, int slot, const char *form, int n, int at) {
  const PairCase &c = any.c;
  char buf[200];
  std::snprintf(buf, sizeof buf, "%s %s %s arg 0x%llX", c.function, kSlotNames[slot], form,
                (unsigned long long)c.x[0]);
  std::string s = buf;
  if (any.arguments == 2 || any.by_value) {
    std::snprintf(buf, sizeof buf, any.by_value ? " by value 0x%llX" : ", 0x%llX",
                  (unsigned long long)c.x[1]);
    s += buf;
  }
  std::snprintf(buf, sizeof buf, " mode 0x%X n %d at %d", c.mode, n, at);
  return s + buf;
}

// Expect::bits compares patterns, so +0 and -0 differ and a NaN must match in sign and payload.
// Expect::normal accepts either sign through fabs, while Expect::subnormal accepts positive values
// only.
template <typename T>
void check_result(Expect expect, uint64_t result, T got, const std::string &what) {
  const uint64_t b = bits(got);
  const T tiny = std::numeric_limits<T>::min();
  switch (expect) {
    case Expect::bits:
      EXPECT_EQ(b, result) << what << std::hex << " got 0x" << b;
      break;
    case Expect::normal:
      EXPECT_TRUE(std::isfinite(got) && std::fabs(got) >= tiny) << what << " got " << got;
      break;
    case Expect::subnormal:
      EXPECT_TRUE(got > 0 && got < tiny) << what << " got " << got;
      break;
    case Expect::nan:
      EXPECT_TRUE(std::isnan(got)) << what << " got " << got;
      break;
  }
}

// Runs the case at position `at` of an n-element vector of ordinary
// arguments, through the unit-stride or the strided kernel of `slot`; or,
// `alone`, at every position of the strided kernel's n elements.
template <typename T>
void run(const Any &any, int slot, bool strided, int n, int at, bool alone = false) {
  const PairCase &c = any.c;
  const std::string what =
      describe(any, slot, alone ? "strided alone" : strided ? "strided" : "unit", n, at);
  // The increments differ between the two arguments and between the two results, so a kernel that
  // mixes them up reads or writes the wrong place. Strided element 75 is a[0][225] and a[1][150],
  // with results in r[0][150] and r[1][375].
  const int inc[2] = {strided ? 3 : 1, strided ? 2 : 1}, incr[2] = {strided ? 2 : 1, strided ? 5 : 1};
  std::vector<T> a[2], r[2];
  // Unless the case names one, an ordinary argument of every function here.
  const T ordinary = c.ordinary ? from_bits<T>(c.ordinary) : T(1.375);
  for (int k = 0; k < 2; ++k) {
    a[k].assign((size_t)n * inc[k], from_bits<T>(0));
    r[k].assign((size_t)n * incr[k], T(-7));
    for (int i = 0; i < n; ++i) a[k][(size_t)i * inc[k]] = alone ? from_bits<T>(c.x[k]) : ordinary;
    a[k][(size_t)at * inc[k]] = from_bits<T>(c.x[k]);
  }

  // Pairs: element i at 2 i inc of one array, the parts side by side.
  std::vector<T> z;
  // The array of pairs stands on the argument side for two arguments and otherwise on the result
  // side, and takes that side's increment. Strided element 4 is z[24] and z[25] as an argument,
  // z[16] and z[17] as a result.
  const int pair_inc = any.arguments == 2 ? inc[0] : incr[0];
  if (any.pairs) {
    z.assign(2 * (size_t)n * pair_inc, T(-7));
    if (any.arguments == 2)
      for (int i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k) z[2 * (size_t)i * pair_inc + k] = a[k][(size_t)i * inc[k]];
  }

  Reports reports;
  // A case whose mode is 0 runs under XEL_DENORMAL_KEEP.
  ModeScope mode(c.mode ? c.mode : XEL_DENORMAL_KEEP);
  const cvn_xel_kernel kernel = record(c.function, strided)->ttab[slot];
  // The casts must match the kernel's real signature, so the order of the tests matters. By-value
  // functions have `arguments` 1 and would otherwise fall through to the plain one-argument call,
  // and a pair result would be taken for two separate result arrays.
  const auto call = [&] {
    if (any.by_value && !strided)
      reinterpret_cast<void (*)(int, const T *, T, T *)>(kernel)(n, a[0].data(), from_bits<T>(c.x[1]),
                                                                 r[0].data());
    else if (any.by_value)
      reinterpret_cast<void (*)(int, const T *, int, T, T *, int)>(kernel)(
          n, a[0].data(), inc[0], from_bits<T>(c.x[1]), r[0].data(), incr[0]);
    else if (any.pairs && any.arguments == 2 && !strided)
      reinterpret_cast<void (*)(int, const T *, T *)>(kernel)(n, z.data(), r[0].data());
    else if (any.pairs && any.arguments == 2)
      reinterpret_cast<void (*)(int, const T *, int, T *, int)>(kernel)(n, z.data(), inc[0],
                                                                        r[0].data(), incr[0]);
    else if (any.pairs && !strided)
      reinterpret_cast<void (*)(int, const T *, T *)>(kernel)(n, a[0].data(), z.data());
    else if (any.pairs)
      reinterpret_cast<void (*)(int, const T *, int, T *, int)>(kernel)(n, a[0].data(), inc[0],
                                                                        z.data(), incr[0]);
    else if (any.arguments == 2 && !strided)
      reinterpret_cast<void (*)(int, const T *, const T *, T *)>(kernel)(n, a[0].data(),
                                                                         a[1].data(), r[0].data());
    else if (any.arguments == 2)
      reinterpret_cast<void (*)(int, const T *, int, const T *, int, T *, int)>(kernel)(
          n, a[0].data(), inc[0], a[1].data(), inc[1], r[0].data(), incr[0]);
    else if (any.results == 2 && !strided)
      reinterpret_cast<void (*)(int, const T *, T *, T *)>(kernel)(n, a[0].data(), r[0].data(),
                                                                   r[1].data());
    else if (any.results == 2)
      reinterpret_cast<void (*)(int, const T *, int, T *, int, T *, int)>(kernel)(
          n, a[0].data(), inc[0], r[0].data(), incr[0], r[1].data(), incr[1]);
    else if (!strided)
      reinterpret_cast<void (*)(int, const T *, T *)>(kernel)(n, a[0].data(), r[0].data());
    else
      reinterpret_cast<void (*)(int, const T *, int, T *, int)>(kernel)(n, a[0].data(), inc[0],
                                                                        r[0].data(), incr[0]);
  };
  const uint32_t before = read_mxcsr();
  // Clears the six sticky exception flags, so that those read after the call come from the kernel
  // alone.
  write_mxcsr(before & ~0x3Fu);
  errno = kErrnoSentinel;
  call();
  const uint32_t raised = read_mxcsr() & (alone ? kCheckedFlags | PE : kCheckedFlags);
  write_mxcsr(before);
  // The reports here (the callback, or none) never go on to errno.
  EXPECT_EQ(errno, kErrnoSentinel) << what << ": errno changed";
  // Unpacks pair results into r, so that the checks below read every kind of function the same
  // way.
  if (any.pairs && any.results == 2)
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < n; ++i) r[k][(size_t)i * incr[k]] = z[2 * (size_t)i * pair_inc + k];

  // Outside the `alone` runs only the element at `at` is checked; its ordinary neighbours only
  // fill the passes.
  const int first = alone ? 0 : at, last = alone ? n - 1 : at;
  for (int i = first; i <= last; ++i)
    for (int k = 0; k < any.results; ++k)
      check_result(c.expect, c.y[k], r[k][(size_t)i * incr[k]],
                   what + " element " + std::to_string(i) + (k ? " (second result)" : ""));
  // `unchecked` is masked out of the raised flags but not out of c.flags, so a flag named in both
  // can never match. With UE unchecked and flags 0, a raised 0x10 becomes 0 and passes. In `alone`
  // runs a raised PE must be in one of the two.
  EXPECT_EQ(raised & ~c.unchecked, c.flags) << what;
  if (c.status != 0) {
    // One report per checked element, so an ordinary neighbour that reports fails the case too.
    // The assertion leaves this run at once, which keeps the indexing below within the list.
    ASSERT_EQ(reports.list().size(), size_t(last - first + 1)) << what;
    for (int i = first; i <= last; ++i) {
      const auto &report = reports.list()[i - first];
      EXPECT_EQ(report.status, c.status) << what;
      EXPECT_EQ(report.index, i) << what;
      EXPECT_EQ(report.name, c.name ? std::string(c.name) : report_name(c.function, strided, slot))
          << what;
    }
    EXPECT_EQ(_xelGetErrStatus(), c.status) << what;
  } else {
    EXPECT_TRUE(reports.list().empty()) << what;
    EXPECT_EQ(_xelGetErrStatus(), 0) << what;
  }
  // Once more where a report does nothing at all.
  if ((c.mode & XEL_MODE_ERRMODE_BITS) != XEL_ERRMODE_NOERR) {
    // Only errno is checked in this second call; results and flags are not compared again.
    ModeScope noerr(XEL_ERRMODE_NOERR);
    errno = kErrnoSentinel;
    call();
    EXPECT_EQ(errno, kErrnoSentinel) << what << ": errno changed under XEL_ERRMODE_NOERR";
    write_mxcsr(before);
  }
}

void run_any(const Any &any) {
  const PairCase &c = any.c;
  const unsigned build = CVN_XEL_AVX2 ? AVX2 : CMPT;
  if (!(c.builds & build)) return;
  const auto &k = record(c.function, false)->ttab;
  // Slot i is selected by bit 1 << i, so `slots` = HA (2) runs slot 1 only. When the unit-stride
  // record holds the same pointer three times, the mask is ignored and all three slots run,
  // strided form included.
  const bool one_kernel = k[0] == k[1] && k[1] == k[2];
  for (int slot = 0; slot < 3; ++slot) {
    if (!one_kernel && !(c.slots & (1u << slot))) continue;
    const auto run_as = [&](bool strided, int n, int at, bool alone) {
      // The first letter of the record name picks the element type, and with it how the case's bit
      // patterns are read.
      if (c.function[0] == 's' || c.function[0] == 'c')
        run<float>(any, slot, strided, n, at, alone);
      else
        run<double>(any, slot, strided, n, at, alone);
    };
    // With passes of 8 or 16 elements, a length of 77 leaves 5 or 13 over: position 75 falls among
    // those, and position 5 in the first pass.
    for (bool strided : {false, true}) {
      if (!(c.forms & (strided ? STRIDED : UNIT))) continue;
      // Alone (the tail), in the first full pass, and in the tail after it.
      for (auto [n, at] : {std::pair{1, 0}, std::pair{77, 5}, std::pair{77, 75}})
        run_as(strided, n, at, false);
    }
    // Independent of STRIDED: a case with `forms` = ALONE skips the runs among ordinary arguments.
    if (c.forms & ALONE)
      for (int n = 1; n <= 9; ++n) run_as(true, n, 0, true);
  }
}

}  // namespace

// The initializer is positional and must follow PairCase's field order. Argument and result are
// doubled to fill the arrays, but with counts of 1 and 1 only the first of each is passed or
// checked.
void run_edge_cases(const Case *begin, const Case *end) {
  for (const Case *c = begin; c != end; ++c)
    run_any({{c->function, {c->arg, c->arg}, c->expect, {c->result, c->result}, c->status,
              c->flags, c->mode, c->slots, c->builds, c->unchecked, c->forms, c->ordinary, c->name},
             1, 1});
}

void run_edge_cases(const PairCase *begin, const PairCase *end) {
  for (const PairCase *c = begin; c != end; ++c) {
    std::string family;
    for (const ListedRecord &rec : listed_records())
      if (rec.letter + rec.name == c->function) family = rec.family;
    // A function that is not listed leaves `family` empty and fails here, which also ends the
    // table: the cases after it do not run.
    ASSERT_TRUE(family == "TWO" || family == "TWORES" || family == "ORDER" || family == "POWX" ||
                family == "TOREAL" || family == "CIS")
        << c->function;
    // TOREAL takes a pair and gives one result, CIS takes one argument and gives a pair. ORDER and
    // POWX count as one argument, because x[1] goes by value.
    const bool two_arguments = family == "TWO" || family == "TOREAL";
    const bool two_results = family == "TWORES" || family == "CIS";
    run_any({*c, two_arguments ? 2 : 1, two_results ? 2 : 1, family == "ORDER" || family == "POWX",
             family == "TOREAL" || family == "CIS"});
  }
}

}  // namespace cvn::test
