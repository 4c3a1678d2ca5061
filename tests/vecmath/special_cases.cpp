/*
 * Runs a table of special arguments through the kernels and checks the result, the raised
 * exception flags and the error report of each. run_special_cases picks the builds, slots and
 * forms a case asks for; run places the argument among ordinary ones, calls the kernel and
 * compares. The flags are read straight after the call, before the checks can raise more.
 */
#include "special_cases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

std::string describe(const Case &c, int slot, const char *form, int n, int at) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s %s %s arg 0x%llX mode 0x%X n %d at %d", c.function,
                kSlotNames[slot], form, (unsigned long long)c.arg, c.mode, n, at);
  return buf;
}

// A NaN fails both range checks. The normal check takes either sign, the subnormal one only
// positive values.
template <typename T>
void check_result(const Case &c, T got, const std::string &what) {
  const uint64_t b = bits(got);
  const T tiny = std::numeric_limits<T>::min();
  switch (c.expect) {
    case Expect::bits:
      EXPECT_EQ(b, c.result) << what << std::hex << " got 0x" << b;
      break;
    case Expect::normal:
      EXPECT_TRUE(std::isfinite(got) && std::fabs(got) >= tiny) << what << " got " << got;
      break;
    case Expect::subnormal:
      EXPECT_TRUE(got > 0 && got < tiny) << what << " got " << got;
      break;
  }
}

// Runs the case at position `at` of an n-element vector of ordinary
// arguments, through the unit-stride or the strided kernel of `slot`.
template <typename T>
void run(const Case &c, int slot, bool strided, int n, int at) {
  const std::string what = describe(c, slot, strided ? "strided" : "unit", n, at);
  const int inca = strided ? 3 : 1, incr = strided ? 2 : 1;
  std::vector<T> a((size_t)n * inca, from_bits<T>(0)), r((size_t)n * incr, T(-7));
  const T ordinary = T(1.375);  // an ordinary argument of every function here
  for (int i = 0; i < n; ++i) a[(size_t)i * inca] = ordinary;
  // With at 5, the strided form puts the case in a[15] and finds its result in r[10].
  a[(size_t)at * inca] = from_bits<T>(c.arg);

  Reports reports;
  ModeScope mode(c.mode ? c.mode : XEL_DENORMAL_KEEP);
  const uint32_t before = read_mxcsr();
  // Clears the six sticky exception flags; one left set earlier would be counted as raised by this
  // kernel.
  write_mxcsr(before & ~0x3Fu);
  if (strided)
    strided_kernel<T>(c.function, slot)(n, a.data(), inca, r.data(), incr);
  else
    unit_kernel<T>(c.function, slot)(n, a.data(), r.data());
  const uint32_t raised = read_mxcsr() & kCheckedFlags;
  write_mxcsr(before);

  check_result(c, r[(size_t)at * incr], what);
  // The unchecked mask is taken out of the raised flags only, so a flag listed in both fields
  // fails the case.
  EXPECT_EQ(raised & ~c.unchecked, c.flags) << what;
  // The single report must be the case's own, so the ordinary elements must report nothing. Its
  // index counts elements, not array offsets: 5 in the strided form, not 15.
  if (c.status != 0) {
    ASSERT_EQ(reports.list().size(), 1u) << what;
    EXPECT_EQ(reports.list()[0].status, c.status) << what;
    EXPECT_EQ(reports.list()[0].index, at) << what;
    EXPECT_EQ(reports.list()[0].name, std::string("v") + c.function) << what;
    EXPECT_EQ(_xelGetErrStatus(), c.status) << what;
  } else {
    EXPECT_TRUE(reports.list().empty()) << what;
    EXPECT_EQ(_xelGetErrStatus(), 0) << what;
  }
}

}  // namespace

void run_special_cases(const Case *begin, const Case *end) {
  const unsigned build = CVN_XEL_AVX2 ? AVX2 : CMPT;
  for (const Case *c = begin; c != end; ++c) {
    if (!(c->builds & build)) continue;
    const auto &k = record(c->function, false)->ttab;
    // When the three slots share one kernel, the case's slot mask is ignored and it runs under all
    // three.
    const bool one_kernel = k[0] == k[1] && k[1] == k[2];
    for (int slot = 0; slot < 3; ++slot) {
      if (!one_kernel && !(c->slots & (1u << slot))) continue;
      for (bool strided : {false, true}) {
        if (!(c->forms & (strided ? STRIDED : UNIT))) continue;
        // Alone (the tail), in the first full pass, and in the tail after it.
        for (auto [n, at] : {std::pair{1, 0}, std::pair{77, 5}, std::pair{77, 75}}) {
          if (c->function[0] == 's')
            run<float>(*c, slot, strided, n, at);
          else
            run<double>(*c, slot, strided, n, at);
        }
      }
    }
  }
}

}  // namespace cvn::test
