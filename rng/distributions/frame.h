// What every distribution is built on: the floating-point environment and
// error-callback protocols of an entry, kernel calls through fixed slots with
// denormals kept, the replacement values of failing kernel elements, and the
// chunks of set-up data a distribution keeps on its stream.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "cvn_rng.h"
#include "cvn_xel.h"
#include "frame/state.h"
#include "rng/environment.h"
#include "vecmath/simd.h"

namespace cvn::rng::dist {

// ---------------------------------------------------------------------------
// Environment of an entry: every export of a distribution runs its whole work
// under OwnEnvironment (rng/environment.h), and those that need no more
// under OwnMxcsr; the internal draws below take none of their own.
using cvn::rng::OwnEnvironment;
using cvn::rng::OwnMxcsr;

// Error mode of an entry: callback only, with the entry's own callback; on
// exit the caller's callback and then its whole mode word come back.
class CallbackMode {
 public:
  explicit CallbackMode(cvn_xel_error_callback callback);
  ~CallbackMode();
  CallbackMode(const CallbackMode &) = delete;
  CallbackMode &operator=(const CallbackMode &) = delete;

 private:
  uint32_t mode_;
  cvn_xel_error_callback callback_;
};

// The error callbacks: each writes a stand-in for ln 0 or erfinv(+-1) into
// both results, or nothing, and lets the report go on.
extern "C" {
int32_t _qstdRngExponentialErrorCallBack(cvn_xel_error_context *c);
int32_t _qstsRngExponentialErrorCallBack(cvn_xel_error_context *c);
int32_t _qstdRngGumbelErrorCallBack(cvn_xel_error_context *c);
int32_t _qstdRngLaplaceErrorCallBack(cvn_xel_error_context *c);
int32_t _qstsRngLaplaceErrorCallBack(cvn_xel_error_context *c);
int32_t _qstdRngRayleighErrorCallBack(cvn_xel_error_context *c);
int32_t _qstsRngRayleighErrorCallBack(cvn_xel_error_context *c);
int32_t _qstdRngWeibullErrorCallBack(cvn_xel_error_context *c);
int32_t _qstdRngBetaErrorCallBack(cvn_xel_error_context *c);
int32_t _qstsRngBetaErrorCallBack(cvn_xel_error_context *c);
int32_t _qstdRngChiSquareErrorCallBack(cvn_xel_error_context *c);
int32_t _qstdRngGaussianErrorCallBack(cvn_xel_error_context *c);
int32_t _qstsRngGaussianErrorCallBack(cvn_xel_error_context *c);
int32_t _qstiRngBinomialErrorCallBack(cvn_xel_error_context *c);
}

// ln of the least positive subnormal, standing for ln 0, and erfinv of the
// largest value below 1, standing for erfinv(+-1).
inline constexpr double kLnMinD = -744.4400719213812;
inline constexpr float kLnMinS = -103.2789306640625f;
inline constexpr double kErfInvMaxD = 5.8635847487551676;
inline constexpr float kErfInvMaxS = 3.8325068950653076f;

template <class T>
constexpr T ln_min() {
  if constexpr (sizeof(T) == 8)
    return kLnMinD;
  else
    return kLnMinS;
}

// x y + z with one rounding.
template <class T>
inline T fma(T x, T y, T z) {
  if constexpr (sizeof(T) == 8)
    return __builtin_fma(x, y, z);
  else
    return __builtin_fmaf(x, y, z);
}

// A constant of either precision by its bit pattern.
template <class T>
inline T constant(uint64_t d, uint32_t s) {
  if constexpr (sizeof(T) == 8) {
    double x;
    std::memcpy(&x, &d, 8);
    return x;
  } else {
    float x;
    std::memcpy(&x, &s, 4);
    return x;
  }
}

// Constants of both precisions, by their double and float bit patterns.
struct Bits {
  uint64_t d;
  uint32_t s;
};

template <class T>
T value(Bits c) {
  return constant<T>(c.d, c.s);
}

// The largest argument whose exponential is finite and the least whose
// exponential is normal: ln of the largest value and of the least normal
// value, rounded toward zero.
inline constexpr Bits kExpFiniteMax = {0x40862E42FEFA39EFull, 0x42B17217u};
inline constexpr Bits kExpNormalMin = {0xC086232BDD7ABCD2ull, 0xC2AEAC4Fu};

inline constexpr Bits kTwoPi = {0x401921FB54442D18ull, 0x40C90FDBu};

// ---------------------------------------------------------------------------
// Kernel calls.  Each goes to one fixed slot of a function's unit-stride
// table, with the thread's denormal field set to keep denormals for the call
// and the whole mode word put back after it.
enum class Fn { Ln, Exp, Sqrt, Inv, Sin, Cos, Tan, Erf, ErfInv, Log1p, Expm1 };

const cvn_xel_kernel *table_d(Fn f);
const cvn_xel_kernel *table_s(Fn f);

template <class T>
const cvn_xel_kernel *table(Fn f) {
  if constexpr (sizeof(T) == 8)
    return table_d(f);
  else
    return table_s(f);
}

// The slot a precision's loops use: EP for double, LA for float.
template <class T>
constexpr int kLoopSlot = sizeof(T) == 8 ? XEL_SLOT_EP : XEL_SLOT_LA;

class KeepDenormals {
 public:
  KeepDenormals() : saved_(cvn_xel_set_mode_fields(XEL_DENORMAL_KEEP)) {}
  ~KeepDenormals() { cvn_xel_restore_mode(saved_); }
  KeepDenormals(const KeepDenormals &) = delete;
  KeepDenormals &operator=(const KeepDenormals &) = delete;

