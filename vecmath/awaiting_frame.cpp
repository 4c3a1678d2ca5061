// Placeholders for the services of the library frame that the vector-math
// kernels and their tests use (per-thread mode, error status and callback,
// error reports), until the frame provides them: each fails loudly, and a
// real definition anywhere in the library takes precedence.  Delete this file
// once the frame's services are in.
#include "frame/export.h"
#include "frame/report.h"
#include "frame/state.h"

extern "C" [[noreturn]] void cvn_xel_kernel_missing(const char *kernel);

#define AWAIT(ret, name, params, visibility)                                         \
  extern "C" ret cvn_missing_##name params { cvn_xel_kernel_missing(#name); }        \
  extern "C" visibility ret name params __attribute__((weak, alias("cvn_missing_" #name)));

#define HIDDEN
#define VISIBLE __attribute__((visibility("default")))

AWAIT(uint32_t, cvn_xel_mode, (void), HIDDEN)
AWAIT(void, cvn_xel_kernel_sReportError,
      (int32_t, int32_t, const float *, const float *, float *, float *, const char *), HIDDEN)
AWAIT(void, cvn_xel_kernel_dReportError,
      (int32_t, int32_t, const double *, const double *, double *, double *, const char *), HIDDEN)
AWAIT(void, cvn_xel_kernel_sReportErrorI,
      (int32_t, int32_t, const float *, int32_t, const float *, int32_t, float *, int32_t, float *,
       int32_t, const char *),
      HIDDEN)
AWAIT(void, cvn_xel_kernel_dReportErrorI,
      (int32_t, int32_t, const double *, int32_t, const double *, int32_t, double *, int32_t,
       double *, int32_t, const char *),
      HIDDEN)
AWAIT(uint32_t, _xelSetMode, (uint32_t), VISIBLE)
AWAIT(uint32_t, _xelGetMode, (void), VISIBLE)
AWAIT(int32_t, _xelGetErrStatus, (void), VISIBLE)
AWAIT(int32_t, _xelClearErrStatus, (void), VISIBLE)
AWAIT(cvn_xel_error_callback, _xelSetErrorCallBack, (cvn_xel_error_callback), VISIBLE)
