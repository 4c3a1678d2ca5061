// The natural cubic spline: the slopes m_0 ... m_(n-1) at the points solve one
// tridiagonal system whose interior rows make the second derivative
// continuous,
//
//   h_k m_(k-1) + 2 (x_(k+1) - x_(k-1)) m_k + h_(k-1) m_(k+1)
//       = 3 (h_k D_(k-1) + h_(k-1) D_k),   D_i = (y_(i+1) - y_i) / h_i,
//
// (on a uniform partition the same rows divided by h: 1, 4, 1 and
// 3 (y_(k+1) - y_(k-1)) / h) and whose first and last rows carry the
// boundary condition.  The matrix depends on the partition only: it is
// factored once per call through the host's solvers and every function
// costs one solve.  Cell i then gets the Hermite form
//
//   y_i,  m_i,  (3 D_i - 2 m_i - m_(i+1)) / h_i,  (m_i + m_(i+1) - 2 D_i) / h_i^2.
//
// Periodic ends close the system into a cyclic one of order n - 1, solved by
// the Sherman-Morrison formula: A = T + u v^T with v picking m_0 and
// m_(n-2), so m = w - z (w_0 + w_(n-2)) / (1 + z_0 + z_(n-2)) where T w = b
// and T z = u.  T keeps the frame's order n with an identity last row.
//
// One driver per layout of the values (rows: a vector per function; cols: a
// point-major matrix), partition kind and boundary-condition code, each with
// a worker that the host's threads run one function at a time when the
// partition is long and there are several functions.  The compatible build
// runs everything on the calling thread, factors and then solves all
// functions in one call, and fuses no operation.
#pragma once

#include <cstdint>

#include "cvn_core.h"
#include "fitting/construct.h"
#include "frame/threads.h"

