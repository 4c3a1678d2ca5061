// Placeholders for the generator functions that are not part of this build
// yet.
//
// Every function of a built-in registry row gets a weak, exported definition
// here that prints its name through the host and aborts, so that a stream of
// an unfinished generator fails loudly instead of producing numbers.  The
// real function, defined anywhere else in the library, takes precedence at
// link time; tools/status lists the names that still resolve to their
// placeholder.
#include "cvn_rng.h"

extern "C" [[noreturn]] void cvn_xel_kernel_missing(const char *kernel);

#define CVN_RNG_MISSING(name, params)                                         \
  extern "C" int cvn_missing_##name params { cvn_xel_kernel_missing(#name); } \
  extern "C" int name params __attribute__((weak, alias("cvn_missing_" #name), visibility("default")));

#define CVN_RNG_MISSING_GENERATOR(G)                                                    \
  CVN_RNG_MISSING(__qstBRng##G##InitStream, (int, QstStreamState *, int, const void *)) \
  CVN_RNG_MISSING(__qstsBRng##G, (QstStreamState *, int, float *, float, float))        \
  CVN_RNG_MISSING(__qstdBRng##G, (QstStreamState *, int, double *, double, double))     \
  CVN_RNG_MISSING(__qstiBRng##G, (QstStreamState *, int, unsigned *))

#include "rng/generators.h"
CVN_RNG_GENERATORS(CVN_RNG_MISSING_GENERATOR)
