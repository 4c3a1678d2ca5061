/*
 * Runs a check in a forked process and turns the way that process ended, by signal, timeout or
 * exit code, into a result of the calling test.
 */
#include "support/child.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace cvn::test {

void in_child(const std::function<void()> &body, unsigned seconds) {
  // Output still buffered here would be copied into the child and printed twice.
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0) << "fork: " << std::strerror(errno);
  if (pid == 0) {
    alarm(seconds);  // SIGALRM ends a child that hangs
    body();
    std::fflush(nullptr);
    // _exit skips the exit handlers and static destructors inherited from the parent, and stdio
    // flushing too, hence the flush above.
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    ADD_FAILURE() << "the child process was ended by signal " << WTERMSIG(status)
                  << (WTERMSIG(status) == SIGALRM ? " (it did not finish in time)" : "");
  else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks in the child process failed";
}

}  // namespace cvn::test
