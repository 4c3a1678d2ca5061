// Error reporting of the vector-math kernels (internal interface).
//
// A kernel stores the rare-case result at the failing element, then calls the
// report routine of its element type and stride form, then re-reads the
// element: the report may have replaced it.  a1/a2 are the kernel's input
// vectors and r1/r2 its result vectors as it received them (the first
// element, not the failing one); a function of one argument passes a1 twice,
// one of one result r1 twice.  `name` is the public name ("vsExp").
#pragma once

#include <cstdint>

#include "cvn_xel.h"

extern "C" {

void cvn_xel_kernel_sReportError(int32_t status, int32_t index, const float *a1, const float *a2,
                                 float *r1, float *r2, const char *name);
void cvn_xel_kernel_dReportError(int32_t status, int32_t index, const double *a1,
                                 const double *a2, double *r1, double *r2, const char *name);
void cvn_xel_kernel_cReportError(int32_t status, int32_t index, const cvn_xel_complex8 *a1,
                                 const cvn_xel_complex8 *a2, cvn_xel_complex8 *r1,
                                 cvn_xel_complex8 *r2, const char *name);
void cvn_xel_kernel_zReportError(int32_t status, int32_t index, const cvn_xel_complex16 *a1,
                                 const cvn_xel_complex16 *a2, cvn_xel_complex16 *r1,
                                 cvn_xel_complex16 *r2, const char *name);

// Strided forms: the element of each vector is at index x its increment.
void cvn_xel_kernel_sReportErrorI(int32_t status, int32_t index, const float *a1, int32_t inca1,
                                  const float *a2, int32_t inca2, float *r1, int32_t incr1,
                                  float *r2, int32_t incr2, const char *name);
void cvn_xel_kernel_dReportErrorI(int32_t status, int32_t index, const double *a1, int32_t inca1,
                                  const double *a2, int32_t inca2, double *r1, int32_t incr1,
                                  double *r2, int32_t incr2, const char *name);
void cvn_xel_kernel_cReportErrorI(int32_t status, int32_t index, const cvn_xel_complex8 *a1,
                                  int32_t inca1, const cvn_xel_complex8 *a2, int32_t inca2,
                                  cvn_xel_complex8 *r1, int32_t incr1, cvn_xel_complex8 *r2,
                                  int32_t incr2, const char *name);
void cvn_xel_kernel_zReportErrorI(int32_t status, int32_t index, const cvn_xel_complex16 *a1,
                                  int32_t inca1, const cvn_xel_complex16 *a2, int32_t inca2,
                                  cvn_xel_complex16 *r1, int32_t incr1, cvn_xel_complex16 *r2,
                                  int32_t incr2, const char *name);

// Sets errno from the context's status.
void cvn_xel_kernel_SetErrno(const cvn_xel_error_context *context);
}
