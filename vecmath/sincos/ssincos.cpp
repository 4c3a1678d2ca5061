// Sine and cosine, single precision ("vsSinCos"): the kernels of the policies in ssincos.h.
#include "vecmath/sincos/ssincos.h"

CVN_XEL_SLOT_KERNELS_OF(TWORES, cvn_xel_kernel_sSinCos, SinCosLA, SinCosHA, SinCosEP,
                        SinCosCompat)
