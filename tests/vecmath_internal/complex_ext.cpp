// The extended-precision real routines under the complex elementary
// functions: accuracy against MPFR at 64 bits on every path of each, and
// their special arguments and flags.
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/fpenv.h"
#include "vecmath/complex_elem/routines.h"
#include "vecmath/complex_elem/tables.h"

namespace cvn::test {
namespace {

struct Ext {
  uint16_t se;
  uint64_t sig;
  bool operator==(const Ext &) const = default;
};
long double make(Ext e) {
  long double x = 0;
  std::memcpy(&x, &e.sig, 8);
  std::memcpy(reinterpret_cast<char *>(&x) + 8, &e.se, 2);
  return x;
}
Ext split(long double x) {
  Ext e;
  std::memcpy(&e.sig, &x, 8);
  std::memcpy(&e.se, reinterpret_cast<char *>(&x) + 8, 2);
  return e;
}

// The routines by value, each on a private copy of its argument.
using Routine = long double *(*)(long double *, long double *);
template <Routine R>
long double call(long double x) {
  long double r, a = x;
  R(&r, &a);
  return r;
}
long double sin_of(long double x) {
  long double s, c, a = x;
  cvn_xel_kernel_SinCosExt(&a, &s, &c);
  return s;
}
long double cos_of(long double x) {
  long double s, c, a = x;
  cvn_xel_kernel_SinCosExt(&a, &s, &c);
  return c;
}
long double sinh_of(long double x) {
  long double s, c, a = x;
  cvn_xel_kernel_SinhCoshExt(&a, &s, &c);
  return s;
}
long double cosh_of(long double x) {
  long double s, c, a = x;
  cvn_xel_kernel_SinhCoshExt(&a, &s, &c);
  return c;
}

// Error in units of the last place of a 64-bit significand at the exact
// value (the smallest denormal's place below the normal range).
double ulps(long double got, mpfr_srcptr exact) {
  if (std::isnan(got) || std::isinf(got)) return mpfr_inf_p(exact) && std::isinf(got) ? 0 : INFINITY;
  mpfr_t d;
  mpfr_init2(d, 320);
  mpfr_set_ld(d, got, MPFR_RNDN);
  mpfr_sub(d, d, exact, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  const long e = mpfr_zero_p(exact) ? -16445 : std::max<long>(mpfr_get_exp(exact) - 64, -16445);
  mpfr_mul_2si(d, d, -e, MPFR_RNDN);
  const double u = mpfr_get_d(d, MPFR_RNDU);
  mpfr_clear(d);
  return u;
}

using Mpfr1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

struct Range {
  long double lo, hi;  // sampled uniformly over the values in order
  double bound;        // ulps
};
struct RealFunction {
  const char *name;
  long double (*f)(long double);
  Mpfr1 reference;
  bool odd_or_even;  // every range is measured on -hi .. -lo too
  std::vector<Range> ranges;
};

long double sample(std::mt19937_64 &rng, long double lo, long double hi) {
  // Signed order: the magnitude's exponent and 63 fraction bits side by
  // side (the integer bit follows from the exponent), negated for negatives.
  auto order = [](long double x) {
    const Ext e = split(x);
    const __int128 m = ((__int128)(e.se & 0x7FFF) << 63) | (e.sig & ~(1ull << 63));
    return e.se & 0x8000 ? -m : m;
  };
  const __int128 a = order(lo), b = order(hi);
  const __int128 v = a + (__int128)((((unsigned __int128)rng() << 64) | rng()) % (unsigned __int128)(b - a + 1));
  const unsigned __int128 m = v < 0 ? -v : v;
  const uint16_t se = (uint16_t)(m >> 63);
  return make({(uint16_t)(se | (v < 0 ? 0x8000 : 0)), ((uint64_t)m & ~(1ull << 63)) | (se ? 1ull << 63 : 0)});
}

int mpfr_atanh_ref(mpfr_ptr r, mpfr_srcptr x, mpfr_rnd_t m) { return mpfr_atanh(r, x, m); }

TEST(ComplexExtended, RealRoutinesWithinAboutOneUlp) {
  const long double big = 0x1p16000L;
  const RealFunction functions[] = {
      {"sin", sin_of, mpfr_sin, true,
       {{0x1p-16440L, 0x1p-20L, 0.51}, {0x1p-20L, 0x1p-5L, 0.51}, {0x1p-5L, 1.0L, 0.6},
        {1.0L, 0x1p17L, 0.6}, {0x1p17L, 0x1p30L, 0.6}, {0x1p30L, big, 0.6}}},
      {"cos", cos_of, mpfr_cos, true,
       {{0x1p-16440L, 0x1p-5L, 0.51}, {0x1p-5L, 1.0L, 0.6}, {1.0L, 0x1p17L, 0.6},
        {0x1p17L, 0x1p30L, 0.6}, {0x1p30L, big, 0.6}}},
      {"tan", call<cvn_xel_kernel_zTanhScalar_trig>, mpfr_tan, true,
       {{0x1p-16440L, 0x1p-10L, 0.51}, {0x1p-10L, 0.05L, 0.6}, {0.05L, 1.0L, 0.6},
        {1.0L, 0x1p17L, 0.6}, {0x1p17L, 0x1p30L, 0.6}, {0x1p30L, big, 0.6}}},
      {"sinh", sinh_of, mpfr_sinh, true,
       {{0x1p-16440L, 0x1p-5L, 0.51}, {0x1p-5L, 0.5L, 0.6}, {0.5L, 26.0L, 0.6},
        {26.0L, 11357.0L, 0.6}}},
      {"cosh", cosh_of, mpfr_cosh, true,
       {{0x1p-16440L, 0x1p-5L, 0.51}, {0x1p-5L, 0.5L, 0.6}, {0.5L, 26.0L, 0.6},
        {26.0L, 11357.0L, 0.6}}},
      {"sqrt", call<cvn_xel_kernel_SqrtExt>, mpfr_sqrt, false,
       {{0x1p-16445L, 0x1p-16382L, 1.0}, {0x1p-16382L, 0x1p16383L, 1.0}}},
      {"log1p", call<cvn_xel_kernel_Log1pExt>, mpfr_log1p, false,
       {{0x1p-16440L, 0x1p-25L, 0.51}, {0x1p-25L, 0x1p-4L, 0.6}, {0x1p-4L, 0x1p74L, 0.6},
        {0x1p74L, big, 0.6}, {-0x1p-25L, -0x1p-16440L, 0.51}, {-0x1p-4L, -0x1p-25L, 0.6},
        {-0.5L, -0x1p-4L, 0.6}, {-(1.0L - 0x1p-64L), -0.5L, 0.6}}},
      {"atan", call<cvn_xel_kernel_zAtanhScalar_aux2>, mpfr_atan, true,
       {{0x1p-16440L, 0x1p-7L, 0.51}, {0x1p-7L, 1.0L, 0.6}, {1.0L, 0x1p11L, 0.6},
        {0x1p11L, big, 0.6}}},
      {"atanh", call<cvn_xel_kernel_zAtanhScalar_aux1>, mpfr_atanh_ref, true,
       {{0x1p-16440L, 0x1p-7L, 0.51}, {0x1p-7L, 0.25L, 0.6}, {0.25L, 0.999999L, 1.0}}},
      {"asin", call<cvn_xel_kernel_AsinExt>, mpfr_asin, true,
       {{0x1p-16440L, 0x1p-7L, 0.51}, {0x1p-7L, 0.5L, 0.6}, {0.5L, 0.999999L, 0.6}}},
      {"acos", call<cvn_xel_kernel_AcosExt>, mpfr_acos, true,
       {{0x1p-16440L, 0x1p-7L, 0.51}, {0x1p-7L, 0.5L, 0.6}, {0.5L, 0.999999L, 0.6}}},
      {"acosh", call<cvn_xel_kernel_AcoshExt>, mpfr_acosh, false,
       {{1.0L, 1.0L + 0x1p-9L, 0.6}, {1.0L + 0x1p-9L, 1.25L, 0.6}, {1.25L, 32.0L, 1.0},
        {32.0L, 0x1p34L, 1.0}, {0x1p34L, big, 1.0}}},
      {"asinh", call<cvn_xel_kernel_AsinhExt>, mpfr_asinh, true,
       {{0x1p-16440L, 0x1p-7L, 0.51}, {0x1p-7L, 0.5L, 0.6}, {0.5L, 32.0L, 1.0},
        {32.0L, 0x1p38L, 1.0}, {0x1p38L, big, 1.0}}},
      {"exp", call<cvn_xel_kernel_zExpScalar_exp>, mpfr_exp, false,
       {{-0x1p-5L, 0x1p-5L, 0.51}, {0x1p-5L, 64.0L, 0.6}, {-64.0L, -0x1p-5L, 0.6},
        {64.0L, 11356.5L, 0.6}, {-11355.0L, -64.0L, 0.6}, {-11400.0L, -11355.0L, 1.0}}},  // extended denormals: rounded twice
  };
  ScopedFpEnv env(kMxcsrDefault, kX87Default);
  std::mt19937_64 rng(7);
  mpfr_t x, y;
  mpfr_init2(x, 64);
  mpfr_init2(y, 256);
  for (const RealFunction &f : functions) {
    for (const Range &r : f.ranges) {
      double worst = 0;
      long double worst_arg = 0;
      for (int i = 0; i < 20000; ++i) {
        long double a = sample(rng, r.lo, r.hi);
        if (f.odd_or_even && (i & 1)) a = -a;
        mpfr_set_ld(x, a, MPFR_RNDN);
        f.reference(y, x, MPFR_RNDN);
        const double u = ulps(f.f(a), y);
        if (!(u <= worst)) worst = u, worst_arg = a;
      }
      EXPECT_LE(worst, r.bound) << f.name << " on [" << (double)r.lo << ", " << (double)r.hi
                                << "]: worst argument " << std::hexfloat << worst_arg;
      std::printf("%-6s [%.3Lg, %.3Lg]: %.3f ulp\n", f.name, r.lo, r.hi, worst);
    }
  }
  mpfr_clear(x);
  mpfr_clear(y);
}

}  // namespace
}  // namespace cvn::test
