// Per-thread state of the vector-math service: the mode word, its preset from
// CVN_XEL_MODE and its update rule, error status and callback, the slot of
// the accuracy, and the records' life with threads and with the library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cvn_core.h"
#include "cvn_xel.h"
#include "library_copies.h"
#include "support/child.h"
#include "support/host_hooks.h"

namespace cvn::test {
namespace {

// Runs f on a thread of its own, which starts with a fresh record.
template <typename F>
auto on_new_thread(F f) {
  decltype(f()) result{};
  std::thread([&] { result = f(); }).join();
  return result;
}

// Sets (or, with nullopt, removes) the mode variable for a scope.
class ScopedModeVariable {
 public:
  explicit ScopedModeVariable(const std::optional<std::string> &value) {
    if (const char *old = std::getenv("CVN_XEL_MODE")) saved_ = old;
    set(value);
  }
  ~ScopedModeVariable() { set(saved_); }
  static void set(const std::optional<std::string> &value) {
    if (value)
      setenv("CVN_XEL_MODE", value->c_str(), 1);
    else
      unsetenv("CVN_XEL_MODE");
  }

 private:
  std::optional<std::string> saved_;
};

std::string repeat(const std::string &s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ModePreset, FirstModeOfANewThreadByEnvironmentValue) {
  // 34 tokens of 7 characters; one more token of 17 fills the host's 255.
  const std::string fill = repeat("XEL_HA,", 34);
  const struct {
    std::optional<std::string> value;
    uint32_t mode;
  } cases[] = {
      {std::nullopt, 0x1A02},
      {"", 0x1A02},
      {"XEL_EP", 0x1A03},
      {"XEL_ERRMODE_STDERR", 0x402},  // accuracy defaulted, error byte kept
      {"XEL_LA,XEL_ERRMODE_NOERR", 0x2001},
      {"XEL_TRAP_INVALID", 0x1001A02},
      {"XEL_DEFAULT_PRECISION", 0x1A02},
      {"XEL_DOUBLE_CONSISTEN", 0x1A22},
      {"XEL_RESTORE", 0x1A32},
      {"XEL_FLOAT_CONSISTENT,XEL_DOUBLE_CONSISTEN", 0x1A32},
      {"XEL_LA,XEL_HA", 0x1A03},  // values are ORed, not replaced
      {"XEL_ERRMODE_IGNORE,XEL_ERRMODE_ERRNO,XEL_ERRMODE_EXCEPT,XEL_ERRMODE_CALLBACK", 0x1B02},
      {"XEL_ERRMODE_DEFAULT,XEL_EP", 0x1A03},
      {"XEL_TRAP_DIVBYZERO,XEL_TRAP_OVERFLOW,XEL_TRAP_UNDERFLOW", 0xE001A02},
      {fill + "XEL_ERRMODE_ERRNO", 0x202},         // 255 characters
      {fill + "XEL_ERRMODE_ERRNO,XEL_LA", 0x202},  // read as cut to 255
      // Rejected: the thread starts with the initial mode.
      {"XEL_LA,", 0x1A02},
      {"xel_la", 0x1A02},
      {"XEL_la", 0x1A02},
      {"XEL_LA, XEL_HA", 0x1A02},
      {" XEL_LA", 0x1A02},
      {"XEL_LA,,XEL_HA", 0x1A02},
      {",XEL_LA", 0x1A02},
      {"XEL_LA;XEL_HA", 0x1A02},
      {"XEL_FOO", 0x1A02},
      {"XEL_LAX", 0x1A02},
      {"XEL_DOUBLE_CONSISTENT", 0x1A02},
      {"XEL_", 0x1A02},
      {"XEL", 0x1A02},
      {fill + "XEL_TRAP_INVALID,", 0x1A02},         // comma in the last byte
      {fill + "XEL_HA,XEL_ERRMODE_ERRNO", 0x1A02},  // token cut by the end
  };
  for (const auto &c : cases) {
    ScopedModeVariable variable(c.value);
    EXPECT_EQ(on_new_thread(_xelGetMode), c.mode) << (c.value ? '"' + *c.value + '"' : "unset");
  }
}

TEST(ModePreset, ReadOncePerThreadAtItsFirstUseOfTheMode) {
  ScopedModeVariable variable("XEL_EP");
  const auto [first, second] = on_new_thread([] {
    const uint32_t first = _xelGetMode();
    ScopedModeVariable::set("XEL_LA");
    return std::pair(first, _xelGetMode());
  });
  EXPECT_EQ(first, 0x1A03u);
  EXPECT_EQ(second, 0x1A03u);
  EXPECT_EQ(on_new_thread(_xelGetMode), 0x1A01u);
  // The status accessors do not make the thread read its mode.
  EXPECT_EQ(on_new_thread([] {
              _xelSetErrStatus(1);
              ScopedModeVariable::set("XEL_LA,XEL_ERRMODE_IGNORE");
              return _xelGetMode();
            }),
            0x101u);
}

TEST(Mode, UpdateRuleReplacesOnlyTheNonZeroFieldsOfTheArgument) {
  // Each row starts a new thread at 0x1A02 and applies its calls in order:
  // (argument, mode afterwards); each call returns the mode before it.
  const std::vector<std::vector<std::pair<uint32_t, uint32_t>>> rows = {
      {{0, 0x1A02}},
      {{0x30, 0x1A02}},  // the precision field is never replaced
      {{XEL_ERRMODE_NOERR, 0x2002}},
      {{XEL_EP, 0x1A03}, {XEL_LA, 0x1A01}},
      {{XEL_DENORMAL_FLUSH, 0x281A02}, {XEL_DENORMAL_KEEP, 0x141A02}},
      {{XEL_MODE_SPARE_BITS, 0x31A02}},
      {{XEL_TRAP_OVERFLOW, 0x4001A02}, {XEL_HA, 0x4001A02}, {XEL_TRAP_INVALID, 0x1001A02}},
      {{0xF0C000C0, 0x1A02}},  // bits of no field
      {{0xFFFFFFFF, 0x0F3FFF0F}},
      {{XEL_EP | XEL_ERRMODE_STDERR | XEL_DENORMAL_FLUSH, 0x280403}},
  };
  for (const auto &row : rows) {
    const bool ok = on_new_thread([&] {
      uint32_t mode = _xelGetMode();
      EXPECT_EQ(mode, XEL_MODE_INITIAL);
      for (const auto &[argument, after] : row) {
        EXPECT_EQ(_xelSetMode(argument), mode) << std::hex << argument;
        mode = _xelGetMode();
        EXPECT_EQ(mode, after) << std::hex << argument;
      }
      return true;
    });
    EXPECT_TRUE(ok);
  }
}

TEST(Mode, PresetPrecisionSurvivesEveryUpdate) {
  ScopedModeVariable variable("XEL_FLOAT_CONSISTENT");
  EXPECT_EQ(on_new_thread([] {
              _xelSetMode(XEL_RESTORE);
              _xelSetMode(XEL_LA);
              return _xelGetMode();
            }),
            0x1A11u);
}

int32_t first_callback(cvn_xel_error_context *) { return 0; }
int32_t second_callback(cvn_xel_error_context *) { return 1; }

TEST(ErrorStatus, SetGetAndClear) {
  on_new_thread([] {
    EXPECT_EQ(_xelGetErrStatus(), 0);
    EXPECT_EQ(_xelSetErrStatus(-7), 0);
    EXPECT_EQ(_xelGetErrStatus(), -7);
    EXPECT_EQ(_xelClearErrStatus(), -7);
    EXPECT_EQ(_xelGetErrStatus(), 0);
    return 0;
  });
}

TEST(ErrorCallback, InstallingAndRemovingSetTheCallbackMode) {
  on_new_thread([] {
    EXPECT_EQ(_xelSetErrorCallBack(first_callback), nullptr);
    EXPECT_EQ(_xelGetMode(), 0x1A02u);  // the bit was already set
    EXPECT_EQ(_xelGetErrorCallBack(), first_callback);
    EXPECT_EQ(_xelSetErrorCallBack(second_callback), first_callback);
    EXPECT_EQ(_xelSetErrorCallBack(nullptr), second_callback);
    EXPECT_EQ(_xelGetErrorCallBack(), nullptr);
    EXPECT_EQ(_xelGetMode(), 0x0A02u);

    _xelSetMode(XEL_ERRMODE_NOERR);
    _xelSetErrorCallBack(first_callback);
    EXPECT_EQ(_xelGetMode(), 0x3002u);
    return 0;
  });
  // With the callback the only error mode, removing it leaves the bit: an
  // empty error byte is no update.
  on_new_thread([] {
    _xelSetMode(XEL_ERRMODE_CALLBACK);
    _xelSetErrorCallBack(first_callback);
    EXPECT_EQ(_xelClearErrorCallBack(), first_callback);
    EXPECT_EQ(_xelGetErrorCallBack(), nullptr);
    EXPECT_EQ(_xelGetMode(), 0x1002u);
    return 0;
  });
}

TEST(Threads, EachThreadKeepsItsOwnModeStatusAndCallback) {
  constexpr int kThreads = 8;
  const uint32_t modes[kThreads] = {XEL_LA,
                                    XEL_EP,
                                    XEL_ERRMODE_NOERR,
                                    XEL_ERRMODE_STDERR,
                                    XEL_DENORMAL_FLUSH,
                                    XEL_TRAP_DIVBYZERO,
                                    XEL_LA | XEL_ERRMODE_IGNORE,
                                    XEL_EP | XEL_DENORMAL_KEEP};
  std::barrier all_set(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const cvn_xel_error_callback callback = t % 2 ? first_callback : second_callback;
      _xelSetMode(modes[t]);
      _xelSetErrStatus(100 + t);
      _xelSetErrorCallBack(callback);
      const uint32_t mine = _xelGetMode();
      all_set.arrive_and_wait();  // every thread has set its own
      EXPECT_EQ(_xelGetMode(), mine);
      EXPECT_EQ(_xelGetErrStatus(), 100 + t);
      EXPECT_EQ(_xelGetErrorCallBack(), callback);
      all_set.arrive_and_wait();
    });
  }
  for (std::thread &t : threads) t.join();
  // A thread started afterwards has nothing of theirs.
  on_new_thread([] {
    EXPECT_EQ(_xelGetErrStatus(), 0);
    EXPECT_EQ(_xelGetErrorCallBack(), nullptr);
    EXPECT_EQ(_xelGetMode(), XEL_MODE_INITIAL);
    return 0;
  });
}

