// The distribution frame: entry protocols, error callbacks, kernel tables,
// chunks, and the continuous uniform that every distribution draws on.
#include "rng/distributions/frame.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "cvn_core.h"
#include "frame/export.h"
#include "rng/service.h"

namespace cvn::rng::dist {

// ---------------------------------------------------------------------------
// Error mode

CallbackMode::CallbackMode(cvn_xel_error_callback callback)
    : mode_(cvn_xel_set_mode_fields(XEL_ERRMODE_CALLBACK)),
      callback_(cvn_xel_swap_error_callback(callback)) {}

CallbackMode::~CallbackMode() {
  cvn_xel_swap_error_callback(callback_);
  cvn_xel_restore_mode(mode_);
}

// ---------------------------------------------------------------------------
// Kernel tables

const cvn_xel_kernel *table_d(Fn f) {
  switch (f) {
    case Fn::Ln: return cvn_xel_kernel_dLn_ttab;
    case Fn::Exp: return cvn_xel_kernel_dExp_ttab;
    case Fn::Sqrt: return cvn_xel_kernel_dSqrt_ttab;
    case Fn::Inv: return cvn_xel_kernel_dInv_ttab;
    case Fn::Sin: return cvn_xel_kernel_dSin_ttab;
    case Fn::Cos: return cvn_xel_kernel_dCos_ttab;
    case Fn::Tan: return cvn_xel_kernel_dTan_ttab;
    case Fn::Erf: return cvn_xel_kernel_dErf_ttab;
    case Fn::ErfInv: return cvn_xel_kernel_dErfInv_ttab;
    case Fn::Log1p: return cvn_xel_kernel_dLog1p_ttab;
    case Fn::Expm1: return cvn_xel_kernel_dExpm1_ttab;
  }
  __builtin_unreachable();
}

const cvn_xel_kernel *table_s(Fn f) {
  switch (f) {
    case Fn::Ln: return cvn_xel_kernel_sLn_ttab;
    case Fn::Exp: return cvn_xel_kernel_sExp_ttab;
    case Fn::Sqrt: return cvn_xel_kernel_sSqrt_ttab;
    case Fn::Inv: return cvn_xel_kernel_sInv_ttab;
    case Fn::Sin: return cvn_xel_kernel_sSin_ttab;
    case Fn::Cos: return cvn_xel_kernel_sCos_ttab;
    case Fn::Tan: return cvn_xel_kernel_sTan_ttab;
    case Fn::Erf: return cvn_xel_kernel_sErf_ttab;
    case Fn::ErfInv: return cvn_xel_kernel_sErfInv_ttab;
    case Fn::Log1p: return cvn_xel_kernel_sLog1p_ttab;
    case Fn::Expm1: return cvn_xel_kernel_sExpm1_ttab;
  }
  __builtin_unreachable();
}

void vm_dpow(int slot, int n, const double *a, const double *b, double *r) {
  using Kernel = void (*)(int, const double *, const double *, double *);
  KeepDenormals keep;
  reinterpret_cast<Kernel>(cvn_xel_kernel_dPow_ttab[slot])(n, a, b, r);
}

// ---------------------------------------------------------------------------
// Chunks

void *chunk_of_size(QstStreamState *stream, uint32_t id, int32_t size) {
  const QstStreamChunk *c = find_chunk(stream, id);
  if (!c) return nullptr;
  if (c->size == size && c->data) return c->data;
  __qstDeleteChunksById(stream, id);
  return nullptr;
}

int attach_chunk(QstStreamState *stream, uint32_t id, int32_t size, void **block) {
  void *b = cvn_serv_allocate(size_t(size), 128);
  if (!b) return QST_RC_NO_MEMORY;
  std::memset(b, 0, size_t(size));
  const int status = __qstAddChunk(stream, id, nullptr, b, size);
  if (status < 0) {
    cvn_serv_deallocate(b);
    return status;
  }
  *block = b;
  return status;
}

}  // namespace cvn::rng::dist

// ---------------------------------------------------------------------------
// Error callbacks

namespace {

int32_t write_result(cvn_xel_error_context *c, double v) {
  c->first_res = v;
  c->second_res = v;
  return 0;
}

int32_t any_status(cvn_xel_error_context *c, double v) { return write_result(c, v); }

int32_t singularity_only(cvn_xel_error_context *c, double v) {
  if (c->status == XEL_ERRSTATUS_DIVBYZERO) write_result(c, v);
  return 0;
}

// A logarithm of 0 (status 2 at an argument of either zero) gets ln_min;
// erfinv at or beyond +-1 (status 2 elsewhere, or 1) gets +-erfinv_max by the
// argument's sign, a NaN counting as positive; other statuses keep the
// kernel's result.  The Ln kernels run in place, so the argument a report
// shows for ln 0 can already be the -Inf result: the reporting function's
// name tells the two kernels apart.
int32_t gaussian(cvn_xel_error_context *c, double ln_min, double erfinv_max) {
  const bool is_ln = std::strncmp(c->name + 2, "Ln", 3) == 0;  // "vdLn" or "vsLn"
  if (c->status == XEL_ERRSTATUS_DIVBYZERO && (is_ln || c->first_arg == 0))
    return write_result(c, ln_min);
  if (c->status == XEL_ERRSTATUS_DIVBYZERO || c->status == XEL_ERRSTATUS_DOMAIN)
    return write_result(c, c->first_arg < 0 ? -erfinv_max : erfinv_max);
  return 0;
}

using cvn::rng::dist::kErfInvMaxD;
using cvn::rng::dist::kErfInvMaxS;
using cvn::rng::dist::kLnMinD;
using cvn::rng::dist::kLnMinS;

}  // namespace

