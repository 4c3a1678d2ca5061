// The complex vector kernels with a vector path of their own (Exp, Ln, Sqrt): special
// values bit for bit with their statuses, in every slot, unit-stride,
// strided and in place; the overflow reports (order, names, indices, the
// callback's replacement); every element of a pass equal to the element
// computed alone (full passes, one-at-a-time tails, increments 1, 0,
// negative, the strided hand-over); counts below one; the flushing and
// keeping modes and the caller's environment.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

using C8 = cvn_xel_complex8;
using C16 = cvn_xel_complex16;

constexpr float kInf = INFINITY;
// A signalling NaN, given as the double 0x7FF4000000000001 and made the
// element type's signalling NaN of the same payload's top bit.
const double kSNaN = std::bit_cast<double>(0x7FF4000000000001ull);

template <typename C>
using F = decltype(C::real);
template <typename T>
T part_of(double v) {
  if (std::bit_cast<uint64_t>(v) != std::bit_cast<uint64_t>(kSNaN)) return (T)v;
  if constexpr (sizeof(T) == 4)
    return std::bit_cast<float>(0x7FA00001u);
  else
    return v;
}
template <typename T>
T quiet_snan() {
  if constexpr (sizeof(T) == 4)
    return std::bit_cast<float>(0x7FE00001u);
  else
    return std::bit_cast<double>(0x7FFC000000000001ull);
}

template <typename C>
void unit(const std::string &name, int slot, int n, const C *a, C *r) {
  kernel_of<UnitKernel<C>>(name, false, slot)(n, a, r);
}
template <typename C>
void strided(const std::string &name, int slot, int n, const C *a, int inca, C *r, int incr) {
  kernel_of<StridedKernel<C>>(name, true, slot)(n, a, inca, r, incr);
}

template <typename C>
bool same(const C &x, const C &y) {
  return bits(x.real) == bits(y.real) && bits(x.imag) == bits(y.imag);
}
template <typename C>
std::string show(const C &c) {
  char s[120];
  std::snprintf(s, sizeof s, "(%a [%llX], %a [%llX])", (double)c.real,
                (unsigned long long)bits(c.real), (double)c.imag, (unsigned long long)bits(c.imag));
  return s;
}

// A part: exactly these bits, any NaN, the input's signalling NaN quieted,
// or e^x cos y / e^x sin y or a part of the principal square root, from
// long double, within one ulp.
struct Part {
  enum Kind { exact, nan, quiet, exp_cos, exp_sin, root_re, root_im } kind;
  double value = 0;
};
Part E(double v) { return {Part::exact, v}; }
const Part N = {Part::nan}, Q = {Part::quiet};
const Part Re = {Part::exp_cos}, Im = {Part::exp_sin};
const Part RootRe = {Part::root_re}, RootIm = {Part::root_im};

template <typename T>
bool matches(T got, const Part &p, T x, T y) {
  switch (p.kind) {
    case Part::exact:
      return bits(got) == bits((T)p.value);
    case Part::nan:
      return std::isnan(got);
    case Part::quiet:
      return bits(got) == bits(quiet_snan<T>());
    default: {
      const std::complex<long double> root = std::sqrt(std::complex<long double>(x, y));
      const long double e = std::exp((long double)x);
      const long double v = p.kind == Part::root_re   ? root.real()
                            : p.kind == Part::root_im ? root.imag()
                            : e * (p.kind == Part::exp_cos ? std::cos((long double)y)
                                                           : std::sin((long double)y));
      const T want = (T)v;
      if (std::isinf(want) || std::isinf(got)) return bits(got) == bits(want);
      const T aw = std::fabs(want);
      return std::fabs(got - want) <= std::nextafter(aw, (T)INFINITY) - aw;
    }
  }
}

struct Case {
  double x, y;
  Part re, im;
  bool reported;
};

// Exp: zeros on the fast path, the vector paths' limits, the rare-case
// routine's table of special values and its reductions.
// clang-format off
const Case kExpCases[] = {
  {0, 0, E(1), E(0), false},
  {0, -0.0f, E(1), E(-0.0), false},
  {-0.0f, 0, E(1), E(0), false},
  {1, 1, E(1.4686939399158851), E(2.2873552871788423), false},
  {100, 0, E(kInf), E(0), false},            // a zero part: no overflow report
  {100, 1, E(kInf), E(kInf), true},          // the HA vector path too reports it
  {100, -2, E(-kInf), E(-kInf), true},
  {800, 1, E(kInf), E(kInf), true},
  {-800, 1, E(0), E(0), false},
  {-800, 2, E(-0.0), E(0), false},
  {1000, 0, E(kInf), E(0), false},
  {1000, -0.0f, E(kInf), E(-0.0), false},
  {100, 20000, E(kInf), E(kInf), true},      // cos 20000 > 0, sin 20000 > 0
  {87.33654022216797f, 1, Re, Im, false},    // the last real part of the LA/EP path
  {87.33655f, 1, Re, Im, false},
  {708.39593505859375f, 0, E(kInf), E(0), false},
  {708.39599609375f, 0, E(kInf), E(0), false},
  {-103.9f, 0.5f, Re, Im, false},            // subnormal parts
  {0.5f, 10000, Re, Im, false},              // the last imaginary part of the vector paths
  {0.5f, 10000.001f, Re, Im, false},
  {0.25f, 131072, Re, Im, false},            // reduced in three parts of pi/4
  {0.25f, 1e7f, Re, Im, false},              // in five
  {0.25f, 0x1p30f, Re, Im, false},           // by the bits of 4/pi
  {0.25f, -0x1p30f, Re, Im, false},
  {0.25f, 3e38f, Re, Im, false},
  {-1, 1e-40f, Re, Im, false},               // a subnormal imaginary part
  {kSNaN, 0, Q, E(0), false},                // a signalling NaN comes back quiet
  {1, kSNaN, Q, Q, false},
  {kSNaN, 1, Q, Q, false},
};
// clang-format on

