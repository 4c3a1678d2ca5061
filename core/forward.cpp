// Binding the forwarding slots of libcvn (forward.S) to the loaded build of
// the kernel library, on the first call of any forwarded name.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "cvn_core.h"

extern "C" void *cvn_forward_slots[];

namespace {

// The forwarded names, in the order of the slots.
const char *const forwarded_names[] = {
#define CVN_FORWARD(name) #name,
#include "forwarded_names.h"
#undef CVN_FORWARD
};
constexpr size_t forwarded_count = sizeof forwarded_names / sizeof forwarded_names[0];

std::mutex bind_mutex;
std::atomic<bool> bound{false};

[[noreturn]] void cannot_call(void **slot, const char *why) {
  const size_t index = static_cast<size_t>(slot - cvn_forward_slots);
  std::fprintf(stderr, "cvn: cannot call %s: %s\n",
               index < forwarded_count ? forwarded_names[index] : "a kernel-library function",
               why);
  std::abort();
}

}  // namespace

// Called by the binder stubs with the slot the caller came through.  Loads
// the kernel library as cvn_core_load does (once per process, whoever asks
// first) and points every slot at the export of the same name.  A slot is
// written once, from its stub's address to the export's, so a thread that
// reads it while another binds jumps to one or the other, both right.
extern "C" __attribute__((visibility("hidden"))) void cvn_forward_bind(void **slot) {
  if (bound.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(bind_mutex);
  if (bound.load(std::memory_order_relaxed)) return;
  if (cvn_core_load() != 0) cannot_call(slot, "no build of the kernel library could be loaded");
  for (size_t i = 0; i < forwarded_count; ++i) {
    void *address = cvn_core_symbol(forwarded_names[i]);
    if (!address) {
      std::fprintf(stderr, "cvn: %s has no export %s (libcvn and the kernel library differ)\n",
                   cvn_core_build_name(), forwarded_names[i]);
      std::abort();
    }
    __atomic_store_n(&cvn_forward_slots[i], address, __ATOMIC_RELEASE);
  }
  bound.store(true, std::memory_order_release);
}
