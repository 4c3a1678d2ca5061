// The scalar routines of the gamma, exponential-integral and Bessel
// functions that other routines of the family (or the tests) call.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "vecmath/special/bessel_sincos.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

// The scalar routines behind the kernels: (argument, result) -> status.
int32_t cvn_xel_kernel_sLGamma_HA_callout(const float *in, float *out);
int32_t cvn_xel_kernel_sTGamma_callout(const float *in, float *out);
int32_t cvn_xel_kernel_dLGamma_callout(const double *in, double *out);
// ln Gamma(y) in extended precision for 0.875 <= y < 512 (0 below 0.875).
ext cvn_xel_kernel_dLGamma_positive(ext y);
int32_t cvn_xel_kernel_dTGamma_HA_callout(const double *in, double *out);
int32_t cvn_xel_kernel_sExpInt1_LA_HA_callout(const float *in, float *out);
int32_t cvn_xel_kernel_sExpInt1_EP_callout(const float *in, float *out);
int32_t cvn_xel_kernel_dExpInt1_LA_HA_callout(const double *in, double *out);
int32_t cvn_xel_kernel_dExpInt1_EP_callout(const double *in, double *out);
int32_t cvn_xel_kernel_sI0_callout(const float *in, float *out);
int32_t cvn_xel_kernel_sI1_callout(const float *in, float *out);
int32_t cvn_xel_kernel_dI0_callout(const double *in, double *out);
int32_t cvn_xel_kernel_dI1_callout(const double *in, double *out);
int32_t cvn_xel_kernel_sJ0_callout(const float *in, float *out);
int32_t cvn_xel_kernel_sJ1_scalar(const float *in, float *out);
int32_t cvn_xel_kernel_dJ0_scalar(const double *in, double *out);
int32_t cvn_xel_kernel_dJ1_scalar(const double *in, double *out);
int32_t cvn_xel_kernel_sY0_scalar(const float *in, float *out);
int32_t cvn_xel_kernel_sY1_scalar(const float *in, float *out);
int32_t cvn_xel_kernel_dY0_scalar(const double *in, double *out);
int32_t cvn_xel_kernel_dY1_scalar(const double *in, double *out);
int32_t cvn_xel_kernel_sJn_callout(const float *in, const float *nu, float *out);
int32_t cvn_xel_kernel_dJn_callout(const double *in, const double *nu, double *out);
int32_t cvn_xel_kernel_sYn_callout(const float *in, const float *nu, float *out);
int32_t cvn_xel_kernel_dYn_callout(const double *in, const double *nu, double *out);

// The single-precision J0 in either form: fused in the AVX2 build's J0
// kernel, plain in the compatible build and inside Jn.
template <Form form>
int32_t sj0_scalar(const float *in, float *out);
// The first-zone polynomials of the double-precision J0 and J1 (the second
// with 0.5 x below 2^-57 and the sign of x), which Y0 and Y1 use.
double dj0_first_zone(double a);
double dj1_first_zone(double x);

// The double logarithm of the single-precision log-gamma and exponential
// integral (fused in the AVX2 build).
double scalar_log(double x);
// The logarithm of the Y routines, on the software fused multiply-add:
// 0, or -1 for +-0 (-Inf) and -2 for a negative x (a NaN).
int32_t y_log(double x, double *out);
// The single-precision logarithm of the Yn series.
int32_t cvn_xel_kernel_sYn_logf(float x, float *result);

// Extended-precision logarithm and exponential (x87 at 64-bit precision),
// and their EP twins.
ext ext_log(ext x);
ext ext_exp(ext x);
ext ext_log_ep(ext x);
ext ext_exp_ep(ext x);

// sin and cos of x + k pi/4 as float pairs, for x >= 1000.
int32_t cvn_xel_kernel_sJn_phase_sincos(float x, int32_t k, float sine[2], float cosine[2]);

