// Quadratic splines, both types and both precisions, on the calling thread.
//
// Type 0, knots at the points: cell i is the quadratic through y_i, the
// midpoint value m_i and y_(i+1); the first derivative is continuous at the
// interior points, which gives the recurrence
//
//   (y_(i-1) - 4 m_(i-1) + 3 y_i) / h_(i-1) = (-3 y_i + 4 m_i - y_(i+1)) / h_i,
//
// started from m_0 = bc[0].  No system is solved.
//
// Type 1, knots between the points: piece i = [t_i, t_(i+1)] holds point x_i,
// P_i(v) = y_i + s_i (v - x_i) + q_i (v - x_i)^2, and value and slope are
// continuous at every interior knot.  Both continuity conditions at the knots
// t_i and t_(i+1) give q_i in terms of the slopes; equating the two forms at
// each interior point gives a tridiagonal system in the slopes, closed by a
// first derivative (s fixed) or a second derivative (one more row) at each
// end, and solved per function through the host's solver.
#include <algorithm>
#include <cmath>
#include <limits>

#include "cvn_core.h"
#include "fitting/construct.h"
#include "fitting/uniform_points.h"
#include "frame/export.h"

namespace cvn::df {
namespace {

using QuadraticDriver = DFStatus (*)(DFTask1D *, const CvnThreadServices *);

// A product of two widths that the steps below take as it is: it and its
// reciprocal normal numbers with 2^16 to spare.
template <typename T>
bool in_range(T v) {
  constexpr T low = std::numeric_limits<T>::min() * T(65536), high = std::numeric_limits<T>::max() / T(65536);
  return std::fabs(v) >= low && std::fabs(v) <= high;
}
template <typename T>
bool normal(T v) {
  return std::fabs(v) >= std::numeric_limits<T>::min() && std::fabs(v) <= std::numeric_limits<T>::max();
}

// The square of a width s as sq 4^k: k = 0 while s s is in range (sq is
// then the rounded product); otherwise, for a normal s, sq is the square of
// s 2^-k, which lies in [1, 4), so that cells wider than about 2^500 or
// narrower than about 2^-500 (float 2^55, 2^-55) give coefficients of the
// square's size without overflow or underflow.  With k the steps on sq and
// the final scaling by 4^-k round as the steps on s s would have, so a
// square that is normal gives the same bits either way.
template <typename T>
struct Square {
  T sq;
  int twiceK;
  T unscaled(T v) const { return twiceK ? std::ldexp(v, -twiceK) : v; }
};
template <typename T>
Square<T> square_of(T s) {
  const T sq = s * s;
  if (in_range(sq) || !normal(s)) return {sq, 0};
  const int k = std::ilogb(s);
  const T r = std::ldexp(s, -k);
  return {r * r, 2 * k};
}

// ---------------------------------------------------------------------------
// Type 0
// ---------------------------------------------------------------------------

// Midpoint values live on the stack up to this many points.
constexpr int64_t kLocalPoints = 4094;

template <typename T, bool Rows, bool Uniform>
DFStatus point_knots(DFTask1D *task) {
  const int64_t nx = task->nx, cells = nx - 1, nfunc = functions_built(task);
  const T *x = partition<T>(task), *bc = static_cast<const T *>(task->bc);
  alignas(64) T local[kLocalPoints + 2];
  T *m = local;
  void *block = nullptr;
  if (nx > kLocalPoints) {
    if (!(block = cvn_serv_allocate((size_t)(nx + 1) * sizeof(T), 128))) return DF_ERR_MEM_ALLOC;
    m = static_cast<T *>(block);
  }
  // The uniform cell: h, half of it s, s^2 (scaled) and the two factors 1/s,
  // 0.5/s^2.
  const T h = Uniform ? (x[1] - x[0]) / (T)cells : T(0), s = T(0.5) * h;
  const Square<T> s2 = square_of(s);
  const T invS = Uniform ? T(1) / s : T(0), halfInvS2 = Uniform ? T(0.5) / s2.sq : T(0);
  for (int64_t j = 0; j < nfunc; ++j) {
    const FunctionValues<T, Rows> y(task->y, j, nfunc);
    T *coef = static_cast<T *>(task->coeffs[j]);
    m[0] = bc[0];
    if constexpr (Uniform) {
      for (int64_t i = 1; i < cells; ++i)
        m[i] = simd::mul_add(T(0.25), y[i - 1] + y[i + 1], simd::mul_add(T(1.5), y[i], -m[i - 1]));
    } else {
      T before = x[1] - x[0];
      for (int64_t i = 1; i < cells; ++i) {
        const T width = x[i + 1] - x[i];
        const T a = simd::mul_add(T(3), y[i], y[i - 1]) / before, b = simd::mul_add(T(3), y[i], y[i + 1]) / width;
        m[i] = simd::mul_add(-(width / before), m[i - 1], (T(0.25) * width) * (a + b));
        before = width;
      }
    }
    // p(0) = y_i, p(s) = m_i, p(2 s) = y_(i+1): c2 = (bend / 2) / s^2 (q
    // below, scaled with the square) and c1 = (m_i - y_i - c2 s^2) / s.
    for (int64_t i = 0; i < cells; ++i) {
      const T yi = y[i], bend = simd::mul_add(T(-2), m[i], yi + y[i + 1]);
      T c1, q;
      Square<T> sq = s2;
      if constexpr (Uniform) {
        q = bend * halfInvS2;
        c1 = simd::mul_add(-q, sq.sq, m[i] - yi) * invS;
      } else {
        const T si = T(0.5) * (x[i + 1] - x[i]);
        sq = square_of(si);
        q = (bend * T(0.5)) / sq.sq;
        c1 = simd::mul_add(-q, sq.sq, m[i] - yi) / si;
      }
      coef[3 * i] = yi;
      coef[3 * i + 1] = c1;
      coef[3 * i + 2] = sq.unscaled(q);
    }
  }
  cvn_serv_deallocate(block);
  return DF_STATUS_OK;
}

// ---------------------------------------------------------------------------
// Type 1
// ---------------------------------------------------------------------------

// x / (p q) for two widths p, q: by the rounded product while it is in
// range; for cells beyond about 2^500 or 2^-500, by the product of p 2^-k
// and q 2^-k, k the exponent of p, and the quotient times 2^-2k in two
// exact steps: the same bits wherever the unscaled steps are normal.
template <typename T>
T over_product(T x, T p, T q) {
  const T pq = p * q;
  if (in_range(pq) || !normal(p)) return x / pq;
  const T down = std::ldexp(T(1), -std::ilogb(p));
  return x / ((p * down) * (q * down)) * down * down;
}
// x (1 / (p q)), the reciprocal formed first, in the same way.
template <typename T>
T by_reciprocal_product(T x, T p, T q) {
  const T pq = p * q;
  if (in_range(pq) || !normal(p)) return x * (T(1) / pq);
  const T down = std::ldexp(T(1), -std::ilogb(p));
  return x * (T(1) / ((p * down) * (q * down))) * down * down;
}

template <typename T, bool Uniform>
struct Points {
  const T *x;
  T h;  // uniform: (x[1] - x[0]) / (n - 1), the reciprocal formed first
  T operator[](int64_t i) const { return Uniform ? simd::mul_add((T)i, h, x[0]) : x[i]; }
};

// The knots t_0 ... t_n into t; DF_ERR_NULL_IC when the caller's knots are
// not strictly inside their intervals (a NaN knot included).
template <typename T, bool Uniform, bool UniformKnots>
DFStatus place_knots(const DFTask1D *task, const Points<T, Uniform> &x, T *t) {
  const int64_t n = task->nx;
  const T *ic = static_cast<const T *>(task->ic), *p = x.x;
  t[0] = p[0];
  t[n] = Uniform ? p[1] : p[n - 1];
  if (!ic) {  // the midpoints
    for (int64_t i = 1; i < n; ++i)
      t[i] = Uniform ? simd::mul_add((T)i - T(0.5), x.h, p[0]) : T(0.5) * (p[i - 1] + p[i]);
    return DF_STATUS_OK;
  }
  if constexpr (UniformKnots) {
    // The first and the last interior knot, both strictly inside the
    // partition; the others spread evenly between them.
    const T step = (ic[1] - ic[0]) / (T)(n - 2), right = x[n - 1];
    if (!(p[0] < ic[0]) || !(ic[1] < right)) return DF_ERR_NULL_IC;
    for (int64_t i = 1; i < n; ++i) t[i] = simd::mul_add((T)(i - 1), step, ic[0]);
  } else {
    // A list of n + 1 knots whose ends are the partition's: on a uniform
    // partition, the values that stand for its end points, on either side,
    // x[1] as the caller wrote it among them.
    if constexpr (Uniform) {
      if (ic[0] != p[0] || ic[n] != p[1]) {
        const UniformPoints<T> ends(n, p[0], p[1], x.h);
        if (!ends.near(ic[0], 0) || !ends.near(ic[n], n - 1)) return DF_ERR_NULL_IC;
      }
    } else {
      if (!(std::fabs(ic[0] - p[0]) == T(0)) || !(std::fabs(ic[n] - p[n - 1]) == T(0))) return DF_ERR_NULL_IC;
    }
    for (int64_t i = 1; i < n; ++i) t[i] = ic[i];
  }
  for (int64_t i = 1; i < n; ++i)
    if (!(x[i - 1] < t[i] && t[i] < x[i])) return DF_ERR_NULL_IC;
  return DF_STATUS_OK;
}

template <typename T, bool Rows, bool Uniform, bool UniformKnots>
DFStatus mid_knots(DFTask1D *task, int code) {
  const int64_t n = task->nx, nfunc = functions_built(task), m1 = n + 1;
  const T *bc = static_cast<const T *>(task->bc);
  // Per call: the knots, the points, widths, knot distances, the weights
  // alpha and beta of each interior row, the rows themselves and the factors
  // of the second coefficients; per function: the value differences and the
  // rows the solver factors in place.
  T *work = static_cast<T *>(cvn_serv_allocate((size_t)(16 * m1) * sizeof(T), 128));
  if (!work) return DF_ERR_MEM_ALLOC;
  T *t = work, *h = t + m1, *a = h + m1, *alpha = a + m1, *beta = alpha + m1, *rowLower = beta + m1,
    *rowDiag = rowLower + m1, *rowUpper = rowDiag + m1, *byWidth = rowUpper + m1, *byArea = byWidth + m1,
    *dy = byArea + m1, *lower = dy + m1, *diag = lower + m1, *upper = diag + m1, *right = upper + m1,
    *formed = right + m1;
  const T *p = partition<T>(task);
  const Points<T, Uniform> x{p, Uniform ? (p[1] - p[0]) * (T(1) / (T)(n - 1)) : T(0)};
  if (const DFStatus st = place_knots<T, Uniform, UniformKnots>(task, x, t)) {
    cvn_serv_deallocate(work);
    return st;
  }
  const bool leftFirst = code == DF_BC_CODE_FIRST_FIRST || code == DF_BC_CODE_FIRST_SECOND;
  const bool rightFirst = code == DF_BC_CODE_FIRST_FIRST || code == DF_BC_CODE_SECOND_FIRST;
  const auto c = [&](int64_t i) { return x[i] - t[i]; };  // point i to its left knot
  // The points (formed once on a uniform partition), then every cell's
  // quantities, several cells at a time.
  const T *xs = p;
  if constexpr (Uniform) {
    for (int64_t i = 0; i < n; ++i) formed[i] = x[i];
    xs = formed;
  }
  // A finite knot on a point of an ascending cell can only be a midpoint
  // rounded onto it (listed knots lie strictly inside): the cell is one
  // unit of rounding wide, holds no value between its points, and the
  // pieces on either side of the knot would meet on a point, at distance 0
  // from it.  Such a partition is refused, nothing written.
  unsigned onPoint = 0;
  over_lanes<T>(0, n - 1, [&](auto lane, int64_t i) {
    using V = decltype(lane);
    const V left = V::load(xs + i), right = V::load(xs + i + 1), knot = V::load(t + i + 1);
    const V width = Uniform ? V(x.h) : right - left, twice = V(T(2)) * width;
    const V toKnot = knot - left;
    width.store(h + i);
    toKnot.store(a + i);
    (V(T(1)) / twice).store(byWidth + i);
    (V(T(1)) / (twice * toKnot)).store(byArea + i);
    const auto onEnd = (knot == left) | (knot == right);
    onPoint |= simd::movemask(simd::lt_signalling(left, right) & onEnd & ((knot - knot) == V(T(0))));
  });
  if (onPoint) {
    cvn_serv_deallocate(work);
    return DF_ERR_NULL_IC;
  }
  bool wideOrNarrow = false;
  for (int64_t i = 0; i < n - 2; ++i) wideOrNarrow |= !in_range(T(2) * h[i] * a[i]);
  // Interior rows: the two forms of q_i, from knot t_i and from t_(i+1),
  // equated and scaled to the diagonal 2 + lower + upper.
  over_lanes<T>(1, n - 1, [&](auto lane, int64_t i) {
    using V = decltype(lane);
    const V span = Uniform ? V(x.h + x.h) : V::load(xs + i + 1) - V::load(xs + i - 1);
    const V ai = V::load(a + i), ci = V::load(xs + i) - V::load(t + i);
    const V cj = V::load(xs + i + 1) - V::load(t + i + 1);
    const V al = (V::load(h + i - 1) / span) / ai, be = (V::load(h + i) / span) / ci;
    const V lo = V::load(a + i - 1) * be, up = cj * al;
    al.store(alpha + i);
    be.store(beta + i);
    lo.store(rowLower + i);
    up.store(rowUpper + i);
    ((V(T(2)) + lo) + up).store(rowDiag + i);
  });
  if (!leftFirst) {  // 2 q_0 = bc[0]
    const T sigma = c(1) / h[0];
    rowDiag[0] = T(2) - sigma;
    rowUpper[0] = sigma;
  }
  if (!rightFirst) {  // 2 q_(n-1) = bc[1]
    const T rho = c(n - 1) / h[n - 2];
    rowLower[n - 1] = T(1) - rho;
    rowDiag[n - 1] = rho + T(1);
  }
  const int64_t first = leftFirst ? 1 : 0, last = rightFirst ? n - 2 : n - 1, m = last - first + 1, one = 1;
  for (int64_t j = 0; j < nfunc; ++j) {
    const FunctionValues<T, Rows> y(task->y, j, nfunc);
    over_lanes<T>(0, n - 1, [&](auto lane, int64_t i) {
      using V = decltype(lane);
      (values_at<V>(y, i + 1) - values_at<V>(y, i)).store(dy + i);
    });
    std::copy(rowLower + first + 1, rowLower + last + 1, lower + first + 1);
    std::copy(rowDiag + first, rowDiag + last + 1, diag + first);
    std::copy(rowUpper + first, rowUpper + last, upper + first);
    over_lanes<T>(1, n - 1, [&](auto lane, int64_t i) {
      using V = decltype(lane);
      (V(T(2)) * (V::load(alpha + i) * V::load(dy + i) + V::load(beta + i) * V::load(dy + i - 1))).store(right + i);
    });
    if (leftFirst) {
      right[0] = bc[0];
      right[1] -= rowLower[1] * bc[0];
    } else {
      right[0] = T(2) * dy[0] / h[0] - a[0] * bc[0];
    }
    if (rightFirst) {
      right[n - 1] = bc[1];
      right[n - 2] -= rowUpper[n - 2] * bc[1];
    } else {
      right[n - 1] = T(2) * dy[n - 2] / h[n - 2] + c(n - 1) * bc[1];
    }
    int64_t info = 0;
    Tridiagonal<T>::factor_solve(&m, &one, lower + first + 1, diag + first, upper + first, right + first, &m, &info);
    if (info != 0) {
      cvn_serv_deallocate(work);
      return DF_ERR_TRIDIAG_SOLVE;
    }
    // The second coefficients, into the spent lower diagonal: from the next
    // knot for pieces 0 ... n - 3, carried over their left knot for the last
    // two.
    const T *s = right;
    T *q = lower;
    over_lanes<T>(0, n - 2, [&](auto lane, int64_t i) {
      using V = decltype(lane);
      const V si = V::load(s + i), sj = V::load(s + i + 1);
      ((sj - si) * V::load(byWidth + i) + (V(T(2)) * V::load(dy + i) - V::load(h + i) * (si + sj)) * V::load(byArea + i))
          .store(q + i);
    });
    // Pieces whose product 2 h_i a_i is out of range (byArea 0, infinite
    // or short of digits) form the second term as that quotient, scaled.
    if (wideOrNarrow)
      for (int64_t i = 0; i < n - 2; ++i)
        if (!in_range(T(2) * h[i] * a[i]))
          q[i] = (s[i + 1] - s[i]) * byWidth[i] +
                 by_reciprocal_product(T(2) * dy[i] - h[i] * (s[i] + s[i + 1]), T(2) * h[i], a[i]);
    for (int64_t i = n - 2; i < n; ++i)
      q[i] = q[i - 1] + over_product(dy[i - 1] - T(0.5) * h[i - 1] * (s[i - 1] + s[i]), c(i), c(i) - h[i - 1]);
    T *coef = static_cast<T *>(task->coeffs[j]);
    for (int64_t i = 0; i < n; ++i) {
      coef[3 * i] = y[i];
      coef[3 * i + 1] = s[i];
      coef[3 * i + 2] = q[i];
    }
  }
  cvn_serv_deallocate(work);
  return DF_STATUS_OK;
}

// The export: the checks that choose a driver, then the driver.
template <typename T>
DFStatus quadratic(DFTask1D *task, const CvnThreadServices *thr, const QuadraticDriver *pointKnots,
                   const QuadraticDriver *midKnots) {
  if (!task) return DF_ERR_NULL_TASK;
  bool rows;
  if (!rows_layout(task->yHint, rows)) return DF_ERR_FUNCTION_HINT;
  const int uniform = (task->xHint & DF_PARTITION_HINT_UNIFORM) != 0;
  QuadraticDriver driver;
  if (task->type == DF_TYPE_QUADRATIC_POINT_KNOTS) {
    if (task->bcType != DF_BC_QUADRATIC_START) return DF_ERR_BC_TYPE;
    if (!task->bc) return DF_ERR_NULL_BC;
    driver = pointKnots[2 * rows + uniform];
  } else if (task->type == DF_TYPE_QUADRATIC_MID_KNOTS) {
    if (!names_knots(task->icType)) return DF_ERR_IC_TYPE;
    const int code = bc_code(task->bcType);
    if (code < DF_BC_CODE_FIRST_FIRST || code > DF_BC_CODE_SECOND_SECOND) return DF_ERR_BC_TYPE;
    if (!task->bc) return DF_ERR_NULL_BC;
    // Knots between the points need an interior point.
    if (task->nx < 3) return DF_ERR_PARTITION_SIZE;
    const int uniformKnots = (task->icType & DF_IC_QUAD_UNIFORM_KNOTS) != 0;
    driver = midKnots[14 * rows + 7 * uniform + 28 * uniformKnots + code];
  } else {
    return DF_ERR_METHOD;
  }
  // A task without functions, or without an array the drivers read or
  // write, is refused rather than read through entries it does not hold.
  if (task->ny < 1) return DF_ERR_FUNCTION_COUNT;
  if (const DFStatus st = check_arrays(task, task->ny, rows, false)) return st;
  if (const DFStatus st = check_order(task, DF_ORDER_QUADRATIC, task->type == DF_TYPE_QUADRATIC_MID_KNOTS)) return st;
  return driver(task, thr);
}

}  // namespace

// The drivers by name, and their tables in slot order, from one list.
#define DF_QUADRATIC_PARTS(X, ...)                                                     \
  X(false, Cols, false, NonUniform, __VA_ARGS__) X(false, Cols, true, Uniform, __VA_ARGS__) \
  X(true, Rows, false, NonUniform, __VA_ARGS__) X(true, Rows, true, Uniform, __VA_ARGS__)
#define DF_QUADRATIC_DRIVER(rows, Layout, uniform, Part, p, T)                         \
  extern "C" DFStatus cvn_df_kernel_##p##DFQuadraticSpline1D##Layout##Part(DFTask1D *task, \
                                                                         const CvnThreadServices *) { \
    return point_knots<T, rows, uniform>(task);                                        \
  }
