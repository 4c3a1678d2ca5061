/*
 * Checks vector kernels bit for bit and flag for flag against scalar references. Functions enter a
 * shared registry, and check_exact picks the precision and runs check(), which first evaluates the
 * reference for each argument in the environment the kernel should compute in, then calls the
 * kernel under the caller's MXCSR and compares. Flags are sticky in MXCSR, so the order of its
 * loads and reads matters: flags are cleared before measured work and read right after it. The
 * thread's MXCSR is put back at the end.
 */
#include "support/exact.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "cvn_xel.h"

namespace cvn::test {

namespace {

// A function-local static exists from its first use, so functions can be registered during static
// initialization of other files whatever the order.
std::vector<ExactFunction> &exact_registry() {
  static std::vector<ExactFunction> r;
  return r;
}

// MXCSR access that the compiler does not move arithmetic across: values
// pass through opaque() around it.
uint32_t mxcsr() {
  uint32_t v;
  __asm__ volatile("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}
void set_mxcsr(uint32_t v) { __asm__ volatile("ldmxcsr %0" : : "m"(v) : "memory"); }
template <typename T>
T opaque(T x) {
  // The empty assembly claims to change x, so the compiler can neither fold the computation at
  // build time nor carry it past the MXCSR accesses.
  __asm__ volatile("" : "+x"(x) : : "memory");
  return x;
}

constexpr uint32_t kAllMasked = 0x1F80;
constexpr uint32_t kFlushBits = 0x8040;  // flush-to-zero, denormals-are-zero

// The rounding control sits in bits 13 and 14: rounding 3 adds 0x6000 to 0x1F80 and gives 0x7F80.
// With flushing and rounding to nearest the result is 0x9FC0. The flag bits are clear in each
// case.
uint32_t caller_mxcsr(const Environment &e) {
  return kAllMasked | (uint32_t)e.rounding << 13 | (e.caller_flush ? kFlushBits : 0);
}

bool compat_build() { return dll_cpu_version() == 1; }

// Whether the kernel computes in the caller's environment rather than the
// one the thread's mode selects.
bool in_caller_env(const ExactFunction &f, bool strided) {
  // Strided kernels follow the thread's mode even in the compatible build.
  return compat_build() && f.caller_env_in_compat && !strided;
}

template <typename T>
struct Expected {
  T value;
  uint32_t flags;
};

template <typename T>
using Ref = T (*)(T);

// A function without a caller-specific reference uses its ordinary one, which then simply runs
// under the caller's MXCSR.
template <typename T>
Ref<T> reference_of(const ExactFunction &f, bool caller) {
  if constexpr (sizeof(T) == 4)
    return caller && f.caller_f32 ? f.caller_f32 : f.f32;
  else
    return caller && f.caller_f64 ? f.caller_f64 : f.f64;
}

// Whether x is finite and not an integer; under denormals-are-zero a
// subnormal counts as zero, as it does in the kernels' arithmetic.
template <typename T>
bool has_fraction(T x, bool daz) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  constexpr int p = sizeof(T) == 4 ? 23 : 52, bias = sizeof(T) == 4 ? 127 : 1023;
  const U mag = std::bit_cast<U>(x) & (~U(0) >> 1);
  const int e = (int)(mag >> p);
  // Excludes zeros, infinities and NaNs, and magnitudes from 2^p on, where the spacing is at least
  // 1 and every value is an integer.
  if (mag == 0 || e == 2 * bias + 1 || e >= bias + p || (daz && e == 0)) return false;
  // Below 1 a nonzero value is all fraction. Otherwise the low bias + p - e mantissa bits lie
  // below the binary point: for the float 2.5, e is 128, so 22 bits are tested and the one worth
  // 0.5 is found; for 3.0 they are all zero.
  return e < bias || (mag & ((U(1) << (bias + p - e)) - 1)) != 0;
}

// The reference's value and flags in the MXCSR `env`, which holds no flags
// on entry and again on return.  Accessing MXCSR costs more than the
// reference, so it is loaded only when flags were raised.
template <typename T>
Expected<T> expect(const ExactFunction &f, Ref<T> ref, T x, uint32_t env) {
  const T y = opaque(ref(opaque(x)));
  const uint32_t raised = mxcsr() & 0x3F;
  if (raised) set_mxcsr(env);
  uint32_t flags = raised & kComparedFlags;
  // 0x40 is the denormals-are-zero bit of env.
  if (f.inexact == Inexact::when_fraction && has_fraction(x, env & 0x40)) flags |= 0x20;
  return {y, flags};
}

// The thread's denormal field for the scope.
class DenormalField {
 public:
  // Keeps what _xelSetMode returns, from which the destructor takes the denormal field to restore.
  explicit DenormalField(bool flush)
      : saved_(_xelSetMode(flush ? XEL_DENORMAL_FLUSH : XEL_DENORMAL_KEEP)) {}
  ~DenormalField() {
    const uint32_t field = saved_ & XEL_MODE_DENORMAL_BITS;
    // A saved field of zero is restored as XEL_DENORMAL_KEEP.
    _xelSetMode(field ? field : XEL_DENORMAL_KEEP);
  }

 private:
  uint32_t saved_;
};

// Calls the kernel on n arguments under the caller's MXCSR `env` (flags
// clear) and returns the flags it raised.
template <typename T>
uint32_t call(const cvn_xel_table_entry *rec, int slot, bool strided, const T *a, T *r, int n,
              uint32_t env) {
  // The increments differ from each other and from 1, so a kernel that swaps or ignores them reads
  // or writes the wrong elements.
  constexpr int inca = 3, incr = 2;
  // The buffers outlive the call, which spares an allocation for each of the many one-element
  // calls; assign() still zeroes them each time.
  thread_local std::vector<T> sa, sr;
  if (strided) {
    sa.assign((size_t)n * inca, T(0));
    sr.assign((size_t)n * incr, T(0));
    for (int i = 0; i < n; ++i) sa[(size_t)i * inca] = a[i];
  }
  // Loaded only after the strided copy is ready, so that nothing but the kernel call runs between
  // here and the read of the flags.
  set_mxcsr(env);
  if (strided)
    reinterpret_cast<void (*)(int, const T *, int, T *, int)>(rec->ttab[slot])(n, sa.data(), inca,
                                                                               sr.data(), incr);
  else
    reinterpret_cast<void (*)(int, const T *, T *)>(rec->ttab[slot])(n, a, r);
  const uint32_t after = mxcsr();
  // A control bit that does not come back shows as the flag 0x100.
  const uint32_t raised = (after & kComparedFlags) | ((after ^ env) & 0xFFC0 ? 0x100 : 0);
  set_mxcsr(kAllMasked);
  if (strided)
    for (int i = 0; i < n; ++i) r[i] = sr[(size_t)i * incr];
  return raised;
}

template <typename T>
ExactStats check(const ExactFunction &f, int slot, bool strided, const Environment &e,
                 const std::vector<double> &args, int single_every) {
  using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
  const cvn_xel_table_entry *rec = record(f.name, strided);
  const bool caller = in_caller_env(f, strided);
  const Ref<T> ref = reference_of<T>(f, caller);
  // Two environments are in play: the references run in kernel_env, the kernel is called under
  // env. They differ when the kernel selects its own, for example with the caller rounding up
  // while the kernel still rounds to nearest.
  const uint32_t kernel_env = caller ? caller_mxcsr(e) : e.mode_flush ? 0x9FC0 : kAllMasked;
  const uint32_t env = caller_mxcsr(e);
  const uint32_t saved = mxcsr();
  DenormalField field(e.mode_flush);

  const int n = (int)args.size();
  // Arguments are narrowed to T before kernel_env is loaded, so flags from the conversion do not
  // count as the reference's.
  std::vector<T> a(args.begin(), args.end()), r(n), want(n);
  std::vector<uint32_t> flags(n);
  set_mxcsr(kernel_env);
  for (int i = 0; i < n; ++i) {
    const Expected<T> x = expect<T>(f, ref, a[i], kernel_env);
    want[i] = x.value;
    flags[i] = x.flags;
  }
  set_mxcsr(kAllMasked);

  ExactStats stats;
  stats.count = n;
  // Every mismatch is counted, but only the first eight are kept with their details.
  auto note = [&](int i, T got, uint32_t got_flags, uint32_t want_flags, bool flags_only) {
    ++stats.mismatches;
    if (stats.first.size() < 8)
      stats.first.push_back(
          {(double)a[i], (double)got, (double)want[i], got_flags, want_flags, flags_only});
  };

  // Compares values only: the flags of a call over mixed arguments are the union of them all and
  // say nothing about one argument.
  call<T>(rec, slot, strided, a.data(), r.data(), n, env);
  for (int i = 0; i < n; ++i)
    if (std::bit_cast<U>(r[i]) != std::bit_cast<U>(want[i])) note(i, r[i], 0, flags[i], false);

  // One call per set of expected flags: every argument in it must raise
  // them, and nothing else.
  std::array<std::vector<int>, 64> groups;
  // Expected flags lie within 0x3D, so they index the 64 groups directly.
  for (int i = 0; i < n; ++i) groups[flags[i]].push_back(i);
  std::vector<T> ga, gr;
  for (uint32_t g = 0; g < 64; ++g) {
    if (groups[g].empty()) continue;
    ga.clear();
    for (int i : groups[g]) ga.push_back(a[i]);
    gr.resize(ga.size());
    const uint32_t raised = call<T>(rec, slot, strided, ga.data(), gr.data(), (int)ga.size(), env);
    // The group's first argument stands for the whole call in the report; another member may have
    // caused the difference.
    if (raised != g) note(groups[g][0], gr[0], raised, g, true);
  }
  // A flag that one argument fails to raise is hidden when another in its group raises it, so a
  // sample is called alone. With 1000 arguments and single_every 100 that is indices 0, 100, up to
  // 900; zero or less skips the loop. Only flags are compared here.
  for (int i = 0; single_every > 0 && i < n; i += single_every) {
    T one;
    const uint32_t raised = call<T>(rec, slot, strided, &a[i], &one, 1, env);
    if (raised != flags[i]) note(i, one, raised, flags[i], true);
  }
  set_mxcsr(saved);
  return stats;
}

}  // namespace

// Returns the function's index in registered_exact(). The int result also lets a registration
// serve as the initializer of a namespace-scope variable.
int register_exact(const ExactFunction &f) {
  exact_registry().push_back(f);
  return (int)exact_registry().size() - 1;
}

const std::vector<ExactFunction> &registered_exact() { return exact_registry(); }

// The rounding value indexes the table directly and must be 0 to 3.
std::string Environment::describe() const {
  static const char *const names[4] = {"nearest", "down", "up", "toward zero"};
  std::string s = std::string("rounding ") + names[rounding];
  if (caller_flush) s += ", caller flushes";
  if (mode_flush) s += ", mode flushes";
  return s;
}

// Fields are rounding, caller_flush, mode_flush. The directed roundings run without flushing, and
// each kind of flushing runs alone with rounding to nearest.
const std::vector<Environment> &exact_environments() {
  static const std::vector<Environment> list = {
      {0, false, false}, {0, false, true},  {1, false, false},
      {2, false, false}, {3, false, false}, {0, true, false},
  };
  return list;
}

// mode_flush does not count, since a kernel that keeps the caller's environment ignores the
// thread's mode.
bool depends_on_caller(const ExactFunction &f, bool strided, const Environment &env) {
  return in_caller_env(f, strided) && (env.rounding != 0 || env.caller_flush);
}

// Totals cover both sides, while the kept examples stay capped at eight, this object's own first.
void ExactStats::merge(const ExactStats &o) {
  count += o.count;
  mismatches += o.mismatches;
  for (const ExactMismatch &m : o.first)
    if (first.size() < 8) first.push_back(m);
}

// Arguments travel as doubles for both precisions and are narrowed to float for f32 functions.
ExactStats check_exact(const ExactFunction &f, int slot, bool strided, const Environment &env,
                       const std::vector<double> &args, int single_every) {
  return f.elem == Elem::f32 ? check<float>(f, slot, strided, env, args, single_every)
                             : check<double>(f, slot, strided, env, args, single_every);
}

std::vector<double> exact_specials(Elem elem) {
  std::vector<double> v;
  auto both = [&](double x) {
    v.push_back(x);
    v.push_back(-x);
  };
  if (elem == Elem::f32) {
    for (uint32_t b : {0x00000000u, 0x00000001u, 0x007FFFFFu, 0x00800000u, 0x3EFFFFFFu, 0x3F000000u,
                       0x3F000001u, 0x3F7FFFFFu, 0x4AFFFFFFu, 0x4B000000u, 0x4B000001u, 0x4B7FFFFFu,
                       0x4B800000u, 0x7F7FFFFFu, 0x7F800000u})
      both(std::bit_cast<float>(b));
    // Halves such as 2.5 and 3.5 tell ties-to-even from ties away from zero. Floats have no
    // fraction from 2^23 = 8388608 on, so 8388607.5 is the last one with a fraction.
    for (double x : {0.7, 1.5, 2.5, 2.7, 3.5, 4194304.5, 8388607.5, 8388609.0, 3.0e38})
      both((float)x);
    // NaNs keep their patterns through the double: quiet and signalling,
    // with payloads, both signs.
    for (uint32_t b :
         {0x7FC00000u, 0xFFC00000u, 0x7FC00123u, 0x7F800001u, 0xFF800001u, 0x7FBFFFFFu})
      v.push_back(std::bit_cast<double>((uint64_t)(b & 0x80000000u) << 32 | 0x7FF0000000000000ull |
                                        (uint64_t)(b & 0x007FFFFFu) << 29));
  } else {
    for (uint64_t b :
         {0x0ull, 0x1ull, 0x000FFFFFFFFFFFFFull, 0x0010000000000000ull, 0x3FDFFFFFFFFFFFFFull,
          0x3FE0000000000000ull, 0x3FE0000000000001ull, 0x432FFFFFFFFFFFFFull,
          0x4330000000000000ull, 0x4330000000000001ull, 0x433FFFFFFFFFFFFFull,
          0x4340000000000000ull, 0x7FEFFFFFFFFFFFFFull, 0x7FF0000000000000ull})
      both(std::bit_cast<double>(b));
    // The same boundary for doubles is 2^52: 0x1p52 - 0.5 still has a fraction and 0x1p52 + 1 is
    // an odd integer beyond it.
    for (double x : {0.7, 1.5, 2.5, 2.7, 3.5, 0x1p51 + 0.5, 0x1p52 - 0.5, 0x1p52 + 1, 1e300})
      both(x);
    for (uint64_t b : {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF8000000000123ull,
                       0x7FF0000000000001ull, 0xFFF0000000000001ull, 0x7FF7FFFFFFFFFFFFull})
      v.push_back(std::bit_cast<double>(b));
  }
  return v;
}

}  // namespace cvn::test
