// The kernel frame of the vector-math kernels of one or two arguments or
// results, real or complex.
//
// A kernel is a function description (a "policy", below) run by unit() or
// strided().  The frame owns everything that is not the function's own:
//
//   - the floating-point environment: x87 exception masks, one read of the
//     thread's mode word, the MXCSR for the mode's denormal field, and the
//     restore on exit that keeps the exception flags raised inside;
//   - the unit-stride loop: passes of `unit_block` elements, then tail passes
//     of one vector with the dead lanes holding `fill`, loaded and stored so
//     that nothing at or beyond element n is touched;
//   - the strided loop: the hand-over to the unit-stride table when both
//     increments are 1, passes of `strided_block` elements read contiguously,
//     by broadcast or by gather (or element by element), stored contiguously
//     or element by element in increasing order, then a one-lane tail;
//   - the rare-lane protocol: the flagged lanes of a pass go, in element
//     order, to the function's rare-case routine; a non-zero status is stored
//     at the element, reported, and the element read back, since the report or
//     the caller's callback may replace it.
//
// Element offsets of strided access are formed in 64 bits: an increment
// times an element number never wraps, whatever the count.
//
// A policy describes one kernel's arithmetic:
//
//   struct LnHA : cvn::xel::Defaults<float> {
//     static constexpr const char *name = "vsLn";    // public name in reports
//     static constexpr int unit_block = 32;          // elements per pass
//     static constexpr int strided_block = 32;
//     template <class L> static L compute(L x, typename L::M &rare);
//     static int callout(const float *x, float *y);  // rare-case routine
//   };
//
// compute() is written once over the lane type L and runs on the build's wide
// type and on the one-lane type; it returns the results of all lanes and sets
// `rare` for the lanes that the callout must finish.  A function without a
// rare-case routine flags no lane; one that finishes every element in its
// routine flags them all.  compute() must depend on its argument alone: a
// pass with flagged lanes is computed again.  The frame calls compute() and
// callout() on a
// policy object (a default-constructed one unless the kernel passes its
// own), so a policy may carry values of the call, such as a scalar exponent.
// What Defaults gives can be overridden:
//
//   V, StridedV       lane types of the unit-stride and strided passes
//                     (the build's widest type)
//   strided_by_element  read and write every strided element on its own,
//                     whatever the increments (false: contiguous, broadcast
//                     or gathered); with it a strided pass may hold fewer
//                     elements than StridedV has lanes (two or four a pass),
//                     the other lanes holding `fill`
//   fill              argument of the dead tail lanes (0.75); a dead lane never
//                     reaches the callout, flagged or not
//   env               environment handling (Env below): the thread's mode, or
//                     without it the caller's rounding and flushing (with the
//                     x87 unit at 53 or 64 bits) or round to nearest
//                     without flushing
//   noerr_shortcut    under XEL_ERRMODE_NOERR a flagged lane above
//                     noerr_overflow gets +Inf and one below noerr_underflow
//                     gets +0, without the callout (ordered comparisons: a
//                     NaN lane still goes to it)
//   silent_flags      SIMD exception flags (MXCSR bits 0-5) that the kernel
//                     never raises: those its arithmetic raises are cleared
//                     before return, unless the caller had them already
//   flags_lanes       false for a function that never flags a lane: its
//                     results are stored as they are computed
//   pairs             the two arguments (or the two results) are the two
//                     members of one array of pairs, element i at p[2i] and
//                     p[2i + 1] (strided: p[2 i inc], p[2 i inc + 1]), as
//                     complex numbers are stored; the kernels take one
//                     pointer for them (CVN_XEL_KERNELS_TOREAL, _CIS)
//   per_element       every element goes to the callout and the frame only
//                     moves data (no compute()): a pass copies its arguments,
//                     sets each result to a copy of its argument, calls the
//                     callout for every lane in increasing order, the dead
//                     lanes of a tail included (their results and statuses
//                     are dropped), and stores the pass once
//   order             the kernels take a scalar order after the argument
//                     vector, (n, a, nu, r) and (n, a, inca, nu, r, incr);
//                     the policy object carries it as `nu` (OrderOf below),
//                     and the strided hand-over passes it on
//
// A policy may also define compute_strided_tail(), of the same form as
// compute(): the strided kernel's one-element tail then computes with it
// (for a tail whose last step is rounded differently from the vector path,
// or whose comparisons signal), as does every one-element step of a complex
// function.
//
// A unit-stride kernel and its strided twin may also be described by two
// policies (CVN_XEL_KERNELS2 below), for instance when only one of them
// reads the thread's mode.
//
// Element loops.  A policy built on ElementDefaults (element_loop) has no
// lanes: its element type may be a record such as a complex number, and each
// element, read whole, goes to its callout(); the results are stored and a
// non-zero status reported.  Also for any policy:
//
//   strided_handover   false: the strided kernel never hands a call with
//                      unit increments to the unit-stride table
//   lanes_per_element  lanes of T per element of the kernel's vectors: the
//                      unit-stride loop runs over n times as many lanes
//
// Functions of two arguments or of two results set `arguments` or `results`
// to 2; the frame then carries a pack of vectors where it carried one:
//
//   arguments = 2:  L compute(L a, L b, M &rare);
//                   int callout(const T *a, const T *b, T *r);
//                   kernels (n, a, b, r) and (n, a, inca, b, incb, r, incr)
//   results = 2:    Two<L> compute(L x, M &rare);   // {r1, r2}
//                   int callout(const T *x, T *r1, T *r2);
//                   kernels (n, a, r1, r2) and (n, a, inca, r1, incr1, r2, incr2)
//
// The strided hand-over needs every increment to be 1.  A failing element of
// a two-result function has both results stored (r1, then r2) before the
// report, and both read back after it.  The report gets (a, b, r, r) from a
// two-argument kernel and (a, a, r1, r2) from a two-result one.
//
// Complex functions set `complex`: their vectors hold (real, imaginary)
// pairs of T, counts and increments count pairs, and, of one argument or
// (with arguments = 2) of two,
//
//   Cx<L> compute(Cx<L> a, M &rare);             // the parts in two vectors
//   int callout(const T *a, T *r);               // copies of one element each
//   Cx<L> compute(Cx<L> a, Cx<L> b, M &rare);
//   int callout(const T *a, const T *b, T *r);
//
// A pass splits its elements into a vector of real and one of imaginary
// parts in element order (bit j of its flag word is element i + j), the
// elements after the last pass go one at a time on the one-lane type (no
// masked tail), and the reports go to the c or z routines.  A policy that
// flags no lane may set `interleaved` and give compute_parts(a, b) of the
// build's vectors, which its unit-stride passes then apply to the values as
// they lie in memory.
//
// A kernel whose passes depend on values of the call (scalars) runs them
// itself inside in_environment() (the unit-stride loop) or through walk()
// (the strided loop without the hand-over).
#pragma once

#include <cstdint>

#include "cvn_xel.h"
#include "frame/report.h"
#include "frame/state.h"
#include "frame/x87_environment.h"
#include "vecmath/simd.h"

