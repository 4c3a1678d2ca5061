/*
 * Routes error callbacks to the thread's innermost live Reports object, lays out fenced memory
 * blocks, and checks the x87 control word during a kernel call. The callback is a static function
 * without an object, so it finds its target through a thread-local pointer. Nested Reports objects
 * must therefore end in reverse order of creation.
 */
#include "kernel_calls.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <stdexcept>

#include "support/fpenv.h"

namespace cvn::test {

namespace {
thread_local Reports *active = nullptr;
}

Reports::Reports()
    : mode_(XEL_ERRMODE_CALLBACK), saved_callback_(_xelSetErrorCallBack(&Reports::callback)),
      outer_(active) {
  active = this;
  _xelClearErrStatus();
}

Reports::~Reports() {
  active = outer_;
  // The mode comes back last, when mode_ is destroyed after this body.
  _xelSetErrorCallBack(saved_callback_);
  _xelClearErrStatus();
}

int32_t Reports::callback(cvn_xel_error_context *c) {
  Reports *self = active;
  if (!self) return 0;
  // Copied before any replacement, so list_ keeps the result the kernel reported.
  self->list_.push_back({c->status, c->index, c->first_arg, c->first_res,
                         std::string(c->name, (size_t)c->name_length), c->second_arg,
                         c->second_res, c->first_arg_im, c->second_arg_im, c->first_res_im});
  // There is no break: of several replacements for one index, the last added wins.
  for (const Replacement &r : self->replacements_)
    if (r.index == c->index) {
      c->first_res = r.first;
      c->second_res = r.second;
      if (r.complex) c->first_res_im = c->second_res_im = r.im;
    }
  return self->refuse_ ? 1 : 0;
}

GuardedBytes::GuardedBytes(size_t bytes, bool none) {
  page_ = (size_t)sysconf(_SC_PAGESIZE);
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes give 8192, and data_ starts 3192
  // bytes into the body.
  body_ = (bytes + page_ - 1) / page_ * page_;
  map_bytes_ = page_ + body_ + page_;
  void *m = mmap(nullptr, map_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::runtime_error("mmap");
  map_ = static_cast<char *>(m);
  mprotect(map_, page_, PROT_NONE);
  mprotect(map_ + page_ + body_, page_, PROT_NONE);
  if (none) mprotect(map_ + page_, body_, PROT_NONE);
  data_ = until_end(bytes);
}

GuardedBytes::~GuardedBytes() { munmap(map_, map_bytes_); }

bool GuardedBytes::in_fence(const void *p) const {
  const char *c = static_cast<const char *>(p);
  return (c >= map_ && c < map_ + page_) || (c >= map_ + page_ + body_ && c < map_ + map_bytes_);
}

template <typename T>
void x87_for_the_call(const char *name, bool precision_53, T reported) {
  // Static, because a member function of a local class cannot use the enclosing function's
  // automatic variables.
  static uint16_t seen;
  seen = 0;
  struct Callback {
    static int32_t see(cvn_xel_error_context *) {
      seen = read_x87_control();
      return 0;
    }
  };
  ModeScope mode(XEL_ERRMODE_CALLBACK);
  const cvn_xel_error_callback saved = _xelSetErrorCallBack(&Callback::see);
  uint16_t caller;
  {
    // Toward zero, 24-bit precision, divide-by-zero unmasked.
    ScopedFpEnv env(kMxcsrDefault, 0x0C3B);
    caller = read_x87_control();  // as the processor holds it
    T r;
    unit_kernel<T>(name, XEL_SLOT_HA)(1, &reported, &r);
    EXPECT_EQ(read_x87_control(), caller) << name;
  }
  _xelSetErrorCallBack(saved);
  // For a caller's word of 0x0C3B the two forms expect 0x023F and 0x0C3F.
  EXPECT_EQ(seen, precision_53 ? (caller & 0xF0C0) | 0x023F : caller | 0x3F) << name;
}

template void x87_for_the_call<float>(const char *, bool, float);
template void x87_for_the_call<double>(const char *, bool, double);

}  // namespace cvn::test
