// The kernel library takes its host library from its own folder by full
// path, and falls back to the default search only when none lies there.  A
// separate process (cvn_host_probe) loads a copy of this build's library with
// a stand-in host on LD_LIBRARY_PATH: the stand-in presets the mode to
// XEL_EP and prints "release" for every block given back, so the probe's
// output tells which host was bound and what an unload or exit released.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "library_copies.h"

namespace cvn::test {
namespace {

namespace fs = std::filesystem;

class HostBinding : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.path().empty()); }

  fs::path kernel_library() const { return folder_.path() / kernel_library_file(); }

  // The probe's output lines for this copy of the kernel library.
  std::vector<std::string> probe(const std::string &arguments = "") {
    const std::string command = "env -u CVN_XEL_MODE LD_LIBRARY_PATH=" CVN_FAKE_CORE_DIR " " +
                                std::string(CVN_HOST_PROBE) + " " + kernel_library().string() +
                                " " + arguments;
    std::vector<std::string> lines;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return lines;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
      lines.emplace_back(line);
      lines.back().pop_back();
    }
    EXPECT_EQ(pclose(pipe), 0) << command;
    return lines;
  }

  TemporaryFolder folder_;
};

size_t count(const std::vector<std::string> &lines, const std::string &line) {
  return std::count(lines.begin(), lines.end(), line);
}

TEST_F(HostBinding, TheHostBesideTheKernelLibraryIsUsed) {
  folder_.copy_from_build(kernel_library_file());
  folder_.copy_from_build("libcvn_core.so");
  const auto lines = probe();
  EXPECT_EQ(count(lines, "host " + (folder_.path() / "libcvn_core.so").string()), 1u);
  EXPECT_EQ(count(lines, "host " CVN_FAKE_CORE_DIR "/libcvn_core.so"), 0u);
  EXPECT_EQ(count(lines, "mode 0x1a02"), 1u);
}

TEST_F(HostBinding, WithoutAHostBesideItTheDefaultSearchFindsOne) {
  folder_.copy_from_build(kernel_library_file());
  const auto lines = probe();
  EXPECT_EQ(count(lines, "host " CVN_FAKE_CORE_DIR "/libcvn_core.so"), 1u);
  EXPECT_EQ(count(lines, "mode 0x1a03"), 1u);  // the stand-in's preset
}

// Two threads hold records: the loading thread and one still alive at the
// end.  An unload releases both; an exit releases nothing.
TEST_F(HostBinding, UnloadReleasesTheRecordsAndExitReleasesNothing) {
  folder_.copy_from_build(kernel_library_file());
  const auto unload = probe("unload");
  EXPECT_EQ(count(unload, "release"), 2u);
  EXPECT_EQ(count(unload, "unloaded"), 1u);
  EXPECT_EQ(count(probe(), "release"), 0u);
}

}  // namespace
}  // namespace cvn::test