namespace cvn::xel {

// ---------------------------------------------------------------------------
// Floating-point environment
// ---------------------------------------------------------------------------

enum class Env {
  // Read the thread's mode once; MXCSR all masked, round to nearest, with
  // flush-to-zero and denormals-are-zero exactly for XEL_DENORMAL_FLUSH.
  thread_mode,
  // No mode: mask the SIMD exceptions, keep the caller's rounding and flushing.
  caller_rounding,
  // As caller_rounding, and the x87 unit at 53-bit (or 64-bit) precision,
  // round to nearest, all exceptions masked; the rest of the caller's x87
  // control word (infinity control, reserved bits) is kept.
  caller_rounding_x87_53,
  caller_rounding_x87_64,
  // As thread_mode, and the x87 unit at 64-bit precision, round to nearest,
  // all exceptions masked (for arithmetic in x87 extended precision).
  thread_mode_x87_64,
  // No mode: MXCSR all masked, round to nearest, no flushing, whatever the
  // thread's denormal field.
  standard,
  // The same, with the x87 unit as in caller_rounding_x87_64: the
  // environment of a kernel whose arithmetic keeps neither the caller's
  // rounding nor its flushing.
  standard_x87_64,
};

// The x87 control bits (precision, rounding, exception masks) that an Env
// loads, or 0 for one that only masks the exceptions.
constexpr uint16_t x87_control_of(Env e) {
  return e == Env::caller_rounding_x87_53 ? 0x23F
         : e == Env::caller_rounding_x87_64 || e == Env::thread_mode_x87_64 ||
                 e == Env::standard_x87_64
             ? 0x33F
             : 0;
}
// Whether an Env reads the thread's mode and sets the MXCSR by it.
constexpr bool reads_mode(Env e) { return e == Env::thread_mode || e == Env::thread_mode_x87_64; }

constexpr uint32_t kMxcsrStandard = 0x1F80;
constexpr uint32_t kMxcsrFlushing = 0x9FC0;
constexpr uint16_t kX87MaskAll = 0x3F;

struct FpState {
  uint32_t mode = 0;
  uint32_t mxcsr = 0;
  uint16_t x87_control = 0;
  bool x87_changed = false;
  bool mxcsr_changed = false;
};

inline uint32_t read_mxcsr() {
  uint32_t v;
  __asm__ volatile("stmxcsr %0" : "=m"(v) : : "memory");
  return v;
}
inline void write_mxcsr(uint32_t v) { __asm__ volatile("ldmxcsr %0" : : "m"(v) : "memory"); }
inline uint16_t read_x87_control() {
  uint16_t v;
  __asm__ volatile("fnstcw %0" : "=m"(v) : : "memory");
  return v;
}
inline void write_x87_control(uint16_t v) { load_x87_control(v); }
inline void clear_x87_flags() { __asm__ volatile("fnclex" : : : "memory"); }

template <Env E>
inline FpState enter_fp() {
  FpState s;
  s.x87_control = read_x87_control();
  if constexpr (constexpr uint16_t cw = x87_control_of(E); cw != 0) {
    if ((s.x87_control & 0xF3F) != cw) {
      clear_x87_flags();
      write_x87_control((s.x87_control & 0xF0C0) | cw);
      s.x87_changed = true;
    }
  } else if ((s.x87_control & kX87MaskAll) != kX87MaskAll) {
    clear_x87_flags();
    write_x87_control(s.x87_control | kX87MaskAll);
    s.x87_changed = true;
  }
  s.mxcsr = read_mxcsr();
  if constexpr (reads_mode(E) || E == Env::standard || E == Env::standard_x87_64) {
    uint32_t target = kMxcsrStandard;
    if constexpr (reads_mode(E)) {
      s.mode = cvn_xel_mode();
      if ((s.mode & XEL_MODE_DENORMAL_BITS) == XEL_DENORMAL_FLUSH) target = kMxcsrFlushing;
    }
    if ((s.mxcsr & 0xFFC0) != target) {
      write_mxcsr((s.mxcsr & 0xFFFF003F) | target);
      s.mxcsr_changed = true;
    }
  } else if ((s.mxcsr & kMxcsrStandard) != kMxcsrStandard) {
    write_mxcsr(s.mxcsr | kMxcsrStandard);
    s.mxcsr_changed = true;
  }
  return s;
}

// The caller's control bits come back; the SIMD exception flags raised during
// the call stay raised.  The x87 flags cleared on entry are not restored.
inline void leave_fp(const FpState &s) {
  if (s.x87_changed) write_x87_control(s.x87_control);
  if (s.mxcsr_changed) write_mxcsr(s.mxcsr | (read_mxcsr() & 0x3F));
}

// ---------------------------------------------------------------------------
// Policies
// ---------------------------------------------------------------------------

template <typename T_>
struct Defaults {
  using T = T_;
  using V = typename simd::lanes_of<T>::wide;
  using StridedV = V;
  static constexpr bool strided_by_element = false;
  static constexpr T fill = T(0.75);
  static constexpr Env env = Env::thread_mode;
  static constexpr bool noerr_shortcut = false;
  static constexpr T noerr_overflow = 0, noerr_underflow = 0;
  static constexpr uint32_t silent_flags = 0;
  static constexpr bool flags_lanes = true;
  static constexpr bool pairs = false;
  static constexpr bool per_element = false;
  static constexpr bool order = false;
  static constexpr int arguments = 1;
  static constexpr int results = 1;
  static constexpr bool complex = false;
  static constexpr bool interleaved = false;
  static constexpr bool element_loop = false;
  static constexpr bool strided_handover = true;
  static constexpr int lanes_per_element = 1;
};

// A kernel that takes its elements one at a time, whatever their type.
template <typename T_>
struct ElementDefaults {
  using T = T_;
  static constexpr Env env = Env::caller_rounding;
  static constexpr bool noerr_shortcut = false;
  static constexpr uint32_t silent_flags = 0;
  static constexpr int arguments = 1;
  static constexpr int results = 1;
  static constexpr bool per_element = false;
  static constexpr bool order = false;
  static constexpr bool complex = false;
  static constexpr bool interleaved = false;
  static constexpr bool pairs = false;
  static constexpr bool element_loop = true;
  static constexpr bool strided_handover = true;
  static constexpr int lanes_per_element = 1;
};

// The policy base of a per-element kernel: the frame calls its callout for
// every element and never its compute(), which only keeps the pass code
// well-formed (of one argument or two).
template <typename T_>
struct PerElement : Defaults<T_> {
  static constexpr bool per_element = true;
  template <class L>
  static L compute(L x, typename L::M &rare) {
    rare = ~typename L::M{};
    return x;
  }
  template <class L>
  static L compute(L x, L, typename L::M &rare) {
    rare = ~typename L::M{};
    return x;
  }
};

// The policy base of a kernel that takes a scalar order after its argument
// vector; the kernel macro stores the call's order in `nu`.
template <class Base>
struct OrderOf : Base {
  static constexpr bool order = true;
  typename Base::T nu = 0;
};

// ---------------------------------------------------------------------------
// Packs: one vector per argument or per result
// ---------------------------------------------------------------------------

template <class V, int N>
struct Pack {
  V v[N];
};
// What compute() of a two-result function returns: {r1, r2}.
template <class L>
using Two = Pack<L, 2>;

// The pointers of a pack, one per argument or per result.
template <typename P, int N>
struct Pointers {
  P *p[N];
};

// The vectors of a call with their increments (1 in a unit-stride call).
template <typename T, int A, int R>
struct Vectors {
  const T *a[A];
  int32_t inca[A];
  T *r[R];
  int32_t incr[R];
};
template <class F>
using VectorsOf = Vectors<typename F::T, F::arguments, F::results>;

// A complex element is two values of T, its real and imaginary parts; a
// pass holds each complex argument and result as two vectors, one per part.
template <class L>
struct Cx {
  L re, im;
};
// The policy base of a complex kernel that sends every element to its
// rare-case routine.
template <typename T_>
struct ComplexEveryElement : Defaults<T_> {
  static constexpr bool complex = true;
  template <class L>
  static Cx<L> compute(Cx<L> z, typename L::M &rare) {
    rare = z.re == z.re;
    rare = rare | ~rare;
    return z;
  }
};
// The policy base of a complex kernel of one argument whose flagged elements
// go to `Routine`, in passes of `Unit` (unit stride) and `Strided` elements.
template <typename T_, int32_t (*Routine)(const T_ *, T_ *), int Unit, int Strided = Unit>
struct ComplexDefaults : Defaults<T_> {
  static constexpr bool complex = true;
  static constexpr int unit_block = Unit;
  static constexpr int strided_block = Strided;
  static int32_t callout(const T_ *a, T_ *r) { return Routine(a, r); }
};
template <class F>
constexpr int parts_of = F::complex ? 2 : 1;
template <class F>
constexpr int argument_vectors = F::arguments * parts_of<F>;
template <class F>
constexpr int result_vectors = F::results * parts_of<F>;

// The results of one vector of each argument; the strided kernel's
// one-element tail computes with the policy's compute_strided_tail() where it
// has one.
template <bool strided_tail, class F, class M, class... L>
[[gnu::always_inline]] inline auto compute_lanes(const F &f, M &rare, L... x) {
  if constexpr (strided_tail && requires { f.compute_strided_tail(x..., rare); })
    return f.compute_strided_tail(x..., rare);
  else
    return f.compute(x..., rare);
}

template <bool strided_tail, class F, class V>
[[gnu::always_inline]] inline Pack<V, result_vectors<F>> compute_pack(
    const F &f, const Pack<V, argument_vectors<F>> &x, typename V::M &rare) {
  static_assert(F::arguments + F::results <= 3, "two arguments or two results, not both");
  static_assert(!F::complex || F::results == 1, "complex functions of one result");
  if constexpr (F::complex) {
    Cx<V> r;
    if constexpr (F::arguments == 2)
      r = compute_lanes<strided_tail>(f, rare, Cx<V>{x.v[0], x.v[1]}, Cx<V>{x.v[2], x.v[3]});
    else
      r = compute_lanes<strided_tail>(f, rare, Cx<V>{x.v[0], x.v[1]});
    return {{r.re, r.im}};
  } else if constexpr (F::results == 2)
    return compute_lanes<strided_tail>(f, rare, x.v[0]);
  else if constexpr (F::arguments == 2)
    return {{compute_lanes<strided_tail>(f, rare, x.v[0], x.v[1])}};
  else
    return {{compute_lanes<strided_tail>(f, rare, x.v[0])}};
}

// The rare-case routine of lane b of a pass whose arguments are xs and
// results ys, `group` elements apart from one argument or result to the next.
// A complex function's routine gets copies of the lane's elements, each
// with its parts side by side.
template <class F, int group>
inline int32_t callout_lane(const F &f, typename F::T *xs, typename F::T *ys, int b) {
  if constexpr (F::complex) {
    using T = typename F::T;
    const T a[2] = {xs[b], xs[group + b]};
    T out[2] = {ys[b], ys[group + b]};
    int32_t status;
    if constexpr (F::arguments == 2) {
      const T c[2] = {xs[2 * group + b], xs[3 * group + b]};
      status = f.callout(a, c, out);
    } else {
      status = f.callout(a, out);
    }
    ys[b] = out[0], ys[group + b] = out[1];
    return status;
  } else if constexpr (F::results == 2)
    return f.callout(&xs[b], &ys[b], &ys[group + b]);
  else if constexpr (F::arguments == 2)
    return f.callout(&xs[b], &xs[group + b], &ys[b]);
  else
    return f.callout(&xs[b], &ys[b]);
}

// ---------------------------------------------------------------------------
// Where a result goes and how its failure is reported
// ---------------------------------------------------------------------------

inline void report_unit(int32_t st, int32_t j, const float *a1, const float *a2, float *r1,
                        float *r2, const char *name) {
  cvn_xel_kernel_sReportError(st, j, a1, a2, r1, r2, name);
}
inline void report_unit(int32_t st, int32_t j, const double *a1, const double *a2, double *r1,
                        double *r2, const char *name) {
  cvn_xel_kernel_dReportError(st, j, a1, a2, r1, r2, name);
}
inline void report_strided(int32_t st, int32_t j, const float *a1, int32_t inca1, const float *a2,
                           int32_t inca2, float *r1, int32_t incr1, float *r2, int32_t incr2,
                           const char *name) {
  cvn_xel_kernel_sReportErrorI(st, j, a1, inca1, a2, inca2, r1, incr1, r2, incr2, name);
}
inline void report_strided(int32_t st, int32_t j, const double *a1, int32_t inca1,
                           const double *a2, int32_t inca2, double *r1, int32_t incr1, double *r2,
                           int32_t incr2, const char *name) {
  cvn_xel_kernel_dReportErrorI(st, j, a1, inca1, a2, inca2, r1, incr1, r2, incr2, name);
}

inline void report_unit(int32_t st, int32_t j, const cvn_xel_complex8 *a1,
                        const cvn_xel_complex8 *a2, cvn_xel_complex8 *r1, cvn_xel_complex8 *r2,
                        const char *name) {
  cvn_xel_kernel_cReportError(st, j, a1, a2, r1, r2, name);
}
inline void report_unit(int32_t st, int32_t j, const cvn_xel_complex16 *a1,
                        const cvn_xel_complex16 *a2, cvn_xel_complex16 *r1,
                        cvn_xel_complex16 *r2, const char *name) {
  cvn_xel_kernel_zReportError(st, j, a1, a2, r1, r2, name);
}
inline void report_strided(int32_t st, int32_t j, const cvn_xel_complex8 *a1, int32_t inca1,
                           const cvn_xel_complex8 *a2, int32_t inca2, cvn_xel_complex8 *r1,
                           int32_t incr1, cvn_xel_complex8 *r2, int32_t incr2, const char *name) {
  cvn_xel_kernel_cReportErrorI(st, j, a1, inca1, a2, inca2, r1, incr1, r2, incr2, name);
}
inline void report_strided(int32_t st, int32_t j, const cvn_xel_complex16 *a1, int32_t inca1,
                           const cvn_xel_complex16 *a2, int32_t inca2, cvn_xel_complex16 *r1,
                           int32_t incr1, cvn_xel_complex16 *r2, int32_t incr2,
                           const char *name) {
  cvn_xel_kernel_zReportErrorI(st, j, a1, inca1, a2, inca2, r1, incr1, r2, incr2, name);
}

// The report passes the first argument twice to a one-argument function and
// the first result twice to a one-result function.
template <typename T, int A, int R>
struct UnitSite {
  const T *a[A];
  T *r[R];
  int64_t step = 1;  // 2 for results stored as pairs
  T *at(int k, int64_t j) const { return r[k] + j * step; }
  const T *arg(int k, int64_t j) const { return a[k] + j; }
  void report(int32_t st, int32_t j, const char *name) const {
    report_unit(st, j, a[0], a[A - 1], r[0], r[R - 1], name);
  }
};

template <typename T, int A, int R>
struct StridedSite {
  Vectors<T, A, R> v;
  int64_t step = 1;
  T *at(int k, int64_t j) const { return v.r[k] + j * step * v.incr[k]; }
  const T *arg(int k, int64_t j) const { return v.a[k] + j * v.inca[k]; }
  void report(int32_t st, int32_t j, const char *name) const {
    report_strided(st, j, v.a[0], v.inca[0], v.a[A - 1], v.inca[A - 1], v.r[0], v.incr[0],
                   v.r[R - 1], v.incr[R - 1], name);
  }
};

// Complex vectors: element j of a vector is its values 2 j and 2 j + 1 (2 j
// times the increment, and the next value, in a strided call).  The report
// of a one-argument function gets (a, a, r, r).
inline const cvn_xel_complex8 *elements(const float *p) {
  return reinterpret_cast<const cvn_xel_complex8 *>(p);
}
inline cvn_xel_complex8 *elements(float *p) { return reinterpret_cast<cvn_xel_complex8 *>(p); }
inline const cvn_xel_complex16 *elements(const double *p) {
  return reinterpret_cast<const cvn_xel_complex16 *>(p);
}
inline cvn_xel_complex16 *elements(double *p) { return reinterpret_cast<cvn_xel_complex16 *>(p); }

template <typename T, int A>
struct ComplexUnitSite {
  const T *a[A];
  T *r[1];
  T *at(int, int64_t j) const { return r[0] + 2 * j; }
  void report(int32_t st, int32_t j, const char *name) const {
    report_unit(st, j, elements(a[0]), elements(a[A - 1]), elements(r[0]), elements(r[0]), name);
  }
};

template <typename T, int A>
struct ComplexStridedSite {
  Vectors<T, A, 1> v;
  T *at(int, int64_t j) const { return v.r[0] + 2 * j * v.incr[0]; }
  void report(int32_t st, int32_t j, const char *name) const {
    report_strided(st, j, elements(v.a[0]), v.inca[0], elements(v.a[A - 1]), v.inca[A - 1],
                   elements(v.r[0]), v.incr[0], elements(v.r[0]), v.incr[0], name);
  }
};

// ---------------------------------------------------------------------------
// Passes
// ---------------------------------------------------------------------------

// The flagged lanes of one pass, in increasing element order.  xs and ys are
// the pass's arguments and results, `group` elements from one argument or
// result to the next (0 when there is one of each); `first` is the element
// number of lane 0.  Only the lanes in `live` are reported (a per-element
// pass sends its dead tail lanes to the callout as well).
template <typename F, int group, typename Site>
[[gnu::noinline]] void rare_lanes(const F &f, uint64_t lanes, uint64_t live, typename F::T *xs,
                                  typename F::T *ys, int64_t first, const Site &site,
                                  bool noerr) {
  for (; lanes != 0; lanes &= lanes - 1) {
    const int b = __builtin_ctzll(lanes);
    if constexpr (F::noerr_shortcut) {
      static_assert(F::arguments == 1 && F::results == 1, "the shortcut reads one argument");
      if (noerr && xs[b] > F::noerr_overflow) {
        ys[b] = __builtin_inf();
        continue;
      }
      if (noerr && xs[b] < F::noerr_underflow) {
        ys[b] = 0;
        continue;
      }
    }
    const int32_t status = callout_lane<F, group>(f, xs, ys, b);
    if (status != 0 && ((live >> b) & 1) != 0) {
      constexpr int P = parts_of<F>;
      typename F::T *element[F::results];
      for (int k = 0; k < F::results; ++k) {
        element[k] = site.at(k, first + b);
        for (int p = 0; p < P; ++p) element[k][p] = ys[(k * P + p) * group + b];
      }
      site.report(status, (int32_t)(first + b), F::name);
      for (int k = 0; k < F::results; ++k)
        for (int p = 0; p < P; ++p) ys[(k * P + p) * group + b] = element[k][p];
    }
  }
}

// One pass of a per-element kernel: the arguments and a copy of them as the
// results go to the pass's scratch, every lane (dead ones too) to the
// callout in increasing order, then the pass is stored.
template <typename F, typename V, int K, typename Site, typename Load, typename Store>
[[gnu::noinline]] void per_element_pass(const F &f, int64_t first, uint64_t live,
                                        const Site &site, bool noerr, Load load, Store store) {
  using T = typename F::T;
  constexpr int L = V::lanes, A = F::arguments, R = F::results;
  alignas(64) T xs[A][K * L], ys[R][K * L];
  for (int k = 0; k < K; ++k) {
    const Pack<V, A> x = load(k);
    for (int j = 0; j < A; ++j) x.v[j].store(xs[j] + k * L);
    for (int j = 0; j < R; ++j) x.v[0].store(ys[j] + k * L);
  }
  constexpr int group = A + R > 2 ? K * L : 0;
  constexpr uint64_t all = K * L == 64 ? ~uint64_t(0) : (uint64_t(1) << (K * L)) - 1;
  rare_lanes<F, group>(f, all, live, xs[0], ys[0], first, site, noerr);
  for (int k = 0; k < K; ++k) {
    Pack<V, R> y;
    for (int j = 0; j < R; ++j) y.v[j] = V::load(ys[j] + k * L);
    store(k, y);
  }
}

// A policy of one argument and one result may compute N groups of a full
// pass at once, with their steps side by side, so that the processor finds
// independent work next to each long chain of dependent steps:
//   static constexpr int groups_at_once = N;
//   template <class L, int N> static void compute_groups(const L (&x)[N],
//                                                          L (&y)[N], M (&rare)[N]);
// giving each group the bits of compute().  Passes of fewer groups, and the
// strided kernel's one-element tail, call compute().
template <class F, class V, int K, bool strided_tail>
constexpr bool interleaves = [] {
  if constexpr (requires { F::groups_at_once; })
    return !strided_tail && F::arguments == 1 && F::results == 1 && !F::complex &&
           K % F::groups_at_once == 0;
  else
    return false;
}();

// A policy of one argument (and one result, or two not stored as pairs) may
// give its lane test apart from its arithmetic:
//   template <class L> static M flags(L x);       // the lanes compute() flags
//   template <class L> static L unflagged(L x);   // compute()'s results when
//                                                 // no lane of x is flagged
//                                                 // (Two<L> for two results)
// with compute() = flags, flagged lanes set to a harmless value, unflagged.
// flags() may hold more lanes than compute() flags (those its arithmetic
// takes another way, say): such a lane only sends its pass to compute().
// Its full unit-stride passes then test every group first and, when no lane
// is flagged (dead lanes included), compute and store one group after the
// other: no results are held back for the test, and the arithmetic does
// without the select of the flagged lanes.  A policy with groups_at_once
// (below) gives these results N groups at once too:
//   template <class L, int N> static void unflagged_groups(const L (&x)[N], L (&y)[N]);
template <class F, class V, int K, bool strided_tail>
constexpr bool tests_first = [] {
  if constexpr (requires(V x) {
                  F::flags(x);
                  F::unflagged(x);
                })
    return !strided_tail && F::arguments == 1 && (F::results == 1 || !F::pairs) && !F::complex &&
           F::flags_lanes && !F::per_element;
  else
    return false;
}();

// unflagged() as a pack of the results.
template <class F, class V>
[[gnu::always_inline]] inline Pack<V, F::results> unflagged_pack(V x) {
  if constexpr (F::results == 2)
    return F::unflagged(x);
  else
    return {{F::unflagged(x)}};
}

// One pass of K groups: load(k) gives the argument pack of group k,
// store(k, y) puts its results; both are small function objects taken by
// value.  Only the lanes in `live` may go to the callout.  The common path
// keeps only the results and the OR of the flag masks; a pass with a flagged
// lane is done again out of line (nothing of it is stored yet): arguments,
// results and flag word, the rare lanes, and the store.  A function that
// flags no lane stores each group as it is computed.
template <typename F, typename V, int K, bool strided_tail = false, bool unit_stride = false,
          typename Site, typename Load, typename Store>
inline void run_pass(const F &f, int64_t first, uint64_t live, const Site &site, bool noerr,
                     Load load, Store store) {
  using T = typename F::T;
  constexpr int L = V::lanes, A = argument_vectors<F>, R = result_vectors<F>;
  static_assert(K * L <= 64, "the flag word holds 64 lanes");
  if constexpr (unit_stride && tests_first<F, V, K, strided_tail>) {
    typename V::M any = F::flags(load(0).v[0]);
#pragma GCC unroll 8
    for (int k = 1; k < K; ++k) any = any | F::flags(load(k).v[0]);
    if (__builtin_expect(movemask(any) == 0, 1)) {
      if constexpr (interleaves<F, V, K, strided_tail>) {
        constexpr int N = F::groups_at_once;
#pragma GCC unroll 8
        for (int k = 0; k < K; k += N) {
          V x[N], y[N];
#pragma GCC unroll 8
          for (int j = 0; j < N; ++j) x[j] = load(k + j).v[0];
          F::unflagged_groups(x, y);
#pragma GCC unroll 8
          for (int j = 0; j < N; ++j) store(k + j, Pack<V, 1>{{y[j]}});
        }
      } else {
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) store(k, unflagged_pack<F>(load(k).v[0]));
      }
      return;
    }
  }
  if constexpr (F::per_element) {
    per_element_pass<F, V, K>(f, first, live, site, noerr, load, store);
    return;
  } else if constexpr (!F::flags_lanes) {
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      typename V::M rare;
      store(k, compute_pack<strided_tail>(f, load(k), rare));
    }
    return;
  }
  Pack<V, R> y[K];
  typename V::M any;
  if constexpr (interleaves<F, V, K, strided_tail>) {
    // N groups at once, their steps side by side (compute_groups).
    constexpr int N = F::groups_at_once;
#pragma GCC unroll 8
    for (int k = 0; k < K; k += N) {
      V x[N], r[N];
      typename V::M rare[N];
#pragma GCC unroll 8
      for (int j = 0; j < N; ++j) x[j] = load(k + j).v[0];
      f.compute_groups(x, r, rare);
#pragma GCC unroll 8
      for (int j = 0; j < N; ++j) {
        y[k + j].v[0] = r[j];
        any = k + j == 0 ? rare[j] : any | rare[j];
      }
    }
  } else {
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      typename V::M rare;
      y[k] = compute_pack<strided_tail>(f, load(k), rare);
      any = k == 0 ? rare : any | rare;
    }
  }
  if (__builtin_expect((movemask(any) & live) == 0, 1)) {
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) store(k, y[k]);
    return;
  }
  [&f, &site, first, live, noerr, load, store]() __attribute__((noinline, cold)) {
    alignas(64) T xs[A][K * L], ys[R][K * L];
    uint64_t lanes = 0;
    for (int k = 0; k < K; ++k) {
      const Pack<V, A> x = load(k);
      typename V::M rare;
      const Pack<V, R> yk = compute_pack<strided_tail>(f, x, rare);
      for (int j = 0; j < R; ++j) yk.v[j].store(ys[j] + k * L);
      for (int j = 0; j < A; ++j) x.v[j].store(xs[j] + k * L);
      lanes |= uint64_t(movemask(rare)) << (k * L);
    }
    constexpr int group = A + R > 2 ? K * L : 0;
    rare_lanes<F, group>(f, lanes & live, live, xs[0], ys[0], first, site, noerr);
    for (int k = 0; k < K; ++k) {
      Pack<V, R> yk;
      for (int j = 0; j < R; ++j) yk.v[j] = V::load(ys[j] + k * L);
      store(k, yk);
    }
  }();
}

