// Robust covariance under an address-space limit that leaves room for one of
// OpenBLAS's work buffers but not for one per thread: the call returns, with
// the status and bits it gives without a limit.  The check runs in a fresh
// process (this program again, started with CVN_TEST_UNDER_LIMIT set), so
// that no buffer mapped by an earlier test is there to be reused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cvn_core.h"
#include "stats_test.h"

namespace cvn::test::stats {
namespace {

// The address space this process has mapped, in bytes.
int64_t mapped_bytes() {
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  int64_t kb = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, "VmSize:", 7) == 0) kb = std::atoll(line + 7);
  std::fclose(f);
  return kb < 0 ? -1 : kb * 1024;
}

struct Result {
  int32_t status;
  std::vector<double> mean, cov;
};

Result robust(const std::vector<double> &x, int64_t p, int64_t n) {
  Result r{0, std::vector<double>(p, -7), std::vector<double>(p * p, -7)};
  Task<double> task(p, n, QST_SS_LAYOUT_BY_VARIABLE, x.data());
  task.edit(QST_SS_PARAM_ROBUST_MEAN, r.mean.data());
  task.edit(QST_SS_PARAM_ROBUST_COVARIANCE, r.cov.data());
  task.edit_int(QST_SS_PARAM_ROBUST_COVARIANCE_LAYOUT, QST_SS_MATRIX_FULL);
  r.status = _qstdSSRobustCovariance(task, 0, QST_SS_ALG_TRANSLATED_BIWEIGHT, cvn_core_thread_services());
  return r;
}

// What the fresh process checks.
void under_limit() {
  cvn_core_set_max_threads(8);
  const int64_t p = 3, n = 400000;
  std::vector<double> x(p * n);
  Random random(11);
  for (double &v : x) v = random.normal();
  for (int64_t j = 0; j < n; j += 20) x[j] += 50;
  // Room for the data, the work areas, the pool's threads and one buffer of
  // 128 MiB, not for eight.
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  const rlimit before = limit;
  const int64_t now = mapped_bytes();
  ASSERT_GT(now, 0);
  limit.rlim_cur = (rlim_t)(now + (int64_t(480) << 20));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const Result limited = robust(x, p, n);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
  const Result free = robust(x, p, n);
  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(limited.status, free.status);
  EXPECT_TRUE(limited.mean == free.mean && limited.cov == free.cov);
}

TEST(AddressSpaceLimit, RobustCovarianceReturnsWithTheBitsOfNoLimit) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer maps its own memory beside the program's";
#endif
  if (std::getenv("CVN_TEST_UNDER_LIMIT")) {
    under_limit();
    return;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(120);  // kept across exec: a hang ends the process
    setenv("CVN_TEST_UNDER_LIMIT", "1", 1);
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    execl("/proc/self/exe", "under_limit", "--gtest_filter=AddressSpaceLimit.*", (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status)
                                    << (WTERMSIG(status) == SIGALRM ? " (it did not return in time)" : "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks under the limit failed";
}

}  // namespace
}  // namespace cvn::test::stats