// Whether a slot's strided kernel has a method of its own (the strided HA
// zExp kernel, every slot of the compatible build's; the compatible build's
// strided Ln kernels, beside its extended element loops): its results need
// not be the unit-stride kernel's bits.  The strided zExp kernels of those
// slots report under "vzExpI" (report_name).
bool own_strided(const std::string &name, int slot) {
  if ((name == "cLn" || name == "zLn") && !CVN_XEL_AVX2) return true;
  return name == "zExp" && (slot == XEL_SLOT_HA || !CVN_XEL_AVX2);
}

// Each case alone, as element 5 of a vector of 7 ordinary elements, strided
// (increments 2 and 3) and in place, in every slot: the same bits, the
// expected parts, and a report exactly where expected.
template <typename C>
void special_values(const std::string &name, const Case *cases, size_t count) {
  for (const Case &c : std::vector<Case>(cases, cases + count)) {
    const C x = {part_of<F<C>>(c.x), part_of<F<C>>(c.y)};
    for (int slot = 0; slot < 3; ++slot) {
      const std::string what = name + " " + kSlotNames[slot] + " " + show(x);
      Reports reports;
      std::vector<C> a(7, C{0.5, -0.25}), r(7), s(21), in(7);
      a[5] = x;
      unit(name, slot, 7, a.data(), r.data());
      for (int i = 0; i < 7; ++i) s[(size_t)2 * i] = a[i];
      std::vector<C> sr(21);
      strided(name, slot, 7, s.data(), 2, sr.data(), 3);
      in = a;
      unit(name, slot, 7, in.data(), in.data());
      EXPECT_TRUE(matches(r[5].real, c.re, x.real, x.imag) && matches(r[5].imag, c.im, x.real, x.imag))
          << what << " gives " << show(r[5]);
      if (own_strided(name, slot))
        EXPECT_TRUE(matches(sr[15].real, c.re, x.real, x.imag) &&
                    matches(sr[15].imag, c.im, x.real, x.imag))
            << what << " strided " << show(sr[15]);
      else
        EXPECT_TRUE(same(sr[15], r[5])) << what << " strided " << show(sr[15]);
      EXPECT_TRUE(same(in[5], r[5])) << what << " in place " << show(in[5]);
      ASSERT_EQ(reports.list().size(), c.reported ? 3u : 0u) << what;  // unit, strided, in place
      for (size_t k = 0; k < reports.list().size(); ++k) {
        const auto &rep = reports.list()[k];
        EXPECT_EQ(rep.status, XEL_ERRSTATUS_OVERFLOW) << what;
        EXPECT_EQ(rep.index, 5) << what;
        EXPECT_EQ(rep.name, k == 1 ? report_name(name, true, slot) : "v" + name) << what;
        if (k == 2) continue;  // in place the element holds its result when reported
        EXPECT_EQ(rep.arg, (double)x.real) << what;
        EXPECT_EQ(rep.arg_im, (double)x.imag) << what;
      }
    }
  }
}

// clang-format off
// Both exponentials: the table of infinities and NaNs.
const Case kExpInfNanCases[] = {
  {kInf, 0, E(kInf), E(0), false},
  {-kInf, -0.0, E(0), E(-0.0), false},
  {NAN, -0.0, N, E(-0.0), false},
  {1, kInf, N, N, false},
  {0, NAN, N, N, false},
  {kInf, -kInf, E(kInf), N, false},
  {-kInf, -kInf, E(0), E(-0.0), false},
  {-kInf, kInf, E(0), E(0), false},
  {-kInf, NAN, E(0), E(0), false},
  {kInf, 1, E(kInf), E(kInf), false},        // an infinite input is no overflow
  {kInf, -2, E(-kInf), E(-kInf), false},
  {-kInf, 2, E(-0.0), E(0), false},
  {NAN, 1, N, N, false},
};
// clang-format on

// clang-format off
// Sqrt: the signed zeros and infinities of the principal root, NaNs, the
// largest parts and the scaled formula's exponent gap.
const Case kSqrtCases[] = {
  {-4, 0, E(0), E(2), false},
  {-4, -0.0f, E(0), E(-2), false},
  {4, 0, E(2), E(0), false},
  {4, -0.0f, E(2), E(-0.0), false},
  {0, 0, E(0), E(0), false},
  {-0.0f, 0, E(0), E(0), false},
  {0, -0.0f, E(0), E(-0.0), false},
  {-0.0f, -0.0f, E(0), E(-0.0), false},
  {0, 2, E(1), E(1), false},
  {-0.0f, -2, E(1), E(-1), false},
  {3, 4, E(2), E(1), false},
  {-3, -4, E(1), E(-2), false},
  {1, kInf, E(kInf), E(kInf), false},
  {NAN, -kInf, E(kInf), E(-kInf), false},
  {-kInf, kInf, E(kInf), E(kInf), false},
  {kInf, 2, E(kInf), E(0), false},
  {kInf, -2, E(kInf), E(-0.0), false},
  {-kInf, 2, E(0), E(kInf), false},
  {-kInf, -0.0f, E(0), E(-kInf), false},
  {kInf, NAN, E(kInf), N, false},
  {-kInf, NAN, N, E(kInf), false},
  {NAN, 1, N, N, false},
  {1, NAN, N, N, false},
  {kSNaN, 1, Q, Q, false},
  {FLT_MAX, FLT_MAX, RootRe, RootIm, false},
  {-FLT_MAX, -FLT_MAX, RootRe, RootIm, false},
  {1e-30f, 1e30f, RootRe, RootIm, false},        // the exponent gap
  {1e30f, -1e-30f, RootRe, RootIm, false},
  {1e-45f, 0, RootRe, E(0), false},              // subnormal parts
  {-2, 1e-40f, RootRe, RootIm, false},
};
// clang-format on

