// Exact vector functions (rounding, fractional part, absolute value, square)
// against the C library, bit for bit and flag for flag.
//
// Each function declares as data its reference, a scalar C expression such
// as std::ceil(x), and the inexact flag that the kernels add to the
// reference's flags (tests/accuracy_data/).  The reference runs in the
// environment the kernel computes in: round to nearest with flushing by the
// thread's mode, or, for the compatible build's unit-stride kernels that keep
// the caller's environment, the caller's rounding and flushing.  One generic
// test (tests/vecmath/roots_exact.cpp) samples, and one tool
// (tools/exact_sweep) sweeps every float and a dense set of doubles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/ulp.h"

namespace cvn::test {

// The inexact flag the kernel raises beyond the reference's.
enum class Inexact {
  as_reference,   // exactly the reference's
  when_fraction,  // raised for finite arguments that are not integers
};

struct ExactFunction {
  std::string name;  // record name: "sCeil"
  Elem elem;
  float (*f32)(float);
  double (*f64)(double);
  Inexact inexact;
  // The compatible build's unit-stride kernel keeps the caller's rounding
  // and flushing and ignores the thread's mode; `caller_f32/f64`, when
  // given, is its reference instead.
  bool caller_env_in_compat;
  float (*caller_f32)(float) = nullptr;
  double (*caller_f64)(double) = nullptr;
};

int register_exact(const ExactFunction &f);
const std::vector<ExactFunction> &registered_exact();

// The caller's environment of a call: MXCSR rounding control (0 nearest,
// 1 down, 2 up, 3 toward zero), flush-to-zero with denormals-are-zero in the
// caller's MXCSR, and the thread's denormal field set to flushing.
struct Environment {
  int rounding = 0;
  bool caller_flush = false;
  bool mode_flush = false;
  std::string describe() const;
};
// The environments in which every exact function is checked.
const std::vector<Environment> &exact_environments();
// Whether the kernel's results may differ between `env` and the caller's
// environment of the same mode word with rounding to nearest and no
// flushing: only where the kernel keeps the caller's environment.
bool depends_on_caller(const ExactFunction &f, bool strided, const Environment &env);

// SIMD exception flags that are compared: invalid, divide-by-zero, overflow,
// underflow, inexact (denormal-operand is not).
constexpr uint32_t kComparedFlags = 0x3D;

struct ExactMismatch {
  double arg;
  double got, want;
  uint32_t got_flags, want_flags;
  bool flags_only;
};

struct ExactStats {
  uint64_t count = 0;
  uint64_t mismatches = 0;
  std::vector<ExactMismatch> first;  // at most a few
  void merge(const ExactStats &o);
};

// Checks slot `slot` of f (unit-stride, or strided with increments 3 and 2)
// over `args` in environment `env`: every result against the reference,
// the flags of each group of arguments with equal expected flags as one
// call, and the flags of every `single_every`-th argument in a call of its
// own; after every call the caller's MXCSR control bits must be back (a
// mismatch shows the flag 0x100).
ExactStats check_exact(const ExactFunction &f, int slot, bool strided, const Environment &env,
                       const std::vector<double> &args, int single_every);

// Special and boundary arguments of a precision: signed zeros, subnormals,
// infinities, quiet and signalling NaNs, halves and integers around 2^p.
std::vector<double> exact_specials(Elem elem);

}  // namespace cvn::test
