// Edge values, statuses and quoted values of the double-precision inverse
// error functions (the harness is edge_cases.h), among ordinary arguments
// 0.5: each case runs alone, in a full pass and in the tail, through both
// stride forms.  Also the exact symmetries of every slot, and the tiny
// arguments of ErfInv's rare-case routine against MPFR (within one ulp of
// x sqrt(pi)/2, on the subnormal grid).  The accuracy tests hold the other
// values to their bounds.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <vector>

#include "edge_cases.h"
#include "support/ulp.h"

namespace cvn::test {
namespace {

constexpr uint64_t D(double x) { return std::bit_cast<uint64_t>(x); }
double F(uint64_t b) { return std::bit_cast<double>(b); }

constexpr uint64_t kNaN = 0x7FF8000000012345, kNegNaN = 0xFFF8000000000123;
constexpr uint64_t kSNaN = 0xFFF0000000012345, kQuietedSNaN = 0xFFF8000000012345;
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000;
constexpr uint64_t kInf = 0x7FF0000000000000, kNegInf = 0xFFF0000000000000;
constexpr uint64_t kSign = 0x8000000000000000;
constexpr uint64_t kTiny = 0x0000000000000001;     // 5e-324
constexpr uint64_t kLowest = 0x3CA0000100000000;   // 2^-53 + 2^-73: the LA and HA path
constexpr uint64_t kBelowOne = 0x3FEFFFFFFFFFFFFF;  // 1 - 2^-53

constexpr unsigned LAHA = LA | HA;

// clang-format off
const Case kErfInv[] = {
  {"dErfInv", 0, Expect::bits, 0, 0, 0},
  {"dErfInv", kSign, Expect::bits, kSign, 0, 0},
  {"dErfInv", D(1.0), Expect::bits, kInf, 2, ZE},
  {"dErfInv", D(-1.0), Expect::bits, kNegInf, 2, ZE},
  {"dErfInv", D(1.0) + 1, Expect::bits, kDefaultNaN, 1, IE},
  {"dErfInv", D(-2.0), Expect::bits, kDefaultNaN, 1, IE},
  {"dErfInv", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dErfInv", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dErfInv", kNaN, Expect::bits, kNaN, 0, 0},
  {"dErfInv", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dErfInv", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
  // Quoted values: HA's are the correctly rounded ones; LA and EP results
  // depend on the last bits of their fitted rows (the accuracy tests bound
  // them).
  {"dErfInv", D(0.5), Expect::bits, D(0.4769362762044699), 0, 0, 0, HA},
  {"dErfInv", D(-0.5), Expect::bits, D(-0.4769362762044699), 0, 0, 0, HA},
  {"dErfInv", D(0.5), Expect::normal, 0, 0, 0, 0, LA | EP, AVX2},
  {"dErfInv", kBelowOne, Expect::bits, D(5.8635847487551676), 0, 0, 0, LAHA},
  {"dErfInv", kBelowOne | kSign, Expect::bits, D(-5.8635847487551676), 0, 0, 0, LAHA},
  {"dErfInv", kBelowOne, Expect::normal, 0, 0, 0, 0, EP, AVX2},
  {"dErfInv", kLowest, Expect::bits, D(9.839104760096699e-17), 0, 0, 0, LAHA},
  // 2^-53 and its upper word: the routine in LA and HA, row 847 in EP.
  {"dErfInv", D(0x1p-53), Expect::bits, D(9.839095376804142e-17), 0, 0, 0, LAHA},
  {"dErfInv", D(0x1p-53), Expect::normal, 0, 0, 0, 0, EP, AVX2},
  {"dErfInv", kLowest - 1, Expect::normal, 0, 0, 0, 0, LAHA},
  {"dErfInv", D(1e-300), Expect::bits, D(8.86226925452758e-301), 0, 0, 0, LAHA},
  {"dErfInv", D(1e-300), Expect::bits, D(8.862269254527582e-301), 0, 0, 0, EP, AVX2},
  // The routine's sum rounds up to the anchor's next binade: 2^-1022.
  {"dErfInv", 0x00120DD750429B6D, Expect::bits, 0x0010000000000000, 0, 0, 0, ALL, BOTH, UE},
  {"dErfInv", 0x80120DD750429B6D, Expect::bits, 0x8010000000000000, 0, 0, 0, ALL, BOTH, UE},
  {"dErfInv", kTiny, Expect::bits, kTiny, 0, 0, 0, ALL, BOTH, UE},
  {"dErfInv", kTiny | kSign, Expect::bits, kTiny | kSign, 0, 0, 0, ALL, BOTH, UE},
  {"dErfInv", 0x000FFFFFFFFFFFFF, Expect::subnormal, 0, 0, 0, 0, ALL, BOTH, UE},
  {"dErfInv", kTiny, Expect::bits, 0, 0, 0, FLUSH},
  {"dErfInv", kTiny | kSign, Expect::bits, kSign, 0, 0, FLUSH},
  {"dErfInv", 0x000FFFFFFFFFFFFF | kSign, Expect::bits, kSign, 0, 0, FLUSH},
};
// clang-format on

// clang-format off
// ErfcInv: 1 gives +0 in the vector path; the ends and the far tail go to
// the double-double routine.
const Case kErfcInv[] = {
  {"dErfcInv", D(1.0), Expect::bits, 0, 0, 0},
  {"dErfcInv", 0, Expect::bits, kInf, 2, ZE},
  {"dErfcInv", kSign, Expect::bits, kInf, 2, ZE},
  {"dErfcInv", D(2.0), Expect::bits, kNegInf, 2, ZE},
  {"dErfcInv", D(2.0) + 1, Expect::bits, kDefaultNaN, 1, IE},
  {"dErfcInv", D(-1.0), Expect::bits, kDefaultNaN, 1, IE},
  {"dErfcInv", kTiny | kSign, Expect::bits, kDefaultNaN, 1, IE},
  {"dErfcInv", kInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dErfcInv", kNegInf, Expect::bits, kDefaultNaN, 1, IE},
  {"dErfcInv", kNaN, Expect::bits, kNaN, 0, 0},
  {"dErfcInv", kNegNaN, Expect::bits, kNegNaN, 0, 0},
  {"dErfcInv", kSNaN, Expect::bits, kQuietedSNaN, 0, IE},
  {"dErfcInv", D(0.5), Expect::bits, D(0.4769362762044699), 0, 0, 0, HA},
  {"dErfcInv", D(1.5), Expect::bits, D(-0.4769362762044699), 0, 0, 0, HA},
  {"dErfcInv", D(0.5), Expect::normal, 0, 0, 0, 0, LA | EP, AVX2},
  {"dErfcInv", kLowest, Expect::bits, D(5.863584668567875), 0, 0, 0, LAHA},
  {"dErfcInv", D(1.9999999999999998), Expect::bits, D(-5.805018683193453), 0, 0, 0, HA},
  // The far tail, through the double-double routine (the compatible
  // build's is within one ulp of these).
  {"dErfcInv", D(0x1p-53), Expect::bits, D(5.8635847487551676), 0, 0, 0, ALL, AVX2},
  {"dErfcInv", D(0x1p-53) - 1, Expect::bits, D(5.8635847487551676), 0, 0, 0, ALL, AVX2},
  {"dErfcInv", D(1e-300), Expect::bits, D(26.209469960516124), 0, 0, 0, ALL, AVX2},
  {"dErfcInv", 0x0010000000000000, Expect::bits, D(26.54325845425098), 0, 0, 0, ALL, AVX2},
  {"dErfcInv", kTiny, Expect::bits, D(27.21329321081295), 0, 0, 0, ALL, AVX2},
  {"dErfcInv", D(0x1p-53), Expect::normal, 0, 0, 0, 0, ALL, CMPT},
  {"dErfcInv", kTiny, Expect::normal, 0, 0, 0, 0, ALL, CMPT},
  {"dErfcInv", kTiny, Expect::bits, kInf, 2, ZE, FLUSH},
};
// clang-format on

TEST(DoubleInverseErfEdges, ValuesStatusesAndFlags) {
  std::vector<Case> all(std::begin(kErfInv), std::end(kErfInv));
  all.insert(all.end(), std::begin(kErfcInv), std::end(kErfcInv));
  for (Case &c : all) c.ordinary = D(0.5);
  run_edge_cases(all.data(), all.data() + all.size());
}

// The results of every slot and form of `name` at the arguments a, and at
// `mirror`(a): exact negatives of each other, bit for bit.
void check_symmetry(const char *name, const std::vector<double> &a, double (*mirror)(double)) {
  const UnaryFunction *f = nullptr;
  for (const UnaryFunction &g : registered_unary())
    if (g.name == name) f = &g;
  ASSERT_NE(f, nullptr) << name;
  std::vector<double> m(a.size());
  for (size_t i = 0; i < a.size(); ++i) m[i] = mirror(a[i]);
  for (int slot = 0; slot < 3; ++slot)
    for (bool strided : {false, true}) {
      const std::vector<double> r = call_unary(*f, slot, strided, a), s = call_unary(*f, slot, strided, m);
      int failures = 0;
      for (size_t i = 0; i < a.size() && failures < 5; ++i)
        if (D(s[i]) != (D(r[i]) ^ kSign)) {
          ++failures;
          ADD_FAILURE() << name << " slot " << slot << (strided ? " strided" : "") << std::hexfloat
                        << ": " << a[i] << " gives " << r[i] << ", " << m[i] << " gives " << s[i];
        }
    }
}

TEST(DoubleInverseErfEdges, SymmetriesAreExact) {
  std::vector<double> a = sample({F(kLowest), F(kBelowOne)}, Elem::f64, 4000, 5);
  const std::vector<double> tiny = sample({0x1p-1074, 0x1p-30}, Elem::f64, 1000, 6);
  a.insert(a.end(), tiny.begin(), tiny.end());
  check_symmetry("dErfInv", a, [](double x) { return -x; });
  // erfcinv(2 - x) = -erfcinv(x) where 2 - x is exact: x in (1, 3/2].
  check_symmetry("dErfcInv", sample({1 + 0x1p-52, 1.5}, Elem::f64, 4000, 9), [](double x) { return 2 - x; });
}

// x sqrt(pi)/2 within one ulp, subnormal results on their grid (an error in
// units of 2^-1074), in the LA and HA slots of both builds (EP computes these
// in its vector path, within its relative bound).
TEST(DoubleInverseErfEdges, TinyArgumentsWithinOneUlp) {
  const UnaryFunction *f = nullptr;
  for (const UnaryFunction &g : registered_unary())
    if (g.name == "dErfInv") f = &g;
  ASSERT_NE(f, nullptr);
  std::vector<double> a = sample({0x1p-1074, F(kLowest) * 0.9999}, Elem::f64, 3000, 7);
  const std::vector<double> low = sample({0x1p-1074, 0x1p-1020}, Elem::f64, 2000, 8);
  a.insert(a.end(), low.begin(), low.end());
  mpfr_t y, half_root_pi;
  mpfr_inits2(200, y, half_root_pi, (mpfr_ptr)0);
  mpfr_const_pi(half_root_pi, MPFR_RNDN);
  mpfr_sqrt(half_root_pi, half_root_pi, MPFR_RNDN);
  mpfr_div_2ui(half_root_pi, half_root_pi, 1, MPFR_RNDN);
  for (int slot : {XEL_SLOT_LA, XEL_SLOT_HA})
    for (bool strided : {false, true}) {
      const std::vector<double> r = call_unary(*f, slot, strided, a);
      double worst = 0, at = 0;
      for (size_t i = 0; i < a.size(); ++i) {
        mpfr_set_d(y, a[i], MPFR_RNDN);
        mpfr_mul(y, y, half_root_pi, MPFR_RNDN);
        const double e = ulp_error(r[i], y, Elem::f64);
        if (e > worst) worst = e, at = a[i];
      }
      EXPECT_LE(worst, 1.0) << "slot " << slot << (strided ? " strided" : "") << std::hexfloat
                            << " at " << at;
    }
  mpfr_clears(y, half_root_pi, (mpfr_ptr)0);
}

}  // namespace
}  // namespace cvn::test
