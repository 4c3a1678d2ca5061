/*
 * Measures how far the vector kernels stray from MPFR references, in units in the last place of
 * the element type. Callers register functions by kind, draw arguments with the samplers, and pass
 * them to a measuring function, which finds the kernel's table by symbol name, calls its entry for
 * a slot in unit-stride or strided form, and keeps the worst error with the argument that gave it.
 * Arguments and results travel as doubles and become the element type only around the kernel call.
 * Slot indices 0, 1 and 2 mean LA, HA and EP in the tables, bounds and statistics alike.
 */
#include "support/ulp.h"

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

#include "support/estimate_runs.h"
#include "support/strided_forms.h"

namespace cvn::test {

namespace {

// The vector is built on the first call, so a registration made from another file's static
// initialiser finds it ready whatever the order of initialisation. The registries further down
// work the same way.
std::vector<UnaryFunction> &unary_registry() {
  static std::vector<UnaryFunction> r;
  return r;
}

// Precision of the stored references in bits. ulp_error() takes its difference with 64 bits more.
constexpr mpfr_prec_t kWorkPrecision = 192;

}  // namespace

// Maps a number to an integer so that neighbouring values of the element type get neighbouring
// integers, across zero too. Negative numbers have the sign bit set and their raw bits grow with
// the magnitude, so they are mirrored: the smallest negative float has b = INT32_MIN + 1 and gives
// -1. Both zeros give 0.
int64_t ordered(double x, Elem e) {
  if (e == Elem::f32) {
    int32_t b = std::bit_cast<int32_t>((float)x);
    return b >= 0 ? b : (int64_t)INT32_MIN - b;
  }
  int64_t b = std::bit_cast<int64_t>(x);
  return b >= 0 ? b : INT64_MIN - b;
}

// Inverse of ordered() except for the sign of zero: 0 comes back as +0, so arguments made through
// it never contain -0. For floats, -1 gives the bits INT32_MIN + 1, which is -2^-149.
double from_ordered(int64_t o, Elem e) {
  if (e == Elem::f32) {
    int32_t b = o >= 0 ? (int32_t)o : (int32_t)((int64_t)INT32_MIN - o);
    return std::bit_cast<float>(b);
  }
  int64_t b = o >= 0 ? o : INT64_MIN - o;
  return std::bit_cast<double>(b);
}

// The argument, result and estimate move together with the error they belong to, while the counts
// add up. Merging several runs over the same arguments would therefore count them several times,
// which is why the measuring functions set the count themselves at the end.
void SweepStats::merge(const SweepStats &o) {
  if (outranks(o.max_ulp, max_ulp)) {
    max_ulp = o.max_ulp;
    worst_arg = o.worst_arg;
    worst_result = o.worst_result;
    estimate = o.estimate;
  }
  count += o.count;
}

int register_unary(const UnaryFunction &f) {
  unary_registry().push_back(f);
  return (int)unary_registry().size() - 1;
}

// f is taken by value because its bounds are filled in before it is stored. With dll_cpu_version()
// 1 a single bound serves all three slots; otherwise each slot has its own. The choice is made
// once, at registration.
int register_unary(UnaryFunction f, const BuildBounds &b) {
  const bool compat = dll_cpu_version() == 1;
  f.bound[0] = compat ? b.compat : b.la;
  f.bound[1] = compat ? b.compat : b.ha;
  f.bound[2] = compat ? b.compat : b.ep;
  return register_unary(f);
}

const std::vector<UnaryFunction> &registered_unary() { return unary_registry(); }

// The unit is the spacing of the element type at the exact value, not at the computed one. Two
// NaNs agree with error 0, and a NaN on one side only is an infinite error.
double ulp_error(double computed, mpfr_srcptr exact, Elem elem, double floor) {
  const double inf = std::numeric_limits<double>::infinity();
  if (std::isnan(computed)) return mpfr_nan_p(exact) ? 0 : inf;
  if (mpfr_nan_p(exact)) return inf;
  // The exact value rounded to the element type decides infinities.
  double rounded = elem == Elem::f32 ? (double)mpfr_get_flt(exact, MPFR_RNDN)
                                     : mpfr_get_d(exact, MPFR_RNDN);
  // An infinity is right when the exact value rounds to the same infinity, and infinitely wrong
  // otherwise. A finite result where the exact value overflows goes on and gets a finite error:
  // for an exact 2^1024 and a computed largest double, the difference 2^971 over the largest ulp
  // 2^971 is 1.
  if (std::isinf(computed) || std::isinf(rounded)) {
    if (computed == rounded) return 0;
    if (std::isinf(computed)) return inf;
  }
  // Significand bits with the implicit one, then the exponents of the smallest and the largest
  // spacing of the type. In the subnormal range the spacing stops shrinking, so the lower limit
  // holds for tiny results and for an exact zero.
  const int precision = elem == Elem::f32 ? 24 : 53;
  const long min_ulp_exp = elem == Elem::f32 ? -149 : -1074;
  const long max_ulp_exp = elem == Elem::f32 ? 128 - 24 : 1024 - 53;
  long ulp_exp = min_ulp_exp;
  // MPFR's exponent e means a magnitude from 2^(e-1) up to 2^e, so the ulp is 2^(e - precision).
  // For 1.0 as a float, e is 1 and the ulp 2^-23.
  if (!mpfr_zero_p(exact) && !mpfr_inf_p(exact))
    ulp_exp = std::clamp<long>(mpfr_get_exp(exact) - precision, min_ulp_exp, max_ulp_exp);
  else if (mpfr_inf_p(exact))
    ulp_exp = max_ulp_exp;
  // Below floor the error is in effect absolute: the ulp is never taken smaller than that of floor
  // itself. ilogb() is one less than MPFR's exponent, hence the + 1. With floor 1 in f32, an exact
  // 2^-30 is still measured in units of 2^-23.
  if (floor > 0 && !mpfr_inf_p(exact))
    ulp_exp = std::max<long>(ulp_exp, std::clamp<long>(std::ilogb(floor) + 1 - precision, min_ulp_exp,
                                                       max_ulp_exp));
  mpfr_t diff;
  mpfr_init2(diff, kWorkPrecision + 64);
  // Here the result is finite, as equal infinities have already returned 0, so the error is
  // infinite.
  if (mpfr_inf_p(exact)) {
    mpfr_set_d(diff, computed, MPFR_RNDN);
    mpfr_set_inf(diff, 1);
  } else {
    mpfr_set_d(diff, computed, MPFR_RNDN);
    mpfr_sub(diff, diff, exact, MPFR_RNDN);
    mpfr_abs(diff, diff, MPFR_RNDN);
    // Scaling by a power of two changes only the exponent, so dividing by the ulp adds no
    // rounding.
    mpfr_mul_2si(diff, diff, -ulp_exp, MPFR_RNDN);
  }
  // The value is not negative, so rounding up keeps this last conversion from understating the
  // error.
  double err = mpfr_get_d(diff, MPFR_RNDU);
  mpfr_clear(diff);
  return err;
}

// Finds a kernel's table among the symbols already loaded into the process: "sLn" becomes
// cvn_xel_kernel_sLn_ttab, or cvn_xel_kernel_sLnI_ttab for the strided form. The entry belongs to
// the library and must not be freed. A missing symbol throws rather than returning null, so
// callers use the result unchecked.
const cvn_xel_table_entry *record(const std::string &name, bool strided) {
  std::string symbol = "cvn_xel_kernel_" + name + (strided ? "I" : "") + "_ttab";
  void *p = dlsym(RTLD_DEFAULT, symbol.c_str());
  if (!p) throw std::runtime_error("no table " + symbol);
  return static_cast<const cvn_xel_table_entry *>(p);
}

namespace {

// The calls of a record over n elements: one call of all of them, or, for
// `singly`, one call for each (`call(first, count)`).
template <typename Call>
void in_calls(size_t n, bool singly, Call call) {
  if (!singly) {
    call(0, n);
    return;
  }
  // With n of 0 this loop makes no call, while the branch above still makes one of length 0.
  for (size_t i = 0; i < n; ++i) call(i, 1);
}

// Calls one table entry and gathers the results as doubles. The casts must match the kernel's real
// signature, with T its element type, since nothing checks them. singly has an effect only in the
// strided form.
template <typename T>
std::vector<double> run(const cvn_xel_table_entry *rec, int slot, bool strided,
                        const std::vector<double> &args, bool singly) {
  std::vector<double> out(args.size());
  if (!strided) {
    std::vector<T> a(args.begin(), args.end()), r(args.size());
    reinterpret_cast<void (*)(int, const T *, T *)>(rec->ttab[slot])((int)args.size(), a.data(),
                                                                     r.data());
    std::copy(r.begin(), r.end(), out.begin());
  } else {
    // The strides differ from each other and from 1, so a kernel that swapped or ignored them
    // would meet the zeros in the gaps. Argument 2 lies at a[6] and its result at r[4]. The one
    // extra element keeps the arrays from being empty when there are no arguments.
    const int inca = 3, incr = 2;
    std::vector<T> a(args.size() * inca + 1), r(args.size() * incr + 1);
    for (size_t i = 0; i < args.size(); ++i) a[i * inca] = (T)args[i];
    in_calls(args.size(), singly, [&](size_t s, size_t m) {
      reinterpret_cast<void (*)(int, const T *, int, T *, int)>(rec->ttab[slot])(
          (int)m, a.data() + s * inca, inca, r.data() + s * incr, incr);
    });
    for (size_t i = 0; i < args.size(); ++i) out[i] = r[i * incr];
  }
  return out;
}

}  // namespace

// args must be exact values of the element type: an f32 kernel gets them converted to float, while
// the references are computed from the doubles as they stand, so any rounding here would show up
// as an error of the kernel.
std::vector<double> call_unary(const UnaryFunction &f, int slot, bool strided,
                               const std::vector<double> &args, bool singly) {
  const cvn_xel_table_entry *rec = record(f.name, strided);
  return f.elem == Elem::f32 ? run<float>(rec, slot, strided, args, singly)
                             : run<double>(rec, slot, strided, args, singly);
}

// Returns count + 2 values, the two ends first. Drawing uniformly over ordered() makes every
// representable value equally likely, so small magnitudes are covered as densely as large ones:
// for floats from 1 to 4, about half the draws fall below 2, where a uniform real draw would put a
// third.
std::vector<double> sample(const Range &range, Elem elem, uint64_t count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  int64_t lo = ordered(range.lo, elem), hi = ordered(range.hi, elem);
  // The distribution requires lo <= hi, so a range given from its far end is turned round.
  if (lo > hi) std::swap(lo, hi);
  std::uniform_int_distribution<int64_t> pick(lo, hi);
  std::vector<double> out;
  out.reserve(count + 2);
  out.push_back(from_ordered(lo, elem));
  out.push_back(from_ordered(hi, elem));
  for (uint64_t i = 0; i < count; ++i) out.push_back(from_ordered(pick(rng), elem));
  return out;
}

// Both ends are included and lo > hi gives an empty list. From 1 to 2 this is 2^23 + 1 = 8388609
// values, so the memory grows quickly with the range.
std::vector<double> all_floats(float lo, float hi) {
  std::vector<double> out;
  for (int64_t o = ordered(lo, Elem::f32), end = ordered(hi, Elem::f32); o <= end; ++o)
    out.push_back(from_ordered(o, Elem::f32));
  return out;
}

// Entry i belongs to args[i], so measure() has to be given the same arguments in the same order.
// The 64 bits of x hold any double exactly, leaving the reference function itself as the only
// source of rounding.
References::References(const UnaryFunction &f, const std::vector<double> &args)
    : values_(args.size()) {
  mpfr_t x;
  mpfr_init2(x, 64);
  for (size_t i = 0; i < args.size(); ++i) {
    mpfr_init2(&values_[i], kWorkPrecision);
    mpfr_set_d(x, args[i], MPFR_RNDN);
    f.reference(&values_[i], x, MPFR_RNDN);
  }
  mpfr_clear(x);
}

// Each value was given its own storage by mpfr_init2(), which the vector's destructor would not
// release.
References::~References() {
  for (__mpfr_struct &v : values_) mpfr_clear(&v);
}

// The temporary References lives until the inner call has returned. When several slots or forms
// are measured on the same arguments, the overload that takes references avoids computing them
// again.
SweepStats measure(const UnaryFunction &f, int slot, bool strided, const std::vector<double> &args) {
  return measure(f, slot, strided, args, References(f, args));
}

SweepStats measure(const UnaryFunction &f, int slot, bool strided, const std::vector<double> &args,
                   const References &references) {
  return measure(f, args, call_unary(f, slot, strided, args), references);
}

SweepStats measure(const UnaryFunction &f, const std::vector<double> &args,
                   const std::vector<double> &results) {
  return measure(f, args, results, References(f, args));
}

// The other overloads end up here. results[i] and references[i] must both belong to args[i].
SweepStats measure(const UnaryFunction &f, const std::vector<double> &args,
                   const std::vector<double> &results, const References &references) {
  SweepStats stats;
  for (size_t i = 0; i < args.size(); ++i) {
    const double floor = f.absolute_below ? f.absolute_below(args[i]) : 0;
    double err = ulp_error(results[i], references[i], f.elem, floor);
    // The strict comparison keeps the first of equal errors. A NaN error replaces any number and
    // then stays, as no later comparison with it is true, so it cannot be hidden by a larger
    // finite error.
    if (err > stats.max_ulp || (std::isnan(err) && !std::isnan(stats.max_ulp))) {
      stats.max_ulp = err;
      stats.worst_arg = args[i];
      stats.worst_result = results[i];
    }
  }
  stats.count = args.size();
  return stats;
}

// ---------------------------------------------------------------------------
// Two arguments and two results
// ---------------------------------------------------------------------------

namespace {

std::vector<BinaryFunction> &binary_registry() {
  static std::vector<BinaryFunction> r;
  return r;
}
std::vector<TwoResultFunction> &two_result_registry() {
  static std::vector<TwoResultFunction> r;
  return r;
}

// A complex argument: pairs (a[i], b[i]) at element i * inca of one array.
template <typename T>
std::vector<double> run_complex_argument(const cvn_xel_table_entry *rec, int slot, bool strided,
                                         const std::vector<double> &args_a,
                                         const std::vector<double> &args_b, bool singly) {
  const size_t n = args_a.size();
  // inca counts complex elements here and incr real ones. In the strided form, argument 1 is at
  // z[6] and z[7] and its result at r[5].
  const int inca = strided ? 3 : 1, incr = strided ? 5 : 1;
  std::vector<T> z(2 * n * inca + 2), r(n * incr + 1);
  for (size_t i = 0; i < n; ++i) {
    z[2 * i * inca] = (T)args_a[i];
    z[2 * i * inca + 1] = (T)args_b[i];
  }
  if (!strided)
    reinterpret_cast<void (*)(int, const T *, T *)>(rec->ttab[slot])((int)n, z.data(), r.data());
  else
    in_calls(n, singly, [&](size_t s, size_t m) {
      reinterpret_cast<void (*)(int, const T *, int, T *, int)>(rec->ttab[slot])(
          (int)m, z.data() + 2 * s * inca, inca, r.data() + s * incr, incr);
    });
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = r[i * incr];
  return out;
}

template <typename T>
std::vector<double> run_binary(const cvn_xel_table_entry *rec, int slot, bool strided,
                               const std::vector<double> &args_a, const std::vector<double> &args_b,
                               bool singly) {
  const size_t n = args_a.size();
  // Three different strides, so that mixing up two of the arrays would show: pair 2 lies at a[6]
  // and b[4], its result at r[10].
  const int inca = strided ? 3 : 1, incb = strided ? 2 : 1, incr = strided ? 5 : 1;
  std::vector<T> a(n * inca + 1), b(n * incb + 1), r(n * incr + 1);
  for (size_t i = 0; i < n; ++i) {
    a[i * inca] = (T)args_a[i];
    b[i * incb] = (T)args_b[i];
  }
  if (!strided)
    reinterpret_cast<void (*)(int, const T *, const T *, T *)>(rec->ttab[slot])(
        (int)n, a.data(), b.data(), r.data());
  else
    in_calls(n, singly, [&](size_t s, size_t m) {
      reinterpret_cast<void (*)(int, const T *, int, const T *, int, T *, int)>(rec->ttab[slot])(
          (int)m, a.data() + s * inca, inca, b.data() + s * incb, incb, r.data() + s * incr, incr);
    });
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = r[i * incr];
  return out;
}

// A complex result: pair i at element i * incr of one array.
template <typename T>
std::vector<double> run_complex_result(const cvn_xel_table_entry *rec, int slot, bool strided,
                                       const std::vector<double> &args,
                                       std::vector<double> &second, bool singly) {
  const size_t n = args.size();
  // Now the argument stride counts real elements and the result stride complex ones: strided
  // argument 1 is at a[3], its result at z[4] and z[5].
  const int inca = strided ? 3 : 1, incr = strided ? 2 : 1;
  std::vector<T> a(n * inca + 1), z(2 * n * incr + 2);
  for (size_t i = 0; i < n; ++i) a[i * inca] = (T)args[i];
  if (!strided)
    reinterpret_cast<void (*)(int, const T *, T *)>(rec->ttab[slot])((int)n, a.data(), z.data());
  else
    in_calls(n, singly, [&](size_t s, size_t m) {
      reinterpret_cast<void (*)(int, const T *, int, T *, int)>(rec->ttab[slot])(
          (int)m, a.data() + s * inca, inca, z.data() + 2 * s * incr, incr);
    });
  std::vector<double> out(n);
  // Whatever the caller's vector held is replaced; afterwards it matches the returned vector index
  // by index.
  second.resize(n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = z[2 * i * incr];
    second[i] = z[2 * i * incr + 1];
  }
  return out;
}

template <typename T>
std::vector<double> run_two_result(const cvn_xel_table_entry *rec, int slot, bool strided,
                                   const std::vector<double> &args, std::vector<double> &second,
                                   bool singly) {
  const size_t n = args.size();
  // The two result arrays have strides of their own, 2 and 5, because the kernel takes a separate
  // increment for each.
  const int inca = strided ? 3 : 1, inc1 = strided ? 2 : 1, inc2 = strided ? 5 : 1;
  std::vector<T> a(n * inca + 1), r1(n * inc1 + 1), r2(n * inc2 + 1);
  for (size_t i = 0; i < n; ++i) a[i * inca] = (T)args[i];
  if (!strided)
    reinterpret_cast<void (*)(int, const T *, T *, T *)>(rec->ttab[slot])((int)n, a.data(),
                                                                          r1.data(), r2.data());
  else
    in_calls(n, singly, [&](size_t s, size_t m) {
      reinterpret_cast<void (*)(int, const T *, int, T *, int, T *, int)>(rec->ttab[slot])(
          (int)m, a.data() + s * inca, inca, r1.data() + s * inc1, inc1, r2.data() + s * inc2, inc2);
    });
  std::vector<double> out(n);
  second.resize(n);
  for (size_t i = 0; i < n; ++i) {
    out[i] = r1[i * inc1];
    second[i] = r2[i * inc2];
  }
  return out;
}

// Rounds to the element type, so that the value recorded for the reference is the very one the
// kernel receives.
double in_elem(double x, Elem e) { return e == Elem::f32 ? (double)(float)x : x; }

// Enough for the error in ulps of either element type, as the measuring
// tool takes it.
mpfr_prec_t reference_precision(Elem e) { return e == Elem::f32 ? 64 : 128; }

}  // namespace

int register_binary(const BinaryFunction &f) {
  binary_registry().push_back(f);
  return (int)binary_registry().size() - 1;
}
const std::vector<BinaryFunction> &registered_binary() { return binary_registry(); }

int register_two_result(const TwoResultFunction &f) {
  two_result_registry().push_back(f);
  return (int)two_result_registry().size() - 1;
}
const std::vector<TwoResultFunction> &registered_two_result() { return two_result_registry(); }

// Fills a and b with matching pairs, dropping their old contents. Independent pairing gives count
// + 2 pairs, starting with both low ends and both high ends; the other pairings give count pairs,
// without the corners. The role of range.b depends on the pairing.
void sample_pairs(const PairRange &range, Elem elem, uint64_t count, uint64_t seed,
                  std::vector<double> &a, std::vector<double> &b) {
  std::mt19937_64 rng(seed);
  auto picker = [elem](const Range &r) {
    int64_t lo = ordered(r.lo, elem), hi = ordered(r.hi, elem);
    if (lo > hi) std::swap(lo, hi);
    return std::uniform_int_distribution<int64_t>(lo, hi);
  };
  auto pick_a = picker(range.a), pick_b = picker(range.b);
  // For the product pairing range.b holds relative offsets, not second arguments, and needs lo <=
  // hi, as these ends are not swapped.
  std::uniform_real_distribution<double> spread(range.b.lo, range.b.hi);
  a.clear();
  b.clear();
  if (range.pairing == Pairing::independent) {
    a.push_back(in_elem(range.a.lo, elem));
    b.push_back(in_elem(range.b.lo, elem));
    a.push_back(in_elem(range.a.hi, elem));
    b.push_back(in_elem(range.b.hi, elem));
  }
  for (uint64_t i = 0; i < count; ++i) {
    const double x = from_ordered(pick_a(rng), elem);
    double y = 0;
    switch (range.pairing) {
      case Pairing::independent:
        y = from_ordered(pick_b(rng), elem);
        break;
      // Picks y so that y ln|x| lies near target, offset by the drawn fraction. With target 100, x
      // = 2 and a draw of 0.01, y is 101 / 0.6931, about 145.7. At |x| = 1 the logarithm is 0 and
      // cannot be divided by, so the draw itself becomes y.
      case Pairing::product: {
        const double l = std::log(std::fabs(x));
        y = l == 0 ? spread(rng) : range.target * (1 + spread(rng)) / l;
        break;
      }
      // Odd turns give odd integers and even turns even ones, so both parities occur equally often
      // before rounding. For v = 7.3 they are 2 * 3 + 1 = 7 and 2 * 4 = 8; the result may pass an
      // end of range.b by up to 1. Floats above 2^24 are all even, so there in_elem() turns the
      // odd ones even.
      case Pairing::integer: {
        const double v = from_ordered(pick_b(rng), elem);
        y = (i & 1) ? 2 * std::floor(v / 2) + 1 : 2 * std::nearbyint(v / 2);
        break;
      }
    }
    a.push_back(x);
    b.push_back(in_elem(y, elem));
  }
}

// For a complex argument, a holds the first component and b the second, and the kernel sees one
// interleaved array instead of two.
std::vector<double> call_binary(const BinaryFunction &f, int slot, bool strided,
                                const std::vector<double> &a, const std::vector<double> &b,
                                bool singly) {
  const cvn_xel_table_entry *rec = record(f.name, strided);
  if (f.complex_argument)
    return f.elem == Elem::f32 ? run_complex_argument<float>(rec, slot, strided, a, b, singly)
                               : run_complex_argument<double>(rec, slot, strided, a, b, singly);
  return f.elem == Elem::f32 ? run_binary<float>(rec, slot, strided, a, b, singly)
                             : run_binary<double>(rec, slot, strided, a, b, singly);
}

void PairSweepStats::merge(const PairSweepStats &o) {
  if (outranks(o.max_ulp, max_ulp)) {
    max_ulp = o.max_ulp;
    worst_a = o.worst_a;
    worst_b = o.worst_b;
    worst_result = o.worst_result;
    estimate = o.estimate;
  }
  count += o.count;
}


// All kernel results are gathered first, for each estimate model, slot and form; then each pair's
// reference is computed once and shared by them all. The one-element calls are requested only
// where the strided kernel is listed as computing otherwise.
PairSlotStats measure_binary(const BinaryFunction &f, const std::vector<double> &a,
                             const std::vector<double> &b, bool with_strided,
                             const std::vector<EstimateModel> &models, bool *apart) {
  PairSlotStats stats;
  const std::vector<Run> runs = run_under(models, [&](int slot, int form, std::vector<double> &) {
    return call_binary(f, slot, form != kUnit, a, b, form == kSingly);
  }, with_strided, with_strided && strided_computes_otherwise(f.name));
  // The flag is only ever raised: a true left by an earlier call stays, so the caller must clear
  // it first. A null pointer skips the check.
  if (apart)
    for (const Run &run : runs) *apart = *apart || strided_apart(run);
  mpfr_t x1, x2, y;
  mpfr_inits2(64, x1, x2, (mpfr_ptr)0);
  mpfr_init2(y, reference_precision(f.elem));
  for (size_t i = 0; i < a.size(); ++i) {
    mpfr_set_d(x1, a[i], MPFR_RNDN);
    mpfr_set_d(x2, b[i], MPFR_RNDN);
    f.reference(y, x1, x2, MPFR_RNDN);
    for (const Run &run : runs)
      for (int slot = 0; slot < 3; ++slot)
        for (int form = 0; form < kForms; ++form) {
          // An empty vector marks a form that was not run.
          if (run.first[slot][form].empty()) continue;
          const double got = run.first[slot][form][i];
          // One-element calls are folded into the strided figures, so the strided entry holds the
          // worst of whole-vector and single calls.
          stats[slot][std::min(form, kStrided)].merge(
              {ulp_error(got, y, f.elem), a[i], b[i], got, 0, run.estimate});
        }
  }
  // The merges above added counts of 0. The count is the number of pairs, however many models and
  // forms were run on them.
  for (auto &slot : stats)
    for (PairSweepStats &form : slot) form.count = a.size();
  mpfr_clears(x1, x2, y, (mpfr_ptr)0);
  return stats;
}

std::vector<double> call_two_result(const TwoResultFunction &f, int slot, bool strided,
                                    const std::vector<double> &args, std::vector<double> &second,
                                    bool singly) {
  const cvn_xel_table_entry *rec = record(f.name, strided);
  if (f.complex_result)
    return f.elem == Elem::f32 ? run_complex_result<float>(rec, slot, strided, args, second, singly)
                               : run_complex_result<double>(rec, slot, strided, args, second, singly);
  return f.elem == Elem::f32 ? run_two_result<float>(rec, slot, strided, args, second, singly)
                             : run_two_result<double>(rec, slot, strided, args, second, singly);
}

// Both results of an argument feed the same figures, so the worst error is over the two together
// and worst_result may be either of them. The rest follows measure_binary().
SlotStats measure_two_result(const TwoResultFunction &f, const std::vector<double> &args,
                             bool with_strided, const std::vector<EstimateModel> &models,
                             bool *apart) {
  SlotStats stats;
  const std::vector<Run> runs = run_under(models, [&](int slot, int form, std::vector<double> &second) {
    return call_two_result(f, slot, form != kUnit, args, second, form == kSingly);
  }, with_strided, with_strided && strided_computes_otherwise(f.name));
  if (apart)
    for (const Run &run : runs) *apart = *apart || strided_apart(run);
  mpfr_t x, y1, y2;
  mpfr_init2(x, 64);
  mpfr_inits2(reference_precision(f.elem), y1, y2, (mpfr_ptr)0);
  for (size_t i = 0; i < args.size(); ++i) {
    mpfr_set_d(x, args[i], MPFR_RNDN);
    f.reference(y1, y2, x, MPFR_RNDN);
    for (const Run &run : runs)
      for (int slot = 0; slot < 3; ++slot)
        for (int form = 0; form < kForms; ++form) {
          if (run.first[slot][form].empty()) continue;
          // Inside the pair an mpfr_t decays to a pointer, so y1 and y2 are referred to, not
          // copied.
          for (const auto &[got, exact] : {std::pair{run.first[slot][form][i], y1},
                                           std::pair{run.second[slot][form][i], y2}})
            stats[slot][std::min(form, kStrided)].merge(
                {ulp_error(got, exact, f.elem), args[i], got, 0, run.estimate});
        }
  }
  for (auto &slot : stats)
    for (SweepStats &form : slot) form.count = args.size();
  mpfr_clears(x, y1, y2, (mpfr_ptr)0);
  return stats;
}

// ---------------------------------------------------------------------------
// Functions of an order
// ---------------------------------------------------------------------------

namespace {

std::vector<OrderFunction> &order_registry() {
  static std::vector<OrderFunction> r;
  return r;
}

template <typename T>
std::vector<double> run_order(const cvn_xel_table_entry *rec, int slot, bool strided, double order,
                              const std::vector<double> &args) {
  const size_t n = args.size();
  const int inca = strided ? 3 : 1, incr = strided ? 2 : 1;
  std::vector<T> a(n * inca + 1), r(n * incr + 1);
  for (size_t i = 0; i < n; ++i) a[i * inca] = (T)args[i];
  // The order is passed by value, converted to T, right after the argument array and its stride.
  if (!strided)
    reinterpret_cast<void (*)(int, const T *, T, T *)>(rec->ttab[slot])((int)n, a.data(), (T)order,
                                                                        r.data());
  else
    reinterpret_cast<void (*)(int, const T *, int, T, T *, int)>(rec->ttab[slot])(
        (int)n, a.data(), inca, (T)order, r.data(), incr);
  std::vector<double> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = r[i * incr];
  return out;
}

}  // namespace

int register_order(const OrderFunction &f) {
  order_registry().push_back(f);
  return (int)order_registry().size() - 1;
}
const std::vector<OrderFunction> &registered_order() { return order_registry(); }

std::vector<double> call_order(const OrderFunction &f, int slot, bool strided, double order,
                               const std::vector<double> &args) {
  const cvn_xel_table_entry *rec = record(f.name, strided);
  return f.elem == Elem::f32 ? run_order<float>(rec, slot, strided, order, args)
                             : run_order<double>(rec, slot, strided, order, args);
}

// Covers the unit-stride and strided forms in whole-vector calls only, with no estimate models, so
// the estimate recorded is the default one.
SlotStats measure_order(const OrderFunction &f, double order, const std::vector<double> &args,
                        bool with_strided) {
  SlotStats stats;
  std::vector<double> results[3][2];
  for (int slot = 0; slot < 3; ++slot)
    for (int form = 0; form < (with_strided ? 2 : 1); ++form)
      results[slot][form] = call_order(f, slot, form == 1, order, args);
  mpfr_t x, y;
  mpfr_init2(x, 64);
  mpfr_init2(y, reference_precision(f.elem));
  for (size_t i = 0; i < args.size(); ++i) {
    mpfr_set_d(x, args[i], MPFR_RNDN);
    // The reference takes a whole order while the kernel gets it as T, so order must be an integer
    // that T holds exactly; a fraction would be cut off here only.
    f.reference(y, (long)order, x, MPFR_RNDN);
    const double floor = f.absolute_below ? f.absolute_below(args[i], order) : 0;
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < (with_strided ? 2 : 1); ++form) {
        const double got = results[slot][form][i];
        stats[slot][form].merge({ulp_error(got, y, f.elem, floor), args[i], got, 0, {}});
      }
  }
  for (auto &slot : stats)
    for (SweepStats &form : slot) form.count = args.size();
  mpfr_clears(x, y, (mpfr_ptr)0);
  return stats;
}

