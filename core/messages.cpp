// Host messages: the catalogue of the kernel library's numbered messages,
// printed to stderr or handed to a test's capture hook.
#include "cvn_core.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

// Argument kinds of a message, one letter per argument: s name, i index,
// v value (double).
struct Message {
  int number;
  const char *args;
  const char *format;
};

// The letters must follow the order and types of the format's conversions. cvn_serv_print reads
// four shapes: none, "s", "si" and "iv"; an entry of another shape needs a branch of its own
// there.
constexpr Message kCatalogue[] = {
    {748, "si", "%s: invalid argument (index %d).\n"},
    {749, "s", "%s: memory access error.\n"},
    {750, "s", "%s: argument outside the domain of the function.\n"},
    {751, "s", "%s: singularity, the result is infinite.\n"},
    {752, "s", "%s: the result overflows.\n"},
    {753, "s", "%s: the result underflows.\n"},
    {754, "s", "%s: unexpected error status.\n"},
    {755, "iv", "  element %d: argument %.17g\n"},
    {756, "iv", "  element %d: result %.17g\n"},
    {757, "iv", "  element %d: argument %.17g\n"},
    {758, "iv", "  element %d: first result %.17g\n"},
    {759, "iv", "  element %d: second result %.17g\n"},
    {760, "iv", "  element %d: first argument %.17g\n"},
    {761, "iv", "  element %d: second argument %.17g\n"},
    {762, "iv", "  element %d: result %.17g\n"},
    {763, "iv", "  element %d: first argument %.17g\n"},
    {764, "iv", "  element %d: second argument %.17g\n"},
    {765, "iv", "  element %d: first result %.17g\n"},
    {766, "iv", "  element %d: second result %.17g\n"},
    {773, "", "The vector-math library could not set up the state of this thread.\n"},
    {900, "s", "%s: this kernel is not part of this build of the library yet.\n"},
};

std::mutex hook_mutex;
cvn_core_message_hook hook = nullptr;
void *hook_user = nullptr;

// Linear search; a number without an entry, such as 770, gives null and ends in the fallback text
// of cvn_serv_print.
const Message *find(int number) {
  for (const Message &m : kCatalogue)
    if (m.number == number) return &m;
  return nullptr;
}

}  // namespace

extern "C" void cvn_serv_print(int kind, int number, int count, ...) {
  char text[512];
  const Message *m = find(number);
  va_list ap;
  va_start(ap, count);
  int expected = 0;
  if (m) {
    for (const char *p = m->args; *p; ++p) ++expected;
  }
  // With 755, whose args are "iv", a count of 1 differs from the expected 2 and lands here, so
  // va_arg is not called at all.
  if (!m || kind != 1 || count != expected) {
    // Unknown message or argument list: say so rather than read arguments of
    // the wrong types.
    std::snprintf(text, sizeof text, "cvn_core: message %d (kind %d) with %d arguments.\n", number,
                  kind, count);
  } else {
    // Pass each argument on with its declared type.
    const char *s = nullptr;
    int i = 0;
    double v = 0;
    switch (expected) {
      // The text goes through "%s", so a percent sign in it would be printed as it stands.
      case 0:
        std::snprintf(text, sizeof text, "%s", m->format);
        break;
      case 1:
        s = va_arg(ap, const char *);
        std::snprintf(text, sizeof text, m->format, s ? s : "");
        break;
      default:
        if (m->args[0] == 's') {
          s = va_arg(ap, const char *);
          i = va_arg(ap, int);
          std::snprintf(text, sizeof text, m->format, s ? s : "", i);
        } else {
          i = va_arg(ap, int);
          v = va_arg(ap, double);
          std::snprintf(text, sizeof text, m->format, i, v);
        }
        break;
    }
  }
  va_end(ap);

  // Held while the hook runs, so messages of several threads arrive one at a time. The mutex is
  // not recursive: a hook must not print a message or change the hook itself. The text lives in
  // this frame, so a hook that needs it later has to copy it.
  std::lock_guard<std::mutex> lock(hook_mutex);
  if (hook) {
    hook(number, count, text, hook_user);
  } else {
    std::fputs(text, stderr);
    std::fflush(stderr);
  }
}

// A null hook brings stderr back. Hook and user pointer change under one lock, so no message sees
// a mixed pair, and once this returns the previous hook is no longer running.
extern "C" void cvn_core_test_capture_messages(cvn_core_message_hook h, void *user) {
  std::lock_guard<std::mutex> lock(hook_mutex);
  hook = h;
  hook_user = user;
}
