// The double sine-cosine kernels read the tables of the double trigonometric
// kernels: the 512-row table of j pi/256, the 64-row table of j pi/32 (its
// columns in the order Clo, Shi, Slo, Chi), the 192-bit rows of 1/(2 pi)
// and the 25-bit pieces of 4/pi.  Here the rows that the sine-cosine
// algorithms are written for, value by value.  (Zeros compare equal
// whatever their signs: a zero column adds nothing to a result.)
#include <gtest/gtest.h>

#include <cstdint>

#include "vecmath/trig/dtables.h"

namespace cvn::test {
namespace {

namespace trig = cvn::xel::trig;

struct Row {
  int j;
  double v[4];
};

void expect_rows(const uint64_t *table, int columns, std::initializer_list<Row> rows,
                 const char *what) {
  const double *t = trig::doubles(table);
  for (const Row &r : rows)
    for (int k = 0; k < columns; ++k)
      EXPECT_EQ(t[columns * r.j + k], r.v[k]) << what << " row " << r.j << " column " << k;
}

TEST(DSinCosTables, RowsOfTheSineCosineTables) {
  // (Clo, Chi, Shi, Slo) of j pi/256.
  expect_rows(trig::cvn_xel_kernel_dSin_table, 4,
              {{0, {0, 1, 0, 0}},
               {1, {-7.5298160855459076e-05, 1, 0.012271538285719925, 6.9197902710578928e-19}},
               {63, {0.21573082528381865, 0.5, 0.6983762494089728, 4.8988279544628018e-17}},
               {64, {0.20710678118654752, 0.5, 0.70710678118654757, -4.8336464530658683e-17}},
               {127, {-0.0033534617142800737, 0.015625, 0.9999247018391445, 3.793108167266833e-17}},
               {128, {0, 0, 1, 0}},
               {200, {0.22698954663726303, -1, 0.63439328416364549, 1.042090159346246e-17}},
               {256, {0, -1, 0, 0}},
               {511, {-7.5298160855459076e-05, 1, -0.012271538285719925, -6.9197902710578928e-19}}},
              "pi/256");
  // (Clo, Shi, Slo, Chi) of j pi/32.
  expect_rows(trig::cvn_xel_kernel_dSin_EP_table, 4,
              {{0, {0, 0, 0, 1}},
               {1, {-0.0048152733278031138, 0.098017140329560604, -1.6345824060817233e-18, 1}},
               {8, {0.20710678118654752, 0.70710678118654757, -4.8336467839381133e-17, 0.5}},
               {15, {-0.026982859670439396, 0.99518472667219693, -4.2486914553924588e-17, 0.125}},
               {16, {0, 1, 0, 0}},
               {32, {0, 0, 0, -1}},
               {63, {-0.0048152733278031138, -0.098017140329560604, 1.6345824060817233e-18, 1}}},
              "pi/32");
}

TEST(DSinCosTables, BitsOfTheReciprocalOfTwoPiAndOfFourOverPi) {
  const uint64_t *w = trig::cvn_xel_kernel_dTrigInv2PiTable;
  for (int e = 0; e <= 885; ++e)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(w[3 * e + k], 0u) << "row " << e;
  const uint64_t r1023[3] = {0x000000000000028B, 0xE60DB9391054A7F0, 0x9D5F47D4D377036D};
  const uint64_t r1039[3] = {0x00000000028BE60D, 0xB9391054A7F09D5F, 0x47D4D377036D8A56};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(w[3 * 1023 + k], r1023[k]);
    EXPECT_EQ(w[3 * 1039 + k], r1039[k]);
  }
  const uint64_t *q = trig::cvn_xel_kernel_dTrig4OverPiPieces;
  const std::pair<int, uint64_t> pieces[] = {{0, 0},
                                             {1, 0x4C745F3060000000},
                                             {2, 0x4AEB939100000000},
                                             {9, 0x3FE458EAE0000000},
                                             {49, 0x016AEAFC20000000},
                                             {50, 0},
                                             {51, 0}};
  for (auto [j, bits] : pieces) EXPECT_EQ(q[j], bits) << "piece " << j;
}

}  // namespace
}  // namespace cvn::test
