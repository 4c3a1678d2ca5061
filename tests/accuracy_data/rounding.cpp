// Rounding, fractional part, absolute value and square, both precisions:
// each against its C expression (see support/exact.h).
#include <dlfcn.h>

#include <bit>
#include <cmath>

#include "support/exact.h"

namespace {

using namespace cvn::test;

// The C library's functions, called by address: the compiler must not put
// an inline expansion of its own in their place.
#define CVN_LIBM(fn)                                                                        \
  float fn##_f(float x) {                                                                   \
    static const auto p = reinterpret_cast<float (*)(float)>(dlsym(RTLD_DEFAULT, #fn "f")); \
    return p(x);                                                                            \
  }                                                                                         \
  double fn##_d(double x) {                                                                 \
    static const auto p = reinterpret_cast<double (*)(double)>(dlsym(RTLD_DEFAULT, #fn));   \
    return p(x);                                                                            \
  }
CVN_LIBM(ceil)
CVN_LIBM(floor)
CVN_LIBM(trunc)
CVN_LIBM(rint)
CVN_LIBM(nearbyint)
CVN_LIBM(round)
CVN_LIBM(fabs)
#undef CVN_LIBM

// x - trunc(x) with the sign of x; a zero of its sign for an infinity.
float frac_f(float x) {
  return std::isinf(x) ? std::copysign(0.0f, x) : std::copysign(x - trunc_f(x), x);
}
double frac_d(double x) {
  return std::isinf(x) ? std::copysign(0.0, x) : std::copysign(x - trunc_d(x), x);
}
// The magnitude plus zero: a signalling NaN is quieted, and a subnormal
// flushed where the environment flushes.
float abs_f(float x) { return fabs_f(x) + 0.0f; }
double abs_d(double x) { return fabs_d(x) + 0.0; }
float sqr_f(float x) { return x * x; }
double sqr_d(double x) { return x * x; }

struct Entry {
  const char *name;
  float (*f32)(float);
  double (*f64)(double);
  Inexact inexact;
  bool caller_env;
  float (*caller_f32)(float) = nullptr;
  double (*caller_f64)(double) = nullptr;
};

const Entry kEntries[] = {
    {"Ceil", ceil_f, ceil_d, Inexact::when_fraction, true},
    {"Floor", floor_f, floor_d, Inexact::when_fraction, true},
    {"Trunc", trunc_f, trunc_d, Inexact::when_fraction, true},
    {"Rint", rint_f, rint_d, Inexact::as_reference, true},
    {"NearbyInt", nearbyint_f, nearbyint_d, Inexact::as_reference, true},
    {"Round", round_f, round_d, Inexact::when_fraction, true},
    {"Frac", frac_f, frac_d, Inexact::when_fraction, false},
    {"Abs", abs_f, abs_d, Inexact::as_reference, true, fabs_f, fabs_d},
    {"Sqr", sqr_f, sqr_d, Inexact::as_reference, true},
};

const int registered = [] {
  for (const Entry &e : kEntries) {
    register_exact({std::string("s") + e.name, Elem::f32, e.f32, nullptr, e.inexact, e.caller_env,
                    e.caller_f32, nullptr});
    register_exact({std::string("d") + e.name, Elem::f64, nullptr, e.f64, e.inexact, e.caller_env,
                    nullptr, e.caller_f64});
  }
  return 0;
}();

}  // namespace