// The pointers of a pack moved by `offset` elements each (times the
// increment of each, for strided access).
template <typename P, int N>
[[gnu::always_inline]] inline Pointers<P, N> moved(P *const (&p)[N], int64_t offset) {
  Pointers<P, N> q;
  for (int j = 0; j < N; ++j) q.p[j] = p[j] + offset;
  return q;
}
template <typename P, int N>
[[gnu::always_inline]] inline Pointers<P, N> moved(P *const (&p)[N], const int32_t (&inc)[N],
                                                   int64_t offset) {
  Pointers<P, N> q;
  for (int j = 0; j < N; ++j) q.p[j] = p[j] + offset * inc[j];
  return q;
}

// The increments of a pack, and the gathers that read its strided vectors.
template <int N>
struct Increments {
  int32_t inc[N];
};
template <class V, int N>
struct Gathers {
  simd::StridedLoad<V> g[N];
};
template <class V, int N>
[[gnu::always_inline]] inline Gathers<V, N> gathers(const int32_t (&inc)[N], int64_t step = 1) {
  if constexpr (N == 1)
    return {{simd::StridedLoad<V>(inc[0] * step)}};
  else
    return {{simd::StridedLoad<V>(inc[0] * step), simd::StridedLoad<V>(inc[1] * step)}};
}

