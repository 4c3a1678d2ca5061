// The basic generators of the registry's built-in rows, in row order, and
// the declarations of their four functions:
//   __qstBRng<G>InitStream, __qstsBRng<G>, __qstdBRng<G>, __qstiBRng<G>.
// For the abstract generators the two slots of the other output types are
// the wrong-kind routine under the names this scheme gives.  The float and
// double exports are made in one place (rng/reals.cpp) from each
// generator's cvn::rng::real_outputs::<G> of that type.
#pragma once

#include "cvn_rng.h"

#define CVN_RNG_GENERATORS(X) \
  X(MCG31M1)                  \
  X(R250)                     \
  X(MRG32K3A)                 \
  X(MCG59)                    \
  X(WH)                       \
  X(Sobol)                    \
  X(Niederr)                  \
  X(MT19937)                  \
  X(MT2203)                   \
  X(iAbstract)                \
  X(dAbstract)                \
  X(sAbstract)                \
  X(SFMT19937)                \
  X(TRNG)                     \
  X(ARS5)                     \
  X(PHILOX4X32X10)

#define CVN_RNG_DECLARE_GENERATOR(G)                                                                      \
  extern "C" int __qstBRng##G##InitStream(int method, QstStreamState *stream, int n, const void *params); \
  extern "C" int __qstsBRng##G(QstStreamState *stream, int n, float *r, float a, float b);                \
  extern "C" int __qstdBRng##G(QstStreamState *stream, int n, double *r, double a, double b);             \
  extern "C" int __qstiBRng##G(QstStreamState *stream, int n, unsigned *r);
CVN_RNG_GENERATORS(CVN_RNG_DECLARE_GENERATOR)

namespace cvn::rng::real_outputs {
#define CVN_RNG_DECLARE_REALS(G)                                     \
  int G(QstStreamState *stream, int n, float *r, float a, float b); \
  int G(QstStreamState *stream, int n, double *r, double a, double b);
CVN_RNG_GENERATORS(CVN_RNG_DECLARE_REALS)
#undef CVN_RNG_DECLARE_REALS
}  // namespace cvn::rng::real_outputs