// The references come from the caller and serve every run. Unlike the measurements above, this one
// always includes the strided form.
SlotStats measure_unary(const UnaryFunction &f, const std::vector<double> &args,
                        const References &references, const std::vector<EstimateModel> &models) {
  SlotStats stats;
  const std::vector<Run> runs = run_under(models, [&](int slot, int form, std::vector<double> &) {
    return call_unary(f, slot, form != kUnit, args, form == kSingly);
  }, true, strided_computes_otherwise(f.name));
  for (const Run &run : runs)
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < kForms; ++form) {
        if (run.first[slot][form].empty()) continue;
        SweepStats s = measure(f, args, run.first[slot][form], references);
        // measure() does not know which estimate model produced the results, so the model is
        // attached before the merge, which carries it along with the worst error.
        s.estimate = run.estimate;
        stats[slot][std::min(form, kStrided)].merge(s);
      }
  // Each merged run brought a full count with it; this puts the number of arguments back.
  for (auto &slot : stats)
    for (SweepStats &form : slot) form.count = args.size();
  return stats;
}

// Works from kernel results alone, without references, and the answer holds only for the arguments
// given: other arguments may still depend on the estimates. Strided forms are called over the
// whole vector, never one element at a time.
bool depends_on_estimates(const UnaryFunction &f, const std::vector<double> &args) {
  return ends_differ([&](int slot, int form, std::vector<double> &) {
    return call_unary(f, slot, form != kUnit, args);
  });
}

bool depends_on_estimates(const BinaryFunction &f, const std::vector<double> &a,
                          const std::vector<double> &b) {
  return ends_differ([&](int slot, int form, std::vector<double> &) {
    return call_binary(f, slot, form != kUnit, a, b);
  });
}

// The callback hands over both results, so a difference in the second one alone is available to
// the comparison too.
bool depends_on_estimates(const TwoResultFunction &f, const std::vector<double> &args) {
  return ends_differ([&](int slot, int form, std::vector<double> &second) {
    return call_two_result(f, slot, form != kUnit, args, second);
  });
}

}  // namespace cvn::test