// Double-precision square roots at the ends of the range.
const Case kZSqrtCases[] = {
  {DBL_MAX, DBL_MAX, RootRe, RootIm, false},
  {-DBL_MAX, DBL_MAX, RootRe, RootIm, false},
  {1e-300, 1e300, RootRe, RootIm, false},      // the exponent gap
  {1e300, -1e-300, RootRe, E(-0.0), false},    // the imaginary part underflows
  {1, 4e-308, E(1), RootIm, false},            // a subnormal imaginary part
  {4e-320, 0, RootRe, E(0), false},
  {0.25, 0, E(0.5), E(0), false},
  {0x1p200, -0.0, E(0x1p100), E(-0.0), false},
  // A negative real part and an imaginary part so small that the root's real
  // part |y|/(2|s|) rounds to zero: +0 whatever the sign of y.
  {-2984727474609388.5, -4e-320, E(0), RootIm, false},
  {-2984727474609388.5, 4e-320, E(0), RootIm, false},
  {-4, -0x1p-1074, E(0), E(-2), false},
};

// The same in single precision.
const Case kCSqrtCases[] = {
  {-1e6f, -0x1p-149f, E(0), RootIm, false},
  {-1e6f, 0x1p-149f, E(0), RootIm, false},
  {-4, -0x1p-149f, E(0), E(-2), false},
};
// clang-format on

// clang-format off
// zExp: signed zeros through the vector paths, the quoted values, the
// limits of the vector paths (512 in HA, 708.396 and the wide reduction
// from 65536.0035 in LA/EP), overflow only from finite non-zero parts,
// subnormal parts, huge parts of either sign and a signalling NaN.
const double kHugeY = 6381956970095103.0 * 0x1p797;
const Case kZExpCases[] = {
  {0, 0, E(1), E(0), false},
  {0, -0.0, E(1), E(-0.0), false},
  {-0.0, -0.0, E(1), E(-0.0), false},
  {1, 1, E(1.4686939399158851), E(2.2873552871788423), false},
  {3.5, -2.25, E(-20.802253424992578), Im, false},
  {2, 1e-310, E(7.3890560989306504), E(7.3890560989306507e-310), false},
  {-500, 1e-300, E(7.124576406741286e-218), E(0), false},
  {100, 511.9, Re, Im, false},
  {100, 512, Re, Im, false},
  {512, 0, Re, E(0), false},
  {700, 65536, Re, Im, false},
  {1, 70000, Re, Im, false},
  {0, kHugeY, Re, E(1), false},              // a cosine near zero, relatively accurate
  {0.5, -1e300, Re, Im, false},
  {708.3955078125, 1, Re, Im, false},
  {708.39599609375, 1, Re, Im, false},
  {-708, 1, Re, Im, false},                  // a subnormal real part
  {-745, 1, Re, Im, false},
  {5, 0x1p-1060, Re, Im, false},             // a subnormal imaginary part
  {710, 1, Re, E(kInf), true},
  {720, 1, E(kInf), E(kInf), true},
  {3000, 2, E(-kInf), E(kInf), true},
  {-3000, 2, E(-0.0), E(0), false},
  {1000, 0, E(kInf), E(0), false},           // a zero part: no overflow report
  {1000, -0.0, E(kInf), E(-0.0), false},
  {kSNaN, 1, N, N, false},
};
// clang-format on

// clang-format off
// Ln: the rare-case routine's zeros, axes, infinities and NaNs (the same in
// every slot); never reported.
const float kPiF = 3.14159265358979f;
const Case kLnCases[] = {
  {0, 0, E(-kInf), E(0), false},
  {0, -0.0f, E(-kInf), E(-0.0), false},
  {-0.0f, 0, E(-kInf), E(kPiF), false},
  {-0.0f, -0.0f, E(-kInf), E(-kPiF), false},
  {1, 0, E(0), E(0), false},
  {-1, 0, E(0), E(kPiF), false},
  {-1, -0.0f, E(0), E(-kPiF), false},
  {0, 3, E(1.0986122886681098), E(kPiF / 2), false},
  {-0.0f, -1e30f, E(69.07755280486883), E(-kPiF / 2), false},
  {1e-40f, 0, E(-92.10340910966488), E(0), false},         // a subnormal part
  {-3e38f, 1e-45f, E(88.59684582427442), E(kPiF), false},   // from 2^123 on
  {1, 0x1p-126f, E(0), E(0x1p-126f), false},                // below 2^-125
  {kInf, 2, E(kInf), E(0), false},
  {-kInf, -2, E(kInf), E(-kPiF), false},
  {3, -kInf, E(kInf), E(-kPiF / 2), false},
  {-kInf, kInf, E(kInf), E(2.356194490192345f), false},
  {kInf, -kInf, E(kInf), E(-kPiF / 4), false},
  {kInf, NAN, E(kInf), N, false},
  {NAN, -kInf, E(kInf), N, false},
  {NAN, 1, N, N, false},
  {1, NAN, N, N, false},
  {kSNaN, 1, Q, Q, false},
  {0, kSNaN, Q, Q, false},
  {-kInf, kSNaN, E(kInf), Q, false},
};
// clang-format on

