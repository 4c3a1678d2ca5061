// Coefficient tables of the Poisson variates without rejection.
#pragma once

namespace cvn::rng::dist {

extern const double kPoissonNormalTable[7][24];
extern const double kPoissonVTable[18][20];

}  // namespace cvn::rng::dist
