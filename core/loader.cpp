// Loading the kernel library: pick the build, load it by full path from this
// library's folder, resolve exports by name.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "cpu.h"
#include "cvn_core.h"

namespace {

std::once_flag load_once;
void *kernel_library = nullptr;
const char *build_name = nullptr;
int load_status = -1;

std::string own_folder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&cvn_core_load), &info) || !info.dli_fname) return "";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

void load() {
  const char *forced = std::getenv("CVN_CORE_BUILD");
  bool avx2;
  if (forced && std::strcmp(forced, "avx2") == 0) {
    avx2 = true;
  } else if (forced && std::strcmp(forced, "cmpt") == 0) {
    avx2 = false;
  } else {
    if (forced && *forced)
      std::fprintf(stderr, "cvn_core: CVN_CORE_BUILD=%s is neither avx2 nor cmpt; ignored.\n",
                   forced);
    avx2 = cvn::core::cpu_has_avx2_fma();
  }
  if (avx2 && !cvn::core::cpu_has_avx2_fma()) {
    std::fprintf(stderr, "cvn_core: this processor cannot run cvn_xel_avx2.\n");
    return;
  }
  const char *name = avx2 ? "cvn_xel_avx2" : "cvn_xel_cmpt";
  std::string path = own_folder() + "lib" + name + ".so";
  void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "cvn_core: cannot load %s: %s\n", path.c_str(), dlerror());
    return;
  }
  kernel_library = handle;
  build_name = name;
  load_status = 0;
}

}  // namespace

extern "C" int cvn_core_load(void) {
  std::call_once(load_once, load);
  return load_status;
}

extern "C" const char *cvn_core_build_name(void) { return load_status == 0 ? build_name : nullptr; }

extern "C" void *cvn_core_symbol(const char *name) {
  if (load_status != 0 || !name) return nullptr;
  return dlsym(kernel_library, name);
}
