/*
 * Measures complex vector kernels against MPC. Cases of a registered function become argument
 * vectors, call_complex or run_complex puts them through the kernels, and measure_complex scores
 * each result against values that ComplexReferences computed once for the same arguments.
 * Arguments and results travel as pairs of doubles for both element types; sampled arguments are
 * already rounded to the element type, so the kernel and the reference see identical inputs.
 */
#include "support/complex_ulp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "support/estimate_runs.h"
#include "support/strided_forms.h"

namespace cvn::test {

namespace {

std::vector<ComplexFunction> &complex_registry() {
  // Built on first use, so register_complex also works from a static initialiser of another file,
  // whatever order the files are initialised in.
  static std::vector<ComplexFunction> r;
  return r;
}

constexpr mpfr_prec_t kWorkPrecision = 192;

// x rounded to the element type.  The float goes through a register the
// compiler cannot see into: GCC 12's straight-line vectorizer drops a pair of
// double-to-float-to-double round trips.
double to_elem(double x, Elem e) {
  if (e == Elem::f64) return x;
  float f = (float)x;
  __asm__("" : "+x"(f));
  return f;
}

// `count` values of a range spread over its values in order.
std::vector<double> spread(double lo, double hi, Elem elem, uint64_t count, uint64_t seed) {
  std::vector<double> v = sample(Range{lo, hi}, elem, count, seed);
  v.resize(count);  // sample() puts the two ends first
  return v;
}

std::vector<Complex> points(const ComplexRange &r, Elem elem, uint64_t count, uint64_t seed) {
  std::vector<Complex> out(count);
  if (r.kind == ComplexRange::box) {
    const std::vector<double> re = spread(r.lo, r.hi, elem, count, seed);
    // The changed seed keeps the imaginary parts from following the same random sequence as the
    // real parts.
    const std::vector<double> im = spread(r.lo2, r.hi2, elem, count, seed ^ 0x5bd1e995);
    for (uint64_t i = 0; i < count; ++i) out[i] = {re[i], im[i]};
    return out;
  }
  // The modulus is drawn in double even for float functions, and to_elem rounds the two parts
  // after the multiplication. The modulus of the final point therefore matches the drawn one up to
  // that rounding.
  const std::vector<double> modulus = spread(r.lo, r.hi, Elem::f64, count, seed);
  std::mt19937_64 rng(seed ^ 0x9e3779b97f4a7c15);
  std::uniform_real_distribution<double> angle(r.lo2, r.hi2);
  for (uint64_t i = 0; i < count; ++i) {
    const double t = angle(rng);
    out[i] = {to_elem(modulus[i] * std::cos(t), elem), to_elem(modulus[i] * std::sin(t), elem)};
  }
  return out;
}

template <typename C>
std::vector<Complex> run(const ComplexFunction &f, const cvn_xel_table_entry *rec, int slot,
                         bool strided, const std::vector<Complex> &args_a,
                         const std::vector<Complex> &args_b, bool singly) {
  using P = decltype(C::real);
  const size_t n = args_a.size();
  // Three different strides, so that a kernel that mixes up its increments reads or writes the
  // wrong elements. With n = 4, a uses indices 0, 3, 6, 9 and r uses 0, 5, 10, 15.
  const int inca = strided ? 3 : 1, incb = strided ? 2 : 1, incr = strided ? 5 : 1;
  std::vector<C> a(n * inca + 1), b(n * incb + 1), r(n * incr + 1);
  for (size_t i = 0; i < n; ++i) {
    a[i * inca] = {(P)args_a[i].re, (P)args_a[i].im};
    if (f.form != ComplexForm::one) b[i * incb] = {(P)args_b[i].re, (P)args_b[i].im};
  }
  // The table holds a generic function type. The casts below restore the real signature from the
  // form, the stride and C, so f.form and f.elem must match the table entry.
  const cvn_xel_kernel k = rec->ttab[slot];
  // Calls of m elements from element s: the whole vector in one call (Powx:
  // one per run of up to powx_run bases that share an exponent), or one call
  // an element.
  for (size_t s = 0, m = 0; s < n; s += m) {
    m = singly ? 1 : n - s;
    if (f.form == ComplexForm::powx && !singly) {
      m = 1;
      // Compared by bits, so equal NaN exponents stay in one run while 0 and -0 are split. For 150
      // sampled bases with three distinct exponents the calls take 64, 64 and 22 elements.
      while (m < powx_run && s + m < n &&
             std::memcmp(&args_b[s + m], &args_b[s], sizeof(Complex)) == 0)
        ++m;
    }
    const int c = (int)m;
    switch (f.form) {
      case ComplexForm::one:
        if (strided)
          reinterpret_cast<void (*)(int, const C *, int, C *, int)>(k)(c, a.data() + s * inca, inca,
                                                                       r.data() + s * incr, incr);
        else
          reinterpret_cast<void (*)(int, const C *, C *)>(k)(c, a.data() + s, r.data() + s);
        break;
      case ComplexForm::pow:
        if (strided)
          reinterpret_cast<void (*)(int, const C *, int, const C *, int, C *, int)>(k)(
              c, a.data() + s * inca, inca, b.data() + s * incb, incb, r.data() + s * incr, incr);
        else
          reinterpret_cast<void (*)(int, const C *, const C *, C *)>(k)(c, a.data() + s,
                                                                        b.data() + s, r.data() + s);
        break;
      case ComplexForm::powx: {
        // One exponent serves the whole call; the loop above made sure that the others of the run
        // have the same bits.
        const C e = b[s * incb];
        if (strided)
          reinterpret_cast<void (*)(int, const C *, int, C, C *, int)>(k)(
              c, a.data() + s * inca, inca, e, r.data() + s * incr, incr);
        else
          reinterpret_cast<void (*)(int, const C *, C, C *)>(k)(c, a.data() + s, e, r.data() + s);
        break;
      }
    }
  }
  std::vector<Complex> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = {(double)r[i * incr].real, (double)r[i * incr].imag};
  return out;
}

// Complex results as the doubles of run_under, and back.
static_assert(sizeof(Complex) == 2 * sizeof(double));
std::vector<double> as_doubles(const std::vector<Complex> &v) {
  std::vector<double> d(2 * v.size());
  // data() of an empty vector may be null, which memcpy does not accept even for zero bytes.
  if (!v.empty()) std::memcpy(d.data(), v.data(), d.size() * sizeof(double));
  return d;
}
std::vector<Complex> as_complex(const std::vector<double> &d) {
  std::vector<Complex> v(d.size() / 2);
  if (!v.empty()) std::memcpy(v.data(), d.data(), v.size() * sizeof(Complex));
  return v;
}

}  // namespace

int register_complex(const ComplexFunction &f) {
  complex_registry().push_back(f);
  return (int)complex_registry().size() - 1;
}

const std::vector<ComplexFunction> &registered_complex() { return complex_registry(); }

void sample_complex(const ComplexFunction &f, const ComplexCase &c, uint64_t count, uint64_t seed,
                    std::vector<Complex> &a, std::vector<Complex> &b) {
  a = points(c.a, f.elem, count, seed);
  b.clear();
  if (f.form == ComplexForm::one) return;
  if (f.form == ComplexForm::pow) {
    b = points(c.b, f.elem, count, seed + 7777);
    return;
  }
  const std::vector<Complex> e =
      points(c.b, f.elem, (count + powx_run - 1) / powx_run, seed + 7777);
  for (uint64_t i = 0; i < count; ++i) b.push_back(e[i / powx_run]);
}

void hard_complex(const ComplexFunction &f, size_t i, std::vector<Complex> &a,
                  std::vector<Complex> &b) {
  a = {f.hard[i][0]};
  b.clear();
  if (f.form != ComplexForm::one) b = {f.hard[i][1]};
}

std::vector<Complex> call_complex(const ComplexFunction &f, int slot, bool strided,
                                  const std::vector<Complex> &a, const std::vector<Complex> &b,
                                  bool singly) {
  const cvn_xel_table_entry *rec = record(f.name, strided);
  return f.elem == Elem::f32 ? run<cvn_xel_complex8>(f, rec, slot, strided, a, b, singly)
                             : run<cvn_xel_complex16>(f, rec, slot, strided, a, b, singly);
}

std::vector<ComplexRun> run_complex(const ComplexFunction &f, const std::vector<Complex> &a,
                                    const std::vector<Complex> &b,
                                    const std::vector<EstimateModel> &models) {
  const std::vector<Run> runs = run_under(models, [&](int slot, int form, std::vector<double> &) {
    // kStrided and kSingly both select the strided record; kSingly differs in making one call per
    // element.
    return as_doubles(call_complex(f, slot, form != kUnit, a, b, form == kSingly));
  }, true, strided_computes_otherwise(f.name));
  std::vector<ComplexRun> out(runs.size());
  for (size_t m = 0; m < runs.size(); ++m) {
    for (int slot = 0; slot < 3; ++slot)
      for (int form = 0; form < kForms; ++form)
        out[m].results[slot][form] = as_complex(runs[m].first[slot][form]);
    out[m].estimate = runs[m].estimate;
  }
  return out;
}

bool depends_on_estimates(const ComplexFunction &f, const std::vector<Complex> &a,
                          const std::vector<Complex> &b) {
  return ends_differ([&](int slot, int form, std::vector<double> &) {
    return as_doubles(call_complex(f, slot, form != kUnit, a, b));
  });
}

double part_error(double computed, mpfr_srcptr exact, mpfr_srcptr modulus, Elem elem) {
  // Zero, infinity and NaN have no exponent for the arithmetic below, so these cases go to
  // ulp_error first.
  if (!mpfr_number_p(exact) || !mpfr_number_p(modulus) || mpfr_zero_p(modulus) ||
      !std::isfinite(computed))
    return ulp_error(computed, exact, elem);
  const int precision = elem == Elem::f32 ? 24 : 53;
  const long min_ulp_exp = elem == Elem::f32 ? -149 : -1074;
  const long max_ulp_exp = elem == Elem::f32 ? 128 - 24 : 1024 - 53;
  const long modulus_ulp =
      std::clamp<long>(mpfr_get_exp(modulus) - precision, min_ulp_exp, max_ulp_exp);
  // True when the exact part is at least one ulp of the modulus. With modulus 1 in double, an
  // exact part of 2^-60 has exponent -59, not above -52, and falls through; a computed 0 then
  // scores 2^-60 / 2^-52 = 2^-8 ulps.
  if (!mpfr_zero_p(exact) && mpfr_get_exp(exact) > modulus_ulp)
    return ulp_error(computed, exact, elem);
  // Below one ulp of the modulus: the error in ulps of the modulus.
  mpfr_t d;
  mpfr_init2(d, kWorkPrecision + 64);
  mpfr_set_d(d, computed, MPFR_RNDN);
  mpfr_sub(d, d, exact, MPFR_RNDN);
  mpfr_abs(d, d, MPFR_RNDN);
  mpfr_mul_2si(d, d, -modulus_ulp, MPFR_RNDN);
  // Rounded up, so the conversion to double cannot understate the error.
  const double err = mpfr_get_d(d, MPFR_RNDU);
  mpfr_clear(d);
  return err;
}

void ComplexStats::take(double ulp, const Complex &a, const Complex &b, const Complex &result) {
  // A NaN error replaces a number and then stays, since no later comparison with it is true. An
  // error of 0 does not exceed the initial 0, so the worst arguments keep their defaults while
  // every result is exact.
  if (ulp > max_ulp || (std::isnan(ulp) && !std::isnan(max_ulp))) {
    max_ulp = ulp;
    worst_a = a;
    worst_b = b;
    worst_result = result;
  }
  ++count;
  // The index counts the limits exceeded: 0.5 goes to bin 0, 0.7 to bin 1 and 5 to bin 4. The
  // negated comparisons send NaN to bin 4 as well.
  ++histogram[!(ulp <= 0.5) + !(ulp <= 1) + !(ulp <= 2) + !(ulp <= 4)];
}

void ComplexStats::merge(const ComplexStats &o) {
  if (outranks(o.max_ulp, max_ulp)) {
    max_ulp = o.max_ulp;
    worst_a = o.worst_a;
    worst_b = o.worst_b;
    worst_result = o.worst_result;
    // The label moves with the worst case it describes. take() does not set it, so it has to be
    // filled in before merging.
    estimate = o.estimate;
  }
  count += o.count;
  for (size_t i = 0; i < histogram.size(); ++i) histogram[i] += o.histogram[i];
}

ComplexReferences::ComplexReferences(const ComplexFunction &f, const std::vector<Complex> &a,
                                     const std::vector<Complex> &b)
    : values_(3 * a.size()) {
  mpc_t x, y, z;
  // 64 bits hold a double exactly, so the reference is evaluated at the very argument the kernel
  // received.
  mpc_init2(x, 64);
  mpc_init2(y, 64);
  mpc_init2(z, kWorkPrecision);
  for (size_t i = 0; i < a.size(); ++i) {
    mpc_set_d_d(x, a[i].re, a[i].im, MPC_RNDNN);
    if (f.form == ComplexForm::one) {
      f.reference(z, x, MPC_RNDNN);
    } else {
      mpc_set_d_d(y, b[i].re, b[i].im, MPC_RNDNN);
      f.reference2(z, x, y, MPC_RNDNN);
    }
    // Each argument owns three consecutive numbers, initialised here and cleared in the
    // destructor; a copied object would clear them twice, which is why copying is deleted.
    for (int k = 0; k < 3; ++k) mpfr_init2(&values_[3 * i + k], kWorkPrecision);
    mpfr_set(&values_[3 * i], mpc_realref(z), MPFR_RNDN);
    mpfr_set(&values_[3 * i + 1], mpc_imagref(z), MPFR_RNDN);
    mpc_abs(&values_[3 * i + 2], z, MPFR_RNDN);
  }
  mpc_clear(x);
  mpc_clear(y);
  mpc_clear(z);
}

ComplexReferences::~ComplexReferences() {
  for (__mpfr_struct &v : values_) mpfr_clear(&v);
}

double ComplexReferences::error(size_t i, const Complex &computed, Elem elem) const {
  const double re = part_error(computed.re, &values_[3 * i], &values_[3 * i + 2], elem);
  const double im = part_error(computed.im, &values_[3 * i + 1], &values_[3 * i + 2], elem);
  // A NaN in either part is returned: one in re by the test, one in im because re > NaN is false.
  return std::isnan(re) || re > im ? re : im;
}

ComplexStats measure_complex(const ComplexFunction &f, const std::vector<Complex> &a,
                             const std::vector<Complex> &b, const std::vector<Complex> &results,
                             const ComplexReferences &references) {
  ComplexStats stats;
  // Index i ties everything together: results and references must come from these same a and b, in
  // this order. For one-argument functions b is empty and zero is recorded in its place.
  for (size_t i = 0; i < a.size(); ++i)
    stats.take(references.error(i, results[i], f.elem), a[i], b.empty() ? Complex{} : b[i],
               results[i]);
  return stats;
}

}  // namespace cvn::test
