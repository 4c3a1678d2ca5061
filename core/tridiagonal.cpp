// Tridiagonal solvers without pivoting for diagonally dominant systems.
//
// The factorisation is twisted: rows 0 ... k - 1 are eliminated downwards
// and rows n - 1 ... k + 1 upwards, k = n / 2, and the two halves meet in
// row k.  Each elimination is a chain of dependent divisions, so running the
// two halves side by side halves the time of a single system on an
// out-of-order processor; for a diagonally dominant matrix every pivot is as
// safe as those of the plain elimination.  The factors, in place:
//
//   top rows i < k:     d[i] the pivot p_i, dl[i] the multiplier dl_i / p_i,
//                       du[i] unchanged;
//   bottom rows i > k:  d[i] the pivot q_i, du[i - 1] the multiplier
//                       du_(i-1) / q_i, dl[i - 1] unchanged;
//   row k:              d[k] the pivot g = d_k - l_(k-1) du_(k-1) - u_k dl_k.
//
// Solves only read the factors, so any number of them may share one
// factorisation concurrently.  A solve of several columns works on blocks of
// columns at once; every column sees exactly the operations of a solve of
// that column alone.
#include <atomic>

#include "cvn_core.h"

namespace {

std::atomic<cvn_core_tridiagonal_watcher> watcher{nullptr};
std::atomic<void *> watcher_user{nullptr};

// The info a routine returns: its own, or what the test's watcher makes of it.
int64_t reported(char routine, char precision, int64_t n, int64_t nrhs, int64_t ldb, int64_t info) {
  const cvn_core_tridiagonal_watcher w = watcher.load(std::memory_order_acquire);
  if (!w) return info;
  const CvnTridiagonalCall call = {routine, precision, n, nrhs, ldb, info};
  return w(&call, watcher_user.load(std::memory_order_acquire));
}

inline int64_t middle(int64_t n) { return n / 2; }

// Factors in place; 0, or the 1-based row of the first zero pivot met.
template <typename T>
int64_t factor(int64_t n, T *dl, T *d, T *du) {
  if (n <= 0) return 0;
  const int64_t k = middle(n);
  // Step s eliminates below top row s - 1 and above bottom row n - s.
  T p = d[0], q = d[n - 1];
  const int64_t steps = k - 1 < n - 2 - k ? k - 1 : n - 2 - k;  // both halves
  int64_t s = 1;
  for (; s <= steps; ++s) {
    const int64_t top = s - 1, bottom = n - s;
    if (p == T(0)) return top + 1;
    if (q == T(0)) return bottom + 1;
    const T l = dl[top] / p, u = du[bottom - 1] / q;
    d[top] = p;
    d[bottom] = q;
    dl[top] = l;
    du[bottom - 1] = u;
    p = d[top + 1] - l * du[top];
    q = d[bottom - 1] - u * dl[bottom - 1];
  }
  for (int64_t top = s - 1; top < k - 1; ++top) {  // the longer top half
    if (p == T(0)) return top + 1;
    const T l = dl[top] / p;
    d[top] = p;
    dl[top] = l;
    p = d[top + 1] - l * du[top];
  }
  for (int64_t bottom = n - s; bottom > k + 1; --bottom) {  // the longer bottom half
    if (q == T(0)) return bottom + 1;
    const T u = du[bottom - 1] / q;
    d[bottom] = q;
    du[bottom - 1] = u;
    q = d[bottom - 1] - u * dl[bottom - 1];
  }
  T g = d[k];
  if (k >= 1) {  // the last top row, p_(k-1)
    if (p == T(0)) return k;
    const T l = dl[k - 1] / p;
    d[k - 1] = p;
    dl[k - 1] = l;
    g -= l * du[k - 1];
  }
  if (k + 1 < n) {  // the last bottom row, q_(k+1)
    if (q == T(0)) return k + 2;
    const T u = du[k] / q;
    d[k + 1] = q;
    du[k] = u;
    g -= u * dl[k];
  }
  d[k] = g;
  return g == T(0) ? k + 1 : 0;
}

// Columns b[c ldb], c < W, solved together (W independent chains).
template <typename T, int W>
void solve_block(int64_t n, const T *dl, const T *d, const T *du, T *b, int64_t ldb) {
  const int64_t k = middle(n);
  T *col[W];
  for (int c = 0; c < W; ++c) col[c] = b + c * ldb;
  // Forward: top rows 1 ... k - 1 and bottom rows n - 2 ... k + 1.
  for (int64_t i = 1; i < k || n - 1 - i > k; ++i) {
    const int64_t top = i, bottom = n - 1 - i;
    if (top < k)
      for (int c = 0; c < W; ++c) col[c][top] -= dl[top - 1] * col[c][top - 1];
    if (bottom > k)
      for (int c = 0; c < W; ++c) col[c][bottom] -= du[bottom] * col[c][bottom + 1];
  }
  for (int c = 0; c < W; ++c) {
    T v = col[c][k];
    if (k >= 1) v -= dl[k - 1] * col[c][k - 1];
    if (k + 1 < n) v -= du[k] * col[c][k + 1];
    col[c][k] = v / d[k];
  }
  // Backward: top rows k - 1 ... 0 and bottom rows k + 1 ... n - 1.
  for (int64_t i = 1; k - i >= 0 || k + i < n; ++i) {
    const int64_t top = k - i, bottom = k + i;
    if (top >= 0)
      for (int c = 0; c < W; ++c) col[c][top] = (col[c][top] - du[top] * col[c][top + 1]) / d[top];
    if (bottom < n)
      for (int c = 0; c < W; ++c) col[c][bottom] = (col[c][bottom] - dl[bottom - 1] * col[c][bottom - 1]) / d[bottom];
  }
}

// The transposed system: A^T has the pivots of A; its multipliers are the
// other off-diagonal over the same pivots.
template <typename T>
void solve_transposed(int64_t n, const T *dl, const T *d, const T *du, T *b) {
  const int64_t k = middle(n);
  for (int64_t i = 1; i < k; ++i) b[i] -= (du[i - 1] / d[i - 1]) * b[i - 1];
  for (int64_t i = n - 2; i > k; --i) b[i] -= (dl[i] / d[i + 1]) * b[i + 1];
  T v = b[k];
  if (k >= 1) v -= (du[k - 1] / d[k - 1]) * b[k - 1];
  if (k + 1 < n) v -= (dl[k] / d[k + 1]) * b[k + 1];
  b[k] = v / d[k];
  // Above the middle the transposed row i holds dl_i = l_i p_i right of its
  // diagonal; below it du_(i-1) = u_(i-1) q_i left of it.
  for (int64_t i = k - 1; i >= 0; --i) b[i] = b[i] / d[i] - dl[i] * b[i + 1];
  for (int64_t i = k + 1; i < n; ++i) b[i] = b[i] / d[i] - du[i - 1] * b[i - 1];
}

template <typename T>
void solve(bool transposed, int64_t n, int64_t nrhs, const T *dl, const T *d, const T *du, T *b, int64_t ldb) {
  if (transposed) {
    for (int64_t j = 0; j < nrhs; ++j) solve_transposed(n, dl, d, du, b + j * ldb);
    return;
  }
  int64_t j = 0;
  for (; j + 4 <= nrhs; j += 4) solve_block<T, 4>(n, dl, d, du, b + j * ldb, ldb);
  for (; j < nrhs; ++j) solve_block<T, 1>(n, dl, d, du, b + j * ldb, ldb);
}

template <typename T>
constexpr char letter() {
  return sizeof(T) == 4 ? 's' : 'd';
}

template <typename T>
void dttrf(const int64_t *n, T *dl, T *d, T *du, int64_t *info) {
  const int64_t status = *n < 0 ? -1 : factor(*n, dl, d, du);
  *info = reported('f', letter<T>(), *n, 0, 0, status);
}

template <typename T>
void dttrs(const char *trans, const int64_t *n, const int64_t *nrhs, const T *dl, const T *d,
           const T *du, T *b, const int64_t *ldb, int64_t *info) {
  const char t = *trans;
  const bool transposed = (t == 'T' || t == 't' || t == 'C' || t == 'c');
  int64_t status = 0;
  if (!transposed && t != 'N' && t != 'n') {
    status = -1;
  } else if (*n < 0) {
    status = -2;
  } else if (*nrhs < 0) {
    status = -3;
  } else if (*ldb < (*n > 1 ? *n : 1)) {
    status = -8;
  } else if (*n > 0) {
    solve(transposed, *n, *nrhs, dl, d, du, b, *ldb);
  }
  *info = reported('s', letter<T>(), *n, *nrhs, *ldb, status);
}

template <typename T>
void dtsv(const int64_t *n, const int64_t *nrhs, T *dl, T *d, T *du, T *b, const int64_t *ldb,
          int64_t *info) {
  int64_t status;
  if (*n < 0) {
    status = -1;
  } else if (*nrhs < 0) {
    status = -2;
  } else if (*ldb < (*n > 1 ? *n : 1)) {
    status = -7;
  } else {
    status = factor(*n, dl, d, du);
    if (status == 0 && *n > 0) solve(false, *n, *nrhs, dl, d, du, b, *ldb);
  }
  *info = reported('b', letter<T>(), *n, *nrhs, *ldb, status);
}

}  // namespace

extern "C" CVN_DTTRF(ddttrfb_4dfl, double) { dttrf(n, dl, d, du, info); }
extern "C" CVN_DTTRF(sdttrfb_4dfl, float) { dttrf(n, dl, d, du, info); }
extern "C" CVN_DTTRS(ddttrsb_4dfl, double) { dttrs(trans, n, nrhs, dl, d, du, b, ldb, info); }
extern "C" CVN_DTTRS(sdttrsb_4dfl, float) { dttrs(trans, n, nrhs, dl, d, du, b, ldb, info); }
extern "C" CVN_DTSV(ddtsvb_4dfl, double) { dtsv(n, nrhs, dl, d, du, b, ldb, info); }
extern "C" CVN_DTSV(sdtsvb_4dfl, float) { dtsv(n, nrhs, dl, d, du, b, ldb, info); }

extern "C" void cvn_core_test_watch_tridiagonal(cvn_core_tridiagonal_watcher w, void *user) {
  watcher_user.store(user, std::memory_order_release);
  watcher.store(w, std::memory_order_release);
}