// One vector of a strided pass, read contiguously, by broadcast of the
// vector's element 0 (at `base`), by gather, or element by element.
template <typename F, typename V>
[[gnu::always_inline]] inline V load_strided(const typename F::T *p, int32_t inc,
                                             const typename F::T *base,
                                             const simd::StridedLoad<V> &gathered) {
  constexpr int L = V::lanes, W = F::strided_block;
  if (F::strided_by_element) return simd::load_spaced<V>(p, inc, W < L ? W : L, F::fill);
  if (inc == 1) return V::load(p);
  if (inc == 0) return V(*base);
  return gathered(p);
}
// Its results, stored contiguously or element by element in increasing order.
template <typename F, typename V>
[[gnu::always_inline]] inline void store_strided(typename F::T *q, V y, int32_t inc) {
  constexpr int L = V::lanes, W = F::strided_block;
  if (!F::strided_by_element && inc == 1) return y.store(q);
  alignas(32) typename F::T out[L];
  y.store(out);
  for (int l = 0; l < (W < L ? W : L); ++l) q[l * (int64_t)inc] = out[l];
}

// Arguments or results as pairs: the pack's two vectors from or to the
// pairs at p, whole or the first k (split and joined as complex elements
// are).
template <class V, typename T>
[[gnu::always_inline]] inline Pack<V, 2> load_pack_pairs(const T *p, int k, T fill) {
  Pack<V, 2> x;
  if (k == V::lanes)
    simd::load_complex(p, x.v[0], x.v[1]);
  else
    simd::load_complex_first<V>(p, k, x.v[0], x.v[1], fill);
  return x;
}
template <class V, typename T>
[[gnu::always_inline]] inline void store_pack_pairs(T *q, const Pack<V, 2> &y, int k) {
  if (k == V::lanes)
    simd::store_complex(q, y.v[0], y.v[1]);
  else
    simd::store_complex_first<V>(q, y.v[0], y.v[1], k);
}

