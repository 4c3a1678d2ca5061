// Copies of the built libraries in a folder of a test's own, for tests that
// load a kernel library themselves.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace cvn::test {

// The file name of the kernel library this test program is built for.
inline std::string kernel_library_file() {
  return std::string("libcvn_xel_") + CVN_TEST_BUILD + ".so";
}

// A new folder under /tmp, removed with its contents at the end of the scope.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    char pattern[] = "/tmp/cvn_test_XXXXXX";
    if (mkdtemp(pattern)) path_ = pattern;
  }
  ~TemporaryFolder() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  TemporaryFolder(const TemporaryFolder &) = delete;
  TemporaryFolder &operator=(const TemporaryFolder &) = delete;

  const std::filesystem::path &path() const { return path_; }

  // Copies a file of the build's library folder here and returns the copy.
  std::filesystem::path copy_from_build(const std::string &file) const {
    std::filesystem::copy_file(std::filesystem::path(CVN_LIB_DIR) / file, path_ / file);
    return path_ / file;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace cvn::test
