// Zeros, infinities and NaNs of the complex kernels.
//
// Signed zeros and overflow reports of the complex arithmetic kernels
// (the harness is complex_calls.h): the rules of
// infinite and NaN parts in bits, overflow from finite parts reported with
// status 3 by LA and HA (every slot of the compatible build) and never by
// EP.
//
// Zeros, infinities, NaNs and quoted values of the complex elementary functions: each
// case runs on complex doubles and, where its argument is a pair of floats,
// on complex floats, through the unit-stride kernel, the strided kernel and
// in place, in all three slots.  A part is checked bit for bit (signed zeros,
// infinities and NaNs with their signs as the functions fix them), as any
// NaN where only that is fixed, or against MPC within one ulp where the
// value is a rounded transcendental; flags are checked where a case names
// them.
#include "complex_calls.h"

#include <gtest/gtest.h>
#include <mpc.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <string>

#include "kernel_calls.h"
#include "support/fpenv.h"

namespace cvn::test {
namespace {

constexpr double inf = INFINITY, nan = NAN, omega = DBL_MAX;
constexpr unsigned LAHA = LA | HA;
constexpr int OVERFLOW = XEL_ERRSTATUS_OVERFLOW;

// clang-format off
const CxCase kAdd[] = {
  {"cAdd", {3e38, 1}, {3e38, 2}, {inf, 3}, OVERFLOW, LAHA},
  {"cAdd", {3e38, 1}, {3e38, 2}, {inf, 3}, 0, EP, AVX2},
  {"cSub", {-3e38, 0}, {3e38, 0}, {-inf, 0}, OVERFLOW, LAHA},
  {"cAdd", {nan, 3e38}, {0, 3e38}, {nan, inf}, OVERFLOW, LAHA},  // a NaN part does not prevent it
  {"cAdd", {inf, 1}, {1, 1}, {inf, 2}},
  {"cAdd", {inf, 0}, {-inf, 0}, {nan, 0}},
  {"zAdd", {nan, 1}, {2, 3}, {nan, 4}},  // through the rare-case routine, quietly
  {"zSub", {nan, 1}, {2, 3}, {nan, -2}},
  {"zAdd", {1e308, -1e308}, {1e308, 1}, {inf, -1e308 + 1}, OVERFLOW, LAHA},
  {"zSub", {1, -1e308}, {2, 1e308}, {-1, -inf}, OVERFLOW, LAHA},
  {"zSub", {1, -1e308}, {2, 1e308}, {-1, -inf}, 0, EP, AVX2},
  {"cAdd", {-0.0, -0.0}, {-0.0, -0.0}, {-0.0, -0.0}},
  {"cSub", {0, 0}, {0, 0}, {0, 0}},
  {"zSub", {-0.0, 0}, {0, -0.0}, {-0.0, 0}},
  // Subnormal parts count as zeros under flushing, in the rare-case routine too.
  {"cAdd", {1e-40, 1}, {0, 1}, {0, 2}, 0, ALL, BOTH, FLUSH},
  {"zAdd", {1e-310, 1e308}, {0, 1e308}, {0, inf}, OVERFLOW, LAHA, BOTH, FLUSH},
};

// The rows of the rules (z, w) for cMul; cMulByConj gets conj(w).
struct Rule {
  Cx z, w, r;
};
const Rule kSingleRules[] = {
  {{inf, 0}, {1, 0}, {inf, nan}},     {{inf, nan}, {1, 0}, {inf, nan}},
  {{nan, 0}, {1, 0}, {nan, nan}},     {{inf, 0}, {0, 0}, {nan, nan}},
  {{inf, inf}, {1, 1}, {nan, inf}},   {{inf, inf}, {1, -3}, {inf, -inf}},
  {{1.5, inf}, {1.5, inf}, {-inf, nan}}, {{1, 1}, {inf, nan}, {inf, inf}},
  {{1, -2}, {inf, inf}, {inf, -inf}}, {{-inf, 2}, {0, -1}, {nan, inf}},
  {{0, inf}, {1.5, nan}, {nan, nan}}, {{0, 0}, {inf, 1}, {nan, nan}},
};
const Rule kDoubleRules[] = {
  {{inf, 0}, {1, 0}, {inf, nan}},     {{inf, nan}, {1, 0}, {inf, nan}},
  {{nan, 0}, {1, 0}, {nan, nan}},     {{inf, 0}, {0, 0}, {nan, nan}},
  {{inf, inf}, {1, 1}, {nan, inf}},   {{inf, inf}, {1, -3}, {inf, -inf}},
  {{1, 1}, {inf, nan}, {inf, inf}},   {{nan, nan}, {inf, 0}, {nan, nan}},
  {{0x1p-1074, inf}, {0x1p-1074, nan}, {nan, nan}},
  {{0x1p-1074, inf}, {0x1p-1074, inf}, {-inf, nan}},
  {{-3, inf}, {omega, -inf}, {inf, nan}},
  {{0x1p-1074, -3}, {omega, inf}, {inf, inf}},
  {{omega, omega}, {nan, 2}, {nan, nan}},
};

TEST(ComplexSpecial, InfiniteAndNanPartsOfProducts) {
  std::vector<CxCase> cases;
  for (const Rule &r : kSingleRules) {
    cases.push_back({"cMul", r.z, r.w, r.r});
    cases.push_back({"cMulByConj", r.z, {r.w.re, -r.w.im}, r.r});
  }
  for (const Rule &r : kDoubleRules) {
    cases.push_back({"zMul", r.z, r.w, r.r});
    cases.push_back({"zMulByConj", r.z, {r.w.re, -r.w.im}, r.r});
  }
  run_complex_cases(cases.data(), cases.data() + cases.size());
}

const CxCase kSingleProducts[] = {
  {"cMul", {1, 0}, {1, 0}, {1, 0}},  // EP: through the rare-case routine, its imaginary part zero
  {"cMul", {0, 0}, {-0.0, 0}, {-0.0, 0}},
  {"cMul", {1, 0}, {-1, -0.0}, {-1, -0.0}},
  {"cMulByConj", {1, 0}, {1, 0}, {1, 0}},
  {"cMul", {3e38, 1}, {2, 0}, {inf, 2}, OVERFLOW, LAHA},
  {"cMul", {3e38, 1}, {2, 0}, {inf, 2}, 0, EP, AVX2},
  {"cMulByConj", {3e38, 1}, {2, -0.0}, {inf, 2}, OVERFLOW, LAHA},
  {"cMul", {1e-30, 0}, {1e-30, 0}, {0, 0}},
  // A real part that cancels to 2^-22: EP's routine gives LA and HA's result.
  {"cMul", {1 + 0x1p-11, 1}, {1 + 0x1p-11, 1 + 0x1p-10}, {0x1p-22, 2 + 0x1p-9 + 0x1p-21}},
};

const CxCase kDoubleProducts[] = {
  {"zMul", {1, 2}, {3, 4}, {-5, 10}},
  {"zMulByConj", {1, 2}, {3, 4}, {11, 2}},
  {"zMul", {1e300, 0}, {1e300, 0}, {inf, 0}, OVERFLOW, LAHA},
  {"zMul", {1e300, 0}, {1e300, 0}, {inf, 0}, 0, EP, AVX2},
  {"zMul", {1e300, 1e300}, {1e300, -1e300}, {inf, 0}, OVERFLOW, LAHA},
  {"zMul", {1e300, 1e300}, {1e300, -1e300}, {inf, 0}, 0, EP, AVX2},
  {"zMul", {-3, -3}, {omega, omega}, {0, -inf}, OVERFLOW, LAHA},
  {"zMul", {0, -3}, {omega, 0}, {0, -inf}, OVERFLOW, LAHA},
  {"zMul", {0, -3}, {omega, 0}, {0, -inf}, 0, EP, AVX2},
  {"zMul", {1e300, 1e300}, {1e300, 1e300}, {0, inf}, OVERFLOW, LAHA},
  {"zMul", {1e300, 1e300}, {1e300, 1e300}, {0, inf}, 0, EP, AVX2},
  // x u = 1 + 2^-53 exactly, y v = -2^-81, 80 binades below: dropped, so the
  // tie goes to even; EP keeps it.  One binade closer it counts everywhere.
  {"zMul", {1.5, 0x1p-500}, {3002399751580331 * 0x1p-52, -0x1p419}, {1, -0x1.8p419}, 0, LAHA},
  {"zMul", {1.5, 0x1p-500}, {3002399751580331 * 0x1p-52, -0x1p419}, {1 + 0x1p-52, -0x1.8p419}, 0, EP, AVX2},
  {"zMul", {1.5, 0x1p-500}, {3002399751580331 * 0x1p-52, -0x1p420}, {1 + 0x1p-52, -0x1.8p420}},
  {"zMul", {1.5 * 0x1p-540, 0}, {0x1p-535, 0}, {0x1p-1074, 0}},
  {"zMul", {0x1p-540, 0x1p-600}, {0x1p-535, 0x1p-500}, {0, 0x1p-1040}},
  {"zMul", {-0.0, 0}, {0, -0.0}, {0, 0}},
  {"zMulByConj", {-0.0, 0}, {0, -0.0}, {-0.0, 0}},
  {"zMul", {1.5, -0.0}, {-0.0, 2}, {0, 3}},
  {"zMulByConj", {1.5, -0.0}, {-0.0, 2}, {-0.0, -3}},
  {"zMul", {-0.0, 0}, {1, 1}, {-0.0, 0}},
  {"zMul", {0x1p-500, 1}, {3 * 0x1p500, 3}, {0, 3 * 0x1p500}},  // exact cancellation
  // Under flushing a subnormal part is a zero; the compatible unit-stride
  // kernel reads no mode and never flushes.
  {"zMul", {0x1p-1074, 1}, {1, 0}, {0, 1}, 0, ALL, AVX2, FLUSH},
  {"zMul", {0x1p-1074, 1}, {1, 0}, {0, 1}, 0, ALL, CMPT, FLUSH, STRIDED},
  {"zMul", {0x1p-1074, 1}, {1, 0}, {0x1p-1074, 1}, 0, ALL, CMPT, FLUSH, UNIT},
  {"zMul", {0x1p-1074, 1}, {1, 0}, {0x1p-1074, 1}},
};

TEST(ComplexSpecial, Products) {
  run_complex_cases(kSingleProducts);
  run_complex_cases(kDoubleProducts);
}

const CxCase kSingleQuotients[] = {
  {"cDiv", {1, 2}, {3, 4}, {0.44f, 0.08f}, 0, LAHA},
  {"cDiv", {1, 1}, {0, 0}, {inf, inf}, 0, LAHA},
  {"cDiv", {1, 0}, {0, 0}, {inf, nan}, 0, LAHA},
  {"cDiv", {1, 1}, {-0.0, 0}, {-inf, -inf}, 0, LAHA},
  {"cDiv", {0, 0}, {0, 0}, {nan, nan}},
  {"cDiv", {inf, nan}, {0, 0}, {inf, nan}, 0, LAHA},
  {"cDiv", {nan, 1}, {0, 0}, {nan, nan}},
  {"cDiv", {3e38, 3e38}, {1e-38, 1e-38}, {inf, 0}, OVERFLOW, LAHA},
  {"cDiv", {2e38, 0}, {0.5, 0}, {inf, 0}, OVERFLOW, LAHA},
  {"cDiv", {1, 0}, {1e-40, 0}, {inf, 0}, OVERFLOW, LAHA},
  // Under flushing the subnormal divisor is a zero (the compatible
  // unit-stride kernel keeps the caller's MXCSR instead).
  {"cDiv", {1, 0}, {1e-40, 0}, {inf, nan}, 0, LAHA, AVX2, FLUSH},
  {"cDiv", {1, 0}, {1e-40, 0}, {inf, nan}, 0, LAHA, CMPT, FLUSH, STRIDED},
  {"cDiv", {1e-45, 0}, {3e38, 0}, {0, 0}, 0, LAHA},
  {"cDiv", {inf, 0}, {2, 0}, {inf, nan}, 0, LAHA},
  {"cDiv", {inf, inf}, {1, 1}, {inf, nan}, 0, LAHA},
  {"cDiv", {inf, 1}, {inf, 1}, {nan, nan}, 0, LAHA},
  {"cDiv", {1, 1}, {nan, 0}, {nan, nan}},
  {"cDiv", {1, 2}, {inf, 0}, {0, 0}, 0, LAHA},
  {"cDiv", {1, 2}, {-inf, 0}, {-0.0, -0.0}, 0, LAHA},
  {"cDiv", {1, 1}, {inf, inf}, {0, 0}, 0, LAHA},
  {"cDiv", {3e38, 3e38}, {inf, inf}, {0, 0}, 0, LAHA},  // scaled by 2^-48 first
  {"cDiv", {3e38, 3e38}, {-inf, -inf}, {-0.0, 0}, 0, LAHA},
  // EP: the estimate of 1 / |b|^2, nothing tested.
  {"cDiv", {1, 1}, {0, 0}, {nan, nan}, 0, EP, AVX2},
  {"cDiv", {1, 1}, {1e20, 0}, {0, 0}, 0, EP, AVX2},
  {"cDiv", {1e20, 0}, {1e20, 0}, {nan, 0}, 0, EP, AVX2, 0, UNIT},
  {"cDiv", {1e20, 0}, {1e20, 0}, {0, 0}, 0, EP, AVX2, 0, STRIDED},
};

// The rows of the rules for zDiv (LA and HA), then its edge cases.
const CxCase kDoubleQuotients[] = {
  {"zDiv", {1, 0}, {0, 0}, {inf, nan}, 0, LAHA},
  {"zDiv", {1, 0}, {-0.0, 0}, {-inf, nan}, 0, LAHA},
  {"zDiv", {1, 1}, {0, -0.0}, {inf, inf}, 0, LAHA},
  {"zDiv", {0, 0}, {0, 0}, {nan, nan}},
  {"zDiv", {nan, 1.5}, {0, 0}, {nan, nan}},
  {"zDiv", {inf, nan}, {0, 0}, {inf, nan}, 0, LAHA},
  {"zDiv", {inf, 0}, {1, 1}, {inf, -inf}, 0, LAHA},
  {"zDiv", {inf, inf}, {1, -1}, {nan, inf}, 0, LAHA},
  {"zDiv", {1, 1}, {inf, 0}, {0, 0}, 0, LAHA},
  {"zDiv", {1, 2}, {inf, inf}, {0, 0}, 0, LAHA},
  {"zDiv", {1e308, 1e308}, {inf, inf}, {0, 0}, 0, LAHA},  // scaled by 2^-106 first
  {"zDiv", {inf, 1}, {inf, 1}, {nan, nan}, 0, LAHA},
  {"zDiv", {1, 2}, {3, 4}, {0.44, 0.08}},
  {"zDiv", {1, 0}, {0, 0}, {nan, nan}, 0, EP, AVX2},
  {"zDiv", {1e300, 1e300}, {1e-300, 1e-300}, {inf, 0}, OVERFLOW, LAHA},
  {"zDiv", {1e300, 1e300}, {1e-300, 1e-300}, {inf, nan}, 0, EP, AVX2},
  {"zDiv", {0, 1.5}, {-0.0, 0x1p-1074}, {inf, -0.0}, OVERFLOW, LAHA},
  {"zDiv", {0, 1.5}, {-0.0, 0x1p-1074}, {inf, 0}, 0, EP, AVX2},
  {"zDiv", {1, 0}, {0, 3}, {0, -1.0 / 3}},
  {"zDiv", {1, 0}, {2, 0}, {0.5, 0}},
  {"zDiv", {1.5, -1e-310}, {-1e-310, 0}, {-inf, 1}, OVERFLOW, LAHA},
  {"zDiv", {1.5, -1e-310}, {-1e-310, 0}, {-inf, 1.0000000000021614}, 0, EP, AVX2},
  {"zDiv", {inf, 0}, {1, 1}, {nan, nan}, 0, EP, AVX2},
  {"zDiv", {1, 1}, {inf, 0}, {nan, nan}, 0, EP, AVX2},
};

TEST(ComplexSpecial, Quotients) {
  run_complex_cases(kSingleQuotients);
  run_complex_cases(kDoubleQuotients);
}

TEST(ComplexSpecial, SumsAndDifferences) { run_complex_cases(kAdd); }
// clang-format on

}  // namespace

namespace {

constexpr double kInf = INFINITY, kNaN = NAN;
constexpr double kPi = 3.141592653589793, kPi2 = 1.5707963267948966, kPi4 = 0.7853981633974483;
// A quiet NaN with its sign bit set.
const double kNegNaN = std::bit_cast<double>(0xFFF8000000000000ull);

struct Part {
  enum Kind { exact, nan, oracle } kind;
  double value = 0;
};
Part E(double v) { return {Part::exact, v}; }
const Part N = {Part::nan};
const Part O = {Part::oracle};  // within one ulp of MPC's value

constexpr uint32_t IE = 0x01, ZE = 0x04, OE = 0x08, UE = 0x10, kChecked = IE | ZE | OE | UE;
constexpr uint32_t kUnchecked = 0x100;  // flags not checked

struct Case {
  const char *function;  // without the element letter
  double x, y;
  Part re, im;
  uint32_t flags = kUnchecked;  // IE ZE OE UE raised by a complex-double element
};

using MpcF = int (*)(mpc_ptr, mpc_srcptr, mpc_rnd_t);
MpcF reference(const std::string &f) {
  if (f == "Cos") return mpc_cos;
  if (f == "Sin") return mpc_sin;
  if (f == "Tan") return mpc_tan;
  if (f == "Cosh") return mpc_cosh;
  if (f == "Sinh") return mpc_sinh;
  if (f == "Tanh") return mpc_tanh;
  if (f == "Acos") return mpc_acos;
  if (f == "Asin") return mpc_asin;
  if (f == "Atan") return mpc_atan;
  if (f == "Acosh") return mpc_acosh;
  if (f == "Asinh") return mpc_asinh;
  if (f == "Atanh") return mpc_atanh;
  return mpc_log10;
}

template <typename C>
using Unit = void (*)(int, const C *, C *);
template <typename C>
using Strided = void (*)(int, const C *, int, C *, int);

// The element in every form and slot; the results must agree bit for bit.
template <typename C>
C run(const std::string &name, C x, uint32_t &flags, const std::string &what) {
  const C nan_fill = {(decltype(C::real))NAN, (decltype(C::real))NAN};
  C first{};
  for (int slot = 0; slot < 3; ++slot) {
    C r[3] = {nan_fill, nan_fill, nan_fill}, a[5] = {x, x, x, x, x}, s[7];
    for (C &v : s) v = nan_fill;
    ScopedFpEnv env(kMxcsrDefault, kX87Default);
    kernel_of<Unit<C>>(name, false, slot)(1, &x, &r[0]);
    if (slot == 0) flags = read_mxcsr() & kChecked;
    kernel_of<Strided<C>>(name, true, slot)(2, a, 3, s, 2);  // a[0] and a[3]
    C inplace = x;
    kernel_of<Unit<C>>(name, false, slot)(1, &inplace, &inplace);
    if (slot == 0) first = r[0];
    for (const C &v : {r[0], s[0], s[2], inplace}) {
      EXPECT_EQ(bits(v.real), bits(first.real)) << what << " slot " << slot;
      EXPECT_EQ(bits(v.imag), bits(first.imag)) << what << " slot " << slot;
    }
  }
  return first;
}

template <typename P>
void check_part(const char *which, P got, const Part &want, mpfr_srcptr exact, Elem elem,
                const std::string &what) {
  switch (want.kind) {
    case Part::exact:
      EXPECT_EQ(bits(got), bits((P)want.value)) << what << " " << which << ": " << std::hexfloat
                                                << (double)got << " for " << (double)(P)want.value;
      break;
    case Part::nan:
      EXPECT_TRUE(std::isnan(got)) << what << " " << which << ": " << std::hexfloat << (double)got;
      break;
    case Part::oracle:
      EXPECT_LE(ulp_error((double)got, exact, elem), 1.0)
          << what << " " << which << ": " << std::hexfloat << (double)got;
      break;
  }
}

template <typename C>
void run_case(const Case &c) {
  using P = decltype(C::real);
  const bool is_float = sizeof(P) == 4;
  const Elem elem = is_float ? Elem::f32 : Elem::f64;
  const std::string name = std::string(is_float ? "c" : "z") + c.function;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s(%a, %a)", name.c_str(), c.x, c.y);
  const std::string what = buf;
  uint32_t flags = 0;
  const C got = run<C>(name, C{(P)c.x, (P)c.y}, flags, what);
  mpc_t z, w;
  mpc_init2(z, 64);
  mpc_init2(w, 192);
  if (c.re.kind == Part::oracle || c.im.kind == Part::oracle) {
    mpc_set_d_d(z, c.x, c.y, MPC_RNDNN);
    reference(c.function)(w, z, MPC_RNDNN);
  }
  check_part("real part", got.real, c.re, mpc_realref(w), elem, what);
  check_part("imaginary part", got.imag, c.im, mpc_imagref(w), elem, what);
  if (!is_float && !(c.flags & kUnchecked)) {
    EXPECT_EQ(flags, c.flags) << what << ": flags";
  }
  mpc_clear(z);
  mpc_clear(w);
}

bool float_pair(double x, double y) {
  auto fits = [](double v) { return std::isnan(v) || (double)(float)v == v; };
  return fits(x) && fits(y);
}

void run_cases(const Case *begin, const Case *end) {
  for (const Case *c = begin; c != end; ++c) {
    run_case<cvn_xel_complex16>(*c);
    // The float kernels: where the argument is a pair of floats and the
    // result parts are exact or NaN (rounded values hold in float too, but
    // the flags and huge intermediates belong to double).
    if (float_pair(c->x, c->y)) run_case<cvn_xel_complex8>(*c);
  }
}

// clang-format off
const Case kHyperbolic[] = {
  // cosh: zeros, infinities and NaNs, and the signs they fix.
  {"Cosh", 0, 0, E(1), E(0), 0},
  {"Cosh", -0.0, 0, E(1), E(-0.0), 0},
  {"Cosh", kInf, 0, E(kInf), E(0), 0},
  {"Cosh", -kInf, 0, E(kInf), E(-0.0), 0},
  {"Cosh", kNaN, -0.0, N, E(-0.0), 0},
  {"Cosh", 0, kInf, N, E(0), IE},
  {"Cosh", -0.0, kInf, N, E(-0.0), IE},
  {"Cosh", 0, kNaN, N, E(-0.0), 0},
  {"Cosh", -0.0, kNaN, N, E(0), 0},
  {"Cosh", 0, 0.5, O, E(0), 0},
  {"Cosh", -0.0, 0.5, O, E(-0.0), 0},
  {"Cosh", kInf, 0.5, E(kInf), E(kInf), 0},
  {"Cosh", -kInf, 0.5, E(kInf), E(-kInf), 0},
  {"Cosh", kInf, 2, E(-kInf), E(kInf), 0},
  {"Cosh", kNaN, 2, N, N, 0},
  {"Cosh", 1, kInf, N, N, IE},
  {"Cosh", kInf, kInf, E(kInf), N, IE},
  {"Cosh", 710, 1e-300, O, O, 0},
  {"Cosh", 711, 0.1, E(kInf), O},
  {"Cosh", 3000, 0.1, E(kInf), E(kInf), OE},
  {"Cosh", -3000, -0.1, E(kInf), E(kInf), OE},
  {"Cosh", 3000, 2, E(-kInf), E(kInf), OE},
  {"Cosh", 0x1p-1060, 1.0, O, O, UE},  // subnormal imaginary part
  // sinh.
  {"Sinh", -0.0, 0, E(-0.0), E(0), 0},
  {"Sinh", kNaN, -0.0, N, E(-0.0), 0},
  {"Sinh", 0, kInf, E(0), N, IE},
  {"Sinh", -kInf, kNaN, E(-kInf), N, 0},
  {"Sinh", 1, kInf, N, N, IE},
  {"Sinh", kInf, 0.5, E(kInf), E(kInf), 0},
  {"Sinh", -kInf, 2, E(kInf), E(kInf), 0},
  {"Sinh", kNaN, 1, N, N, 0},
  {"Sinh", 0, 2, E(-0.0), O, 0},  // +0 cos 2
  {"Sinh", -0.0, 0x1p-1070, E(-0.0), E(0x1p-1070), UE},
  {"Sinh", 1e-310, 1e-310, E(1e-310), E(1e-310), UE},
  {"Sinh", 3000, 2, E(-kInf), E(kInf), OE},
  {"Sinh", -800, 0.5, E(-kInf), E(kInf)},
  // cos z = cosh(iz), sin z = -i sinh(iz).
  {"Cos", 0, 0, E(1), E(-0.0), 0},
  {"Cos", 1, kNaN, N, N, 0},
  {"Cos", 1, kNegNaN, E(kNaN), E(kNaN), 0},  // the NaN's sign cleared on the way
  {"Cos", 1e-300, 800, E(kInf), O},
  {"Cos", 0, 800, E(kInf), E(-0.0)},
  {"Cos", 0.5, -3000, E(kInf), E(kInf), OE},
  {"Sin", 0, 0, E(0), E(0), 0},
  {"Sin", -0.0, 0, E(-0.0), E(0), 0},
  {"Sin", 2, 0, O, E(-0.0), 0},
  {"Sin", kNaN, 0, N, E(0), 0},
  {"Sin", 0.5, 3000, E(kInf), E(kInf), OE},
  // tanh.
  {"Tanh", 0, 0, E(0), E(0), 0},
  {"Tanh", -0.0, -0.0, E(-0.0), E(-0.0), 0},
  {"Tanh", 0, 0.7853981633974483, E(0), E(0.9999999999999999), 0},
  {"Tanh", 600, 1, E(1), E(0), UE},
  {"Tanh", -600, 2, E(-1), E(-0.0), UE},
  {"Tanh", 600, 0, E(1), E(0), 0},
  {"Tanh", kInf, 3, E(1), E(-0.0), 0},
  {"Tanh", kInf, 0.5, E(1), E(0), 0},
  {"Tanh", -kInf, kNaN, E(-1), E(0), 0},
  {"Tanh", kInf, -kInf, E(1), E(-0.0), 0},
  {"Tanh", 1, kInf, N, N},
  {"Tanh", 1, kNaN, N, N, 0},
  {"Tanh", kNaN, -0.0, N, E(-0.0), 0},
  {"Tanh", kNaN, 1, N, N, 0},
  {"Tanh", 20, 1e-300, E(1), O, UE},
  {"Tanh", 0.5, 0.25, O, O, 0},
  {"Tan", 0, 0, E(0), E(0), 0},
  {"Tan", 1, kNegNaN, E(kNegNaN), E(kNegNaN), 0},  // keeps the NaN's sign
  {"Tan", 1.5707963267948966, 0, O, E(0), 0},
  {"Tan", -1.5707963267948966, 0, O, E(0), 0},
  {"Tan", 0.25, 600, E(0), E(1), UE},
};

const Case kInverse[] = {
  // acos and acosh.
  {"Acos", 0.5, 0, O, E(-0.0), 0},
  {"Acos", 2, 0, E(0), O, 0},
  {"Acos", 2, -0.0, E(0), O, 0},
  {"Acos", -2, 0, E(kPi), O},
  {"Acos", 1, 0, E(0), E(-0.0), 0},
  {"Acos", -1, -0.0, E(kPi), E(0)},
  {"Acos", 0, 1e300, E(kPi2), O},
  {"Acos", 1e-300, 1e300, O, O, 0},
  {"Acos", 0.6, 1e-5, O, O, 0},
  {"Acos", 0.9, 1e-5, O, O, 0},
  {"Acos", 0, 0, E(kPi2), E(-0.0)},
  {"Acos", -0.0, -kInf, E(kPi2), E(kInf)},
  {"Acos", kNaN, kInf, N, E(-kInf)},
  {"Acos", kNaN, 1, N, N},
  {"Acos", kInf, kNaN, N, E(kInf)},
  {"Acos", kInf, kInf, E(kPi4), E(-kInf)},
  {"Acos", -kInf, -kInf, E(2.356194490192345), E(kInf)},
  {"Acos", kInf, -1, E(0), E(kInf)},
  {"Acos", -kInf, 1, E(kPi), E(-kInf)},
  {"Acos", 1, kInf, E(kPi2), E(-kInf)},
  {"Acosh", 0, 0, E(0), E(kPi2)},
  {"Acosh", 0, -0.0, E(0), E(-kPi2)},
  {"Acosh", -kInf, 1, E(kInf), E(kPi)},
  {"Acosh", -kInf, -1, E(kInf), E(-kPi)},
  {"Acosh", kInf, -1, E(kInf), E(-0.0)},
  {"Acosh", kInf, -kInf, E(kInf), E(-kPi4)},
  {"Acosh", kNaN, kInf, E(kInf), N},
  {"Acosh", 2, -0.0, O, E(-0.0)},
  {"Acosh", -2, 0, O, E(kPi)},
  {"Acosh", 0, 2, O, E(kPi2)},
  {"Acosh", 5e-324, 5e-324, E(5e-324), E(kPi2), UE},
  {"Acosh", 0.3, -0.7, O, O, 0},
  // asinh and asin.
  {"Asinh", 0, 0.5, E(0), O},
  {"Asinh", -0.0, 2, O, E(kPi2)},
  {"Asinh", 0, -2, O, E(-kPi2)},
  {"Asinh", 3, 0, O, E(0)},
  {"Asinh", -3, -0.0, O, E(-0.0)},
  {"Asinh", 1e-300, 0.95, O, O},
  {"Asinh", 1e-300, 0.85, O, O},
  {"Asinh", 1e308, 1e308, O, O, 0},
  {"Asinh", kInf, kNaN, E(kInf), N},
  {"Asinh", kNaN, -kInf, E(kInf), N},
  {"Asinh", -kInf, kInf, E(-kInf), E(kPi4)},
  {"Asinh", 2, -kInf, E(kInf), E(-kPi2)},
  {"Asin", 2, 0, E(kPi2), O},
  {"Asin", 2, -0.0, E(kPi2), O},
  {"Asin", -0.5, -0.0, O, E(-0.0)},
  {"Asin", kInf, kNaN, N, E(-kInf)},
  {"Asin", kNaN, kInf, N, E(kInf)},
  {"Asin", 0, kNaN, E(0), N},
  {"Asin", -kInf, 2, E(-kPi2), E(kInf)},
  // atanh and atan.
  {"Atanh", 0.5, 0, O, E(0)},
  {"Atanh", -0.5, -0.0, O, E(-0.0)},
  {"Atanh", 2, 0, O, E(kPi2)},
  {"Atanh", 2, -0.0, O, E(-kPi2)},
  {"Atanh", 1000, 0, O, E(kPi2)},
  {"Atanh", 1, 0, E(kInf), E(0)},
  {"Atanh", -1, -0.0, E(-kInf), E(-0.0)},
  {"Atanh", 0.6, 0.8, O, O, 0},
  {"Atanh", kNaN, kInf, E(0), E(kPi2)},
  {"Atanh", kInf, kNaN, E(0), N},
  {"Atanh", 0, kNaN, E(0), N},
  {"Atanh", -kInf, 3, E(-0.0), E(kPi2)},
  {"Atanh", kNaN, 1, N, N},
  {"Atan", 0, 0.5, E(0), O},
  {"Atan", 0, 1, E(0), E(kInf)},
  {"Atan", 0, 2, E(kPi2), O},
  {"Atan", kInf, kNaN, E(kPi2), E(-0.0)},
  {"Atan", kNaN, 0, N, E(0)},
  {"Atan", kNaN, kInf, N, E(0)},
  {"Atan", -3, kInf, E(-kPi2), E(0)},
};

// log10(e) times 1/2, 1, 3/2 and 2 quarter turns.
const double kL05 = 0.34109408846046035, kL = 0.6821881769209207, kL15 = 1.0232822653813811,
             kL2 = 1.3643763538418414;

const Case kLog10[] = {
  {"Log10", -0.0, -0.0, E(-kInf), E(-kL2), ZE},
  {"Log10", 0, -0.0, E(-kInf), E(-0.0), ZE},
  {"Log10", 10, 0, E(1), E(0), 0},
  {"Log10", 1, 0, E(0), E(0), 0},
  {"Log10", -1, 0, E(0), O, 0},
  {"Log10", 0.6, 0.8, O, O, 0},
  {"Log10", 1e300, 1e300, O, O, 0},
  {"Log10", 1e-300, -1e-300, O, O, 0},
  {"Log10", -kInf, kInf, E(kInf), E(kL15)},
  {"Log10", kInf, -kInf, E(kInf), E(-kL05)},
  {"Log10", 3, -kInf, E(kInf), E(-kL)},
  {"Log10", -kInf, -2, E(kInf), E(-kL2)},
  {"Log10", kInf, -2, E(kInf), E(-0.0)},
  {"Log10", kNaN, kInf, E(kInf), N},
  {"Log10", kInf, kNaN, E(kInf), N},
  {"Log10", 2, kNaN, N, N},
};
// clang-format on

TEST(ComplexSpecial, HyperbolicAndTrigonometric) {
  run_cases(std::begin(kHyperbolic), std::end(kHyperbolic));
}
TEST(ComplexSpecial, InverseFunctions) { run_cases(std::begin(kInverse), std::end(kInverse)); }
TEST(ComplexSpecial, DecimalLogarithm) { run_cases(std::begin(kLog10), std::end(kLog10)); }

}  // namespace

}  // namespace cvn::test
