// The generators' float and double exports.  Each runs its generator's
// routine under the call's own MXCSR (rng/environment.h): a generator's
// values are the same under every caller environment, and its caller's
// MXCSR comes back whole.  No generator runs an x87 instruction.
#include "frame/export.h"
#include "rng/environment.h"
#include "rng/generators.h"

#define CVN_RNG_EXPORT_REALS(G)                                                                  \
  CVN_EXPORT int __qstsBRng##G(QstStreamState *stream, int n, float *r, float a, float b) {    \
    cvn::rng::OwnMxcsr env;                                                                      \
    return cvn::rng::real_outputs::G(stream, n, r, a, b);                                        \
  }                                                                                              \
  CVN_EXPORT int __qstdBRng##G(QstStreamState *stream, int n, double *r, double a, double b) { \
    cvn::rng::OwnMxcsr env;                                                                      \
    return cvn::rng::real_outputs::G(stream, n, r, a, b);                                        \
  }
CVN_RNG_GENERATORS(CVN_RNG_EXPORT_REALS)
