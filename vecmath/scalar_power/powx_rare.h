// The scalar routines of Powx: the result and status of a^b for any pair,
// used for every lane that a Powx kernel's vector path flags.
#pragma once

#include <cstdint>

extern "C" {
int32_t cvn_xel_kernel_sPowx_LA_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sPowx_HA_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sPowx_EP_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_dPowx_LA_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dPowx_HA_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dPowx_EP_callout(const double *a, const double *b, double *r);
}
