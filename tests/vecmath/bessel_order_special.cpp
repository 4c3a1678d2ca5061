// Special values and the sign rules of Jn and Yn, both precisions, every
// slot, stride form and build (the table harness of edge_cases.h, the order
// as the second field), the values the method quotes against MPFR, the
// truncation of the order, the zones of huge orders, and the references of
// the large orders against MPFR's own.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>

#include "edge_cases.h"
#include "kernel_calls.h"
#include "support/special_reference.h"

namespace cvn::test {
namespace {

// Orders as float and double bits.
constexpr uint64_t F2 = 0x40000000, F3 = 0x40400000, FM3 = 0xC0400000, F33 = 0x42040000,
                   F41 = 0x42240000, F24 = 0x41C00000, FM25 = 0xC1C80000;
constexpr uint64_t D2 = 0x4000000000000000, D3 = 0x4008000000000000, DM3 = 0xC008000000000000,
                   D129 = 0x4060200000000000, D200 = 0x4069000000000000, DM200 = 0xC069000000000000,
                   DM201 = 0xC069200000000000, D1 = 0x3FF0000000000000, DM1 = 0xBFF0000000000000,
                   D171 = 0x4065600000000000;

// clang-format off
const PairCase kCases[] = {
  // Zeros: the sign by the rule J_-n(x) = J_n(-x) = (-1)^n J_n(x).
  {"sJn", {0x80000000, F3}, Expect::bits, {0x80000000}, 0, 0},
  {"sJn", {0x00000000, FM3}, Expect::bits, {0x80000000}, 0, 0},
  {"sJn", {0x80000000, FM3}, Expect::bits, {0x00000000}, 0, 0},
  {"sJn", {0x80000000, F2}, Expect::bits, {0x00000000}, 0, 0},
  {"dJn", {0x8000000000000000, D3}, Expect::bits, {0x8000000000000000}, 0, 0},
  {"dJn", {0x0000000000000000, DM3}, Expect::bits, {0x8000000000000000}, 0, 0},
  {"dJn", {0x8000000000000000, DM3}, Expect::bits, {0x0000000000000000}, 0, 0},
  {"dJn", {0x8000000000000000, D2}, Expect::bits, {0x0000000000000000}, 0, 0},
  // Infinities the same way; NaNs unchanged, even signalling ones.
  {"sJn", {0xFF800000, F3}, Expect::bits, {0x80000000}, 0, 0},
  {"dJn", {0xFFF0000000000000, DM3}, Expect::bits, {0x0000000000000000}, 0, 0},
  {"sJn", {0x7F812345, F3}, Expect::bits, {0x7F812345}, 0, 0},
  {"dJn", {0x7FF0000000012345, D3}, Expect::bits, {0x7FF0000000012345}, 0, 0},
  // Below the zero bound: signed in single precision, +0 in double.
  {"sJn", {0xBDCCCCCD, F41}, Expect::bits, {0x80000000}, 0, 0, 0, ALL, BOTH, 0, FORMS, 0x42C80000},
  {"dJn", {0xBFB999999999999A, D129}, Expect::bits, {0x0000000000000000}, 0, 0, 0, ALL, BOTH, 0, FORMS,
   0x4059000000000000},
  // J_33(0.1): zero through the J0 test of the backward recurrence.
  {"sJn", {0x3DCCCCCD, F33}, Expect::bits, {0x00000000}, 0, 0, 0, ALL, BOTH, 0, FORMS, 0x42C80000},
  // J_171(1.4006), about 2^-1114.7: above the zero bound, the series of an
  // order past 170 scaled once at the end, to +0.
  {"dJn", {0x3FF669081E29413B, D171}, Expect::bits, {0x0000000000000000}, 0, UE},

  // Y_n(+-0) = -Inf for every order, -Inf's divide-by-zero flag.
  {"sYn", {0x00000000, 0}, Expect::bits, {0xFF800000}, 0, ZE},
  {"sYn", {0x80000000, FM3}, Expect::bits, {0xFF800000}, 0, ZE},
  {"dYn", {0x0000000000000000, 0}, Expect::bits, {0xFFF0000000000000}, 0, ZE},
  {"dYn", {0x8000000000000000, DM3}, Expect::bits, {0xFFF0000000000000}, 0, ZE},
  // Negative arguments and -Inf: +0; +Inf: a zero by the order's sign rule.
  {"sYn", {0xBF800000, F3}, Expect::bits, {0x00000000}, 0, 0},
  {"dYn", {0xFFF0000000000000, DM3}, Expect::bits, {0x0000000000000000}, 0, 0},
  {"sYn", {0x7F800000, F3}, Expect::bits, {0x00000000}, 0, 0},
  {"sYn", {0x7F800000, FM3}, Expect::bits, {0x80000000}, 0, 0},
  {"dYn", {0x7FF0000000000000, DM3}, Expect::bits, {0x8000000000000000}, 0, 0},
  {"dYn", {0x7FF8000000012345, D3}, Expect::bits, {0x7FF8000000012345}, 0, 0},
  // Below the overflow bound: -Inf (+Inf for negative odd orders), raising
  // the overflow flag, never reported.
  {"sYn", {0x3E99999A, F24}, Expect::bits, {0xFF800000}, 0, OE, 0, ALL, BOTH, 0, FORMS, 0x41A00000},
  {"sYn", {0x3E99999A, FM25}, Expect::bits, {0x7F800000}, 0, OE, 0, ALL, BOTH, 0, FORMS, 0x41A00000},
  {"dYn", {0x3FF0000000000000, D200}, Expect::bits, {0xFFF0000000000000}, 0, OE, 0, ALL, BOTH, 0, FORMS,
   0x4069000000000000},
  {"dYn", {0x3FF0000000000000, DM200}, Expect::bits, {0xFFF0000000000000}, 0, OE, 0, ALL, BOTH, 0, FORMS,
   0x4069000000000000},
  {"dYn", {0x3FF0000000000000, DM201}, Expect::bits, {0x7FF0000000000000}, 0, OE, 0, ALL, BOTH, 0, FORMS,
   0x4069000000000000},
  // Order 1 at the smallest subnormal: -Inf (+Inf for order -1).
  {"dYn", {0x0000000000000001, D1}, Expect::bits, {0xFFF0000000000000}, 0, OE},
  {"dYn", {0x0000000000000001, DM1}, Expect::bits, {0x7FF0000000000000}, 0, OE},
};
// clang-format on

TEST(BesselOrderEdgeValues, EverySlotFormAndBuild) { run_edge_cases(kCases); }

template <typename T>
T call(const char *name, int slot, T x, T nu) {
  T r;
  reinterpret_cast<void (*)(int, const T *, T, T *)>(record(name, false)->ttab[slot])(1, &x, nu, &r);
  return r;
}

// The order is truncated toward zero: 2.9 is 2, -0.5 is 0, -1.5 is -1; and
// Y_-2 = Y_2, Y_-3 = -Y_3 bit for bit, infinite results included.
TEST(BesselOrderEdgeValues, OrdersTruncatedAndSignRules) {
  for (double x : {0.3, 1.375, 7.5, 150.0, 3000.0}) {
    for (int slot = 0; slot < 3; ++slot) {
      EXPECT_EQ(bits(call<float>("sJn", slot, (float)x, 2.9f)), bits(call<float>("sJn", slot, (float)x, 2.0f)));
      EXPECT_EQ(bits(call<float>("sJn", slot, (float)x, -0.5f)), bits(call<float>("sJn", slot, (float)x, 0.0f)));
      EXPECT_EQ(bits(call<double>("dJn", slot, x, -1.5)), bits(call<double>("dJn", slot, x, -1.0)));
      EXPECT_EQ(bits(call<double>("dYn", slot, x, -2.0)), bits(call<double>("dYn", slot, x, 2.0)));
      EXPECT_EQ(bits(call<double>("dYn", slot, x, -3.0)), bits(-call<double>("dYn", slot, x, 3.0)));
      EXPECT_EQ(bits(call<float>("sYn", slot, (float)x, -2.0f)), bits(call<float>("sYn", slot, (float)x, 2.0f)));
      EXPECT_EQ(bits(call<float>("sYn", slot, (float)x, -3.0f)), bits(-call<float>("sYn", slot, (float)x, 3.0f)));
    }
  }
}

// The values the method quotes, against MPFR (single precision within an
// ulp; double precision within the accuracy data's bounds for its zones).
struct Quoted {
  const char *function;
  long order;
  double x;
  double bound;  // ulp
};

TEST(BesselOrderEdgeValues, QuotedValuesAgainstMpfr) {
  const Quoted quoted[] = {
      {"sJn", 40, 10, 1},      {"sJn", 33, 20, 1},      {"sJn", 150, 100, 2},   {"sJn", 32, 19.2, 1},
      {"dJn", 40, 10, 8},      {"dJn", 33, 20, 16},     {"dJn", 150, 100, 300}, {"dJn", 300, 200, 400},
      {"dJn", 200, 40, 16},    {"dJn", 200, 20, 16},    {"sYn", 2, 0.5, 1},     {"sYn", 5, 0.6, 1},
      {"sYn", 10, 3, 1},       {"sYn", 80, 6000, 2},    {"dYn", 2, 0.5, 1},     {"dYn", 10, 3, 8},
  };
  mpfr_t v, y;
  mpfr_inits2(128, v, y, (mpfr_ptr)0);
  for (const Quoted &q : quoted) {
    const bool single = q.function[0] == 's';
    const bool yn = q.function[1] == 'Y';
    const double x = single ? (double)(float)q.x : q.x;
    mpfr_set_d(v, x, MPFR_RNDN);
    (yn ? mpfr_yn : mpfr_jn)(y, q.order, v, MPFR_RNDN);
    for (int slot = 0; slot < 3; ++slot) {
      const double got = single ? (double)call<float>(q.function, slot, (float)x, (float)q.order)
                                : call<double>(q.function, slot, x, (double)q.order);
      EXPECT_LE(ulp_error(got, y, single ? Elem::f32 : Elem::f64), q.bound)
          << q.function << " order " << q.order << " at " << x << " gives " << got;
    }
  }
  mpfr_clears(v, y, (mpfr_ptr)0);
}

// Huge orders whose zone bounds 20m + 1000 (sJn) and 5m + 5000 (sYn) do not
// fit 32 bits: an argument just above m belongs to the forward recurrence,
// not to the asymptotic expansion, which diverges there (its first terms
// alone are about 1e15).  MPFR does not evaluate these orders in reasonable
// time; the recurrence's result is a Bessel value of the order's turning
// point, below 1 in magnitude (the expansion's is of order 1e11).
TEST(BesselOrderEdgeValues, HugeOrdersJustAboveTheOrderTakeTheRecurrence) {
  const float jn_order = 214748320.0f, yn_order = 858992448.0f;
  const float jn_x = std::nextafter(jn_order, INFINITY), yn_x = std::nextafter(yn_order, INFINITY);
  const float j = call<float>("sJn", 1, jn_x, jn_order), y = call<float>("sYn", 1, yn_x, yn_order);
  EXPECT_TRUE(std::isfinite(j) && std::fabs(j) < 0.01f) << j;
  EXPECT_TRUE(std::isfinite(y) && std::fabs(y) < 0.01f) << y;
}

// The accuracy data measure Jn and Yn of orders up to 3000 against
// bessel_jn and bessel_yn (the forward recurrence from MPFR's orders 0 and
// 1), since mpfr_jn and mpfr_yn take seconds an argument there: where
// MPFR's own finish in milliseconds (below and near the order, and beyond
// the order's square, where MPFR takes its asymptotic expansion), the two
// agree to far beyond double precision.
TEST(BesselOrderEdgeValues, RecurrenceReferencesAgreeWithMpfr) {
  struct Point {
    bool yn;
    long order;
    double x;
  };
  const Point points[] = {
      {false, 2, 1040.5},  {false, 40, 1234.5},  {false, 300, 700}, {false, 1000, 2000},
      {false, 3000, 1e7},  {true, 2, 0.5},       {true, 80, 6000},  {true, 200, 150},
      {true, 300, 100},    {true, 300, 299},     {true, 3000, 1e7},
  };
  mpfr_t x, ours, theirs, diff;
  mpfr_inits2(128, x, ours, theirs, diff, (mpfr_ptr)0);
  for (const Point &p : points) {
    mpfr_set_d(x, p.x, MPFR_RNDN);
    (p.yn ? bessel_yn : bessel_jn)(ours, p.order, x, MPFR_RNDN);
    (p.yn ? mpfr_yn : mpfr_jn)(theirs, p.order, x, MPFR_RNDN);
    mpfr_sub(diff, ours, theirs, MPFR_RNDN);
    mpfr_div(diff, diff, theirs, MPFR_RNDN);
    EXPECT_LT(std::fabs(mpfr_get_d(diff, MPFR_RNDN)), 0x1p-110)
        << (p.yn ? "Y_" : "J_") << p.order << "(" << p.x << "): " << mpfr_get_d(ours, MPFR_RNDN)
        << " against " << mpfr_get_d(theirs, MPFR_RNDN);
  }
  mpfr_clears(x, ours, theirs, diff, (mpfr_ptr)0);
}

}  // namespace
}  // namespace cvn::test
