// Programs linked with libcvn call the kernel library by its functions'
// names and reach the build the host loads: whichever CVN_CORE_BUILD names,
// from their first call on (nothing called cvn_core_load before), with every
// kind of argument intact, also when several threads make their first calls
// at once.  A separate process (cvn_by_name_probe) makes the calls; this
// program, linked with one build directly, runs it with that build forced,
// and its own references stay with the build it is linked with.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "library_copies.h"
#include "support/function_list.h"

namespace cvn::test {
namespace {

struct ProbeRun {
  std::string output;  // stdout and stderr
  int status = -1;
};

ProbeRun probe(const std::string &arguments, const std::string &environment = "") {
  const std::string command = "env -u CVN_XEL_MODE CVN_CORE_BUILD=" CVN_TEST_BUILD " " +
                              environment + " " CVN_BY_NAME_PROBE " " + arguments + " 2>&1";
  ProbeRun run;
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  run.status = pclose(pipe);
  return run;
}

// What the probe prints when the host loaded this program's build and
// `agreeing` of `rows` calls gave what the direct calls give.
std::string loaded(int agreeing, int rows) {
  char line[128];
  std::snprintf(line, sizeof line, "cvn_xel_%s %d %d/%d\n", CVN_TEST_BUILD, CVN_XEL_AVX2 ? 7 : 1,
                agreeing, rows);
  return line;
}

TEST(ByName, TheFirstCallLoadsTheForcedBuildAndKeepsItsArguments) {
  // Each a process of its own, so that each is the first call.
  const char *calls[] = {"linear_frac",  "linear_frac_strided", "sin_cos_strided",
                         "complex_powx", "complex_float_powx",  "uniform"};
  for (const char *call : calls) {
    const ProbeRun run = probe(std::string("first ") + call);
    EXPECT_EQ(run.status, 0) << call;
    EXPECT_EQ(run.output, loaded(1, 1)) << call;
  }
}

TEST(ByName, FirstCallsOnSeveralThreadsAtOnce) {
  for (int repeat = 0; repeat < 5; ++repeat) {
    const ProbeRun run = probe("threads");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, loaded(6, 6));
  }
}

TEST(ByName, EveryDeclaredFunctionLinks) {
  // The probe refers to every function the public headers declare, so it
  // exists only if all of them link by name; the count guards the list it
  // was made from (at least the four names of each vector-math record).
  const ProbeRun run = probe("declared");
  ASSERT_EQ(run.status, 0);
  EXPECT_GE(std::stoul(run.output), 4 * listed_records().size()) << run.output;
}

TEST(ByName, WithoutAKernelLibraryTheFirstCallEndsTheProcessWithTheReason) {
  // The host and libcvn alone in a folder: the host finds no kernel library
  // beside it.
  TemporaryFolder folder;
  folder.copy_from_build("libcvn_core.so");
  folder.copy_from_build("libcvn.so");
  const ProbeRun run =
      probe("first linear_frac", "LD_LIBRARY_PATH=" + folder.path().string());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.output.find("cvn: cannot call _xeldLinearFrac_HA: no build of the kernel "
                            "library could be loaded"),
            std::string::npos)
      << run.output;
}

TEST(ByName, AProgramLinkedWithOneBuildBindsItsNamesToThatBuild) {
  // The test programs link one build directly and never libcvn, whose
  // names would otherwise compete for the same references and could load
  // the other build.
  const char *names[] = {"_xeldExp_HA", "_xelSetMode", "__qstNewStreamEx", "_qstdSSBasic",
                         "cvn_df_kernel_dDFInterpolate1D", "dll_cpu_version"};
  const std::string linked = "libcvn_xel_" CVN_TEST_BUILD ".so";
  for (const char *name : names) {
    void *address = dlsym(RTLD_DEFAULT, name);
    ASSERT_NE(address, nullptr) << name;
    Dl_info info{};
    ASSERT_NE(dladdr(address, &info), 0) << name;
    EXPECT_EQ(std::filesystem::path(info.dli_fname).filename().string(), linked) << name;
  }
}

}  // namespace
}  // namespace cvn::test
