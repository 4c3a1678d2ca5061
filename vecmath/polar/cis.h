// CIS from a sine-cosine policy: the same arithmetic, the pair stored as one
// complex number (cos x, sin x), and nothing reported.
#pragma once

#include "vecmath/polar/polar.h"

namespace cvn::xel::polar {

// The rare-case routine of CIS: (x, pair) -> status, always
// XEL_ERRSTATUS_NONE.
template <typename T>
using CisRoutine = int32_t (*)(const T *x, T *pair);

// P::compute gives {sin x, cos x} and P::callout(x, sin, cos) settles the
// lanes it flags; `routine` is that callout behind the CIS interface.
template <class P, CisRoutine<typename P::T> routine>
struct Cis : P {
  using T = typename P::T;
  static constexpr const char *name = sizeof(T) == 4 ? "vcCIS" : "vzCIS";
  static constexpr bool pairs = true;  // also keeps the frame from P's unflagged(), in P's order
  template <class L>
  static Two<L> compute(L x, typename L::M &rare) {
    const Two<L> y = P::compute(x, rare);
    return {{y.v[1], y.v[0]}};
  }
  static int32_t callout(const T *x, T *re, T *im) {
    T pair[2] = {*re, *im};
    const int32_t status = routine(x, pair);
    *re = pair[0];
    *im = pair[1];
    return status;
  }
};

// The rare-case routine of CIS on P's: the pair (cos, sin) that P's callout
// leaves, whose status (a domain error for an infinity) CIS does not report.
template <class P>
int32_t cis_rare(const typename P::T *x, typename P::T *pair) {
  P::callout(x, &pair[1], &pair[0]);
  return XEL_ERRSTATUS_NONE;
}

}  // namespace cvn::xel::polar