#define DF_QUADRATIC_ENTRY(rows, Layout, uniform, Part, p, T) &cvn_df_kernel_##p##DFQuadraticSpline1D##Layout##Part,

// Type 1: seven slots per layout and partition, codes 2 to 5 filled.
#define DF_QUADRATIC_IC_CODES(X, ...)                                                  \
  X(2, FirstFirst, __VA_ARGS__) X(3, FirstSecond, __VA_ARGS__)                         \
  X(4, SecondFirst, __VA_ARGS__) X(5, SecondSecond, __VA_ARGS__)
#define DF_QUADRATIC_IC_NAME(p, Layout, Part, Name, Knots) \
  cvn_df_kernel_##p##DFQuadraticICSpline1D##Layout##Part##Name##Knots
#define DF_QUADRATIC_IC_DRIVER(code, Name, rows, Layout, uniform, Part, p, T, knots, Knots) \
  extern "C" DFStatus DF_QUADRATIC_IC_NAME(p, Layout, Part, Name, Knots)(DFTask1D * task,      \
                                                                          const CvnThreadServices *) { \
    return mid_knots<T, rows, uniform, knots>(task, code);                                \
  }
#define DF_QUADRATIC_IC_ENTRY(code, Name, rows, Layout, uniform, Part, p, T, knots, Knots) \
  &DF_QUADRATIC_IC_NAME(p, Layout, Part, Name, Knots),
