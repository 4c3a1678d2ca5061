// Sine and cosine, double precision ("vdSinCos"): the kernels of the policies in dsincos.h.
#include "vecmath/sincos/dsincos.h"

CVN_XEL_SLOT_KERNELS_OF(TWORES, cvn_xel_kernel_dSinCos, SinCosLA, SinCosHA, SinCosEP, SinCosHA)
