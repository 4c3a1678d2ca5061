// Least-significant-digit radix sorts of floats and doubles by bit pattern.
// Sign-set values come first by decreasing magnitude bits, then the others
// by increasing ones: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN, equal
// bit patterns in input order, every pattern (NaN payloads too) kept.
// -8 for a null array, -6 for n < 1, else 0.  Not exported.
#pragma once

#include <cstdint>

extern "C" {
int32_t __qstsRadixSort(float *data, float *work, int32_t n);
int32_t __qstdRadixSort(double *data, double *work, int32_t n);
}
