// Every routine that takes a threading table, called without one (NULL):
// it runs on the calling thread and gives the bits the host's table gives
// at a thread limit of one; where a routine's results do not depend on the
// thread count, the host's table at eight threads gives them too.
#include <gtest/gtest.h>

#include "support/host_hooks.h"
#include "thread_table/cases.h"

namespace cvn::test {
namespace {

TEST(NoThreadingTable, RunsAsTheHostOnOneThread) {
  const CvnThreadServices *host = cvn_core_thread_services();
  for (const Case &c : all_cases())
    for (bool large : {false, true}) {
      const std::string what = c.name + (large ? ", large" : ", small");
      caller = std::this_thread::get_id();
      callsElsewhere = 0;
      const Outcome alone = c.run(nullptr, large);
      EXPECT_EQ(alone.status, 0) << what;
      EXPECT_EQ(callsElsewhere, 0) << what << ": callbacks ran on other threads";
      {
        ThreadLimit one(1);
        const Outcome hosted = c.run(host, large);
        EXPECT_EQ(hosted.status, alone.status) << what;
        EXPECT_TRUE(hosted.bytes == alone.bytes) << what << ": not the bits of one host thread";
      }
      if (c.anyThreadCount) {
        ThreadLimit eight(8);
        const Outcome hosted = c.run(host, large);
        EXPECT_EQ(hosted.status, alone.status) << what;
        EXPECT_TRUE(hosted.bytes == alone.bytes) << what << ": not the bits of eight host threads";
      }
    }
}

}  // namespace
}  // namespace cvn::test
