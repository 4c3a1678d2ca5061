// Largest ulp error of every declared vector function (tests/accuracy_data/)
// in each slot of this build, against MPFR, as a markdown table and, with
// --data=FILE, as data (docs/accuracy_data.tsv, tools/accuracy_tables.py;
// six significant digits, rounded up).
//
//   ulp_sweep_<build> [--only=sLn,dExp] [--float-step=N] [--double-samples=N]
//                     [--pair-samples=N] [--complex-samples=N] [--dense-samples=N]
//                     [--threads=N] [--data=FILE] [--list] [--worst-from=FILE]
//
// Single precision: every float of each declared range (--float-step=N takes
// every N-th, for a quick look).  A fast reference in double
// (support/fast_reference.h) ranks every argument, and MPFR measures those
// the double cannot rank and, in a second pass, those within 2^-12 ulp of a
// kernel's largest error under the double, so that every figure is MPFR's
// (where the reference's zeros are exact, as those of sinpi and sind, a
// kernel's zero there has no error and needs no MPFR).  Double precision: N samples
// spread evenly over the bit patterns of each declared range (default
// 4,000,000), a quarter as many over each of the ranges every double
// function gets (wider_ranges: the whole line, the subnormals, the
// neighbourhoods of 0, of 1 and -1, of overflow and of the function's zeros
// and poles, huge trigonometric arguments) and over the values of intervals
// around 0; a long double reference ranks them where there is one (MPFR
// within 2^-5 ulp).  Two results (SinCos) count as one function, its error
// the larger of the two; for floats each result is ranked by the fast
// reference of its part.  Two arguments (Div, Pow): N pairs drawn from each
// declared range of pairs (default 2,000,000) and from ranges a user's
// sampling draws.  A sampled range gets a second pass where its error
// peaks: --dense-samples=N arguments (default an eighth of the first pass's;
// 0: none) around each kernel's worst argument of the first pass in each of
// three regions apart from each other, spread over neighbourhoods from 2^6
// to 2^42 floating-point values wide, from fixed seeds; an exhaustive float
// range needs none.  The data's known hard arguments (UnaryFunction::hard,
// TwoResultFunction::hard, BinaryFunction::hard) are measured every time.  A one-argument kernel's
// results of the wrong kind (NaN, infinity or 0 against a finite non-zero
// value, or the other way round) are left out of its figure; the data gives
// the least argument where they begin, the end of the kernel's domain.  The
// unit-stride and the strided kernels are measured; a strided kernel whose
// results differ from the unit-stride one's, or that computes otherwise by
// support/strided_forms.h, gets a row of its own (name + I), measured over
// whole vectors and, for the listed ones, one element a call (the path of
// the elements after its last full pass).  Functions of an order (Jn, Yn):
// each declared order over its ranges as the one-argument functions', and
// the hard arguments; the worst cases name the argument and the order.
// Complex functions (MPC): N arguments per declared case (default 200,000),
// a second pass around each kernel's worst argument of each case as above,
// and the hard arguments, with the share of results by error; a row per
// group of slots that hold one kernel ("LA/EP", "(all slots)").  A figure
// above the bound the tests hold it to is named on the standard error.
// With --worst-from=FILE (and --data) it sweeps nothing: it measures each
// real and complex row of FILE again at the row's worst arguments and
// writes the row with no figure below the error there.
//
// The figures are those of the processor at hand.  ulp_sweep_<build>_check,
// linked with the check build of the kernel library, takes --estimates: it
// then sweeps only the functions whose bits depend on the reciprocal or
// reciprocal-square-root estimate, under the ends of the band that the
// architecture allows, two estimates spread over it and the processor's,
// and gives the largest error of them all (the bound on any processor),
// naming the estimate that reached it.
#include <mpfr.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/complex_ulp.h"
#include "support/fast_reference.h"
#include "support/strided_forms.h"
#include "support/sweep_options.h"
#include "support/ulp.h"