#define DF_QUADRATIC_IC_BLOCK(rows, Layout, uniform, Part, X, p, T, knots, Knots) \
  nullptr, nullptr, DF_QUADRATIC_IC_CODES(X, rows, Layout, uniform, Part, p, T, knots, Knots) nullptr,
#define DF_QUADRATIC_IC_DRIVERS(rows, Layout, uniform, Part, p, T, knots, Knots) \
  DF_QUADRATIC_IC_CODES(DF_QUADRATIC_IC_DRIVER, rows, Layout, uniform, Part, p, T, knots, Knots)

#define DF_QUADRATIC_PRECISION(p, T)                                                        \
  DF_QUADRATIC_PARTS(DF_QUADRATIC_DRIVER, p, T)                                             \
  DF_QUADRATIC_PARTS(DF_QUADRATIC_IC_DRIVERS, p, T, false, )                                \
  DF_QUADRATIC_PARTS(DF_QUADRATIC_IC_DRIVERS, p, T, true, UniformKnots)                     \
  namespace {                                                                               \
  const QuadraticDriver p##PointKnots[4] = {DF_QUADRATIC_PARTS(DF_QUADRATIC_ENTRY, p, T)};  \
  const QuadraticDriver p##MidKnots[56] = {                                                 \
      DF_QUADRATIC_PARTS(DF_QUADRATIC_IC_BLOCK, DF_QUADRATIC_IC_ENTRY, p, T, false, )      \
      DF_QUADRATIC_PARTS(DF_QUADRATIC_IC_BLOCK, DF_QUADRATIC_IC_ENTRY, p, T, true, UniformKnots)}; \
  }

DF_QUADRATIC_PRECISION(d, double)
DF_QUADRATIC_PRECISION(s, float)

}  // namespace cvn::df

using namespace cvn::df;

CVN_EXPORT DFStatus cvn_df_kernel_dDFQuadraticSpline1D(DFTask1D *task, int64_t, int64_t,
                                                       const CvnThreadServices *thr) {
  return quadratic<double>(task, thr, dPointKnots, dMidKnots);
}

CVN_EXPORT DFStatus cvn_df_kernel_sDFQuadraticSpline1D(DFTask1D *task, int64_t, int64_t,
                                                       const CvnThreadServices *thr) {
  return quadratic<float>(task, thr, sPointKnots, sMidKnots);
}
