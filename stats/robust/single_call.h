// One element through a fixed slot of a vector-math kernel table, with
// denormals kept for the call and the thread's mode put back right after.
#pragma once

#include "cvn_xel.h"
#include "stats/fused.h"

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
template <class T>
inline T mul_add(T a, T b, T c) {
  return fused(a, b, c);
}

// a b - c d with c d rounded first and, in the AVX2 build, a b fused.
template <class T>
inline T mul_sub(T a, T b, T c, T d) {
  return mul_add(a, b, -(c * d));
}

}  // namespace cvn::stats
