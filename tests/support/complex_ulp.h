// Accuracy of the complex vector functions against MPC.
//
// The error of a result is the larger error of its two parts, each in ulps
// of the element type at the exact part; a part below one ulp of the exact
// modulus is measured in ulps of the modulus instead (normwise), since
// there its digits are noise of the other part's size.  Each function
// declares, as data, its MPC reference, its largest error and the ranges of
// arguments (tests/accuracy_data/complex.cpp); the accuracy test and
// tools/ulp_sweep read it.
#pragma once

#include <mpc.h>
#include <mpfr.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/ulp.h"

namespace cvn::test {

using MpcUnary = int (*)(mpc_ptr rop, mpc_srcptr op, mpc_rnd_t rnd);
using MpcBinary = int (*)(mpc_ptr rop, mpc_srcptr a, mpc_srcptr b, mpc_rnd_t rnd);

struct Complex {
  double re, im;
};

// Arguments by modulus (spread over its values in order) and angle
// (uniform, radians), or by parts, each spread over its values in order.
struct ComplexRange {
  enum Kind { polar, box } kind;
  double lo, hi;    // modulus, or real part
  double lo2, hi2;  // angle, or imaginary part
};
inline ComplexRange polar(double modulus_lo, double modulus_hi, double angle_lo = -3.14159265358979,
                          double angle_hi = 3.14159265358979) {
  return {ComplexRange::polar, modulus_lo, modulus_hi, angle_lo, angle_hi};
}
inline ComplexRange box(double re_lo, double re_hi, double im_lo, double im_hi) {
  return {ComplexRange::box, re_lo, re_hi, im_lo, im_hi};
}

// The kernel's argument list: one vector, two (Pow), or one and a scalar
// exponent (Powx).
enum class ComplexForm { one, pow, powx };

// A range of arguments; for two-argument forms with the range of the second.
// `samples` sets how many arguments the accuracy test draws (0: its
// default), for cases whose reference is slow to compute.
struct ComplexCase {
  ComplexRange a;
  ComplexRange b = {};
  uint64_t samples = 0;
};

struct ComplexFunction {
  std::string name;  // "zCos", "cPow"
  Elem elem;         // f32: complex float, f64: complex double
  ComplexForm form;
  MpcUnary reference;
  MpcBinary reference2;  // Pow and Powx
  double bound;          // the largest error allowed (all three slots hold one kernel)
  std::vector<ComplexCase> cases;
  // Functions whose slots hold kernels of their own: the largest error of
  // each slot (LA, HA, EP), in place of `bound`; all zero where the slots
  // hold one kernel.
  std::array<double, 3> slot_bounds{};
  bool slots_differ() const { return slot_bounds[0] + slot_bounds[1] + slot_bounds[2] > 0; }
  // Arguments (a, b; b unused by the one-argument form) measured every time
  // beside the cases': the worst that sweeps of many more arguments found.
  std::vector<std::array<Complex, 2>> hard = {};
};

int register_complex(const ComplexFunction &f);
const std::vector<ComplexFunction> &registered_complex();

// `count` arguments of a case (a and, for the two-argument forms, b; Powx
// takes each exponent for a run of `powx_run` bases), deterministic, in the
// element type.
void sample_complex(const ComplexFunction &f, const ComplexCase &c, uint64_t count, uint64_t seed,
                    std::vector<Complex> &a, std::vector<Complex> &b);

// Hard argument i of f as arguments of a call of its own (a Powx call takes
// one exponent for all its bases).
void hard_complex(const ComplexFunction &f, size_t i, std::vector<Complex> &a,
                  std::vector<Complex> &b);

// Slot `slot` of the function's unit-stride or strided record (increments
// 3, 2 and 5) on the arguments, results widened to double; `singly` calls
// the strided kernel once per element (support/ulp.h).
std::vector<Complex> call_complex(const ComplexFunction &f, int slot, bool strided,
                                  const std::vector<Complex> &a, const std::vector<Complex> &b,
                                  bool singly = false);
constexpr int powx_run = 64;

// The results of every slot and form (kUnit, kStrided and, where the strided
// kernel computes otherwise, kSingly; support/ulp.h, support/strided_forms.h)
// under one estimate model (named where several were run).
struct ComplexRun {
  std::vector<Complex> results[3][kForms];
  std::string estimate;
};
// call_complex of every slot and form under each of `models` in turn
// (support/estimates.h; none: once, under the model in force).
std::vector<ComplexRun> run_complex(const ComplexFunction &f, const std::vector<Complex> &a,
                                    const std::vector<Complex> &b,
                                    const std::vector<EstimateModel> &models);

// Whether any kernel of f gives other bits under the two ends of the
// estimate band on the arguments; false without the estimate switch.
bool depends_on_estimates(const ComplexFunction &f, const std::vector<Complex> &a,
                          const std::vector<Complex> &b);

// The error of one part: `exact` the exact part, `modulus` the exact
// modulus.
double part_error(double computed, mpfr_srcptr exact, mpfr_srcptr modulus, Elem elem);

struct ComplexStats {
  double max_ulp = 0;
  Complex worst_a{}, worst_b{}, worst_result{};
  uint64_t count = 0;
  // Errors up to 0.5, 1, 2, 4 ulps and above.
  std::array<uint64_t, 5> histogram{};
  std::string estimate;  // the estimate model of the worst case, where several were run
  void take(double ulp, const Complex &a, const Complex &b, const Complex &result);
  void merge(const ComplexStats &o);
};

// The exact values of f at the arguments, computed once for several kernels.
class ComplexReferences {
 public:
  ComplexReferences(const ComplexFunction &f, const std::vector<Complex> &a,
                    const std::vector<Complex> &b);
  ~ComplexReferences();
  ComplexReferences(const ComplexReferences &) = delete;
  ComplexReferences &operator=(const ComplexReferences &) = delete;
  double error(size_t i, const Complex &computed, Elem elem) const;

 private:
  std::vector<__mpfr_struct> values_;  // real part, imaginary part, modulus
};

ComplexStats measure_complex(const ComplexFunction &f, const std::vector<Complex> &a,
                             const std::vector<Complex> &b, const std::vector<Complex> &results,
                             const ComplexReferences &references);

}  // namespace cvn::test
