// End-slope handlers of the Hermite-form cubic splines and the kinds'
// tables.  Each handler writes one end slope from what the caller has put
// into its work arrays (see handlers.h); the first-derivative handlers copy
// the condition bit for bit.
//
// Left-end notation: h0, h1, m0, m1 the widths and secants of cells 0 and
// 1, t1 the slope at node 1; right end: hL, hP, mL, mP those of cells
// nx - 2 and nx - 3, tP the slope at node nx - 2; v(i) the function's value
// at node i.  The AVX2 build evaluates each formula in the order written,
// fma(a, b, c) rounded once; the compatible build evaluates the closed form
// given beside it, every operation rounded on its own.  Products by 0.25,
// 0.5 and 2 are exact.
#include <cmath>
#include <cstring>

#include "cvn_df.h"
#include "fitting/hermite_form/handlers.h"
#include "vecmath/simd.h"

namespace cvn::df::hermite_form {
namespace {

constexpr bool kFused = CVN_XEL_AVX2;

#define DF_CUBIC_BC_PARAMS(T)                                                                     \
  [[maybe_unused]] int64_t nx, [[maybe_unused]] int64_t ny, [[maybe_unused]] int64_t xHint,              \
      [[maybe_unused]] int64_t yHint, [[maybe_unused]] const T *x, [[maybe_unused]] void *const *y,      \
      [[maybe_unused]] const T *bc, [[maybe_unused]] int64_t j, [[maybe_unused]] int64_t k, int64_t,     \
      [[maybe_unused]] T *h, [[maybe_unused]] T invH, [[maybe_unused]] T *m, [[maybe_unused]] T *aux,    \
      [[maybe_unused]] T *t

template <typename T>
inline T fma_(T a, T b, T c) {
  return simd::mul_add(a, b, c);  // one rounding in the AVX2 build, where alone it is called
}

inline bool uniform(int64_t xHint) { return (xHint & DF_PARTITION_HINT_UNIFORM) != 0; }

template <typename T>
inline T value(void *const *y, int64_t yHint, int64_t ny, int64_t j, int64_t i) {
  return yHint == DF_STORAGE_COLS ? static_cast<const T *>(y[0])[i * ny + j] : static_cast<const T *>(y[j])[i];
}

// The given first derivative, copied bit for bit (NaN payloads and signed
// zeros included).
template <typename T>
void left_first_der(DF_CUBIC_BC_PARAMS(T)) {
  std::memcpy(&t[k], &bc[0], sizeof(T));
}
template <typename T>
void right_first_der(DF_CUBIC_BC_PARAMS(T)) {
  std::memcpy(&t[k + 1], &bc[1], sizeof(T));
}
// Hermite's periodic right end: the left end's condition bc[0].
template <typename T>
void hermite_right_periodic(DF_CUBIC_BC_PARAMS(T)) {
  std::memcpy(&t[k + 1], &bc[0], sizeof(T));
}

// Third derivative continuous at node 1: the slope at x[0] of the cubic
// through nodes 0, 1, 2 with slope t1 at x[1].
//   general:  t0 = ((h0 h0 m1 + ((h0 + 2 S) h1) m0) / S - t1 S) / h1,
//             S = x[2] - x[0] from the partition;
//   uniform:  t0 = ((((4 v1 + v2) - 5 v0) 0.5) invH) - 2 t1.
template <typename T>
void left_third_der_cont(DF_CUBIC_BC_PARAMS(T)) {
  const T t1 = t[k + 1];
  if (uniform(xHint)) {
    const T v0 = value<T>(y, yHint, ny, j, 0), v1 = value<T>(y, yHint, ny, j, 1), v2 = value<T>(y, yHint, ny, j, 2);
    if constexpr (kFused) {
      const T a = fma_(T(5), v0, -v2), b = fma_(T(4), v1, -a);
      t[k] = fma_(invH * T(0.5), b, -(T(2) * t1));
    } else {
      t[k] = ((((T(4) * v1 + v2) - T(5) * v0) * T(0.5)) * invH) - T(2) * t1;
    }
  } else {
    const T S = x[2] - x[0], h0 = h[k], h1 = h[k + 1], m0 = m[k], m1 = m[k + 1];
    if constexpr (kFused) {
      const T p = h1 * m0, q = fma_(m1, h0, p), r = p * (T(2) * S), u = fma_(h0, q, r);
      t[k] = fma_(-S, t1, u / S) / h1;
    } else {
      t[k] = ((h0 * h0 * m1 + ((h0 + T(2) * S) * h1) * m0) / S - t1 * S) / h1;
    }
  }
}
// The mirror over the last three nodes.
//   general:  t = ((hL hL mP + ((hL + 2 S) hP) mL) / S - tP S) / hP,
//             S = x[nx-1] - x[nx-3];
//   uniform:  t = (((((-v(nx-3)) - 4 v(nx-2)) + 5 v(nx-1)) 0.5) invH) - 2 tP.
template <typename T>
void right_third_der_cont(DF_CUBIC_BC_PARAMS(T)) {
  const T tP = t[k];
  if (uniform(xHint)) {
    const T a3 = value<T>(y, yHint, ny, j, nx - 3), a2 = value<T>(y, yHint, ny, j, nx - 2),
            a1 = value<T>(y, yHint, ny, j, nx - 1);
    if constexpr (kFused) {
      const T a = fma_(T(5), a1, -a3), b = fma_(T(4), a2, -a);
      t[k + 1] = fma_(-(invH * T(0.5)), b, -(T(2) * tP));
    } else {
      t[k + 1] = (((((-a3) - T(4) * a2) + T(5) * a1) * T(0.5)) * invH) - T(2) * tP;
    }
  } else {
    const T S = x[nx - 1] - x[nx - 3], hL = h[k], hP = h[k - 1], mL = m[k], mP = m[k - 1];
    if constexpr (kFused) {
      const T p = hP * mL, q = fma_(mP, hL, p), r = p * (T(2) * S), u = fma_(hL, q, r);
      t[k + 1] = fma_(-S, tP, u / S) / hP;
    } else {
      t[k + 1] = ((hL * hL * mP + ((hL + T(2) * S) * hP) * mL) / S - tP * S) / hP;
    }
  }
}

// Zero second derivative at the end: t0 = 1.5 m0 - 0.5 t1.
template <typename T>
void left_zero_second_der(DF_CUBIC_BC_PARAMS(T)) {
  if constexpr (kFused)
    t[k] = fma_(m[k], T(1.5), -(T(0.5) * t[k + 1]));
  else
    t[k] = T(1.5) * m[k] - T(0.5) * t[k + 1];
}
template <typename T>
void right_zero_second_der(DF_CUBIC_BC_PARAMS(T)) {
  if constexpr (kFused)
    t[k + 1] = fma_(m[k], T(1.5), -(T(0.5) * t[k]));
  else
    t[k + 1] = T(1.5) * m[k] - T(0.5) * t[k];
}

// Second derivative bc[0] at x[0]:
//   general:  t0 = (1.5 m0 - 0.25 (h0 bc[0])) - 0.5 t1;
//   uniform:  the width as bc[0] / invH, a division by the reciprocal.
template <typename T>
void left_second_der(DF_CUBIC_BC_PARAMS(T)) {
  const T m0 = m[k], t1 = t[k + 1], s = bc[0];
  if (uniform(xHint)) {
    if constexpr (kFused) {
      const T a = T(1.5) * m0, g = s / invH, b = fma_(-g, T(0.25), a);
      t[k] = fma_(T(-0.5), t1, b);
    } else {
      t[k] = (T(1.5) * m0 - T(0.25) * (s / invH)) - T(0.5) * t1;
    }
  } else {
    if constexpr (kFused) {
      const T a = T(1.5) * m0, b = fma_(t1, T(0.5), -a);
      t[k] = -fma_(T(0.25) * s, h[k], b);
    } else {
      t[k] = (T(1.5) * m0 - T(0.25) * (h[k] * s)) - T(0.5) * t1;
    }
  }
}
// Second derivative bc[1] at x[nx-1]: t = (0.25 (hL bc[1]) + 1.5 mL) - 0.5 tP.
template <typename T>
void right_second_der(DF_CUBIC_BC_PARAMS(T)) {
  const T mL = m[k], tP = t[k], s = bc[1];
  if (uniform(xHint)) {
    if constexpr (kFused) {
      const T a = T(1.5) * mL, g = s / invH, b = fma_(g, T(0.25), a);
      t[k + 1] = fma_(T(-0.5), tP, b);
    } else {
      t[k + 1] = (T(0.25) * (s / invH) + T(1.5) * mL) - T(0.5) * tP;
    }
  } else {
    if constexpr (kFused) {
      const T a = T(1.5) * mL, b = fma_(tP, T(0.5), -a);
      t[k + 1] = fma_(T(0.25) * s, h[k], -b);
    } else {
      t[k + 1] = (T(0.25) * (h[k] * s) + T(1.5) * mL) - T(0.5) * tP;
    }
  }
}

// Bessel's (and Hyman's) periodic ends: the three-point slope at the node
// that joins the last cell to the first, the other end's secant recomputed
// as a true quotient:
//   left:  t0 = (m0 hl + ml h0) / (h0 + hl), hl, ml of cell nx - 2;
//   right: t = (mL hf + mf hL) / (hL + hf), hf, mf of cell 0;
//   uniform, both: ((((v1 - v0) + v(nx-1)) - v(nx-2)) 0.5) invH, so that
//   the two ends get the same bits.
template <typename T>
inline T uniform_periodic(int64_t nx, int64_t ny, int64_t yHint, void *const *y, int64_t j, T invH) {
  const T v0 = value<T>(y, yHint, ny, j, 0), v1 = value<T>(y, yHint, ny, j, 1);
  const T u = value<T>(y, yHint, ny, j, nx - 1), w = value<T>(y, yHint, ny, j, nx - 2);
  return ((((v1 - v0) + u) - w) * T(0.5)) * invH;
}
template <typename T>
void bessel_left_periodic(DF_CUBIC_BC_PARAMS(T)) {
  if (uniform(xHint)) {
    t[k] = uniform_periodic<T>(nx, ny, yHint, y, j, invH);
    return;
  }
  const T hl = x[nx - 1] - x[nx - 2];
  const T ml = (value<T>(y, yHint, ny, j, nx - 1) - value<T>(y, yHint, ny, j, nx - 2)) / hl;
  const T h0 = h[k], m0 = m[k];
  if constexpr (kFused)
    t[k] = fma_(hl, m0, h0 * ml) / (h0 + hl);
  else
    t[k] = (m0 * hl + ml * h0) / (h0 + hl);
}
template <typename T>
void bessel_right_periodic(DF_CUBIC_BC_PARAMS(T)) {
  if (uniform(xHint)) {
    t[k + 1] = uniform_periodic<T>(nx, ny, yHint, y, j, invH);
    return;
  }
  const T hf = x[1] - x[0];
  const T mf = (value<T>(y, yHint, ny, j, 1) - value<T>(y, yHint, ny, j, 0)) / hf;
  const T hL = h[k], mL = m[k];
  if constexpr (kFused)
    t[k + 1] = fma_(hf, mL, hL * mf) / (hL + hf);
  else
    t[k + 1] = (mL * hf + mf * hL) / (hL + hf);
}

// Akima's periodic ends: Akima's rule at the end node with the secants
// continued around the period.  a and b are the secants on the far side of
// the node (b next to it), recomputed from the other end of the partition
// as true quotients; w is the caller's weight on the near side and e = |b -
// a|:  t = (w b + e m) / (e + w), or (b + m) 0.5 when |e + w| is below the
// tolerance (the weighted form for a NaN sum), kept in range as the
// interior slopes are.
template <typename T>
inline T akima_periodic(T a, T b, T w, T mNear) {
  using O = simd::lanes_of<T>::one;
  const T e = std::fabs(b - a), s = e + w;
  if (std::fabs(s) < AkimaTolerance<T>::below) return (b + mNear) * T(0.5);
  const auto mean = [&](O we, O ee) {
    if constexpr (kFused)
      return simd::mul_add(O(b), we, ee * O(mNear)) / (ee + we);
    else
      return (O(b) * we + ee * O(mNear)) / (ee + we);
  };
  return akima_mean_in_range(mean(O(w), O(e)), O(s), O(w), O(e), O(b), O(mNear), mean).v;
}
// The secant of cell i, from the partition or invH.
template <typename T>
inline T true_secant(int64_t xHint, const T *x, void *const *y, int64_t yHint, int64_t ny, int64_t j, int64_t i,
                     T invH) {
  const T dv = value<T>(y, yHint, ny, j, i + 1) - value<T>(y, yHint, ny, j, i);
  return uniform(xHint) ? dv * invH : dv / (x[i + 1] - x[i]);
}
// Left: a = m_nx-3, b = m_nx-2, w = aux[k + 1] = |m1 - m0|.
template <typename T>
void akima_left_periodic(DF_CUBIC_BC_PARAMS(T)) {
  const T a = true_secant(xHint, x, y, yHint, ny, j, nx - 3, invH);
  const T b = true_secant(xHint, x, y, yHint, ny, j, nx - 2, invH);
  t[k] = akima_periodic(a, b, aux[k + 1], m[k]);
}
// Right: b = m_0, a = m_1, w = aux[k] = |mL - mP|.
template <typename T>
void akima_right_periodic(DF_CUBIC_BC_PARAMS(T)) {
  const T b = true_secant(xHint, x, y, yHint, ny, j, 0, invH);
  const T a = true_secant(xHint, x, y, yHint, ny, j, 1, invH);
  t[k + 1] = akima_periodic(a, b, aux[k], m[k]);
}

// Akima without a condition: the secants continued linearly past the end,
// t0 = (3 m0 - m1) 0.5.
template <typename T>
void akima_left_none(DF_CUBIC_BC_PARAMS(T)) {
  if constexpr (kFused)
    t[k] = fma_(m[k], T(3), -m[k + 1]) * T(0.5);
  else
    t[k] = (T(3) * m[k] - m[k + 1]) * T(0.5);
}
template <typename T>
void akima_right_none(DF_CUBIC_BC_PARAMS(T)) {
  if constexpr (kFused)
    t[k + 1] = fma_(m[k], T(3), -m[k - 1]) * T(0.5);
  else
    t[k + 1] = (T(3) * m[k] - m[k - 1]) * T(0.5);
}

// The slot of code 7 in the tables of the kinds that refuse it.
template <typename T>
void no_op(DF_CUBIC_BC_PARAMS(T)) {}

}  // namespace
}  // namespace cvn::df::hermite_form

