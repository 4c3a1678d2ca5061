// For the tests of the extended-precision (x87 80-bit) routines: values by
// their fields, errors against MPFR in ulps of a 64-bit significand, and
// arguments drawn evenly over the values in order.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace cvn::test::extended {

// Sign and exponent, and the significand with its explicit integer bit.
struct Ext {
  uint16_t se;
  uint64_t sig;
  bool operator==(const Ext &) const = default;
};
inline long double make(Ext e) {
  long double x = 0;
  std::memcpy(&x, &e.sig, 8);
  std::memcpy(reinterpret_cast<char *>(&x) + 8, &e.se, 2);
  return x;
}
inline Ext split(long double x) {
  Ext e;
  std::memcpy(&e.sig, &x, 8);
  std::memcpy(&e.se, reinterpret_cast<char *>(&x) + 8, 2);
  return e;
}

// Error in units of the last place of a 64-bit significand at the exact
// value (the smallest denormal's place below the normal range).  An
// infinite result is exact where the exact value is infinite too; a NaN,
// or an infinity in place of a number, is infinitely wrong.
inline double ulps(long double got, mpfr_srcptr exact) {
  if (std::isnan(got) || std::isinf(got))
    return mpfr_inf_p(exact) && std::isinf(got) ? 0 : INFINITY;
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

// A value between lo and hi (both included), uniform over the values in
// order: the magnitude's exponent and 63 fraction bits side by side (the
// integer bit follows from the exponent), negated for negative values.
inline long double sample(std::mt19937_64 &rng, long double lo, long double hi) {
  auto order = [](long double x) {
    const Ext e = split(x);
    const __int128 m = ((__int128)(e.se & 0x7FFF) << 63) | (e.sig & ~(1ull << 63));
    return e.se & 0x8000 ? -m : m;
  };
  const __int128 a = order(lo), b = order(hi);
  const uint64_t high = rng(), low = rng();
  const __int128 v =
      a + (__int128)((((unsigned __int128)high << 64) | low) % (unsigned __int128)(b - a + 1));
  const unsigned __int128 m = v < 0 ? -v : v;
  const uint16_t se = (uint16_t)(m >> 63);
  return make({(uint16_t)(se | (v < 0 ? 0x8000 : 0)),
               ((uint64_t)m & ~(1ull << 63)) | (se ? 1ull << 63 : 0)});
}

// The largest error of a sweep and where it was; a NaN error, once seen,
// stays the worst.
struct Worst {
  double ulps = 0;
  long double arg = 0, arg2 = 0;
  void take(double u, long double a, long double b = 0) {
    if (!std::isnan(ulps) && !(u <= ulps)) ulps = u, arg = a, arg2 = b;
  }
};

// The largest error of f against the MPFR function `reference` (at 256
// bits) over `count` arguments, the i-th argument(i).
template <class F, class Argument>
Worst sweep(int (*reference)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t), F f, int count,
            Argument argument) {
  mpfr_t x, y;
  mpfr_init2(x, 64);
  mpfr_init2(y, 256);
  Worst worst;
  for (int i = 0; i < count; ++i) {
    const long double a = argument(i);
    mpfr_set_ld(x, a, MPFR_RNDN);
    reference(y, x, MPFR_RNDN);
    worst.take(ulps(f(a), y), a);
  }
  mpfr_clear(x);
  mpfr_clear(y);
  return worst;
}

}  // namespace cvn::test::extended
