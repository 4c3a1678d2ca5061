// Per-thread state of the vector-math service (internal interface).
#pragma once

#include <cstdint>

#include "cvn_xel.h"

extern "C" {

// One record per thread, zeroed at creation.
struct cvn_xel_thread_state {
  uint32_t mode;                    // 0 until the first read of the mode
  int32_t err_status;               // last status stored by a report or _xelSetErrStatus
  cvn_xel_error_callback callback;  // caller's error callback or null
  uint64_t reserved;
  const void *input_base;           // set by _xelSetInterfInputVectorPointer
};

// The calling thread's record, created on first use; null only when it cannot
// be created and the host's exit service returned.
cvn_xel_thread_state *cvn_xel_kernel_GetThreadState(void);

// The OR of the mode tokens in the environment, or -1 when the variable is
// absent, empty or malformed.
int64_t cvn_xel_kernel_ReadModeEnv(void);

// The calling thread's mode word, initialised on first use: what kernels read
// once per call (the same as _xelGetMode, without the exported name's PLT).
uint32_t cvn_xel_mode(void);

// For the library's own callers of kernels (the random-number distributions):
// _xelSetMode without the exported name, and the whole-word counterpart that
// puts back a word saved from it exactly (_xelSetMode leaves a field alone
// when the argument's field is 0, so it cannot return a field to 0).
uint32_t cvn_xel_set_mode_fields(uint32_t mode);
void cvn_xel_restore_mode(uint32_t mode);
// _xelSetErrorCallBack without the exported name.
cvn_xel_error_callback cvn_xel_swap_error_callback(cvn_xel_error_callback callback);
}
