// Values of the single-precision trigonometric kernels that follow from the
// functions themselves: the symmetries (sine and tangent odd, cosine even,
// bit for bit), arguments that the exact reductions must treat alike (a
// period apart, or on either side of a threshold), and the points where a
// kernel promises the correctly rounded value (MPFR).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <vector>

#include "kernel_calls.h"

namespace cvn::test {
namespace {

float f32(uint32_t b) { return std::bit_cast<float>(b); }

float call(const char *name, int slot, float x) {
  float r;
  unit_kernel<float>(name, slot)(1, &x, &r);
  return r;
}

// The slots where the symmetry holds: the compatible build reduces the signed
// argument in Tanpi HA and Tand, and Cosd HA does in both builds.
struct Symmetry {
  const char *name;
  bool odd;
  unsigned avx2_slots, cmpt_slots;
};
const Symmetry kSymmetries[] = {
    {"sSin", true, 7, 7},    {"sCos", false, 7, 7},   {"sTan", true, 7, 7},
    {"sSinpi", true, 7, 7},  {"sCospi", false, 7, 7}, {"sTanpi", true, 7, 5},
    {"sSind", true, 7, 7},   {"sCosd", false, 5, 5},  {"sTand", true, 7, 0},
};

TEST(STrigValues, OddAndEvenBitForBit) {
  std::vector<float> args = {0.0f, 1e-30f, 0.5f, 1.0f, 65536.0f, 1e4f, 8256.0f, 16777306.0f,
                             0x1p38f, f32(0x7F7FFFFF)};
  for (uint32_t b = 0; b < 0x7F800000; b += 0x10001) args.push_back(f32(b));
  for (const Symmetry &s : kSymmetries) {
    const unsigned slots = CVN_XEL_AVX2 ? s.avx2_slots : s.cmpt_slots;
    for (int slot = 0; slot < 3; ++slot) {
      if (!(slots & (1u << slot))) continue;
      const int n = (int)args.size();
      std::vector<float> neg(n), pos(n), rneg(n);
      for (int i = 0; i < n; ++i) neg[i] = -args[i];
      unit_kernel<float>(s.name, slot)(n, args.data(), pos.data());
      unit_kernel<float>(s.name, slot)(n, neg.data(), rneg.data());
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(bits(rneg[i]), bits(pos[i]) ^ (s.odd ? 0x80000000u : 0u))
            << s.name << " " << kSlotNames[slot] << " at " << std::hexfloat << args[i];
    }
  }
}

// Pairs of arguments whose exact reductions meet: a whole number of periods
// apart (beyond the large-argument thresholds and folds, too).
TEST(STrigValues, ReducedArgumentsAlike) {
  const struct {
    const char *name;
    uint32_t x, y;  // f(x) = f(y) bit for bit
  } pairs[] = {
      {"sSind", 0x4B80002D, 0x43620000},  // 16777306 = 226 mod 360
      {"sCosd", 0x4B80002D, 0x43620000},
      {"sTand", 0x52800000, 0x40800000},  // 2^38 = 184 mod 360: tan 4
      {"sTand", 0x53800000, 0x41800000},  // 2^40 = 16 mod 360
      {"sTanpi", 0x49800001, 0x3E000000},  // 1048576.125 and 0.125
      {"sTanpi", 0x47800001, 0x3C000000},  // 65536.0078125 and 0.0078125
      {"sSinpi", 0x40100000, 0x3E800000},  // 2.25 and 0.25
      {"sCospi", 0x40100000, 0x3E800000},
      {"sSinpi", 0x4AFFFFFB, 0x40200000},  // 8388605.5 and 2.5 (mod 2: 1.5 and 0.5 differ)
  };
  for (const auto &p : pairs)
    for (int slot = 0; slot < 3; ++slot) {
      // 8388605.5 = 2.5 + 8388603, an odd shift: the values are opposite.
      const uint32_t flip = p.x == 0x4AFFFFFB ? 0x80000000u : 0u;
      EXPECT_EQ(bits(call(p.name, slot, f32(p.x))), bits(call(p.name, slot, f32(p.y))) ^ flip)
          << p.name << " " << kSlotNames[slot] << " 0x" << std::hex << p.x;
    }
}

int sinu360(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_sinu(r, x, 360, rnd); }
int cosu360(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t rnd) { return mpfr_cosu(r, x, 360, rnd); }

float nearest(MpfrUnary f, float x) {
  mpfr_t a, y;
  mpfr_inits2(200, a, y, (mpfr_ptr)0);
  mpfr_set_flt(a, x, MPFR_RNDN);
  f(y, a, MPFR_RNDN);
  const float r = mpfr_get_flt(y, MPFR_RNDN);
  mpfr_clears(a, y, (mpfr_ptr)0);
  return r;
}

// The rare-case routine of Sind and Cosd (every level) rounds the table's
// double pair once; Tan HA keeps the float nearest tan x next to a pole far
// from zero.
TEST(STrigValues, CorrectlyRoundedPoints) {
  const struct {
    const char *name;
    MpfrUnary f;
    uint32_t x;
    unsigned slots;
  } points[] = {
      {"sSind", sinu360, 0x4B80002E, 7},   // 16777308 = 228 mod 360
      {"sCosd", cosu360, 0x4B80002E, 7},
      {"sSind", sinu360, 0x5D800000, 7},   // 2^60 = 136 mod 360
      {"sCosd", cosu360, 0x5D800000, 7},
      {"sSind", sinu360, 0x71800000, 7},   // 2^100 = 16 mod 360
      {"sTan", mpfr_tan, 0x437CE5F1, CVN_XEL_AVX2 ? 2u : 0u},  // 4.2e-9 from 161 pi/2
  };
  for (const auto &p : points)
    for (int slot = 0; slot < 3; ++slot) {
      if (!(p.slots & (1u << slot))) continue;
      EXPECT_EQ(bits(call(p.name, slot, f32(p.x))), bits(nearest(p.f, f32(p.x))))
          << p.name << " " << kSlotNames[slot] << " 0x" << std::hex << p.x;
    }
}

}  // namespace
}  // namespace cvn::test
