// Binding of the host library cvn_core on first use of any host service.
#pragma once

#include <cstdint>

extern "C" {

// What the binder hands the pre-load hook: the name of the library about to
// be loaded.  On Linux the name is the library's base name ("cvn_core"),
// whose file is "lib" + name + ".so".
struct cvn_xel_delayload_info {
  const char *dll_name;
};

enum { CVN_XEL_DLI_NOTE_PRELOAD_LIBRARY = 1 };

// The pre-load hook: for a library whose name begins with "cvn_", loads it by
// full path from the folder of this kernel library and returns its handle;
// null for any other notification or name, or when that load fails.
void *cvn_xel_dll_preload_hook(unsigned notification, const cvn_xel_delayload_info *info);

// Non-zero once the folder of this kernel library is known (called only
// under the folder lock).
int cvn_xel_dll_module_dir(void);

// Binds every host import (idempotent, thread-safe).  Called by the thunks.
void cvn_xel_host_bind(void);

// The longest folder + file name the hook builds, NUL included.
enum { CVN_XEL_PATH_MAX = 4096 };
}
