// The exponents of Powx with a closed form: fills, bit copies, power chains,
// chains followed by the slot's Inv kernel in place, and calls handed whole
// to the slot's reciprocal, root and fractional-power kernels, unit-stride
// and strided, against direct calls of those kernels (with C's pow at -0)
// and a scalar model of the chains.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vecmath/kernel_calls.h"

namespace cvn::test {
namespace {

template <typename T>
using PowxUnit = void (*)(int, const T *, T, T *);
template <typename T>
using PowxStrided = void (*)(int, const T *, int, T, T *, int);

template <typename T>
std::string prefix() {
  return sizeof(T) == 4 ? "s" : "d";
}

// The slot whose exponent rows a kernel applies: the compatible build's one
// kernel is the HA kernel in every slot.
int rows_of(int slot) { return CVN_XEL_AVX2 ? slot : XEL_SLOT_HA; }

// Arguments that every road must carry: ordinary values of both signs, the
// zeros, infinities, a NaN, subnormals, values near 1 and large ones.
template <typename T>
std::vector<T> arguments() {
  const T inf = std::numeric_limits<T>::infinity(), tiny = std::numeric_limits<T>::denorm_min();
  std::vector<T> a = {T(1.375), T(-2.5), T(0), T(-0.0), inf, -inf,
                      std::numeric_limits<T>::quiet_NaN(), tiny, T(3) * tiny, T(0.999),
                      T(1.0001), T(7.25e3), T(-3.0e-2), T(8), T(-8), T(1e4), T(0.75)};
  for (int i = 0; a.size() < 45; ++i) a.push_back(T(0.3) + T(i) * T(0.37) * (i % 2 ? -1 : 1));
  return a;
}

// One call's results and reports.
template <typename T>
struct Outcome {
  std::vector<T> r;
  std::vector<Reports::Report> reports;
};

template <typename T>
Outcome<T> powx(int slot, bool strided, const std::vector<T> &a, T b) {
  const int n = (int)a.size(), inca = strided ? 2 : 1, incr = strided ? 3 : 1;
  std::vector<T> ain((size_t)n * inca, T(0)), r((size_t)n * incr, T(-7));
  for (int i = 0; i < n; ++i) ain[(size_t)i * inca] = a[i];
  Reports reports;
  if (strided)
    reinterpret_cast<PowxStrided<T>>(record(prefix<T>() + "Powx", true)->ttab[slot])(
        n, ain.data(), inca, b, r.data(), incr);
  else
    reinterpret_cast<PowxUnit<T>>(record(prefix<T>() + "Powx", false)->ttab[slot])(
        n, ain.data(), b, r.data());
  Outcome<T> out{{}, reports.list()};
  for (int i = 0; i < n; ++i) out.r.push_back(r[(size_t)i * incr]);
  return out;
}

// A direct call of kernel `function` in the same slot and stride form, on
// `a` itself (in place) when in_place.
template <typename T>
Outcome<T> direct(const std::string &function, int slot, bool strided, const std::vector<T> &a) {
  const int n = (int)a.size(), inca = strided ? 2 : 1, incr = strided ? 3 : 1;
  std::vector<T> ain((size_t)n * inca, T(0)), r((size_t)n * incr, T(-7));
  for (int i = 0; i < n; ++i) ain[(size_t)i * inca] = a[i];
  Reports reports;
  if (strided)
    strided_kernel<T>(prefix<T>() + function, slot)(n, ain.data(), inca, r.data(), incr);
  else
    unit_kernel<T>(prefix<T>() + function, slot)(n, ain.data(), r.data());
  Outcome<T> out{{}, reports.list()};
  for (int i = 0; i < n; ++i) out.r.push_back(r[(size_t)i * incr]);
  return out;
}

template <typename T>
void expect_same(const Outcome<T> &got, const Outcome<T> &want, const std::string &what) {
  ASSERT_EQ(got.r.size(), want.r.size()) << what;
  for (size_t i = 0; i < got.r.size(); ++i)
    EXPECT_EQ(bits(got.r[i]), bits(want.r[i])) << what << " element " << i;
  ASSERT_EQ(got.reports.size(), want.reports.size()) << what;
  for (size_t i = 0; i < got.reports.size(); ++i) {
    EXPECT_EQ(got.reports[i].status, want.reports[i].status) << what;
    EXPECT_EQ(got.reports[i].index, want.reports[i].index) << what;
    EXPECT_EQ(got.reports[i].name, want.reports[i].name) << what;
  }
}

// Left-to-right products, each rounded to T.
template <typename T>
T chain(T a, int k) {
  volatile T p = a * a;
  for (int i = 2; i < k; ++i) p = p * a;
  return p;
}

struct Delegated {
  uint32_t single;
  uint64_t dbl;
  unsigned slots;  // bit per slot
  const char *function;
};
constexpr unsigned kAll = 7, kEP = 1u << XEL_SLOT_EP;
constexpr Delegated kDelegated[] = {
    {0xBF800000, 0xBFF0000000000000, kAll, "Inv"},
    {0x3F000000, 0x3FE0000000000000, kAll, "Sqrt"},
    {0xBF000000, 0xBFE0000000000000, kAll, "InvSqrt"},
    {0x3EAAAAAB, 0x3FD5555555555555, kEP, "Cbrt"},
    {0xBEAAAAAB, 0xBFD5555555555555, kEP, "InvCbrt"},
    {0x3F2AAAAB, 0x3FE5555555555555, kEP, "Pow2o3"},
    {0x3FC00000, 0x3FF8000000000000, kAll, "Pow3o2"},
};

template <typename T>
T exponent(uint32_t single, uint64_t dbl) {
  return sizeof(T) == 4 ? from_bits<T>(single) : from_bits<T>(dbl);
}

template <typename T>
void check_delegation() {
  const std::vector<T> a = arguments<T>();
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true})
      for (const Delegated &d : kDelegated) {
        if (!(d.slots & (1u << rows_of(slot)))) continue;
        const std::string what = prefix<T>() + "Powx " + kSlotNames[slot] +
                                 (strided ? " strided " : " unit ") + d.function;
        Outcome<T> want = direct<T>(d.function, slot, strided, a);
        // Except at -0: C's pow(-0, 1/2) is +0 and pow(-0, -1/2) +Inf, where
        // the square root keeps the sign (the pole's report stands).
        const std::string f = d.function;
        for (size_t i = 0; i < a.size(); ++i)
          if (bits(a[i]) == bits(T(-0.0)) && (f == "Sqrt" || f == "InvSqrt"))
            want.r[i] = f == "Sqrt" ? T(0) : std::numeric_limits<T>::infinity();
        expect_same(powx(slot, strided, a, exponent<T>(d.single, d.dbl)), want, what);
      }
}
TEST(PowxRouting, DelegationsEqualTheTargetKernels) {
  check_delegation<float>();
  check_delegation<double>();
}

