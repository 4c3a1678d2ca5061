// Partial covariance and correlation of the variables of interest given the
// conditioning variables: P = C11 - C12 C22^-1 C21, with the partial
// correlation P(i,j) / sqrt(P(i,i) P(j,j)) off the diagonal and P(i,i) on it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "frame/export.h"
#include "stats/blas.h"
#include "stats/order/common.h"
#include "stats/power_of_two.h"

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

// k with |v| 4^-k in [1, 4): half the exponent of v, rounded down; 0 for 0,
// infinities and NaN.
template <class T>
int half_exponent(T v) {
  return v != 0 && std::isfinite(v) ? binary_exponent((double)v) >> 1 : 0;
}

// The partial variances in the form the partial correlation divides by:
// each P(i,i) as s(i) 4^k(i) with s(i) in [1, 4) (k(i) of magnitude 511 at
// most, so that 2^-k(i) 2^-k(j) stays a double), for
// P(i,j) / sqrt(P(i,i) P(j,j)) = P(i,j) 2^-k(i) 2^-k(j) / sqrt(s(i) s(j)).
// Even powers of two leave the square root and every rounding as they are
// at unit scale, while the product of two variances far from 1 would
// overflow or underflow before its square root.  Zero, infinite and NaN
// variances are left as they are (k = 0), with their IEEE quotients.
template <class T>
struct UnitVariances {
  T *s;
  double *f;  // 2^-k(i)
  void set(const T *S, int64_t ni) {
    for (int64_t i = 0; i < ni; ++i) {
      const T v = S[i + i * ni];
      // Both factors are normal powers of two: each product is exact, or
      // rounded once as ldexp would round it.
      const int k = std::clamp(half_exponent(v), -511, 511);
      f[i] = normal_power_of_two(-k);
      s[i] = (T)((double)v * normal_power_of_two(-2 * k));
    }
  }
};

// Whether the partial variances need the unit form: not where each one
// lies within 2^+-kPlainScale<T> of 1 (or is 0, infinite or NaN), for then
// the product of two of them is a normal number and rounds as that of
// their unit forms does, and P(i,j) / sqrt(P(i,i) P(j,j)) is the quotient
// of the unit form (or closer, where P(i,j) 2^-k(i) 2^-k(j) would fall
// below the normal range).
template <class T>
bool unit_form_needed(const T *S, int64_t ni) {
  for (int64_t i = 0; i < ni; ++i) {
    const double v = std::fabs((double)S[i + i * ni]);
    if (v != 0 && v < std::numeric_limits<double>::infinity() && !plain_magnitude<T>(v)) return true;
  }
  return false;
}

// Writes the ni x ni matrix whose element (i, j), i <= j, value(i, j)
// gives, in a layout.
template <class T, class Value>
void write_out(int64_t ni, T *out, uint32_t code, Value value) {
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
      for (int64_t j = 0; j <= i; ++j) out[at++] = value(std::min(i, j), std::max(i, j));
  }
}

// Variables whose variances lie beyond 2^+-kPlainScale of 1 are brought to
// [1, 4) by even powers of two, C(a,b) 2^-(j(a) + j(b)): the scaled matrix
// has the partial covariance P(i,j) 2^-(j(i) + j(j)), with every rounding as
// at unit scale (the square root of an even power of two is exact), and the
// same partial correlation, while its products and the inverse of its C22
// stay within the range whatever the units of the variables.  j(a) for a
// variance v; 0 within the plain range and for 0, infinities and NaN.
template <class T>
inline int64_t variance_exponent(T v) {
  return unit_exponent<T>(std::fabs((double)v)) != 0 ? half_exponent(v) : 0;
}