// zLn: the rare-case routine's zeros, axes, infinities, NaNs, subnormal,
// tiny and huge parts (the same in every slot); never reported.
const double kPiD = 3.141592653589793;
const Case kZLnCases[] = {
  {0, 0, E(-kInf), E(0), false},
  {0, -0.0, E(-kInf), E(-0.0), false},
  {-0.0, 0, E(-kInf), E(kPiD), false},
  {-0.0, -0.0, E(-kInf), E(-kPiD), false},
  {1, 0, E(0), E(0), false},
  {-1, 0, E(0), E(kPiD), false},
  {-1, -0.0, E(0), E(-kPiD), false},
  {0, 3, E(1.0986122886681098), E(kPiD / 2), false},
  {1e300, 1e300, E(691.1221014884936), E(kPiD / 4), false},           // from 2^500
  {0x1.8p1023, 0x1.8p1023, E(709.8416044112122), E(kPiD / 4), false},
  {4.9e-324, 0, E(-744.4400719213812), E(0), false},                   // subnormal
  {1, 0x1p-520, E(0x1p-1041), E(0x1p-520), false},                    // a subnormal result
  {1, 0x1p-600, E(0), E(0x1p-600), false},
  {-2, 0x1p-501, E(0.6931471805599453), E(kPiD), false},              // below 2^-500
  {kInf, 2, E(kInf), E(0), false},
  {-kInf, 2, E(kInf), E(kPiD), false},
  {2, -kInf, E(kInf), E(-kPiD / 2), false},
  {-kInf, kInf, E(kInf), E(2.356194490192345), false},
  {kInf, -kInf, E(kInf), E(-kPiD / 4), false},
  {kInf, NAN, E(kInf), N, false},
  {NAN, kInf, E(kInf), N, false},
  {NAN, 1, N, N, false},
  {1, NAN, N, N, false},
  {kSNaN, 1, Q, Q, false},
  {-kInf, kSNaN, E(kInf), Q, false},
};
// clang-format on

TEST(ComplexVector, SpecialValuesAndReports) {
  special_values<C8>("cExp", kExpInfNanCases, std::size(kExpInfNanCases));
  special_values<C16>("zExp", kExpInfNanCases, std::size(kExpInfNanCases));
  special_values<C16>("zExp", kZExpCases, std::size(kZExpCases));
  special_values<C16>("zLn", kZLnCases, std::size(kZLnCases));
  special_values<C8>("cLn", kLnCases, std::size(kLnCases));
  special_values<C8>("cExp", kExpCases, std::size(kExpCases));
  special_values<C8>("cSqrt", kSqrtCases, std::size(kSqrtCases));
  special_values<C8>("cSqrt", kCSqrtCases, std::size(kCSqrtCases));
  special_values<C16>("zSqrt", kSqrtCases, std::size(kSqrtCases));
  special_values<C16>("zSqrt", kZSqrtCases, std::size(kZSqrtCases));
}

// Several reported elements in full passes and in the tail, in both forms:
// reported in ascending order under the one name; a callback's replacement
// stays; the other elements are what they are alone.
template <typename C>
void reports_in_order(const std::string &name, const C (&over)[4]) {
  const int n = 45;
  std::vector<C> a(n);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-3, 3);
  for (C &v : a) v = {(F<C>)u(rng), (F<C>)u(rng)};
  const int at[] = {3, 17, 18, 40};
  for (int k = 0; k < 4; ++k) a[at[k]] = over[k];
  for (int slot = 0; slot < 3; ++slot)
    for (bool is_strided : {false, true}) {
      const std::string what = name + " " + kSlotNames[slot] + (is_strided ? "I" : "");
      std::vector<C> sa((size_t)n * 2), r((size_t)n * 3);
      for (int i = 0; i < n; ++i) sa[(size_t)i * 2] = a[i];
      Reports reports;
      reports.replace_complex(17, 7.5, -2.25);
      if (is_strided)
        strided(name, slot, n, sa.data(), 2, r.data(), 3);
      else
        unit(name, slot, n, a.data(), r.data());
      ASSERT_EQ(reports.list().size(), 4u) << what;
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(reports.list()[k].index, at[k]) << what;
        EXPECT_EQ(reports.list()[k].name, is_strided ? report_name(name, true, slot) : "v" + name)
            << what;
        EXPECT_EQ(reports.list()[k].arg, (double)a[at[k]].real) << what;
      }
      const int step = is_strided ? 3 : 1;
      EXPECT_TRUE(same(r[(size_t)17 * step], C{7.5, -2.25})) << what;
      for (int i : {3, 18, 40})
        EXPECT_TRUE(std::isinf(r[(size_t)i * step].real) && std::isinf(r[(size_t)i * step].imag))
            << what << " " << i;
    }
  // An increment of 0 reads one overflowing element n times: n reports.
  for (int slot = 0; slot < 3; ++slot) {
    Reports reports;
    std::vector<C> r(5);
    strided(name, slot, 5, &over[0], 0, r.data(), 1);
    ASSERT_EQ(reports.list().size(), 5u) << name << " " << kSlotNames[slot] << " inca 0";
    for (int k = 0; k < 5; ++k) EXPECT_EQ(reports.list()[k].index, k) << name;
  }
}

TEST(ComplexVector, ExpReportsInElementOrder) {
  reports_in_order<C8>("cExp", {{800, 1}, {100, 1}, {90, -1}, {100, 0.5f}});
  reports_in_order<C16>("zExp", {{800, 1}, {720, 1}, {720, -1}, {730, 0.5}});
}

