// The general paths of the Powx kernels (HA, LA and EP of the AVX2 build,
// and the compatible build's one kernel): accuracy against MPFR over
// exponents beside and between the routed ones and at the edges of the
// vector paths' ranges, special values through the rare-case routines, and
// the reports under "vsPowx" and "vdPowx".
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "vecmath/kernel_calls.h"

namespace cvn::test {
namespace {

template <typename T>
using PowxUnit = void (*)(int, const T *, T, T *);
template <typename T>
using PowxStrided = void (*)(int, const T *, int, T, T *, int);

template <typename T>
const char *function() {
  return sizeof(T) == 4 ? "sPowx" : "dPowx";
}

template <typename T>
std::vector<T> call(bool strided, const std::vector<T> &a, T b, int slot = XEL_SLOT_HA) {
  const int n = (int)a.size();
  std::vector<T> r(a.size() * 2, T(-7)), in(a.size() * 2, T(0));
  for (int i = 0; i < n; ++i) in[(size_t)i * (strided ? 2 : 1)] = a[i];
  if (strided)
    reinterpret_cast<PowxStrided<T>>(record(function<T>(), true)->ttab[slot])(
        n, in.data(), 2, b, r.data(), 2);
  else
    reinterpret_cast<PowxUnit<T>>(record(function<T>(), false)->ttab[slot])(
        n, in.data(), b, r.data());
  std::vector<T> out;
  for (int i = 0; i < n; ++i) out.push_back(r[(size_t)i * (strided ? 2 : 1)]);
  return out;
}

// The largest error in ulps over bases spread across [lo, hi] (and their
// negatives for integer b).
template <typename T>
double worst(T b, double lo, double hi, int count, uint64_t seed, int slot = XEL_SLOT_HA) {
  const Elem elem = sizeof(T) == 4 ? Elem::f32 : Elem::f64;
  std::vector<double> xs = sample({lo, hi}, elem, count, seed);
  std::vector<T> a(xs.begin(), xs.end());
  if (std::nearbyint(b) == b)
    for (size_t i = 0; i < a.size(); i += 3) a[i] = -a[i];
  mpfr_t x, y, z;
  mpfr_inits2(256, x, y, z, (mpfr_ptr)nullptr);
  double w = 0;
  for (bool strided : {false, true}) {
    const std::vector<T> r = call(strided, a, b, slot);
    for (size_t i = 0; i < a.size(); ++i) {
      mpfr_set_d(x, a[i], MPFR_RNDN);
      mpfr_set_d(y, b, MPFR_RNDN);
      mpfr_pow(z, x, y, MPFR_RNDN);
      const double e = ulp_error(r[i], z, elem);
      w = std::max(w, e);
    }
  }
  mpfr_clears(x, y, z, (mpfr_ptr)nullptr);
  return w;
}

TEST(PowxGeneral, SingleHAAgainstMpfr) {
  struct Span {
    float b;
    double lo, hi;
  };
  // Ordinary exponents, neighbours of routed ones, and exponents whose
  // b ln a spans the vector path's edge (|y| near 103.97) and ln of the
  // largest float.
  const Span spans[] = {{2.7f, 1e-10, 1e10},           {-2.5f, 1e-10, 1e10},
                        {3.0f, 1e-8, 1e8},             {-3.0f, 1e-8, 1e8},
                        {0.33333334f, 1e-30, 1e30},    {std::nextafter(2.0f, 3.0f), 1e-15, 1e15},
                        {std::nextafter(0.5f, 0.0f), 1e-38, 3e38}, {1000.0f, 0.9, 1.12},
                        {-15.5f, 1e-4, 1e4},           {88.0f, 0.5, 3.3}};
  // The chord of the 2048-row exponential keeps about 0.1 ulp beside the
  // final rounding: 0.61 measured.
  for (const Span &s : spans)
    EXPECT_LT(worst<float>(s.b, s.lo, s.hi, 4000, 3), 0.62) << "b " << s.b;
}

// The AVX2 build's LA and EP general paths; the compatible build has one
// kernel in every slot, which these bounds hold too.  Beside the routed
// exponents, near one (where the LA path moves the low part of the
// fraction into the high part of the logarithm), and across the vector
// paths' edges |b ln a| = 64.81 (LA) and 87.30 (EP).
TEST(PowxGeneral, SingleLAAndEPAgainstMpfr) {
  struct Span {
    float b;
    double lo, hi;
  };
  struct Slot {
    int slot;
    double bound;
    std::vector<Span> spans;
  };
  // Measured: LA 3.50 ulp; EP 1882 ulp, the cubic of its exponential.
  const Slot slots[] = {
      {XEL_SLOT_LA, 4.0,
       {{2.7f, 1e-10, 1e10}, {-2.5f, 1e-10, 1e10}, {10.0f, 1e-3, 1e3}, {-5.0f, 1e-6, 1e6},
        {0.33333334f, 1e-37, 3e38}, {std::nextafter(2.0f, 3.0f), 1e-15, 1e15},
        {-0.75f, 1e-37, 3e38}, {1000.0f, 0.99, 1.02}, {90.0f, 1.5, 2.5}, {-15.5f, 1e-4, 1e4}}},
      {XEL_SLOT_EP, 2000.0,
       {{2.7f, 1e-10, 1e10}, {-2.5f, 1e-10, 1e10}, {10.0f, 1e-3, 1e3}, {-5.0f, 1e-6, 1e6},
        {0.3f, 1e-37, 3e38}, {std::nextafter(2.0f, 3.0f), 1e-15, 1e15},
        {-0.75f, 1e-37, 3e38}, {1000.0f, 0.99, 1.02}, {120.0f, 1.5, 2.5}, {-15.5f, 1e-4, 1e4}}},
  };
  for (const Slot &slot : slots)
    for (const Span &s : slot.spans)
      EXPECT_LT(worst<float>(s.b, s.lo, s.hi, 4000, 7, slot.slot), slot.bound)
          << "slot " << slot.slot << " b " << s.b;
}

TEST(PowxGeneral, DoubleHAAgainstMpfr) {
  struct Span {
    double b, lo, hi;
  };
  const Span spans[] = {{2.7, 1e-100, 1e100},      {-2.5, 1e-100, 1e100},
                        {3.0, 1e-60, 1e60},        {1.0 / 3, 1e-300, 1e300},
                        {std::nextafter(2.0, 3.0), 1e-150, 1e150},
                        {1000.5, 0.4, 2.0},        {-63.0, 1e-4, 1e4},
                        {-0.75, 1e-300, 1e300}};
  for (const Span &s : spans)
    EXPECT_LT(worst<double>(s.b, s.lo, s.hi, 4000, 5), 0.52) << "b " << s.b;
}

// Whether the AVX2 build's LA or EP slot hands exponent b to a chain or
// another kernel (of the exponents below).
template <typename T>
bool routed(int slot, T b) {
  if (!CVN_XEL_AVX2 || slot == XEL_SLOT_HA) return false;
  if (b == T(3) || b == T(-3)) return true;
  return sizeof(T) == 4 && slot == XEL_SLOT_EP && b == T(0.33333334f);
}

// As above for double.
TEST(PowxGeneral, DoubleLAAndEPAgainstMpfr) {
  struct Span {
    double b, lo, hi;
  };
  // Neighbours of the routed 1/3, and across the vector paths' edges
  // |b ln a| near 1022 ln 2 (LA) and 708.396 (EP).
  const Span spans[] = {{2.7, 1e-100, 1e100},      {-2.5, 1e-100, 1e100},
                        {10.0, 1e-30, 1e30},       {std::nextafter(1.0 / 3, 1.0), 1e-300, 1e300},
                        {std::nextafter(1.0 / 3, 0.0), 1e-300, 1e300},
                        {std::nextafter(2.0, 3.0), 1e-150, 1e150},
                        {1000.5, 0.4, 2.0},        {-63.0, 1e-4, 1e4},
                        {-0.75, 1e-300, 1e300}};
  // Measured: LA 0.992 ulp; EP 6.44e7 ulp, the relative 7.2e-9 by which
  // its exponential's rows are lowered to centre the chord's error.
  const std::pair<int, double> slots[] = {{XEL_SLOT_LA, 1.0}, {XEL_SLOT_EP, 6.6e7}};
  for (const auto &[slot, bound] : slots)
    for (const Span &s : spans)
      EXPECT_LT(worst<double>(s.b, s.lo, s.hi, 4000, 5, slot), bound)
          << "slot " << slot << " b " << s.b;
}

// Special values through the rare-case routine, and reports naming the
// function, at their elements in a tail pass and a full pass.
template <typename T>
void check_specials(int slot) {
  const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
  struct Case {
    T a, b, result;
    int status;
  };
  const Case cases[] = {
      {T(2), T(3), T(8), 0},        {T(-2), T(3), T(-8), 0},     {T(1), T(2.5), T(1), 0},
      {T(-0.0), T(-3), -inf, 1},    {T(-0.0), T(-5), -inf, 1},   {T(-0.0), T(-2.5), inf, 1},  {T(0), -inf, inf, 1},
      {T(10), T(400), inf, 0},       {T(0.75), T(5000), T(0), 0}, {T(1), nan, T(1), 0},
      {T(0.5), inf, T(0), 0},       {T(-1), inf, T(1), 0},       {T(3), inf, inf, 0},
      {T(-8), T(0.33333334f), nan, 1},
  };
  for (const Case &c : cases)
    for (bool strided : {false, true})
      for (int n : {9, 40}) {
        if (routed(slot, c.b)) continue;
        std::vector<T> a(n, T(1.375));
        a[n - 2] = c.a;
        Reports reports;
        const std::vector<T> r = call(strided, a, c.b, slot);
        const std::string what = std::string(function<T>()) + " " + std::to_string(c.a) + " ^ " +
                                 std::to_string(c.b);
        if (std::isnan(c.result))
          EXPECT_TRUE(std::isnan(r[n - 2])) << what;
        else
          EXPECT_EQ(r[n - 2], c.result) << what;
        if (c.status) {
          ASSERT_EQ(reports.list().size(), 1u) << what;
          EXPECT_EQ(reports.list()[0].index, n - 2) << what;
          EXPECT_EQ(reports.list()[0].status, c.status) << what;
          EXPECT_EQ(reports.list()[0].name, std::string("v") + function<T>()) << what;
        } else {
          EXPECT_TRUE(reports.list().empty()) << what;
        }
      }
  // A NaN exponent sends every element to the rare-case routine.
  std::vector<T> a = {T(1), T(2), T(-0.5), T(0)};
  const std::vector<T> r = call(false, a, nan, slot);
  EXPECT_EQ(r[0], T(1));
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(std::isnan(r[i]));
}
TEST(PowxGeneral, SpecialValuesAndReports) {
  check_specials<float>(XEL_SLOT_HA);
  check_specials<double>(XEL_SLOT_HA);
  for (int slot : {XEL_SLOT_LA, XEL_SLOT_EP}) {
    check_specials<float>(slot);
    check_specials<double>(slot);
  }
}

}  // namespace
}  // namespace cvn::test
