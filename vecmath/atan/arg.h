// The argument of a point (x, y) in double-double arithmetic, for the
// rare-case routines of the two-part arctangents (complex Arg, Atan2).
#pragma once

#include <cstdint>

namespace cvn::xel::atan {

// The argument in [0, pi] of (x, y) with |x| = X and |y| = Y, for finite
// positive X and Y whose exponents differ by less than 54: atan(Y/X), or
// pi - atan(Y/X) when x is negative (`negative`), carried in double-double
// with the 114-row table of atan(b_k) and rounded to double once.
double arg_positive(double X, double Y, bool negative);

// The same argument before its rounding: hi + lo with hi the rounded
// argument that arg_positive returns, for a caller that scales it further.
struct Parts {
  double hi, lo;
};
Parts arg_positive_parts(double X, double Y, bool negative);

}  // namespace cvn::xel::atan