// Every element of a vector equals the element computed alone: full passes
// and the tail, strided with unit increments (handed to the unit-stride
// kernel), larger, zero and negative increments, in place.
template <typename C>
void elements_as_alone(const std::string &name, double re, double im) {
  const int n = 77;
  std::vector<C> a(n);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-re, re), v(-im, im);
  for (C &e : a) e = {(F<C>)u(rng), (F<C>)v(rng)};
  a[2] = {NAN, 1}, a[33] = {-kInf, 3}, a[34] = {(F<C>)1e-40, -0.0}, a[50] = {0, -0.0};
  a[70] = {800, -1};
  Reports quiet;
  for (int slot = 0; slot < 3; ++slot) {
    const std::string what = name + " " + kSlotNames[slot];
    std::vector<C> want(n), alone(n);
    for (int i = 0; i < n; ++i) unit(name, slot, 1, &a[i], &want[i]);
    // What the strided kernel gives for the element alone: the unit-stride
    // kernel's bits, unless it has a method of its own.
    const bool own = own_strided(name, slot);
    for (int i = 0; i < n; ++i)
      if (own) strided(name, slot, 1, &a[i], 2, &alone[i], 2);
      else alone[i] = want[i];
    for (int count : {n, 31, 15, 1}) {
      std::vector<C> r(count);
      unit(name, slot, count, a.data(), r.data());
      for (int i = 0; i < count; ++i)
        EXPECT_TRUE(same(r[i], want[i])) << what << " n " << count << " element " << i;
    }
    std::vector<C> in = a;
    unit(name, slot, n, in.data(), in.data());
    for (int i = 0; i < n; ++i) EXPECT_TRUE(same(in[i], want[i])) << what << " in place " << i;
    for (const auto &[ia, ir] : {std::tuple{1, 1}, {2, 3}, {-3, -1}, {3, -2}, {1, 2}, {2, 1}}) {
      std::vector<C> sa((size_t)n * 3), sr((size_t)n * 3);
      C *pa = ia > 0 ? sa.data() : sa.data() + (size_t)(n - 1) * -ia;
      C *pr = ir > 0 ? sr.data() : sr.data() + (size_t)(n - 1) * -ir;
      for (int i = 0; i < n; ++i) pa[(ptrdiff_t)i * ia] = a[i];
      strided(name, slot, n, pa, ia, pr, ir);
      const std::vector<C> &w = ia == 1 && ir == 1 ? want : alone;
      for (int i = 0; i < n; ++i)
        EXPECT_TRUE(same(pr[(ptrdiff_t)i * ir], w[i]))
            << what << " increments " << ia << "," << ir << " element " << i;
    }
    std::vector<C> r0(40);
    strided(name, slot, 40, &a[70], 0, r0.data(), 1);
    for (int i = 0; i < 40; ++i) EXPECT_TRUE(same(r0[i], alone[70])) << what << " inca 0";
    C last{};
    strided(name, slot, n, a.data(), 1, &last, 0);
    EXPECT_TRUE(same(last, alone[n - 1])) << what << " incr 0";
  }
}

TEST(ComplexVector, ElementsAsAlone) {
  elements_as_alone<C8>("cExp", 90, 12000);
  elements_as_alone<C8>("cSqrt", 1e30, 1e30);
  elements_as_alone<C8>("cLn", 3, 3);
  elements_as_alone<C8>("cLn", 1e38, 1e-3);
  elements_as_alone<C16>("zLn", 3, 3);
  elements_as_alone<C16>("zLn", 1e300, 1e-3);
  elements_as_alone<C16>("zSqrt", 1e300, 1e300);
  // zExp: both sides of the HA kernel's limit of 512, and passes that mix
  // the LA/EP reductions by pi/256 and by the bits of 1/(2 pi).
  elements_as_alone<C16>("zExp", 600, 600);
  elements_as_alone<C16>("zExp", 700, 2e5);
}

// Ln on the vector paths: the far branch at |z|^2 = 2 and the angle on the
// diagonal (HA exact through its pi/4 interval, LA and EP within their
// polynomials' error, whatever the reciprocal estimate); the near branch
// against long double; a real part that is a float subnormal, kept or
// flushed by the mode, and a subnormal input part flushed to a zero.
TEST(ComplexVector, LnVectorPathsAndModes) {
  const bool per_slot = CVN_XEL_AVX2;
  const C8 a[] = {{1, 1}, {1.01f, 0.01f}, {1, 0x1p-70f}, {1e-40f, 0}};
  const long double near_re = 0.5L * std::log1p((long double)a[1].real * a[1].real - 1 +
                                                (long double)a[1].imag * a[1].imag);
  for (int slot = 0; slot < 3; ++slot)
    for (bool is_strided : {false, true}) {
      const std::string what = std::string("cLn ") + kSlotNames[slot] + (is_strided ? "I" : "");
      const bool ha = !per_slot || slot == XEL_SLOT_HA, ep = per_slot && slot == XEL_SLOT_EP;
      C8 sa[8] = {}, keep[8], flush[8];
      for (int i = 0; i < 4; ++i) sa[2 * i] = a[i];
      auto run = [&](C8 *r) {
        if (is_strided)
          strided("cLn", slot, 4, sa, 2, r, 2);
        else
          unit("cLn", slot, 4, a, r);
      };
      run(keep);
      const int step = is_strided ? 2 : 1;
      const C8 diagonal = keep[0], near = keep[step], tiny = keep[2 * step];
      EXPECT_EQ(bits(diagonal.real), bits((float)(0.5 * M_LN2))) << what;
      if (ha)
        EXPECT_EQ(bits(diagonal.imag), 0x3F490FDBu) << what;
      else
        EXPECT_NEAR(diagonal.imag, M_PI / 4, ep ? 1.8e-4 : 1.2e-7) << what;
      const double near_bound = ep ? 3e-6 : (ha ? 1.5 : 4) * FLT_EPSILON * near_re;
      EXPECT_NEAR(near.real, (double)near_re, near_bound) << what;
      EXPECT_EQ(bits(tiny.real), bits(0x1p-141f)) << what << " " << show(tiny);
      EXPECT_TRUE(same(keep[3 * step], C8{-92.10340910966488f, 0})) << what;
      {
        ModeScope mode(XEL_DENORMAL_FLUSH);
        run(flush);
      }
      // The compatible build's unit-stride kernel computes in the caller's
      // environment, whatever the mode.
      if (!CVN_XEL_AVX2 && !is_strided) continue;
      EXPECT_EQ(bits(flush[2 * step].real), 0u) << what << " " << show(flush[2 * step]);
      EXPECT_TRUE(same(flush[3 * step], C8{-kInf, 0})) << what << " " << show(flush[3 * step]);
    }
}

