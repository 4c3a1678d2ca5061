// Natural logarithm in x87 extended precision, for the scalar routines that
// carry their intermediate results in that format (complex inverse
// functions, complex logarithms and powers, the statistics' log-gamma).
// Not exported.
#pragma once

extern "C" {

// *out = ln *x, both 80-bit extended values in 16-byte slots.  Computes on the
// x87 unit under the caller's control word, which it neither reads nor
// changes: its constants assume 64-bit precision, rounding to nearest and all
// exceptions masked.  Special arguments raise the x87 invalid-operation
// (negative numbers, -Inf) or divide-by-zero (+0, -0) flag; nothing is
// reported otherwise.  *x is left as it was.
void cvn_xel_kernel_LnExt(long double *out, long double *x);
}
