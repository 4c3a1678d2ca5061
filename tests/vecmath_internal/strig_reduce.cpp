// The tables of the single-precision trigonometric kernels against their
// rules built with MPFR, and the large-argument reduction against the exact
// remainder of x modulo 2 pi, at the build's widest lanes and at one lane.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <random>
#include <cstring>
#include <vector>

#include "../vecmath/strig_oracle.h"
#include "vecmath/trig/sreduce.h"

namespace cvn::test {
namespace {

namespace lib = cvn::xel::strig;
using namespace cvn::simd;
using strig::bits32;
using strig::f32;
using strig::tables;

template <size_t N, typename T>
void expect_rows(const char *name, const uint32_t *lib_bits, const T (&want)[N], size_t width) {
  for (size_t i = 0; i < N; ++i)
    for (size_t c = 0; c < width; ++c)
      EXPECT_EQ(lib_bits[i * width + c], bits32(want[i][c])) << name << " row " << i << " column " << c;
}

TEST(STrigTables, EveryRowFollowsItsRule) {
  const strig::Tables &t = tables();
  for (int e = 0; e < 256; ++e)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(lib::sTrigTwoOverPiBits[3 * e + k], t.two_over_pi[e][k]) << "row " << e;
  expect_rows("sCosTable256", lib::sCosTable256, t.cos256, 4);
  // The sine's rows are the cosine table's, a quarter turn back.
  for (int j = 0; j < 256; ++j)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(lib::sCosTable256[4 * ((j + lib::kSinRows) % 256) + c], bits32(t.sin256[j][c]))
          << "sine row " << j;
  expect_rows("sTanTable128", lib::sTanTable128, t.tan128, 10);
  for (int half = 0; half < 2; ++half) {
    for (int q = 0; q < 32; ++q) {
      EXPECT_EQ(lib::sTanTable32[32 * half + q], bits32(t.tan32[half][q])) << "sTanTable32 " << q;
      EXPECT_EQ(lib::sTandTable32[32 * half + q], bits32(t.tand32[half][q])) << "sTandTable32 " << q;
    }
    for (int j = 0; j < 64; ++j)
      EXPECT_EQ(lib::sTanpiTable64[64 * half + j], bits32(t.tanpi64[half][j])) << "sTanpiTable64 " << j;
  }
  for (int d = 0; d < 90; ++d)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(lib::sDegSinCosTable90[4 * d + c], std::bit_cast<uint64_t>(t.deg90[d][c]))
          << "sDegSinCosTable90 row " << d;
}

// x - 2 pi j/256 - (R_hi + R_lo) in turns, modulo 1, from MPFR at a precision
// that holds every bit of FLT_MAX / (2 pi).
double reduction_error(float x, uint32_t j, float hi, float lo) {
  mpfr_t v, two_pi, w;
  mpfr_inits2(600, v, two_pi, w, (mpfr_ptr)0);
  mpfr_const_pi(two_pi, MPFR_RNDN);
  mpfr_mul_2si(two_pi, two_pi, 1, MPFR_RNDN);
  mpfr_set_flt(v, x, MPFR_RNDN);
  mpfr_set_flt(w, hi, MPFR_RNDN);
  mpfr_sub(v, v, w, MPFR_RNDN);
  mpfr_set_flt(w, lo, MPFR_RNDN);
  mpfr_sub(v, v, w, MPFR_RNDN);
  mpfr_div(v, v, two_pi, MPFR_RNDN);
  mpfr_sub_d(v, v, j / 256.0, MPFR_RNDN);
  mpfr_round(w, v);
  mpfr_sub(v, v, w, MPFR_RNDN);
  const double d = std::fabs(mpfr_get_d(v, MPFR_RNDN));
  mpfr_clears(v, two_pi, w, (mpfr_ptr)0);
  return d;
}

using Wide = lanes_of<float>::wide;

// The reduction of one lane and of the same value in every lane of a vector.
lib::Reduced<f32x1> reduce_both(float x) {
  const lib::Reduced<f32x1> one = lib::sTrigReduceLarge(f32x1(x));
  const lib::Reduced<Wide> wide = lib::sTrigReduceLarge(Wide(x));
  alignas(32) float hi[Wide::lanes], lo[Wide::lanes];
  alignas(32) int32_t j[Wide::lanes];
  wide.hi.store(hi);
  wide.lo.store(lo);
  std::memcpy(j, &wide.j, sizeof j);
  for (int l = 0; l < Wide::lanes; ++l) {
    EXPECT_EQ(j[l], one.j.v) << x;
    EXPECT_EQ(bits32(hi[l]), bits32(one.hi.v)) << x;
    EXPECT_EQ(bits32(lo[l]), bits32(one.lo.v)) << x;
  }
  return one;
}

TEST(STrigReduce, KnownIndices) {
  const struct {
    uint32_t x;
    int j;
  } known[] = {{0x7F7FFFFF, 234}, {0x461C4001, 141}, {0x47800000, 97}, {0xC7800000, 159}};
  for (auto k : known) EXPECT_EQ(reduce_both(f32(k.x)).j.v, k.j) << std::hex << k.x;
}

// Every exponent, both signs: x = 2 pi (m + j/256) + R_hi + R_lo to within
// 2^-52 of a turn (64 bits of x/(2 pi), short by at most 3 units in the last
// place, and the float-pair product by 2 pi), |R| at most about pi/256.  The
// compatible build forms the product by 2 pi without fused operations: its
// middle sum M (2 pi r_hi less the exact head product, about 2^-12 of R)
// rounds at 2^-24 of itself, 2^-44 of a turn at most.
TEST(STrigReduce, RemainderModuloTwoPi) {
  const double bound = CVN_XEL_AVX2 ? 0x1p-52 : 0x1p-44;
  std::mt19937 rng(5);
  for (uint32_t e = 0; e < 255; ++e) {
    for (int i = 0; i < 40; ++i) {
      const uint32_t b = (e << 23) | (rng() & 0x7FFFFF) | (i % 2 ? 0x80000000 : 0);
      const float x = f32(b);
      const lib::Reduced<f32x1> r = reduce_both(x);
      const double R = (double)r.hi.v + r.lo.v;
      ASSERT_LE(reduction_error(x, (uint32_t)r.j.v, r.hi.v, r.lo.v), bound) << std::hexfloat << x;
      ASSERT_LE(std::fabs(R), 3.1416 / 256 * 1.001) << std::hexfloat << x;
      if (std::fabs(x) <= 0x1p-20f) {
        EXPECT_TRUE(r.j.v == 0 && r.hi.v == x && r.lo.v == 0) << x;
      }
    }
  }
}

}  // namespace
}  // namespace cvn::test
