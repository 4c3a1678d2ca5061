// Binding the host library: the delay-load step of the kernel library.
//
// Nothing of cvn_core is linked at build time.  The first call of any host
// service lands in its thunk (binding.S), which calls cvn_xel_host_bind: the
// pre-load hook loads cvn_core by full path from the folder of this kernel
// library, so that the kernel library always pairs with the host beside it;
// when that fails the library is loaded by name with the default search.
#include "host/binding.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char dll_dir[CVN_XEL_PATH_MAX];    // folder of this library, ending in '/'
int32_t dll_dir_ready = 0;
std::atomic<int32_t> dll_dir_lock{0};  // spin lock: 0 free, 1 held

std::atomic<int32_t> bind_lock{0};
std::atomic<bool> bound{false};

void spin_lock(std::atomic<int32_t> &word) {
  while (word.exchange(1, std::memory_order_acquire) != 0) __builtin_ia32_pause();
}
void spin_unlock(std::atomic<int32_t> &word) { word.store(0, std::memory_order_release); }

}  // namespace

// The slots of binding.S, one per import.
#define CVN_HOST_IMPORT(name) extern "C" void *cvn_host_slot_##name;
#include "host/imports.h"
#undef CVN_HOST_IMPORT

extern "C" int cvn_xel_dll_module_dir(void) {
  if (dll_dir_ready) return 1;
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&cvn_xel_dll_module_dir), &info) || !info.dli_fname)
    return 0;
  const size_t len = std::strlen(info.dli_fname);
  if (len == 0 || len >= sizeof dll_dir) return 0;
  std::memcpy(dll_dir, info.dli_fname, len + 1);
  char *slash = std::strrchr(dll_dir, '/');
  if (slash)
    slash[1] = '\0';
  else
    dll_dir[0] = '\0';  // no folder: the load uses the bare name
  dll_dir_ready = 1;
  return 1;
}

extern "C" void *cvn_xel_dll_preload_hook(unsigned notification,
                                          const cvn_xel_delayload_info *info) {
  if (notification != CVN_XEL_DLI_NOTE_PRELOAD_LIBRARY || !info || !info->dll_name) return nullptr;
  const char *name = info->dll_name;
  if (std::strncmp(name, "cvn_", 4) != 0) return nullptr;

  spin_lock(dll_dir_lock);
  const int have_dir = cvn_xel_dll_module_dir();
  spin_unlock(dll_dir_lock);
  if (!have_dir) return nullptr;

  char path[CVN_XEL_PATH_MAX];
  const int n = std::snprintf(path, sizeof path, "%slib%s.so", dll_dir, name);
  if (n < 0 || (size_t)n >= sizeof path) return nullptr;
  return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

extern "C" void cvn_xel_host_bind(void) {
  if (bound.load(std::memory_order_acquire)) return;
  spin_lock(bind_lock);
  if (!bound.load(std::memory_order_relaxed)) {
    const cvn_xel_delayload_info info{"cvn_core"};
    void *host = cvn_xel_dll_preload_hook(CVN_XEL_DLI_NOTE_PRELOAD_LIBRARY, &info);
    if (!host) host = dlopen("libcvn_core.so", RTLD_NOW | RTLD_LOCAL);
    if (!host) {
      std::fprintf(stderr, "cvn_xel: cannot load the host library cvn_core: %s\n", dlerror());
      std::abort();
    }
#define CVN_HOST_IMPORT(name)                                                         \
  if (void *address = dlsym(host, #name)) {                                           \
    __atomic_store_n(&cvn_host_slot_##name, address, __ATOMIC_RELEASE);               \
  } else {                                                                            \
    std::fprintf(stderr, "cvn_xel: the host library has no service %s\n", #name);     \
    std::abort();                                                                     \
  }
#include "host/imports.h"
#undef CVN_HOST_IMPORT
    bound.store(true, std::memory_order_release);
  }
  spin_unlock(bind_lock);
}
