// The kernel frame of the real one-argument vector-math kernels.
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
//   env               environment handling (Env below)
//   noerr_shortcut    under XEL_ERRMODE_NOERR a flagged lane above
//                     noerr_overflow gets +Inf and one below noerr_underflow
//                     gets +0, without the callout (ordered comparisons: a
//                     NaN lane still goes to it)
//   silent_flags      SIMD exception flags (MXCSR bits 0-5) that the kernel
//                     never raises: those its arithmetic raises are cleared
//                     before return, unless the caller had them already
//   flags_lanes       false for a function that never flags a lane: its
//                     results are stored as they are computed
//
// A policy may also define compute_strided_tail(), of the same form as
// compute(): the strided kernel's one-element tail then computes with it
// (for a tail whose last step is rounded differently from the vector path).
//
// A unit-stride kernel and its strided twin may also be described by two
// policies (CVN_XEL_KERNELS2 below), for instance when only one of them
// reads the thread's mode.
#pragma once

#include <cstdint>

#include "cvn_xel.h"
#include "frame/report.h"
#include "frame/state.h"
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
  // As caller_rounding, and the x87 unit at 53-bit precision, round to
  // nearest, all exceptions masked.
  caller_rounding_x87_53,
};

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
inline void write_x87_control(uint16_t v) { __asm__ volatile("fldcw %0" : : "m"(v) : "memory"); }
inline void clear_x87_flags() { __asm__ volatile("fnclex" : : : "memory"); }

template <Env E>
inline FpState enter_fp() {
  FpState s;
  s.x87_control = read_x87_control();
  if constexpr (E == Env::caller_rounding_x87_53) {
    if ((s.x87_control & 0xF3F) != 0x23F) {
      clear_x87_flags();
      write_x87_control((s.x87_control & 0xF0C0) | 0x23F);
      s.x87_changed = true;
    }
  } else if ((s.x87_control & kX87MaskAll) != kX87MaskAll) {
    clear_x87_flags();
    write_x87_control(s.x87_control | kX87MaskAll);
    s.x87_changed = true;
  }
  s.mxcsr = read_mxcsr();
  if constexpr (E == Env::thread_mode) {
    s.mode = cvn_xel_mode();
    const uint32_t target =
        (s.mode & XEL_MODE_DENORMAL_BITS) == XEL_DENORMAL_FLUSH ? kMxcsrFlushing : kMxcsrStandard;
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
};

// ---------------------------------------------------------------------------
// Where a result goes and how its failure is reported
// ---------------------------------------------------------------------------

inline void report_unit(int32_t st, int32_t j, const float *a, float *r, const char *name) {
  cvn_xel_kernel_sReportError(st, j, a, a, r, r, name);
}
inline void report_unit(int32_t st, int32_t j, const double *a, double *r, const char *name) {
  cvn_xel_kernel_dReportError(st, j, a, a, r, r, name);
}
inline void report_strided(int32_t st, int32_t j, const float *a, int32_t inca, float *r,
                           int32_t incr, const char *name) {
  cvn_xel_kernel_sReportErrorI(st, j, a, inca, a, inca, r, incr, r, incr, name);
}
inline void report_strided(int32_t st, int32_t j, const double *a, int32_t inca, double *r,
                           int32_t incr, const char *name) {
  cvn_xel_kernel_dReportErrorI(st, j, a, inca, a, inca, r, incr, r, incr, name);
}

template <typename T>
struct UnitSite {
  const T *a;
  T *r;
  T *at(int64_t j) const { return r + j; }
  void report(int32_t st, int32_t j, const char *name) const { report_unit(st, j, a, r, name); }
};

template <typename T>
struct StridedSite {
  const T *a;
  int32_t inca;
  T *r;
  int32_t incr;
  T *at(int64_t j) const { return r + j * incr; }
  void report(int32_t st, int32_t j, const char *name) const {
    report_strided(st, j, a, inca, r, incr, name);
  }
};

// ---------------------------------------------------------------------------
// Passes
// ---------------------------------------------------------------------------

// The flagged lanes of one pass, in increasing element order.  xs and ys are
// the pass's arguments and results; `first` is the element number of lane 0.
template <typename F, typename Site>
[[gnu::noinline]] void rare_lanes(const F &f, uint64_t lanes, const typename F::T *xs,
                                  typename F::T *ys, int64_t first, const Site &site, bool noerr) {
  for (; lanes != 0; lanes &= lanes - 1) {
    const int b = __builtin_ctzll(lanes);
    if constexpr (F::noerr_shortcut) {
      if (noerr && xs[b] > F::noerr_overflow) {
        ys[b] = __builtin_inf();
        continue;
      }
      if (noerr && xs[b] < F::noerr_underflow) {
        ys[b] = 0;
        continue;
      }
    }
    const int32_t status = f.callout(&xs[b], &ys[b]);
    if (status != 0) {
      typename F::T *element = site.at(first + b);
      *element = ys[b];
      site.report(status, (int32_t)(first + b), F::name);
      ys[b] = *element;
    }
  }
}

// The results of one vector of a pass; the strided kernel's one-element tail
// computes with the policy's compute_strided_tail() where it has one.
template <bool strided_tail, typename F, typename V>
[[gnu::always_inline]] inline V compute_lanes(const F &f, V x, typename V::M &rare) {
  if constexpr (strided_tail && requires { f.compute_strided_tail(x, rare); })
    return f.compute_strided_tail(x, rare);
  else
    return f.compute(x, rare);
}

// One pass of K vectors: load(k) gives vector k, store(k, y) puts its
// results; both are small function objects taken by value.  Only the lanes
// in `live` may go to the callout.  The common path keeps only the results
// and the OR of the flag masks; a pass with a flagged lane is done again out
// of line (nothing of it is stored yet): arguments, results and flag word,
// the rare lanes, and the store.  A function that flags no lane stores each
// vector as it is computed.
template <typename F, typename V, int K, bool strided_tail = false, typename Site, typename Load,
          typename Store>
inline void run_pass(const F &f, int64_t first, uint64_t live, const Site &site, bool noerr,
                     Load load, Store store) {
  using T = typename F::T;
  constexpr int L = V::lanes;
  static_assert(K * L <= 64, "the flag word holds 64 lanes");
  if constexpr (!F::flags_lanes) {
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) {
      typename V::M rare;
      store(k, compute_lanes<strided_tail>(f, load(k), rare));
    }
    return;
  }
  V y[K];
  typename V::M any;
#pragma GCC unroll 8
  for (int k = 0; k < K; ++k) {
    typename V::M rare;
    y[k] = compute_lanes<strided_tail>(f, load(k), rare);
    any = k == 0 ? rare : any | rare;
  }
  if (__builtin_expect((movemask(any) & live) == 0, 1)) {
#pragma GCC unroll 8
    for (int k = 0; k < K; ++k) store(k, y[k]);
    return;
  }
  [&f, &site, first, live, noerr, load, store]() __attribute__((noinline, cold)) {
    alignas(64) T xs[K * L], ys[K * L];
    uint64_t lanes = 0;
    for (int k = 0; k < K; ++k) {
      const V x = load(k);
      typename V::M rare;
      compute_lanes<strided_tail>(f, x, rare).store(ys + k * L);
      x.store(xs + k * L);
      lanes |= uint64_t(movemask(rare)) << (k * L);
    }
    rare_lanes(f, lanes & live, xs, ys, first, site, noerr);
    for (int k = 0; k < K; ++k) store(k, V::load(ys + k * L));
  }();
}

