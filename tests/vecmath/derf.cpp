// The double-precision Erf kernels: scalar models of every slot (models.h)
// with tables built here from MPFR by their rules, the models at the grid's
// edges, edge values and flags, and the calls of a function that never
// reports (counts, increments, in place).
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "kernel_calls.h"
#include "model_helpers.h"
#include "models.h"
#include "edge_cases.h"

namespace cvn::test {
namespace {

using namespace model;

// Rows j = 0..767 for y0 = j/128.  LA, EP: A = RN(erf(y0)), B =
// RN((2/sqrt(pi)) e^(-y0^2)).  HA: h = erf(y0) rounded toward zero, k = L
// 2^23 + the upper 23 bits of h 2^-1016's pattern with L = floor((erf(y0) -
// h)/h 2^61), Bh = RN(2^32 e^(-y0^2)); rows 0-3 are h = 0, k = 0, Bh = 2^32.
struct ErfRows {
  std::vector<double> A, B, h, Bh;
  std::vector<uint64_t> k;
  ErfRows() : A(768), B(768), h(768), Bh(768), k(768) {
    mpfr_t y0, v, e, c;
    mpfr_inits2(300, y0, v, e, c, (mpfr_ptr)nullptr);
    mpfr_const_pi(c, MPFR_RNDN);
    mpfr_rec_sqrt(c, c, MPFR_RNDN);
    mpfr_mul_2ui(c, c, 1, MPFR_RNDN);  // 2/sqrt(pi)
    for (int j = 0; j < 768; ++j) {
      mpfr_set_si(y0, j, MPFR_RNDN);
      mpfr_div_2ui(y0, y0, 7, MPFR_RNDN);
      mpfr_erf(v, y0, MPFR_RNDN);
      mpfr_sqr(e, y0, MPFR_RNDN);
      mpfr_neg(e, e, MPFR_RNDN);
      mpfr_exp(e, e, MPFR_RNDN);  // e^(-y0^2)
      A[j] = mpfr_get_d(v, MPFR_RNDN);
      Bh[j] = j < 4 ? 0x1p32 : std::ldexp(mpfr_get_d(e, MPFR_RNDN), 32);
      mpfr_mul(e, e, c, MPFR_RNDN);
      B[j] = mpfr_get_d(e, MPFR_RNDN);
      if (j < 4) continue;
      h[j] = mpfr_get_d(v, MPFR_RNDZ);
      mpfr_sub_d(v, v, h[j], MPFR_RNDN);
      mpfr_div_d(v, v, h[j], MPFR_RNDN);
      mpfr_mul_2ui(v, v, 61, MPFR_RNDN);
      const uint64_t L = mpfr_get_ui(v, MPFR_RNDD);
      k[j] = L << 23 | bits(std::ldexp(h[j], -1016)) >> 32;
    }
    mpfr_clears(y0, v, e, c, (mpfr_ptr)nullptr);
  }
};

// Coefficients by pattern, highest degree first (horner()).
const uint64_t kEpP[] = {0x3FE55557BBBBDCA6, 0xBFF0000180001429};  // c2, c1
const uint64_t kEpQ[] = {0x3FE0000400005666, 0xBFD5555C88892F64};  // c4, c3
const uint64_t kLaA[] = {0xBFA6C16DB05BDEA5, 0x3FC1111235A363B1, 0xBFD55555555547F6,
                         0x3FE5555555554B0C};                      // a4 .. a1
const uint64_t kLaB[] = {0x3FCC71CA1C71EB57, 0xBFD9999C2BE2DDA8, 0x3FDFFFFFFFFFD4CD};  // b3 .. b1
const uint64_t kLaB0 = 0xBFD5555555555555;
const uint64_t kLaE[] = {0xBFC5555800001B4F, 0x3FB9999E2BE2F122};  // e1, e0
const uint64_t kHaP[] = {0xBFA9AD4AC8DE7654, 0x3FC341F806247CEC, 0xBFD812746B036AD0,
                         0x3FE812746B036E4C, 0xBFF20DD750429B6D, 0x3FC06EBA8214DB69};
const uint64_t kHaQ[] = {0x3FD00C4F4DF93FE6, 0xBFDCE2F500D00E98, 0x3FE20DD75042830E,
                         0xBFD812746B0379E7};
const uint64_t kHaS[] = {0x3FC4A21DA72D2522, 0xBFC81277CD9C0EDF, 0x3FBCE2F21A042BE2};
const uint64_t kHaT[] = {0x3F7565BCD0E6A53F, 0xBF9B82CE31288B51};

// erf(x) as slot `slot` computes it on a finite x; the compatible build's one
// kernel is HA without fused operations.  Each accuracy works on |x| and
// gives -erf(|x|) for a negative x.
double derf_model(double x, int slot, bool compat) {
  static const ErfRows T;
  const double y = std::min(std::fabs(x), 5.9921875);
  const int j = (int)std::nearbyint(y * 128);  // ties to even
  const bool ha = compat || slot == XEL_SLOT_HA;
  const double y0 = ha && y < 0.02734375 ? 0 : j / 128.0;
  const double d = y - y0, u = y0 * d, d2 = y > 0x1p-256 ? d * d : 0;
  double r;
  if (ha) {
    // 2^32 (erf(y) - h) = lo + dB + dB R
    const double lo = mad(1 + std::ldexp((double)T.k[j], -52), T.h[j], -T.h[j], compat);
    double R = mad(horner(d2, kHaT, compat), d2, horner(u, kHaS, compat), compat);
    R = mad(R, d2, horner(u, kHaQ, compat), compat);
    R = mad(R, d2, horner(u, kHaP, compat), compat);
    const double dB = d * T.Bh[j];
    r = mad(dB + mad(R, dB, lo, compat), 0x1p-32, T.h[j], compat);
  } else {
    double G;
    if (slot == XEL_SLOT_EP) {
      G = std::fma(horner(u, kEpQ, false), d2, u * horner(u, kEpP, false));
    } else {
      const double H = std::fma(u * u, horner(u, kLaA, false), -u);
      const double E = std::fma(d2, horner(u, kLaE, false), f64(kLaB0));
      G = std::fma(d2, std::fma(u, horner(u, kLaB, false), E), H);
    }
    const double dB = d * T.B[j];
    r = T.A[j] + std::fma(G, dB, dB);
  }
  return std::signbit(x) ? -r : r;
}

const Model kModels[] = {
    {"dErf", true, 0x1p-1074, 6.5, derf_model},
    {"dErf", true, -6.5, -0x1p-1074, derf_model},
    {"dErf", true, 0.0078125, 5.9921875, derf_model},  // the rows
    {"dErf", true, -0.03, -0.025, derf_model},         // around HA's first row
};

TEST(ErfDouble, Models) { run_models(kModels); }

// Where the reduction turns: grid points (d = 0), ties between two rows
// (the even row), HA's first row 7/256 and the double below it, the
// threshold of d^2, the last rows and the clamp.
TEST(ErfDouble, ModelsAtTheGridsEdges) {
  std::vector<double> args;
  for (int j : {1, 2, 3, 4, 5, 6, 127, 128, 129, 500, 757, 758, 766, 767}) {
    args.push_back(j / 128.0);
    args.push_back((j + 0.5) / 128);
    args.push_back(std::nextafter((j + 0.5) / 128, 0.0));
    args.push_back(std::nextafter((j + 0.5) / 128, 1.0));
  }
  for (double x : {0.02734375, 0x1p-256, 0x1p-700, 0x1.fffffffffffffp-1023, 5.9921875})
    for (double t : {x, std::nextafter(x, 0.0), std::nextafter(x, 7.0)}) args.push_back(t);
  const size_t n = args.size();
  for (size_t i = 0; i < n; ++i) args.push_back(-args[i]);
  const UnaryFunction f{"dErf", Elem::f64, nullptr, {}, {}};
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true}) {
      const std::vector<double> got = call_unary(f, slot, strided, args);
      for (size_t i = 0; i < args.size(); ++i)
        EXPECT_EQ(bits(got[i]), bits(derf_model(args[i], slot, !CVN_XEL_AVX2)))
            << kSlotNames[slot] << (strided ? " strided " : " ") << std::hexfloat << args[i];
    }
}

