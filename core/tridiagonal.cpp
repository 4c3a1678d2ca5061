// Tridiagonal solvers without pivoting for diagonally dominant systems.
// The factorisation A = L U keeps the multipliers of L in dl and the pivots
// of U in d; du is U's super-diagonal unchanged.  Solves only read the
// factors, so any number of them may share one factorisation concurrently.
#include "cvn_core.h"

namespace {

template <typename T>
int64_t factor(int64_t n, T *dl, T *d, const T *du) {
  for (int64_t i = 0; i < n; ++i) {
    if (d[i] == T(0)) return i + 1;
    if (i + 1 < n) {
      const T l = dl[i] / d[i];
      dl[i] = l;
      d[i + 1] -= l * du[i];
    }
  }
  return 0;
}

template <typename T>
void solve_one(bool transposed, int64_t n, const T *dl, const T *d, const T *du, T *b) {
  if (!transposed) {  // L y = b, then U x = y
    for (int64_t i = 1; i < n; ++i) b[i] -= dl[i - 1] * b[i - 1];
    b[n - 1] /= d[n - 1];
    for (int64_t i = n - 2; i >= 0; --i) b[i] = (b[i] - du[i] * b[i + 1]) / d[i];
  } else {  // U^T y = b, then L^T x = y
    b[0] /= d[0];
    for (int64_t i = 1; i < n; ++i) b[i] = (b[i] - du[i - 1] * b[i - 1]) / d[i];
    for (int64_t i = n - 2; i >= 0; --i) b[i] -= dl[i] * b[i + 1];
  }
}

template <typename T>
void dttrf(const int64_t *n, T *dl, T *d, T *du, int64_t *info) {
  if (*n < 0) {
    *info = -1;
    return;
  }
  *info = factor(*n, dl, d, du);
}

template <typename T>
void dttrs(const char *trans, const int64_t *n, const int64_t *nrhs, const T *dl, const T *d,
           const T *du, T *b, const int64_t *ldb, int64_t *info) {
  const char t = *trans;
  const bool transposed = (t == 'T' || t == 't' || t == 'C' || t == 'c');
  if (!transposed && t != 'N' && t != 'n') {
    *info = -1;
  } else if (*n < 0) {
    *info = -2;
  } else if (*nrhs < 0) {
    *info = -3;
  } else if (*ldb < (*n > 1 ? *n : 1)) {
    *info = -8;
  } else {
    *info = 0;
    if (*n == 0) return;
    for (int64_t j = 0; j < *nrhs; ++j) solve_one(transposed, *n, dl, d, du, b + j * *ldb);
  }
}

template <typename T>
void dtsv(const int64_t *n, const int64_t *nrhs, T *dl, T *d, T *du, T *b, const int64_t *ldb,
          int64_t *info) {
  if (*n < 0) {
    *info = -1;
  } else if (*nrhs < 0) {
    *info = -2;
  } else if (*ldb < (*n > 1 ? *n : 1)) {
    *info = -7;
  } else {
    *info = factor(*n, dl, d, du);
    if (*info == 0 && *n > 0)
      for (int64_t j = 0; j < *nrhs; ++j) solve_one(false, *n, dl, d, du, b + j * *ldb);
  }
}

}  // namespace

extern "C" CVN_DTTRF(ddttrfb_4dfl, double) { dttrf(n, dl, d, du, info); }
extern "C" CVN_DTTRF(sdttrfb_4dfl, float) { dttrf(n, dl, d, du, info); }
extern "C" CVN_DTTRS(ddttrsb_4dfl, double) { dttrs(trans, n, nrhs, dl, d, du, b, ldb, info); }
extern "C" CVN_DTTRS(sdttrsb_4dfl, float) { dttrs(trans, n, nrhs, dl, d, du, b, ldb, info); }
extern "C" CVN_DTSV(ddtsvb_4dfl, double) { dtsv(n, nrhs, dl, d, du, b, ldb, info); }
extern "C" CVN_DTSV(sdtsvb_4dfl, float) { dtsv(n, nrhs, dl, d, du, b, ldb, info); }
