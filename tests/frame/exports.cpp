// Both builds export the same names, and among them every entry point and
// table that the function list names.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "support/function_list.h"

namespace cvn::test {
namespace {

// Reads each build's defined dynamic symbols through nm and requires the two sets to be equal, so
// the checks that follow need to look at one set only. The function list supplies names that must
// be present, and a prefix test catches names that must not be. If the pipe can't be opened or nm
// prints nothing, the set comes back empty.
std::set<std::string> dynamic_symbols(const std::string &library) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only " + library + " 2>/dev/null";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    // Each field width is one less than its buffer, leaving room for the terminating null.
    char address[64], kind[8], name[900];
    if (std::sscanf(line, "%63s %7s %899s", address, kind, name) == 3) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(Exports, BothBuildsExportTheSameNames) {
  const auto avx2 = dynamic_symbols(std::string(CVN_LIB_DIR) + "/libcvn_xel_avx2.so");
  const auto cmpt = dynamic_symbols(std::string(CVN_LIB_DIR) + "/libcvn_xel_cmpt.so");
  // Without this, two failed reads would compare as equal empty sets.
  ASSERT_FALSE(avx2.empty());
  EXPECT_EQ(avx2, cmpt);

  std::set<std::string> expected = {"dll_cpu_version"};
  for (const ListedRecord &r : listed_records()) {
    expected.insert(r.table() + "_ttab");
    expected.insert(r.table() + "_ctab");
    for (int slot = 0; slot < 3; ++slot) expected.insert(r.entry(slot));
    expected.insert(r.entry(1) + "_HA");
  }
  for (const std::string &name : expected) EXPECT_TRUE(avx2.count(name)) << name;
  // Nothing of the C++ runtime or of our internals leaks out.
  for (const std::string &name : avx2) {
    // Searching backwards from position 0 can match only at the start, which makes rfind a prefix
    // test.
    const bool public_prefix = name.rfind("_xel", 0) == 0 || name.rfind("cvn_xel_kernel_", 0) == 0 ||
                               name.rfind("cvn_df_kernel_", 0) == 0 || name.rfind("__qst", 0) == 0 ||
                               name.rfind("_qst", 0) == 0 || name.rfind("__Reg", 0) == 0 ||
                               name == "dll_cpu_version";
    EXPECT_TRUE(public_prefix) << name;
  }
}

}  // namespace
}  // namespace cvn::test
