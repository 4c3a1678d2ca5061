// Host memory: aligned blocks, with a failure-injection hook and a live-block
// count so that tests can drive every out-of-memory path and check for leaks,
// and a byte count that benchmarks switch on to measure what a routine holds.
//
// Threads that share nothing wait for nothing here: no lock is taken (but
// by the byte count, while a benchmark has it on), and
// nothing that another thread writes is written for a block below 1 MiB
// (the C library gives each thread that works an arena of its own).  Each
// thread counts its blocks in a counter of its own, one slot of a list that
// only grows (a thread that ends hands its slot, count and all, to the next
// thread that needs one), and the live-block count is the sum of the slots.
// A block released on another thread than the one that took it lowers the
// releasing thread's count, so a slot may go below zero; the sum is exact.
//
// Blocks of 1 MiB and more are mapped from the system and unmapped when they
// are released, whichever thread releases them.  From the C library they can
// stay in the arena of the thread that took them once its threshold for
// mapping has risen above their size, so that repeated parallel calls would
// leave many times one call's peak resident.
//
// The last released large block is kept for the next request it can serve:
// a construction that allocates tens of megabytes per call would otherwise
// have the system map, fault in and zero every page of its work area on
// every call.  At most one block (of up to 64 MiB, the size of those work
// areas) is kept, the one released last, and it serves a request of at
// least half its size.  Larger blocks, such as the per-thread work areas of
// a call over hundreds of megabytes of data, go back at once: a process
// whose calls have ended holds at most 64 MiB here beyond its own data.
// The kept block is held in one atomic pointer: nothing here is ever
// locked, so a child of fork finds nothing held by a thread it does not
// have.
//
// Every block carries a header of two words just below it: the address the
// C library or the mapping gave, and 0 or the mapping's length; below a
// mapped block's header the byte count it was made for.  Under
// AddressSanitizer the bytes around a block, headers included, are poisoned,
// so that reads and writes beyond a block are caught as they were with the
// C library's blocks; the services open a header only to read it.
#include "cvn_core.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>

#if defined(__has_include) && __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

constexpr size_t kMappedMin = size_t(1) << 20;  // 1 MiB
constexpr size_t kKeptMax = size_t(64) << 20;  // 64 MiB

struct Header {
  void *base;     // what malloc or mmap returned
  size_t mapped;  // the mapping's length; 0 for a block of the C library
};
struct MappedHeader {
  size_t bytes;  // the byte count the block was made for
  size_t reserved;
  Header header;
};

Header *header_of(void *block) { return static_cast<Header *>(block) - 1; }
MappedHeader *mapped_header_of(void *block) { return static_cast<MappedHeader *>(block) - 1; }

// Reads the header of a block, or of a mapped block.
template <class H>
H read_header(H *at) {
  ASAN_UNPOISON_MEMORY_REGION(at, sizeof(H));
  const H h = *at;
  ASAN_POISON_MEMORY_REGION(at, sizeof(H));
  return h;
}

char *align_up(char *p, size_t align) {
  return reinterpret_cast<char *>((reinterpret_cast<uintptr_t>(p) + (align - 1)) & ~uintptr_t(align - 1));
}

// The failure hook, alone on its cache line: read by every allocation,
// written only by a test.
alignas(64) std::atomic<int64_t> fail_countdown{0};  // 0: no injection

// The byte count: the size asked for of every block handed out while it runs,
// by address (under counted_mutex).
std::atomic<bool> counting{false};
std::mutex counted_mutex;
std::unordered_map<void *, size_t> counted;
int64_t counted_bytes = 0, counted_peak = 0;

