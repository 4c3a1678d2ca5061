// Robust covariance under an address-space limit.  Where it leaves room for
// one of OpenBLAS's work buffers but not for one per thread, the call
// returns with the status and bits it gives without a limit; where it leaves
// room for the data and work areas but not for a buffer, it returns no
// memory.  Each check runs in a fresh process (this program again, started
// with CVN_TEST_UNDER_LIMIT set to the room in MiB), so that no buffer
// mapped by an earlier test is there to be reused.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

constexpr int64_t kRoomForOneBuffer = 480;  // MiB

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

// What the fresh process checks, with `room` MiB above what it has mapped.
void under_limit(int64_t room) {
  cvn_core_set_max_threads(8);
  const int64_t p = 3, n = 400000;
  std::vector<double> x(p * n);
  Random random(11);
  for (double &v : x) v = random.normal();
  for (int64_t j = 0; j < n; j += 20) x[j] += 50;
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &limit), 0);
  const rlimit before = limit;
  const int64_t now = mapped_bytes();
  ASSERT_GT(now, 0);
  limit.rlim_cur = (rlim_t)(now + (room << 20));
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  const Result limited = robust(x, p, n);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &before), 0);
  if (room < kRoomForOneBuffer) {
    EXPECT_EQ(limited.status, QST_SS_ERR_NO_MEMORY);
    return;
  }
  const Result free = robust(x, p, n);
  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(limited.status, free.status);
  EXPECT_TRUE(limited.mean == free.mean && limited.cov == free.cov);
}

// Runs under_limit(room) in a fresh process; a hang ends it.
void in_fresh_process(int64_t room) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(120);  // kept across exec
    setenv("CVN_TEST_UNDER_LIMIT", std::to_string(room).c_str(), 1);
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    // One malloc arena: otherwise each of the pool's threads may reserve 64
    // MiB of address space for an arena of its own, as many as the
    // scheduling happens to make contend.
    setenv("MALLOC_ARENA_MAX", "1", 1);
    execl("/proc/self/exe", "under_limit", "--gtest_filter=AddressSpaceLimit.*", (char *)nullptr);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << room << " MiB: ended by signal " << WTERMSIG(status)
                                    << (WTERMSIG(status) == SIGALRM ? " (it did not return in time)" : "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << room << " MiB: the checks under the limit failed";
}

TEST(AddressSpaceLimit, RobustCovarianceReturnsWithTheBitsOfNoLimitOrNoMemory) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer maps its own memory beside the program's";
#endif
  if (const char *room = std::getenv("CVN_TEST_UNDER_LIMIT")) {
    under_limit(std::atoll(room));
    return;
  }
  // Room for the data, the work areas, the pool's eight threads and one
  // buffer, not for eight buffers; room for all but a buffer.
  for (const int64_t room : {kRoomForOneBuffer, int64_t(120)}) in_fresh_process(room);
}

}  // namespace
}  // namespace cvn::test::stats
