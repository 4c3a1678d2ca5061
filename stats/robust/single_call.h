// One element through a fixed slot of a vector-math kernel table, with
// denormals kept for the call and the thread's mode put back right after.
#pragma once

#include "cvn_xel.h"

namespace cvn::stats {

// r = f(x) by the kernel in `slot` of `table` (unit-stride form); r may be x.
inline void single_call(const cvn_xel_kernel *table, int slot, const double *x, double *r) {
  using Kernel = void (*)(int, const double *, double *);
  const uint32_t saved = _xelSetMode(XEL_DENORMAL_KEEP);
  reinterpret_cast<Kernel>(table[slot])(1, x, r);
  _xelSetMode(saved);
}
inline void single_call(const cvn_xel_kernel *table, int slot, const float *x, float *r) {
  using Kernel = void (*)(int, const float *, float *);
  const uint32_t saved = _xelSetMode(XEL_DENORMAL_KEEP);
  reinterpret_cast<Kernel>(table[slot])(1, x, r);
  _xelSetMode(saved);
}

// f(x) in place, the form the scalar routines use.
inline double single_value(const cvn_xel_kernel *table, int slot, double x) {
  single_call(table, slot, &x, &x);
  return x;
}

// a b + c: one rounding in the AVX2 build, two in the compatible build.
inline double mul_add(double a, double b, double c) {
#if CVN_XEL_AVX2
  return __builtin_fma(a, b, c);
#else
  return a * b + c;
#endif
}

}  // namespace cvn::stats
