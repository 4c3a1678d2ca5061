// Per-thread state of the vector-math service.
//
// Each thread has one record (mode word, last error status, error callback,
// input base), kept in a POSIX thread-local-storage key and taken from a
// private pool.  A thread's record is freed when the thread ends (the key's
// destructor); an unload of the library releases the key and the pool whole,
// records of threads still alive included.  A process exit releases nothing:
// other threads may still be running kernels.
//
// The mode word is preset, at a thread's first read of it, from the
// environment variable CVN_XEL_MODE: a comma-separated list of tokens such as
// XEL_EP or XEL_ERRMODE_ERRNO, whose values are ORed.
#include "frame/state.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "cvn_core.h"
#include "frame/export.h"

namespace {

// Lock words of the host's lock service.  No two are ever held together, and
// none is held while memory is allocated or a message is printed.
volatile int32_t key_lock = 0;   // creation of the thread-local-storage key
volatile int32_t pool_lock = 0;  // the pool's list of records
volatile int32_t env_lock = 0;   // reading the environment

pthread_key_t state_key;
std::atomic<bool> state_key_ready{false};

// ---------------------------------------------------------------------------
// The pool: every record the library has handed out, on one list, so that an
// unload can release the records of all threads at once.  Memory comes from
// the host.

struct PoolRecord {
  cvn_xel_thread_state state;  // first: a record's address is its state's
  PoolRecord *prev;
  PoolRecord *next;
};
PoolRecord *pool_head = nullptr;  // under pool_lock

cvn_xel_thread_state *pool_allocate() {
  auto *record = static_cast<PoolRecord *>(cvn_serv_allocate(sizeof(PoolRecord), 128));
  if (!record) return nullptr;
  std::memset(record, 0, sizeof *record);
  cvn_serv_lock(&pool_lock);
  record->next = pool_head;
  if (pool_head) pool_head->prev = record;
  pool_head = record;
  cvn_serv_unlock(&pool_lock);
  return &record->state;
}

void pool_free(void *state) {
  auto *record = static_cast<PoolRecord *>(state);
  cvn_serv_lock(&pool_lock);
  if (record->prev)
    record->prev->next = record->next;
  else
    pool_head = record->next;
  if (record->next) record->next->prev = record->prev;
  cvn_serv_unlock(&pool_lock);
  cvn_serv_deallocate(record);
}

void pool_release_all() {
  cvn_serv_lock(&pool_lock);
  PoolRecord *record = pool_head;
  pool_head = nullptr;
  cvn_serv_unlock(&pool_lock);
  while (record) {
    PoolRecord *next = record->next;
    cvn_serv_deallocate(record);
    record = next;
  }
}

// ---------------------------------------------------------------------------
// Records of threads

// A child of fork has only the thread that forked: a lock word that another
// thread held at that moment would stay held for ever, and the child's next
// record or preset would wait for it.  Every lock word is taken before a fork
// and released on both sides; no two are held together elsewhere, so taking
// all three in one order cannot deadlock.
void lock_all_for_fork() {
  cvn_serv_lock(&key_lock);
  cvn_serv_lock(&pool_lock);
  cvn_serv_lock(&env_lock);
}

void unlock_all_after_fork() {
  cvn_serv_unlock(&env_lock);
  cvn_serv_unlock(&pool_lock);
  cvn_serv_unlock(&key_lock);
}

bool ensure_state_key() {
  if (state_key_ready.load(std::memory_order_acquire)) return true;
  cvn_serv_lock(&key_lock);
  // The key's destructor frees a thread's record when the thread ends.  The
  // fork handlers go with it: records exist only once the key does (and the
  // C library drops the handlers when the library is unloaded).
  if (!state_key_ready.load(std::memory_order_relaxed) &&
      pthread_key_create(&state_key, pool_free) == 0) {
    pthread_atfork(lock_all_for_fork, unlock_all_after_fork, unlock_all_after_fork);
    state_key_ready.store(true, std::memory_order_release);
  }
  cvn_serv_unlock(&key_lock);
  return state_key_ready.load(std::memory_order_relaxed);
}

// Gives the calling thread a zeroed record; null when the key, the memory or
// the store in the key fails.
[[gnu::noinline, gnu::cold]] cvn_xel_thread_state *attach_thread() {
  if (!ensure_state_key()) return nullptr;
  cvn_xel_thread_state *state = pool_allocate();
  if (state && pthread_setspecific(state_key, state) != 0) {
    pool_free(state);
    state = nullptr;
  }
  return state;
}

// ---------------------------------------------------------------------------
// The mode word

// A token of the environment preset: "XEL_" and `text`, which ORs in `value`.
struct ModeToken {
  const char *text;
  int32_t length;
  int64_t value;
};

// Tried in this order; the first whose text matches is taken.  Row 5 is
// "DOUBLE_CONSISTEN", as the mode constant is spelt.
constexpr ModeToken kModeTokens[] = {
    {"LA", 2, XEL_LA},
    {"HA", 2, XEL_HA},
    {"EP", 2, XEL_EP},
    {"DEFAULT_PRECISION", 17, XEL_DEFAULT_PRECISION},
    {"FLOAT_CONSISTENT", 16, XEL_FLOAT_CONSISTENT},
    {"DOUBLE_CONSISTEN", 16, XEL_DOUBLE_CONSISTEN},
    {"RESTORE", 7, XEL_RESTORE},
    {"ERRMODE_IGNORE", 14, XEL_ERRMODE_IGNORE},
    {"ERRMODE_ERRNO", 13, XEL_ERRMODE_ERRNO},
    {"ERRMODE_STDERR", 14, XEL_ERRMODE_STDERR},
    {"ERRMODE_EXCEPT", 14, XEL_ERRMODE_EXCEPT},
    {"ERRMODE_CALLBACK", 16, XEL_ERRMODE_CALLBACK},
    {"ERRMODE_NOERR", 13, XEL_ERRMODE_NOERR},
    {"ERRMODE_DEFAULT", 15, XEL_ERRMODE_DEFAULT},
    {"TRAP_INVALID", 12, XEL_TRAP_INVALID},
    {"TRAP_DIVBYZERO", 14, XEL_TRAP_DIVBYZERO},
    {"TRAP_OVERFLOW", 13, XEL_TRAP_OVERFLOW},
    {"TRAP_UNDERFLOW", 14, XEL_TRAP_UNDERFLOW},
};

constexpr char kModeVariable[] = "CVN_XEL_MODE";
constexpr int kEnvBufferSize = 256;

// Whether `text` stands at `pos` of the buffer with the character after it
// still inside the buffer, so that the parser never reads past its end.
bool text_at(const char *buffer, int pos, const char *text, int length) {
  return pos + length < kEnvBufferSize && std::memcmp(buffer + pos, text, length) == 0;
}

// The fields _xelSetMode replaces; the precision field and the unused bits
// keep what they hold.
constexpr uint32_t kSettableFields[] = {XEL_MODE_ACCURACY_BITS, XEL_MODE_ERRMODE_BITS,
                                        XEL_MODE_SPARE_BITS, XEL_MODE_DENORMAL_BITS,
                                        XEL_MODE_TRAP_BITS};

uint32_t preset_mode() {
  const int64_t env = cvn_xel_kernel_ReadModeEnv();
  if (env == -1) return XEL_MODE_INITIAL;
  uint32_t mode = static_cast<uint32_t>(env);
  if (!(mode & XEL_MODE_ACCURACY_BITS)) mode |= XEL_HA;
  if (!(mode & XEL_MODE_ERRMODE_BITS)) mode |= XEL_ERRMODE_DEFAULT;
  return mode;
}

// The thread's mode, preset on its first read (never 0 afterwards).
uint32_t mode_of(cvn_xel_thread_state *state) {
  if (state->mode == 0) state->mode = preset_mode();
  return state->mode;
}

uint32_t set_mode(cvn_xel_thread_state *state, uint32_t mode) {
  const uint32_t old = mode_of(state);
  uint32_t updated = old;
  for (uint32_t field : kSettableFields)
    if (mode & field) updated = (updated & ~field) | (mode & field);
  state->mode = updated;
  return old;
}

// The kernel-table slot of a mode word.  An accuracy field that names no
// level gets the HA slot, so that the host never indexes past a record.
int32_t slot_of(uint32_t mode) {
  const uint32_t accuracy = mode & XEL_MODE_ACCURACY_BITS;
  return accuracy >= XEL_LA && accuracy <= XEL_EP ? static_cast<int32_t>(accuracy - 1)
                                                  : XEL_SLOT_HA;
}

// ---------------------------------------------------------------------------
// Load and unload

// Set when the records must outlive the library's destructor: at a process
// exit, or for a library that came with the program.
std::atomic<bool> keep_records{false};

void note_process_exit() { keep_records.store(true, std::memory_order_relaxed); }

// Whether this library is part of the program's global scope, that is, was
// loaded with the program.  Such a library is never unloaded, and its atexit
// handler, registered before the dynamic linker's own, runs after the
// destructors, too late to tell the exit apart from an unload.
bool part_of_program() {
  void *program = dlopen(nullptr, RTLD_LAZY);
  if (!program) return false;
  const bool found = dlsym(program, "_xelGetMode") == reinterpret_cast<void *>(&cvn_xel_mode);
  dlclose(program);
  return found;
}

// The load gives the loading thread its record.  A library cannot refuse to
// load here: on failure message 773 is printed and the thread tries again at
// its first use.
__attribute__((constructor)) void load_library() {
  // An unload runs the destructor before this handler, an exit after it.
  std::atexit(note_process_exit);
  if (part_of_program()) keep_records.store(true, std::memory_order_relaxed);
  if (!attach_thread()) cvn_serv_print(1, CVN_MSG_NO_THREAD_STATE, 0);
}

__attribute__((destructor)) void unload_library() {
  if (keep_records.load(std::memory_order_relaxed)) return;
  if (state_key_ready.exchange(false)) {
    pthread_setspecific(state_key, nullptr);
    pthread_key_delete(state_key);
  }
  pool_release_all();
}

}  // namespace

