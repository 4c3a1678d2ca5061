// The services a kernel library uses to load, give threads their state and
// read the mode preset.  The preset is always XEL_EP, and every released
// block is reported on standard output, so that a test can tell this host
// from the real one and see what an unload or an exit gives back.
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "cvn_core.h"

extern "C" void *cvn_serv_allocate(size_t bytes, int alignment) {
  void *block = nullptr;
  return posix_memalign(&block, static_cast<size_t>(alignment), bytes) == 0 ? block : nullptr;
}

extern "C" void cvn_serv_deallocate(void *block) {
  if (!block) return;
  std::free(block);
  static const char line[] = "release\n";
  if (write(STDOUT_FILENO, line, sizeof line - 1) < 0) std::abort();
}

extern "C" void cvn_serv_lock(volatile int32_t *word) {
  while (__atomic_exchange_n(word, 1, __ATOMIC_ACQUIRE) != 0) __builtin_ia32_pause();
}

extern "C" void cvn_serv_unlock(volatile int32_t *word) {
  __atomic_store_n(word, 0, __ATOMIC_RELEASE);
}

extern "C" int cvn_serv_getenv(const char *, char *buf, int size) {
  static const char value[] = "XEL_EP";
  if (size < static_cast<int>(sizeof value)) return 0;
  std::memcpy(buf, value, sizeof value);
  return static_cast<int>(sizeof value - 1);
}
