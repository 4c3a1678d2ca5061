// Data far from zero beside their spread lose that spread to rounding in any
// sum of products formed from them (a centre c and spread s give raw second
// moments (c^2 + s^2) / s^2 times the central ones), and in any centre
// rounded to the element type, from which deviations are then taken.  The
// robust routines work on a variable less a shift when its centre lies more
// than kFarFromZero spreads from 0, and leave it alone otherwise: within it
// the rounding of a centre is below 2^-47 of the spread in double, 2^-21 in
// float.
#pragma once

#include <cmath>

namespace cvn::stats {

template <class T>
inline constexpr double kFarFromZero = sizeof(T) == 8 ? 64 : 8;

// The shift of a variable of the given centre and spread: the centre, or 0.
template <class T>
T far_shift(T centre, T spread) {
  return std::isfinite(centre) && std::fabs(centre) > (T)kFarFromZero<T> * spread ? centre : T(0);
}

}  // namespace cvn::stats