// zLn on the vector paths: the near-1 path's exact x^2 + y^2 - 1 at 0.6 +
// 0.8i, the diagonal and 3 + 4i (the nearest doubles in HA and LA, their
// angle on the diagonal exact), the last parts below 2^500 and from 2^-500;
// a subnormal part flushed to a zero by the flushing mode.
TEST(ComplexVector, ZLnVectorPathsAndModes) {
  const C16 a[] = {{0.6, 0.8}, {1, 1}, {3, 4}, {0x1p499, 0x1p499}, {-0x1p-500, 0x1p-500},
                   {4.9e-324, 0}};
  const int n = (int)std::size(a);
  for (int slot = 0; slot < 3; ++slot)
    for (bool is_strided : {false, true}) {
      const std::string what = std::string("zLn ") + kSlotNames[slot] + (is_strided ? "I" : "");
      const bool ep = CVN_XEL_AVX2 && slot == XEL_SLOT_EP;
      C16 sa[2 * std::size(a)] = {}, r[2 * std::size(a)], flush[2 * std::size(a)];
      for (int i = 0; i < n; ++i) sa[2 * i] = a[i];
      auto run = [&](C16 *out) {
        if (is_strided)
          strided("zLn", slot, n, sa, 2, out, 2);
        else
          unit("zLn", slot, n, a, out);
      };
      run(r);
      const int step = is_strided ? 2 : 1;
      const auto at = [&](int i) { return r[i * step]; };
      EXPECT_EQ(at(0).real, 2.2204460492503132e-17) << what << " " << show(at(0));
      const double tolerance = ep ? 1e-15 : 0;
      EXPECT_NEAR(at(1).real, 0.5 * M_LN2, tolerance) << what;
      EXPECT_NEAR(at(1).imag, M_PI / 4, ep ? 5e-9 : 1.2e-16) << what;
      if (!ep) {
        EXPECT_EQ(at(1).imag, 0.7853981633974483) << what;
      }
      EXPECT_NEAR(at(2).real, 1.6094379124341003, tolerance) << what;
      EXPECT_NEAR(at(3).real, 346.2270166896927, ep ? 1e-12 : 6e-14) << what;
      EXPECT_NEAR(at(3).imag, M_PI / 4, ep ? 5e-9 : 1.2e-16) << what;
      EXPECT_NEAR(at(4).real, -346.2270166896927, ep ? 1e-12 : 6e-14) << what;
      EXPECT_NEAR(at(4).imag, 3 * M_PI / 4, ep ? 5e-9 : 4.5e-16) << what;
      EXPECT_TRUE(same(at(5), C16{-744.4400719213812, 0})) << what << " " << show(at(5));
      {
        ModeScope mode(XEL_DENORMAL_FLUSH);
        run(flush);
      }
      // The compatible build's unit-stride kernel computes in the caller's
      // environment, whatever the mode.
      if (!CVN_XEL_AVX2 && !is_strided) continue;
      EXPECT_TRUE(same(flush[5 * step], C16{-kInf, 0})) << what << " " << show(flush[5 * step]);
    }
}

// n <= 0 reads and writes nothing and leaves the environment alone.
TEST(ComplexVector, CountsBelowOneTouchNothing) {
  GuardedBytes none(64, /*none=*/true);
  C8 *p = static_cast<C8 *>(none.data());
  C16 *q = static_cast<C16 *>(none.data());
  ScopedFpEnv env(kMxcsrDefault | 0x6040, (kX87Default & ~0x0308) | 0x0200);
  const FpControl before = fp_control();
  const auto none_touched = [&](const char *name, auto *v) {
    for (int slot = 0; slot < 3; ++slot)
      for (int n : {0, -1, -100}) {
        unit(name, slot, n, v, v);
        strided(name, slot, n, v, 2, v, -1);
        EXPECT_EQ(fp_control(), before) << name << " n " << n;
      }
  };
  for (const char *name : {"cExp", "cSqrt", "cLn"}) none_touched(name, p);
  for (const char *name : {"zSqrt", "zExp", "zLn"}) none_touched(name, q);
}

// The flushing mode flushes subnormal inputs and results, also in the
// rare-case routine (where a flushed imaginary part is zero, so no
// overflow); the keeping mode keeps them.  The caller's rounding and
// flushing do not reach the arithmetic, and the caller's environment comes
// back with the overflow flag raised inside.
TEST(ComplexVector, ExpFlushKeepAndTheCallersEnvironment) {
  const C8 a[3] = {{800, 1e-45f}, {-100, 1}, {-98.5f, -2}};
  for (int slot = 0; slot < 3; ++slot) {
    const std::string what = std::string("cExp ") + kSlotNames[slot];
    C8 keep[3], flush[3], caller[3];
    {
      Reports reports;
      unit("cExp", slot, 3, a, keep);
      EXPECT_EQ(reports.list().size(), 1u) << what;
    }
    EXPECT_TRUE(same(keep[0], C8{INFINITY, INFINITY})) << what << " " << show(keep[0]);
    for (int i : {1, 2})
      EXPECT_TRUE(matches(keep[i].real, Re, a[i].real, a[i].imag) &&
                  matches(keep[i].imag, Im, a[i].real, a[i].imag) && keep[i].real != 0 &&
                  std::fpclassify(keep[i].imag) == FP_SUBNORMAL)
          << what << " " << show(a[i]) << " gives " << show(keep[i]);
    {
      ModeScope mode(XEL_DENORMAL_FLUSH);
      Reports reports;
      unit("cExp", slot, 3, a, flush);
      EXPECT_TRUE(reports.list().empty()) << what;
    }
    EXPECT_TRUE(same(flush[0], C8{INFINITY, 0})) << what << " " << show(flush[0]);
    EXPECT_TRUE(same(flush[1], C8{0, 0})) << what << " " << show(flush[1]);
    EXPECT_TRUE(same(flush[2], C8{-0.0f, -0.0f})) << what << " " << show(flush[2]);
    for (int i : {1, 2}) EXPECT_TRUE(flush[i].real == 0 && flush[i].imag == 0) << what;
    {
      Reports quiet;
      // Toward zero with flush-to-zero and denormals-are-zero.
      ScopedFpEnv env(kMxcsrDefault | 0xE000, kX87Default);
      unit("cExp", slot, 3, a, caller);
      EXPECT_EQ(read_mxcsr() & kMxcsrControl, (kMxcsrDefault | 0xE000) & kMxcsrControl) << what;
      EXPECT_NE(read_mxcsr() & 0x08, 0u) << what << ": overflow raised";
    }
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same(caller[i], keep[i])) << what << " " << i;
  }
}

