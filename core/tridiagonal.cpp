// Tridiagonal solvers without pivoting for diagonally dominant systems.
//
// The factorisation is twisted: rows 0 ... k - 1 are eliminated downwards
// and rows n - 1 ... k + 1 upwards, k = n / 2, and the two halves meet in
// row k.  Each elimination is a chain of dependent divisions, so running the
// two halves side by side halves the time of a single system on an
// out-of-order processor; for a diagonally dominant matrix every pivot is as
// safe as those of the plain elimination.  The factors, in place:
//
//   top rows i < k:     d[i] 1 / p_i, the pivot's reciprocal, dl[i] the
//                       multiplier dl_i / p_i, du[i] unchanged;
//   bottom rows i > k:  d[i] 1 / q_i, du[i - 1] the multiplier
//                       du_(i-1) / q_i, dl[i - 1] unchanged;
//   row k:              d[k] 1 / g, g = d_k - l_(k-1) du_(k-1) - u_k dl_k.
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
// The pivots are kept as their reciprocals, so that the solves multiply.
// With Sweep the column b goes through the forward half of the solve on the
// way (the same operations as solve_block's), its middle entry solved.
template <typename T, bool Sweep>
int64_t factor(int64_t n, T *dl, T *d, T *du, T *b = nullptr) {
  if (n <= 0) return 0;
  const int64_t k = middle(n);
  // Step s eliminates below top row s - 1 and above bottom row n - s.
  T p = d[0], q = d[n - 1];
  T yt = Sweep ? b[0] : T(0), yb = Sweep ? b[n - 1] : T(0);
  const int64_t steps = k - 1 < n - 2 - k ? k - 1 : n - 2 - k;  // both halves
  int64_t s = 1;
  for (; s <= steps; ++s) {
    const int64_t top = s - 1, bottom = n - s;
    if (p == T(0)) return top + 1;
    if (q == T(0)) return bottom + 1;
    const T l = dl[top] / p, u = du[bottom - 1] / q;
    d[top] = T(1) / p;
    d[bottom] = T(1) / q;
    dl[top] = l;
    du[bottom - 1] = u;
    p = d[top + 1] - l * du[top];
    q = d[bottom - 1] - u * dl[bottom - 1];
    if constexpr (Sweep) {
      b[top + 1] = yt = b[top + 1] - l * yt;
      b[bottom - 1] = yb = b[bottom - 1] - u * yb;
    }
  }
  for (int64_t top = s - 1; top < k - 1; ++top) {  // the longer top half
    if (p == T(0)) return top + 1;
    const T l = dl[top] / p;
    d[top] = T(1) / p;
    dl[top] = l;
    p = d[top + 1] - l * du[top];
    if constexpr (Sweep) b[top + 1] = yt = b[top + 1] - l * yt;
  }
  for (int64_t bottom = n - s; bottom > k + 1; --bottom) {  // the longer bottom half
    if (q == T(0)) return bottom + 1;
    const T u = du[bottom - 1] / q;
    d[bottom] = T(1) / q;
    du[bottom - 1] = u;
    q = d[bottom - 1] - u * dl[bottom - 1];
    if constexpr (Sweep) b[bottom - 1] = yb = b[bottom - 1] - u * yb;
  }
  T g = d[k];
  if (k >= 1) {  // the last top row, p_(k-1)
    if (p == T(0)) return k;
    const T l = dl[k - 1] / p;
    d[k - 1] = T(1) / p;
    dl[k - 1] = l;
    g -= l * du[k - 1];
  }
  if (k + 1 < n) {  // the last bottom row, q_(k+1)
    if (q == T(0)) return k + 2;
    const T u = du[k] / q;
    d[k + 1] = T(1) / q;
    du[k] = u;
    g -= u * dl[k];
  }
  if (g == T(0)) return k + 1;
  d[k] = T(1) / g;
  if constexpr (Sweep) {
    T v = b[k];
    if (k >= 1) v -= dl[k - 1] * yt;
    if (k + 1 < n) v -= du[k] * yb;
    b[k] = v * d[k];
  }
  return 0;
}

