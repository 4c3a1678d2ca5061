// Special values, thresholds and statuses of the exponential and logarithm
// kernels: each case runs in every slot it names, unit-stride and strided,
// alone and inside a vector of ordinary arguments (once in a full pass, once
// in the tail), and checks the result bits, the reports and the SIMD
// exception flags raised.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

enum class Expect {
  bits,       // exactly `result`
  normal,     // a finite normal number (thresholds whose value is the accuracy test's)
  subnormal,  // 0 < result < the smallest normal
};

constexpr unsigned LA = 1, HA = 2, EP = 4, ALL = LA | HA | EP;
constexpr unsigned AVX2 = 1, CMPT = 2, BOTH = AVX2 | CMPT;
constexpr uint32_t IE = 0x01, ZE = 0x04, OE = 0x08, UE = 0x10;
constexpr uint32_t kCheckedFlags = IE | ZE | OE | UE;

struct Case {
  const char *function;  // record name: "sLn"
  uint64_t arg;          // bit pattern
  Expect expect;
  uint64_t result;       // bit pattern, for Expect::bits
  int status;            // reported status, 0 for none
  uint32_t flags;        // IE ZE OE UE that the element raises
  uint32_t mode = 0;     // mode fields for the call (denormal field, error byte)
  unsigned slots = ALL;  // for cmpt, a case of any slot runs in all three
  unsigned builds = BOTH;
  uint32_t unchecked = 0;  // flags the algorithm may raise on the way (underflow of r^2)
};

constexpr uint32_t FLUSH = XEL_DENORMAL_FLUSH;
constexpr uint32_t NOERR = XEL_ERRMODE_NOERR;