template <typename T>
void check_fill_copy_chains() {
  std::vector<T> a = arguments<T>();
  a.push_back(from_bits<T>(sizeof(T) == 4 ? 0x7FA00000 : 0x7FF4000000000000));  // signalling
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true}) {
      const std::string what =
          prefix<T>() + "Powx " + kSlotNames[slot] + (strided ? " strided" : " unit");
      for (T b : {T(0), T(-0.0)}) {
        const Outcome<T> got = powx(slot, strided, a, b);
        for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(got.r[i], T(1)) << what << " fill " << i;
        EXPECT_TRUE(got.reports.empty()) << what;
      }
      const Outcome<T> copied = powx(slot, strided, a, T(1));
      for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(bits(copied.r[i]), bits(a[i])) << what << " copy " << i;
      const int last = rows_of(slot) == XEL_SLOT_HA ? 2 : 9;
      for (int k = 2; k <= last; ++k) {
        const Outcome<T> got = powx(slot, strided, a, T(k));
        for (size_t i = 0; i < a.size(); ++i) {
          const T want = chain(a[i], k);
          if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got.r[i])) << what << " b " << k << " element " << i;
          else
            EXPECT_EQ(bits(got.r[i]), bits(want)) << what << " b " << k << " element " << i;
        }
        EXPECT_TRUE(got.reports.empty()) << what;
      }
    }
}
TEST(PowxRouting, FillsCopiesAndChains) {
  check_fill_copy_chains<float>();
  check_fill_copy_chains<double>();
}

// Negative chains on bases whose powers are normal or zero: the chain, then
// the slot's Inv kernel on it in place, reports included.
template <typename T>
void check_negative_chains() {
  const T inf = std::numeric_limits<T>::infinity();
  const std::vector<T> a = {T(1.375), T(-2.5), T(0), T(-0.0), inf, -inf, T(0.999), T(-3e-2),
                            T(7.25e3), T(1e4), T(-8), T(0.75), T(1.0001), T(0.3), T(-0.67),
                            std::numeric_limits<T>::quiet_NaN(), T(12.5), T(-1), T(2)};
  for (int slot = 0; slot < 3; ++slot) {
    if (rows_of(slot) == XEL_SLOT_HA) continue;
    for (bool strided : {false, true})
      for (int k = 2; k <= 4; ++k) {
        std::vector<T> powers;
        for (T x : a) powers.push_back(chain(x, k));
        const std::string what = prefix<T>() + "Powx " + kSlotNames[slot] +
                                 (strided ? " strided" : " unit") + " b -" + std::to_string(k);
        expect_same(powx(slot, strided, a, T(-k)), direct<T>("Inv", slot, strided, powers), what);
      }
  }
}
TEST(PowxRouting, NegativeChainsAreChainsThenInv) {
  check_negative_chains<float>();
  check_negative_chains<double>();
}

