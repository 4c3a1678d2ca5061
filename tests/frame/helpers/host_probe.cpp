// Loads a kernel library by path, without the host library linked, and
// prints what it bound to:
//   host <path>     each host library (libcvn_core.so) in the process
//   mode <hex>      the first mode word of the loading thread
// With the argument "unload" the library is then unloaded ("unloaded").  A
// second thread holds a record of its own throughout, and the process ends
// through exit().
//
//   cvn_host_probe <kernel library> [unload]
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

int print_host(dl_phdr_info *info, size_t, void *) {
  const char *name = info->dlpi_name;
  const char *base = std::strrchr(name, '/');
  if (std::strcmp(base ? base + 1 : name, "libcvn_core.so") == 0) std::printf("host %s\n", name);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <kernel library> [unload]\n", argv[0]);
    return 2;
  }
  void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  using GetMode = uint32_t (*)();
  auto get_mode = reinterpret_cast<GetMode>(dlsym(library, "_xelGetMode"));
  if (!get_mode) return 2;
  dl_iterate_phdr(print_host, nullptr);
  std::printf("mode 0x%x\n", get_mode());
  std::fflush(stdout);

  // A thread that has its record and is still alive at the unload or exit.
  std::mutex mutex;
  std::condition_variable changed;
  bool ready = false;
  std::thread([&] {
    get_mode();
    {
      std::lock_guard<std::mutex> lock(mutex);
      ready = true;
      changed.notify_all();
    }
    for (;;) pause();
  }).detach();
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return ready; });
  }

  if (argc > 2 && std::strcmp(argv[2], "unload") == 0) {
    dlclose(library);
    std::printf("unloaded\n");
    std::fflush(stdout);
  }
  std::exit(0);
}
