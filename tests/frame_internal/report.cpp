// The error report of the vector-math kernels: what each error mode does with
// each status (stored status, errno, messages, x87 flag, callback, write-back)
// and where the reported element and index come from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame/report.h"
#include "frame/state.h"
#include "support/fpenv.h"
#include "support/host_hooks.h"

namespace cvn::test {
namespace {

// Differs from each status and errno value the cases expect, so a channel that stayed silent can
// be told from one that wrote 0.
constexpr int32_t kUntouched = 12345;  // errno and status before a report
// Keeps the six exception flags in the low bits of the x87 status word and drops the stack and
// condition bits above them.
constexpr uint16_t kX87Flags = 0x3F;

// The thread's record for a case: its mode, callback and input base.
using Callback = std::function<int32_t(cvn_xel_error_context &)>;
// With input_base left null, the callback sees the kernel's own index, as the tests without a base
// rely on.
struct ThreadSetup {
  uint32_t mode;
  Callback callback = nullptr;
  const void *input_base = nullptr;
};

// The record holds a plain function pointer, which cannot carry captures. The capturing function
// is therefore parked here, one per thread, and the function below forwards to it.
thread_local Callback current_callback;
int32_t call_current_callback(cvn_xel_error_context *context) { return current_callback(*context); }

// Runs body on a new thread whose record holds the setup, with errno and the
// status at kUntouched and the x87 unit at its default.
template <typename Body>
void on_thread(const ThreadSetup &setup, Body body) {
  // A thread per case keeps mode, errno and x87 state from leaking into the next one. The join
  // lets bodies and callbacks capture the test's locals by reference, and lets the test read them
  // afterwards without a lock.
  std::thread([&] {
    cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState();
    // Written straight into the record, because _xelSetMode skips the zero fields of its argument
    // and would merge the case's mode with the initial one.
    state->mode = setup.mode;
    state->err_status = kUntouched;
    state->input_base = setup.input_base;
    current_callback = setup.callback;
    // Set directly as well: _xelSetErrorCallBack would also switch the callback bit in the mode,
    // and some cases need that bit without a callback.
    state->callback = setup.callback ? call_current_callback : nullptr;
    write_x87_control(kX87Default);
    clear_x87_flags();
    // Comes after the other setup, so that nothing called there can change errno before the body
    // runs.
    errno = kUntouched;
    body(state);
  }).join();
}

// What a report left behind, read right after it.
struct After {
  int errno_value;
  uint16_t x87_flags;
  uint16_t x87_control;
};
// Call it before the first EXPECT, which may itself change errno. The braces are evaluated left to
// right, so errno is read before the x87 helpers run.
After after_report() {
  return {errno, static_cast<uint16_t>(read_x87_status() & kX87Flags), read_x87_control()};
}

// The low digit 2 is the HA accuracy. Above it, 0x100 is IGNORE, 0x200 ERRNO, 0x400 STDERR, 0x800
// EXCEPT, 0x1000 CALLBACK and 0x2000 NOERR. Mode 0xE02 is thus ERRNO, STDERR and EXCEPT together,
// and status 3 under it gives ERANGE, three messages and flag 0x8. Status 0 under ERRNO is a write
// too: errno goes from kUntouched to 0.
TEST(Report, ChannelsByErrorModeAndStatus) {
  const struct {
    uint32_t mode;
    int32_t status;
    int32_t stored;
    int errno_value;
    std::vector<int> messages;
    uint16_t x87;
  } cases[] = {
      {0x2002, 1, kUntouched, kUntouched, {}, 0},  // NOERR alone: nothing at all
      {0x102, 1, 1, kUntouched, {}, 0},            // IGNORE alone: the status only
      {0x1002, 1, 1, kUntouched, {}, 0},           // callback mode, no callback
      {0x1102, 3, 3, kUntouched, {}, 0},
      {0x202, 0, 0, 0, {}, 0},
      {0x202, 1, 1, EDOM, {}, 0},
      {0x202, 2, 2, ERANGE, {}, 0},
      {0x202, 3, 3, ERANGE, {}, 0},
      {0x202, 4, 4, ERANGE, {}, 0},
      {0x202, -1, -1, EINVAL, {}, 0},
      {0x202, -2, -2, EACCES, {}, 0},
      {0x202, 9, 9, EFAULT, {}, 0},
      {0x2202, 1, 1, EDOM, {}, 0},  // NOERR with another mode is no short cut
      {0x402, 0, 0, kUntouched, {}, 0},
      {0x402, 1, 1, kUntouched, {750, 755, 756}, 0},
      {0x402, 2, 2, kUntouched, {751, 755, 756}, 0},
      {0x402, 3, 3, kUntouched, {752, 755, 756}, 0},
      {0x402, 4, 4, kUntouched, {753, 755, 756}, 0},
      {0x402, -1, -1, kUntouched, {748}, 0},
      {0x402, -2, -2, kUntouched, {749}, 0},
      {0x402, -5, -5, kUntouched, {754, 755, 756}, 0},
      {0x802, 0, 0, kUntouched, {}, 0},
      {0x802, 1, 1, kUntouched, {}, 0x1},
      {0x802, 2, 2, kUntouched, {}, 0x4},
      {0x802, 3, 3, kUntouched, {}, 0x8},
      {0x802, 4, 4, kUntouched, {}, 0x10},
      {0x802, -1, -1, kUntouched, {}, 0},
      {0x4000802, 4, 4, kUntouched, {}, 0x10},  // a trap set for another flag
      {0x1A02, 1, 1, EDOM, {}, 0x1},            // the initial mode
      {0xE02, 3, 3, ERANGE, {752, 755, 756}, 0x8},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "mode 0x" << std::hex << c.mode << std::dec << " status " << c.status);
    // Lives on the test's thread while the report runs on another, so the capture has to work
    // across threads; it is read after the join.
    MessageCapture messages;
    on_thread({c.mode}, [&](cvn_xel_thread_state *state) {
      float a[3] = {0.0f, 1.5f, 0.0f}, r[3] = {0.0f, 0.25f, 0.0f};
      // No element is read or written for -1 and -2.
      const bool element = c.status != -1 && c.status != -2;
      // With null vectors a stray access for these two statuses faults instead of passing
      // unnoticed.
      float *av = element ? a : nullptr, *rv = element ? r : nullptr;
      // The same vector in both argument places and in both result places is how a function of one
      // argument and one result reports.
      cvn_xel_kernel_sReportError(c.status, 1, av, av, rv, rv, "vsAcos");
      const After after = after_report();
      EXPECT_EQ(state->err_status, c.stored);
      EXPECT_EQ(after.errno_value, c.errno_value);
      EXPECT_EQ(after.x87_flags, c.x87);
      EXPECT_EQ(after.x87_control, kX87Default);
      // Without a callback there is no replacement, so the result stays as the kernel left it.
      EXPECT_EQ(r[1], 0.25f);
    });
    EXPECT_EQ(messages.numbers(), c.messages);
  }
}

// The shape is decided by value, not by pointer, since the four vectors here are separate arrays.
// A second argument or result gets a line of its own when it differs from the first and is not
// zero. So 1.5 with 2.5 and equal results gives 760 to 762, while 1.5 with 0.0 gives the short
// form 755 and 756. A NaN differs from both the first value and zero, so it is printed.
TEST(Report, MessageLinesFollowTheShapeOfTheElement) {
  const double nan = std::nan("");
  const struct {
    double a1, a2, r1, r2;
    std::vector<int> numbers;
    std::vector<std::string> values;  // in the lines after the status line
  } cases[] = {
      {1.5, 1.5, 0.25, 0.25, {750, 755, 756}, {"1.5", "0.25"}},
      {1.5, 2.5, 0.25, 0.25, {750, 760, 761, 762}, {"1.5", "2.5", "0.25"}},
      {1.5, 0.0, 0.25, 0.25, {750, 755, 756}, {"1.5", "0.25"}},  // second argument 0
      {1.5, -0.0, 0.25, 0.25, {750, 755, 756}, {"1.5", "0.25"}},
      {1.5, nan, 0.25, 0.25, {750, 760, 761, 762}, {"1.5", "nan", "0.25"}},  // NaN is not 0
      {1.5, 1.5, 0.25, 0.75, {750, 757, 758, 759}, {"1.5", "0.25", "0.75"}},
      {1.5, 1.5, 0.25, 0.0, {750, 755, 756}, {"1.5", "0.25"}},
      {1.5, 2.5, 0.25, 0.75, {750, 763, 764, 765, 766}, {"1.5", "2.5", "0.25", "0.75"}},
  };
  for (const auto &c : cases) {
    MessageCapture capture;
    on_thread({XEL_HA | XEL_ERRMODE_STDERR}, [&](cvn_xel_thread_state *) {
      // The other seven elements stay zero, so a report that read the wrong index would print 0
      // and miss the expected text.
      double a1[8] = {}, a2[8] = {}, r1[8] = {}, r2[8] = {};
      a1[7] = c.a1, a2[7] = c.a2, r1[7] = c.r1, r2[7] = c.r2;
      cvn_xel_kernel_dReportError(XEL_ERRSTATUS_DOMAIN, 7, a1, a2, r1, r2, "vdPow");
    });
    const std::vector<Message> messages = capture.take();
    std::vector<int> numbers;
    for (const Message &m : messages) numbers.push_back(m.number);
    EXPECT_EQ(numbers, c.numbers) << c.a2 << " " << c.r2;
    // The checks below index messages by the expected count, so a mismatch must not reach them.
    if (numbers != c.numbers) continue;
    EXPECT_NE(messages[0].text.find("vdPow"), std::string::npos) << messages[0].text;
    for (size_t k = 0; k < c.values.size(); ++k) {
      // Message 0 is the status line, hence the shift by one.
      const std::string &text = messages[k + 1].text;
      EXPECT_EQ(messages[k + 1].count, 2);
      EXPECT_NE(text.find("element 7:"), std::string::npos) << text;
      // The leading space and the newline pin the whole number: 10.25 or 0.255 would not pass for
      // 0.25.
      EXPECT_NE(text.find(" " + c.values[k] + "\n"), std::string::npos) << text;
    }
  }
}

TEST(Report, InvalidStatusMessageCarriesTheIndex) {
  MessageCapture capture;
  // All four vectors are null, so the message has to be formed from the index and the name alone.
  on_thread({XEL_HA | XEL_ERRMODE_STDERR}, [](cvn_xel_thread_state *) {
    cvn_xel_kernel_zReportError(XEL_ERRSTATUS_INVALID, 41, nullptr, nullptr, nullptr, nullptr,
                                "vzAcos");
  });
  const auto messages = capture.take();
  // An ASSERT, since messages[0] is read next.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].number, CVN_MSG_STATUS_INVALID);
  EXPECT_NE(messages[0].text.find("vzAcos"), std::string::npos);
  EXPECT_NE(messages[0].text.find("41"), std::string::npos);
}

TEST(Callback, SeesTheElementAndItsReplacementIsWrittenBack) {
  double a1[4] = {}, a2[4] = {}, r1[4] = {}, r2[4] = {};
  // Four different values, so that swapped fields would show in the callback.
  a1[2] = 1.5, a2[2] = 2.5, r1[2] = 0.25, r2[2] = 0.75;
  int calls = 0;
  ThreadSetup setup{XEL_MODE_INITIAL, [&](cvn_xel_error_context &c) {
                      ++calls;
                      EXPECT_EQ(c.status, XEL_ERRSTATUS_DOMAIN);
                      EXPECT_EQ(c.index, 2);
                      EXPECT_EQ(c.first_arg, 1.5);
                      EXPECT_EQ(c.second_arg, 2.5);
                      EXPECT_EQ(c.first_res, 0.25);
                      EXPECT_EQ(c.second_res, 0.75);
                      EXPECT_STREQ(c.name, "vdSinCos");
                      // Counts the characters without the terminator.
                      EXPECT_EQ(c.name_length, 8);
                      c.first_res = 42.0;
                      c.second_res = 43.0;
                      // Zero lets the report go on: errno and the x87 flag are still set after the
                      // callback, as checked below.
                      return 0;
                    }};
  on_thread(setup, [&](cvn_xel_thread_state *) {
    cvn_xel_kernel_dReportError(XEL_ERRSTATUS_DOMAIN, 2, a1, a2, r1, r2, "vdSinCos");
    const After after = after_report();
    EXPECT_EQ(after.errno_value, EDOM);
    EXPECT_EQ(after.x87_flags, 0x1);
  });
  // One report makes one call, even with two arguments and two results.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(r1[2], 42.0);
  EXPECT_EQ(r2[2], 43.0);
  // The replacement goes to the results; the input vector keeps its value.
  EXPECT_EQ(a1[2], 1.5);
}

TEST(Callback, NonZeroReturnEndsTheReport) {
  float a[2] = {0.0f, -2.0f}, r[2] = {0.0f, 0.5f};
  MessageCapture messages;
  // The errno, message and exception channels are all switched on, so their silence below can come
  // from the callback's return value alone.
  ThreadSetup setup{
      XEL_HA | XEL_ERRMODE_CALLBACK | XEL_ERRMODE_ERRNO | XEL_ERRMODE_STDERR | XEL_ERRMODE_EXCEPT,
      [](cvn_xel_error_context &c) {
        c.first_res = 42.0;
        return 1;
      }};
  on_thread(setup, [&](cvn_xel_thread_state *state) {
    cvn_xel_kernel_sReportError(XEL_ERRSTATUS_DOMAIN, 1, a, a, r, r, "vsLn");
    const After after = after_report();
    // The status is stored whatever the callback returns; the non-zero return holds back the
    // write-back of 42 and the other channels.
    EXPECT_EQ(state->err_status, XEL_ERRSTATUS_DOMAIN);
    EXPECT_EQ(after.errno_value, kUntouched);
    EXPECT_EQ(after.x87_flags, 0);
  });
  EXPECT_TRUE(messages.numbers().empty());
  EXPECT_EQ(r[1], 0.5f);
}

TEST(Callback, TheModeItLeavesRulesTheOtherChannels) {
  // The entry mode decides whether the other channels are looked at; the mode
  // the callback leaves decides which.
  const struct {
    // In the first row STDERR at entry opens the other channels, and the ERRNO left by the
    // callback then gives EDOM. In the second row CALLBACK stands alone at entry, so errno stays
    // untouched although the callback leaves the same mode.
    uint32_t entry;
    int errno_value;
  } cases[] = {{XEL_HA | XEL_ERRMODE_CALLBACK | XEL_ERRMODE_STDERR, EDOM},
               {XEL_HA | XEL_ERRMODE_CALLBACK, kUntouched}};
  for (const auto &c : cases) {
    MessageCapture messages;
    ThreadSetup setup{c.entry, [](cvn_xel_error_context &) {
                        // A non-zero error byte replaces the old one whole, so STDERR is gone
                        // afterwards and no message may appear.
                        _xelSetMode(XEL_ERRMODE_CALLBACK | XEL_ERRMODE_ERRNO);
                        return 0;
                      }};
    on_thread(setup, [&](cvn_xel_thread_state *) {
      float a = 1.0f, r = 0.0f;
      cvn_xel_kernel_sReportError(XEL_ERRSTATUS_DOMAIN, 0, &a, &a, &r, &r, "vsAcos");
      EXPECT_EQ(after_report().errno_value, c.errno_value);
    });
    EXPECT_TRUE(messages.numbers().empty());
  }
}

TEST(Callback, WhenBothResultsAreOneVectorTheFirstResultWins) {
  float a[1] = {2.0f}, r[1] = {0.0f};
  ThreadSetup setup{XEL_HA | XEL_ERRMODE_CALLBACK, [](cvn_xel_error_context &c) {
                      c.first_res = 1.0;
                      c.second_res = 2.0;
                      return 0;
                    }};
  // r is passed for both results, so both replacements aim at r[0]. It must end as 1.0: a change
  // that stored second_res last would leave 2.0.
  on_thread(setup, [&](cvn_xel_thread_state *) {
    cvn_xel_kernel_sReportError(XEL_ERRSTATUS_OVERFLOW, 0, a, a, r, r, "vsExp");
  });
  EXPECT_EQ(r[0], 1.0f);
}

// Complex elements: the imaginary parts reach the callback and come back.
template <typename C>
void check_complex_element(void (*routine)(int32_t, int32_t, const C *, const C *, C *, C *,
                                           const char *)) {
  C a1[2] = {}, a2[2] = {}, r1[2] = {}, r2[2] = {};
  // All eight parts differ and are exact in float, so the same equality checks hold for both
  // complex types and a swapped part is noticed.
  a1[1] = {1.5, -0.5}, a2[1] = {2.5, 0.25}, r1[1] = {0.125, 4.0}, r2[1] = {8.0, -8.0};
  ThreadSetup setup{XEL_HA | XEL_ERRMODE_CALLBACK, [](cvn_xel_error_context &c) {
                      EXPECT_EQ(c.first_arg, 1.5);
                      EXPECT_EQ(c.first_arg_im, -0.5);
                      EXPECT_EQ(c.second_arg, 2.5);
                      EXPECT_EQ(c.second_arg_im, 0.25);
                      EXPECT_EQ(c.first_res, 0.125);
                      EXPECT_EQ(c.first_res_im, 4.0);
                      EXPECT_EQ(c.second_res, 8.0);
                      EXPECT_EQ(c.second_res_im, -8.0);
                      // One part of each result is replaced. The other two, 0.125 and -8.0, must
                      // come back unchanged from the write-back.
                      c.first_res_im = 3.0;
                      c.second_res = 5.0;
                      return 0;
                    }};
  on_thread(setup, [&](cvn_xel_thread_state *) {
    routine(XEL_ERRSTATUS_DIVBYZERO, 1, a1, a2, r1, r2, "vzDiv");
  });
  EXPECT_EQ(r1[1].real, 0.125);
  EXPECT_EQ(r1[1].imag, 3.0);
  EXPECT_EQ(r2[1].real, 5.0);
  EXPECT_EQ(r2[1].imag, -8.0);
}

TEST(Callback, ComplexElementsCarryTheirImaginaryParts) {
  // Both calls pass the label "vzDiv"; the routine given here, not the name, selects the element
  // type.
  check_complex_element(cvn_xel_kernel_cReportError);
  check_complex_element(cvn_xel_kernel_zReportError);
}

TEST(Callback, NameIsCutTo47Characters) {
  // 47 is the longest name kept whole and 48 the first that is cut; 0 covers the empty name.
  for (size_t length : {0u, 10u, 47u, 48u, 60u}) {
    std::string name;
    // Cycling letters make each position recognisable, so keeping the tail of the name instead of
    // its head would fail.
    for (size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    const size_t kept = std::min<size_t>(length, 47);
    ThreadSetup setup{XEL_HA | XEL_ERRMODE_CALLBACK, [&](cvn_xel_error_context &c) {
                        EXPECT_EQ(c.name_length, static_cast<int32_t>(kept));
                        // Building the string from c.name stops at the terminator, so this also
                        // needs one right after the kept characters: a name of 60 must end after
                        // 47.
                        EXPECT_EQ(std::string(c.name), name.substr(0, kept));
                        return 0;
                      }};
    on_thread(setup, [&](cvn_xel_thread_state *) {
      float a = 0.0f, r = 0.0f;
      cvn_xel_kernel_sReportError(XEL_ERRSTATUS_DOMAIN, 0, &a, &a, &r, &r, name.c_str());
    });
  }
}

TEST(InputBase, ReportedIndexCountsFromTheBaseTheCallerSet) {
  // (first input - base) in elements, the kernel's index, the index reported.
  const struct {
    // The reported index is offset + index cut to a signed 32-bit value: -10 + 3 gives -7, 2^32 +
    // 3 wraps to 3, and 2^31 + 0 becomes INT32_MIN.
    int64_t offset;
    int32_t index;
    int32_t reported;
  } cases[] = {{100, 3, 103},
               {0, 1, 1},
               {-10, 3, -7},
               {int64_t{1} << 32, 3, 3},  // the sum is kept to 32 bits
               {int64_t{1} << 31, 0, INT32_MIN}};
  for (const auto &c : cases) {
    // The z routine: elements of 16 bytes.
    cvn_xel_complex16 a[4] = {}, r[4] = {};
    // Formed with integers, because the base lies far outside the array and pointer arithmetic
    // there would be undefined. A negative offset wraps in the unsigned product and still lands
    // right: -10 puts the base 160 bytes after a. The address is compared, not read.
    const void *base = reinterpret_cast<const void *>(reinterpret_cast<uintptr_t>(a) -
                                                      c.offset * sizeof(cvn_xel_complex16));
    int32_t seen = 0;
    ThreadSetup setup{XEL_HA | XEL_ERRMODE_CALLBACK,
                      [&](cvn_xel_error_context &context) {
                        seen = context.index;
                        return 0;
                      },
                      base};
    on_thread(setup, [&](cvn_xel_thread_state *) {
      cvn_xel_kernel_zReportError(XEL_ERRSTATUS_DOMAIN, c.index, a, a, r, r, "vzLn");
    });
    EXPECT_EQ(seen, c.reported) << c.offset;
  }
  // The element read and written is the call's own, at the kernel's index.
  float v[200] = {}, r[8] = {};
  // The call below passes v + 100 with index 3, which is v[103]. The base v turns the reported
  // index into 103, but the result goes to r[3] as 7 x 2 = 14. Using 103 to address r, which has 8
  // elements, would run past its end.
  v[103] = 7.0f;
  int32_t seen = 0;
  ThreadSetup setup{XEL_HA | XEL_ERRMODE_CALLBACK,
                    [&](cvn_xel_error_context &context) {
                      seen = context.index;
                      context.first_res = context.first_arg * 2;
                      return 0;
                    },
                    v};
  on_thread(setup, [&](cvn_xel_thread_state *) {
    cvn_xel_kernel_sReportError(XEL_ERRSTATUS_DOMAIN, 3, v + 100, v + 100, r, r, "vsLn");
  });
  EXPECT_EQ(seen, 103);
  EXPECT_EQ(r[3], 14.0f);
}

// The element of each vector lies at index x increment, also when that
// product does not fit in 32 bits.  Each vector is handed over as the address
// of its element minus that offset (never dereferenced there).
template <typename T>
void check_strided(void (*routine)(int32_t, int32_t, const T *, int32_t, const T *, int32_t, T *,
                                   int32_t, T *, int32_t, const char *),
                   T (*make)(double)) {
  // Negative increments place the element before the vector's address. In the last row 70000 x
  // 40000 = 2800000000 exceeds the signed 32-bit maximum of 2147483647 and would wrap to a
  // negative offset, and 70000 x 65536 exceeds even 2^32.
  const struct {
    int32_t index;
    int32_t inc[4];
  } cases[] = {{3, {1, 2, 3, 4}}, {5, {-3, 7, -1, 2}}, {70000, {40000, -40000, 39999, 65536}}};
  for (const auto &c : cases) {
    T element[4] = {make(1.5), make(2.5), make(0.25), make(0.75)};
    T *at[4];
    // For index 5 and increment -3 the offset is -15 elements, so a float vector's address is put
    // 60 bytes after its element. The routine adds the offset back and arrives at element[v].
    for (int v = 0; v < 4; ++v)
      at[v] = reinterpret_cast<T *>(reinterpret_cast<uintptr_t>(&element[v]) -
                                    int64_t{c.index} * c.inc[v] * static_cast<int64_t>(sizeof(T)));
    double seen[4] = {};
    // Values are copied out here and compared after the join, before the replacements are checked
    // in the elements.
    ThreadSetup setup{XEL_HA | XEL_ERRMODE_CALLBACK, [&](cvn_xel_error_context &context) {
                        seen[0] = context.first_arg, seen[1] = context.second_arg;
                        seen[2] = context.first_res, seen[3] = context.second_res;
                        context.first_res = 4.0;
                        context.second_res = 8.0;
                        return 0;
                      }};
    on_thread(setup, [&](cvn_xel_thread_state *) {
      routine(XEL_ERRSTATUS_DOMAIN, c.index, at[0], c.inc[0], at[1], c.inc[1], at[2], c.inc[2],
              at[3], c.inc[3], "vStrided");
    });
    EXPECT_EQ(seen[0], 1.5) << c.index;
    EXPECT_EQ(seen[1], 2.5) << c.index;
    EXPECT_EQ(seen[2], 0.25) << c.index;
    EXPECT_EQ(seen[3], 0.75) << c.index;
    const T four = make(4.0), eight = make(8.0);
    // Comparing bytes serves real and complex elements alike; for complex ones it also requires
    // the imaginary part to stay zero.
    EXPECT_EQ(std::memcmp(&element[2], &four, sizeof(T)), 0) << c.index;
    EXPECT_EQ(std::memcmp(&element[3], &eight, sizeof(T)), 0) << c.index;
  }
}

TEST(Strided, ElementOffsetsAreFormedIn64Bits) {
  // The element type is spelled out because a lambda converts to the function pointer parameter,
  // but the type cannot be deduced from it.
  check_strided<float>(cvn_xel_kernel_sReportErrorI, [](double x) { return float(x); });
  check_strided<double>(cvn_xel_kernel_dReportErrorI, [](double x) { return x; });
  check_strided<cvn_xel_complex8>(cvn_xel_kernel_cReportErrorI, [](double x) {
    return cvn_xel_complex8{float(x), 0.0f};
  });
  check_strided<cvn_xel_complex16>(cvn_xel_kernel_zReportErrorI, [](double x) {
    return cvn_xel_complex16{x, 0.0};
  });
}

TEST(ExceptionMode, WithoutATrapTheFlagStaysRaisedAndAllExceptionsComeBackMasked) {
  on_thread({XEL_HA | XEL_ERRMODE_EXCEPT}, [](cvn_xel_thread_state *) {
    // Clearing bit 0 of the control word unmasks the invalid exception. The report raises
    // underflow instead, and the word expected afterwards is the default, not this one: the
    // caller's unmasking is not restored.
    write_x87_control(kX87Default & ~0x1);  // invalid unmasked by the caller
    double a = 1.0, r = 0.0;
    cvn_xel_kernel_dReportError(XEL_ERRSTATUS_UNDERFLOW, 0, &a, &a, &r, &r, "vdExp");
    const After after = after_report();
    EXPECT_EQ(after.x87_flags, 0x10);
    EXPECT_EQ(after.x87_control, kX87Default);
  });
}

// A trapped exception is raised at once: the report does not return.
void report_with_trap(uint32_t trap, int32_t status) {
  std::signal(SIGFPE, SIG_DFL);  // a sanitizer's handler would turn the signal into an exit
  // This runs in the death test's child process, so the record can be changed without any
  // clean-up.
  cvn_xel_kernel_GetThreadState()->mode = XEL_HA | XEL_ERRMODE_EXCEPT | trap;
  double a = 1.0, r = 0.0;
  cvn_xel_kernel_dReportError(status, 0, &a, &a, &r, &r, "vdExp");
  // Reached when the report returns after all; the normal exit then fails the SIGFPE expectation.
  std::exit(0);
}

TEST(ExceptionModeDeathTest, ATrappedExceptionRaisesSigfpe) {
  // This style starts the test program anew for each child rather than continuing from a bare
  // fork, which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    // Each trap is paired with the status that raises its own exception. A trap for another flag
    // does not fire, as the 0x4000802 row of the channel table shows.
    uint32_t trap;
    int32_t status;
  } cases[] = {{XEL_TRAP_INVALID, 1},
               {XEL_TRAP_DIVBYZERO, 2},
               {XEL_TRAP_OVERFLOW, 3},
               {XEL_TRAP_UNDERFLOW, 4}};
  for (const auto &c : cases)
    EXPECT_EXIT(report_with_trap(c.trap, c.status), ::testing::KilledBySignal(SIGFPE), "")
        << c.status;
}

}  // namespace
}  // namespace cvn::test