// The handlers by name, for both precisions.
#define DF_CUBIC_BC_HANDLERS(X)                                                      \
  X(CubicBCLeftFirstDer, left_first_der) X(CubicBCRightFirstDer, right_first_der)     \
  X(CubicBCLeftThirdDerCont, left_third_der_cont)                                    \
  X(CubicBCRightThirdDerCont, right_third_der_cont)                                  \
  X(CubicBCLeftZeroSecondDer, left_zero_second_der)                                  \
  X(CubicBCRightZeroSecondDer, right_zero_second_der)                                \
  X(CubicBCLeftSecondDer, left_second_der) X(CubicBCRightSecondDer, right_second_der) \
  X(BesselCubicBCLeftPeriodic, bessel_left_periodic)                                 \
  X(BesselCubicBCRightPeriodic, bessel_right_periodic)                               \
  X(HermiteCubicBCRightPeriodic, hermite_right_periodic)                             \
  X(AkimaCubicBCLeftPeriodic, akima_left_periodic)                                   \
  X(AkimaCubicBCRightPeriodic, akima_right_periodic)                                 \
  X(AkimaCubicBCLeftNoBC, akima_left_none) X(AkimaCubicBCRightNoBC, akima_right_none)
#define DF_CUBIC_BC_NAMED(Name, fn)                                                            \
  extern "C" void cvn_df_kernel_sDF##Name(DF_CUBIC_BC_PARAMS(float)) {                         \
    cvn::df::hermite_form::fn<float>(nx, ny, xHint, yHint, x, y, bc, j, k, 0, h, invH, m, aux, t);  \
  }                                                                                            \
  extern "C" void cvn_df_kernel_dDF##Name(DF_CUBIC_BC_PARAMS(double)) {                        \
    cvn::df::hermite_form::fn<double>(nx, ny, xHint, yHint, x, y, bc, j, k, 0, h, invH, m, aux, t); \
  }
