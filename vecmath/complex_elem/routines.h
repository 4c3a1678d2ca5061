// The scalar routines of the complex elementary functions (not exported).
//
// Extended routines take the addresses of 80-bit x87 values in 16-byte
// slots, the result first, and return the result address; they read their
// arguments before writing, so a result slot may be an argument slot.  They
// run under the caller's x87 control word and assume 64-bit precision,
// rounding to nearest and all exceptions masked, as the element-loop kernels
// set it.  Double-complex routines take (result, argument) or, for the
// power, (result, base, exponent), read their arguments completely before
// writing and return the result address.  The complex Exp, Ln and Sqrt
// kernels build on zExpScalar, zLnScalar and SqrtExt.
#pragma once

#include <cstdint>

#include "cvn_xel.h"

extern "C" {

// Sine, cosine, hyperbolic sine and cosine; tangent of a real value.
void cvn_xel_kernel_SinCosExt(long double *x, long double *sin, long double *cos);
long double *cvn_xel_kernel_SinExt(long double *r, long double *x);
long double *cvn_xel_kernel_CosExt(long double *r, long double *x);
void cvn_xel_kernel_SinhCoshExt(long double *x, long double *sinh, long double *cosh);
long double *cvn_xel_kernel_SinhExt(long double *r, long double *x);
long double *cvn_xel_kernel_CoshExt(long double *r, long double *x);
long double *cvn_xel_kernel_zTanhScalar_trig(long double *r, long double *x);
// |v| >= 2^30: returns q = floor(|v| 4/pi) mod 2^32 and writes F pi/4 as two
// doubles, F the fraction left after taking the even multiple nearest to q.
// The second argument is not used (callers pass 0).
uint32_t cvn_xel_kernel_TrigReduceExt(long double *v, int32_t unused, double *r);

// Real helpers of the inverse functions and logarithms.
double cvn_xel_kernel_FabsD(double x);
long double *cvn_xel_kernel_FabsExt(long double *r, long double *x);
long double *cvn_xel_kernel_SqrtExt(long double *r, long double *x);
long double *cvn_xel_kernel_Atan2Ext(long double *r, long double *y, long double *x);
long double *cvn_xel_kernel_Log1pExt(long double *r, long double *x);
long double *cvn_xel_kernel_AcosExt(long double *r, long double *x);
long double *cvn_xel_kernel_AsinExt(long double *r, long double *x);
long double *cvn_xel_kernel_AcoshExt(long double *r, long double *x);
long double *cvn_xel_kernel_AsinhExt(long double *r, long double *x);
long double *cvn_xel_kernel_zAtanhScalar_aux1(long double *r, long double *x);  // atanh
long double *cvn_xel_kernel_zAtanhScalar_aux2(long double *r, long double *x);  // atan

// e^x of an extended x, in the extended range.
long double *cvn_xel_kernel_zExpScalar_exp(long double *r, long double *x);

// Double-complex functions of one element.
cvn_xel_complex16 *cvn_xel_kernel_zCosScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zSinScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zTanScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zCoshScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zSinhScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zTanhScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zAcosScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zAsinScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zAtanScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zAcoshScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zAsinhScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zAtanhScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zLnScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zLog10Scalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zExpScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
cvn_xel_complex16 *cvn_xel_kernel_zPowScalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a,
                                             const cvn_xel_complex16 *b);

// The two rare-case chains of the complex exponential kernels: one body
// under both sets of names.  The scalar routine sets the x87 precision to 64
// bits itself (and restores it); the callout returns XEL_ERRSTATUS_OVERFLOW
// for finite non-zero input parts with an infinite result part, otherwise
// XEL_ERRSTATUS_NONE.
int32_t cvn_xel_kernel_zExp_LA_EP_callout(const cvn_xel_complex16 *a, cvn_xel_complex16 *r);
cvn_xel_complex16 *cvn_xel_kernel_zExp_LA_EP_scalar(cvn_xel_complex16 *r,
                                                    const cvn_xel_complex16 *a);
long double *cvn_xel_kernel_zExp_LA_EP_exp(long double *r, long double *x);
void cvn_xel_kernel_zExp_LA_EP_sincos(long double *x, long double *sin, long double *cos);
uint32_t cvn_xel_kernel_zExp_LA_EP_reduce(long double *v, int32_t unused, double *r);
int32_t cvn_xel_kernel_zExpI_HA_callout(const cvn_xel_complex16 *a, cvn_xel_complex16 *r);
cvn_xel_complex16 *cvn_xel_kernel_zExpI_HA_scalar(cvn_xel_complex16 *r, const cvn_xel_complex16 *a);
long double *cvn_xel_kernel_zExpI_HA_exp(long double *r, long double *x);
void cvn_xel_kernel_zExpI_HA_sincos(long double *x, long double *sin, long double *cos);
uint32_t cvn_xel_kernel_zExpI_HA_reduce(long double *v, int32_t unused, double *r);
}