// ---------------------------------------------------------------------------
// Internal interface

namespace {

// The calling thread's record if it has one already: the fast path.
cvn_xel_thread_state *existing_state() {
  return state_key_ready.load(std::memory_order_acquire)
             ? static_cast<cvn_xel_thread_state *>(pthread_getspecific(state_key))
             : nullptr;
}

[[gnu::noinline, gnu::cold]] cvn_xel_thread_state *new_state() {
  if (cvn_xel_thread_state *state = attach_thread()) return state;
  cvn_serv_print(1, CVN_MSG_NO_THREAD_STATE, 0);
  cvn_serv_exit(3);
  return nullptr;
}

// Without a record (only when the host's exit service returned) the mode
// accessors act as on a new thread whose mode cannot change.
[[gnu::noinline, gnu::cold]] uint32_t first_mode() {
  cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState();
  return state ? mode_of(state) : XEL_MODE_INITIAL;
}

}  // namespace

extern "C" cvn_xel_thread_state *cvn_xel_kernel_GetThreadState(void) {
  cvn_xel_thread_state *state = existing_state();
  return state ? state : new_state();
}

extern "C" int64_t cvn_xel_kernel_ReadModeEnv(void) {
  char buffer[kEnvBufferSize] = {};
  cvn_serv_lock(&env_lock);
  const int length = cvn_serv_getenv(kModeVariable, buffer, kEnvBufferSize);
  cvn_serv_unlock(&env_lock);
  if (length <= 0) return -1;

  // One or more tokens separated by single commas, nothing else.
  int64_t value = 0;
  for (int pos = 0;;) {
    if (!text_at(buffer, pos, "XEL_", 4)) return -1;
    pos += 4;
    const ModeToken *token = nullptr;
    for (const ModeToken &row : kModeTokens) {
      if (text_at(buffer, pos, row.text, row.length)) {
        token = &row;
        break;
      }
    }
    if (!token) return -1;
    pos += token->length;
    if (buffer[pos] != ',' && buffer[pos] != '\0') return -1;
    value |= token->value;
    if (buffer[pos] == '\0') return value;
    ++pos;
  }
}

