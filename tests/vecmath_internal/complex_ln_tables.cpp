// The double-precision complex logarithm's EP rows against their rule:
// ln(1 + j/256) rounded to the nearest double by MPFR, and 1/(1 + j/256) =
// 256/(256 + j) by the correctly rounded division.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cstdint>

#include "vecmath/complex_ln/tables.h"

namespace cvn::test {
namespace {

TEST(ComplexLnTables, EpRowsFollowTheirRule) {
  mpfr_t c, v;
  mpfr_init2(c, 64);
  mpfr_init2(v, 53);
  for (int j = 0; j <= 256; ++j) {
    mpfr_set_ui(c, 256 + j, MPFR_RNDN);
    mpfr_div_ui(c, c, 256, MPFR_RNDN);  // exact
    mpfr_log(v, c, MPFR_RNDN);          // rounded once to 53 bits
    const double ln = mpfr_get_d(v, MPFR_RNDN);
    const uint64_t *row = xel::complex_ln::ep_log_bits + 2 * j;
    EXPECT_EQ(row[0], std::bit_cast<uint64_t>(ln)) << "row " << j;
    EXPECT_EQ(row[1], std::bit_cast<uint64_t>(256.0 / (256 + j))) << "row " << j;
  }
  mpfr_clear(c);
  mpfr_clear(v);
}

}  // namespace
}  // namespace cvn::test