// b = -2, -3, -4 where the power of a finite non-zero base leaves the
// normal range: a^b itself, without a report; a zero base keeps the Inv
// kernel's report.
struct Beyond {
  double a;
  int b;
  uint32_t mode;
  bool single;
};
template <typename T>
T reference(T a, int b) {
  long double p = 1;
  for (int i = 0; i < -b; ++i) p *= (long double)a;
  return (T)(1.0L / p);
}
TEST(PowxRouting, NegativeChainsBeyondTheNormalRange) {
  const uint32_t keep = XEL_DENORMAL_KEEP, flush = XEL_DENORMAL_FLUSH;
  const Beyond cases[] = {
      {1.5e-13, -3, flush, true},  {1.5e-13, -3, keep, true},   {1e-13, -3, keep, true},
      {-2e-13, -3, flush, true},   {3e-10, -4, flush, true},    {1e13, -3, keep, true},
      {1e13, -3, flush, true},     {-8e12, -3, keep, true},     {1e30, -2, keep, true},
      {1e-40, -2, keep, true},     {2e19, -2, keep, true},      {1e-25, -2, flush, true},
      {1.5e-103, -3, flush, false}, {1.5e-103, -3, keep, false}, {1e-110, -3, keep, false},
      {-1e103, -3, keep, false},   {1e103, -3, flush, false},   {1e200, -2, keep, false},
      {1e-310, -2, keep, false},   {1e-77, -4, flush, false},   {1e155, -2, keep, false},
  };
  for (const Beyond &c : cases)
    for (int slot : {XEL_SLOT_LA, XEL_SLOT_EP})
      for (bool strided : {false, true}) {
        if (!CVN_XEL_AVX2) continue;  // the compatible build has no negative chains
        const std::string what = std::string(c.single ? "s" : "d") + " a " + std::to_string(c.a) +
                                 " b " + std::to_string(c.b) +
                                 (c.mode == flush ? " flush " : " keep ") + kSlotNames[slot] +
                                 (strided ? " strided" : " unit");
        ModeScope mode(c.mode);
        const auto check = [&](auto a) {
          using T = decltype(a);
          // Beside ordinary elements, so that the pass is a vector pass too.
          std::vector<T> v(19, T(1.25));
          v[5] = a;
          const Outcome<T> got = powx(slot, strided, v, T(c.b));
          EXPECT_TRUE(got.reports.empty()) << what;
          const T want = reference(a, c.b);
          const T y = got.r[5];
          if (c.mode == flush && std::fabs(want) < std::numeric_limits<T>::min()) {
            EXPECT_EQ(y, T(0)) << what << " got " << y;
          } else if (std::isinf(want) || want == 0) {
            EXPECT_EQ(bits(y), bits(want)) << what << " got " << y;
          } else {
            // The chain's products and the reciprocal, each rounded.
            const T ulp = std::fabs(std::nextafter(want, T(0)) - want);
            EXPECT_LE(std::fabs(y - want), 2 * ulp) << what << " got " << y << " want " << want;
          }
        };
        if (c.single)
          check((float)c.a);
        else
          check(c.a);
      }
}

// A zero base keeps the reciprocal's report under its own name, and so does
// a subnormal one under flushing, which reads it as zero.
TEST(PowxRouting, ZeroBasesOfNegativeChainsReportAsInv) {
  if (!CVN_XEL_AVX2) GTEST_SKIP() << "the compatible build has no negative chains";
  for (uint32_t m : {XEL_DENORMAL_KEEP, XEL_DENORMAL_FLUSH}) {
    ModeScope mode(m);
    std::vector<float> v(12, 2.0f);
    v[3] = -0.0f;
    v[9] = m == XEL_DENORMAL_FLUSH ? 1e-40f : 0.0f;
    const Outcome<float> got = powx(XEL_SLOT_LA, false, v, -3.0f);
    ASSERT_EQ(got.reports.size(), 2u);
    EXPECT_EQ(got.reports[0].index, 3);
    EXPECT_EQ(got.reports[0].name, "vsInv");
    EXPECT_EQ(got.reports[1].index, 9);
    EXPECT_EQ(got.r[3], -std::numeric_limits<float>::infinity());
    EXPECT_EQ(got.r[9], std::numeric_limits<float>::infinity());
  }
}

// A strided call with both increments 1 is the unit-stride call.
TEST(PowxRouting, StridedWithUnitIncrementsIsTheUnitCall) {
  std::vector<float> a = arguments<float>();
  for (int slot = 0; slot < 3; ++slot)
    for (float b : {2.0f, -1.0f, 0.5f}) {
      std::vector<float> r1(a.size()), r2(a.size());
      reinterpret_cast<PowxUnit<float>>(record("sPowx", false)->ttab[slot])(
          (int)a.size(), a.data(), b, r1.data());
      reinterpret_cast<PowxStrided<float>>(record("sPowx", true)->ttab[slot])(
          (int)a.size(), a.data(), 1, b, r2.data(), 1);
      for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(bits(r1[i]), bits(r2[i]));
    }
}

}  // namespace
}  // namespace cvn::test
