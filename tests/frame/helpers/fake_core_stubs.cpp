// Every host service the kernel library imports, so that it binds to this
// library; those it should not need here end the process.
#include <cstdlib>

#define CVN_HOST_IMPORT(name) \
  extern "C" __attribute__((weak)) void name() { std::abort(); }
#include "host/imports.h"
#undef CVN_HOST_IMPORT
