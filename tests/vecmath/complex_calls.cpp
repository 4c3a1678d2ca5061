// The complex kernels as their callers see them: first the harness of the
// complex arithmetic tests (complex_calls.h), then the element-loop and
// Conj kernels:
// counts, increments (zero, negative), in-place calls, the overflow report
// (which functions, which inputs, names, indices, results replaced by the
// callback), the floating-point environment (x87 word and MXCSR of the
// caller, narrowing in the caller's rounding, widening under its
// denormals-are-zero, flags), the powers without special exponents, and
// Conj bit for bit.
#include "complex_calls.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "kernel_calls.h"
#include "support/fpenv.h"
#include "support/function_list.h"

namespace cvn::test {
namespace {

// Whether the complex function `name` takes one vector (the elementary
// functions of the family ONE) rather than two.
bool one_argument(const std::string &name) {
  for (const ListedRecord &rec : listed_records())
    if (rec.letter + rec.name == name) return rec.family == "ONE";
  return false;
}

template <typename T>
std::vector<Cx> call(const std::string &name, int slot, bool strided, const std::vector<Cx> &a,
                     const std::vector<Cx> &b) {
  const int n = (int)a.size();
  const int inc[3] = {strided ? 3 : 1, strided ? 2 : 1, strided ? 5 : 1};
  std::vector<T> v[3];
  for (int j = 0; j < 3; ++j) v[j].assign((size_t)2 * n * inc[j], T(0));
  for (int i = 0; i < n; ++i) {
    v[0][(size_t)2 * i * inc[0]] = (T)a[i].re, v[0][(size_t)2 * i * inc[0] + 1] = (T)a[i].im;
    v[1][(size_t)2 * i * inc[1]] = (T)b[i].re, v[1][(size_t)2 * i * inc[1] + 1] = (T)b[i].im;
  }
  if (one_argument(name) && strided)
    kernel_of<StridedKernel<T>>(name, true, slot)(n, v[0].data(), inc[0], v[2].data(), inc[2]);
  else if (one_argument(name))
    kernel_of<UnitKernel<T>>(name, false, slot)(n, v[0].data(), v[2].data());
  else if (strided)
    kernel_of<TwoArgumentStridedKernel<T>>(name, true, slot)(n, v[0].data(), inc[0], v[1].data(),
                                                             inc[1], v[2].data(), inc[2]);
  else
    kernel_of<TwoArgumentUnitKernel<T>>(name, false, slot)(n, v[0].data(), v[1].data(),
                                                           v[2].data());
  std::vector<Cx> r(n);
  for (int i = 0; i < n; ++i)
    r[i] = {(double)v[2][(size_t)2 * i * inc[2]], (double)v[2][(size_t)2 * i * inc[2] + 1]};
  return r;
}

}  // namespace

std::vector<Cx> call_complex(const std::string &name, int slot, bool strided,
                             const std::vector<Cx> &a, const std::vector<Cx> &b) {
  return name[0] == 'c' ? call<float>(name, slot, strided, a, b)
                        : call<double>(name, slot, strided, a, b);
}

namespace {

bool same(double got, double want, bool single) {
  if (std::isnan(want)) return std::isnan(got);
  return single ? bits((float)got) == bits((float)want) : bits(got) == bits(want);
}

void run_case(const CxCase &c, int slot, bool strided, int n, int at) {
  std::vector<Cx> a(n, Cx{1.5, -0.5}), b(n, Cx{0.75, 2.0});
  a[at] = c.a, b[at] = c.b;
  Reports reports;
  ModeScope mode(c.mode ? c.mode : XEL_DENORMAL_KEEP);
  errno = kErrnoSentinel;
  const std::vector<Cx> r = call_complex(c.function, slot, strided, a, b);
  const int errno_after = errno;
  char what[240];
  std::snprintf(what, sizeof what, "%s %s %s (%a, %a) by (%a, %a), n %d at %d", c.function,
                kSlotNames[slot], strided ? "strided" : "unit", c.a.re, c.a.im, c.b.re, c.b.im, n,
                at);
  // The reports here (the callback, or none) never go on to errno; nor does
  // a call where a report does nothing at all.
  EXPECT_EQ(errno_after, kErrnoSentinel) << what << ": errno changed";
  if ((c.mode & XEL_MODE_ERRMODE_BITS) != XEL_ERRMODE_NOERR) {
    ModeScope noerr(XEL_ERRMODE_NOERR);
    errno = kErrnoSentinel;
    call_complex(c.function, slot, strided, a, b);
    EXPECT_EQ(errno, kErrnoSentinel) << what << ": errno changed under XEL_ERRMODE_NOERR";
  }
  const bool single = c.function[0] == 'c';
  EXPECT_TRUE(same(r[at].re, c.r.re, single)) << what << std::hexfloat << ": real part " << r[at].re
                                              << ", want " << c.r.re;
  EXPECT_TRUE(same(r[at].im, c.r.im, single)) << what << std::hexfloat << ": imaginary part "
                                              << r[at].im << ", want " << c.r.im;
  if (c.status == 0) {
    EXPECT_TRUE(reports.list().empty()) << what;
    return;
  }
  ASSERT_EQ(reports.list().size(), 1u) << what;
  const Reports::Report &rep = reports.list()[0];
  EXPECT_EQ(rep.status, c.status) << what;
  EXPECT_EQ(rep.index, at) << what;
  EXPECT_EQ(rep.name, report_name(c.function, strided, slot)) << what;
  EXPECT_EQ(_xelGetErrStatus(), c.status) << what;
  // The context holds both parts of the arguments and of the result.
  EXPECT_TRUE(same(rep.arg, c.a.re, single) && same(rep.arg_im, c.a.im, single)) << what;
  // A function of one argument passes its vector as both arguments.
  const Cx second = one_argument(c.function) ? c.a : c.b;
  EXPECT_TRUE(same(rep.second_arg, second.re, single) && same(rep.second_arg_im, second.im, single))
      << what;
  EXPECT_TRUE(same(rep.res, c.r.re, single) && same(rep.res_im, c.r.im, single)) << what;
}

}  // namespace

void run_complex_cases(const CxCase *begin, const CxCase *end) {
  const unsigned build = CVN_XEL_AVX2 ? AVX2 : CMPT;
  for (const CxCase *c = begin; c != end; ++c) {
    if (!(c->builds & build)) continue;
    const auto &k = record(c->function, false)->ttab;
    const bool one_kernel = k[0] == k[1] && k[1] == k[2];
    for (int slot = 0; slot < 3; ++slot) {
      if (one_kernel ? !(c->slots & HA) : !(c->slots & (1u << slot))) continue;
      for (bool strided : {false, true}) {
        if (!(c->forms & (strided ? STRIDED : UNIT))) continue;
        for (auto [n, at] : {std::pair{1, 0}, std::pair{19, 5}, std::pair{19, 18}})
          run_case(*c, slot, strided, n, at);
      }
    }
  }
}
namespace {

using C8 = cvn_xel_complex8;
using C16 = cvn_xel_complex16;

enum class Form { one, pow, powx };
struct Function {
  const char *name;  // without the element letter
  Form form;
  bool reports;
};
const Function kFunctions[] = {
    {"Cos", Form::one, true},    {"Sin", Form::one, true},    {"Tan", Form::one, false},
    {"Cosh", Form::one, true},   {"Sinh", Form::one, true},   {"Tanh", Form::one, false},
    {"Acos", Form::one, false},  {"Asin", Form::one, false},  {"Atan", Form::one, false},
    {"Acosh", Form::one, false}, {"Asinh", Form::one, false}, {"Atanh", Form::one, false},
    {"Log10", Form::one, false}, {"Pow", Form::pow, true},    {"Powx", Form::powx, true},
    {"Conj", Form::one, false},
};

template <typename C>
std::string name_of(const Function &f) {
  return std::string(sizeof(C) == 8 ? "c" : "z") + f.name;
}

// Calls slot `slot` of the unit-stride (increments all 1) or strided
// record; b is the second vector of Pow and the exponent of Powx.
template <typename C>
void call(const Function &f, int slot, bool strided, int n, const C *a, int inca, const C *b,
          int incb, C *r, int incr) {
  const std::string name = name_of<C>(f);
  switch (f.form) {
    case Form::one:
      if (strided)
        kernel_of<void (*)(int, const C *, int, C *, int)>(name, true, slot)(n, a, inca, r, incr);
      else
        kernel_of<void (*)(int, const C *, C *)>(name, false, slot)(n, a, r);
      return;
    case Form::pow:
      if (strided)
        kernel_of<void (*)(int, const C *, int, const C *, int, C *, int)>(name, true, slot)(
            n, a, inca, b, incb, r, incr);
      else
        kernel_of<void (*)(int, const C *, const C *, C *)>(name, false, slot)(n, a, b, r);
      return;
    case Form::powx:
      if (strided)
        kernel_of<void (*)(int, const C *, int, C, C *, int)>(name, true, slot)(n, a, inca, *b, r,
                                                                                incr);
      else
        kernel_of<void (*)(int, const C *, C, C *)>(name, false, slot)(n, a, *b, r);
      return;
  }
}

template <typename C>
C make(double re, double im) {
  return {(decltype(C::real))re, (decltype(C::real))im};
}
template <typename C>
bool same(const C &x, const C &y) {
  return bits(x.real) == bits(y.real) && bits(x.imag) == bits(y.imag);
}

// Ordinary arguments of a function, and its exponent for Pow and Powx.
template <typename C>
std::vector<C> ordinary(size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  std::vector<C> v(n);
  for (C &x : v) x = make<C>(u(rng), u(rng));
  return v;
}

// One element alone through the unit-stride kernel.
template <typename C>
C alone(const Function &f, C a, C b = {}) {
  C r;
  call<C>(f, XEL_SLOT_HA, false, 1, &a, 1, &b, 1, &r, 1);
  return r;
}

template <typename C>
void counts_below_one(const Function &f) {
  GuardedBytes none(64, /*none=*/true);
  C *p = static_cast<C *>(none.data());
  const C b = make<C>(2, 0.5);
  // Toward zero, 53-bit precision, overflow unmasked; DAZ on.
  ScopedFpEnv env(kMxcsrDefault | 0x6040, (kX87Default & ~0x0308) | 0x0200);
  const FpControl before = fp_control();
  for (int slot = 0; slot < 3; ++slot)
    for (int n : {0, -1, -100})
      for (bool strided : {false, true}) {
        call<C>(f, slot, strided, n, p, strided ? 2 : 1, f.form == Form::powx ? &b : p, 3, p,
                strided ? -1 : 1);
        EXPECT_EQ(fp_control(), before) << name_of<C>(f) << " n " << n;
      }
}

TEST(ComplexCalls, CountsBelowOneTouchNothing) {
  for (const Function &f : kFunctions) {
    counts_below_one<C8>(f);
    counts_below_one<C16>(f);
  }
}

// Every element of a vector, unit-stride or strided with increments 2, 0
// and negative, in place or not, is the element computed alone; strided
// calls with unit increments give the same too (they are never handed over).
template <typename C>
void every_form_gives_the_elements_alone(const Function &f) {
  const int n = 23;
  std::vector<C> a = ordinary<C>(n, 3), b = ordinary<C>(n, 4);
  a[5] = make<C>(0, 0);
  a[6] = make<C>(NAN, 1);
  a[7] = make<C>(INFINITY, -2);
  a[8] = make<C>(1e-30, 100);  // overflows in Cos and Sin
  a[9] = make<C>(100, 1e-30);  // and in Cosh and Sinh
  b[10] = make<C>(200, 0.5);   // and the power
  const C e = make<C>(2.5, -0.5);
  const std::string what = name_of<C>(f);
  std::vector<C> want(n);
  for (int i = 0; i < n; ++i) want[i] = alone<C>(f, a[i], f.form == Form::powx ? e : b[i]);
  const C *bp = f.form == Form::powx ? &e : b.data();
  Reports quiet;  // reported elements keep their results
  for (int slot = 0; slot < 3; ++slot) {
    std::vector<C> r(n);
    call<C>(f, slot, false, n, a.data(), 1, bp, 1, r.data(), 1);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(same(r[i], want[i])) << what << " unit " << i;
    // In place (for Pow also over the exponent vector).
    std::vector<C> v = a;
    call<C>(f, slot, false, n, v.data(), 1, bp, 1, v.data(), 1);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(same(v[i], want[i])) << what << " in place " << i;
    if (f.form == Form::pow) {
      std::vector<C> w = b;
      call<C>(f, slot, false, n, a.data(), 1, w.data(), 1, w.data(), 1);
      for (int i = 0; i < n; ++i) EXPECT_TRUE(same(w[i], want[i])) << what << " over b " << i;
    }
    // Strided: unit increments, larger ones, and negative ones, which walk
    // backwards from the element given.
    for (const auto &[ia, ib, ir] : {std::tuple{1, 1, 1}, {2, 3, 2}, {-3, -2, -1}, {3, -1, 2}}) {
      std::vector<C> sa((size_t)n * 3), sb((size_t)n * 3), sr((size_t)n * 3);
      const std::string inc =
          std::to_string(ia) + "," + std::to_string(ib) + "," + std::to_string(ir);
      C *pa = ia > 0 ? sa.data() : sa.data() + (size_t)(n - 1) * -ia;
      C *pb = ib > 0 ? sb.data() : sb.data() + (size_t)(n - 1) * -ib;
      C *pr = ir > 0 ? sr.data() : sr.data() + (size_t)(n - 1) * -ir;
      for (int i = 0; i < n; ++i) {
        pa[(ptrdiff_t)i * ia] = a[i];
        pb[(ptrdiff_t)i * ib] = b[i];
      }
      call<C>(f, slot, true, n, pa, ia, f.form == Form::powx ? &e : pb, ib, pr, ir);
      for (int i = 0; i < n; ++i)
        EXPECT_TRUE(same(pr[(ptrdiff_t)i * ir], want[i]))
            << what << " increment " << inc << " " << i;
    }
    // inca = 0 reads the first element n times; incr = 0 keeps the last.
    std::vector<C> r0(n);
    call<C>(f, slot, true, 5, a.data() + 8, 0, bp, f.form == Form::pow ? 0 : 1, r0.data(), 1);
    const C first = alone<C>(f, a[8], f.form == Form::powx ? e : b[0]);
    for (int i = 0; i < 5; ++i) {
      const C want_i = f.form == Form::pow ? alone<C>(f, a[8], b[0]) : first;
      EXPECT_TRUE(same(r0[i], want_i)) << what << " inca 0, " << i;
    }
    C last = make<C>(0, 0);
    call<C>(f, slot, true, n, a.data(), 1, bp, 1, &last, 0);
    EXPECT_TRUE(same(last, want[n - 1])) << what << " incr 0";
  }
}

TEST(ComplexCalls, EveryFormGivesTheElementsAlone) {
  for (const Function &f : kFunctions) {
    every_form_gives_the_elements_alone<C8>(f);
    every_form_gives_the_elements_alone<C16>(f);
  }
}

// Status 3 for an element with every input part finite and non-zero and an
// infinite result part, from Cos, Sin, Cosh, Sinh, Pow and Powx, under the
// unit-stride name, in element order; never anything else.
struct ReportCase {
  const char *function;  // with the element letter
  double a[2], b[2];
  bool reported;
};
// clang-format off
const ReportCase kReportCases[] = {
  {"cCosh", {100, 1}, {}, true},            // beyond the float range
  {"cCosh", {100, 0}, {}, false},           // a zero part
  {"cSinh", {-100, 3}, {}, true},
  {"cCos", {1e-30, 100}, {}, true},
  {"cSin", {2, -100}, {}, true},
  {"zCos", {0, 800}, {}, false},
  {"zCos", {1e-300, 800}, {}, true},
  {"zSin", {1e-300, 800}, {}, true},
  {"zCosh", {3000, 0.1}, {}, true},         // the |x| >= 2048 branch
  {"zCosh", {INFINITY, 0.5}, {}, false},    // an infinite input part
  {"zCosh", {NAN, 0.5}, {}, false},
  {"zSinh", {-711, 1.5}, {}, true},
  {"zPow", {10, 1e-10}, {400, 1e-10}, true},
  {"zPow", {10, 1e-10}, {400, 0}, false},   // a zero exponent part
  {"zPow", {0, 10}, {400, 1}, false},       // a zero base part
  {"cPow", {10, 0.5}, {50, 0.5}, true},
  {"zPowx", {1e300, 1e300}, {2, 1}, true},
  {"cPowx", {10, 0.5}, {50, 0.5}, true},
  {"cPowx", {10, 0.5}, {50, 0}, false},
  // Never reported, whatever the result.
  {"zTanh", {1e-300, 1.5707963267948966}, {}, false},
  {"zTan", {1.5707963267948966, 1e-300}, {}, false},
  {"zAtanh", {1, 0}, {}, false},
  {"zAtan", {0, 1}, {}, false},
  {"zLog10", {0, 0}, {}, false},
  {"cAcosh", {INFINITY, 0}, {}, false},
  {"zAsinh", {1e308, 1e-300}, {}, false},
};
// clang-format on

template <typename C>
void reports(const ReportCase &rc) {
  const std::string fname = std::string(rc.function).substr(1);
  Function f{};
  for (const Function &g : kFunctions)
    if (fname == g.name) f = g;
  const int n = 9, at = 6;
  std::vector<C> a = ordinary<C>(n, 5), b(n, make<C>(1.25, 0.25));
  a[at] = make<C>(rc.a[0], rc.a[1]);
  if (f.form == Form::pow) b[at] = make<C>(rc.b[0], rc.b[1]);
  const C e = make<C>(rc.b[0], rc.b[1]);
  if (f.form == Form::powx)
    for (int i = 0; i < n; ++i)
      if (i != at) a[i] = make<C>(0.5, 0.25);  // no overflow with the large exponent
  const C *bp = f.form == Form::powx ? &e : b.data();
  for (bool strided : {false, true})
    for (bool replace : {false, true}) {
      std::vector<C> sa((size_t)n * 2), sb((size_t)n * 3), r((size_t)n * 2);
      for (int i = 0; i < n; ++i) sa[(size_t)i * 2] = a[i], sb[(size_t)i * 3] = b[i];
      Reports reps;
      if (replace) reps.replace_complex(at, 7.5, -2.25);
      if (strided)
        call<C>(f, XEL_SLOT_LA, true, n, sa.data(), 2, f.form == Form::powx ? &e : sb.data(), 3,
                r.data(), 2);
      else
        call<C>(f, XEL_SLOT_LA, false, n, a.data(), 1, bp, 1, r.data(), 1);
      const std::string what = std::string(rc.function) + (strided ? " strided" : "");
      const C got = r[(size_t)at * (strided ? 2 : 1)];
      if (!rc.reported) {
        EXPECT_TRUE(reps.list().empty()) << what;
        continue;
      }
      ASSERT_EQ(reps.list().size(), 1u) << what;
      const auto &rep = reps.list()[0];
      EXPECT_EQ(rep.status, XEL_ERRSTATUS_OVERFLOW) << what;
      EXPECT_EQ(rep.index, at) << what;
      EXPECT_EQ(rep.name, std::string("v") + rc.function) << what;
      EXPECT_EQ(rep.arg, (double)a[at].real) << what;
      EXPECT_EQ(rep.arg_im, (double)a[at].imag) << what;
      EXPECT_TRUE(std::isinf(rep.res) || std::isinf(rep.res_im)) << what;
      EXPECT_EQ(_xelGetErrStatus(), XEL_ERRSTATUS_OVERFLOW) << what;
      const C want =
          replace ? make<C>(7.5, -2.25) : alone<C>(f, a[at], f.form == Form::powx ? e : b[at]);
      EXPECT_TRUE(same(got, want)) << what;
    }
}

TEST(ComplexCalls, OverflowReportsAndReplacedResults) {
  for (const ReportCase &rc : kReportCases) {
    if (rc.function[0] == 'c')
      reports<C8>(rc);
    else
      reports<C16>(rc);
  }
}

// The x87 word that the extended routines run under, seen by the error
// callback of a reported element: 64-bit precision, round to nearest, all
// masked, the caller's other bits kept; the caller's word comes back.
TEST(ComplexCalls, ExtendedPrecisionForTheCallOnly) {
  static uint16_t seen;
  struct Callback {
    static int32_t see(cvn_xel_error_context *) {
      seen = read_x87_control();
      return 0;
    }
  };
  ModeScope mode(XEL_ERRMODE_CALLBACK);
  const cvn_xel_error_callback saved = _xelSetErrorCallBack(&Callback::see);
  for (uint16_t caller : {(uint16_t)0x0C3B, (uint16_t)0x027F, (uint16_t)0x037E}) {
    ScopedFpEnv env(kMxcsrDefault, caller);
    const uint16_t as_held = read_x87_control();
    seen = 0;
    const C16 a = {3000, 0.1};
    C16 r;
    kernel_of<void (*)(int, const C16 *, C16 *)>("zCosh", false, XEL_SLOT_HA)(1, &a, &r);
    EXPECT_EQ(seen, (as_held & 0xF0C0) | 0x033F) << std::hex << caller;
    EXPECT_EQ(read_x87_control(), as_held) << std::hex << caller;
  }
  _xelSetErrorCallBack(saved);
}

// Results do not depend on the caller's x87 word; c results are narrowed in
// the caller's rounding, its flags come back with those raised inside, and
// a caller's denormals-are-zero does not touch c arguments.
TEST(ComplexCalls, CallersRoundingAndFlags) {
  const std::vector<C16> z = ordinary<C16>(16, 7);
  std::vector<C8> c(16);
  for (int i = 0; i < 16; ++i) c[i] = make<C8>(z[i].real, z[i].imag);
  for (const Function &f : kFunctions) {
    if (f.form != Form::one) continue;
    const std::string what = name_of<C16>(f);
    std::vector<C16> plain(16), odd(16);
    std::vector<C16> wide(16);
    std::vector<C8> narrowed(16);
    {
      ScopedFpEnv env(kMxcsrDefault, kX87Default);
      call<C16>(f, XEL_SLOT_HA, false, 16, z.data(), 1, nullptr, 1, plain.data(), 1);
      for (int i = 0; i < 16; ++i) wide[i] = alone<C16>(f, {(double)c[i].real, (double)c[i].imag});
    }
    {
      // 53-bit precision, round up, invalid and overflow unmasked.
      ScopedFpEnv env(kMxcsrDefault, 0x0A76);
      call<C16>(f, XEL_SLOT_HA, false, 16, z.data(), 1, nullptr, 1, odd.data(), 1);
      EXPECT_EQ(read_x87_control() & 0x0F3F, 0x0A36) << what;
    }
    for (int i = 0; i < 16; ++i) EXPECT_TRUE(same(odd[i], plain[i])) << what << " " << i;
    {
      ScopedFpEnv env(kMxcsrDefault | 0x6000, kX87Default);  // toward zero
      call<C8>(f, XEL_SLOT_HA, false, 16, c.data(), 1, nullptr, 1, narrowed.data(), 1);
      EXPECT_EQ(read_mxcsr() & kMxcsrControl, (kMxcsrDefault | 0x6000) & kMxcsrControl) << what;
      for (int i = 0; i < 16; ++i) {
        const C8 want = {(float)wide[i].real, (float)wide[i].imag};  // toward zero here
        EXPECT_TRUE(same(narrowed[i], want)) << "c" << f.name << " " << i;
      }
    }
  }
  // Flags raised inside stay raised; the caller's controls come back.
  {
    ScopedFpEnv env(0x1F80 & ~0x0200, kX87Default);  // divide-by-zero unmasked
    const C16 a = {3000, 0.1};
    C16 r;
    kernel_of<void (*)(int, const C16 *, C16 *)>("zCosh", false, XEL_SLOT_HA)(1, &a, &r);
    EXPECT_EQ(read_mxcsr() & kMxcsrControl, 0x1F80u & ~0x0200u);
    EXPECT_TRUE(read_mxcsr() & 0x08) << "overflow";
  }
  // A subnormal float result raises underflow by 2^-126 squared; a caller's
  // DAZ does not flush a subnormal float argument on its way in.
  {
    ScopedFpEnv env(kMxcsrDefault | 0x0040, kX87Default);
    const C8 a = {1e-40f, 0};
    C8 r;
    kernel_of<void (*)(int, const C8 *, C8 *)>("cSinh", false, XEL_SLOT_HA)(1, &a, &r);
    EXPECT_EQ(bits(r.real), bits(1e-40f));
    EXPECT_EQ(bits(r.imag), 0u);
    EXPECT_TRUE(read_mxcsr() & 0x10) << "underflow";
  }
}

// Pow and Powx are exp(b ln a) for every exponent: Powx gives Pow's bits with
// the exponent repeated, also for 0.5, 2, 1 and 0; integer exponents get no
// exact treatment.
TEST(ComplexCalls, PowersHaveNoSpecialExponents) {
  const Function pow = {"Pow", Form::pow, true}, powx = {"Powx", Form::powx, true};
  const std::vector<C16> a = ordinary<C16>(40, 9);
  for (C16 e : {C16{0.5, 0}, C16{2, 0}, C16{1, 0}, C16{0, 0}, C16{-1.5, 0.25}}) {
    std::vector<C16> b(a.size(), e), rp(a.size()), rx(a.size());
    call<C16>(pow, XEL_SLOT_HA, false, (int)a.size(), a.data(), 1, b.data(), 1, rp.data(), 1);
    call<C16>(powx, XEL_SLOT_HA, false, (int)a.size(), a.data(), 1, &e, 1, rx.data(), 1);
    for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(same(rp[i], rx[i])) << e.real << " " << i;
  }
  struct Want {
    C16 a, b, r;
    bool near = false;  // within one ulp: exp of the rounded ln 2 / 2 is just below sqrt 2
  };
  const double nan = NAN, inf = INFINITY;
  for (const Want &w :
       {Want{{-2, 0}, {1, 0}, {-2, 2.4492935982947064e-16}}, Want{{2, 0}, {2, 0}, {4, 0}},
        Want{{2, 0}, {0.5, 0}, {1.4142135623730951, 0}, true}, Want{{0, 0}, {0, 0}, {nan, nan}},
        Want{{0, 0}, {1, 0}, {0, 0}}, Want{{0, 0}, {-1, 0}, {inf, nan}},
        Want{{0, 0}, {1, 1}, {0, -0.0}}, Want{{inf, 0}, {1, 0}, {inf, nan}},
        Want{{inf, 0}, {-1, 0}, {0, 0}}, Want{{1, 1}, {2, 0}, {1.2246467991473532e-16, 2}}}) {
    const C16 r = alone<C16>(powx, w.a, w.b);
    for (int k = 0; k < 2; ++k) {
      const double got = k ? r.imag : r.real, want = k ? w.r.imag : w.r.real;
      if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << w.a.real << "^" << w.b.real;
      else if (w.near)
        EXPECT_LE(std::abs((int64_t)(bits(got) - bits(want))), 1) << w.a.real << "^" << w.b.real;
      else
        EXPECT_EQ(bits(got), bits(want)) << w.a.real << "^" << w.b.real << " part " << k;
    }
  }
}

// Conj: the imaginary sign bit inverted, every other bit copied; the
// unit-stride kernel touches nothing past the last element, its tails and
// crossings; the strided kernel element by element; the x87 word's
// precision is left alone (only masks are set), so x87 flags survive a
// caller's 53-bit word.
template <typename C, typename U>
void conj_bits() {
  using P = decltype(C::real);
  const std::string name = sizeof(C) == 8 ? "cConj" : "zConj";
  const U sign = (U)1 << (8 * sizeof(U) - 1);
  auto unit = kernel_of<void (*)(int, const C *, C *)>(name, false, XEL_SLOT_EP);
  auto strided = kernel_of<void (*)(int, const C *, int, C *, int)>(name, true, XEL_SLOT_LA);
  std::mt19937_64 rng(11);
  for (int n : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33}) {
    std::vector<C> a(n);
    for (C &x : a) {
      x.real = std::bit_cast<P>((U)rng());  // any bits, NaNs and signalling NaNs included
      x.imag = std::bit_cast<P>((U)rng());
    }
    Guarded<C> src(n), dst(n);
    for (int i = 0; i < n; ++i) src[i] = a[i];
    unit(n, src.data(), dst.data());
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(bits(dst[i].real), bits(a[i].real)) << name << " n " << n << " " << i;
      EXPECT_EQ(bits(dst[i].imag), bits(a[i].imag) ^ sign) << name << " n " << n << " " << i;
    }
    unit(n, src.data(), src.data());  // in place
    for (int i = 0; i < n; ++i) EXPECT_EQ(bits(src[i].imag), bits(a[i].imag) ^ sign) << name;
    std::vector<C> r((size_t)n * 2);
    strided(n, a.data(), 1, r.data(), 2);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(bits(r[(size_t)i * 2].real), bits(a[i].real)) << name << " strided";
      EXPECT_EQ(bits(r[(size_t)i * 2].imag), bits(a[i].imag) ^ sign) << name << " strided";
    }
  }
  // (1, -0) -> (1, +0); incr = 0 keeps the conjugate of the last element.
  C one = {1, -0.0}, out;
  unit(1, &one, &out);
  EXPECT_EQ(bits(out.imag), 0u);
  std::vector<C> a(15);
  for (int i = 0; i < 15; ++i) a[i] = {(P)i, (P)(i + 0.5)};
  C last = {};
  strided(5, a.data(), 3, &last, 0);
  EXPECT_EQ(last.real, (P)12);
  EXPECT_EQ(last.imag, -(P)12.5);
}

TEST(ComplexCalls, ConjFlipsTheImaginarySignBit) {
  conj_bits<C8, uint32_t>();
  conj_bits<C16, uint64_t>();
}

TEST(ComplexCalls, ConjLeavesThePrecisionAlone) {
  C16 a = {1, 2}, r;
  for (bool conj : {true, false}) {
    ScopedFpEnv env(kMxcsrDefault, 0x027F);  // 53-bit, all masked
    volatile long double zero = 0;
    volatile long double nan = zero / zero;  // raises the x87 invalid flag
    (void)nan;
    kernel_of<void (*)(int, const C16 *, C16 *)>(conj ? "zConj" : "zCosh", false, XEL_SLOT_HA)(
        1, &a, &r);
    // Conj keeps the caller's word and its flags; the element loops replace
    // the word (53-bit precision) and clear the flags first.
    EXPECT_EQ((read_x87_status() & 0x01) != 0, conj) << (conj ? "Conj" : "Cosh");
    EXPECT_EQ(read_x87_control(), 0x027F);
  }
}

}  // namespace

}  // namespace cvn::test