// Square roots of subnormal parts: exact in the keeping mode, zeros of the
// part's sign in the flushing mode (the HA rare-case routine flushes them
// too, and so does the compatible build's strided kernel).
TEST(ComplexVector, SqrtFlushAndKeep) {
  const C8 a[2] = {{1e-40f, 0}, {-0.0f, -1e-44f}};
  for (int slot = 0; slot < 3; ++slot)
    for (bool is_strided : {false, true}) {
      const std::string what = std::string("cSqrt ") + kSlotNames[slot] + (is_strided ? "I" : "");
      C8 keep[4], flush[4];
      const C8 sa[4] = {a[0], {}, a[1], {}};
      auto run = [&](C8 *r) {
        if (is_strided)
          strided("cSqrt", slot, 2, sa, 2, r, 2);
        else
          unit("cSqrt", slot, 2, a, r);
      };
      run(keep);
      const int second = is_strided ? 2 : 1;
      EXPECT_TRUE(matches(keep[0].real, RootRe, a[0].real, a[0].imag) && keep[0].imag == 0)
          << what << " " << show(keep[0]);
      EXPECT_TRUE(matches(keep[second].real, RootRe, a[1].real, a[1].imag) &&
                  matches(keep[second].imag, RootIm, a[1].real, a[1].imag))
          << what << " " << show(keep[second]);
      {
        ModeScope mode(XEL_DENORMAL_FLUSH);
        run(flush);
      }
      // The compatible build's unit-stride kernel keeps the caller's
      // environment and computes subnormal parts exactly in every mode.
      if (!CVN_XEL_AVX2 && !is_strided) continue;
      EXPECT_TRUE(same(flush[0], C8{0, 0})) << what << " " << show(flush[0]);
      EXPECT_TRUE(same(flush[second], C8{0, -0.0f})) << what << " " << show(flush[second]);
    }
}

// zSqrt in the flushing mode: the LA/EP kernels and the strided HA chain
// read a subnormal part as a zero, while the HA unit-stride kernel (and a
// strided call handed to it) computes with it exactly.
TEST(ComplexVector, ZSqrtFlushByPath) {
  const C16 a[3] = {{1e-310, 0}, {}, {}};
  ModeScope mode(XEL_DENORMAL_FLUSH);
  for (int slot = 0; slot < 3; ++slot) {
    const std::string what = std::string("zSqrt ") + kSlotNames[slot];
    C16 unit_r, strided_r[3];
    unit("zSqrt", slot, 1, a, &unit_r);
    strided("zSqrt", slot, 1, a, 2, strided_r, 2);
    const bool exact = slot == XEL_SLOT_HA || !CVN_XEL_AVX2;
    if (exact)
      EXPECT_TRUE(matches(unit_r.real, RootRe, a[0].real, a[0].imag) && unit_r.imag == 0)
          << what << " " << show(unit_r);
    else
      EXPECT_TRUE(same(unit_r, C16{0, 0})) << what << " " << show(unit_r);
    EXPECT_TRUE(same(strided_r[0], C16{0, 0})) << what << " strided " << show(strided_r[0]);
  }
}

// The extended routines under zSqrt, zExp and zLn run at 64-bit x87
// precision whatever the caller's: under a caller's 53-bit precision every
// kernel gives the same bits, and the caller's control word comes back.
TEST(ComplexVector, ExtendedRoutinesRaiseThePrecision) {
  std::vector<C16> a(20);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1e3, 1e3);
  for (C16 &e : a) e = {u(rng), u(rng)};
  // The LA/EP square root chain's elements; zExp's extended routine.
  a[3] = {0, 2}, a[7] = {-4, 0}, a[11] = {1e-310, 3}, a[12] = {-700, 0.5}, a[13] = {705, -3};
  // zLn's rare-case chain: zero and subnormal parts, tiny parts on its
  // near-1 path, huge ones on its logarithm's.
  std::vector<C16> b = a;
  b[12] = {1, 1e-200}, b[13] = {-0.6, 1e-300}, b[15] = {1e300, -1e300};
  Reports quiet;
  for (const auto &[name, v] : {std::tuple{"zSqrt", &a}, {"zExp", &a}, {"zLn", &b}})
    for (int slot = 0; slot < 3; ++slot)
      for (bool is_strided : {false, true}) {
        const std::string what = std::string(name) + " " + kSlotNames[slot] + (is_strided ? "I" : "");
        std::vector<C16> wide(40), narrow(40);
        auto run = [&, name = name, v = v](C16 *r) {
          if (is_strided)
            strided(name, slot, 20, v->data(), 1, r, 2);
          else
            unit(name, slot, 20, v->data(), r);
        };
        {
          ScopedFpEnv env(kMxcsrDefault, kX87Default);
          run(wide.data());
        }
        {
          ScopedFpEnv env(kMxcsrDefault, (kX87Default & ~0x0300) | 0x0200);
          run(narrow.data());
          EXPECT_EQ(read_x87_control(), (kX87Default & ~0x0300) | 0x0200) << what;
        }
        for (int i = 0; i < 20; ++i)
          EXPECT_TRUE(same(wide[i], narrow[i])) << what << " " << show((*v)[i]) << ": "
                                                << show(wide[i]) << " and " << show(narrow[i]);
      }
}

