// What the two-argument arctangent and hypotenuse kernels share: their
// rare-case routines (one behaviour under three names per function, one per
// accuracy) and small helpers on bit patterns.
#pragma once

#include <bit>
#include <cstdint>

#include "vecmath/kernel_frame.h"
#include "vecmath/roots/lanes.h"

extern "C" {
int32_t cvn_xel_kernel_sHypot_HA_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sHypot_LA_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sHypot_EP_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sAtan2_HA_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sAtan2_LA_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sAtan2_EP_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sAtan2pi_HA_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sAtan2pi_LA_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_sAtan2pi_EP_callout(const float *a, const float *b, float *r);
int32_t cvn_xel_kernel_dHypot_HA_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dHypot_LA_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dHypot_EP_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dAtan2_HA_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dAtan2_LA_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dAtan2_EP_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dAtan2pi_HA_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dAtan2pi_LA_callout(const double *a, const double *b, double *r);
int32_t cvn_xel_kernel_dAtan2pi_EP_callout(const double *a, const double *b, double *r);
}

namespace cvn::xel::atan2_hypot {

inline float f32(uint32_t b) { return std::bit_cast<float>(b); }
inline double f64(uint64_t b) { return std::bit_cast<double>(b); }
inline uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }
inline uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }

// 2^e as a double, for -1022 <= e <= 1023.
inline double pow2(int e) { return f64((uint64_t)(e + 1023) << 52); }

// Dekker's split of v: a head of 26 significant bits and the exact rest.
struct Split {
  double hi, lo;
};
inline Split split(double v) {
  const double t = v * 134217729.0;  // 2^27 + 1
  const double h = t - (t - v);
  return {h, v - h};
}

}  // namespace cvn::xel::atan2_hypot
