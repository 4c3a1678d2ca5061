// Error report of the vector-math kernels.
//
// The eight routines differ only in the element type and in where the
// element lies in each vector; report() does the work by the thread's error
// mode: status, the caller's callback, errno, the host's messages and the x87
// exception, then writes the (possibly replaced) results back.
#include "frame/report.h"

#include <bit>
#include <cerrno>
#include <cstddef>

#include "cvn_core.h"
#include "frame/state.h"
#include "frame/x87_environment.h"

static_assert(sizeof(cvn_xel_error_context) == 144);
static_assert(offsetof(cvn_xel_error_context, first_arg) == 8);
static_assert(offsetof(cvn_xel_error_context, name) == 40);
static_assert(offsetof(cvn_xel_error_context, name_length) == 104);
static_assert(offsetof(cvn_xel_error_context, first_arg_im) == 112);
static_assert(offsetof(cvn_xel_error_context, second_res_im) == 136);

// The errno of each status is the C library's: these are the values the
// callers expect.
static_assert(EDOM == 33 && ERANGE == 34 && EINVAL == 22 && EACCES == 13 && EFAULT == 14);

namespace {

// The error modes after which a report goes on to errno, messages and the
// exception (the callback mode is handled before them).
constexpr uint32_t kChannelModes = XEL_ERRMODE_IGNORE | XEL_ERRMODE_ERRNO | XEL_ERRMODE_STDERR |
                                   XEL_ERRMODE_EXCEPT | XEL_ERRMODE_NOERR;
constexpr int kNameMax = 47;

// A float widened to double and a double rounded to float, subnormal floats
// included whatever the MXCSR: the conversion instructions read a
// subnormal float as zero under denormals-are-zero and deliver one as zero
// under flush-to-zero, which would let a report replace the subnormal
// result of a kernel running in the flushing mode by a zero.
double widen(float x) {
  const uint32_t b = std::bit_cast<uint32_t>(x), mag = b & 0x7FFFFFFF;
  if (mag == 0 || mag >= 0x00800000) return x;
  const double m = (double)mag * 0x1p-149;  // exact
  return b >> 31 ? -m : m;
}
float narrow(double x) {
  // On the patterns, so that a NaN raises no flag in a comparison.
  const uint64_t b = std::bit_cast<uint64_t>(x), mag = b & 0x7FFFFFFFFFFFFFFF;
  if (mag == 0 || mag >= 0x3810000000000000) return static_cast<float>(x);  // 2^-126 and up
  // The subnormal grid: 2^149 |x| rounded to an integer, to nearest, even on
  // a tie (an integer of 2^23 is the smallest normal, by its pattern too).
  const double m = __builtin_nearbyint(std::bit_cast<double>(mag) * 0x1p149);
  return std::bit_cast<float>((uint32_t)m | (uint32_t)(b >> 32 & 0x80000000));
}

// An element widened to double, and narrowed back to its type.
struct Value {
  double re, im;
};
Value load(const float *p) { return {widen(*p), 0.0}; }
Value load(const double *p) { return {*p, 0.0}; }
Value load(const cvn_xel_complex8 *p) { return {widen(p->real), widen(p->imag)}; }
Value load(const cvn_xel_complex16 *p) { return {p->real, p->imag}; }
void store(float *p, Value v) { *p = narrow(v.re); }
void store(double *p, Value v) { *p = v.re; }
void store(cvn_xel_complex8 *p, Value v) { *p = {narrow(v.re), narrow(v.im)}; }
void store(cvn_xel_complex16 *p, Value v) { *p = {v.re, v.im}; }

// Where the element lies in each vector, in elements from its start:
// index x increment, formed in 64 bits so that large strides do not wrap.
struct Position {
  int64_t a1, a2, r1, r2;
};

int32_t copy_name(char *out, const char *name) {
  int32_t n = 0;
  while (name && n < kNameMax && name[n] != '\0') {
    out[n] = name[n];
    ++n;
  }
  out[n] = '\0';
  return n;
}

// Whether a context field holds a second value of its own: it differs from
// the first in its bits and is not zero (a function of one argument or one
// result passes the same vector twice).
bool second_value(double first, double second) {
  return __builtin_memcmp(&first, &second, sizeof first) != 0 && !(second == 0.0);
}

void print_messages(const cvn_xel_error_context &c) {
  switch (c.status) {
    case XEL_ERRSTATUS_NONE:
      return;
    case XEL_ERRSTATUS_INVALID:
      cvn_serv_print(1, CVN_MSG_STATUS_INVALID, 2, c.name, c.index);
      return;
    case XEL_ERRSTATUS_ACCESS:
      cvn_serv_print(1, CVN_MSG_STATUS_ACCESS, 1, c.name);
      return;
  }
  const int headline = c.status >= XEL_ERRSTATUS_DOMAIN && c.status <= XEL_ERRSTATUS_UNDERFLOW
                           ? CVN_MSG_STATUS_DOMAIN + (c.status - XEL_ERRSTATUS_DOMAIN)
                           : CVN_MSG_STATUS_OTHER;
  cvn_serv_print(1, headline, 1, c.name);

  // One line per value: the arguments, then the results; each shape of
  // element has its own run of message numbers.
  const bool two_args = second_value(c.first_arg, c.second_arg);
  const bool two_results = second_value(c.first_res, c.second_res);
  int number = two_args ? (two_results ? CVN_MSG_2IN2OUT_ARG1 : CVN_MSG_2IN1OUT_ARG1)
                        : (two_results ? CVN_MSG_1IN2OUT_ARG : CVN_MSG_1IN1OUT_ARG);
  auto line = [&](double value) { cvn_serv_print(1, number++, 2, c.index, value); };
  line(c.first_arg);
  if (two_args) line(c.second_arg);
  line(c.first_res);
  if (two_results) line(c.second_res);
}

constexpr uint16_t kX87Invalid = 0x1, kX87ZeroDivide = 0x4, kX87Overflow = 0x8,
                   kX87Underflow = 0x10, kX87AllExceptions = 0x3F;

uint16_t x87_flag(int32_t status) {
  switch (status) {
    case XEL_ERRSTATUS_DOMAIN:
      return kX87Invalid;
    case XEL_ERRSTATUS_DIVBYZERO:
      return kX87ZeroDivide;
    case XEL_ERRSTATUS_OVERFLOW:
      return kX87Overflow;
    case XEL_ERRSTATUS_UNDERFLOW:
      return kX87Underflow;
    default:
      return 0;
  }
}

uint16_t x87_traps(uint32_t mode) {
  return (mode & XEL_TRAP_INVALID ? kX87Invalid : 0) |
         (mode & XEL_TRAP_DIVBYZERO ? kX87ZeroDivide : 0) |
         (mode & XEL_TRAP_OVERFLOW ? kX87Overflow : 0) |
         (mode & XEL_TRAP_UNDERFLOW ? kX87Underflow : 0);
}

// Raises the status's exception flag in the x87 status word.  When the mode
// traps that exception, the flag is first loaded unmasked, so that the
// processor takes the floating-point trap at the wait that follows; either
// way the caller's environment comes back with all exceptions masked and the
// flag raised.
void raise_x87_exception(int32_t status) {
  const uint16_t traps = x87_traps(cvn_xel_mode());
  const uint16_t flag = x87_flag(status);
  X87Environment saved;
  __asm__ volatile("fnstenv %0" : "=m"(saved));
  X87Environment pending = saved;
  pending.control = static_cast<uint16_t>(saved.control & ~traps);
  pending.status = static_cast<uint16_t>((saved.status & ~kX87AllExceptions) | flag);
  X87Environment restored = saved;
  restored.control |= kX87AllExceptions;
  restored.status |= flag;
  __asm__ volatile("fldenv %0\n\tfwait\n\tfldenv %1" : : "m"(pending), "m"(restored) : "memory");
}

template <typename T>
void report(int32_t status, int32_t index, const T *a1, const T *a2, T *r1, T *r2, Position at,
            const char *name) {
  cvn_xel_thread_state *state = cvn_xel_kernel_GetThreadState();
  if (!state) return;
  // The record's mode, without looking the record up again; 0 until the
  // thread's first read of it.
  const uint32_t mode = state->mode ? state->mode : cvn_xel_mode();
  const uint32_t errors = mode & XEL_MODE_ERRMODE_BITS;
  if (errors == XEL_ERRMODE_NOERR) return;
  state->err_status = status;
  if (errors == XEL_ERRMODE_IGNORE) return;

  cvn_xel_error_context c{};
  c.status = status;
  // The index as the caller sees it: from the input base it set, if any.
  int64_t reported = index;
  if (state->input_base)
    reported += (reinterpret_cast<intptr_t>(a1) - reinterpret_cast<intptr_t>(state->input_base)) /
                static_cast<intptr_t>(sizeof(T));
  c.index = static_cast<int32_t>(reported);
  c.name_length = copy_name(c.name, name);

  const bool has_element = status != XEL_ERRSTATUS_INVALID && status != XEL_ERRSTATUS_ACCESS;
  if (has_element) {
    const Value arg1 = load(a1 + at.a1), arg2 = load(a2 + at.a2);
    const Value res1 = load(r1 + at.r1), res2 = load(r2 + at.r2);
    c.first_arg = arg1.re, c.first_arg_im = arg1.im;
    c.second_arg = arg2.re, c.second_arg_im = arg2.im;
    c.first_res = res1.re, c.first_res_im = res1.im;
    c.second_res = res2.re, c.second_res_im = res2.im;
  }

  if ((mode & XEL_ERRMODE_CALLBACK) && state->callback && state->callback(&c) != 0) return;

  if (mode & kChannelModes) {
    const uint32_t now = cvn_xel_mode();  // the callback may have changed it
    if (now & XEL_ERRMODE_ERRNO) cvn_xel_kernel_SetErrno(&c);
    if (now & XEL_ERRMODE_STDERR) print_messages(c);
    if (now & XEL_ERRMODE_EXCEPT) raise_x87_exception(status);
  }

  // The second result first: when both are one vector, the first wins.
  if (has_element) {
    store(r2 + at.r2, {c.second_res, c.second_res_im});
    store(r1 + at.r1, {c.first_res, c.first_res_im});
  }
}

}  // namespace