// clang-format off
const Case kCases[] = {
  // Natural logarithm, single precision.
  {"sLn", 0x3F800000, Expect::bits, 0x00000000, 0, 0},
  {"sLn", 0x40000000, Expect::bits, 0x3F317218, 0, 0},
  {"sLn", 0x7F7FFFFF, Expect::bits, 0x42B17218, 0, 0},
  {"sLn", 0x00800000, Expect::bits, 0xC2AEAC50, 0, 0},
  {"sLn", 0x3F2AAAAB, Expect::bits, 0xBECF991E, 0, 0, 0, HA},
  {"sLn", 0x3F2AAAAA, Expect::bits, 0xBECF9921, 0, 0, 0, HA, AVX2},
  {"sLn", 0x00000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLn", 0x80000000, Expect::bits, 0xFF800000, 2, ZE},
  {"sLn", 0xBF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLn", 0xFF800000, Expect::bits, 0xFFC00000, 1, IE},
  {"sLn", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sLn", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sLn", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sLn", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},
  {"sLn", 0x00000001, Expect::bits, 0xC2CE8ED0, 0, 0},
  {"sLn", 0x00000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLn", 0x80000001, Expect::bits, 0xFFC00000, 1, IE},
  {"sLn", 0x80000001, Expect::bits, 0xFF800000, 2, ZE, FLUSH},
  {"sLn", 0x00000000, Expect::bits, 0xFF800000, 0, ZE, NOERR},

  // Exponential, single precision.
  {"sExp", 0x00000000, Expect::bits, 0x3F800000, 0, 0},
  {"sExp", 0x80000000, Expect::bits, 0x3F800000, 0, 0},
  {"sExp", 0x00000001, Expect::bits, 0x3F800000, 0, 0, 0, ALL, BOTH, UE},
  {"sExp", 0x42B17217, Expect::normal, 0, 0, 0},      // the largest argument below overflow
  {"sExp", 0x42B17218, Expect::bits, 0x7F800000, 3, OE},
  {"sExp", 0x42AEAC4F, Expect::normal, 0, 0, 0},      // the largest not flagged
  {"sExp", 0xC2AEAC4F, Expect::normal, 0, 0, 0},      // the smallest not flagged
  {"sExp", 0xC2AEAC50, Expect::subnormal, 0, 4, 0, 0, ALL, BOTH, UE},  // may be exact
  {"sExp", 0xC2CFF1B4, Expect::bits, 0x00000001, 4, UE},
  {"sExp", 0xC2CFF1B5, Expect::bits, 0x00000000, 4, UE},
  {"sExp", 0xFF800000, Expect::bits, 0x00000000, 0, 0},
  {"sExp", 0x7F800000, Expect::bits, 0x7F800000, 0, 0},
  {"sExp", 0x7FC00000, Expect::bits, 0x7FC00000, 0, 0},
  {"sExp", 0xFFC00123, Expect::bits, 0xFFC00123, 0, 0},
  {"sExp", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE},
  {"sExp", 0xC2B40000, Expect::bits, 0x00000000, 4, UE, FLUSH},     // -90
  {"sExp", 0x42C80000, Expect::bits, 0x7F800000, 0, 0, NOERR},      // 100: no rare-case routine
  {"sExp", 0xC3480000, Expect::bits, 0x00000000, 0, 0, NOERR},      // -200
  {"sExp", 0x7F800000, Expect::bits, 0x7F800000, 0, 0, NOERR},
  {"sExp", 0xFF800000, Expect::bits, 0x00000000, 0, 0, NOERR},
  {"sExp", 0xC2B40000, Expect::subnormal, 0, 0, UE, NOERR},         // -90: still the routine
  {"sExp", 0x7F800001, Expect::bits, 0x7FC00001, 0, IE, NOERR},

  // Natural logarithm, double precision.
  {"dLn", 0x3FF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dLn", 0x4000000000000000, Expect::bits, 0x3FE62E42FEFA39EF, 0, 0},
  {"dLn", 0x3FE0000000000000, Expect::bits, 0xBFE62E42FEFA39EF, 0, 0},
  {"dLn", 0x0010000000000000, Expect::bits, 0xC086232BDD7ABCD2, 0, 0},
  {"dLn", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x40862E42FEFA39EF, 0, 0},
  {"dLn", 0x3FF0000000000001, Expect::bits, 0x3CAFFFFFFFFFFFFF, 0, 0},
  {"dLn", 0x3FEFFFFFFFFFFFFF, Expect::bits, 0xBCA0000000000000, 0, 0},
  {"dLn", 0x0000000000000001, Expect::bits, 0xC0874385446D71C3, 0, 0},
  {"dLn", 0x0000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dLn", 0x0000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLn", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 2, ZE},
  {"dLn", 0xBFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLn", 0xFFF0000000000000, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLn", 0x8000000000000001, Expect::bits, 0xFFF8000000000000, 1, IE},
  {"dLn", 0x8000000000000001, Expect::bits, 0xFFF0000000000000, 2, ZE, FLUSH},
  {"dLn", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dLn", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dLn", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dLn", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
  {"dLn", 0x8000000000000000, Expect::bits, 0xFFF0000000000000, 0, ZE, NOERR},

  // Exponential, double precision.
  {"dExp", 0x0000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dExp", 0x8000000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
  {"dExp", 0x0000000000000001, Expect::bits, 0x3FF0000000000000, 0, 0, 0, ALL, BOTH, UE},
  {"dExp", 0x7FF8000000000000, Expect::bits, 0x7FF8000000000000, 0, 0},
  {"dExp", 0xFFF8000000000123, Expect::bits, 0xFFF8000000000123, 0, 0},
  {"dExp", 0x7FF0000000000001, Expect::bits, 0x7FF8000000000001, 0, IE},
  {"dExp", 0x7FF0000000000000, Expect::bits, 0x7FF0000000000000, 0, 0},
  {"dExp", 0xFFF0000000000000, Expect::bits, 0x0000000000000000, 0, 0},
  {"dExp", 0x40862E42FEFA39EF, Expect::normal, 0, 0, 0},   // the largest below overflow
  {"dExp", 0x40862E42FEFA39F0, Expect::bits, 0x7FF0000000000000, 3, OE},
  {"dExp", 0x4086232AFFFFFFFF, Expect::normal, 0, 0, 0},   // the largest not flagged
  {"dExp", 0x4086232B00000000, Expect::normal, 0, 0, 0},   // the smallest flagged
  {"dExp", 0x4086240000000000, Expect::normal, 0, 0, 0},   // 708.5
  {"dExp", 0xC086232AFFFFFFFF, Expect::normal, 0, 0, 0},
  {"dExp", 0xC086232BDD7ABCD2, Expect::normal, 0, 0, 0},   // ln 2^-1022
  {"dExp", 0xC086233333333333, Expect::subnormal, 0, 4, UE},  // -708.4
  {"dExp", 0xC0874910D52D3051, Expect::bits, 0x0000000000000001, 4, UE},
  {"dExp", 0xC0874910D52D3052, Expect::bits, 0x0000000000000000, 4, UE},
  {"dExp", 0xC086233333333333, Expect::bits, 0x0000000000000000, 4, UE, FLUSH},
  {"dExp", 0x4086300000000000, Expect::bits, 0x7FF0000000000000, 0, 0, NOERR},  // 710
  {"dExp", 0xC087700000000000, Expect::bits, 0x0000000000000000, 0, 0, NOERR},  // -750
  {"dExp", 0x4086280000000000, Expect::normal, 0, 0, 0, NOERR},                 // 709
  {"dExp", 0xC086233333333333, Expect::subnormal, 0, 0, UE, NOERR},
};
// clang-format on

std::string describe(const Case &c, int slot, const char *form, int n, int at) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s %s %s arg 0x%llX mode 0x%X n %d at %d", c.function,
                kSlotNames[slot], form, (unsigned long long)c.arg, c.mode, n, at);
  return buf;
}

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
  const T ordinary = T(1.5);  // an ordinary argument of every function here
  for (int i = 0; i < n; ++i) a[(size_t)i * inca] = ordinary;
  a[(size_t)at * inca] = from_bits<T>(c.arg);

  Reports reports;
  ModeScope mode(c.mode ? c.mode : XEL_DENORMAL_KEEP);
  const uint32_t before = read_mxcsr();
  write_mxcsr(before & ~0x3Fu);
  if (strided)
    strided_kernel<T>(c.function, slot)(n, a.data(), inca, r.data(), incr);
  else
    unit_kernel<T>(c.function, slot)(n, a.data(), r.data());
  const uint32_t raised = read_mxcsr() & kCheckedFlags;
  write_mxcsr(before);

  check_result(c, r[(size_t)at * incr], what);
  EXPECT_EQ(raised & ~c.unchecked, c.flags) << what;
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

TEST(ExpLogSpecial, EveryCaseInEverySlotAndForm) {
  const unsigned build = CVN_XEL_AVX2 ? AVX2 : CMPT;
  for (const Case &c : kCases) {
    if (!(c.builds & build)) continue;
    for (int slot = 0; slot < 3; ++slot) {
      if (CVN_XEL_AVX2 && !(c.slots & (1u << slot))) continue;
      for (bool strided : {false, true}) {
        // Alone (the tail), in the first full pass, and in the tail after it.
        for (auto [n, at] : {std::pair{1, 0}, std::pair{77, 5}, std::pair{77, 75}}) {
          if (c.function[0] == 's')
            run<float>(c, slot, strided, n, at);
          else
            run<double>(c, slot, strided, n, at);
        }
      }
    }
  }
}

}  // namespace
}  // namespace cvn::test