namespace {

using namespace cvn::test;

// The exact value rounded to the element type.
double round_to(mpfr_srcptr y, Elem e) {
  return e == Elem::f32 ? (double)mpfr_get_flt(y, MPFR_RNDN) : mpfr_get_d(y, MPFR_RNDN);
}

// A figure as the data keeps it: six significant digits, rounded up, so
// that no figure is below what was measured (0.500000000873 is 0.500001,
// not 0.5).  NaN, infinities and 0 as printf gives them.
std::string figure(double x) {
  char text[40];
  if (!(x > 0) || !std::isfinite(x)) {
    std::snprintf(text, sizeof text, "%.6g", x);
    return text;
  }
  mpfr_t m;
  mpfr_init2(m, 53);
  mpfr_set_d(m, x, MPFR_RNDN);
  mpfr_exp_t exponent;
  char *digits = mpfr_get_str(nullptr, &exponent, 10, 6, m, MPFR_RNDU);  // 0.digits 10^exponent
  std::snprintf(text, sizeof text, "0.%se%ld", digits, (long)exponent);
  mpfr_free_str(digits);
  mpfr_clear(m);
  // Six digits come back through the nearest double unchanged.
  const double up = std::strtod(text, nullptr);
  std::snprintf(text, sizeof text, "%.6g", up);
  return text;
}

// Whether a result is of another kind than the rounded exact value: a NaN,
// an infinity or a zero against a finite non-zero value, or the other way
// round (an EP kernel past the arguments it serves); not the rounding at
// the underflow and overflow thresholds (a subnormal against 0, the
// largest finite value against an infinity), which the error measures.
bool wrong_kind(double r, double rounded, Elem e) {
  const double least = e == Elem::f32 ? 0x1p-126 : 0x1p-1022, large = e == Elem::f32 ? 0x1p126 : 0x1p1022;
  auto finite = [](double v) { return std::isfinite(v) && v != 0; };
  if (finite(r) == finite(rounded)) return false;
  const double v = finite(r) ? r : rounded, other = finite(r) ? rounded : r;
  if (other == 0) return std::fabs(v) >= least;
  if (std::isinf(other)) return std::fabs(v) < large;
  return true;  // a NaN
}

// An argument (pair) and its error.
struct Candidate {
  double ulp = 0, arg = 0, arg2 = 0;
};

// Whether two arguments lie in one region: equal, or of one sign and
// within a relative 2^-12 of each other.
bool near(double x, double y) { return x == y || (x * y > 0 && std::fabs(x / y - 1) < 0x1p-12); }

struct Worst {
  double ulp = 0, arg = 0, result = 0;
  double arg2 = 0;  // the second argument of a two-argument function
  std::string estimate{};  // the estimate model that gave it, with --estimates
  // The largest errors of three regions apart from each other: the centres
  // of a sampled range's second pass.
  std::array<Candidate, 3> regions{};
  // The argument of least magnitude whose result is of the wrong kind (see
  // wrong_kind): where the kernel's domain ends.  Its error is left out of
  // the figure, which holds below it.
  double failed = INFINITY;
  void fail(double a) {
    if (std::fabs(a) < std::fabs(failed)) failed = a;
  }
  void take(const Worst &o) {
    if (std::fabs(o.failed) < std::fabs(failed)) failed = o.failed;
    offer({o.ulp, o.arg, o.arg2});
    for (const Candidate &c : o.regions) offer(c);
    if (outranks(o.ulp, ulp)) {
      ulp = o.ulp;
      arg = o.arg;
      result = o.result;
      arg2 = o.arg2;
      estimate = o.estimate;
    }
  }
  void offer(const Candidate &c) {
    if (!(c.ulp > 0) || !std::isfinite(c.arg)) return;
    for (Candidate &r : regions)
      if (r.ulp > 0 && near(r.arg, c.arg) && near(r.arg2, c.arg2)) {
        if (c.ulp > r.ulp) r = c;
        return;
      }
    Candidate &least = *std::min_element(regions.begin(), regions.end(),
                                         [](const Candidate &a, const Candidate &b) { return a.ulp < b.ulp; });
    if (c.ulp > least.ulp) least = c;
  }
};

// The arguments of chunk `c` of a range: consecutive ordered values for
// floats (every step-th), evenly spread ones for doubles.
struct Plan {
  Elem elem;
  int64_t lo, hi;   // ordered, inclusive
  int64_t count;    // arguments in the range
  int64_t step;     // floats: distance between arguments
  double spacing;   // doubles: distance between arguments in ordered units
  // Doubles evenly spread over the values from `from` to `to` instead, as a
  // user's uniform sampling draws them (linear ranges).
  bool linear = false;
  double from = 0, to = 0;
  double arg(int64_t k) const {
    if (elem == Elem::f32) return from_ordered(lo + k * step, elem);
    if (linear) return from + (to - from) * ((double)k / (double)(count - 1));
    return from_ordered(k == count - 1 ? hi : lo + (int64_t)std::floor(k * spacing), elem);
  }
};

Plan plan(const Range &r, Elem e, const SweepOptions &o, int64_t samples = 0) {
  Plan p{e, ordered(r.lo, e), ordered(r.hi, e), 0, 1, 0};
  if (p.lo > p.hi) std::swap(p.lo, p.hi);
  const int64_t span = p.hi - p.lo;
  if (e == Elem::f32) {
    p.step = o.float_step;
    p.count = span / p.step + 1;
  } else {
    p.count = std::min<int64_t>(samples > 0 ? samples : o.double_samples, span + 1);
    p.spacing = p.count > 1 ? (double)span / (double)(p.count - 1) : 0;
  }
  return p;
}

// The declared ranges; for floats, swept exhaustively, their union, so that
// no float is measured twice.
std::vector<Range> ranges_to_sweep(const std::vector<Range> &ranges, Elem elem) {
  if (elem != Elem::f32) return ranges;
  std::vector<std::pair<int64_t, int64_t>> spans;
  for (const Range &r : ranges) {
    const int64_t a = ordered(r.lo, elem), b = ordered(r.hi, elem);
    spans.push_back({std::min(a, b), std::max(a, b)});
  }
  std::sort(spans.begin(), spans.end());
  std::vector<Range> out;
  for (size_t i = 0; i < spans.size();) {
    int64_t lo = spans[i].first, hi = spans[i].second;
    for (++i; i < spans.size() && spans[i].first <= hi + 1; ++i) hi = std::max(hi, spans[i].second);
    out.push_back({from_ordered(lo, elem), from_ordered(hi, elem)});
  }
  return out;
}

// Ranges that every double function gets beside its own, as a user's own
// sampling would draw them: random bit patterns over the whole line, the
// subnormals, the neighbourhoods of 0, of 1 and -1 and of overflow, huge
// arguments of the trigonometric functions, and the neighbourhoods of the
// zeros and poles of each function (relative width 2^-16 on each side).
// Arguments outside a function's domain cost one comparison of NaNs.
std::vector<Range> wider_ranges(const std::string &name) {
  const double max = DBL_MAX, pi = 3.141592653589793;
  std::vector<Range> out = {{-max, max},
                            {0x1p-1074, 0x1p-1022},
                            {-0x1p-1022, -0x1p-1074},
                            {-0x1p-20, 0x1p-20},
                            {1 - 0x1p-20, 1 + 0x1p-20},
                            {-1 - 0x1p-20, -1 + 0x1p-20},
                            {0x1p1000, max},
                            {-max, -0x1p1000}};
  const std::string base = name.substr(1);
  const bool trigonometric = base.find("Sin") == 0 || base.find("Cos") == 0 || base.find("Tan") == 0;
  if (trigonometric) out.insert(out.end(), {{0x1p20, 0x1p80}, {-0x1p80, -0x1p20}});
  const struct {
    const char *name;
    std::vector<double> points;
  } zeros_and_poles[] = {
      {"Sin", {pi, -pi, 2 * pi, 1e5 * pi}},
      {"Cos", {pi / 2, -pi / 2, 3 * pi / 2, 1e5 * pi + pi / 2}},
      {"Tan", {pi / 4, pi / 2, -pi / 2, 3 * pi / 2, 1e5 * pi + pi / 2}},
      {"SinCos", {pi / 2, pi, 3 * pi / 2}},
      {"Sinpi", {0.5, 1, -1, 1e5 + 1}},
      {"Cospi", {0.5, -0.5, 1.5, 1e5 + 0.5}},
      {"Tanpi", {0.25, 0.5, -0.5, 1.5}},
      {"SinCospi", {0.5, 1, 1.5}},
      {"Sind", {180, -180, 360, 1e6 + 80}},
      {"Cosd", {90, -90, 270, 1e6 + 170}},
      {"Tand", {45, 90, -90, 270}},
      {"Log1p", {-1}},
      {"Acosh", {1}},
      {"Atanh", {1, -1}},
      {"Asin", {1, -1}},
      {"Acos", {1, -1}},
      {"Asinpi", {1, -1}},
      {"Acospi", {1, -1}},
      {"ErfInv", {1, -1}},
      {"ErfcInv", {1, 2}},
      {"CdfNormInv", {0.5, 1}},
      {"LGamma", {1, 2, -1, -2, -3, -2.4570247382208006, -2.7476826467274127, -3.1435808883499794,
                  -3.9552942848585785}},
      {"TGamma", {-1, -2, -3, -171.5}},
  };
  for (const auto &z : zeros_and_poles)
    if (base == z.name)
      for (double p : z.points) {
        const double w = std::fabs(p) * 0x1p-16;
        out.push_back({p - w, p + w});
      }
  return out;
}

constexpr int64_t kChunk = 1 << 16;

// A step of the SplitMix64 sequence: fixed seeds give the same arguments on
// every run and every machine.
uint64_t next_random(uint64_t &state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

// The second pass around one worst argument: `count` values within 2^6,
// 2^12, ..., 2^42 ordered values of `centre` (the widths in turn), clamped
// to the ordered range [lo, hi].
constexpr int kDenseWidths = 7;
std::vector<double> around(double centre, Elem e, int64_t lo, int64_t hi, int64_t count,
                           uint64_t seed) {
  const int64_t c = ordered(centre, e);
  std::vector<double> out;
  out.reserve((size_t)count);
  for (int64_t k = 0; k < count; ++k) {
    const int64_t w = int64_t(1) << (6 * (1 + k % kDenseWidths));
    const int64_t offset = (int64_t)(next_random(seed) % (uint64_t)(2 * w + 1)) - w;
    out.push_back(from_ordered(std::clamp(c + offset, lo, hi), e));
  }
  return out;
}

// The worst arguments of a first pass's regions, each once: the centres of
// its second pass.
template <int N>
std::vector<std::array<double, 2>> centres(const Worst (&found)[N]) {
  std::vector<std::array<double, 2>> out;
  for (const Worst &w : found)
    for (const Candidate &r : w.regions) {
      const std::array<double, 2> c{r.arg, r.arg2};
      if (r.ulp > 0 && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
  return out;
}

// Runs measure(chunk, found) for chunks 0 .. chunks - 1 on `threads`
// threads, each chunk into worst cases of its own, and merges those in
// chunk order: the regions kept (and so the second pass's centres) are the
// same whatever order the threads finish in.
template <int N, typename Measure>
void in_parallel(int64_t chunks, unsigned threads, Worst (&worst)[N], Measure measure) {
  struct Found {
    Worst w[N];
  };
  std::vector<Found> found((size_t)std::max<int64_t>(chunks, 0));
  std::atomic<int64_t> next{0};
  auto work = [&] {
    for (int64_t c; (c = next.fetch_add(1)) < chunks;) measure(c, found[(size_t)c].w);
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread &t : pool) t.join();
  for (const Found &f : found)
    for (int i = 0; i < N; ++i) worst[i].take(f.w[i]);
}

// Counts of the arguments measured and of those measured against MPFR,
// for the closing summary.
std::atomic<int64_t> measured_count{0}, mpfr_count{0};

// The error under the fast reference from which an argument goes to MPFR:
// within `margin` of the kernel's largest so far, and above the margin
// itself, so that an exact kernel (largest 0) does not send every argument.
double threshold(const Worst &w, double margin) { return std::max(w.ulp - margin, margin); }

// The worst cases that result i of a kernel run counts into, of L: result i
// for the first L, and the strided kernels' runs one element a call
// (results L to L + 2 of L = 6, after those of the unit-stride and the
// whole-vector strided kernels) into the strided ones'.
template <int L>
constexpr int owner(int i) { return i < L ? i : i - 3; }

// Whether argument a, with the kernels' results r[0..count-1], needs MPFR:
// where the fast reference (T: double for floats, long double for doubles)
// cannot rank it, or where a kernel's error under it comes within a margin
// of that kernel's largest so far.  The fast references err by a few units
// of 2^-53 or 2^-64: far below the margins, 2^-12 of a float ulp and 2^-5
// of a double one.
template <typename T, int L>
bool needs_mpfr(T (*fast)(T), bool exact_zeros, Elem elem, double a, const double *r, int count,
                double floor, const Worst (&local)[L]) {
  const T e = fast((T)a);
  if (exact_zeros && e == 0) return !std::all_of(r, r + count, [](double v) { return v == 0; });
  if (!ranks(e, elem)) return true;
  const T scale = inverse_ulp(e, elem, floor);
  const double margin = elem == Elem::f32 ? 0x1p-12 : 0x1p-5;
  for (int i = 0; i < count; ++i)
    if (!std::isfinite(r[i]) || r[i] == 0 ||
        (double)(std::fabs((T)r[i] - e) * scale) >= threshold(local[owner<L>(i)], margin))
      return true;
  return false;
}

// Whether two runs' results differ but perhaps for NaN payloads, which no
// error measure sees.
template <typename T>
bool differ(const T *x, const T *y, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (std::memcmp(&x[k], &y[k], sizeof(T)) != 0 && !(std::isnan(x[k]) && std::isnan(y[k]))) return true;
  return false;
}

// Every float of [lo, hi] (ordered values, inclusive) through the six
// kernels of f (and, `singly`, the strided ones an element a call: see
// owner), ranked by its double reference: the exhaustive sweep's inner
// loop, in plain arrays, one of two passes.  The first (cut null) measures
// against MPFR the arguments the reference cannot rank and keeps in
// fast_max each kernel's largest error under the reference; the second
// measures against MPFR the rankable arguments whose error under the
// reference reaches a kernel's cut (and stays below `above`, from where an
// earlier second pass measured them).  Two passes, because a running maximum
// sends every argument of a region whose error grows slowly along the sweep
// (atan and tanh towards their limits) to MPFR.  Returns how many went to
// MPFR.
int64_t measure_floats(const UnaryFunction &f, const FastReference &fast, int64_t lo, int64_t hi,
                       bool singly, Worst (&local)[6], std::atomic<bool> &apart, const double *cut,
                       const double *above, double (&fast_max)[6]) {
  const int n = (int)(hi - lo + 1), kinds = singly ? 9 : 6;
  // Each thread's buffers serve all its blocks.
  thread_local std::vector<float> a, strided, out, r[9];
  thread_local std::vector<double> e;
  a.resize((size_t)n);
  strided.resize((size_t)n * 3);
  out.resize((size_t)n * 2);
  e.resize((size_t)n);
  for (int64_t k = 0; k < n; ++k) a[(size_t)k] = (float)from_ordered(lo + k, Elem::f32);
  for (int64_t k = 0; k < n; ++k) strided[(size_t)k * 3] = a[(size_t)k];
  const cvn_xel_table_entry *unit = record(f.name, false), *step = record(f.name, true);
  for (int slot = 0; slot < 3; ++slot) {
    r[slot].resize((size_t)n);
    r[slot + 3].resize((size_t)n);
    // A kernel that fills an earlier slot too has its results already.
    int same = -1, same_strided = -1;
    for (int j = 0; j < slot; ++j) {
      if (unit->ttab[j] == unit->ttab[slot]) same = j;
      if (step->ttab[j] == step->ttab[slot]) same_strided = j;
    }
    if (same >= 0)
      r[slot] = r[same];
    else
      reinterpret_cast<void (*)(int, const float *, float *)>(unit->ttab[slot])(n, a.data(), r[slot].data());
    const auto strided_kernel = reinterpret_cast<void (*)(int, const float *, int, float *, int)>(step->ttab[slot]);
    if (same_strided >= 0) {
      r[slot + 3] = r[same_strided + 3];
    } else {
      strided_kernel(n, strided.data(), 3, out.data(), 2);
      for (int k = 0; k < n; ++k) r[slot + 3][(size_t)k] = out[(size_t)k * 2];
    }
    if (!singly) continue;
    r[slot + 6].resize((size_t)n);
    if (same_strided >= 0) {
      r[slot + 6] = r[same_strided + 6];
    } else {
      for (int k = 0; k < n; ++k) strided_kernel(1, strided.data() + (size_t)k * 3, 3, out.data() + (size_t)k * 2, 2);
      for (int k = 0; k < n; ++k) r[slot + 6][(size_t)k] = out[(size_t)k * 2];
    }
  }
  if (!cut)
    for (int i = 3; i < kinds; ++i)
      if (differ(r[i].data(), r[i < 6 ? i - 3 : i - 6].data(), (size_t)n)) apart = true;
  for (int k = 0; k < n; ++k) e[(size_t)k] = fast.single(a[(size_t)k]);
  mpfr_t x, y;
  mpfr_init2(x, 64);
  mpfr_init2(y, 64);
  int64_t exact = 0;
  for (int k = 0; k < n; ++k) {
    const double ak = a[(size_t)k], ek = e[(size_t)k];
    const double floor = f.absolute_below ? f.absolute_below(ak) : 0;
    bool unranked = !std::isfinite(ak) || ak == 0 || (fast.mpfr_only && fast.mpfr_only(ak, f.elem));
    if (!unranked && fast.exact_zeros && ek == 0) {
      // The exact value is 0: a kernel's 0 has no error, anything else MPFR measures.
      bool zeros = true;
      for (int i = 0; i < kinds; ++i) zeros &= r[i][(size_t)k] == 0;
      if (zeros) continue;
      unranked = true;
    }
    unranked |= !ranks(ek, f.elem);
    const double scale = unranked ? 0 : inverse_ulp(ek, f.elem, floor);
    bool check = false;
    for (int i = 0; i < kinds && !unranked; ++i) {
      const double ri = r[i][(size_t)k];
      if (!std::isfinite(ri) || ri == 0) {
        unranked = true;
      } else {
        const double err = std::fabs(ri - ek) * scale;
        const int w = owner<6>(i);
        fast_max[w] = std::max(fast_max[w], err);
        check |= cut && err >= cut[w] && err < above[w];
      }
    }
    if (cut ? unranked || !check : !unranked) continue;
    ++exact;
    mpfr_set_d(x, ak, MPFR_RNDN);
    f.reference(y, x, MPFR_RNDN);
    const double rounded = round_to(y, f.elem);
    for (int i = 0; i < kinds; ++i) {
      const double ri = r[i][(size_t)k];
      Worst &w = local[owner<6>(i)];
      if (wrong_kind(ri, rounded, f.elem))
        w.fail(ak);
      else
        w.take({ulp_error(ri, y, f.elem, floor), ak, ri});
    }
  }
  mpfr_clear(x);
  mpfr_clear(y);
  return exact;
}

// The six kernels of f over `args` (see sweep below), and, `singly`, the
// strided ones an element a call (see owner).  Where f has a fast reference
// (support/fast_reference.h), only the arguments that needs_mpfr picks are
// measured against MPFR: every figure kept is MPFR's.
void measure_args(const UnaryFunction &f, const std::vector<double> &args, bool singly,
                  Worst (&local)[6], std::atomic<bool> &apart) {
  mpfr_t x, y;
  mpfr_init2(x, 64);
  mpfr_init2(y, f.elem == Elem::f32 ? 64 : 128);
  const int kinds = singly ? 9 : 6;
  std::vector<double> results[9];
  for (int slot = 0; slot < 3; ++slot) {
    results[slot] = call_unary(f, slot, false, args);
    results[slot + 3] = call_unary(f, slot, true, args);
    if (singly) results[slot + 6] = call_unary(f, slot, true, args, true);
    for (int i = slot + 3; i < kinds; i += 3)
      if (differ(results[slot].data(), results[i].data(), args.size())) apart = true;
  }
  const FastReference *fast = fast_reference(f.name);
  const bool single = f.elem == Elem::f32;
  if (fast && !single && !fast->twofold) fast = nullptr;
  int64_t exact = 0;
  for (size_t k = 0; k < args.size(); ++k) {
    const double a = args[k];
    const double floor = f.absolute_below ? f.absolute_below(a) : 0;
    double r[9];
    for (int i = 0; i < kinds; ++i) r[i] = results[i][k];
    if (fast && std::isfinite(a) && a != 0 && !(fast->mpfr_only && fast->mpfr_only(a, f.elem)) &&
        !(single ? needs_mpfr(fast->single, fast->exact_zeros, f.elem, a, r, kinds, floor, local)
                 : needs_mpfr(fast->twofold, fast->exact_zeros, f.elem, a, r, kinds, floor, local)))
      continue;
    ++exact;
    mpfr_set_d(x, a, MPFR_RNDN);
    f.reference(y, x, MPFR_RNDN);
    const double rounded = round_to(y, f.elem);
    for (int i = 0; i < kinds; ++i) {
      Worst &w = local[owner<6>(i)];
      if (wrong_kind(r[i], rounded, f.elem))
        w.fail(a);
      else
        w.take({ulp_error(r[i], y, f.elem, floor), a, r[i]});
    }
  }
  measured_count += (int64_t)args.size();
  mpfr_count += exact;
  mpfr_clear(x);
  mpfr_clear(y);
}

// One range of a one-argument function (or of an order: Jn, Yn): the first
// pass over the plan's arguments, then, where they were sampled, the second
// pass around each kernel's worst argument.  measure(args, local) measures
// the kernels over args; `seed` makes the second pass's arguments.
template <int N, typename Measure>
void sweep_range(const Plan &p, const SweepOptions &o, uint64_t seed, Worst (&worst)[N],
                 Measure measure) {
  Worst found[N];
  in_parallel((p.count + kChunk - 1) / kChunk, o.threads, found, [&](int64_t c, Worst (&local)[N]) {
    std::vector<double> args;
    const int64_t begin = c * kChunk, end = std::min(p.count, begin + kChunk);
    for (int64_t k = begin; k < end; ++k) args.push_back(p.arg(k));
    measure(args, local);
  });
  const bool exhaustive = p.elem == Elem::f32 ? p.step == 1 : p.count == p.hi - p.lo + 1;
  const int64_t dense = exhaustive ? 0 : o.dense(p.count);
  uint64_t centre_seed = seed << 8;
  for (const std::array<double, 2> &c : centres(found)) {
    const uint64_t this_seed = centre_seed++ << 24;
    in_parallel((dense + kChunk - 1) / kChunk, o.threads, found, [&](int64_t k, Worst (&local)[N]) {
      measure(around(c[0], p.elem, p.lo, p.hi, std::min(kChunk, dense - k * kChunk),
                     this_seed + (uint64_t)k),
              local);
    });
  }
  for (int i = 0; i < N; ++i) worst[i].take(found[i]);
}

// The ranges that every double function gets beside its own (see
// wider_ranges), and doubles spread evenly over the values of intervals
// around 0, as a user's uniform sampling draws them (mostly the interval's
// top binades, which a spread over the bit patterns visits least).  A
// function whose declared ranges are all positive (Y0, Y1: defined for
// x > 0, +0 for negative x by convention, which the edge-value tests
// hold) gets them from its least declared argument on.
template <int N, typename Measure>
void sweep_wider(const std::string &name, const std::vector<Range> &declared, const SweepOptions &o,
                 uint64_t &seed, Worst (&worst)[N], Measure measure) {
  double least = INFINITY;
  for (const Range &r : declared) least = std::min({least, r.lo, r.hi});
  auto clipped = [&](std::vector<Range> ranges) {
    if (!(least > 0)) return ranges;
    std::vector<Range> out;
    for (Range r : ranges)
      if (r.hi >= least) out.push_back({std::max(r.lo, least), r.hi});
    return out;
  };
  for (const Range &range : clipped(wider_ranges(name)))
    sweep_range(plan(range, Elem::f64, o, o.wider_samples()), o, seed++, worst, measure);
  for (const Range &range : clipped({{-1, 1}, {0, 1}, {-4, 4}, {-20, 20}, {-100, 100}, {-1000, 1000}})) {
    Plan p = plan(range, Elem::f64, o, o.wider_samples());
    p.linear = true;
    p.from = range.lo;
    p.to = range.hi;
    sweep_range(p, o, seed++, worst, measure);
  }
}

// worst[0..2]: the unit-stride kernels of LA, HA, EP; worst[3..5]: the
// strided ones where they differ (`strided_apart`), over whole vectors and,
// where their last-element path computes otherwise, an element a call.
void sweep(const UnaryFunction &f, const SweepOptions &o, Worst (&worst)[6], bool &strided_apart) {
  std::atomic<bool> apart{false};
  const bool singly = strided_computes_otherwise(f.name);
  auto measure = [&](const std::vector<double> &args, Worst (&local)[6]) {
    measure_args(f, args, singly, local, apart);
  };
  uint64_t seed = 1;
  const FastReference *fast = fast_reference(f.name);
  for (const Range &range : ranges_to_sweep(f.ranges, f.elem)) {
    const Plan p = plan(range, f.elem, o);
    if (fast && f.elem == Elem::f32 && p.step == 1) {
      // The first pass over every chunk; the second over the chunks whose
      // largest error under the reference comes within the margin of a
      // kernel's largest of all (2^-12 ulp: the double references err by
      // a few 2^-29).
      const int64_t chunks = (p.count + kChunk - 1) / kChunk;
      std::vector<std::array<double, 6>> fast_max((size_t)chunks);
      Worst found[6];
      const auto bounds = [&](int64_t c) {
        const int64_t lo = p.lo + c * kChunk;
        return std::pair<int64_t, int64_t>{lo, std::min(p.hi, lo + kChunk - 1)};
      };
      in_parallel(chunks, o.threads, found, [&](int64_t c, Worst (&local)[6]) {
        const auto [lo, hi] = bounds(c);
        double m[6] = {};
        mpfr_count += measure_floats(f, *fast, lo, hi, singly, local, apart, nullptr, nullptr, m);
        std::copy(m, m + 6, fast_max[(size_t)c].begin());
        measured_count += hi - lo + 1;
      });
      // The reference over-states an error where the exact value is a
      // power of two (the ulp of the binade below), so MPFR's largest over
      // the arguments that reach the cut can fall short of it, and an
      // argument below the cut hold a larger true error: then the pass runs
      // again over the errors from MPFR's largest less the margin up to the
      // cut, until MPFR's largest reaches the cut.
      double cut[6], above[6];
      for (int i = 0; i < 6; ++i) {
        double largest = found[i].ulp;
        for (const auto &m : fast_max) largest = std::max(largest, m[(size_t)i]);
        cut[i] = std::max(largest - 0x1p-12, 0x1p-12);
        above[i] = INFINITY;
      }
      for (bool again_needed = true; again_needed;) {
        std::vector<int64_t> again;
        for (int64_t c = 0; c < chunks; ++c)
          for (int i = 0; i < 6; ++i)
            if (cut[i] < above[i] && fast_max[(size_t)c][(size_t)i] >= cut[i]) {
              again.push_back(c);
              break;
            }
        in_parallel((int64_t)again.size(), o.threads, found, [&](int64_t k, Worst (&local)[6]) {
          const auto [lo, hi] = bounds(again[(size_t)k]);
          double m[6] = {};
          mpfr_count += measure_floats(f, *fast, lo, hi, singly, local, apart, cut, above, m);
        });
        again_needed = false;
        for (int i = 0; i < 6; ++i) {
          const double lower = std::max(found[i].ulp - 0x1p-12, 0x1p-12);
          above[i] = cut[i];
          if (lower < cut[i]) {
            cut[i] = lower;
            again_needed = true;
          }
        }
      }
      for (int i = 0; i < 6; ++i) worst[i].take(found[i]);
      ++seed;
    } else {
      sweep_range(p, o, seed++, worst, measure);
    }
  }
  if (f.elem == Elem::f64) sweep_wider(f.name, f.ranges, o, seed, worst, measure);
  if (!f.hard.empty()) measure(f.hard, worst);
  strided_apart = apart || strided_computes_otherwise(f.name);
}

// The kernels of a two-result function over args, local[0..2] unit-stride
// and local[3..5] strided.  Floats whose two results have fast references
// (sine and cosine) go to MPFR only where needs_mpfr picks one of the
// results of a kernel; every figure kept is MPFR's.
void measure_two_results(const TwoResultFunction &f, const std::vector<double> &args,
                         Worst (&local)[6], std::atomic<bool> &apart) {
  const std::array<const FastReference *, 2> fast = fast_references_of_two(f.name);
  const bool ranked = f.elem == Elem::f32 && fast[0] && fast[1];
  std::vector<double> picked;
  if (ranked) {
    const bool singly = strided_computes_otherwise(f.name);
    const int kinds = singly ? 9 : 6;
    std::vector<double> first[9], second[9];
    for (int i = 0; i < kinds; ++i)
      first[i] = call_two_result(f, i % 3, i >= 3, args, second[i], i >= 6);
    for (size_t k = 0; k < args.size(); ++k) {
      const double a = args[k];
      bool pick = !std::isfinite(a) || a == 0;
      for (int part = 0; part < 2 && !pick; ++part) {
        const std::vector<double>(&r)[9] = part == 0 ? first : second;
        double results[9];
        for (int i = 0; i < kinds; ++i) results[i] = r[i][k];
        pick = needs_mpfr(fast[part]->single, fast[part]->exact_zeros, f.elem, a, results, kinds, 0.0,
                          local);
      }
      if (pick) picked.push_back(a);
    }
  }
  const std::vector<double> &exact = ranked ? picked : args;
  measured_count += (int64_t)args.size();
  mpfr_count += (int64_t)exact.size();
  if (exact.empty()) return;
  bool differs = false;
  const SlotStats s = measure_two_result(f, exact, true, {}, &differs);
  if (differs) apart = true;
  for (int slot = 0; slot < 3; ++slot)
    for (int form = 0; form < 2; ++form)
      local[slot + 3 * form].take({s[slot][form].max_ulp, s[slot][form].worst_arg, s[slot][form].worst_result});
}

void sweep(const TwoResultFunction &f, const SweepOptions &o, Worst (&worst)[6], bool &strided_apart) {
  std::atomic<bool> apart{false};
  auto measure = [&](const std::vector<double> &args, Worst (&local)[6]) {
    measure_two_results(f, args, local, apart);
  };
  uint64_t seed = 1;
  for (const Range &range : ranges_to_sweep(f.ranges, f.elem))
    sweep_range(plan(range, f.elem, o), o, seed++, worst, measure);
  if (f.elem == Elem::f64) sweep_wider(f.name, f.ranges, o, seed, worst, measure);
  if (!f.hard.empty()) measure(f.hard, worst);
  strided_apart = apart || strided_computes_otherwise(f.name);
}

// The kernels of a two-argument function over the pairs (a, b), local[0..2]
// unit-stride and local[3..5] strided.
void measure_pairs(const BinaryFunction &f, const std::vector<double> &a,
                   const std::vector<double> &b, Worst (&local)[6], std::atomic<bool> &apart) {
  bool differs = false;
  const PairSlotStats s = measure_binary(f, a, b, true, {}, &differs);
  if (differs) apart = true;
  for (int slot = 0; slot < 3; ++slot)
    for (int form = 0; form < 2; ++form) {
      const PairSweepStats &w = s[slot][form];
      local[slot + 3 * form].take({w.max_ulp, w.worst_a, w.worst_result, w.worst_b});
    }
}

void sweep(const BinaryFunction &f, const SweepOptions &o, Worst (&worst)[6], bool &strided_apart) {
  std::atomic<bool> apart{false};
  // The second pass moves both arguments, each over every finite value.
  const double max = f.elem == Elem::f32 ? FLT_MAX : DBL_MAX;
  const int64_t lo = ordered(-max, f.elem), hi = ordered(max, f.elem);
  const int64_t dense = o.dense(o.pair_samples);
  // Beside the declared ranges, pairs as a user's own sampling draws them:
  // both arguments over all bit patterns, each over the subnormals against
  // any other, and both around 1.
  const double tiny = f.elem == Elem::f32 ? 0x1p-149 : 0x1p-1074, normal = f.elem == Elem::f32 ? 0x1p-126 : 0x1p-1022;
  std::vector<PairRange> ranges = f.ranges;
  ranges.insert(ranges.end(), {{{-max, max}, {-max, max}},
                               {{tiny, normal}, {-max, max}},
                               {{-max, max}, {-normal, -tiny}},
                               {{0.5, 2.0}, {0.5, 2.0}},
                               {{-2.0, -0.5}, {0.5, 2.0}}});
  uint64_t seed = 1;
  for (const PairRange &range : ranges) {
    const uint64_t range_seed = seed++ << 32;
    Worst found[6];
    in_parallel((o.pair_samples + kChunk - 1) / kChunk, o.threads, found, [&](int64_t c, Worst (&local)[6]) {
      std::vector<double> a, b;
      sample_pairs(range, f.elem, std::min<int64_t>(kChunk, o.pair_samples - c * kChunk),
                   range_seed + (uint64_t)c, a, b);
      measure_pairs(f, a, b, local, apart);
    });
    uint64_t centre_seed = range_seed + (1ull << 31);
    for (const std::array<double, 2> &c : centres(found)) {
      const uint64_t this_seed = centre_seed++ << 24;
      in_parallel((dense + kChunk - 1) / kChunk, o.threads, found, [&](int64_t k, Worst (&local)[6]) {
        const int64_t n = std::min(kChunk, dense - k * kChunk);
        measure_pairs(f, around(c[0], f.elem, lo, hi, n, this_seed + 2 * (uint64_t)k),
                      around(c[1], f.elem, lo, hi, n, this_seed + 2 * (uint64_t)k + 1), local, apart);
      });
    }
    for (int i = 0; i < 6; ++i) worst[i].take(found[i]);
  }
  if (!f.hard.empty()) {
    std::vector<double> a, b;
    for (const auto &[ha, hb] : f.hard) {
      a.push_back(ha);
      b.push_back(hb);
    }
    measure_pairs(f, a, b, worst, apart);
  }
  strided_apart = apart || strided_computes_otherwise(f.name);
}

// The three slots of an order's function over args, into local[0..2]
// (arg2: the order).
template <int N>
void measure_orders(const OrderFunction &f, double order, const std::vector<double> &args, Worst (&local)[N]) {
  const SlotStats s = measure_order(f, order, args, false);
  for (int slot = 0; slot < 3; ++slot)
    local[slot].take({s[slot][0].max_ulp, s[slot][0].worst_arg, s[slot][0].worst_result, order});
}

// Each order's arguments as the one-argument functions'.
void sweep(const OrderFunction &f, const SweepOptions &o, Worst (&worst)[3]) {
  uint64_t seed = 1;
  for (const OrderRange &range : f.ranges)
    sweep_range(plan(range.x, f.elem, o), o, seed++, worst,
                [&](const std::vector<double> &args, Worst (&local)[3]) {
                  measure_orders(f, range.order, args, local);
                });
  for (const auto &[x, order] : f.hard) measure_orders(f, order, {x}, worst);
}

// Slot `slot` of f over the arguments (a, b): into[0] the unit-stride
// kernel, into[1] the strided one, over whole vectors and, `singly`, an
// element a call; `differs` where the strided results differ.
void measure_complex_forms(const ComplexFunction &f, int slot, bool singly, const std::vector<Complex> &a,
                           const std::vector<Complex> &b, std::array<ComplexStats, 2> &into,
                           std::atomic<bool> &differs) {
  const ComplexReferences references(f, a, b);
  const std::vector<Complex> unit = call_complex(f, slot, false, a, b);
  into[0].merge(measure_complex(f, a, b, unit, references));
  for (bool one : {false, true}) {
    if (one && !singly) continue;
    const std::vector<Complex> r = call_complex(f, slot, true, a, b, one);
    if (differ(reinterpret_cast<const double *>(unit.data()), reinterpret_cast<const double *>(r.data()),
               2 * r.size()))
      differs = true;
    into[1].merge(measure_complex(f, a, b, r, references));
  }
}

// Complex functions: one kernel in all three slots, so the HA unit-stride
// kernel is measured (the tests check the others against it bit for bit);
// every slot's where they hold kernels of their own.  [0] the unit-stride
// kernel, [1] the strided one, over whole vectors and, where its
// last-element path computes otherwise, an element a call; `apart` where
// its results differ from the unit-stride kernel's.  Each case gets a
// second pass of --dense-samples arguments around each kernel's worst
// argument of the first, as a sampled real range does (Powx keeps the
// exponent, which its calls share).
std::array<ComplexStats, 2> sweep(const ComplexFunction &f, const SweepOptions &o, int slot,
                                  bool &apart) {
  const bool singly = strided_computes_otherwise(f.name, slot);
  std::atomic<bool> differs{false};
  auto measure = [&](const std::vector<Complex> &a, const std::vector<Complex> &b,
                     std::array<ComplexStats, 2> &into) {
    measure_complex_forms(f, slot, singly, a, b, into, differs);
  };
  // make(k, a, b) the arguments of chunk k, measured on o.threads threads.
  auto in_chunks = [&](int64_t count, std::array<ComplexStats, 2> &into, auto make) {
    const int64_t chunk = 4096, chunks = (count + chunk - 1) / chunk;
    std::atomic<int64_t> next{0};
    std::mutex merge;
    auto work = [&] {
      std::array<ComplexStats, 2> local;
      for (int64_t k; (k = next.fetch_add(1)) < chunks;) {
        std::vector<Complex> a, b;
        make(k, std::min<int64_t>(chunk, count - k * chunk), a, b);
        measure(a, b, local);
      }
      std::lock_guard<std::mutex> lock(merge);
      for (int form = 0; form < 2; ++form) into[form].merge(local[form]);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < o.threads; ++t) pool.emplace_back(work);
    for (std::thread &t : pool) t.join();
  };
  const Elem e = f.elem;
  const double max = e == Elem::f32 ? FLT_MAX : DBL_MAX;
  const int64_t lo = ordered(-max, e), hi = ordered(max, e);
  std::array<ComplexStats, 2> total;
  uint64_t seed = 1;
  for (const ComplexCase &c : f.cases) {
    const uint64_t case_seed = seed++ << 32;
    std::array<ComplexStats, 2> found;
    in_chunks(o.complex_samples, found, [&](int64_t k, int64_t n, std::vector<Complex> &a, std::vector<Complex> &b) {
      sample_complex(f, c, (uint64_t)n, case_seed + (uint64_t)k, a, b);
    });
    uint64_t centre_seed = case_seed + (1ull << 31);
    std::vector<std::array<Complex, 2>> centres;
    for (const ComplexStats &w : found)
      if (w.max_ulp > 0 && std::isfinite(w.max_ulp) &&
          std::none_of(centres.begin(), centres.end(), [&](const std::array<Complex, 2> &m) {
            return std::memcmp(&m[0], &w.worst_a, sizeof(Complex)) == 0 &&
                   std::memcmp(&m[1], &w.worst_b, sizeof(Complex)) == 0;
          }))
        centres.push_back({w.worst_a, w.worst_b});
    for (const std::array<Complex, 2> &m : centres) {
      const uint64_t this_seed = centre_seed++ << 24;
      in_chunks(o.dense(o.complex_samples), found,
                [&](int64_t k, int64_t n, std::vector<Complex> &a, std::vector<Complex> &b) {
                  const uint64_t s = this_seed + 4 * (uint64_t)k;
                  const std::vector<double> re = around(m[0].re, e, lo, hi, n, s),
                                            im = around(m[0].im, e, lo, hi, n, s + 1);
                  for (int64_t i = 0; i < n; ++i) a.push_back({re[(size_t)i], im[(size_t)i]});
                  if (f.form == ComplexForm::one) return;
                  if (f.form == ComplexForm::powx) {
                    b.assign((size_t)n, m[1]);
                    return;
                  }
                  const std::vector<double> bre = around(m[1].re, e, lo, hi, n, s + 2),
                                            bim = around(m[1].im, e, lo, hi, n, s + 3);
                  for (int64_t i = 0; i < n; ++i) b.push_back({bre[(size_t)i], bim[(size_t)i]});
                });
    }
    for (int form = 0; form < 2; ++form) total[form].merge(found[form]);
  }
  for (size_t i = 0; i < f.hard.size(); ++i) {
    std::vector<Complex> a, b;
    hard_complex(f, i, a, b);
    measure(a, b, total);
  }
  apart = differs || strided_computes_otherwise(f.name, slot);
  return total;
}

// Runs run(&model) under each estimate model of the check build with
// --estimates, and run(nullptr) once under the model in force without.
template <typename Run>
void each_estimate_model(const SweepOptions &o, Run run) {
  if (!o.estimates) {
    run(static_cast<const EstimateModel *>(nullptr));
    return;
  }
  for (const EstimateModel &m : measured_estimates()) {
    use_estimates(m);
    run(&m);
  }
  use_estimates(environment_estimates());
}

// Runs sweep(worst) once under the estimate model in force, or with
// --estimates under each model of the check build, keeping the largest
// error of each kernel and the model that gave it; `here` keeps the errors
// under this processor's own estimates.
template <int N, typename Sweep>
void under_estimates(const SweepOptions &o, Worst (&worst)[N], Worst (&here)[N], Sweep sweep) {
  each_estimate_model(o, [&](const EstimateModel *m) {
    if (!m) {
      sweep(worst);
      return;
    }
    Worst local[N];
    sweep(local);
    for (int i = 0; i < N; ++i) {
      local[i].estimate = m->name();
      worst[i].take(local[i]);
      if (m->kind == EstimateModel::hardware) here[i].take(local[i]);
    }
  });
}

// A complex function's errors in both forms, under each estimate model with
// --estimates (the largest, and in `here` this processor's own).
template <typename Measure>
std::array<ComplexStats, 2> complex_under_estimates(const SweepOptions &o, std::array<ComplexStats, 2> &here,
                                                    Measure measure) {
  std::array<ComplexStats, 2> all;
  each_estimate_model(o, [&](const EstimateModel *m) {
    std::array<ComplexStats, 2> t = measure();
    for (int form = 0; form < 2; ++form) {
      if (m) t[form].estimate = m->name();
      all[form].merge(t[form]);
      if (m && m->kind == EstimateModel::hardware) here[form] = t[form];
    }
  });
  return all;
}

// --worst-from=FILE: each row of this build in FILE (of the functions
// --only names) measured again at its worst arguments, in its slot and form
// (a name with an I: the strided kernels), and written to `data` as the
// sweep writes it, each figure the larger of the row's and the error there,
// rounded up (rows written before the figures were rounded up can be half a
// unit of their sixth digit below it).  Without --estimates the real and
// complex rows; with it (the check build) the estimates rows, measured under
// every estimate model: the largest error and, beside it, this processor's.
// Returns how many figures rose.
int raise_to_worst(const SweepOptions &o, const std::string &path, std::FILE *data) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(2);
  }
  auto split = [](const std::string &text, char by) {
    std::vector<std::string> out;
    for (size_t pos = 0; pos <= text.size();) {
      const size_t end = std::min(text.find(by, pos), text.size());
      out.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    return out;
  };
  auto numbers = [&](const std::string &cell) {
    std::vector<double> out;
    for (const std::string &v : split(cell, ',')) out.push_back(std::strtod(v.c_str(), nullptr));
    return out;
  };
  // The tables this run measures, and where a real row's cells start: its
  // figures at 4, this processor's beside them (estimates), its worst
  // arguments after them.
  const std::string real_table = o.estimates ? "estimates" : "real";
  const std::string complex_table = o.estimates ? "complex-estimates" : "complex";
  const size_t real_cells = o.estimates ? 13 : 10, first_argument = o.estimates ? 10 : 7;
  int raised = 0;
  std::vector<std::string> cells;
  bool measured = false;
  auto raise = [&](size_t cell, double ulp, const std::string &slot, double bound) {
    const std::string up = figure(ulp);
    if (!(std::strtod(up.c_str(), nullptr) > std::strtod(cells[cell].c_str(), nullptr))) return;
    std::printf("%s %s%s: %s -> %s\n", cells[1].c_str(), CVN_TOOL_BUILD, slot.c_str(), cells[cell].c_str(),
                up.c_str());
    if (!(ulp <= bound))
      std::fprintf(stderr, "%s%s: %.4f ulp is above the tests' bound %g\n", cells[1].c_str(), slot.c_str(), ulp,
                   bound);
    cells[cell] = up;
    ++raised;
  };
  // The row of a function of `functions`, measure(f, arguments, worst)
  // giving a slot's errors at its worst arguments.
  auto real_row = [&](const auto &functions, auto measure) {
    for (const auto &f : functions) {
      const int form = cells[1] == f.name ? 0 : cells[1] == f.name + "I" ? 1 : -1;
      if (form < 0) continue;
      measured = o.wanted(f.name);
      if (measured)
        for (int slot = 0; slot < 3; ++slot) {
          const std::vector<double> x = numbers(cells[first_argument + slot]);
          Worst worst[6], here[6];
          under_estimates(o, worst, here, [&](Worst (&w)[6]) { measure(f, x, w); });
          const std::string name = std::string(" ") + kSlotNames[slot];
          raise(4 + slot, worst[slot + 3 * form].ulp, name, f.bound[slot]);
          if (o.estimates) raise(7 + slot, here[slot + 3 * form].ulp, name + " here", f.bound[slot]);
        }
      return true;
    }
    return false;
  };
  std::atomic<bool> apart{false};
  for (std::string line; std::getline(in, line);) {
    cells = split(line, '\t');
    if (cells.size() < 5 || cells[2] != CVN_TOOL_BUILD) continue;
    bool known = false;
    measured = false;
    if (cells[0] == real_table && cells.size() == real_cells) {
      known = real_row(registered_unary(), [&](const UnaryFunction &f, const std::vector<double> &x, Worst (&w)[6]) {
                measure_args(f, x, strided_computes_otherwise(f.name), w, apart);
              }) ||
              real_row(registered_two_result(), [&](const TwoResultFunction &f, const std::vector<double> &x, Worst (&w)[6]) {
                measure_two_results(f, x, w, apart);
              }) ||
              real_row(registered_binary(), [&](const BinaryFunction &f, const std::vector<double> &x, Worst (&w)[6]) {
                measure_pairs(f, {x[0]}, {x[1]}, w, apart);
              }) ||
              real_row(registered_order(), [&](const OrderFunction &f, const std::vector<double> &x, Worst (&w)[6]) {
                measure_orders(f, x[1], {x[0]}, w);
              });
    } else if (cells[0] == complex_table) {
      // "cExp", "cExpI", "cExp LA/EP", "cExp (all slots)": the kernel of
      // the first slot named, HA where none is.
      const size_t space = cells[1].find(' ');
      const std::string head = cells[1].substr(0, space), slots = space == std::string::npos ? "" : cells[1].substr(space + 1);
      const int slot = slots.rfind("EP", 0) == 0 ? XEL_SLOT_EP : slots.empty() || slots.rfind("HA", 0) == 0 ? XEL_SLOT_HA : XEL_SLOT_LA;
      for (const ComplexFunction &f : registered_complex()) {
        const int form = head == f.name ? 0 : head == f.name + "I" ? 1 : -1;
        if (form < 0) continue;
        known = true;
        if (!(measured = o.wanted(f.name))) break;
        const std::vector<double> x = numbers(cells.back());
        const std::vector<Complex> a = {{x[0], x[1]}}, b = f.form == ComplexForm::one ? std::vector<Complex>{} : std::vector<Complex>{{x[2], x[3]}};
        std::array<ComplexStats, 2> here;
        const std::array<ComplexStats, 2> s = complex_under_estimates(o, here, [&] {
          std::array<ComplexStats, 2> t;
          std::atomic<bool> differs{false};
          measure_complex_forms(f, slot, strided_computes_otherwise(f.name, slot), a, b, t, differs);
          return t;
        });
        double bound = f.slots_differ() ? INFINITY : f.bound;
        if (f.slots_differ())
          for (int k : {XEL_SLOT_LA, XEL_SLOT_HA, XEL_SLOT_EP})
            if (slots == "(all slots)" || slots.find(kSlotNames[k]) != std::string::npos)
              bound = std::min(bound, f.slot_bounds[(size_t)k]);
        raise(4, s[(size_t)form].max_ulp, "", bound);
        if (o.estimates) raise(5, here[(size_t)form].max_ulp, " here", bound);
        break;
      }
    } else {
      continue;  // a table another run measures
    }
    if (!known) {
      std::fprintf(stderr, "%s: no such row in this build\n", cells[1].c_str());
      continue;
    }
    std::string out = cells[0];
    for (size_t k = 1; k < cells.size(); ++k) out += "\t" + cells[k];
    if (data && measured) std::fprintf(data, "%s\n", out.c_str());
  }
  return raised;
}

// The processor's name, as the kernel reports it.
std::string processor_name() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("model name", 0) == 0) {
      const size_t colon = line.find(':');
      if (colon != std::string::npos) return line.substr(line.find_first_not_of(' ', colon + 1));
    }
  return "unknown processor";
}

// With --estimates, whether f's bits depend on the estimates, judged on a
// sample of each declared range (pairs: of each range of pairs).
bool estimates_matter(const UnaryFunction &f) {
  uint64_t seed = 1;
  for (const Range &r : f.ranges)
    if (depends_on_estimates(f, sample(r, f.elem, 4000, seed++))) return true;
  return false;
}
bool estimates_matter(const TwoResultFunction &f) {
  uint64_t seed = 1;
  for (const Range &r : f.ranges)
    if (depends_on_estimates(f, sample(r, f.elem, 4000, seed++))) return true;
  return false;
}
bool estimates_matter(const BinaryFunction &f) {
  uint64_t seed = 1;
  for (const PairRange &r : f.ranges) {
    std::vector<double> a, b;
    sample_pairs(r, f.elem, 4000, seed++, a, b);
    if (depends_on_estimates(f, a, b)) return true;
  }
  return false;
}
bool estimates_matter(const ComplexFunction &f) {
  uint64_t seed = 1;
  for (const ComplexCase &c : f.cases) {
    std::vector<Complex> a, b;
    sample_complex(f, c, 4000, seed++, a, b);
    if (depends_on_estimates(f, a, b)) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char **argv) {
  const SweepOptions o = parse_sweep_options(argc, argv, 4000000);
  if (o.list) {
    for (const UnaryFunction &f : registered_unary()) std::printf("%s\n", f.name.c_str());
    for (const TwoResultFunction &f : registered_two_result()) std::printf("%s\n", f.name.c_str());
    for (const BinaryFunction &f : registered_binary()) std::printf("%s\n", f.name.c_str());
    for (const OrderFunction &f : registered_order()) std::printf("%s\n", f.name.c_str());
    for (const ComplexFunction &f : registered_complex()) std::printf("%s\n", f.name.c_str());
    return 0;
  }
  if (o.estimates && !estimate_switch()) {
    std::fprintf(stderr, "--estimates needs the check build: run ulp_sweep_%s_check\n", CVN_TOOL_BUILD);
    return 2;
  }
  // The figures as data (--data): one line a row, tab-separated: the
  // table (real, estimates, complex), the row, the build, what was
  // measured, the figures, and the worst arguments.
  std::FILE *data = nullptr;
  if (!o.data.empty() && !(data = std::fopen(o.data.c_str(), "w"))) {
    std::fprintf(stderr, "cannot write %s\n", o.data.c_str());
    return 2;
  }
  if (!o.worst_from.empty()) {
    const int raised = raise_to_worst(o, o.worst_from, data);
    if (data) std::fclose(data);
    std::printf("%d figures raised\n", raised);
    return 0;
  }
  std::vector<std::string> worst_lines;
  // What a row's figures cover.
  auto coverage = [&](Elem e) {
    if (e == Elem::f32) {
      if (o.float_step == 1) return std::string("every float");
      const int64_t n = o.float_step, last = n % 10;
      const char *suffix = n % 100 / 10 == 1 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : last == 3 ? "rd" : "th";
      return "every " + std::to_string(n) + suffix + " float";
    }
    return std::to_string(o.double_samples) + " doubles a range";
  };
  // Also binds the library this tool is linked with, whose tables it reads.
  std::printf("Kernel library version %d (%s build) on %s\n", dll_cpu_version(), CVN_TOOL_BUILD,
              processor_name().c_str());
  if (o.estimates)
    std::printf("Functions whose results depend on the estimate instructions, under every\n"
                "estimate model (the largest error: the bound on any processor), beside\n"
                "the largest under this processor's own estimates\n");
  std::printf("\n");
  if (o.estimates)
    std::printf("| function | build | LA | HA | EP | LA here | HA here | EP here |\n"
                "|---|---|---|---|---|---|---|---|\n");
  else
    std::printf("| function | build | LA | HA | EP |\n|---|---|---|---|---|\n");
  const char *table = o.estimates ? "estimates" : "real";
  // A figure above the bound the tests hold it to is a finding: say so.
  int above_bounds = 0;
  auto row = [&](const std::string &name, const Worst *worst, const Worst *here, bool pairs,
                 const std::string &coverage, const double *bound) {
    std::printf("| %s | %s | %.3f | %.3f | %.3f |", name.c_str(), CVN_TOOL_BUILD, worst[0].ulp,
                worst[1].ulp, worst[2].ulp);
    if (o.estimates) std::printf(" %.3f | %.3f | %.3f |", here[0].ulp, here[1].ulp, here[2].ulp);
    std::printf("\n");
    if (data) {
      // Where a slot's results turn NaN, infinite or 0 (Worst::failed).
      std::string domain;
      for (int slot = 0; slot < 3; ++slot)
        if (std::isfinite(worst[slot].failed)) {
          char limit[120];
          std::snprintf(limit, sizeof limit, "; %s: NaN, infinity or 0 from |x| = %.3g",
                        kSlotNames[slot], std::fabs(worst[slot].failed));
          domain += limit;
        }
      std::fprintf(data, "%s\t%s\t%s\t%s%s", table, name.c_str(), CVN_TOOL_BUILD, coverage.c_str(),
                   domain.c_str());
      for (int slot = 0; slot < 3; ++slot) std::fprintf(data, "\t%s", figure(worst[slot].ulp).c_str());
      if (o.estimates)
        for (int slot = 0; slot < 3; ++slot) std::fprintf(data, "\t%s", figure(here[slot].ulp).c_str());
      for (int slot = 0; slot < 3; ++slot)
        if (pairs)
          std::fprintf(data, "\t%a,%a", worst[slot].arg, worst[slot].arg2);
        else
          std::fprintf(data, "\t%a", worst[slot].arg);
      std::fprintf(data, "\n");
      std::fflush(data);
    }
    std::fflush(stdout);
    for (int slot = 0; slot < 3; ++slot) {
      const Worst &w = worst[slot];
      char line[240];
      if (pairs)
        std::snprintf(line, sizeof line, "%s %s: %.4f ulp at %a, %a (%.17g, %.17g) giving %a",
                      name.c_str(), kSlotNames[slot], w.ulp, w.arg, w.arg2, w.arg, w.arg2, w.result);
      else
        std::snprintf(line, sizeof line, "%s %s: %.4f ulp at %a (%.17g) giving %a", name.c_str(),
                      kSlotNames[slot], w.ulp, w.arg, w.arg, w.result);
      worst_lines.push_back(line + (w.estimate.empty() ? "" : " (estimates: " + w.estimate + ")"));
      if (!(w.ulp <= bound[slot])) {
        std::fprintf(stderr, "%s %s: %.4f ulp is above the tests' bound %g\n", name.c_str(), kSlotNames[slot],
                     w.ulp, bound[slot]);
        ++above_bounds;
      }
    }
  };
  // A function's row and, where its strided kernels differ, theirs.
  auto rows_of = [&](const auto &f, bool pairs, const std::string &covered) {
    if (!o.wanted(f.name) || (o.estimates && !estimates_matter(f))) return;
    Worst worst[6], here[6];
    bool strided_apart = false;
    under_estimates(o, worst, here, [&](Worst (&w)[6]) {
      bool apart = false;
      sweep(f, o, w, apart);
      strided_apart = strided_apart || apart;
    });
    row(f.name, worst, here, pairs, covered, f.bound);
    if (strided_apart) row(f.name + "I", worst + 3, here + 3, pairs, covered, f.bound);
  };
  for (const UnaryFunction &f : registered_unary()) rows_of(f, false, coverage(f.elem));
  for (const TwoResultFunction &f : registered_two_result()) rows_of(f, false, coverage(f.elem));
  for (const BinaryFunction &f : registered_binary())
    rows_of(f, true, std::to_string(o.pair_samples) + " pairs a range");
  // Functions of an order run a scalar routine per element: no estimates.
  for (const OrderFunction &f : registered_order()) {
    if (!o.wanted(f.name) || o.estimates) continue;
    Worst worst[3], here[3];
    sweep(f, o, worst);
    // No wide ranges: each order's own.
    const std::string covered = f.elem == Elem::f32
                                    ? coverage(f.elem)
                                    : std::to_string(o.double_samples) + " doubles per order and range";
    row(f.name, worst, here, true, covered, f.bound);
  }
  bool complex_header = false;
  for (const ComplexFunction &f : registered_complex()) {
    if (!o.wanted(f.name) || (o.estimates && !estimates_matter(f))) continue;
    if (!complex_header) {
      if (o.estimates)
        std::printf("\nComplex functions, largest error of a part under every estimate model,\n"
                    "beside the largest under this processor's own (%s build):\n\n"
                    "| function | build | max | max here |\n|---|---|---|---|\n",
                    CVN_TOOL_BUILD);
      else
        std::printf("\nComplex functions, largest error of a part, and the share of results by\n"
                    "error (%s build):\n\n"
                    "| function | build | max | <= 0.5 | <= 1 | <= 2 | <= 4 | > 4 |\n"
                    "|---|---|---|---|---|---|---|---|\n",
                    CVN_TOOL_BUILD);
      complex_header = true;
    }
    // The slots measured: HA where one kernel fills all three, otherwise
    // each group of slots that hold one kernel in both forms, named by its
    // slots ("LA/EP", "(all slots)").
    std::vector<std::vector<int>> groups;
    const cvn_xel_table_entry *unit = record(f.name, false), *step = record(f.name, true);
    for (int slot : {XEL_SLOT_LA, XEL_SLOT_HA, XEL_SLOT_EP}) {
      if (!f.slots_differ() && slot != XEL_SLOT_HA) continue;
      auto same = [&](const std::vector<int> &g) {
        return unit->ttab[g[0]] == unit->ttab[slot] && step->ttab[g[0]] == step->ttab[slot];
      };
      const auto g = std::find_if(groups.begin(), groups.end(), same);
      if (g == groups.end())
        groups.push_back({slot});
      else
        g->push_back(slot);
    }
    for (const std::vector<int> &group : groups) {
      std::string slots;
      if (f.slots_differ()) {
        if (group.size() == 3) {
          slots = " (all slots)";
        } else {
          for (int slot : group) slots += (slots.empty() ? " " : "/") + std::string(kSlotNames[slot]);
        }
      }
      std::array<ComplexStats, 2> here;
      bool strided_apart = false;
      const std::array<ComplexStats, 2> s = complex_under_estimates(o, here, [&] {
        bool apart = false;
        std::array<ComplexStats, 2> t = sweep(f, o, group[0], apart);
        strided_apart = strided_apart || apart;
        return t;
      });
      double bound = INFINITY;
      for (int slot : group) bound = std::min(bound, f.slots_differ() ? f.slot_bounds[slot] : f.bound);
      for (int form = 0; form < (strided_apart ? 2 : 1); ++form) {
        const std::string name = f.name + (form ? "I" : "") + slots;
        const ComplexStats &w = s[form];
        std::printf("| %s | %s | %.3f |", name.c_str(), CVN_TOOL_BUILD, w.max_ulp);
        if (o.estimates)
          std::printf(" %.3f |", here[form].max_ulp);
        else
          for (uint64_t h : w.histogram) std::printf(" %.4g%% |", 100.0 * (double)h / (double)w.count);
        std::printf("\n");
        std::fflush(stdout);
        if (data) {
          std::fprintf(data, "%s\t%s\t%s\t%lld arguments a case\t%s",
                       o.estimates ? "complex-estimates" : "complex", name.c_str(), CVN_TOOL_BUILD,
                       (long long)o.complex_samples, figure(w.max_ulp).c_str());
          if (o.estimates)
            std::fprintf(data, "\t%s", figure(here[form].max_ulp).c_str());
          else
            for (uint64_t h : w.histogram) std::fprintf(data, "\t%.4g%%", 100.0 * (double)h / (double)w.count);
          std::fprintf(data, "\t%a,%a,%a,%a\n", w.worst_a.re, w.worst_a.im, w.worst_b.re, w.worst_b.im);
          std::fflush(data);
        }
        char line[400];
        std::snprintf(line, sizeof line, "%s: %.4f ulp at (%a, %a) ^ (%a, %a) giving (%a, %a)",
                      name.c_str(), w.max_ulp, w.worst_a.re, w.worst_a.im, w.worst_b.re,
                      w.worst_b.im, w.worst_result.re, w.worst_result.im);
        worst_lines.push_back(line + (w.estimate.empty() ? "" : " (estimates: " + w.estimate + ")"));
        if (!(w.max_ulp <= bound)) {
          std::fprintf(stderr, "%s: %.4f ulp is above the tests' bound %g\n", name.c_str(), w.max_ulp, bound);
          ++above_bounds;
        }
      }
    }
  }
  if (data) std::fclose(data);
  std::fprintf(stderr, "%lld one-argument arguments measured, %lld of them against MPFR\n",
               (long long)measured_count.load(), (long long)mpfr_count.load());
  std::printf("\nWorst arguments (%s build):\n", CVN_TOOL_BUILD);
  for (const std::string &l : worst_lines) std::printf("  %s\n", l.c_str());
  if (above_bounds) std::fprintf(stderr, "%d figures above the tests' bounds\n", above_bounds);
  return 0;
}
