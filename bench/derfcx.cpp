// Double-precision erfcx, ns per element: one kernel in all three slots (the
// HA slot is measured), on arguments of both signs and on non-negative ones
// only, whose passes never run the negative branch.  No vector peer has
// the function.
#include "harness.h"

namespace {

using namespace cvn::bench;

const bool registered = [] {
  register_unary_slot<double>("dErfcx", XEL_SLOT_HA, -26.0, 100.0);
  register_unary_slot<double>("dErfcx", XEL_SLOT_HA, 0.0, 100.0, "non-negative");
  return true;
}();

}  // namespace
