// Hermite cubic splines: the slopes at the interior nodes are the caller's
// internal conditions ic[0 ... nx - 3], one array for every function.  At
// least three points; every boundary condition but none (type 0).  The
// periodic condition gives both ends the slope bc[0], so it needs bc
// whatever the spline type, and every construction needs ic.
#include "fitting/hermite_form/node_rules.h"

namespace cvn::df::hermite_form {
template <typename T, bool Rows, bool Uniform>
using Hermite = OneEndCell<NodeRule::Hermite, T, Rows, Uniform>;
}  // namespace cvn::df::hermite_form

using cvn::df::hermite_form::Hermite;
DF_HERMITE_FORM_KIND(Hermite, Hermite, (cvn::df::hermite_form::KindRules{3, false, true, true}))
