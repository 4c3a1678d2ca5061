/*
 * Gives tests temporary folders inside one folder per process, created on the first request and
 * removed at normal exit. A ScratchFolder removes its own subfolder earlier, when it is destroyed.
 */
#include "support/scratch.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace cvn::test {
namespace {

std::filesystem::path make_unique_folder(const std::filesystem::path &parent, const char *stem) {
  std::string pattern = (parent / (std::string(stem) + "_XXXXXX")).string();
  // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
  if (!mkdtemp(pattern.data())) {
    std::perror(pattern.c_str());
    std::abort();
  }
  return pattern;
}

struct ProcessFolder {
  std::filesystem::path path;
  pid_t owner;
  ProcessFolder() : owner(getpid()) {
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::filesystem::path parent = tmp && *tmp ? tmp : "/tmp";
    path = make_unique_folder(parent, ("cvn_test_" + std::to_string(owner)).c_str());
  }
  ~ProcessFolder() {
    // A forked child that exits normally must not take the parent's folder.
    if (getpid() != owner) return;
    // With an error_code, remove_all reports a failure instead of throwing a filesystem error,
    // which would terminate the program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::filesystem::path &scratch_dir() {
  static const ProcessFolder folder;
  return folder.path;
}

std::filesystem::path scratch_path(const std::string &name) { return scratch_dir() / name; }

ScratchFolder::ScratchFolder() : path_(make_unique_folder(scratch_dir(), "folder")) {}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace cvn::test
