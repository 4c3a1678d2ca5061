// Double-precision inverse error functions, ns per element, every slot of
// the unit-stride tables at 1,000 and 1,000,000 elements.  No vector peer
// has them; the LA and EP slots are to be faster than HA (ErfInv EP first:
// the Gaussian inverse method draws through it).
#include "harness.h"

namespace {

using namespace cvn::bench;

struct Function {
  const char *name;
  double lo, hi;
};
const Function kFunctions[] = {
    {"dErfInv", -0.999999, 0.999999},
    {"dErfcInv", 1e-6, 2 - 1e-6},
};

const bool registered = [] {
  for (const Function &f : kFunctions)
    for (int slot = 0; slot < 3; ++slot) register_unary_slot<double>(f.name, slot, f.lo, f.hi);
  return true;
}();

}  // namespace
