// Files written by tests live in a folder of the test process's own, never
// under a fixed name in a shared folder: the suites of both builds (and two
// copies of a suite) run at the same time.
#pragma once

#include <filesystem>
#include <string>

namespace cvn::test {

// This process's folder: made on first use under $TMPDIR (or /tmp) with a
// unique name, removed with its contents when the process ends, whether its
// tests passed or not.
const std::filesystem::path &scratch_dir();

// A file name in scratch_dir().
std::filesystem::path scratch_path(const std::string &name);

// A new, empty folder inside scratch_dir(), removed with its contents at the
// end of the scope.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace cvn::test
