// sin(x + k pi/4) and cos(x + k pi/4) for the large-argument forms of the
// Bessel functions (k = -1 for J0 and Y0, -3 for J1 and Y1, -(2m + 1) for
// the asymptotic zones of Jn and Yn), in double precision.
//
// Below 2^29 the argument is reduced as a - n pi/4 with n the integer
// nearest a 4/pi that makes n + k even, and pi/4 in pieces whose products
// with n are exact (three below 2^17, four from there on; the plain form
// takes the four everywhere).  From 2^29 on the reduction is exact in
// integer arithmetic: a (4/pi) modulo 8 from a 192-bit window of 4/pi
// chosen by the exponent, its fraction times pi/4 rounded once; the angle
// it gives is right for every double.
//
// Two forms of the polynomial and reduction steps: Fused, every product that
// feeds a sum one fused multiply-add (the single-precision J0 of the AVX2
// build), and Plain, every operation rounded on its own (every other Bessel
// routine, and all of them in the compatible build), which gives the same
// bits in both builds.
#pragma once

#include <cstdint>

namespace cvn::xel::special {

enum class Form { plain, fused };

// Stores sin(x + phase pi/4) and cos(x + phase pi/4); returns the octant
// count of the assembly (unused by the callers).
template <Form form>
int32_t bessel_sincos(double x, int32_t phase, double *sine, double *cosine);

// The large-argument reduction alone, for a >= 2^29 finite: a + k0 pi/4 =
// u pi/4 + *r with u even (returned modulo 8) and |*r| <= pi/4.
int32_t bessel_reduce_large(double a, int32_t k0, double *r);

}  // namespace cvn::xel::special
