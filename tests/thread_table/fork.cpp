// A child of fork calls every routine that takes a threading table with the
// host's table and gets the parent's bits and status, after the parent's
// parallel calls have started the pool (whose threads the child does not
// have), and also when the child can start no pool thread, or only some.
// (Where partial results are merged as threads finish, the bits differ from
// run to run in the parent too: those routines are held to their status.)
#include <gtest/gtest.h>

#include "support/child.h"
#include "support/host_hooks.h"
#include "thread_table/cases.h"

namespace cvn::test {
namespace {

TEST(Fork, ChildCallsEveryRoutineWithTheParentsBits) {
  const ThreadLimit eight(8);
  const CvnThreadServices *host = cvn_core_thread_services();
  const std::vector<Case> cases = all_cases();
  std::vector<Outcome> parent;
  for (const Case &c : cases) parent.push_back(c.run(host, true));
  struct Starts {
    const char *what;
    int64_t failFrom;  // cvn_core_test_fail_thread_start
  } const starts[] = {{"every pool thread starts", 0}, {"no pool thread starts", 1}, {"two pool threads start", 3}};
  for (const Starts &s : starts)
    in_child(
        [&] {
          cvn_core_test_fail_thread_start(s.failFrom);
          for (size_t i = 0; i < cases.size(); ++i) {
            const Outcome child = cases[i].run(host, true);
            EXPECT_EQ(child.status, parent[i].status) << cases[i].name << ": " << s.what;
            if (cases[i].sameBitsEachRun)
              EXPECT_TRUE(child.bytes == parent[i].bytes) << cases[i].name << ": " << s.what;
          }
        },
        240);
}

}  // namespace
}  // namespace cvn::test