// Pairs of results at increment inc, out of line: inline, the spaced
// stores took registers from the passes around them whatever the
// increment (the AVX2 cCISI of 1000 elements 1.87 us against 1.68, its
// results contiguous).
template <class V, typename T>
[[gnu::noinline]] void store_pack_pairs_spaced(T *q, int64_t inc, V re, V im) {
  simd::store_complex_spaced<V>(q, inc, re, im);
}

// The loops are flattened: the function's arithmetic is inlined into every
// pass, whatever the compiler's size limits (the rare-lane path stays out of
// line).
template <typename F>
[[gnu::flatten]] void unit_loop(const F &f, int64_t n, const VectorsOf<F> &v, bool noerr) {
  using T = typename F::T;
  using V = typename F::V;
  constexpr int L = V::lanes, W = F::unit_block, A = F::arguments, R = F::results;
  static_assert(W % L == 0 && (W & (W - 1)) == 0, "a pass is a power-of-two number of vectors");
  // Pairs: element i of both members at 2i.
  constexpr bool pa = F::pairs && A == 2, pr = F::pairs && R == 2;
  constexpr int sa = pa ? 2 : 1, sr = pr ? 2 : 1;
  UnitSite<T, A, R> site;
  for (int j = 0; j < A; ++j) site.a[j] = v.a[j];
  for (int j = 0; j < R; ++j) site.r[j] = v.r[j];
  site.step = sr;
  const int64_t blocks_end = n & ~(W - 1);  // negative for a negative count
  int64_t i = 0;
  if constexpr (tests_first<F, V, W / L, false>) {
    // One pointer moves through the arguments, the results lie a fixed
    // number of bytes from them: all stay in registers (read through v,
    // which a store of results may alias, they would be read again every
    // pass, and pointers moved side by side end up in a vector).
    const T *a = v.a[0];
    intptr_t to_result[R];
    for (int j = 0; j < R; ++j)
      to_result[j] = reinterpret_cast<intptr_t>(v.r[j]) - reinterpret_cast<intptr_t>(a);
    for (; i < blocks_end; i += W, a += W)
      run_pass<F, V, W / L, false, true>(
          f, i, ~uint64_t(0), site, noerr,
          [a](int k) { return Pack<V, 1>{{V::load(a + k * L)}}; },
          [a, to_result](int k, const Pack<V, R> &y) {
            for (int j = 0; j < R; ++j)
              y.v[j].store(reinterpret_cast<T *>(reinterpret_cast<intptr_t>(a + k * L) + to_result[j]));
          });
  }
  for (; i < blocks_end; i += W)
    run_pass<F, V, W / L>(
        f, i, ~uint64_t(0), site, noerr,
        [p = moved(v.a, i * sa)](int k) {
          if constexpr (pa) return load_pack_pairs<V>(p.p[0] + 2 * k * L, L, F::fill);
          Pack<V, A> x;
          for (int j = 0; j < A; ++j) x.v[j] = V::load(p.p[j] + k * L);
          return x;
        },
        [q = moved(v.r, i * sr)](int k, const Pack<V, R> &y) {
          if constexpr (pr) return store_pack_pairs<V>(q.p[0] + 2 * k * L, y, L);
          for (int j = 0; j < R; ++j) y.v[j].store(q.p[j] + k * L);
        });
  for (; i < n; i += L) {
    const int k = (int)(n - i) < L ? (int)(n - i) : L;
    run_pass<F, V, 1>(
        f, i, (uint64_t(1) << k) - 1, site, noerr,
        [p = moved(v.a, i * sa), k](int) {
          if constexpr (pa) return load_pack_pairs<V>(p.p[0], k, F::fill);
          Pack<V, A> x;
          for (int j = 0; j < A; ++j) x.v[j] = simd::load_first<V>(p.p[j], k, F::fill);
          return x;
        },
        [q = moved(v.r, i * sr), k](int, const Pack<V, R> &y) {
          if constexpr (pr) return store_pack_pairs<V>(q.p[0], y, k);
          for (int j = 0; j < R; ++j) simd::store_first<V>(q.p[j], y.v[j], k);
        });
  }
}

template <typename F>
[[gnu::flatten]] void strided_loop(const F &f, int n, const VectorsOf<F> &v, bool noerr) {
  using T = typename F::T;
  using V = typename F::StridedV;
  using One = typename simd::lanes_of<T>::one;
  constexpr int L = V::lanes, W = F::strided_block, A = F::arguments, R = F::results;
  constexpr bool by_element = F::strided_by_element;
  static_assert((W & (W - 1)) == 0 && (W % L == 0 || by_element),
                "a pass is a power-of-two number of vectors, or part of one read by element");
  constexpr bool pa = F::pairs && A == 2, pr = F::pairs && R == 2;
  constexpr int sa = pa ? 2 : 1, sr = pr ? 2 : 1;
  static_assert(!(F::pairs && by_element), "pairs are read as vectors");
  const StridedSite<T, A, R> site{v, sr};
  const Gathers<V, A> gathered = gathers<V>(v.inca, sa);
  Increments<A> inca;
  Pointers<const T, A> a;
  for (int j = 0; j < A; ++j) {
    inca.inc[j] = v.inca[j];
    a.p[j] = v.a[j];
  }
  Increments<R> incr;
  Pointers<T, R> r;
  for (int j = 0; j < R; ++j) {
    incr.inc[j] = v.incr[j];
    r.p[j] = v.r[j];
  }
  // The passes read the pointers and increments from these copies: read
  // through v, which a store of results may alias, they would be loaded
  // again every pass.
  const int64_t blocks_end = n & ~(W - 1);
  int64_t i = 0;
  for (; i < blocks_end; i += W) {
    run_pass<F, V, (W + L - 1) / L>(
        f, i, W < L ? (uint64_t(1) << W) - 1 : ~uint64_t(0), site, noerr,
        [p = moved(a.p, inca.inc, i * sa), inca, gathered, a](int k) {
          Pack<V, A> x;
          if constexpr (pa)
            if (inca.inc[0] == 1) return load_pack_pairs<V>(p.p[0] + 2 * k * L, L, F::fill);
          for (int j = 0; j < A; ++j) {
            const T *pk = p.p[j] + (int64_t)k * L * sa * inca.inc[j];
            x.v[j] = pa ? (inca.inc[j] == 0 ? V(*a.p[j]) : gathered.g[j](pk))
                        : load_strided<F, V>(pk, inca.inc[j], a.p[j], gathered.g[j]);
          }
          return x;
        },
        [q = moved(r.p, incr.inc, i * sr), incr](int k, const Pack<V, R> &y) {
          if constexpr (pr) {
            T *qk = q.p[0] + (int64_t)k * L * 2 * incr.inc[0];
            if (incr.inc[0] == 1)
              simd::store_complex(qk, y.v[0], y.v[1]);
            else
              store_pack_pairs_spaced<V>(qk, incr.inc[0], y.v[0], y.v[1]);
            return;
          }
          for (int j = 0; j < R; ++j)
            store_strided<F>(q.p[j] + (int64_t)k * L * incr.inc[j], y.v[j], incr.inc[j]);
        });
  }
  for (; i < n; ++i)
    run_pass<F, One, 1, true>(
        f, i, 1, site, noerr,
        [p = moved(a.p, inca.inc, i * sa)](int) {
          Pack<One, A> x;
          for (int j = 0; j < A; ++j) x.v[j] = One::load(p.p[j]);
          return x;
        },
        [q = moved(r.p, incr.inc, i * sr)](int, const Pack<One, R> &y) {
          for (int j = 0; j < R; ++j) y.v[j].store(q.p[j]);
        });
}

