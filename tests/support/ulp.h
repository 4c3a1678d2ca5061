// Accuracy of vector functions against MPFR.
//
// Each function declares, as data, its MPFR reference, its error bound per
// accuracy slot and the ranges to sweep (see tests/accuracy_data/).  One
// generic test (tests/vecmath/accuracy.cpp) and one measuring tool
// (tools/ulp_sweep) run every declared function through every slot of its
// kernel tables, unit-stride and strided.
#pragma once

#include <mpfr.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cvn_xel.h"
#include "support/estimates.h"

namespace cvn::test {

enum class Elem { f32, f64 };

// The slots by index (XEL_SLOT_LA, _HA, _EP).
constexpr const char *kSlotNames[3] = {"LA", "HA", "EP"};

// rop = f(op), rounded by rnd: the shape of MPFR's own unary functions.
using MpfrUnary = int (*)(mpfr_ptr rop, mpfr_srcptr op, mpfr_rnd_t rnd);

// Inclusive range, sampled uniformly over the floating-point values (the bit
// patterns) between lo and hi, in the element type.  `samples` sets how many
// arguments the accuracy test draws from it (0: the test's default), for
// ranges whose reference is slow to compute.
struct Range {
  double lo, hi;
  uint64_t samples = 0;
};

// For a function with zeros inside its ranges (the Bessel functions): the
// size of the function around x.  Where the exact value is smaller, the
// error counts in ulps of this size instead of the value's own, an absolute
// error near each zero.
using Magnitude = double (*)(double x);

struct UnaryFunction {
  std::string name;    // element letter and function, as in the table names: "sExp"
  Elem elem;
  MpfrUnary reference;
  double bound[3];     // largest ulp error allowed in slots LA, HA, EP
  std::vector<Range> ranges;
  uint64_t test_samples = 0;  // per range in the sampled test (0: its default)
  Magnitude absolute_below = nullptr;
  // Known hard arguments, where a sweep once found a slot's largest error:
  // the test and the tool measure them every time, beside the samples.
  std::vector<double> hard = {};
};

// Registers a function for the generic test and tool; returns its position.
int register_unary(const UnaryFunction &f);

// Bounds of a one-argument function by build: LA, HA and EP in the AVX2
// build, and one figure for every slot of the compatible build, whose one
// kernel serves them all.
struct BuildBounds {
  double la, ha, ep, compat;
};
// Registers f with the bounds of the build the program runs in.
int register_unary(UnaryFunction f, const BuildBounds &b);
const std::vector<UnaryFunction> &registered_unary();

// The error of `computed` in ulps of the element type at the exact value
// (or at `floor` where the exact value is smaller in magnitude).
// NaN against NaN and matching infinities give 0; a NaN, an infinity or a
// finite value where the other is not give +Inf.
double ulp_error(double computed, mpfr_srcptr exact, Elem elem, double floor = 0);

// Whether error `e` outranks the standing worst `worst`: larger, or NaN (a
// case that could not be measured) against a number.
inline bool outranks(double e, double worst) { return e > worst || (e != e && worst == worst); }

// The kernel-table record cvn_xel_kernel_<name>[I]_ttab of the library the
// executable is linked with.
const cvn_xel_table_entry *record(const std::string &name, bool strided);

// The forms a record is measured in: the unit-stride kernel, the strided one
// over the whole vector and the strided one an element a call.  A call of
// one element takes it through the path of a kernel's last elements (those
// after its last full pass), which some strided kernels compute otherwise
// than their passes; the strided form's figure covers both of its runs.
constexpr int kUnit = 0, kStrided = 1, kSingly = 2, kForms = 3;

// Runs slot `slot` of a one-argument record over `args` (converted to the
// element type) and returns the results widened to double.  Strided calls
// use increment 3 for the argument and 2 for the result; `singly` calls the
// strided kernel once per element.
std::vector<double> call_unary(const UnaryFunction &f, int slot, bool strided,
                               const std::vector<double> &args, bool singly = false);

// Floating-point values of the element type in the order of the real line
// as signed integers (consecutive values, consecutive integers), and back.
int64_t ordered(double x, Elem e);
double from_ordered(int64_t o, Elem e);

// Arguments spread over a range: `count` values, deterministic.
std::vector<double> sample(const Range &range, Elem elem, uint64_t count, uint64_t seed);
// Every float between lo and hi (inclusive), for exhaustive sweeps.
std::vector<double> all_floats(float lo, float hi);

struct SweepStats {
  double max_ulp = 0;
  double worst_arg = 0;
  double worst_result = 0;
  uint64_t count = 0;
  std::string estimate;  // the estimate model of the worst case, where several were run
  void merge(const SweepStats &o);
};

// The MPFR reference values of f at `args`, computed once to measure several
// slots and forms against.
class References {
 public:
  References(const UnaryFunction &f, const std::vector<double> &args);
  ~References();
  References(const References &) = delete;
  References &operator=(const References &) = delete;
  mpfr_srcptr operator[](size_t i) const { return &values_[i]; }

