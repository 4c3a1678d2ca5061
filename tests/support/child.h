// Checks that run in a child process of fork.
#pragma once

#include <functional>

namespace cvn::test {

// Runs `body` in a child of fork, which exits with the child's verdict: the
// calling test fails when a check in the child failed, or when the child
// did not exit within `seconds` (it is then ended, so that a hang fails the
// test instead of holding up the suite).
void in_child(const std::function<void()> &body, unsigned seconds = 300);

}  // namespace cvn::test
