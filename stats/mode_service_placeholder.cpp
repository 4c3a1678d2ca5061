// The correlation store brackets its InvSqrt call with _xelSetMode.  Until
// the vector-math mode service is part of the build, that name is a loud
// placeholder: weak and exported, so that the real service replaces it at
// link time and keeps its export.  Delete this file once the service lands.
#include <cstdint>

extern "C" [[noreturn]] void cvn_xel_kernel_missing(const char *kernel);

extern "C" uint32_t cvn_missing__xelSetMode(uint32_t) { cvn_xel_kernel_missing("_xelSetMode"); }
extern "C" __attribute__((weak, alias("cvn_missing__xelSetMode"), visibility("default"))) uint32_t
_xelSetMode(uint32_t);