// One element at a time: the element's arguments are read whole before
// anything is stored (so a result may overwrite its argument), the callout
// computes its results and status, the results are stored, and a non-zero
// status is reported; the report may replace the stored results, which are
// not read again.
template <typename F, typename Site>
void element_loop(const F &f, int64_t n, const Site &site) {
  using T = typename F::T;
  constexpr int A = F::arguments, R = F::results, group = A + R > 2 ? 1 : 0;
  for (int64_t i = 0; i < n; ++i) {
    T xs[A], ys[R];
    for (int j = 0; j < A; ++j) xs[j] = *site.arg(j, i);
    const int32_t status = callout_lane<F, group>(f, xs, ys, 0);
    for (int k = 0; k < R; ++k) *site.at(k, i) = ys[k * group];
    if (status != 0) site.report(status, (int32_t)i, F::name);
  }
}

// Complex functions: main passes of `unit_block` elements whose parts are
// split into real and imaginary vectors in element order (so that lane j of
// a pass is element i + j), then the elements left one at a time on the
// one-lane type, in place of masked tails.  A policy with `interleaved`
// computes its main passes on the values as they lie in memory instead,
// with compute_parts(a, b) on the build's vectors (a function that flags
// no lane and treats both parts alike: complex addition).
template <typename F>
[[gnu::flatten]] void complex_unit_loop(const F &f, int n, const VectorsOf<F> &v, bool noerr) {
  using T = typename F::T;
  using V = typename F::V;
  using One = typename simd::lanes_of<T>::one;
  constexpr int L = V::lanes, W = F::unit_block, A = F::arguments;
  static_assert(W % L == 0 && (W & (W - 1)) == 0, "a pass is a power-of-two number of vectors");
  static_assert(!F::interleaved || A == 2, "the interleaved passes take two arguments");
  ComplexUnitSite<T, A> site;
  for (int j = 0; j < A; ++j) site.a[j] = v.a[j];
  site.r[0] = v.r[0];
  const T *a = v.a[0], *b = v.a[A - 1];
  T *r = v.r[0];
  const int64_t blocks_end = n & ~(W - 1);  // negative for a negative count
  int64_t i = 0;
  if constexpr (F::interleaved) {
    static_assert(!F::flags_lanes, "the interleaved passes test no lane");
    for (; i < blocks_end; i += W)
#pragma GCC unroll 8
      for (int k = 0; k < 2 * W / L; ++k) {
        const int64_t at = 2 * i + k * L;
        f.compute_parts(V::load(a + at), V::load(b + at)).store(r + at);
      }
  } else {
    for (; i < blocks_end; i += W)
      run_pass<F, V, W / L>(
          f, i, ~uint64_t(0), site, noerr,
          [a = a + 2 * i, b = b + 2 * i](int k) {
            Pack<V, 2 * A> x;
            simd::load_complex(a + 2 * k * L, x.v[0], x.v[1]);
            if constexpr (A == 2) simd::load_complex(b + 2 * k * L, x.v[2], x.v[3]);
            return x;
          },
          [r = r + 2 * i](int k, const Pack<V, 2> &y) {
            simd::store_complex(r + 2 * k * L, y.v[0], y.v[1]);
          });
  }
  for (; i < n; ++i)
    run_pass<F, One, 1, true>(
        f, i, 1, site, noerr,
        [a = a + 2 * i, b = b + 2 * i](int) {
          Pack<One, 2 * A> x;
          simd::load_complex(a, x.v[0], x.v[1]);
          if constexpr (A == 2) simd::load_complex(b, x.v[2], x.v[3]);
          return x;
        },
        [r = r + 2 * i](int, const Pack<One, 2> &y) { simd::store_complex(r, y.v[0], y.v[1]); });
}

// The strided passes of a complex function: `strided_block` elements a pass
// (or two or four by element with `strided_by_element`), each vector read
// and written contiguously when its increment is 1, by broadcast of its
// element 0 when it is 0, element by element otherwise; then the elements
// left one at a time.
template <typename F>
[[gnu::flatten]] void complex_strided_loop(const F &f, int n, const VectorsOf<F> &v, bool noerr) {
  using T = typename F::T;
  using V = typename F::StridedV;
  using One = typename simd::lanes_of<T>::one;
  constexpr int L = V::lanes, W = F::strided_block, A = F::arguments;
  constexpr bool by_element = F::strided_by_element;
  constexpr int count = W < L ? W : L;
  static_assert((W & (W - 1)) == 0 && (W % L == 0 || by_element),
                "a pass is a power-of-two number of vectors, or part of one read by element");
  const ComplexStridedSite<T, A> site{v};
  // The passes read the pointers and increments from these copies, as
  // strided_loop's do.
  const T *const a = v.a[0], *const b = v.a[A - 1];
  const int32_t inca = v.inca[0], incb = v.inca[A - 1];
  T *const r = v.r[0];
  const int32_t incr = v.incr[0];
  const int64_t blocks_end = n & ~(W - 1);
  const auto load = [](const T *p, int32_t inc, const T *base, V &re, V &im) {
    if (by_element) {
      simd::load_complex_spaced<V>(p, inc, re, im, count, F::fill);
    } else if (inc == 1) {
      simd::load_complex(p, re, im);
    } else if (inc == 0) {
      re = V(base[0]), im = V(base[1]);
    } else {
      simd::load_complex_spaced<V>(p, inc, re, im);
    }
  };
  int64_t i = 0;
  for (; i < blocks_end; i += W) {
    run_pass<F, V, (W + L - 1) / L>(
        f, i, W < L ? (uint64_t(1) << W) - 1 : ~uint64_t(0), site, noerr,
        [a, b, inca, incb, i, load](int k) {
          Pack<V, 2 * A> x;
          const int64_t e = i + (int64_t)k * L;
          load(a + 2 * e * inca, inca, a, x.v[0], x.v[1]);
          if constexpr (A == 2) load(b + 2 * e * incb, incb, b, x.v[2], x.v[3]);
          return x;
        },
        [r, incr, i](int k, const Pack<V, 2> &y) {
          const int64_t e = i + (int64_t)k * L;
          T *q = r + 2 * e * incr;
          if (!by_element && incr == 1)
            simd::store_complex(q, y.v[0], y.v[1]);
          else
            simd::store_complex_spaced<V>(q, incr, y.v[0], y.v[1], count);
        });
  }
  for (; i < n; ++i)
    run_pass<F, One, 1, true>(
        f, i, 1, site, noerr,
        [a, b, inca, incb, i](int) {
          Pack<One, 2 * A> x;
          simd::load_complex(a + 2 * i * inca, x.v[0], x.v[1]);
          if constexpr (A == 2) simd::load_complex(b + 2 * i * incb, x.v[2], x.v[3]);
          return x;
        },
        [r, incr, i](int, const Pack<One, 2> &y) {
          simd::store_complex(r + 2 * i * incr, y.v[0], y.v[1]);
        });
}

// ---------------------------------------------------------------------------
// Kernels
// ---------------------------------------------------------------------------