// The loops are flattened: the function's arithmetic is inlined into every
// pass, whatever the compiler's size limits (the rare-lane path stays out of
// line).
template <typename F>
[[gnu::flatten]] void unit_loop(const F &f, int n, const typename F::T *a, typename F::T *r, bool noerr) {
  using V = typename F::V;
  constexpr int L = V::lanes, W = F::unit_block;
  static_assert(W % L == 0 && (W & (W - 1)) == 0, "a pass is a power-of-two number of vectors");
  const UnitSite<typename F::T> site{a, r};
  const int64_t blocks_end = n & ~(W - 1);  // negative for a negative count
  int64_t i = 0;
  for (; i < blocks_end; i += W)
    run_pass<F, V, W / L>(
        f, i, ~uint64_t(0), site, noerr, [p = a + i](int k) { return V::load(p + k * L); },
        [q = r + i](int k, V y) { y.store(q + k * L); });
  for (; i < n; i += L) {
    const int k = (int)(n - i) < L ? (int)(n - i) : L;
    run_pass<F, V, 1>(
        f, i, (uint64_t(1) << k) - 1, site, noerr,
        [p = a + i, k](int) { return simd::load_first<V>(p, k, F::fill); },
        [q = r + i, k](int, V y) { simd::store_first<V>(q, y, k); });
  }
}

