// Which build of the kernel library this is: 7 for the AVX2 + FMA build,
// 1 for the compatible build.
#include "frame/export.h"

CVN_EXPORT int dll_cpu_version(void) { return CVN_XEL_AVX2 ? 7 : 1; }
