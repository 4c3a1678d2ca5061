// Bessel cubic splines: the slope at an interior node is that of the
// parabola through the node and its two neighbours.  At least four points;
// every boundary condition but none (type 0).
#include "fitting/hermite_form/node_rules.h"

namespace cvn::df::hermite_form {
template <typename T, bool Rows, bool Uniform>
using Bessel = OneEndCell<NodeRule::Bessel, T, Rows, Uniform>;
}  // namespace cvn::df::hermite_form

using cvn::df::hermite_form::Bessel;
DF_HERMITE_FORM_KIND(Bessel, Bessel, (cvn::df::hermite_form::KindRules{4, false, false, false}))
