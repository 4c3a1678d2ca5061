// The double-precision trigonometric kernels as their callers use them:
// vectors that mix ordinary, huge, tiny and special arguments give every
// element the bits it gets alone, at every count, through both stride forms
// and in place; the symmetries hold bit for bit; huge degree arguments give
// the bits of their equivalents below 360.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

#include "kernel_calls.h"

namespace cvn::test {
namespace {

struct Function {
  const char *name;
  int parity;      // +1 even, -1 odd
  double period;   // of the exact reduction; 0 for the radian functions
};
const Function kFunctions[] = {
    {"dSin", -1, 0},     {"dCos", 1, 0},      {"dTan", -1, 0},
    {"dSinpi", -1, 2},   {"dCospi", 1, 2},    {"dTanpi", -1, 1},
    {"dSind", -1, 360},  {"dCosd", 1, 360},   {"dTand", -1, 360},
};

// Arguments of every kind: ordinary ones, and the huge, tiny, exact and
// special ones that take other paths in some slot.
std::vector<double> mixed(int n, unsigned seed) {
  const double edge[] = {0.0,  -0.0,   0.5,     90.0,    1e22,     -1e300,   DBL_MAX,
                         0x1p24 + 2, 65536.00349206588,   128000.5, 0x1p53 + 1, 0x1p67 + 0x1p15,
                         5e-324, INFINITY, -INFINITY,      NAN,      0x1p46 + 0.25};
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-400.0, 400.0);
  std::vector<double> v(n);
  for (double &x : v) x = rng() % 4 == 0 ? edge[rng() % std::size(edge)] : u(rng);
  return v;
}

double alone(const char *name, int slot, double x) {
  double r;
  unit_kernel<double>(name, slot)(1, &x, &r);
  return r;
}

TEST(DTrigCalls, MixedVectorsGiveEachElementItsOwnBits) {
  Reports quiet;  // the infinities' reports go to the callback
  const std::vector<double> args = mixed(70, 3);
  for (const Function &f : kFunctions) {
    for (int slot = 0; slot < 3; ++slot) {
      std::vector<double> single(args.size());
      for (size_t i = 0; i < args.size(); ++i) single[i] = alone(f.name, slot, args[i]);
      for (int n = 1; n <= (int)args.size(); ++n) {
        Guarded<double> a(n), r(n);
        std::copy(args.begin(), args.begin() + n, a.data());
        unit_kernel<double>(f.name, slot)(n, a.data(), r.data());
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bits(r[i]), bits(single[i]))
              << f.name << " " << kSlotNames[slot] << " n " << n << " i " << i;
        // Strided (main passes and the tail) and in place.
        std::vector<double> s((size_t)n * 3);
        for (int i = 0; i < n; ++i) s[(size_t)i * 3] = args[i];
        strided_kernel<double>(f.name, slot)(n, s.data(), 3, s.data(), 3);
        for (int i = 0; i < n; ++i)
          ASSERT_EQ(bits(s[(size_t)i * 3]), bits(single[i]))
              << f.name << " " << kSlotNames[slot] << " strided n " << n << " i " << i;
      }
    }
  }
}

// sin, tan and their variants are odd, the cosines even, bit for bit, for
// every finite argument and in every slot, except the large-argument path of
// the LA and EP tangent (above 128000), whose table rows about the pole are
// not mirror images.
TEST(DTrigCalls, SymmetriesHoldBitForBit) {
  std::mt19937_64 rng(17);
  std::vector<double> args;
  for (int e = -1074; e <= 1023; e += 3) args.push_back(std::ldexp(1.0 + (rng() >> 11) * 0x1p-53, e));
  for (int k = 0; k < 2000; ++k) args.push_back(std::uniform_real_distribution<double>(0, 1000)(rng));
  std::vector<double> neg(args);
  for (double &x : neg) x = -x;
  for (const Function &f : kFunctions) {
    for (int slot = 0; slot < 3; ++slot) {
      std::vector<double> p(args.size()), m(args.size());
      unit_kernel<double>(f.name, slot)((int)args.size(), args.data(), p.data());
      unit_kernel<double>(f.name, slot)((int)args.size(), neg.data(), m.data());
      const bool large_tan = std::string(f.name) == "dTan" && slot != XEL_SLOT_HA;
      for (size_t i = 0; i < args.size(); ++i) {
        if (large_tan && args[i] > 128000.0) continue;
        ASSERT_EQ(bits(m[i]), bits(f.parity > 0 ? p[i] : -p[i]))
            << f.name << " " << kSlotNames[slot] << std::hexfloat << " x " << args[i];
      }
    }
  }
}

// Huge degree arguments are reduced exactly: 2^100 = 16, 2^67 = 128,
// 2^67 + 2^15 = 136 and the largest double = 128 modulo 360 give the bits of
// 16, 128 and 136 degrees wherever the same method serves both (every Tand
// slot, the HA slot of Sind and Cosd).
TEST(DTrigCalls, HugeDegreesGiveTheBitsOfTheirRemainder) {
  const struct {
    double huge, small;
  } pairs[] = {{0x1p100, 16.0}, {0x1p67, 128.0}, {0x1p67 + 0x1p15, 136.0}, {DBL_MAX, 128.0},
               {-0x1p100, -16.0}, {0x1p70, 304.0}, {1e300, 0.0}};
  for (const char *name : {"dSind", "dCosd", "dTand"})
    for (int slot = 0; slot < 3; ++slot) {
      if (name[1] != 'T' && slot != XEL_SLOT_HA) continue;
      for (auto p : pairs)
        EXPECT_EQ(bits(alone(name, slot, p.huge)), bits(alone(name, slot, p.small)))
            << name << " " << kSlotNames[slot] << " " << p.huge;
    }
}

}  // namespace
}  // namespace cvn::test