DF_CUBIC_BC_HANDLERS(DF_CUBIC_BC_NAMED)

namespace cvn::df::hermite_form {

#define DF_CUBIC_BC_TABLES(p, T, Precision)                                                                              \
  const DFCubicBCTable<T> kAkima##Precision = {                                                               \
      cvn_df_kernel_##p##DFCubicBCLeftThirdDerCont, cvn_df_kernel_##p##DFCubicBCLeftZeroSecondDer,             \
      cvn_df_kernel_##p##DFCubicBCLeftFirstDer,     cvn_df_kernel_##p##DFCubicBCLeftFirstDer,                  \
      cvn_df_kernel_##p##DFCubicBCLeftSecondDer,    cvn_df_kernel_##p##DFCubicBCLeftSecondDer,                 \
      cvn_df_kernel_##p##DFAkimaCubicBCLeftPeriodic, cvn_df_kernel_##p##DFAkimaCubicBCLeftNoBC,                \
      cvn_df_kernel_##p##DFCubicBCRightThirdDerCont, cvn_df_kernel_##p##DFCubicBCRightZeroSecondDer,           \
      cvn_df_kernel_##p##DFCubicBCRightFirstDer,    cvn_df_kernel_##p##DFCubicBCRightSecondDer,                \
      cvn_df_kernel_##p##DFCubicBCRightFirstDer,    cvn_df_kernel_##p##DFCubicBCRightSecondDer,                \
      cvn_df_kernel_##p##DFAkimaCubicBCRightPeriodic, cvn_df_kernel_##p##DFAkimaCubicBCRightNoBC};            \
  const DFCubicBCTable<T> kBessel##Precision = {                                                              \
      cvn_df_kernel_##p##DFCubicBCLeftThirdDerCont, cvn_df_kernel_##p##DFCubicBCLeftZeroSecondDer,             \
      cvn_df_kernel_##p##DFCubicBCLeftFirstDer,     cvn_df_kernel_##p##DFCubicBCLeftFirstDer,                  \
      cvn_df_kernel_##p##DFCubicBCLeftSecondDer,    cvn_df_kernel_##p##DFCubicBCLeftSecondDer,                 \
      cvn_df_kernel_##p##DFBesselCubicBCLeftPeriodic, no_op<T>,                                               \
      cvn_df_kernel_##p##DFCubicBCRightThirdDerCont, cvn_df_kernel_##p##DFCubicBCRightZeroSecondDer,           \
      cvn_df_kernel_##p##DFCubicBCRightFirstDer,    cvn_df_kernel_##p##DFCubicBCRightSecondDer,                \
      cvn_df_kernel_##p##DFCubicBCRightFirstDer,    cvn_df_kernel_##p##DFCubicBCRightSecondDer,                \
      cvn_df_kernel_##p##DFBesselCubicBCRightPeriodic, no_op<T>};                                             \
  const DFCubicBCTable<T> kHermite##Precision = {                                                             \
      cvn_df_kernel_##p##DFCubicBCLeftThirdDerCont, cvn_df_kernel_##p##DFCubicBCLeftZeroSecondDer,             \
      cvn_df_kernel_##p##DFCubicBCLeftFirstDer,     cvn_df_kernel_##p##DFCubicBCLeftFirstDer,                  \
      cvn_df_kernel_##p##DFCubicBCLeftSecondDer,    cvn_df_kernel_##p##DFCubicBCLeftSecondDer,                 \
      cvn_df_kernel_##p##DFCubicBCLeftFirstDer,     no_op<T>,                                                  \
      cvn_df_kernel_##p##DFCubicBCRightThirdDerCont, cvn_df_kernel_##p##DFCubicBCRightZeroSecondDer,           \
      cvn_df_kernel_##p##DFCubicBCRightFirstDer,    cvn_df_kernel_##p##DFCubicBCRightSecondDer,                \
      cvn_df_kernel_##p##DFCubicBCRightFirstDer,    cvn_df_kernel_##p##DFCubicBCRightSecondDer,                \
      cvn_df_kernel_##p##DFHermiteCubicBCRightPeriodic, no_op<T>};
namespace {
DF_CUBIC_BC_TABLES(s, float, Float)
DF_CUBIC_BC_TABLES(d, double, Double)
}  // namespace

const DFCubicBCTable<float> &bc_tables(BCTables kind, float) {
  return kind == BCTables::Akima ? kAkimaFloat : kind == BCTables::Bessel ? kBesselFloat : kHermiteFloat;
}
const DFCubicBCTable<double> &bc_tables(BCTables kind, double) {
  return kind == BCTables::Akima ? kAkimaDouble : kind == BCTables::Bessel ? kBesselDouble : kHermiteDouble;
}

}  // namespace cvn::df::hermite_form