// The order of Jn and Yn: nu truncated toward zero; `wide` for NaN, +-Inf
// and |nu| >= 2^31, which stand for n = -2^31.
struct Order {
  int32_t n;
  uint32_t m;  // |n|
  bool wide;
};
Order order_of(double nu);
float sjn_zero_bound(uint32_t m);
double djn_zero_bound(uint32_t m);
float syn_overflow_bound(uint32_t m);
double dyn_overflow_bound(uint32_t m);
// -v where `flip` says so.
template <typename T>
T flipped(T v, bool flip) {
  return flip ? -v : v;
}

// The default quiet NaN of an invalid operation (raising the flag).
template <typename T>
T invalid() {
  const T zero = simd::opaque(T(0));
  return zero / zero;
}

// P and Q of the Hankel expansion of order m at a: at most `cap` terms,
// stopped where the terms |term| (|term/P| when `relative`) start to grow
// again or where `settled(P)` says that P no longer moves.
template <bool relative, typename T, class Settled>
void hankel_pq(uint32_t m, T a, int cap, T &P, T &Q, Settled settled) {
  const T mu = ((T)m * T(4)) * (T)m, e8 = a * T(8);
  P = 1;
  Q = (mu - T(1)) / e8;
  T term = Q, u = 1;
  bool decreasing = false;
  T t = 3, r = 2, o = 5, w = 3, s = -1;
  for (int i = 0; i < cap; ++i) {
    const T B = ((mu - t * t) / (e8 * r)) * term;
    term = ((mu - o * o) / (e8 * w)) * B;
    if (s < 0) {
      P = P - B;
      Q = Q - term;
    } else {
      P = P + B;
      Q = Q + term;
    }
    r += 2;
    w += 2;
    t += 4;
    o += 4;
    const T delta = std::fabs(relative ? term / P : term);
    if (u > delta) {
      u = delta;
      decreasing = true;
    } else if (decreasing) {
      break;
    }
    s = -s;
    if (settled(P)) break;
  }
}

// The Hankel asymptotic form of J_m (Y_m for `second_kind`) at a, double
// precision, with the phase a - (2m + 1) pi/4: sqrt(2/(pi a)) times
// P cos - Q sin (Q cos + P sin), at most `cap` terms.
double hankel_asymptotic(uint32_t m, double a, int cap, bool second_kind);

// Whether the Hankel expansion of order m converges at a to the working
// precision of either routine.  Its terms (mu - 1)(mu - 9)...(mu - (2k -
// 1)^2)/(k! (8a)^k), mu = 4m^2, are about z^k/k! with z = m^2/(2a) while
// k is well below m: for z above 1 they grow to about e^z/sqrt(2 pi z)
// before they fall, and P and Q, of size 1, cancel as many digits (ten at
// m = 1000 and a = 21,000).  From a = m^2/2 on they fall from the first,
// below 2^-53 within twenty.  Below it the forward recurrences serve,
// stable above the order, in m - 1 steps.
inline bool hankel_converges(uint32_t m, double a) {
  const double dm = (double)m;
  return a >= 0.5 * dm * dm;
}

// The kernel of a function whose every element goes through its scalar
// routine, `block` elements a step (on the 128-bit lanes but for a block of
// eight floats).
template <typename T, int32_t (*routine)(const T *, T *), const char *const *name_, int block = 16 / sizeof(T)>
struct ScalarPolicy : PerElement<T> {
  static constexpr const char *name = *name_;
  using V = std::conditional_t<sizeof(T) == 4,
                               std::conditional_t<block == 8, typename simd::lanes_of<float>::wide, simd::f32x4>,
                               simd::f64x2>;
  using StridedV = V;
  static constexpr int unit_block = block;
  static constexpr int strided_block = block;
  static int32_t callout(const T *x, T *y) { return routine(x, y); }
};

// The same for a function of an order, which the kernel passes on.
template <typename T, int32_t (*routine)(const T *, const T *, T *), const char *const *name_>
struct OrderPolicy : OrderOf<PerElement<T>> {
  static constexpr const char *name = *name_;
  using V = std::conditional_t<sizeof(T) == 4, simd::f32x4, simd::f64x2>;
  using StridedV = V;
  static constexpr int unit_block = V::lanes;
  static constexpr int strided_block = V::lanes;
  int32_t callout(const T *x, T *y) const { return routine(x, &this->nu, y); }
};

}  // namespace cvn::xel::special
