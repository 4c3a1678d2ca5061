// Partial covariance and correlation of the variables of interest given the
// conditioning variables: P = C11 - C12 C22^-1 C21, with the partial
// correlation P(i,j) / sqrt(P(i,i) P(j,j)) off the diagonal and P(i,i) on it.
#include <cmath>
#include <limits>

#include "frame/export.h"
#include "stats/order/common.h"

namespace cvn::stats {
namespace {

// A symmetric matrix in one of the three layouts: full (one triangle read,
// (i, j) with i <= j at i p + j), packed upper rows or packed lower rows.
struct Packing {
  bool full, upper;
  static Packing of(uint32_t code) {
    return {!(code & 2) && !(code & 1), (code & 2) != 0};
  }
  // Calls f(i, j, offset) for every stored element, in storage order.
  template <class F>
  void walk(int64_t p, F f) const {
    int64_t at = 0;
    for (int64_t i = 0; i < p; ++i) {
      if (full) {
        for (int64_t j = i; j < p; ++j) f(i, j, i * p + j);
      } else if (upper) {
        for (int64_t j = i; j < p; ++j) f(i, j, at++);
      } else {
        for (int64_t j = 0; j <= i; ++j) f(i, j, at++);
      }
    }
  }
};

template <class T>
T sqrt_of(T x) {
  return (T)__qstdSqrt((double)x);
}

// Gathers C22 and C11 (both triangles) and C21 (conditioning c, interest i
// at c + i nc) from one pass over the input.
template <class T>
void partial_split(const void *index, int64_t p, int64_t nc, int64_t ni, const T *input, T *c22,
                   T *square, T *c21, Packing packing, int32_t iw, const int64_t *position) {
  packing.walk(p, [&](int64_t i, int64_t j, int64_t at) {
    const int64_t mi = read_int(iw, static_cast<const char *>(index) + (iw ? 8 : 4) * i);
    const int64_t mj = read_int(iw, static_cast<const char *>(index) + (iw ? 8 : 4) * j);
    const T v = input[at];
    const int64_t a = position[i], b = position[j];
    if (mi == 1 && mj == 1) {
      square[a + b * ni] = v;
      square[b + a * ni] = v;
    } else if (mi == -1 && mj == -1) {
      c22[a + b * nc] = v;
      c22[b + a * nc] = v;
    } else if (mi == 1 && mj == -1) {
      c21[b + a * nc] = v;
    } else if (mi == -1 && mj == 1) {
      c21[a + b * nc] = v;
    }
  });
}

template <class T>
struct Lapack;
template <>
struct Lapack<double> {
  static constexpr auto potrf = cvn_lapack64_dpotrf;
  static constexpr auto potri = cvn_lapack64_dpotri;
  static constexpr auto gemm = cvn_blas64_dgemm;
};
template <>
struct Lapack<float> {
  static constexpr auto potrf = cvn_lapack64_spotrf;
  static constexpr auto potri = cvn_lapack64_spotri;
  static constexpr auto gemm = cvn_blas64_sgemm;
};

// Writes the ni x ni result of S (upper triangle, column-major) in a layout;
// correlation: off-diagonal elements normalised by the partial variances.
template <class T>
void write_out(const T *S, int64_t ni, T *out, uint32_t code, bool correlation) {
  auto value = [&](int64_t i, int64_t j) {
    const T v = S[std::min(i, j) + std::max(i, j) * ni];
    if (!correlation || i == j) return v;
    const T prod = S[i + i * ni] * S[j + j * ni];
    return (T)((double)v / __qstdSqrt((double)prod));
  };
  const Packing k = Packing::of(code);
  if (k.full) {
    for (int64_t i = 0; i < ni; ++i)
      for (int64_t j = i; j < ni; ++j) {
        const T v = value(i, j);  // reads (i, j) before either copy is written
        out[i + j * ni] = v;
        out[j + i * ni] = v;
      }
    return;
  }
  int64_t at = 0;
  for (int64_t i = 0; i < ni; ++i) {
    if (k.upper)
      for (int64_t j = i; j < ni; ++j) out[at++] = value(i, j);
    else
      for (int64_t j = 0; j <= i; ++j) out[at++] = value(i, j);
  }
}

template <class T>
int32_t partial_covariance(QstSSTask *task, uint64_t estimates, int64_t method) {
  if (!task) return QST_SS_ERR_NULL_TASK;
  const int32_t iw = task->intWidth;
  const T *input;
  uint32_t inputCode;
  const bool fromCorrelation = !task->covariance;
  if (task->covariance) {
    if (!task->covarianceLayout) return QST_SS_ERR_NULL_LAYOUT;
    input = static_cast<const T *>(task->covariance);
    inputCode = read_code(iw, task->covarianceLayout);
  } else if (task->correlation) {
    if (!task->correlationLayout) return QST_SS_ERR_NULL_LAYOUT;
    input = static_cast<const T *>(task->correlation);
    inputCode = read_code(iw, task->correlationLayout);
  } else {
    return QST_SS_ERR_NULL_COVARIANCE;
  }
  if (!task->partialIndex) return QST_SS_ERR_NULL_PARTIAL_INDEX;
  const bool wantCov = (estimates & QST_SS_EST_PARTIAL_COVARIANCE) != 0;
  const bool wantCor = (estimates & QST_SS_EST_PARTIAL_CORRELATION) != 0;
  if (wantCov) {
    if (!task->partialCovariance) return QST_SS_ERR_NULL_PARTIAL_COVARIANCE;
    if (!task->partialCovarianceLayout) return QST_SS_ERR_NULL_LAYOUT;
  }
  if (wantCor) {
    if (!task->partialCorrelation) return QST_SS_ERR_NULL_PARTIAL_CORRELATION;
    if (!task->partialCorrelationLayout) return QST_SS_ERR_NULL_LAYOUT;
  }
  if (!(method & QST_SS_ALG_DIRECT)) return QST_SS_ERR_UNSUPPORTED;
  if (!task->dimension) return QST_SS_ERR_DIMENSION;
  const int64_t p = read_int(iw, task->dimension);
  if (p < 1) return QST_SS_ERR_PARTIAL_INDEX;
  int64_t ni = 0, nc = 0;
  for (int64_t v = 0; v < p; ++v) {
    const int64_t mark = read_int(iw, static_cast<const char *>(task->partialIndex) + (iw ? 8 : 4) * v);
    ni += mark == 1;
    nc += mark == -1;
  }
  if (ni == 0 || nc == 0) return QST_SS_ERR_PARTIAL_INDEX;
  // Nothing requested: nothing to compute or write.
  if (!wantCov && !wantCor) return 0;

  const uint32_t covCode = wantCov ? read_code(iw, task->partialCovarianceLayout) : 0;
  const uint32_t corCode = wantCor ? read_code(iw, task->partialCorrelationLayout) : 0;
  T *square = nullptr;
  if (wantCov && Packing::of(covCode).full)
    square = static_cast<T *>(task->partialCovariance);
  else if (!wantCov && Packing::of(corCode).full)
    square = static_cast<T *>(task->partialCorrelation);
  // Work: T (ni x nc), C22 (nc x nc), C21 (nc x ni), the square when it is
  // not an output, and the positions of the variables within their blocks.
  const int64_t a = checked_bytes(nc, nc), b = checked_bytes(2, nc, ni), s = square ? 0 : checked_bytes(ni, ni);
  if (a < 0 || b < 0 || s < 0 || a > INT64_MAX / 4 - b - s || p > INT64_MAX / 8) return QST_SS_ERR_NO_MEMORY;
  const int64_t elements = a + b + s;
  const int64_t bytes = checked_bytes(elements, sizeof(T));
  if (bytes < 0 || bytes > INT64_MAX - 8 * p) return QST_SS_ERR_NO_MEMORY;
  void *work = cvn_serv_allocate((size_t)(bytes + 8 * p), 128);
  if (!work) return QST_SS_ERR_NO_MEMORY;
  int64_t *position = static_cast<int64_t *>(work);
  T *Tm = reinterpret_cast<T *>(position + p);
  T *c22 = Tm + ni * nc;
  T *c21 = c22 + nc * nc;
  if (!square) square = c21 + nc * ni;
  for (int64_t v = 0, ki = 0, kc = 0; v < p; ++v) {
    const int64_t mark = read_int(iw, static_cast<const char *>(task->partialIndex) + (iw ? 8 : 4) * v);
    position[v] = mark == 1 ? ki++ : mark == -1 ? kc++ : -1;
  }
  partial_split(task->partialIndex, p, nc, ni, input, c22, square, c21, Packing::of(inputCode), iw, position);

  if (fromCorrelation) {
    // Correlations to covariances: each off-diagonal element times the
    // standard deviations of its two variables; diagonals keep the variance.
    for (int64_t c = 0; c < nc; ++c) {
      const T sc = sqrt_of(c22[c + c * nc]);
      for (int64_t d = 0; d < nc; ++d)
        if (d != c) c22[d + c * nc] = c22[c + d * nc] = c22[c + d * nc] * sc;
      for (int64_t i = 0; i < ni; ++i) c21[c + i * nc] *= sc;
    }
    for (int64_t i = 0; i < ni; ++i) {
      const T si = sqrt_of(square[i + i * ni]);
      for (int64_t j = 0; j < ni; ++j)
        if (j != i) square[j + i * ni] = square[i + j * ni] = square[i + j * ni] * si;
      for (int64_t c = 0; c < nc; ++c) c21[c + i * nc] *= si;
    }
  }

  // The variances of the conditioning variables, kept in T's place (unused
  // until the products) for the test of the inverse below.
  for (int64_t c = 0; c < nc; ++c) Tm[c] = c22[c + c * nc];
  int64_t info = 0;
  Lapack<T>::potrf("U", &nc, c22, &nc, &info);
  if (info != 0) {
    cvn_serv_deallocate(work);
    return QST_SS_ERR_PARTIAL_FACTOR;
  }
  Lapack<T>::potri("U", &nc, c22, &nc, &info);
  if (info != 0) {
    cvn_serv_deallocate(work);
    return QST_SS_ERR_PARTIAL_INVERT;
  }
  // A singular block need not stop the factorization: with two identical
  // conditioning variables rounding leaves the second one's pivot a tiny
  // positive number instead of 0, and the inverse is noise.  So a variable
  // counts as a failed pivot when its variance given the other conditioning
  // variables, 1 / inverse(c, c) (its pivot were it factored last), is not
  // positive relative to its own variance v: when v inverse(c, c) reaches
  // 1 / (4 (nc + 1) eps).  Relative to v, the test is the same in any units
  // and any order of the variables, and a variable that depends on others
  // through coefficients near 1 is left by the rounding of the block and of
  // the factorization (backward stable relative to the diagonal) with about
  // 2 (nc + 2) eps v at most, below the limit; a variable just above the
  // limit would have lost nearly all its digits anyway.  NaN fails too.
  const T limit = T(1) / (T(4 * (nc + 1)) * std::numeric_limits<T>::epsilon());
  for (int64_t c = 0; c < nc; ++c)
    if (!(Tm[c] * c22[c + c * nc] < limit)) {
      cvn_serv_deallocate(work);
      return QST_SS_ERR_PARTIAL_FACTOR;
    }
  for (int64_t c = 0; c < nc; ++c)
    for (int64_t r = c + 1; r < nc; ++r) c22[r + c * nc] = c22[c + r * nc];
  const T one = 1, zero = 0, minusOne = -1;
  Lapack<T>::gemm("T", "N", &ni, &nc, &nc, &one, c21, &nc, c22, &nc, &zero, Tm, &ni);
  Lapack<T>::gemm("N", "N", &ni, &ni, &nc, &minusOne, Tm, &ni, c21, &nc, &one, square, &ni);
  if (wantCov) write_out(square, ni, static_cast<T *>(task->partialCovariance), covCode, false);
  if (wantCor) write_out(square, ni, static_cast<T *>(task->partialCorrelation), corCode, true);
  cvn_serv_deallocate(work);
  return 0;
}

}  // namespace
}  // namespace cvn::stats

CVN_EXPORT int32_t _qstdSSPartialCovariance(QstSSTask *task, uint64_t estimates, int64_t method,
                                            const CvnThreadServices *) {
  return cvn::stats::partial_covariance<double>(task, estimates, method);
}
CVN_EXPORT int32_t _qstsSSPartialCovariance(QstSSTask *task, uint64_t estimates, int64_t method,
                                            const CvnThreadServices *) {
  return cvn::stats::partial_covariance<float>(task, estimates, method);
}