// Clears the silent flags that the kernel's work raised (see Defaults).
template <typename F>
inline void drop_silent_flags(const FpState &s) {
  if constexpr (F::silent_flags != 0) {
    const uint32_t now = read_mxcsr();
    const uint32_t raised = now & F::silent_flags & ~s.mxcsr;
    if (raised) write_mxcsr(now & ~raised);
  }
}

// Runs body(noerr) in the floating-point environment of policy F: entered,
// the silent flags dropped, left; noerr says whether the thread's error
// mode is XEL_ERRMODE_NOERR.  A kernel that chooses its passes by the
// values of its scalar arguments makes the choice in here, so that the
// comparisons see the kernel's MXCSR.
template <typename F, typename Body>
[[gnu::always_inline]] inline void in_environment(Body body) {
  const FpState s = enter_fp<F::env>();
  body((s.mode & XEL_MODE_ERRMODE_BITS) == XEL_ERRMODE_NOERR);
  drop_silent_flags<F>(s);
  leave_fp(s);
}

template <typename F>
void unit(int n, const VectorsOf<F> &v, const F &f = F{}) {
  in_environment<F>([&](bool noerr) {
    if constexpr (F::element_loop) {
      UnitSite<typename F::T, F::arguments, F::results> site;
      for (int j = 0; j < F::arguments; ++j) site.a[j] = v.a[j];
      for (int j = 0; j < F::results; ++j) site.r[j] = v.r[j];
      element_loop(f, n, site);
    } else if constexpr (F::complex) {
      complex_unit_loop(f, n, v, noerr);
    } else {
      unit_loop(f, (int64_t)n * F::lanes_per_element, v, noerr);
    }
  });
}

// The strided passes without the hand-over to the unit-stride table, for a
// kernel that makes the hand-over itself (one with scalar arguments).
template <typename F>
void walk(int n, const VectorsOf<F> &v, const F &f = F{}) {
  in_environment<F>([&](bool noerr) {
    if constexpr (F::element_loop)
      element_loop(f, n, StridedSite<typename F::T, F::arguments, F::results>{v});
    else if constexpr (F::complex)
      complex_strided_loop(f, n, v, noerr);
    else
      strided_loop(f, n, v, noerr);
  });
}

template <typename F>
void unit(int n, const typename F::T *a, typename F::T *r, const F &f = F{}) {
  unit<F>(n, VectorsOf<F>{{a}, {1}, {r}, {1}}, f);
}

// `unit_table` is the function's unit-stride kernel table; a call whose
// increments are all 1 goes, before anything else, to its kernel in slot
// `slot` with the unit-stride argument list.
template <typename F>
void strided(int n, const VectorsOf<F> &v, const cvn_xel_kernel *unit_table, int slot,
             const F &f = F{}) {
  using T = typename F::T;
  bool all_one = F::strided_handover;
  for (int j = 0; j < F::arguments; ++j) all_one = all_one && v.inca[j] == 1;
  for (int j = 0; j < F::results; ++j) all_one = all_one && v.incr[j] == 1;
  if (all_one) {
    if constexpr (F::pairs)  // one pointer to the pairs
      reinterpret_cast<void (*)(int, const T *, T *)>(unit_table[slot])(n, v.a[0], v.r[0]);
    else if constexpr (F::order)
      reinterpret_cast<void (*)(int, const T *, T, T *)>(unit_table[slot])(n, v.a[0], f.nu,
                                                                           v.r[0]);
    else if constexpr (F::results == 2)
      reinterpret_cast<void (*)(int, const T *, T *, T *)>(unit_table[slot])(n, v.a[0], v.r[0],
                                                                              v.r[1]);
    else if constexpr (F::arguments == 2)
      reinterpret_cast<void (*)(int, const T *, const T *, T *)>(unit_table[slot])(
          n, v.a[0], v.a[1], v.r[0]);
    else
      reinterpret_cast<void (*)(int, const T *, T *)>(unit_table[slot])(n, v.a[0], v.r[0]);
    return;
  }
  walk<F>(n, v, f);
}

template <typename F>
void strided(int n, const typename F::T *a, int inca, typename F::T *r, int incr,
             const cvn_xel_kernel *unit_table, int slot, const F &f = F{}) {
  strided<F>(n, VectorsOf<F>{{a}, {inca}, {r}, {incr}}, unit_table, slot, f);
}

}  // namespace cvn::xel

// The unit-stride kernel `base suffix` and the strided kernel `base I suffix`
// of a policy, the strided one handing over to slot `slot` of base_ttab:
//   CVN_XEL_KERNELS(cvn_xel_kernel_sLn, _HA, LnHA, XEL_SLOT_HA)
// defines cvn_xel_kernel_sLn_HA and cvn_xel_kernel_sLnI_HA.
#define CVN_XEL_KERNELS(base, suffix, Policy, slot) \
  CVN_XEL_KERNELS2(base, suffix, Policy, Policy, slot)

// The same with one policy for the unit-stride kernel and one for the
// strided kernel.
#define CVN_XEL_KERNELS2(base, suffix, UnitPolicy, StridedPolicy, slot) \
  CVN_XEL_KERNELS_ONE(base, suffix, UnitPolicy, StridedPolicy, slot)

// The same by argument list (the FAMILY column of the function list): ONE
// (n, a, r), TWO (n, a, b, r), TWORES (n, a, r1, r2) and ORDER (n, a, nu, r).
#define CVN_XEL_KERNELS_ONE(base, suffix, UnitPolicy, StridedPolicy, slot)                  \
  extern "C" void base##suffix(int n, const UnitPolicy::T *a, UnitPolicy::T *r) {          \
    cvn::xel::unit<UnitPolicy>(n, a, r);                                                   \
  }                                                                                        \
  extern "C" void base##I##suffix(int n, const StridedPolicy::T *a, int inca,              \
                                  StridedPolicy::T *r, int incr) {                         \
    cvn::xel::strided<StridedPolicy>(n, a, inca, r, incr, base##_ttab, slot);              \
  }
#define CVN_XEL_KERNELS_TWO(base, suffix, UnitPolicy, StridedPolicy, slot)                        \
  extern "C" void base##suffix(int n, const UnitPolicy::T *a, const UnitPolicy::T *b,            \
                               UnitPolicy::T *r) {                                               \
    cvn::xel::unit<UnitPolicy>(n, {{a, b}, {1, 1}, {r}, {1}});                                   \
  }                                                                                              \
  extern "C" void base##I##suffix(int n, const StridedPolicy::T *a, int inca,                    \
                                  const StridedPolicy::T *b, int incb, StridedPolicy::T *r,      \
                                  int incr) {                                                    \
    cvn::xel::strided<StridedPolicy>(n, {{a, b}, {inca, incb}, {r}, {incr}}, base##_ttab, slot); \
  }
// Complex arguments or results as interleaved pairs (F::pairs): TOREAL
// (n, pairs a, reals r), CIS (n, reals a, pairs r).
#define CVN_XEL_KERNELS_TOREAL(base, suffix, UnitPolicy, StridedPolicy, slot)                     \
  extern "C" void base##suffix(int n, const UnitPolicy::T *a, UnitPolicy::T *r) {                \
    static_assert(UnitPolicy::pairs && UnitPolicy::arguments == 2);                        \
    cvn::xel::unit<UnitPolicy>(n, {{a, a + 1}, {1, 1}, {r}, {1}});                               \
  }                                                                                              \
  extern "C" void base##I##suffix(int n, const StridedPolicy::T *a, int inca,                    \
                                  StridedPolicy::T *r, int incr) {                               \
    static_assert(StridedPolicy::pairs && StridedPolicy::arguments == 2);                  \
    cvn::xel::strided<StridedPolicy>(n, {{a, a + 1}, {inca, inca}, {r}, {incr}}, base##_ttab,    \
                                     slot);                                                      \
  }
#define CVN_XEL_KERNELS_CIS(base, suffix, UnitPolicy, StridedPolicy, slot)                        \
  extern "C" void base##suffix(int n, const UnitPolicy::T *a, UnitPolicy::T *r) {                \
    static_assert(UnitPolicy::pairs && UnitPolicy::results == 2);                          \
    cvn::xel::unit<UnitPolicy>(n, {{a}, {1}, {r, r + 1}, {1, 1}});                               \
  }                                                                                              \
  extern "C" void base##I##suffix(int n, const StridedPolicy::T *a, int inca,                    \
                                  StridedPolicy::T *r, int incr) {                               \
    static_assert(StridedPolicy::pairs && StridedPolicy::results == 2);                    \
    cvn::xel::strided<StridedPolicy>(n, {{a}, {inca}, {r, r + 1}, {incr, incr}}, base##_ttab,    \
                                     slot);                                                      \
  }
