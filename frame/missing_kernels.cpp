// Placeholders for kernels that are not part of this build yet.
//
// Every kernel named in this build's tables gets a weak definition here that
// prints which kernel is missing through the host and aborts; a real kernel,
// defined anywhere else in the library, takes precedence at link time.  A
// placeholder never returns a value.  tools/status lists the slots that still
// hold one (it compares each kernel's address with its placeholder's).
#include <cstdlib>

#include "cvn_core.h"
#include "frame/xel_slots.h"

extern "C" [[noreturn]] __attribute__((noinline, cold)) void cvn_xel_kernel_missing(
    const char *kernel) {
  cvn_serv_print(1, CVN_MSG_KERNEL_MISSING, 1, kernel);
  std::abort();
}

#define XEL_MISSING(name) XEL_MISSING_(name)
#define XEL_MISSING_(name)                                                                  \
  extern "C" void XEL_PASTE(cvn_missing_, name)() {                                     \
    cvn_xel_kernel_missing(#name);                                                          \
  }                                                                                         \
  extern "C" void name() __attribute__((weak, alias("cvn_missing_" #name)));

#define XEL_MISSING_FORM(t, F, form, k, c) XEL_RECORD_BUILDS(XEL_MISSING, t, F, form, k, c)
#define XEL_MISSING_STRIDED_1(t, F, k, c) XEL_MISSING_FORM(t, F, I, k, c)
#define XEL_MISSING_STRIDED_0(t, F, k, c)
#define XEL_MISSING_STRIDED(has, t, F, k, c) XEL_PASTE(XEL_MISSING_STRIDED_, has)(t, F, k, c)

#define XEL_FUNCTION(t, F, family, kernels, la, ha, ep, compat) \
  XEL_MISSING_FORM(t, F, , kernels, compat)                     \
  XEL_MISSING_STRIDED(XEL_HAS_STRIDED_##family, t, F, kernels, compat)
#include "cvn_xel_functions.h"
#undef XEL_FUNCTION
