// Accuracy of vector functions against MPFR.
//
// Each function declares, as data, its MPFR reference, its error bound per
// accuracy slot and the ranges to sweep (see tests/accuracy_data/).  One
// generic test (tests/vecmath/accuracy.cpp) and one measuring tool
// (tools/ulp_sweep) run every declared function through every slot of its
// kernel tables, unit-stride and strided.
#pragma once

#include <mpfr.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cvn_xel.h"

namespace cvn::test {

enum class Elem { f32, f64 };

// rop = f(op), rounded by rnd: the shape of MPFR's own unary functions.
using MpfrUnary = int (*)(mpfr_ptr rop, mpfr_srcptr op, mpfr_rnd_t rnd);

// Inclusive range, sampled uniformly over the floating-point values (the bit
// patterns) between lo and hi, in the element type.
struct Range {
  double lo, hi;
};

struct UnaryFunction {
  std::string name;    // element letter and function, as in the table names: "sExp"
  Elem elem;
  MpfrUnary reference;
  double bound[3];     // largest ulp error allowed in slots LA, HA, EP
  std::vector<Range> ranges;
  uint64_t test_samples = 0;  // per range in the sampled test (0: its default)
};

// Registers a function for the generic test and tool; returns its position.
int register_unary(const UnaryFunction &f);
const std::vector<UnaryFunction> &registered_unary();

// The error of `computed` in ulps of the element type at the exact value.
// NaN against NaN and matching infinities give 0; a NaN, an infinity or a
// finite value where the other is not give +Inf.
double ulp_error(double computed, mpfr_srcptr exact, Elem elem);

// The kernel-table record cvn_xel_kernel_<name>[I]_ttab of the library the
// executable is linked with.
const cvn_xel_table_entry *record(const std::string &name, bool strided);

// Runs slot `slot` of a one-argument record over `args` (converted to the
// element type) and returns the results widened to double.  Strided calls
// use increment 3 for the argument and 2 for the result.
std::vector<double> call_unary(const UnaryFunction &f, int slot, bool strided,
                               const std::vector<double> &args);

// Arguments spread over a range: `count` values, deterministic.
std::vector<double> sample(const Range &range, Elem elem, uint64_t count, uint64_t seed);
// Every float between lo and hi (inclusive), for exhaustive sweeps.
std::vector<double> all_floats(float lo, float hi);

struct SweepStats {
  double max_ulp = 0;
  double worst_arg = 0;
  double worst_result = 0;
  uint64_t count = 0;
  void merge(const SweepStats &o);
};

// Measures slot `slot` of f over `args` against the MPFR reference.
SweepStats measure(const UnaryFunction &f, int slot, bool strided, const std::vector<double> &args);

}  // namespace cvn::test