#define CVN_XEL_KERNELS_ORDER(base, suffix, UnitPolicy, StridedPolicy, slot)                     \
  extern "C" void base##suffix(int n, const UnitPolicy::T *a, UnitPolicy::T nu,                 \
                               UnitPolicy::T *r) {                                              \
    UnitPolicy f;                                                                               \
    f.nu = nu;                                                                                  \
    cvn::xel::unit<UnitPolicy>(n, a, r, f);                                                     \
  }                                                                                             \
  extern "C" void base##I##suffix(int n, const StridedPolicy::T *a, int inca,                  \
                                  StridedPolicy::T nu, StridedPolicy::T *r, int incr) {        \
    StridedPolicy f;                                                                            \
    f.nu = nu;                                                                                  \
    cvn::xel::strided<StridedPolicy>(n, a, inca, r, incr, base##_ttab, slot, f);                \
  }
#define CVN_XEL_KERNELS_TWORES(base, suffix, UnitPolicy, StridedPolicy, slot)                   \
  extern "C" void base##suffix(int n, const UnitPolicy::T *a, UnitPolicy::T *r1,               \
                               UnitPolicy::T *r2) {                                            \
    cvn::xel::unit<UnitPolicy>(n, {{a}, {1}, {r1, r2}, {1, 1}});                               \
  }                                                                                            \
  extern "C" void base##I##suffix(int n, const StridedPolicy::T *a, int inca,                  \
                                  StridedPolicy::T *r1, int incr1, StridedPolicy::T *r2,       \
                                  int incr2) {                                                 \
    cvn::xel::strided<StridedPolicy>(n, {{a}, {inca}, {r1, r2}, {incr1, incr2}}, base##_ttab, \
                                     slot);                                                    \
  }

// The kernels of a function by the sharing of its slots (frame/xel_slots.h):
// one policy per kernel of the AVX2 build, and the one policy of the
// compatible build, whose kernel stands in all three slots under the AVX2
// build's HA name.  Only the build's own policies need to exist.
//   CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sLn, LnLA, LnHA, LnEP, LnCompat)
// The _OF forms take the argument list first:
//   CVN_XEL_SLOT_KERNELS_OF(TWO, cvn_xel_kernel_sPow, PowLA, PowHA, PowEP, PowCompat)
#define CVN_XEL_SLOT_KERNELS(base, LA, HA, EP, Compat) \
  CVN_XEL_SLOT_KERNELS_OF(ONE, base, LA, HA, EP, Compat)
// The status routines of a rare-case chain that serves the HA and the LA/EP
// kernels of a complex function over elements of T.
#define CVN_XEL_CHAIN_CALLOUTS(base, T)                               \
  extern "C" int32_t base##_HA_callout(const T in[2], T out[2]); \
  extern "C" int32_t base##_LA_EP_callout(const T in[2], T out[2]);
// A routine of a rare-case chain that serves the HA and the LA/EP kernels:
// one body under the HA name, the LA/EP name a second symbol for it.
#define CVN_XEL_CHAIN_ROUTINE(ret, base, routine, params, ...) \
  ret base##_HA_##routine params __VA_ARGS__                   \
  ret base##_LA_EP_##routine params __attribute__((alias(#base "_HA_" #routine)));

#define CVN_XEL_KERNELS_LAEP_HA(base, LAEP, HA, Compat) \
  CVN_XEL_KERNELS_LAEP_HA_OF(ONE, base, LAEP, HA, Compat)
#define CVN_XEL_KERNELS_LAHA_EP(base, LAHA, EP, Compat) \
  CVN_XEL_KERNELS_LAHA_EP_OF(ONE, base, LAHA, EP, Compat)
#if CVN_XEL_AVX2
#define CVN_XEL_SLOT_KERNELS_OF(family, base, LA, HA, EP, Compat) \
  CVN_XEL_KERNELS_##family(base, _LA, LA, LA, XEL_SLOT_LA)        \
  CVN_XEL_KERNELS_##family(base, _HA, HA, HA, XEL_SLOT_HA)        \
  CVN_XEL_KERNELS_##family(base, _EP, EP, EP, XEL_SLOT_EP)
#define CVN_XEL_KERNELS_LAEP_HA_OF(family, base, LAEP, HA, Compat) \
  CVN_XEL_KERNELS_##family(base, _HA, HA, HA, XEL_SLOT_HA)         \
  CVN_XEL_KERNELS_##family(base, _LA_EP, LAEP, LAEP, XEL_SLOT_LA)
#define CVN_XEL_KERNELS_LAHA_EP_OF(family, base, LAHA, EP, Compat) \
  CVN_XEL_KERNELS_##family(base, _LA_HA, LAHA, LAHA, XEL_SLOT_HA)  \
  CVN_XEL_KERNELS_##family(base, _EP, EP, EP, XEL_SLOT_EP)
// The same where the compatible build's unit-stride kernel has a policy of
// its own (CompatUnit) beside the strided kernel's (Compat).
#define CVN_XEL_SLOT_KERNELS2(base, LA, HA, EP, CompatUnit, Compat) \
  CVN_XEL_SLOT_KERNELS(base, LA, HA, EP, Compat)
#else
#define CVN_XEL_SLOT_KERNELS2(base, LA, HA, EP, CompatUnit, Compat) \
  CVN_XEL_KERNELS_ONE(base, _HA, CompatUnit, Compat, XEL_SLOT_HA)
#define CVN_XEL_SLOT_KERNELS_OF(family, base, LA, HA, EP, Compat) \
  CVN_XEL_KERNELS_##family(base, _HA, Compat, Compat, XEL_SLOT_HA)
#define CVN_XEL_KERNELS_LAEP_HA_OF(family, base, LAEP, HA, Compat) \
  CVN_XEL_KERNELS_##family(base, _HA, Compat, Compat, XEL_SLOT_HA)
#define CVN_XEL_KERNELS_LAHA_EP_OF(family, base, LAHA, EP, Compat) \
  CVN_XEL_KERNELS_##family(base, _LA_HA, Compat, Compat, XEL_SLOT_HA)
#endif

// One kernel in all three slots (K1):
//   CVN_XEL_KERNELS_K1_OF(TWO, cvn_xel_kernel_sFmax, Fmax, FmaxCompat)
// and the forms whose compatible unit-stride kernel has a policy of its own
// (CompatUnit, the strided kernel's being Compat), for every slot sharing.
#define CVN_XEL_KERNELS_K1_OF(family, base, K, Compat) \
  CVN_XEL_KERNELS_K1_OF2(family, base, K, Compat, Compat)
#if CVN_XEL_AVX2
#define CVN_XEL_KERNELS_K1_OF2(family, base, K, CompatUnit, Compat) \
  CVN_XEL_KERNELS_##family(base, , K, K, XEL_SLOT_HA)
#define CVN_XEL_SLOT_KERNELS_OF2(family, base, LA, HA, EP, CompatUnit, Compat) \
  CVN_XEL_SLOT_KERNELS_OF(family, base, LA, HA, EP, Compat)
#define CVN_XEL_KERNELS_LAEP_HA_OF2(family, base, LAEP, HA, CompatUnit, Compat) \
  CVN_XEL_KERNELS_LAEP_HA_OF(family, base, LAEP, HA, Compat)
#define CVN_XEL_KERNELS_LAHA_EP_OF2(family, base, LAHA, EP, CompatUnit, Compat) \
  CVN_XEL_KERNELS_LAHA_EP_OF(family, base, LAHA, EP, Compat)
#else
#define CVN_XEL_KERNELS_K1_OF2(family, base, K, CompatUnit, Compat) \
  CVN_XEL_KERNELS_##family(base, , CompatUnit, Compat, XEL_SLOT_HA)
#define CVN_XEL_SLOT_KERNELS_OF2(family, base, LA, HA, EP, CompatUnit, Compat) \
  CVN_XEL_KERNELS_##family(base, _HA, CompatUnit, Compat, XEL_SLOT_HA)
#define CVN_XEL_KERNELS_LAEP_HA_OF2(family, base, LAEP, HA, CompatUnit, Compat) \
  CVN_XEL_KERNELS_##family(base, _HA, CompatUnit, Compat, XEL_SLOT_HA)
#define CVN_XEL_KERNELS_LAHA_EP_OF2(family, base, LAHA, EP, CompatUnit, Compat) \
  CVN_XEL_KERNELS_##family(base, _LA_HA, CompatUnit, Compat, XEL_SLOT_HA)
#endif