// A child of fork gives its new threads records, though the parent's threads
// were taking and freeing records when it forked.
TEST(Threads, ChildOfForkStartsThreadsWhileParentThreadsDid) {
#ifdef __SANITIZE_ADDRESS__
  // The address sanitizer keeps its own list of threads under a lock that it
  // does not take across fork: a child forked while a parent thread starts or
  // ends one waits for ever in pthread_create, whatever the library does.
  GTEST_SKIP() << "the address sanitizer's thread list is not held across fork";
#endif
  std::atomic<bool> stop{false};
  std::vector<std::thread> busy;
  for (int t = 0; t < 4; ++t)
    busy.emplace_back([&] {
      while (!stop.load(std::memory_order_relaxed)) on_new_thread([] { return _xelSetMode(XEL_LA); });
    });
  for (int k = 0; k < 20; ++k)
    in_child(
        [] {
          EXPECT_TRUE(on_new_thread([] {
            _xelSetErrStatus(7);  // a record
            return _xelGetErrStatus() == 7 && _xelGetMode() != 0;  // the mode's preset
          }));
        },
        60);
  stop.store(true);
  for (std::thread &t : busy) t.join();
}

TEST(TableIndex, SlotOfTheThreadsAccuracy) {
  const struct {
    uint32_t set;
    int32_t slot;
  } cases[] = {{0, XEL_SLOT_HA},
               {XEL_LA, XEL_SLOT_LA},
               {XEL_HA, XEL_SLOT_HA},
               {XEL_EP, XEL_SLOT_EP},
               // No level: the mode keeps the field, the slot is HA's.
               {4, XEL_SLOT_HA},
               {0xF, XEL_SLOT_HA}};
  for (const auto &c : cases) {
    const auto [mode, slot] = on_new_thread([&] {
      _xelSetMode(c.set);
      return std::pair(_xelGetMode(), cvn_xel_kernel_GetTTableIndex());
    });
    EXPECT_EQ(slot, c.slot) << c.set;
    if (c.set) {
      EXPECT_EQ(mode & XEL_MODE_ACCURACY_BITS, c.set);
    }
  }
  ScopedModeVariable variable("XEL_LA");
  EXPECT_EQ(on_new_thread(cvn_xel_kernel_GetTTableIndex), XEL_SLOT_LA);
}