// The backward half of a solve of columns col[c], c < W, whose forward half
// is done and whose middle entry is solved.
template <typename T, int W>
void backward(int64_t n, const T *dl, const T *d, const T *du, T *const *col) {
  const int64_t k = middle(n);
  T top[W], bottom[W];
  for (int c = 0; c < W; ++c) top[c] = bottom[c] = col[c][k];
  int64_t i = k - 1, j = k + 1;
  for (; i >= 0 && j < n; --i, ++j) {
    const T ut = du[i], rt = d[i], lb = dl[j - 1], rb = d[j];
    for (int c = 0; c < W; ++c) {
      col[c][i] = top[c] = (col[c][i] - ut * top[c]) * rt;
      col[c][j] = bottom[c] = (col[c][j] - lb * bottom[c]) * rb;
    }
  }
  for (; i >= 0; --i)
    for (int c = 0; c < W; ++c) col[c][i] = top[c] = (col[c][i] - du[i] * top[c]) * d[i];
  for (; j < n; ++j)
    for (int c = 0; c < W; ++c) col[c][j] = bottom[c] = (col[c][j] - dl[j - 1] * bottom[c]) * d[j];
}

// Columns b[c ldb], c < W, solved together: each column's two chains, the
// top and the bottom half, carry their last value in registers.
template <typename T, int W>
void solve_block(int64_t n, const T *dl, const T *d, const T *du, T *b, int64_t ldb) {
  const int64_t k = middle(n);
  T *col[W];
  T top[W], bottom[W];
  for (int c = 0; c < W; ++c) col[c] = b + c * ldb;
  // Forward: top rows 1 ... k - 1 and bottom rows n - 2 ... k + 1.
  for (int c = 0; c < W; ++c) top[c] = col[c][0], bottom[c] = col[c][n - 1];
  int64_t i = 1, j = n - 2;
  for (; i < k && j > k; ++i, --j) {
    const T l = dl[i - 1], u = du[j];
    for (int c = 0; c < W; ++c) {
      col[c][i] = top[c] = col[c][i] - l * top[c];
      col[c][j] = bottom[c] = col[c][j] - u * bottom[c];
    }
  }
  for (; i < k; ++i)
    for (int c = 0; c < W; ++c) col[c][i] = top[c] = col[c][i] - dl[i - 1] * top[c];
  for (; j > k; --j)
    for (int c = 0; c < W; ++c) col[c][j] = bottom[c] = col[c][j] - du[j] * bottom[c];
  for (int c = 0; c < W; ++c) {
    T v = col[c][k];
    if (k >= 1) v -= dl[k - 1] * top[c];
    if (k + 1 < n) v -= du[k] * bottom[c];
    col[c][k] = v * d[k];
  }
  backward<T, W>(n, dl, d, du, col);
}

// The transposed system: A^T has the pivots of A; its multipliers are the
// other off-diagonal over the same pivots.
template <typename T>
void solve_transposed(int64_t n, const T *dl, const T *d, const T *du, T *b) {
  const int64_t k = middle(n);
  for (int64_t i = 1; i < k; ++i) b[i] -= (du[i - 1] * d[i - 1]) * b[i - 1];
  for (int64_t i = n - 2; i > k; --i) b[i] -= (dl[i] * d[i + 1]) * b[i + 1];
  T v = b[k];
  if (k >= 1) v -= (du[k - 1] * d[k - 1]) * b[k - 1];
  if (k + 1 < n) v -= (dl[k] * d[k + 1]) * b[k + 1];
  b[k] = v * d[k];
  // Above the middle the transposed row i holds dl_i = l_i p_i right of its
  // diagonal; below it du_(i-1) = u_(i-1) q_i left of it.
  for (int64_t i = k - 1; i >= 0; --i) b[i] = b[i] * d[i] - dl[i] * b[i + 1];
  for (int64_t i = k + 1; i < n; ++i) b[i] = b[i] * d[i] - du[i - 1] * b[i - 1];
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
  const int64_t status = *n < 0 ? -1 : factor<T, false>(*n, dl, d, du);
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
    if (*nrhs == 1) {  // the forward half of the solve on the way
      status = factor<T, true>(*n, dl, d, du, b);
      if (status == 0 && *n > 0) backward<T, 1>(*n, dl, d, du, &b);
    } else {
      status = factor<T, false>(*n, dl, d, du);
      if (status == 0 && *n > 0) solve(false, *n, *nrhs, dl, d, du, b, *ldb);
    }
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
