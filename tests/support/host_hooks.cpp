#include "support/host_hooks.h"

#include <mutex>

namespace cvn::test {

namespace {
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
  out.swap(messages_);
  return out;
}

std::vector<int> MessageCapture::numbers() {
  std::lock_guard<std::mutex> lock(capture_mutex);
  std::vector<int> out;
  for (const Message &m : messages_) out.push_back(m.number);
  return out;
}

}  // namespace cvn::test