extern "C" void cvn_xel_kernel_SetErrno(const cvn_xel_error_context *context) {
  switch (context->status) {
    case XEL_ERRSTATUS_NONE:
      errno = 0;
      break;
    case XEL_ERRSTATUS_DOMAIN:
      errno = EDOM;
      break;
    case XEL_ERRSTATUS_DIVBYZERO:
    case XEL_ERRSTATUS_OVERFLOW:
    case XEL_ERRSTATUS_UNDERFLOW:
      errno = ERANGE;
      break;
    case XEL_ERRSTATUS_INVALID:
      errno = EINVAL;
      break;
    case XEL_ERRSTATUS_ACCESS:
      errno = EACCES;
      break;
    default:
      errno = EFAULT;
      break;
  }
}

#define CVN_XEL_REPORT_ROUTINES(t, T)                                                            \
  extern "C" void cvn_xel_kernel_##t##ReportError(int32_t status, int32_t index, const T *a1,    \
                                                  const T *a2, T *r1, T *r2, const char *name) { \
    report(status, index, a1, a2, r1, r2, {index, index, index, index}, name);                   \
  }                                                                                              \
  extern "C" void cvn_xel_kernel_##t##ReportErrorI(                                              \
      int32_t status, int32_t index, const T *a1, int32_t inca1, const T *a2, int32_t inca2,     \
      T *r1, int32_t incr1, T *r2, int32_t incr2, const char *name) {                            \
    const int64_t i = index;                                                                     \
    report(status, index, a1, a2, r1, r2, {i * inca1, i * inca2, i * incr1, i * incr2}, name);   \
  }

CVN_XEL_REPORT_ROUTINES(s, float)
CVN_XEL_REPORT_ROUTINES(d, double)
CVN_XEL_REPORT_ROUTINES(c, cvn_xel_complex8)
CVN_XEL_REPORT_ROUTINES(z, cvn_xel_complex16)