TEST(ErfDouble, EdgeValuesAndFlags) {
  // clang-format off
  const Case cases[] = {
    {"dErf", 0x0000000000000000, Expect::bits, 0x0000000000000000, 0, 0},
    {"dErf", 0x8000000000000000, Expect::bits, 0x8000000000000000, 0, 0},
    {"dErf", 0x7FF0000000000000, Expect::bits, 0x3FF0000000000000, 0, 0},
    {"dErf", 0xFFF0000000000000, Expect::bits, 0xBFF0000000000000, 0, 0},
    {"dErf", 0x4017F80000000000, Expect::bits, 0x3FF0000000000000, 0, 0},  // 767/128
    {"dErf", 0xC017F80000000000, Expect::bits, 0xBFF0000000000000, 0, 0},
    {"dErf", 0x4017F7FFFFFFFFFF, Expect::normal, 0, 0, 0},
    {"dErf", 0x7FEFFFFFFFFFFFFF, Expect::bits, 0x3FF0000000000000, 0, 0},
    {"dErf", 0xC018000000000000, Expect::bits, 0xBFF0000000000000, 0, 0},  // -6
    // A NaN keeps its payload and sign, quietened; the minimum of the
    // clamp raises invalid for quiet NaNs too.
    {"dErf", 0x7FF8000000012345, Expect::bits, 0x7FF8000000012345, 0, IE},
    {"dErf", 0xFFF8000000012345, Expect::bits, 0xFFF8000000012345, 0, IE},
    {"dErf", 0x7FF0000000012345, Expect::bits, 0x7FF8000000012345, 0, IE},
    {"dErf", 0xFFF0000000012345, Expect::bits, 0xFFF8000000012345, 0, IE},
    {"dErf", 0x3FF0000000000000, Expect::bits, 0x3FEAF767A741088B, 0, 0},  // RN(erf(1))
    {"dErf", 0xBFF0000000000000, Expect::bits, 0xBFEAF767A741088B, 0, 0},
    {"dErf", 0x2FF0000000000000, Expect::bits, 0x2FF20DD750429B6D, 0, 0},  // 2^-256 (2/sqrt(pi))
    {"dErf", 0xAFF0000000000000, Expect::bits, 0xAFF20DD750429B6D, 0, 0},
    {"dErf", 0x0000000000000001, Expect::bits, 0x0000000000000001, 0, UE},
    {"dErf", 0x8000000000000001, Expect::bits, 0x8000000000000001, 0, UE},
    {"dErf", 0x0008000000000000, Expect::subnormal, 0, 0, UE},
    {"dErf", 0x0000000000000001, Expect::bits, 0x0000000000000000, 0, 0, FLUSH},
    {"dErf", 0x8000000000000001, Expect::bits, 0x8000000000000000, 0, 0, FLUSH},
    {"dErf", 0x000FFFFFFFFFFFFF, Expect::bits, 0x0000000000000000, 0, 0, FLUSH},
  };
  // clang-format on
  run_edge_cases(cases);
}