 private:
  std::vector<__mpfr_struct> values_;
};

// Measures slot `slot` of f over `args` against the MPFR reference.
SweepStats measure(const UnaryFunction &f, int slot, bool strided, const std::vector<double> &args);
SweepStats measure(const UnaryFunction &f, int slot, bool strided, const std::vector<double> &args,
                   const References &references);
// The same for results already computed: results[i] = f(args[i]).
SweepStats measure(const UnaryFunction &f, const std::vector<double> &args,
                   const std::vector<double> &results);
SweepStats measure(const UnaryFunction &f, const std::vector<double> &args,
                   const std::vector<double> &results, const References &references);

// ---------------------------------------------------------------------------
// Functions of two arguments (Div, Pow) and of two results (SinCos)
// ---------------------------------------------------------------------------

// rop = f(a, b), rounded by rnd: the shape of mpfr_div and mpfr_pow.
using MpfrBinary = int (*)(mpfr_ptr rop, mpfr_srcptr a, mpfr_srcptr b, mpfr_rnd_t rnd);
// (r1, r2) = f(op): the shape of mpfr_sin_cos.
using MpfrPair = int (*)(mpfr_ptr r1, mpfr_ptr r2, mpfr_srcptr op, mpfr_rnd_t rnd);

// How the pairs (a, b) of a range are drawn: a over range a in every case
// (uniformly over its bit patterns), and
//   independent  b over range b the same way;
//   product      b = target (1 + u) / ln|a|, u uniform in range b, so that
//                b ln|a| lies near `target` (the thresholds of the powers);
//   integer      b over range b rounded to an integer, halved to an even or
//                made odd in turn (the sign rules of pow for a < 0).
enum class Pairing { independent, product, integer };

struct PairRange {
  Range a, b;
  Pairing pairing = Pairing::independent;
  double target = 0;
};

struct BinaryFunction {
  std::string name;  // "sPow"
  Elem elem;
  MpfrBinary reference;
  double bound[3];   // LA, HA, EP (ulp)
  std::vector<PairRange> ranges;
  // The arguments as one array of complex numbers, a the real and b the
  // imaginary part of each (the kernels (n, z, r) of cAbs, zArg, ...).
  bool complex_argument = false;
  // Known hard pairs (a, b), measured every time as UnaryFunction::hard.
  std::vector<std::array<double, 2>> hard = {};
};

int register_binary(const BinaryFunction &f);
const std::vector<BinaryFunction> &registered_binary();

// `count` pairs of a range (and its two end pairs), deterministic.
void sample_pairs(const PairRange &range, Elem elem, uint64_t count, uint64_t seed,
                  std::vector<double> &a, std::vector<double> &b);

// Runs slot `slot` of a two-argument record; strided calls use increments
// 3, 2 and 5 for a, b and r (3 for the pairs and 5 for r with a complex
// argument), and `singly` as call_unary.
std::vector<double> call_binary(const BinaryFunction &f, int slot, bool strided,
                                const std::vector<double> &a, const std::vector<double> &b,
                                bool singly = false);

struct PairSweepStats {
  double max_ulp = 0;
  double worst_a = 0, worst_b = 0, worst_result = 0;
  uint64_t count = 0;
  std::string estimate;  // the estimate model of the worst case, where several were run
  void merge(const PairSweepStats &o);
};

// Measures every slot of f, [slot][0] unit-stride and [slot][1] strided, over
// the pairs (a, b): the reference is computed once for all six kernels and
// all of `models` (support/estimates.h), under which the kernels run in
// turn (none: the model in force).  The strided figure covers the strided
// kernel one element a call too where it computes otherwise than the
// unit-stride one (support/strided_forms.h).  With
// `apart`, sets it where a strided kernel's results differ from the
// unit-stride one's.
using PairSlotStats = std::array<std::array<PairSweepStats, 2>, 3>;
PairSlotStats measure_binary(const BinaryFunction &f, const std::vector<double> &a,
                             const std::vector<double> &b, bool with_strided = true,
                             const std::vector<EstimateModel> &models = {}, bool *apart = nullptr);

struct TwoResultFunction {
  std::string name;  // "sSinCos"
  Elem elem;
  MpfrPair reference;
  double bound[3];   // LA, HA, EP (ulp), for both results
  std::vector<Range> ranges;
  // The results as one array of complex numbers, r1 the real and r2 the
  // imaginary part of each (the kernels (n, x, z) of cCIS and zCIS).
  bool complex_result = false;
  // Known hard arguments, measured every time as UnaryFunction::hard.
  std::vector<double> hard = {};
};

int register_two_result(const TwoResultFunction &f);
const std::vector<TwoResultFunction> &registered_two_result();

// Runs slot `slot` of a two-result record; strided calls use increments 3,
// 2 and 5 for a, r1 and r2 (3 for a and 2 for the pairs with a complex
// result), and `singly` as call_unary.  r2 is returned through `second`.
std::vector<double> call_two_result(const TwoResultFunction &f, int slot, bool strided,
                                    const std::vector<double> &args, std::vector<double> &second,
                                    bool singly = false);

// The larger error of the two results (worst_result is the one of them with
// that error), for every slot, model and form as measure_binary.
using SlotStats = std::array<std::array<SweepStats, 2>, 3>;
SlotStats measure_two_result(const TwoResultFunction &f, const std::vector<double> &args,
                             bool with_strided = true,
                             const std::vector<EstimateModel> &models = {}, bool *apart = nullptr);

// Every slot and form of a one-argument function over `args`, under each of
// `models` as measure_binary, against references computed once.
SlotStats measure_unary(const UnaryFunction &f, const std::vector<double> &args,
                        const References &references,
                        const std::vector<EstimateModel> &models = {});

// Whether any kernel of f gives other bits under the two ends of the
// estimate band on `args` (pairs: `args` and `second`); false without the
// estimate switch.
bool depends_on_estimates(const UnaryFunction &f, const std::vector<double> &args);
bool depends_on_estimates(const BinaryFunction &f, const std::vector<double> &a,
                          const std::vector<double> &b);
bool depends_on_estimates(const TwoResultFunction &f, const std::vector<double> &args);

// ---------------------------------------------------------------------------
// Functions of an integer order and one argument vector (Jn, Yn)
// ---------------------------------------------------------------------------

// rop = f_n(op): the shape of mpfr_jn and mpfr_yn.
using MpfrOrder = int (*)(mpfr_ptr rop, long n, mpfr_srcptr op, mpfr_rnd_t rnd);
// The size of f_n around x (see Magnitude).
using OrderMagnitude = double (*)(double x, double order);

// The arguments of one order.
struct OrderRange {
  double order;
  Range x;
};

struct OrderFunction {
  std::string name;  // "sJn"
  Elem elem;
  MpfrOrder reference;
  double bound[3];   // LA, HA, EP (ulp)
  std::vector<OrderRange> ranges;
  OrderMagnitude absolute_below = nullptr;
  uint64_t test_samples = 0;  // per range in the sampled test (0: its default)
  // (x, order) measured every time: the worst that denser sweeps found.
  std::vector<std::array<double, 2>> hard = {};
};

int register_order(const OrderFunction &f);
const std::vector<OrderFunction> &registered_order();

// Runs slot `slot` of an order record over `args` with the order `order`;
// strided calls use increment 3 for the argument and 2 for the result.
std::vector<double> call_order(const OrderFunction &f, int slot, bool strided, double order,
                               const std::vector<double> &args);
// Measures every slot, [slot][0] unit-stride and [slot][1] strided, against
// the reference, computed once.
SlotStats measure_order(const OrderFunction &f, double order, const std::vector<double> &args,
                        bool with_strided = true);

}  // namespace cvn::test
