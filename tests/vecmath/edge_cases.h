// Edge values, thresholds and statuses of one-argument kernels as tables
// of cases: each case runs in every slot and form it names, alone and
// inside a vector of ordinary arguments (once in a full pass, once in the
// tail), and checks the result bits, the reports, the thread's error status
// and the SIMD exception flags raised.  A case may also run the strided
// kernel on nothing but its argument (ALONE), where inexact is checked too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cvn_xel.h"

namespace cvn::test {

enum class Expect {
  bits,       // exactly `result`
  normal,     // a finite normal number (thresholds whose value is the accuracy test's)
  subnormal,  // 0 < result < the smallest normal
  nan,        // any NaN (where the payload is not fixed)
};

constexpr unsigned LA = 1, HA = 2, EP = 4, ALL = LA | HA | EP;
constexpr unsigned AVX2 = 1, CMPT = 2, BOTH = AVX2 | CMPT;
constexpr unsigned UNIT = 1, STRIDED = 2, FORMS = UNIT | STRIDED;
// The strided kernel given only the case's argument, n = 1 to 9 elements
// with increments other than 1: every element's results and report, and the
// flags with inexact among them (no ordinary neighbour raises it here).
constexpr unsigned ALONE = 4;
constexpr uint32_t IE = 0x01, ZE = 0x04, OE = 0x08, UE = 0x10, PE = 0x20;
constexpr uint32_t kCheckedFlags = IE | ZE | OE | UE;

constexpr uint32_t FLUSH = XEL_DENORMAL_FLUSH;
constexpr uint32_t NOERR = XEL_ERRMODE_NOERR;

struct Case {
  const char *function;  // record name: "sLn"
  uint64_t arg;          // bit pattern
  Expect expect;
  uint64_t result;       // bit pattern, for Expect::bits
  int status;            // reported status, 0 for none
  uint32_t flags;        // IE ZE OE UE that the element raises
  uint32_t mode = 0;     // mode fields for the call (denormal field, error byte)
  unsigned slots = ALL;  // where one kernel fills all three slots, it runs in all three
  unsigned builds = BOTH;
  uint32_t unchecked = 0;  // flags the algorithm may raise on the way (underflow of r^2)
  unsigned forms = FORMS;  // the compatible build's unit-stride kernels may differ
  uint64_t ordinary = 0;   // pattern of the vector's other arguments (0: 1.375)
  const char *name = nullptr;  // the reported name (null: report_name's, support/strided_forms.h)
};

// Runs every case of the table that applies to this build.
void run_edge_cases(const Case *begin, const Case *end);
template <size_t N>
void run_edge_cases(const Case (&cases)[N]) {
  run_edge_cases(cases, cases + N);
}

// A case of a function of two arguments, x = {a, b} and y = {r}, of two
// results, x = {a} and y = {r1, r2}, or of an order or a scalar exponent
// passed by value (Jn, Powx), x = {a, nu} and y = {r} (the function list
// tells which); the other fields as in Case, Expect::normal and ::subnormal
// holding for every result.
struct PairCase {
  const char *function;
  uint64_t x[2];
  Expect expect;
  uint64_t y[2];
  int status;
  uint32_t flags;
  uint32_t mode = 0;
  unsigned slots = ALL;
  unsigned builds = BOTH;
  uint32_t unchecked = 0;
  unsigned forms = FORMS;
  uint64_t ordinary = 0;
  const char *name = nullptr;
};

void run_edge_cases(const PairCase *begin, const PairCase *end);
template <size_t N>
void run_edge_cases(const PairCase (&cases)[N]) {
  run_edge_cases(cases, cases + N);
}

}  // namespace cvn::test