extern "C" {
int32_t _qstdRngExponentialErrorCallBack(cvn_xel_error_context *c) { return any_status(c, kLnMinD); }
int32_t _qstsRngExponentialErrorCallBack(cvn_xel_error_context *c) { return any_status(c, kLnMinS); }
int32_t _qstdRngGumbelErrorCallBack(cvn_xel_error_context *c) { return any_status(c, kLnMinD); }
int32_t _qstdRngLaplaceErrorCallBack(cvn_xel_error_context *c) { return any_status(c, kLnMinD); }
int32_t _qstsRngLaplaceErrorCallBack(cvn_xel_error_context *c) { return any_status(c, kLnMinS); }
int32_t _qstdRngRayleighErrorCallBack(cvn_xel_error_context *c) { return singularity_only(c, kLnMinD); }
int32_t _qstsRngRayleighErrorCallBack(cvn_xel_error_context *c) { return singularity_only(c, kLnMinS); }
int32_t _qstdRngWeibullErrorCallBack(cvn_xel_error_context *c) { return singularity_only(c, kLnMinD); }
int32_t _qstdRngBetaErrorCallBack(cvn_xel_error_context *c) { return singularity_only(c, kLnMinD); }
int32_t _qstsRngBetaErrorCallBack(cvn_xel_error_context *c) { return singularity_only(c, kLnMinS); }
int32_t _qstdRngChiSquareErrorCallBack(cvn_xel_error_context *c) { return singularity_only(c, kLnMinD); }
int32_t _qstiRngBinomialErrorCallBack(cvn_xel_error_context *c) { return singularity_only(c, kLnMinD); }
int32_t _qstdRngGaussianErrorCallBack(cvn_xel_error_context *c) { return gaussian(c, kLnMinD, kErfInvMaxD); }
int32_t _qstsRngGaussianErrorCallBack(cvn_xel_error_context *c) {
  return gaussian(c, kLnMinS, kErfInvMaxS);
}
}

// ---------------------------------------------------------------------------
// Continuous uniform

namespace {

template <class T>
int draw(QstStreamState *stream, int n, T *r, T a, T b) {
  int row, member;
  const QstBrngProperties *table = __qstGetBrngBaseOffset(stream->brng, &row, &member);
  if constexpr (sizeof(T) == 8)
    return table[row].dBRng(stream, n, r, a, b);
  else
    return table[row].sBRng(stream, n, r, a, b);
}

// Whether both ends are numbers of at most half the largest value in
// magnitude: then b - a and a + b are finite under every rounding, and the
// only arithmetic of the call is the generator's.  Tested on the bits,
// which raises no flag.
template <class T>
bool plain_ends(T a, T b) {
  using Bits = std::conditional_t<sizeof(T) == 8, uint64_t, uint32_t>;
  constexpr Bits magnitude = ~Bits(0) >> 1, half_max = std::bit_cast<Bits>(std::numeric_limits<T>::max() / 2);
  return (std::bit_cast<Bits>(a) & magnitude) <= half_max && (std::bit_cast<Bits>(b) & magnitude) <= half_max;
}

// On an interval whose ends are finite but whose b - a or a + b (both of
// which the generators' mappings form) is beyond the format, the values come
// from [a/2, b/2) doubled: halving and doubling are exact at such ends, so
// each value is the generator's a + (b - a) u, formed without overflow.  Each
// is then held between a and b, so that a value rounded past b/2 cannot
// double to an infinity.
template <class T>
bool beyond_format(T a, T b) {
  return !plain_ends(a, b) && std::isfinite(a) && std::isfinite(b) &&
         !(std::isfinite(b - a) && std::isfinite(a + b));
}

template <class T>
int uniform_entry(int method, QstStreamState *stream, int n, T *r, T a, T b) {
  if (const int refused = cvn::rng::dist::null_pointers(stream, n, r)) return refused;
  const bool halved = beyond_format(a, b);
  const int status = halved ? draw(stream, n, r, a / 2, b / 2) : draw(stream, n, r, a, b);
  if (status < 0) return status;
  if (halved && n > 0) {
    const T lo = a < b ? a : b, hi = a < b ? b : a;
    for (int i = 0; i < n; ++i) {
      const T x = 2 * r[i] < lo ? lo : 2 * r[i];
      r[i] = hi < x ? hi : x;
    }
  }
  if ((method & QST_METHOD_ACCURATE) && n > 0) {
    for (int i = 0; i < n; ++i) {
      T x = r[i] < a ? a : r[i];
      r[i] = b < x ? b : x;
    }
  }
  return status;
}

// The exports: a call on plain ends without the accurate method's clamp
// does no arithmetic of its own, and the generator's routine brings its
// environment; any other takes one for the whole call.
template <class T>
int uniform_export(int method, QstStreamState *stream, int n, T *r, T a, T b) {
  if (!(method & QST_METHOD_ACCURATE) && plain_ends(a, b)) return uniform_entry(method, stream, n, r, a, b);
  cvn::rng::OwnMxcsr env;
  return uniform_entry(method, stream, n, r, a, b);
}

}  // namespace

namespace cvn::rng::dist {
int uniform_within(int method, QstStreamState *stream, int n, float *r, float a, float b) {
  return uniform_entry(method, stream, n, r, a, b);
}
int uniform_within(int method, QstStreamState *stream, int n, double *r, double a, double b) {
  return uniform_entry(method, stream, n, r, a, b);
}
}  // namespace cvn::rng::dist

CVN_EXPORT int _qstsRngUniform(int method, QstStreamState *stream, int n, float *r, float a, float b) {
  return uniform_export(method, stream, n, r, a, b);
}
CVN_EXPORT int _qstdRngUniform(int method, QstStreamState *stream, int n, double *r, double a, double b) {
  return uniform_export(method, stream, n, r, a, b);
}