std::vector<double> ordinary_arguments(int n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-6.5, 6.5);
  std::vector<double> v(n);
  for (double &x : v) x = u(rng);
  return v;
}

// Every count gives the results of the elements computed alone and touches
// nothing past the last one, in place too; increments 0 and negative read
// and write the elements they name, r[0] keeps the last of increment 0, and
// increments 1 and 1 give the unit-stride results.
TEST(ErfDouble, CountsIncrementsAndInPlace) {
  constexpr int kMax = 40;
  const std::vector<double> args = ordinary_arguments(kMax, 5);
  for (int slot = 0; slot < 3; ++slot) {
    const auto unit = unit_kernel<double>("dErf", slot);
    const auto strided = strided_kernel<double>("dErf", slot);
    std::vector<double> single(kMax);
    for (int i = 0; i < kMax; ++i) unit(1, &args[i], &single[i]);
    for (int n = 1; n <= kMax; ++n) {
      Guarded<double> a(n), r(n);
      std::copy(args.begin(), args.begin() + n, a.data());
      unit(n, a.data(), r.data());
      unit(n, a.data(), a.data());
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(bits(r[i]), bits(single[i])) << kSlotNames[slot] << " n " << n;
        ASSERT_EQ(bits(a[i]), bits(single[i])) << kSlotNames[slot] << " in place, n " << n;
      }
      Guarded<double> s((size_t)(n - 1) * 3 + 1);
      for (int i = 0; i < n; ++i) s[(size_t)i * 3] = args[i];
      strided(n, s.data(), 3, s.data(), 3);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(bits(s[(size_t)i * 3]), bits(single[i])) << kSlotNames[slot] << " strided n " << n;
    }
    std::vector<double> r(kMax), back((size_t)kMax * 2);
    strided(kMax, args.data(), 0, r.data(), 1);
    for (int i = 0; i < kMax; ++i) EXPECT_EQ(bits(r[i]), bits(single[0])) << kSlotNames[slot];
    double last = 0;
    strided(kMax, args.data(), 1, &last, 0);
    EXPECT_EQ(bits(last), bits(single[kMax - 1])) << kSlotNames[slot] << ": increment 0";
    strided(kMax, args.data() + kMax - 1, -1, back.data() + (kMax - 1) * 2, -2);
    for (int i = 0; i < kMax; ++i)
      EXPECT_EQ(bits(back[(size_t)i * 2]), bits(single[i])) << kSlotNames[slot] << " negative";
    strided(kMax, args.data(), 1, r.data(), 1);  // handed to the unit-stride kernel
    for (int i = 0; i < kMax; ++i) EXPECT_EQ(bits(r[i]), bits(single[i])) << kSlotNames[slot];
  }
}

}  // namespace
}  // namespace cvn::test
