// Routines of the robust statistics that the library keeps to itself.
#pragma once

#include <cstdint>

extern "C" {
// Q(a, x), the regularised upper incomplete gamma function; 1 for x <= 0 or
// a <= 0.
double __qstdGammaQ(double a, double x);
// ln|Gamma(x)|, with the sign of Gamma(x) in *sign (-1 for -0).
double __qstdLGammaCore(double x, int32_t *sign);
// *result = ln Gamma(*argument) in extended precision for arguments in
// [0.875, 512); 0 below 0.875.
void __qstdLGammaHelper(long double *result, const long double *argument);
}
