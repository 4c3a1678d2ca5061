#include "support/ulp.h"

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

namespace cvn::test {

namespace {

std::vector<UnaryFunction> &unary_registry() {
  static std::vector<UnaryFunction> r;
  return r;
}

// Floating-point values in the order of the real line as signed integers.
int64_t ordered(double x, Elem e) {
  if (e == Elem::f32) {
    int32_t b = std::bit_cast<int32_t>((float)x);
    return b >= 0 ? b : (int64_t)INT32_MIN - b;
  }
  int64_t b = std::bit_cast<int64_t>(x);
  return b >= 0 ? b : INT64_MIN - b;
}

double from_ordered(int64_t o, Elem e) {
  if (e == Elem::f32) {
    int32_t b = o >= 0 ? (int32_t)o : (int32_t)((int64_t)INT32_MIN - o);
    return std::bit_cast<float>(b);
  }
  int64_t b = o >= 0 ? o : INT64_MIN - o;
  return std::bit_cast<double>(b);
}

constexpr mpfr_prec_t kWorkPrecision = 192;

}  // namespace

void SweepStats::merge(const SweepStats &o) {
  if (o.max_ulp > max_ulp || (std::isnan(o.max_ulp) && !std::isnan(max_ulp))) {
    max_ulp = o.max_ulp;
    worst_arg = o.worst_arg;
    worst_result = o.worst_result;
  }
  count += o.count;
}

int register_unary(const UnaryFunction &f) {
  unary_registry().push_back(f);
  return (int)unary_registry().size() - 1;
}

const std::vector<UnaryFunction> &registered_unary() { return unary_registry(); }

double ulp_error(double computed, mpfr_srcptr exact, Elem elem) {
  const double inf = std::numeric_limits<double>::infinity();
  if (std::isnan(computed)) return mpfr_nan_p(exact) ? 0 : inf;
  if (mpfr_nan_p(exact)) return inf;
  // The exact value rounded to the element type decides infinities.
  double rounded = elem == Elem::f32 ? (double)mpfr_get_flt(exact, MPFR_RNDN)
                                     : mpfr_get_d(exact, MPFR_RNDN);
  if (std::isinf(computed) || std::isinf(rounded)) {
    if (computed == rounded) return 0;
    if (std::isinf(computed)) return inf;
  }
  const int precision = elem == Elem::f32 ? 24 : 53;
  const long min_ulp_exp = elem == Elem::f32 ? -149 : -1074;
  const long max_ulp_exp = elem == Elem::f32 ? 128 - 24 : 1024 - 53;
  long ulp_exp = min_ulp_exp;
  if (!mpfr_zero_p(exact) && !mpfr_inf_p(exact))
    ulp_exp = std::clamp<long>(mpfr_get_exp(exact) - precision, min_ulp_exp, max_ulp_exp);
  else if (mpfr_inf_p(exact))
    ulp_exp = max_ulp_exp;
  mpfr_t diff;
  mpfr_init2(diff, kWorkPrecision + 64);
  if (mpfr_inf_p(exact)) {
    mpfr_set_d(diff, computed, MPFR_RNDN);
    mpfr_set_inf(diff, 1);
  } else {
    mpfr_set_d(diff, computed, MPFR_RNDN);
    mpfr_sub(diff, diff, exact, MPFR_RNDN);
    mpfr_abs(diff, diff, MPFR_RNDN);
    mpfr_mul_2si(diff, diff, -ulp_exp, MPFR_RNDN);
  }
  double err = mpfr_get_d(diff, MPFR_RNDU);
  mpfr_clear(diff);
  return err;
}

const cvn_xel_table_entry *record(const std::string &name, bool strided) {
  std::string symbol = "cvn_xel_kernel_" + name + (strided ? "I" : "") + "_ttab";
  void *p = dlsym(RTLD_DEFAULT, symbol.c_str());
  if (!p) throw std::runtime_error("no table " + symbol);
  return static_cast<const cvn_xel_table_entry *>(p);
}

namespace {

template <typename T>
std::vector<double> run(const cvn_xel_table_entry *rec, int slot, bool strided,
                        const std::vector<double> &args) {
  const int n = (int)args.size();
  std::vector<double> out(args.size());
  if (!strided) {
    std::vector<T> a(args.begin(), args.end()), r(args.size());
    reinterpret_cast<void (*)(int, const T *, T *)>(rec->ttab[slot])(n, a.data(), r.data());
    std::copy(r.begin(), r.end(), out.begin());
  } else {
    const int inca = 3, incr = 2;
    std::vector<T> a(args.size() * inca + 1), r(args.size() * incr + 1);
    for (size_t i = 0; i < args.size(); ++i) a[i * inca] = (T)args[i];
    reinterpret_cast<void (*)(int, const T *, int, T *, int)>(rec->ttab[slot])(
        n, a.data(), inca, r.data(), incr);
    for (size_t i = 0; i < args.size(); ++i) out[i] = r[i * incr];
  }
  return out;
}

}  // namespace

std::vector<double> call_unary(const UnaryFunction &f, int slot, bool strided,
                               const std::vector<double> &args) {
  const cvn_xel_table_entry *rec = record(f.name, strided);
  return f.elem == Elem::f32 ? run<float>(rec, slot, strided, args)
                             : run<double>(rec, slot, strided, args);
}

std::vector<double> sample(const Range &range, Elem elem, uint64_t count, uint64_t seed) {
  std::mt19937_64 rng(seed);
  int64_t lo = ordered(range.lo, elem), hi = ordered(range.hi, elem);
  if (lo > hi) std::swap(lo, hi);
  std::uniform_int_distribution<int64_t> pick(lo, hi);
  std::vector<double> out;
  out.reserve(count + 2);
  out.push_back(from_ordered(lo, elem));
  out.push_back(from_ordered(hi, elem));
  for (uint64_t i = 0; i < count; ++i) out.push_back(from_ordered(pick(rng), elem));
  return out;
}

std::vector<double> all_floats(float lo, float hi) {
  std::vector<double> out;
  for (int64_t o = ordered(lo, Elem::f32), end = ordered(hi, Elem::f32); o <= end; ++o)
    out.push_back(from_ordered(o, Elem::f32));
  return out;
}

SweepStats measure(const UnaryFunction &f, int slot, bool strided, const std::vector<double> &args) {
  return measure(f, args, call_unary(f, slot, strided, args));
}

SweepStats measure(const UnaryFunction &f, const std::vector<double> &args,
                   const std::vector<double> &results) {
  SweepStats stats;
  mpfr_t x, y;
  mpfr_init2(x, 64);
  mpfr_init2(y, kWorkPrecision);
  for (size_t i = 0; i < args.size(); ++i) {
    mpfr_set_d(x, args[i], MPFR_RNDN);
    f.reference(y, x, MPFR_RNDN);
    double err = ulp_error(results[i], y, f.elem);
    if (err > stats.max_ulp || (std::isnan(err) && !std::isnan(stats.max_ulp))) {
      stats.max_ulp = err;
      stats.worst_arg = args[i];
      stats.worst_result = results[i];
    }
  }
  stats.count = args.size();
  mpfr_clear(x);
  mpfr_clear(y);
  return stats;
}

}  // namespace cvn::test