// One thread-local lookup and one load once the thread has read its mode.
extern "C" uint32_t cvn_xel_mode(void) {
  const cvn_xel_thread_state *state = existing_state();
  return state && state->mode ? state->mode : first_mode();
}

// ---------------------------------------------------------------------------
// Exports, each under two names.  They never call one another by an exported
// name: a copy of the library loaded beside another would reach the other
// copy's routine.

#define CVN_XEL_ALSO_EXPORTED_AS(name, routine) \
  CVN_EXPORT __typeof__(routine) name __attribute__((alias(#routine)));

namespace {

int32_t swap_status(int32_t status) {
  cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState();
  if (!state) return XEL_ERRSTATUS_NONE;
  const int32_t old = state->err_status;
  state->err_status = status;
  return old;
}

// Installing a callback turns the callback error mode on; removing it turns
// the mode off, unless that would leave no error mode at all (the update rule
// ignores an empty field).
cvn_xel_error_callback swap_callback(cvn_xel_error_callback callback) {
  cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState();
  if (!state) return nullptr;
  const cvn_xel_error_callback old = state->callback;
  const uint32_t mode = mode_of(state);
  state->callback = callback;
  set_mode(state, callback ? mode | XEL_ERRMODE_CALLBACK : mode & ~XEL_ERRMODE_CALLBACK);
  return old;
}

}  // namespace

CVN_XEL_ALSO_EXPORTED_AS(_xelGetMode, cvn_xel_mode)
CVN_XEL_ALSO_EXPORTED_AS(cvn_xel_kernel_GetMode, cvn_xel_mode)

CVN_EXPORT uint32_t cvn_xel_kernel_SetMode(uint32_t mode) {
  cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState();
  return state ? set_mode(state, mode) : XEL_MODE_INITIAL;
}
CVN_XEL_ALSO_EXPORTED_AS(_xelSetMode, cvn_xel_kernel_SetMode)

extern "C" uint32_t cvn_xel_set_mode_fields(uint32_t mode) { return cvn_xel_kernel_SetMode(mode); }

extern "C" void cvn_xel_restore_mode(uint32_t mode) {
  if (cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState()) state->mode = mode;
}

extern "C" cvn_xel_error_callback cvn_xel_swap_error_callback(cvn_xel_error_callback callback) {
  return swap_callback(callback);
}

CVN_EXPORT int32_t cvn_xel_kernel_SetErrStatus(int32_t status) { return swap_status(status); }
CVN_XEL_ALSO_EXPORTED_AS(_xelSetErrStatus, cvn_xel_kernel_SetErrStatus)

CVN_EXPORT int32_t cvn_xel_kernel_GetErrStatus(void) {
  cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState();
  return state ? state->err_status : XEL_ERRSTATUS_NONE;
}
CVN_XEL_ALSO_EXPORTED_AS(_xelGetErrStatus, cvn_xel_kernel_GetErrStatus)

CVN_EXPORT int32_t cvn_xel_kernel_ClearErrStatus(void) { return swap_status(XEL_ERRSTATUS_NONE); }
CVN_XEL_ALSO_EXPORTED_AS(_xelClearErrStatus, cvn_xel_kernel_ClearErrStatus)

CVN_EXPORT cvn_xel_error_callback cvn_xel_kernel_SetErrorCallBack(cvn_xel_error_callback callback) {
  return swap_callback(callback);
}
CVN_XEL_ALSO_EXPORTED_AS(_xelSetErrorCallBack, cvn_xel_kernel_SetErrorCallBack)

CVN_EXPORT cvn_xel_error_callback cvn_xel_kernel_GetErrorCallBack(void) {
  cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState();
  return state ? state->callback : nullptr;
}
CVN_XEL_ALSO_EXPORTED_AS(_xelGetErrorCallBack, cvn_xel_kernel_GetErrorCallBack)

CVN_EXPORT cvn_xel_error_callback cvn_xel_kernel_ClearErrorCallBack(void) {
  return swap_callback(nullptr);
}
CVN_XEL_ALSO_EXPORTED_AS(_xelClearErrorCallBack, cvn_xel_kernel_ClearErrorCallBack)

CVN_EXPORT const void *cvn_xel_kernel_SetInterfInputVectorPointer(const void *base) {
  if (cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState()) state->input_base = base;
  return base;
}
CVN_XEL_ALSO_EXPORTED_AS(_xelSetInterfInputVectorPointer,
                         cvn_xel_kernel_SetInterfInputVectorPointer)

CVN_EXPORT int32_t cvn_xel_kernel_GetTTableIndex(void) { return slot_of(cvn_xel_mode()); }

CVN_EXPORT int32_t cvn_xel_kernel_GetTTableIndexM(int64_t, uint32_t mode) { return slot_of(mode); }