void count_allocation(void *p, size_t bytes) {
  if (!counting.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(counted_mutex);
  if (!counting.load(std::memory_order_relaxed)) return;
  counted[p] = bytes;
  counted_bytes += (int64_t)bytes;
  counted_peak = std::max(counted_peak, counted_bytes);
}

void count_release(void *p) {
  if (!counting.load(std::memory_order_relaxed)) return;
  std::lock_guard<std::mutex> lock(counted_mutex);
  const auto it = counted.find(p);
  if (it == counted.end()) return;
  counted_bytes -= (int64_t)it->second;
  counted.erase(it);
}

bool injected_failure() {
  int64_t n = fail_countdown.load(std::memory_order_relaxed);
  while (n > 0) {
    if (fail_countdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return n == 1;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Live-block count

struct alignas(64) Slot {
  std::atomic<int64_t> count{0};
  std::atomic<bool> taken{false};
  Slot *next = nullptr;
};

std::atomic<Slot *> slots{nullptr};  // pushed at the head, never removed
// Counts for threads without a slot of their own: a thread whose slot could
// not be made, and one that releases blocks after its slot went back (in
// the destructors that run when it ends).
Slot shared_slot;
thread_local Slot *own_slot = nullptr;

// Hands the thread's slot on when the thread ends.
struct SlotReturn {
  ~SlotReturn() {
    Slot *s = own_slot;
    own_slot = &shared_slot;
    if (s && s != &shared_slot) s->taken.store(false, std::memory_order_release);
  }
};

Slot *free_or_new_slot() {
  for (Slot *s = slots.load(std::memory_order_acquire); s; s = s->next) {
    bool expected = false;
    if (!s->taken.load(std::memory_order_relaxed) &&
        s->taken.compare_exchange_strong(expected, true, std::memory_order_acquire))
      return s;
  }
  Slot *s = new (std::nothrow) Slot;
  if (!s) return &shared_slot;
  s->taken.store(true, std::memory_order_relaxed);
  Slot *head = slots.load(std::memory_order_relaxed);
  do s->next = head;
  while (!slots.compare_exchange_weak(head, s, std::memory_order_release, std::memory_order_relaxed));
  return s;
}

[[gnu::noinline, gnu::cold]] Slot *first_slot() {
  own_slot = free_or_new_slot();
  static thread_local SlotReturn give_back;  // made here, destroyed when the thread ends
  (void)give_back;
  return own_slot;
}

void count(int64_t change) {
  Slot *s = own_slot;
  if (!s) s = first_slot();
  s->count.fetch_add(change, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Blocks of the C library

void *heap_block(size_t bytes, size_t align) {
  // The block starts at the first multiple of `align` past the header.
  const size_t request = bytes + align + sizeof(Header);
  char *base = static_cast<char *>(std::malloc(request));
  if (!base) return nullptr;
  char *block = align_up(base + sizeof(Header), align);
  *header_of(block) = {base, 0};
  ASAN_POISON_MEMORY_REGION(base, size_t(block - base));
  ASAN_POISON_MEMORY_REGION(block + bytes, size_t(base + request - (block + bytes)));
  return block;
}

// ---------------------------------------------------------------------------
// Mapped blocks

size_t page_size() {
  static const size_t page = [] {
    const long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? size_t(p) : size_t(4096);
  }();
  return page;
}

// The end of a mapped block's mapping.
char *mapping_end(void *block) {
  const Header h = read_header(header_of(block));
  return static_cast<char *>(h.base) + h.mapped;
}

// Opens `bytes` bytes of a mapped block to the sanitizer, the rest of its
// mapping stays closed.
void expose(void *block, size_t bytes) {
  char *b = static_cast<char *>(block);
  ASAN_UNPOISON_MEMORY_REGION(b, bytes);
  ASAN_POISON_MEMORY_REGION(b + bytes, size_t(mapping_end(block) - (b + bytes)));
}

void *mapped_block(size_t bytes, size_t align) {
  const size_t page = page_size(), slack = align + sizeof(MappedHeader) + page;
  if (bytes > SIZE_MAX - slack) return nullptr;
  const size_t length = (bytes + align + sizeof(MappedHeader) + page - 1) / page * page;
  void *base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  char *block = align_up(static_cast<char *>(base) + sizeof(MappedHeader), align);
  *mapped_header_of(block) = {bytes, 0, {base, length}};
  ASAN_POISON_MEMORY_REGION(base, size_t(block - static_cast<char *>(base)));
  expose(block, bytes);
  return block;
}

void unmap(void *block) {
  const Header h = read_header(header_of(block));
  ASAN_UNPOISON_MEMORY_REGION(h.base, h.mapped);
  munmap(h.base, h.mapped);
}

bool keepable(size_t bytes) { return bytes <= kKeptMax; }

// The kept block: a mapped block released last, or null.
std::atomic<void *> kept{nullptr};

// The kept block when it serves `bytes` bytes at `align`, else null.
void *take_kept(size_t bytes, size_t align) {
  if (!kept.load(std::memory_order_relaxed)) return nullptr;
  void *block = kept.exchange(nullptr, std::memory_order_acquire);
  if (!block) return nullptr;
  const size_t held = read_header(mapped_header_of(block)).bytes;
  if (held >= bytes && held / 2 <= bytes && reinterpret_cast<uintptr_t>(block) % align == 0) {
    expose(block, bytes);
    return block;
  }
  // Back where it was, unless a block released since has taken its place
  // (that one is the last released).
  void *none = nullptr;
  if (!kept.compare_exchange_strong(none, block, std::memory_order_release, std::memory_order_relaxed))
    unmap(block);
  return nullptr;
}

void release_mapped(void *block) {
  if (!keepable(read_header(mapped_header_of(block)).bytes)) {
    unmap(block);
    return;
  }
  ASAN_POISON_MEMORY_REGION(block, size_t(mapping_end(block) - static_cast<char *>(block)));
  if (void *before = kept.exchange(block, std::memory_order_acq_rel)) unmap(before);
}

}  // namespace

extern "C" void *cvn_serv_allocate(size_t bytes, int alignment) {
  if (injected_failure()) return nullptr;
  size_t align = alignment < (int)sizeof(void *) ? sizeof(void *) : (size_t)alignment;
  if (align & (align - 1)) return nullptr;
  if (align < sizeof(Header)) align = sizeof(Header);
  void *block = nullptr;
  if (bytes < kMappedMin) {
    block = heap_block(bytes, align);
  } else {
    if (keepable(bytes)) block = take_kept(bytes, align);
    if (!block) block = mapped_block(bytes, align);
  }
  if (block) {
    count(1);
    count_allocation(block, bytes);
  }
  return block;
}

extern "C" void cvn_serv_deallocate(void *block) {
  if (!block) return;
  count(-1);
  count_release(block);
  const Header h = read_header(header_of(block));
  if (h.mapped)
    release_mapped(block);
  else
    std::free(h.base);
}

extern "C" void cvn_core_test_fail_allocation(int64_t n) {
  fail_countdown.store(n < 0 ? 0 : n, std::memory_order_relaxed);
}

extern "C" int64_t cvn_core_test_live_allocations(void) {
  int64_t live = shared_slot.count.load(std::memory_order_relaxed);
  for (const Slot *s = slots.load(std::memory_order_acquire); s; s = s->next)
    live += s->count.load(std::memory_order_relaxed);
  return live;
}

extern "C" void cvn_core_test_count_bytes(int enable) {
  std::lock_guard<std::mutex> lock(counted_mutex);
  if (!enable) {
    counting.store(false, std::memory_order_relaxed);
    counted.clear();
    counted_bytes = counted_peak = 0;
    return;
  }
  counting.store(true, std::memory_order_relaxed);
  counted_peak = counted_bytes;
}

extern "C" int64_t cvn_core_test_bytes_in_use(void) {
  std::lock_guard<std::mutex> lock(counted_mutex);
  return counted_bytes;
}

extern "C" int64_t cvn_core_test_peak_bytes(void) {
  std::lock_guard<std::mutex> lock(counted_mutex);
  return counted_peak;
}