// m(r, c) at r + c rows, for r < rows and c < cols, times
// 2^(sign (j(r) + k(c))); only the diagonal when `diagonal` (correlations
// stay as they are).
template <class T>
void scale_by(T *m, int64_t rows, int64_t cols, const int64_t *j, const int64_t *k, int sign, bool diagonal) {
  for (int64_t c = 0; c < cols; ++c)
    for (int64_t r = diagonal ? c : 0; r < (diagonal ? c + 1 : rows); ++r)
      m[r + c * rows] = std::ldexp(m[r + c * rows], sign * (int)(j[r] + k[c]));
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
  // Work: the positions of the variables within their blocks, their
  // exponents (conditioning variables first) and the partial variances in
  // unit form (8 bytes each), then T (ni x nc), C22 (nc x nc), C21 (nc x ni)
  // and the square when it is not an output.
  const int64_t a = checked_bytes(nc, nc), b = checked_bytes(2, nc, ni), s = square ? 0 : checked_bytes(ni, ni);
  if (a < 0 || b < 0 || s < 0 || a > INT64_MAX / 4 - b - s || p > INT64_MAX / 32) return QST_SS_ERR_NO_MEMORY;
  const int64_t elements = a + b + s, head = 8 * (2 * p + 2 * ni);
  const int64_t bytes = checked_bytes(elements, sizeof(T));
  if (bytes < 0 || bytes > INT64_MAX - head) return QST_SS_ERR_NO_MEMORY;
  void *work = cvn_serv_allocate((size_t)(bytes + head), 128);
  if (!work) return QST_SS_ERR_NO_MEMORY;
  int64_t *position = static_cast<int64_t *>(work);
  int64_t *exponentC = position + p, *exponentI = exponentC + nc;
  UnitVariances<T> unit{reinterpret_cast<T *>(position + 2 * p + ni), reinterpret_cast<double *>(position + 2 * p)};
  T *Tm = reinterpret_cast<T *>(position + 2 * p + 2 * ni);
  T *c22 = Tm + ni * nc;
  T *c21 = c22 + nc * nc;
  if (!square) square = c21 + nc * ni;
  for (int64_t v = 0, ki = 0, kc = 0; v < p; ++v) {
    const int64_t mark = read_int(iw, static_cast<const char *>(task->partialIndex) + (iw ? 8 : 4) * v);
    position[v] = mark == 1 ? ki++ : mark == -1 ? kc++ : -1;
  }
  partial_split(task->partialIndex, p, nc, ni, input, c22, square, c21, Packing::of(inputCode), iw, position);
  bool scaled = false;
  for (int64_t c = 0; c < nc; ++c) scaled |= (exponentC[c] = variance_exponent(c22[c + c * nc])) != 0;
  for (int64_t i = 0; i < ni; ++i) scaled |= (exponentI[i] = variance_exponent(square[i + i * ni])) != 0;
  if (scaled) {
    scale_by(c22, nc, nc, exponentC, exponentC, -1, fromCorrelation);
    scale_by(square, ni, ni, exponentI, exponentI, -1, fromCorrelation);
    if (!fromCorrelation) scale_by(c21, nc, ni, exponentC, exponentI, -1, false);
  }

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
  // A refused call leaves C11 in an output that holds the square, in its
  // own units.
  auto refuse = [&](int32_t status) {
    if (scaled) scale_by(square, ni, ni, exponentI, exponentI, 1, false);
    cvn_serv_deallocate(work);
    return status;
  };
  int64_t info = 0;
  Lapack<T>::potrf("U", &nc, c22, &nc, &info);
  if (info != 0) return refuse(lapack_status(info, QST_SS_ERR_PARTIAL_FACTOR));
  Lapack<T>::potri("U", &nc, c22, &nc, &info);
  if (info != 0) return refuse(lapack_status(info, QST_SS_ERR_PARTIAL_INVERT));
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
    if (!(Tm[c] * c22[c + c * nc] < limit)) return refuse(QST_SS_ERR_PARTIAL_FACTOR);
  for (int64_t c = 0; c < nc; ++c)
    for (int64_t r = c + 1; r < nc; ++r) c22[r + c * nc] = c22[c + r * nc];
  const T one = 1, zero = 0, minusOne = -1;
  Lapack<T>::gemm("T", "N", &ni, &nc, &nc, &one, c21, &nc, c22, &nc, &zero, Tm, &ni);
  Lapack<T>::gemm("N", "N", &ni, &ni, &nc, &minusOne, Tm, &ni, c21, &nc, &one, square, &ni);
  // The correlation first: the covariance may be written over the square.
  // S(i, j) for i <= j; the covariance times 2^(j(i) + j(j)) where the
  // variables were scaled, the correlation off the diagonal normalised by
  // the partial variances.
  auto at = [&](int64_t i, int64_t j) { return square[i + j * ni]; };
  if (wantCor) {
    T *out = static_cast<T *>(task->partialCorrelation);
    auto diagonal = [&](int64_t i, int64_t j) {
      return scaled ? std::ldexp(at(i, j), (int)(exponentI[i] + exponentI[j])) : at(i, j);
    };
    if (unit_form_needed(square, ni)) {
      unit.set(square, ni);
      write_out(ni, out, corCode, [&](int64_t i, int64_t j) {
        if (i == j) return diagonal(i, j);
        const T prod = unit.s[i] * unit.s[j];
        return (T)((double)at(i, j) * (unit.f[i] * unit.f[j]) / __qstdSqrt((double)prod));
      });
    } else {
      write_out(ni, out, corCode, [&](int64_t i, int64_t j) {
        if (i == j) return diagonal(i, j);
        const T prod = at(i, i) * at(j, j);
        return (T)((double)at(i, j) / __qstdSqrt((double)prod));
      });
    }
  }
  if (wantCov) {
    T *out = static_cast<T *>(task->partialCovariance);
    if (scaled)
      write_out(ni, out, covCode, [&](int64_t i, int64_t j) {
        return std::ldexp(at(i, j), (int)(exponentI[i] + exponentI[j]));
      });
    else
      write_out(ni, out, covCode, at);
  }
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