TEST(TableIndex, SlotOfAGivenModeWord) {
  const struct {
    uint32_t mode;
    int32_t slot;
  } cases[] = {{0x1A01, 0}, {0x1A02, 1}, {0x1A03, 2}, {0x281A03, 2},
               {0, 1},      {0x1A04, 1}, {0x1A0F, 1}, {0xFFFFFFFF, 1}};
  for (const auto &c : cases)
    for (int64_t ignored : {int64_t{0}, int64_t{2}, int64_t{-1}})
      EXPECT_EQ(cvn_xel_kernel_GetTTableIndexM(ignored, c.mode), c.slot) << std::hex << c.mode;
}

TEST(Exports, EachServiceIsOneRoutineUnderTwoNames) {
  int x = 0;
  EXPECT_EQ(_xelSetInterfInputVectorPointer(&x), &x);  // returns what it is given
  _xelSetInterfInputVectorPointer(nullptr);
  for (const char *name :
       {"SetMode", "GetMode", "SetErrStatus", "GetErrStatus", "ClearErrStatus", "SetErrorCallBack",
        "GetErrorCallBack", "ClearErrorCallBack", "SetInterfInputVectorPointer"}) {
    void *xel = dlsym(RTLD_DEFAULT, ("_xel" + std::string(name)).c_str());
    EXPECT_NE(xel, nullptr) << name;
    EXPECT_EQ(xel, dlsym(RTLD_DEFAULT, ("cvn_xel_kernel_" + std::string(name)).c_str())) << name;
  }
}

