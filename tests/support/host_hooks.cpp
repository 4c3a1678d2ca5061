/*
 * Each object registers a static callback with itself as the context pointer, and its destructor
 * registers nulls instead of any earlier callback. The callback casts the context back and appends
 * a record under a mutex, which the reading methods also take, so a test can read while other
 * threads report.
 */
#include "support/host_hooks.h"

#include <mutex>
#include <utility>

namespace cvn::test {

namespace {
// Shared by all MessageCapture objects, while each recorder below has a mutex of its own.
std::mutex capture_mutex;
}

MessageCapture::MessageCapture() { cvn_core_test_capture_messages(&MessageCapture::hook, this); }

MessageCapture::~MessageCapture() { cvn_core_test_capture_messages(nullptr, nullptr); }

void MessageCapture::hook(int number, int count, const char *text, void *self) {
  std::lock_guard<std::mutex> lock(capture_mutex);
  static_cast<MessageCapture *>(self)->messages_.push_back({number, count, text});
}

std::vector<Message> MessageCapture::take() {
  std::lock_guard<std::mutex> lock(capture_mutex);
  std::vector<Message> out;
  // Swapping under the lock empties the store in the same step, so no message is lost or returned
  // twice.
  out.swap(messages_);
  return out;
}

std::vector<int> MessageCapture::numbers() {
  std::lock_guard<std::mutex> lock(capture_mutex);
  std::vector<int> out;
  for (const Message &m : messages_) out.push_back(m.number);
  return out;
}

SolverRecorder::SolverRecorder(std::vector<int64_t> failing, int64_t failure)
    : failing_(std::move(failing)), failure_(failure) {
  cvn_core_test_watch_tridiagonal(&SolverRecorder::watch, this);
}

SolverRecorder::~SolverRecorder() { cvn_core_test_watch_tridiagonal(nullptr, nullptr); }

int64_t SolverRecorder::watch(const CvnTridiagonalCall *call, void *self) {
  auto *r = static_cast<SolverRecorder *>(self);
  std::lock_guard<std::mutex> lock(r->mutex_);
  r->calls_.push_back({call->routine, call->n, call->nrhs});
  // The call is already stored, so the size is its 1-based number: with failing = {2}, the second
  // call returns failure_ and the third its own info.
  for (int64_t k : r->failing_)
    if (k == (int64_t)r->calls_.size()) return r->failure_;
  return call->info;
}

std::vector<SolverRecorder::Call> SolverRecorder::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

BlasRecorder::BlasRecorder() { cvn_core_test_watch_blas(&BlasRecorder::watch, this); }

BlasRecorder::~BlasRecorder() { cvn_core_test_watch_blas(nullptr, nullptr); }

void BlasRecorder::watch(const char *routine, int blas_threads, void *self) {
  auto *r = static_cast<BlasRecorder *>(self);
  std::lock_guard<std::mutex> lock(r->mutex_);
  r->calls_.push_back({routine, blas_threads});
}

std::vector<BlasRecorder::Call> BlasRecorder::calls() {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

}  // namespace cvn::test