 private:
  uint32_t saved_;
};

// r[i] = f(a[i]), i < n (a and r may be one array).
template <class T>
void vm(Fn f, int slot, int n, const T *a, T *r) {
  using Kernel = void (*)(int, const T *, T *);
  KeepDenormals keep;
  reinterpret_cast<Kernel>(table<T>(f)[slot])(n, a, r);
}
template <class T>
void vm(Fn f, int n, const T *a, T *r) {
  vm<T>(f, kLoopSlot<T>, n, a, r);
}

// s[i] = sin a[i], c[i] = cos a[i].
template <class T>
void vm_sincos(int slot, int n, const T *a, T *s, T *c) {
  using Kernel = void (*)(int, const T *, T *, T *);
  KeepDenormals keep;
  const cvn_xel_kernel *t = sizeof(T) == 8 ? cvn_xel_kernel_dSinCos_ttab : cvn_xel_kernel_sSinCos_ttab;
  reinterpret_cast<Kernel>(t[slot])(n, a, s, c);
}

// r[i] = a[i]^b with the scalar b.
template <class T>
void vm_powx(int slot, int n, const T *a, T b, T *r) {
  using Kernel = void (*)(int, const T *, T, T *);
  KeepDenormals keep;
  const cvn_xel_kernel *t = sizeof(T) == 8 ? cvn_xel_kernel_dPowx_ttab : cvn_xel_kernel_sPowx_ttab;
  reinterpret_cast<Kernel>(t[slot])(n, a, b, r);
}

// r[i] = a[i]^b[i] in double.
void vm_dpow(int slot, int n, const double *a, const double *b, double *r);

// One element through a kernel: f(x).
template <class T>
T vm1(Fn f, int slot, T x) {
  vm<T>(f, slot, 1, &x, &x);
  return x;
}

// ---------------------------------------------------------------------------
// Element-wise steps over whole arrays: r[i] = op(r[i]) in the build's widest
// lanes, then one lane at a time; each lane operation is one IEEE operation,
// so every width gives the same bits.
template <class T, class Op>
void each_lane(int n, T *r, Op op) {
  using Wide = typename cvn::simd::lanes_of<T>::wide;
  using One = typename cvn::simd::lanes_of<T>::one;
  int i = 0;
  for (; i + Wide::lanes <= n; i += Wide::lanes) op(Wide::load(r + i)).store(r + i);
  for (; i < n; ++i) op(One::load(r + i)).store(r + i);
}

// r[i] = fma(m, r[i], a), clamped from below at a when asked (a > value
// gives a; a NaN value stays).
template <class T>
void affine(int n, T *r, T m, T a, bool clamp) {
#if CVN_XEL_AVX2
  each_lane(n, r, [&](auto x) {
    using L = decltype(x);
    const L v = fma(L(m), x, L(a));
    return clamp ? select(L(a) > v, L(a), v) : v;
  });
#else
  // The compatible build's lanes have no fused multiply-add.
  for (int i = 0; i < n; ++i) {
    const T v = fma(m, r[i], a);
    r[i] = clamp && a > v ? a : v;
  }
#endif
}

// ---------------------------------------------------------------------------
// The scale taken inside.  A law whose variate is a + beta x can have an x
// beyond the type's range though beta x is in it (a Weibull power or a
// lognormal exponential: x = e^710 with beta = 1e-10), or an x below the
// normal range that a beta above 1 would lift into it (a power, such as the
// u^1000 of a gamma or beta variate of shape 1e-3, which is 0 where beta x
// is 1e-100 with beta = 1e200).  Those lanes form beta x as
// sign(beta) e^(ln x + ln|beta|) in double, with the HA kernels.  Where the
// result is finite and not 0, ln|beta| and ln|beta x| are at most 745 in
// size and ln x at most 1490, so the roundings of the exponent's terms and
// of its sum cost under 2^-41 of the variate, no more than the rounding of
// the unscaled variate's own exponent (|ln x| 2^-53).  Every other lane
// keeps its plain value.
//
// A rejection method writes its variates before the scale is applied; when
// the scale lifts, one below the normal range is written as ln x, the
// exponent whose exponential its plain form takes (rounded to the type), a
// negative value, which no variate is; map_with_logs takes such lanes
// inside.

struct Scale {
  double beta;
  double ln_abs;  // ln|beta|
  bool inside;    // a finite beta: the lanes above may take it inside
  bool lifts;     // |beta| > 1: an x below the normal range may scale into it
};

// What a beta's scale is without ln|beta|: whether lanes may take it inside
// at all (a finite beta), and whether it lifts (finite, |beta| > 1).
template <class T>
bool scale_is_finite(T beta) {
  const double magnitude = std::fabs(double(beta));
  return magnitude <= std::numeric_limits<double>::max();
}
template <class T>
bool scale_lifts(T beta) {
  return scale_is_finite(beta) && std::fabs(double(beta)) > 1;
}

// Whether a law whose plain variates are a + beta x can have an x that
// takes the scale inside, from bounds [lo, hi] on ln x over every variate a
// call can make: an x beyond the type's range (hi above ln of its largest
// value) or, under a beta that lifts, below its normal range (lo below ln of
// its least normal value).  A bound that is not a number decides nothing:
// the lanes are looked at.  A call of which no lane can take the scale maps
// every variate plainly and forms no ln|beta|.
template <class T>
bool scale_reaches(double lo, double hi, T beta) {
  if (!scale_is_finite(beta)) return false;
  return !(hi <= value<T>(kExpFiniteMax)) || (scale_lifts(beta) && !(lo >= value<T>(kExpNormalMin)));
}

// With lifting_only (a law whose x never leaves the range upward), a beta
// that does not lift takes no lane inside, and ln|beta| is not formed.
template <class T>
Scale scale_of(T beta, bool lifting_only = false) {
  const double b = beta, magnitude = b < 0 ? -b : b;
  const bool finite = scale_is_finite(beta), lifts = scale_lifts(beta);
  if (lifting_only && !lifts) return {b, 0.0, false, false};
  // ln 0 is not asked of the kernel (the entry's callback would stand in for
  // it); a beta of 0 makes every lane a.
  const double ln_abs = finite && magnitude > 0 ? vm1<double>(Fn::Ln, XEL_SLOT_HA, magnitude) : 0.0;
  return {b, ln_abs, finite, lifts};
}

inline constexpr int kScaleBlock = 1024;

// r[at[k]] = a + beta x for the m <= kScaleBlock lanes whose ln|beta x| is
// in w[k] (w is overwritten); the accurate method's clamp, at a and then at
// top, as in affine (top infinite) and in the beta law's mapping.  A beta x
// beyond the double range with an a of the other sign can still give a
// finite variate (as the fused plain form does): such a lane forms
// 2 (a/2 + beta x/2), whose halving and doubling are exact.  With an a of
// beta's sign (or 0) the exponential itself overflows, and reports it.
template <class T>
void scaled_lanes(int m, const int *at, double *w, const Scale &s, T a, bool clamp, T *r,
                  T top = std::numeric_limits<T>::infinity()) {
  if (m == 0) return;
  const double ln2 = constant<double>(0x3FE62E42FEFA39EFull, 0);
  const bool opposed = (a < 0 && s.beta > 0) || (a > 0 && s.beta < 0);
  bool halved[kScaleBlock];
  for (int k = 0; k < m; ++k) {
    halved[k] = opposed && w[k] > value<double>(kExpFiniteMax);
    if (halved[k]) w[k] -= ln2;
  }
  if (s.beta != 0) vm<double>(Fn::Exp, XEL_SLOT_HA, m, w, w);
  for (int k = 0; k < m; ++k) {
    const double v = s.beta == 0 ? 0.0 : std::copysign(w[k], s.beta);
    T y = halved[k] ? T(2 * (double(a) / 2 + v)) : T(v + double(a));
    if (clamp) {
      if (a > y) y = a;
      if (top < y) y = top;
    }
    r[at[k]] = y;
  }
}

// a + beta x over r[0 .. n), where a lane that is_log(r[i]) picks holds
// ln x: block by block those lanes are set aside (0 in their place),
// plain(m, block) maps the block's lanes in the plain form, and the lanes set
// aside take the scale inside (clamped as in scaled_lanes).  With `picks`
// false no lane holds ln x, and plain maps the whole array.
template <class T, class IsLog, class Plain>
void map_with_logs(int n, T *r, const Scale &s, bool picks, T a, bool clamp, T top, IsLog is_log, Plain plain) {
  if (!picks) {
    if (n > 0) plain(n, r);
    return;
  }
  alignas(32) double w[kScaleBlock];
  int at[kScaleBlock];
  for (int done = 0; done < n; done += kScaleBlock) {
    const int m = n - done < kScaleBlock ? n - done : kScaleBlock;
    T *x = r + done;
    int k = 0;
    for (int i = 0; i < m; ++i)
      if (is_log(x[i])) {
        at[k] = i;
        w[k++] = double(x[i]) + s.ln_abs;
        x[i] = 0;
      }
    plain(m, x);
    scaled_lanes(k, at, w, s, a, clamp, x, top);
  }
}

// Whether a rejection method writes its variate x as ln x (hold: the
// entry's scale lifts).
template <class T>
bool held_as_log(bool hold, T x) {
  return hold && x < std::numeric_limits<T>::min();
}

// A method that fails leaves its variates unmapped: those of r[0 .. n) it
// holds as ln x become x again, e^(ln x) through the loops' exponential (the
// plain form's bits where that is the method's own exponential, as in the
// gamma power piece).  The status passes through.
template <class T>
int unmapped_on_failure(int status, int n, T *r) {
  if (status < 0)
    for (int i = 0; i < n; ++i)
      if (r[i] < 0) r[i] = vm1<T>(Fn::Exp, kLoopSlot<T>, r[i]);
  return status;
}

// ---------------------------------------------------------------------------
// The pointers of an entry: every distribution needs a stream, and a result
// array whenever it has values to write (n > 0).  QST_RC_NULL_POINTER when
// one is missing, else 0; each export asks first, so that a refused call
// draws and writes nothing.
inline int null_pointers(const QstStreamState *stream, int n, const void *r) {
  return !stream || (n > 0 && !r) ? QST_RC_NULL_POINTER : 0;
}

// ---------------------------------------------------------------------------
// The continuous uniform of either precision without an environment of its
// own: for the draws of an entry that has set one.
int uniform_within(int method, QstStreamState *stream, int n, float *r, float a, float b);
int uniform_within(int method, QstStreamState *stream, int n, double *r, double a, double b);

// Uniform numbers of a precision on [a, b) straight from the generator.
template <class T>
int uniform(QstStreamState *stream, int n, T *r, T a, T b) {
  return uniform_within(0, stream, n, r, a, b);
}

// Uniform numbers of a precision on [0, 1) in blocks of at most B: each(w, m,
// done) gets a block of m values (to use in place), done being the count
// handled before it.
// The status of the last draw, or the first negative one at once.
template <class T, int B, class Each>
int in_blocks(QstStreamState *stream, int n, Each each) {
  alignas(32) T w[B];
  int status = 0;
  for (int done = 0; done < n;) {
    const int m = n - done < B ? n - done : B;
    status = uniform<T>(stream, m, w, T(0), T(1));
    if (status < 0) return status;
    each(w, m, done);
    done += m;
  }
  return status;
}

// Inversion of a cumulative table F[0 .. K - 1] searched from the mode M:
// below F[M] the smallest k <= M with F[k] >= u (0 below F[0]), otherwise the
// smallest k in M + 1 .. K - 1 with F[k] > u, and K when there is none.
inline int search_from_mode(const double *F, int M, int K, double u) {
  int x;
  if (u < F[0]) {
    x = 0;
  } else if (u < F[M]) {
    x = M;
    while (x > 0 && F[x - 1] >= u) --x;
  } else {
    x = M + 1;
    while (x < K && !(F[x] > u)) ++x;
  }
  return x;
}

// ---------------------------------------------------------------------------
// Rejection runs.  Each rejection loop counts the candidates it has refused
// since it last accepted one.  On independent uniforms a run of kRejectionRun
// needs an acceptance rate below about 1/1000 (and then the rate is that low
// on every stream); its usual cause is a stream that cycles through values no
// candidate survives, as an MCG stream leapfrogged to a multiplier of small
// order does.  The loop then
// hands the variates it still owes to its distribution's exact inversion
// (exact.h), which ends on any uniforms.  Either way the variates follow the
// distribution: the run decides only which exact method serves the rest.
inline constexpr int kRejectionRun = 1 << 14;

class RejectionRun {
 public:
  // Records `tried` candidates of which `accepted` were kept; true once the
  // refusals in a row reach the limit.
  bool starved(int tried, int accepted) {
    run_ = accepted ? 0 : run_ + tried;
    return run_ >= kRejectionRun;
  }

