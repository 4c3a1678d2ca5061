// Copies of the built libraries in a folder of a test's own, for tests that
// load a kernel library themselves.
#pragma once

#include <filesystem>
#include <string>

#include "support/scratch.h"

namespace cvn::test {

// The file name of the kernel library this test program is built for.
inline std::string kernel_library_file() {
  return std::string("libcvn_xel_") + CVN_TEST_BUILD + ".so";
}

// A new folder of the test process's own, removed with its contents at the
// end of the scope.
class TemporaryFolder : public ScratchFolder {
 public:
  // Copies a file of the build's library folder here and returns the copy.
  std::filesystem::path copy_from_build(const std::string &file) const {
    std::filesystem::copy_file(std::filesystem::path(CVN_LIB_DIR) / file, path() / file);
    return path() / file;
  }
};

}  // namespace cvn::test
