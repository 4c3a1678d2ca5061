// Double-precision inverse normal distribution function, ns per element,
// every slot of the unit-stride table, on arguments of the vector path.  It
// has no vector peer; LA and EP are to be faster than HA.
#include "harness.h"

namespace {

using namespace cvn::bench;

const bool registered = [] {
  for (int slot = 0; slot < 3; ++slot) register_unary_slot<double>("dCdfNormInv", slot, 0.001, 0.999);
  return true;
}();

}  // namespace