TEST(ThreadRecord, ARecordThatCannotBeMadeIsReportedAndEndsTheProcessWithCode3) {
  MessageCapture messages;
  InterceptExit exits;
  on_new_thread([&] {
    {
      FailAllocation fail(1);
      EXPECT_EQ(_xelSetErrStatus(5), 0);
    }
    EXPECT_EQ(messages.numbers(), std::vector<int>{CVN_MSG_NO_THREAD_STATE});
    EXPECT_EQ(exits.last_code(), 3);
    // The exit service returned here; the next call makes the record.
    EXPECT_EQ(_xelSetErrStatus(5), 0);
    EXPECT_EQ(_xelGetErrStatus(), 5);
    return 0;
  });
  EXPECT_EQ(messages.numbers().size(), 1u);
}

using GetMode = uint32_t (*)();

// A thread that has read its mode, and so holds its record, until it is told
// to end.
class ThreadHoldingRecord {
 public:
  explicit ThreadHoldingRecord(GetMode get_mode)
      : thread_([this, get_mode] {
          get_mode();
          used_.set_value();
          finish_.get_future().wait();
        }) {
    used_.get_future().wait();
  }
  void end() {
    finish_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> used_, finish_;
  std::thread thread_;
};

TEST(ThreadRecord, FreedWhenItsThreadEnds) {
  const int64_t before = cvn_core_test_live_allocations();
  ThreadHoldingRecord thread(_xelGetMode);
  EXPECT_EQ(cvn_core_test_live_allocations(), before + 1);
  thread.end();
  EXPECT_EQ(cvn_core_test_live_allocations(), before);
}

// A second copy of this build's library, loaded and unloaded by the test.
// It binds to this process's host (none lies beside it), so the host's
// live-allocation count sees its records.
class LibraryCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    path_ = folder_.copy_from_build(kernel_library_file());
  }

  void *load() { return dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL); }
  bool loaded() {
    void *handle = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
  }

  TemporaryFolder folder_;
  std::filesystem::path path_;
};

TEST_F(LibraryCopy, UnloadReleasesTheRecordsOfEveryThread) {
  const int64_t before = cvn_core_test_live_allocations();
  void *library = load();
  ASSERT_NE(library, nullptr) << dlerror();
  auto get_mode = reinterpret_cast<GetMode>(dlsym(library, "_xelGetMode"));
  ASSERT_NE(get_mode, nullptr);
  EXPECT_EQ(cvn_core_test_live_allocations(), before + 1);  // the loading thread's

  std::thread([&] { get_mode(); }).join();
  EXPECT_EQ(cvn_core_test_live_allocations(), before + 1);

  ThreadHoldingRecord alive(get_mode);
  EXPECT_EQ(cvn_core_test_live_allocations(), before + 2);

  dlclose(library);
  EXPECT_FALSE(loaded());
  EXPECT_EQ(cvn_core_test_live_allocations(), before);
  alive.end();  // the thread ends after the unload
  EXPECT_EQ(cvn_core_test_live_allocations(), before);
}

TEST_F(LibraryCopy, ALoadThatCannotGiveTheLoadingThreadItsRecordSaysSo) {
  MessageCapture messages;
  InterceptExit exits;
  const int64_t before = cvn_core_test_live_allocations();
  void *library;
  {
    FailAllocation fail(1);
    library = load();
  }
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_EQ(messages.numbers(), std::vector<int>{CVN_MSG_NO_THREAD_STATE});
  EXPECT_EQ(exits.last_code(), -1);
  // The thread gets its record at its first use instead.
  auto get_mode = reinterpret_cast<GetMode>(dlsym(library, "_xelGetMode"));
  ASSERT_NE(get_mode, nullptr);
  EXPECT_EQ(get_mode(), XEL_MODE_INITIAL);
  EXPECT_EQ(cvn_core_test_live_allocations(), before + 1);
  dlclose(library);
  EXPECT_EQ(cvn_core_test_live_allocations(), before);
}

}  // namespace
}  // namespace cvn::test
