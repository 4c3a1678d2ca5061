// The scalar routines of the gamma, exponential-integral and Bessel
// functions that other routines of the family (or the tests) call.
#pragma once

#include <cstdint>

#include "vecmath/special/bessel_sincos.h"
#include "vecmath/special/x87.h"

namespace cvn::xel::special {

// The scalar routines behind the kernels: (argument, result) -> status.
int32_t cvn_xel_kernel_sLGamma_HA_callout(const float *in, float *out);
int32_t cvn_xel_kernel_sTGamma_callout(const float *in, float *out);
int32_t cvn_xel_kernel_dLGamma_callout(const double *in, double *out);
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
// P and Q of the Hankel expansion of order m at a (double precision).
void hankel_pq(uint32_t m, double a, int cap, double &P, double &Q);

}  // namespace cvn::xel::special