namespace cvn::df {

// What a driver hands its workers (and what its own serial path reads).
// Workers only read it, and write only their function's status entry.
template <typename T>
struct DFNaturalCubicWorkContext {
  int64_t nx;
  int64_t nfunc;
  int64_t bcType;
  const T *x;
  void *const *y;
  const T *bc;
  T uniformH, uniformInvH, uniformInvH2;  // h, 1/h, 1/h^2 of a uniform partition
  T periodicScale;                        // 1 / ((1 + z_(n-2)) + z_0)
  const T *invH;                          // 1 / h_i of a general partition
  const T *dl, *d, *du;                   // the factors
  T *rhsSlots;                            // n per slot, then the periodic column
  void *const *coeffs;
  int32_t *status;
  const T *periodic;  // z, the solved periodic column (slot = thread count)
};

using NaturalDriver = DFStatus (*)(DFTask1D *, int64_t, const CvnThreadServices *,
                                   const CvnThreadServices *);

namespace natural {

constexpr bool kThreads = CVN_XEL_AVX2;        // the compatible build has no workers
constexpr bool kCombinedSolve = CVN_XEL_AVX2;  // one function: factor and solve at once
constexpr int64_t kParallelMinNx = 300;
constexpr int64_t kParallelAnyThreadsNx = 600;
constexpr int64_t kParallelMinThreads = 8;

template <typename T>
using Ctx = DFNaturalCubicWorkContext<T>;

// The widths of cells i ... i + lanes - 1 (from the points: the same values
// wherever they are needed), their reciprocals (formed once per call) and
// the squares of those.
template <typename T, bool Uniform, class V>
inline V widths(const Ctx<T> &c, int64_t i) {
  if constexpr (Uniform) return V(c.uniformH);
  else return V::load(c.x + i + 1) - V::load(c.x + i);
}
template <typename T, bool Uniform>
inline T width(const Ctx<T> &c, int64_t i) {
  return widths<T, Uniform, One<T>>(c, i).v;
}
template <typename T, bool Uniform, class V>
inline V reciprocals(const Ctx<T> &c, int64_t i) {
  if constexpr (Uniform) return V(c.uniformInvH);
  else return V::load(c.invH + i);
}
template <typename T, bool Uniform, class V>
inline V squared_reciprocals(const Ctx<T> &c, int64_t i) {
  if constexpr (Uniform) {
    return V(c.uniformInvH2);
  } else {
    const V r = V::load(c.invH + i);
    return r * r;
  }
}
// The secant slopes (y_(i+1) - y_i) / h_i of cells i ..., a product with the
// reciprocal.
template <typename T, bool Rows, bool Uniform, class V>
inline V secants(const Ctx<T> &c, const FunctionValues<T, Rows> &v, int64_t i) {
  return (values_at<V>(v, i + 1) - values_at<V>(v, i)) * reciprocals<T, Uniform, V>(c, i);
}
template <typename T, bool Rows, bool Uniform>
inline T secant(const Ctx<T> &c, const FunctionValues<T, Rows> &v, int64_t i) {
  return secants<T, Rows, Uniform, One<T>>(c, v, i).v;
}

// The reciprocal widths of a general partition into r; the one width of a
// uniform partition, its reciprocal and the reciprocal of its square into
// the context.
template <typename T, bool Uniform>
void fill_widths(Ctx<T> &c, T *r) {
  const int64_t cells = c.nx - 1;
  if constexpr (Uniform) {
    c.uniformH = (c.x[1] - c.x[0]) / (T)cells;
    c.uniformInvH = T(1) / c.uniformH;
    c.uniformInvH2 = T(1) / (c.uniformH * c.uniformH);
  } else {
    over_lanes<T>(0, cells, [&](auto lane, int64_t i) {
      using V = decltype(lane);
      (V(T(1)) / widths<T, false, V>(c, i)).store(r + i);
    });
    c.invH = r;
  }
}

// The right-hand side of function j (n >= 4) into b: the interior rows, then
// the two end entries of the code.
template <typename T, bool Rows, bool Uniform>
void form_rhs(const Ctx<T> &c, int code, int64_t j, T *b) {
  const int64_t n = c.nx;
  const FunctionValues<T, Rows> v(c.y, j, c.nfunc);
  if constexpr (Uniform) {
    const T r3 = T(3) * c.uniformInvH;  // 3 / h rounded once
    over_lanes<T>(1, n - 1, [&](auto lane, int64_t k) {
      using V = decltype(lane);
      (V(r3) * (values_at<V>(v, k + 1) - values_at<V>(v, k - 1))).store(b + k);
    });
  } else {
    over_lanes<T>(1, n - 1, [&](auto lane, int64_t k) {
      using V = decltype(lane);
      const V left = widths<T, false, V>(c, k) * secants<T, Rows, false, V>(c, v, k - 1);
      (V(T(3)) * simd::mul_add(widths<T, false, V>(c, k - 1), secants<T, Rows, false, V>(c, v, k), left)).store(b + k);
    });
  }
  const T *bc = c.bc;
  const T h0 = width<T, Uniform>(c, 0), hL = width<T, Uniform>(c, n - 2);
  const T d0 = secant<T, Rows, Uniform>(c, v, 0), dL = secant<T, Rows, Uniform>(c, v, n - 2);
  switch (code) {
    case DF_BC_CODE_THIRD_DER_CONT: {
      const T d1 = secant<T, Rows, Uniform>(c, v, 1), dK = secant<T, Rows, Uniform>(c, v, n - 3);
      if constexpr (Uniform) {
        b[0] = T(0.5) * simd::mul_add(T(5), d0, d1);
        b[n - 1] = T(0.5) * simd::mul_add(T(5), dL, dK);
      } else {
        // Row 0 is the continuity of the third derivative at x_1 with m_2
        // taken out by row 1, divided by x_2 - x_0; row n - 1 likewise.
        const T *x = c.x, h1 = width<T, false>(c, 1), hK = width<T, false>(c, n - 3);
        const T s = x[2] - x[0], sL = x[n - 1] - x[n - 3];
        b[0] = simd::mul_add(h1, (h0 + T(2) * s) * d0, (h0 * h0) * d1) / s;
        b[n - 1] = simd::mul_add(hK, (hL + T(2) * sL) * dL, (hL * hL) * dK) / sL;
      }
      break;
    }
    case DF_BC_CODE_ZERO_SECOND_DER:
      b[0] = T(3) * d0;
      b[n - 1] = T(3) * dL;
      break;
    case DF_BC_CODE_FIRST_FIRST:
      b[0] = bc[0];
      b[n - 1] = bc[1];
      break;
    case DF_BC_CODE_FIRST_SECOND:
      b[0] = bc[0];
      b[n - 1] = simd::mul_add(T(3), dL, (T(0.5) * bc[1]) * hL);
      break;
    case DF_BC_CODE_SECOND_FIRST:
      b[0] = simd::mul_add(T(3), d0, -((T(0.5) * h0) * bc[0]));
      b[n - 1] = bc[1];
      break;
    case DF_BC_CODE_SECOND_SECOND:
      b[0] = simd::mul_add(T(3), d0, -((T(0.5) * h0) * bc[0]));
      b[n - 1] = simd::mul_add(T(3), dL, (T(0.5) * bc[1]) * hL);
      break;
    default:  // periodic: row 0 wraps round to the last cell
      if constexpr (Uniform) b[0] = (T(3) * c.uniformInvH) * (v[1] - v[n - 2]);
      else b[0] = T(3) * simd::mul_add(hL, d0, h0 * dL);
      b[n - 1] = T(0);
  }
}

// The matrix of the code, n >= 4: interior rows, then the end rows.
template <typename T, bool Uniform>
void build_matrix(const Ctx<T> &c, int code, T *dl, T *d, T *du) {
  const int64_t n = c.nx;
  const T *x = c.x;
  over_lanes<T>(1, n - 1, [&](auto lane, int64_t k) {
    using V = decltype(lane);
    if constexpr (Uniform) {
      V(T(1)).store(dl + k - 1);
      V(T(4)).store(d + k);
      V(T(1)).store(du + k);
    } else {
      widths<T, false, V>(c, k).store(dl + k - 1);
      (V(T(2)) * (V::load(x + k + 1) - V::load(x + k - 1))).store(d + k);
      widths<T, false, V>(c, k - 1).store(du + k);
    }
  });
  // Row 0 (d[0], du[0]) and row n - 1 (dl[n - 2], d[n - 1]).
  T d0, du0, dlL, dL;
  switch (code) {
    case DF_BC_CODE_THIRD_DER_CONT:
      if constexpr (Uniform) {
        d0 = T(1), du0 = T(2), dlL = T(2), dL = T(1);
      } else {
        d0 = width<T, false>(c, 1), du0 = x[2] - x[0], dlL = x[n - 1] - x[n - 3], dL = width<T, false>(c, n - 3);
      }
      break;
    case DF_BC_CODE_ZERO_SECOND_DER:
    case DF_BC_CODE_SECOND_SECOND:
      d0 = T(2), du0 = T(1), dlL = T(1), dL = T(2);
      break;
    case DF_BC_CODE_FIRST_FIRST:
      d0 = T(1), du0 = T(0), dlL = T(0), dL = T(1);
      break;
    case DF_BC_CODE_FIRST_SECOND:
      d0 = T(1), du0 = T(0), dlL = T(1), dL = T(2);
      break;
    case DF_BC_CODE_SECOND_FIRST:
      d0 = T(2), du0 = T(1), dlL = T(0), dL = T(1);
      break;
    default: {  // periodic: the cyclic rows without their corners
      const T h0 = width<T, Uniform>(c, 0), hK = width<T, Uniform>(c, n - 3), hL = width<T, Uniform>(c, n - 2);
      if constexpr (Uniform) {
        d0 = T(3), du0 = T(1), d[n - 2] = T(3);
      } else {
        d0 = simd::mul_add(T(2), hL, h0), du0 = hL, d[n - 2] = simd::mul_add(T(2), hL, hK);
      }
      du[n - 2] = T(0), dlL = T(0), dL = T(1);
    }
  }
  d[0] = d0, du[0] = du0, dl[n - 2] = dlL, d[n - 1] = dL;
}

// The slopes of one function on two or three points from its secant slopes
// dv, the exact solution of the code's system (code 0 with three points: the
// singular system's solution with m_1 = 0; periodic: one common slope).
template <typename T, bool Uniform>
void small_slopes(const Ctx<T> &c, int code, const T *dv, T *m) {
  const int64_t n = c.nx;
  const T *x = c.x, *bc = c.bc;
  const T sixth = T(1) / T(6);
  const T d0 = dv[0];
  if (n == 2) {
    const T span = x[1] - x[0];  // the whole cell on either partition
    switch (code) {
      case DF_BC_CODE_ZERO_SECOND_DER: m[0] = m[1] = d0; break;
      case DF_BC_CODE_FIRST_FIRST: m[0] = bc[0], m[1] = bc[1]; break;
      case DF_BC_CODE_FIRST_SECOND:
        m[0] = bc[0];
        m[1] = simd::mul_add(T(0.25) * bc[1], span, simd::mul_add(d0, T(1.5), T(-0.5) * bc[0]));
        break;
      case DF_BC_CODE_SECOND_FIRST:
        m[1] = bc[1];
        m[0] = simd::mul_add(T(-0.25) * bc[0], span, simd::mul_add(d0, T(1.5), T(-0.5) * bc[1]));
        break;
      case DF_BC_CODE_SECOND_SECOND:
        m[0] = simd::mul_add(-(span * sixth), simd::mul_add(T(2), bc[0], bc[1]), d0);
        m[1] = simd::mul_add(span * sixth, simd::mul_add(T(2), bc[1], bc[0]), d0);
        break;
      default: m[0] = m[1] = T(0);  // periodic; code 0 never has two points
    }
    return;
  }
  const T d1 = dv[1];
  const T h0 = width<T, Uniform>(c, 0), h1 = width<T, Uniform>(c, 1);
  const T s = Uniform ? h0 + h1 : x[2] - x[0];  // x_2 - x_0 from the points
  switch (code) {
    case DF_BC_CODE_THIRD_DER_CONT:
      if constexpr (Uniform) {
        // Single precision evaluates in double and rounds once.
        using W = std::conditional_t<sizeof(T) == 4, double, T>;
        m[0] = (T)(W(0.5) * simd::mul_add(W(5), (W)d0, (W)d1));
        m[2] = (T)(W(0.5) * simd::mul_add(W(5), (W)d1, (W)d0));
      } else {
        m[0] = simd::mul_add(h0, simd::mul_add(h0, d1, h1 * d0), ((T(2) * s) * h1) * d0) / (h1 * s);
        m[2] = simd::mul_add(h1, simd::mul_add(h1, d0, h0 * d1), ((T(2) * s) * h0) * d1) / (h0 * s);
      }
      m[1] = T(0);
      break;
    case DF_BC_CODE_ZERO_SECOND_DER:
      m[1] = Uniform ? (d0 + d1) * T(0.5) : simd::mul_add(h0, d1, d0 * h1) / s;
      m[0] = simd::mul_add(d0, T(1.5), -(T(0.5) * m[1]));
      m[2] = simd::mul_add(d1, T(1.5), -(T(0.5) * m[1]));
      break;
    case DF_BC_CODE_FIRST_FIRST:
      m[0] = bc[0], m[2] = bc[1];
      if constexpr (Uniform)
        m[1] = simd::mul_add(T(0.75), d0 + d1, T(-0.25) * (bc[0] + bc[1]));
      else
        m[1] = simd::mul_add(T(1.5), simd::mul_add(h0, d1, h1 * d0),
                             T(-0.5) * simd::mul_add(h0, bc[1], h1 * bc[0])) / s;
      break;
    case DF_BC_CODE_FIRST_SECOND:
      m[0] = bc[0];
      if constexpr (Uniform) {
        m[1] = (simd::mul_add(T(6), d0, T(3) * d1) - simd::mul_add(T(2), bc[0], (T(0.5) * h0) * bc[1])) / T(7);
        m[2] = simd::mul_add(T(3), simd::mul_add(T(3), d1, -d0), simd::mul_add(T(2) * h0, bc[1], bc[0])) / T(7);
      } else {
        const T D = simd::mul_add(T(3), h0, T(4) * h1), a = (T(3) * h0) * d1;
        m[1] = simd::mul_add(h1, simd::mul_add(T(6), d0, -simd::mul_add(T(2), bc[0], (T(0.5) * h0) * bc[1])), a) / D;
        m[2] = simd::mul_add(h1, simd::mul_add(T(6), d1, simd::mul_add(s, bc[1], bc[0]) - T(3) * d0), a) / D;
      }
      break;
    case DF_BC_CODE_SECOND_FIRST:
      m[2] = bc[1];
      if constexpr (Uniform) {
        m[0] = (simd::mul_add(T(3), simd::mul_add(T(3), d0, -d1), bc[1]) - (T(2) * h0) * bc[0]) / T(7);
        m[1] = (simd::mul_add(T(3), d0, (T(0.5) * h0) * bc[0]) + simd::mul_add(T(6), d1, T(-2) * bc[1])) / T(7);
      } else {
        const T D = simd::mul_add(T(4), h0, T(3) * h1), a = (T(3) * h1) * d0;
        m[0] = simd::mul_add(-h0, simd::mul_add(s, bc[0], simd::mul_add(T(3), d1, -simd::mul_add(T(6), d0, bc[1]))), a) / D;
        m[1] = simd::mul_add(h0, simd::mul_add(T(0.5) * bc[0], h1, simd::mul_add(T(6), d1, T(-2) * bc[1])), a) / D;
      }
      break;
    case DF_BC_CODE_SECOND_SECOND:
      if constexpr (Uniform)
        m[1] = T(0.5) * simd::mul_add(bc[0] - bc[1], sixth * h0, d0 + d1);
      else
        m[1] = simd::mul_add(h0, simd::mul_add(sixth * h1, bc[0] - bc[1], d1), d0 * h1) / s;
      m[0] = simd::mul_add(T(-0.25) * bc[0], h0, simd::mul_add(d0, T(1.5), T(-0.5) * m[1]));
      m[2] = simd::mul_add(T(0.25) * h1, bc[1], simd::mul_add(d1, T(1.5), T(-0.5) * m[1]));
      break;
    default:  // periodic: with equal ends the two rows couple the same two slopes
      m[0] = m[1] = m[2] = Uniform ? (d0 + d1) * T(0.5) : simd::mul_add(h1, d0, h0 * d1) / (h1 + h0);
  }
}

// The cells of function j from its slopes m.
template <typename T, bool Rows, bool Uniform>
void write_coefficients(const Ctx<T> &c, int64_t j, const T *m) {
  const FunctionValues<T, Rows> v(c.y, j, c.nfunc);
  T *coef = static_cast<T *>(c.coeffs[j]);
  over_lanes<T>(0, c.nx - 1, [&](auto lane, int64_t i) {
    using V = decltype(lane);
    const V y0 = values_at<V>(v, i), r = reciprocals<T, Uniform, V>(c, i);
    const V d = (values_at<V>(v, i + 1) - y0) * r, mi = V::load(m + i), mj = V::load(m + i + 1);
    const V c2 = simd::mul_add(V(T(3)), d, -(V(T(2)) * mi + mj)) * r;
    const V c3 = simd::mul_add(V(T(-2)), d, mi + mj) * squared_reciprocals<T, Uniform, V>(c, i);
    store_cells(coef + 4 * i, y0, mi, c2, c3);
  });
}

// u = (h_0, 0, ..., 0, h_(n-3), 0), divided by h on a uniform partition: the
// corners of the cyclic matrix, A = T + u v^T.
template <typename T, bool Uniform>
void periodic_column(const Ctx<T> &c, T *u) {
  const int64_t n = c.nx;
  for (int64_t i = 0; i < n; ++i) u[i] = T(0);
  u[0] = Uniform ? T(1) : width<T, false>(c, 0);
  u[n - 2] = Uniform ? T(1) : width<T, false>(c, n - 3);
}

// 1 / (1 + v^T z), v picking z_0 and z_(n-2).
template <typename T>
T periodic_scale(int64_t n, const T *z) {
  return T(1) / ((T(1) + z[n - 2]) + z[0]);
}

// w := w - z (w_0 + w_(n-2)) sigma on entries 0 ... n - 2, then the last
// slope is the first.
template <typename T>
void periodic_correction(int64_t n, T *w, const T *z, T sigma) {
  const T f = (w[0] + w[n - 2]) * sigma;
  over_lanes<T>(0, n - 1, [&](auto lane, int64_t i) {
    using V = decltype(lane);
    simd::neg_mul_add(V(f), V::load(z + i), V::load(w + i)).store(w + i);
  });
  w[n - 1] = w[0];
}

// Whether every function has equal first and last values (+0 = -0; a NaN is
// never equal).
template <typename T, bool Rows>
bool ends_equal(const Ctx<T> &c) {
  for (int64_t j = 0; j < c.nfunc; ++j) {
    const FunctionValues<T, Rows> v(c.y, j, c.nfunc);
    if (!(v[0] == v[c.nx - 1])) return false;
  }
  return true;
}

// One function on thread t: its right-hand side in slot t, one solve with
// the shared factors, the periodic correction, its cells.
template <typename T, bool Rows, bool Uniform>
void work_on(const Ctx<T> &c, int code, int64_t j, int64_t t) {
  const int64_t n = c.nx;
  T *b = c.rhsSlots + t * n;
  form_rhs<T, Rows, Uniform>(c, code, j, b);
  const int64_t one = 1;
  int64_t info = 0;
  Tridiagonal<T>::solve("N", &n, &one, c.dl, c.d, c.du, b, &n, &info);
  if (info != 0) {
    c.status[j] = DF_ERR_TRIDIAG_SOLVE;
    return;
  }
  if (c.bcType == DF_BC_PERIODIC_ENDS) periodic_correction(n, b, c.periodic, c.periodicScale);
  write_coefficients<T, Rows, Uniform>(c, j, b);
}

template <typename T, bool Rows, bool Uniform, int Code>
int64_t worker(int64_t j, int64_t t, int64_t, void *context) {
  work_on<T, Rows, Uniform>(*static_cast<const Ctx<T> *>(context), Code, j, t);
  return 0;
}

// Frees the blocks of a call on every return.
struct Blocks {
  void *work = nullptr, *status = nullptr;
  ~Blocks() {
    cvn_serv_deallocate(status);
    cvn_serv_deallocate(work);
  }
};

// n a + b (n, a, b >= 0) without overflow; -1 when too many.
inline int64_t elements(int64_t n, int64_t a, int64_t b) {
  int64_t p, s;
  if (__builtin_mul_overflow(n, a, &p) || __builtin_add_overflow(p, b, &s) || s > (INT64_MAX >> 4)) return -1;
  return s;
}

template <typename T, bool Rows, bool Uniform>
DFStatus driver(DFTask1D *task, const CvnThreadServices *thr, int code, CvnThreadWorker work) {
  const int64_t n = task->nx, nfunc = functions_built(task), cells = n - 1;
  const bool periodic = code == DF_BC_CODE_PERIODIC;

  // The calling thread, or one function per item on the host's threads for
  // long partitions; a limit below 1 counts as 1.
  int64_t threads = 1;
  bool parallel = false;
  if constexpr (kThreads) {
    threads = thread_table(thr).maxThreads();
    if (threads < 1) threads = 1;
    if (threads > nfunc) threads = nfunc;
    parallel = nfunc != 1 && threads != 1 && n >= kParallelMinNx &&
               (n >= kParallelAnyThreadsNx || threads >= kParallelMinThreads);
  }
  const int64_t k = parallel ? threads : nfunc;  // slots

  // The reciprocal widths (general partition), k + 1 right-hand-side columns
  // (the last one periodic) and the three diagonals.  Widths, their squared
  // reciprocals and the secant slopes are formed where they are used.
  const int64_t size = elements(k + 1, n, (Uniform ? 0 : cells) + 3 * n - 2);
  Blocks blocks;
  if (size < 0 || !(blocks.work = cvn_serv_allocate((size_t)size * sizeof(T), 128))) return DF_ERR_MEM_ALLOC;
  T *r = static_cast<T *>(blocks.work);
  T *rhs = r + (Uniform ? 0 : cells), *dl = rhs + (k + 1) * n, *d = dl + cells, *du = d + n;

  Ctx<T> c{};
  c.nx = n, c.nfunc = nfunc, c.bcType = task->bcType;
  c.x = partition<T>(task), c.y = task->y, c.bc = static_cast<const T *>(task->bc), c.coeffs = task->coeffs;
  c.rhsSlots = rhs, c.dl = dl, c.d = d, c.du = du;
  fill_widths<T, Uniform>(c, r);

  if (n <= 3) {
    if (periodic && !ends_equal<T, Rows>(c)) return DF_ERR_PERIODIC_VALUES;
    T dv[2], m[3];
    for (int64_t j = 0; j < nfunc; ++j) {
      const FunctionValues<T, Rows> v(c.y, j, nfunc);
      for (int64_t i = 0; i < n - 1; ++i) dv[i] = secant<T, Rows, Uniform>(c, v, i);
      small_slopes<T, Uniform>(c, code, dv, m);
      write_coefficients<T, Rows, Uniform>(c, j, m);
    }
    return DF_STATUS_OK;
  }

  build_matrix<T, Uniform>(c, code, dl, d, du);
  using Solver = Tridiagonal<T>;
  int64_t info = 0;
  const bool factored = parallel || nfunc > 1 || periodic || !kCombinedSolve;
  if (factored) {
    Solver::factor(&n, dl, d, du, &info);
    if (info != 0) return DF_ERR_TRIDIAG_SOLVE;
  }
  // Every function's ends before anything is written.
  if (periodic && !ends_equal<T, Rows>(c)) return DF_ERR_PERIODIC_VALUES;

  // The periodic column after the k slots: u, solved into z, then the scale.
  T *z = rhs + k * n;
  const auto solve_periodic_column = [&](int64_t columns, T *first) {
    periodic_column<T, Uniform>(c, z);
    info = 0;
    Solver::solve("N", &n, &columns, dl, d, du, first, &n, &info);
    c.periodicScale = periodic_scale(n, z);
    c.periodic = z;
    return info == 0;
  };

  if (parallel) {
    if (!(blocks.status = cvn_serv_allocate((size_t)nfunc * sizeof(int32_t), 128))) return DF_ERR_MEM_ALLOC;
    int32_t *status = static_cast<int32_t *>(blocks.status);
    for (int64_t j = 0; j < nfunc; ++j) status[j] = 0;
    c.status = status;
    if (periodic && !solve_periodic_column(1, z)) return DF_ERR_TRIDIAG_SOLVE;
    thread_table(thr).parallelFor(nfunc, threads, &c, work);
    for (int64_t j = 0; j < nfunc; ++j)
      if (status[j] != 0) return status[j];
    return DF_STATUS_OK;
  }

  for (int64_t j = 0; j < nfunc; ++j) form_rhs<T, Rows, Uniform>(c, code, j, rhs + j * n);
  if (periodic) {
    if (!solve_periodic_column(nfunc + 1, rhs)) return DF_ERR_TRIDIAG_SOLVE;
    for (int64_t j = 0; j < nfunc; ++j) periodic_correction(n, rhs + j * n, z, c.periodicScale);
  } else {
    if (factored) Solver::solve("N", &n, &nfunc, dl, d, du, rhs, &n, &info);
    else Solver::factor_solve(&n, &nfunc, dl, d, du, rhs, &n, &info);
    if (info != 0) return DF_ERR_TRIDIAG_SOLVE;
  }
  for (int64_t j = 0; j < nfunc; ++j) write_coefficients<T, Rows, Uniform>(c, j, rhs + j * n);
  return DF_STATUS_OK;
}

// The export: the checks that choose a driver, then the driver of slot
// rows 14 + uniform 7 + code.
template <typename T>
DFStatus construct(DFTask1D *task, int64_t method, const CvnThreadServices *thr, const NaturalDriver *table) {
  if (method != 0) return DF_ERR_METHOD;
  if (!task) return DF_ERR_NULL_TASK;
  if (task->nx < 2) return DF_ERR_PARTITION_SIZE;
  if (task->nx == 2 && task->bcType == DF_BC_THIRD_DER_CONT) return DF_ERR_PARTITION_SIZE;
  bool rows;
  if (!rows_layout(task->yHint, rows)) return DF_ERR_FUNCTION_HINT;
  const int code = bc_code(task->bcType);
  if (code < 0) return DF_ERR_BC_TYPE;
  const bool needsValues = (code >= DF_BC_CODE_FIRST_FIRST && code <= DF_BC_CODE_SECOND_SECOND) ||
                           (code == DF_BC_CODE_PERIODIC && (task->type == 0 || task->type == 3));
  if (needsValues && !task->bc) return DF_ERR_NULL_BC;
  // A task without functions, or without an array the drivers read or
  // write, is refused rather than read through entries it does not hold.
  if (task->ny < 1) return DF_ERR_FUNCTION_COUNT;
  if (const DFStatus st = check_arrays(task, task->ny, rows, false)) return st;
  if (const DFStatus st = check_order(task, DF_ORDER_CUBIC)) return st;
  const int uniform = ((uint32_t)task->xHint & DF_PARTITION_HINT_UNIFORM) != 0;
  return table[(rows ? 14 : 0) + 7 * uniform + code](task, 0, thr, thr);
}

}  // namespace natural
}  // namespace cvn::df