 private:
  int run_ = 0;
};

// The regions of the triangle-parallelogram-exponential methods: pair i of
// (u, v) = (w[2i], w[2i + 1]) lies in region 1 + j for the first bound[j] at
// least u x scale (region K + 1 above them all); ln v of the pairs of regions
// `first_tail` on (the tails) by one logarithm call in `ln_slot`, pair i's at
// tail[slot[i]].
template <class T, int K>
void tail_regions(int m, const T *w, T scale, const T (&bound)[K], int first_tail, int ln_slot, int *region,
                  int *slot, T *tail) {
  int tails = 0;
  for (int i = 0; i < m; ++i) {
    const T u = w[2 * i] * scale;
    int j = 0;
    while (j < K && !(u <= bound[j])) ++j;
    region[i] = j + 1;
    if (region[i] >= first_tail) {
      slot[i] = tails;
      tail[tails++] = w[2 * i + 1];
    }
  }
  vm<T>(Fn::Ln, ln_slot, tails, tail, tail);
}

// ---------------------------------------------------------------------------
// Chunks.  A set-up block is used only when its chunk has the size this
// build writes: a block from a saved image of another size (another build,
// another layout, a damaged image) is dropped and made anew.

// The block of chunk id when its size is `size`; null otherwise (every chunk
// of that id of another size is deleted first).
void *chunk_of_size(QstStreamState *stream, uint32_t id, int32_t size);

// A new block of `size` bytes, `init` applied to it, attached as chunk id.
// 0, QST_RC_NO_MEMORY, or the failing status of the attachment (the block is
// then released).
int attach_chunk(QstStreamState *stream, uint32_t id, int32_t size, void **block);

template <class T>
T load(const void *block, size_t offset) {
  T v;
  std::memcpy(&v, static_cast<const char *>(block) + offset, sizeof v);
  return v;
}
template <class T>
void store(void *block, size_t offset, T v) {
  std::memcpy(static_cast<char *>(block) + offset, &v, sizeof v);
}

// Float and double bit patterns.
inline uint64_t bits(double x) {
  uint64_t u;
  std::memcpy(&u, &x, 8);
  return u;
}
inline uint32_t bits(float x) {
  uint32_t u;
  std::memcpy(&u, &x, 4);
  return u;
}

// A 32-bit count that saturates instead of wrapping: x truncated toward zero,
// at most 2^31 - 1 (and at least -2^31).
inline int32_t saturate_trunc(double x) {
  if (!(x < 2147483648.0)) return x != x ? INT32_MIN : INT32_MAX;
  if (x < -2147483648.0) return INT32_MIN;
  return (int32_t)x;
}

}  // namespace cvn::rng::dist
