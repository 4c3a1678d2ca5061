// Hyman cubic splines: Bessel's node slopes limited so that the spline
// follows the monotonicity of the data (the end slopes, from the boundary
// condition, are not limited).  At least four points; every boundary
// condition but none (type 0).
#include "fitting/hermite_form/node_rules.h"

namespace cvn::df::hermite_form {
template <typename T, bool Rows, bool Uniform>
using Hyman = OneEndCell<NodeRule::Hyman, T, Rows, Uniform>;
}  // namespace cvn::df::hermite_form

using cvn::df::hermite_form::Hyman;
DF_HERMITE_FORM_KIND(Hyman, Hyman, (cvn::df::hermite_form::KindRules{4, false, false, false}))