// The 28 drivers of one precision by name, and their table in slot order
// (DF_CUBIC_SLOTS); each driver hands its worker (named as the driver with
// Worker appended) to the host's threads.
#define DF_NATURAL_NAME(p, Layout, Part, Name) cvn_df_kernel_##p##DFNaturalCubicSpline1D##Layout##Part##Name
#if CVN_XEL_AVX2
#define DF_NATURAL_WORKER(code, Name, p, T, rows, Layout, uniform, Part)                 \
  extern "C" int64_t DF_NATURAL_NAME(p, Layout, Part, Name##Worker)(int64_t j, int64_t t, int64_t k, void *c) { \
    return natural::worker<T, rows, uniform, code>(j, t, k, c);                          \
  }
#define DF_NATURAL_WORKER_OF(p, Layout, Part, Name) &DF_NATURAL_NAME(p, Layout, Part, Name##Worker)
#else
#define DF_NATURAL_WORKER(...)
#define DF_NATURAL_WORKER_OF(p, Layout, Part, Name) nullptr
#endif
#define DF_NATURAL_DRIVER(code, Name, p, T, rows, Layout, uniform, Part)                 \
  DF_NATURAL_WORKER(code, Name, p, T, rows, Layout, uniform, Part)                       \
  extern "C" DFStatus DF_NATURAL_NAME(p, Layout, Part, Name)(DFTask1D * task, int64_t,   \
                                                               const CvnThreadServices *thr, \
                                                               const CvnThreadServices *) { \
    return natural::driver<T, rows, uniform>(task, thr, code, DF_NATURAL_WORKER_OF(p, Layout, Part, Name)); \
  }
#define DF_NATURAL_ENTRY(code, Name, p, T, rows, Layout, uniform, Part) &DF_NATURAL_NAME(p, Layout, Part, Name),

// Defines the drivers, workers and export of precision p (element type T).
#define DF_NATURAL_PRECISION(p, T)                                                       \
  namespace cvn::df {                                                                    \
  DF_CUBIC_SLOTS(DF_NATURAL_DRIVER, p, T)                                              \
  namespace {                                                                            \
  const NaturalDriver kNaturalDrivers[28] = {DF_CUBIC_SLOTS(DF_NATURAL_ENTRY, p, T)};  \
  }                                                                                      \
  }                                                                                      \
  CVN_EXPORT DFStatus cvn_df_kernel_##p##DFNaturalCubicSpline1D(DFTask1D *task, int64_t, int64_t method, \
                                                                 const CvnThreadServices *thr) { \
    return cvn::df::natural::construct<T>(task, method, thr, cvn::df::kNaturalDrivers);  \
  }
