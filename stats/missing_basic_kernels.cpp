// Placeholders for the basic-estimate kernels that are not part of this
// build yet: each prints its name through the host and aborts.  A real
// kernel defined anywhere in the library replaces its placeholder at link
// time; tools/status lists the ones still standing.
#include "stats/basic_kernels.h"

extern "C" [[noreturn]] void cvn_xel_kernel_missing(const char *kernel);

#define MISSING_(name)                                                                 \
  extern "C" void cvn_missing_##name() { cvn_xel_kernel_missing(#name); }              \
  extern "C" void name() __attribute__((weak, alias("cvn_missing_" #name)));
#define MISSING(suffix) MISSING_(__qstdSSBasicKernel_##suffix) MISSING_(__qstsSSBasicKernel_##suffix)
QST_SS_BASIC_KERNEL_LIST(MISSING)
