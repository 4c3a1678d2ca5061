#include "kernel_calls.h"

#include <unistd.h>

#include <stdexcept>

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
  _xelSetErrorCallBack(saved_callback_);
  _xelClearErrStatus();
}

int32_t Reports::callback(cvn_xel_error_context *c) {
  Reports *self = active;
  if (!self) return 0;
  self->list_.push_back({c->status, c->index, c->first_arg, c->first_res,
                         std::string(c->name, (size_t)c->name_length), c->second_arg,
                         c->second_res});
  for (const Replacement &r : self->replacements_)
    if (r.index == c->index) {
      c->first_res = r.first;
      c->second_res = r.second;
    }
  return self->refuse_ ? 1 : 0;
}

GuardedBytes::GuardedBytes(size_t bytes, bool none) {
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  const size_t body = (bytes + page - 1) / page * page;
  map_bytes_ = body + page;
  void *m = mmap(nullptr, map_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::runtime_error("mmap");
  map_ = static_cast<char *>(m);
  mprotect(map_ + body, page, PROT_NONE);
  if (none) mprotect(map_, body, PROT_NONE);
  data_ = map_ + body - bytes;
}

GuardedBytes::~GuardedBytes() { munmap(map_, map_bytes_); }

}  // namespace cvn::test