template <typename F>
[[gnu::flatten]] void strided_loop(const F &f, int n, const typename F::T *a, int inca, typename F::T *r,
                  int incr, bool noerr) {
  using T = typename F::T;
  using V = typename F::StridedV;
  using One = typename simd::lanes_of<T>::one;
  constexpr int L = V::lanes, W = F::strided_block;
  constexpr bool by_element = F::strided_by_element;
  // A pass of W < L elements fills the first W lanes of one vector.
  constexpr int used = W < L ? W : L;
  static_assert((W & (W - 1)) == 0 && (W % L == 0 || by_element),
                "a pass is a power-of-two number of vectors, or part of one read by element");
  const StridedSite<T> site{a, inca, r, incr};
  const simd::StridedLoad<V> gathered(inca);
  const int64_t blocks_end = n & ~(W - 1);
  int64_t i = 0;
  for (; i < blocks_end; i += W) {
    const T *p = a + i * inca;
    T *q = r + i * incr;
    run_pass<F, V, (W + L - 1) / L>(
        f, i, W < L ? (uint64_t(1) << W) - 1 : ~uint64_t(0), site, noerr,
        [p, inca, gathered, a](int k) {
          const T *pk = p + (int64_t)k * L * inca;
          if (by_element) return simd::load_spaced<V>(pk, inca, used, F::fill);
          if (inca == 1) return V::load(pk);
          if (inca == 0) return V(*a);
          return gathered(pk);
        },
        [q, incr](int k, V y) {
          T *qk = q + (int64_t)k * L * incr;
          if (!by_element && incr == 1) return y.store(qk);
          alignas(32) T out[L];
          y.store(out);
          for (int l = 0; l < used; ++l) qk[l * (int64_t)incr] = out[l];
        });
  }
  for (; i < n; ++i)
    run_pass<F, One, 1, true>(
        f, i, 1, site, noerr, [p = a + i * inca](int) { return One::load(p); },
        [q = r + i * incr](int, One y) { y.store(q); });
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

template <typename F>
void unit(int n, const typename F::T *a, typename F::T *r, const F &f = F{}) {
  const FpState s = enter_fp<F::env>();
  unit_loop(f, n, a, r, (s.mode & XEL_MODE_ERRMODE_BITS) == XEL_ERRMODE_NOERR);
  drop_silent_flags<F>(s);
  leave_fp(s);
}

// `unit_table` is the function's unit-stride kernel table; a call with both
// increments 1 goes, before anything else, to its kernel in slot `slot`.
template <typename F>
void strided(int n, const typename F::T *a, int inca, typename F::T *r, int incr,
             const cvn_xel_kernel *unit_table, int slot, const F &f = F{}) {
  using T = typename F::T;
  if (inca == 1 && incr == 1) {
    reinterpret_cast<void (*)(int, const T *, T *)>(unit_table[slot])(n, a, r);
    return;
  }
  const FpState s = enter_fp<F::env>();
  strided_loop(f, n, a, inca, r, incr, (s.mode & XEL_MODE_ERRMODE_BITS) == XEL_ERRMODE_NOERR);
  drop_silent_flags<F>(s);
  leave_fp(s);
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
#define CVN_XEL_KERNELS2(base, suffix, UnitPolicy, StridedPolicy, slot)                     \
  extern "C" void base##suffix(int n, const UnitPolicy::T *a, UnitPolicy::T *r) {          \
    cvn::xel::unit<UnitPolicy>(n, a, r);                                                   \
  }                                                                                        \
  extern "C" void base##I##suffix(int n, const StridedPolicy::T *a, int inca,              \
                                  StridedPolicy::T *r, int incr) {                         \
    cvn::xel::strided<StridedPolicy>(n, a, inca, r, incr, base##_ttab, slot);              \
  }

// The kernels of a function by the sharing of its slots (frame/xel_slots.h):
// one policy per kernel of the AVX2 build, and the one policy of the
// compatible build, whose kernel stands in all three slots under the AVX2
// build's HA name.  Only the build's own policies need to exist.
//   CVN_XEL_SLOT_KERNELS(cvn_xel_kernel_sLn, LnLA, LnHA, LnEP, LnCompat)
#if CVN_XEL_AVX2
#define CVN_XEL_SLOT_KERNELS(base, LA, HA, EP, Compat) \
  CVN_XEL_KERNELS(base, _LA, LA, XEL_SLOT_LA)          \
  CVN_XEL_KERNELS(base, _HA, HA, XEL_SLOT_HA)          \
  CVN_XEL_KERNELS(base, _EP, EP, XEL_SLOT_EP)
#define CVN_XEL_KERNELS_LAEP_HA(base, LAEP, HA, Compat) \
  CVN_XEL_KERNELS(base, _HA, HA, XEL_SLOT_HA)           \
  CVN_XEL_KERNELS(base, _LA_EP, LAEP, XEL_SLOT_LA)
#define CVN_XEL_KERNELS_LAHA_EP(base, LAHA, EP, Compat) \
  CVN_XEL_KERNELS(base, _LA_HA, LAHA, XEL_SLOT_HA)      \
  CVN_XEL_KERNELS(base, _EP, EP, XEL_SLOT_EP)
// The same where the compatible build's unit-stride kernel has a policy of
// its own (CompatUnit) beside the strided kernel's (Compat).
#define CVN_XEL_SLOT_KERNELS2(base, LA, HA, EP, CompatUnit, Compat) \
  CVN_XEL_SLOT_KERNELS(base, LA, HA, EP, Compat)
#else
#define CVN_XEL_SLOT_KERNELS(base, LA, HA, EP, Compat) \
  CVN_XEL_KERNELS(base, _HA, Compat, XEL_SLOT_HA)
#define CVN_XEL_SLOT_KERNELS2(base, LA, HA, EP, CompatUnit, Compat) \
  CVN_XEL_KERNELS2(base, _HA, CompatUnit, Compat, XEL_SLOT_HA)
#define CVN_XEL_KERNELS_LAEP_HA(base, LAEP, HA, Compat) \
  CVN_XEL_KERNELS(base, _HA, Compat, XEL_SLOT_HA)
#define CVN_XEL_KERNELS_LAHA_EP(base, LAHA, EP, Compat) \
  CVN_XEL_KERNELS(base, _LA_HA, Compat, XEL_SLOT_HA)
#endif