// zExp in the flushing mode: the LA/EP kernels flush a subnormal imaginary
// part and a subnormal result, while the HA unit-stride kernel reads no mode
// and keeps both (as does the extended routine of every strided HA kernel).
TEST(ComplexVector, ZExpFlushByPath) {
  const C16 a[2] = {{-708, 1}, {-1, 1e-310}};
  for (bool flush : {false, true})
    for (int slot = 0; slot < 3; ++slot)
      for (bool is_strided : {false, true}) {
        const std::string what = std::string("zExp ") + kSlotNames[slot] + (is_strided ? "I" : "") +
                                 (flush ? " flush" : " keep");
        C16 r[4] = {};
        {
          ModeScope mode(flush ? XEL_DENORMAL_FLUSH : XEL_DENORMAL_KEEP);
          const C16 sa[4] = {a[0], {}, a[1], {}};
          if (is_strided)
            strided("zExp", slot, 2, sa, 2, r, 2);
          else
            unit("zExp", slot, 2, a, r);
        }
        const C16 &r0 = r[0], &r1 = r[is_strided ? 2 : 1];
        const bool keeps = !flush || slot == XEL_SLOT_HA || !CVN_XEL_AVX2;
        EXPECT_TRUE(matches(r0.imag, Im, a[0].real, a[0].imag)) << what << " " << show(r0);
        EXPECT_TRUE(matches(r1.real, Re, a[1].real, a[1].imag)) << what << " " << show(r1);
        if (keeps) {
          EXPECT_TRUE(matches(r0.real, Re, a[0].real, a[0].imag) &&
                      std::fpclassify(r0.real) == FP_SUBNORMAL)
              << what << " " << show(r0);
          EXPECT_TRUE(matches(r1.imag, Im, a[1].real, a[1].imag) &&
                      std::fpclassify(r1.imag) == FP_SUBNORMAL)
              << what << " " << show(r1);
        } else {
          EXPECT_EQ(bits(r0.real), 0u) << what << " " << show(r0);
          EXPECT_EQ(bits(r1.imag), 0u) << what << " " << show(r1);
        }
      }
}

// The strided HA zExp kernel: every element through the extended routine,
// reports under "vzExpI" with the element number, the callback's
// replacement kept; quoted values.
TEST(ComplexVector, ZExpStridedHA) {
  struct Row {
    C16 a;
    Part re, im;
    bool reported;
  };
  const Row rows[] = {
      {{1, 1}, E(1.4686939399158851), E(2.2873552871788423), false},
      {{3.5, -2.25}, E(-20.80225342499258), E(-25.766245571888103), false},
      {{0, -0.0}, E(1), E(-0.0), false},
      {{2, 1e-310}, E(7.38905609893065), E(7.38905609893065e-310), false},
      {{-500, 1e-300}, E(7.124576406741286e-218), E(0), false},
      {{710, 1}, Re, E(INFINITY), true},
      {{1000, 0}, E(INFINITY), E(0), false},
      {{NAN, 0}, N, E(0), false},
      {{0, NAN}, N, N, false},
  };
  const int n = (int)std::size(rows);
  std::vector<C16> a((size_t)n * 2), r((size_t)n * 3);
  for (int i = 0; i < n; ++i) a[(size_t)i * 2] = rows[i].a;
  for (int slot = 0; slot < (CVN_XEL_AVX2 ? 1 : 3); ++slot) {
    const int s = CVN_XEL_AVX2 ? XEL_SLOT_HA : slot;
    Reports reports;
    reports.replace_complex(5, 7.5, -2.25);
    strided("zExp", s, n, a.data(), 2, r.data(), 3);
    ASSERT_EQ(reports.list().size(), 1u) << kSlotNames[s];
    EXPECT_EQ(reports.list()[0].index, 5);
    EXPECT_EQ(reports.list()[0].name, "vzExpI");
    EXPECT_TRUE(same(r[15], C16{7.5, -2.25})) << show(r[15]);
    for (int i = 0; i < n; ++i) {
      if (i == 5) continue;
      const C16 &x = rows[i].a, &got = r[(size_t)i * 3];
      EXPECT_TRUE(matches(got.real, rows[i].re, x.real, x.imag) &&
                  matches(got.imag, rows[i].im, x.real, x.imag))
          << kSlotNames[s] << " " << show(x) << " gives " << show(got);
    }
  }
}

#if !CVN_XEL_AVX2
// The compatible build's unit-stride logarithms: the extended routine per
// element in every slot, silent at zero and at infinities.
TEST(ComplexVector, LnElementLoops) {
  const double pi = 3.141592653589793;
  const C16 a[] = {{1, 0}, {-1, 0}, {-1, -0.0}, {0, 0}, {-INFINITY, 1}, {3, 4}, {1e-300, -1e300}};
  const int n = (int)std::size(a);
  for (int slot = 0; slot < 3; ++slot) {
    Reports reports;
    C16 z[std::size(a)];
    C8 c[std::size(a)], ca[std::size(a)];
    for (int i = 0; i < n; ++i) ca[i] = {(float)a[i].real, (float)a[i].imag};
    unit("zLn", slot, n, a, z);
    unit("cLn", slot, n, ca, c);
    EXPECT_TRUE(reports.list().empty());
    EXPECT_TRUE(same(z[0], C16{0, 0}) && same(z[1], C16{0, pi}) && same(z[2], C16{0, -pi}))
        << show(z[1]);
    EXPECT_TRUE(same(z[3], C16{-INFINITY, 0}) && same(z[4], C16{INFINITY, pi})) << show(z[4]);
    EXPECT_TRUE(same(c[1], C8{0, (float)pi}) && same(c[3], C8{-INFINITY, 0})) << show(c[1]);
    for (int i : {5, 6}) {
      const std::complex<long double> w = std::log(std::complex<long double>(a[i].real, a[i].imag));
      EXPECT_TRUE(same(z[i], C16{(double)w.real(), (double)w.imag()})) << show(z[i]);
    }
  }
}
#endif

}  // namespace
}  // namespace cvn::test
