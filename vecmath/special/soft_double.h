// IEEE double arithmetic on bit patterns in integer registers: rounded to
// nearest (ties to even) whatever the MXCSR and x87 settings, with gradual
// underflow, and without raising any floating-point flag.  The
// single-precision Jn routine runs its backward recurrence in it.
//
// NaNs: the first operand that is a NaN comes back with its quiet bit set;
// an invalid operation (Inf - Inf, 0 Inf, 0/0, Inf/Inf) gives the default
// NaN 0xFFF8000000000000.  Zeros, infinities and subnormals follow IEEE 754.
#pragma once

#include <cstdint>

namespace cvn::xel::special {

uint64_t cvn_xel_kernel_sJn_soft_dadd(uint64_t a, uint64_t b);
uint64_t cvn_xel_kernel_sJn_soft_dsub(uint64_t a, uint64_t b);
uint64_t cvn_xel_kernel_sJn_soft_dmul(uint64_t a, uint64_t b);
uint64_t cvn_xel_kernel_sJn_soft_ddiv(uint64_t a, uint64_t b);
uint64_t cvn_xel_kernel_sJn_soft_ftod(float x);
float cvn_xel_kernel_sJn_soft_dtof(uint64_t a);
uint64_t cvn_xel_kernel_sJn_soft_u32tod(uint32_t v);
uint64_t cvn_xel_kernel_sJn_soft_u64tod(uint64_t v);

}  // namespace cvn::xel::special
