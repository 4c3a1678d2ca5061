// The pre-load hook acts only on the pre-load notification for a library
// whose name begins with "cvn_"; everything else is left to the default
// search (null).  That the hook takes the host from the kernel library's
// folder is shown end to end in tests/frame/host_binding.cpp.
#include <gtest/gtest.h>

#include "host/binding.h"

namespace cvn::test {
namespace {

TEST(PreloadHook, RefusesOtherNotificationsAndNames) {
  const struct {
    unsigned notification;
    const char *name;
  } cases[] = {{0, "cvn_core"}, {2, "cvn_core"}, {3, "cvn_core"},    {5, "cvn_core"},
               {1, "CVN_core"}, {1, "Cvn_core"}, {1, "libcvn_core"}, {1, "core_cvn_"},
               {1, "cvn"},      {1, ""},         {1, nullptr}};
  for (const auto &c : cases) {
    const cvn_xel_delayload_info info{c.name};
    EXPECT_EQ(cvn_xel_dll_preload_hook(c.notification, &info), nullptr)
        << c.notification << " " << (c.name ? c.name : "(null)");
  }
  EXPECT_EQ(cvn_xel_dll_preload_hook(CVN_XEL_DLI_NOTE_PRELOAD_LIBRARY, nullptr), nullptr);
}

TEST(PreloadHook, APrefixedLibraryMissingFromTheFolderIsLeftToTheDefaultSearch) {
  // These objects are linked into the test program, whose folder holds no
  // libcvn_nothing.so.
  const cvn_xel_delayload_info info{"cvn_nothing"};
  EXPECT_EQ(cvn_xel_dll_preload_hook(CVN_XEL_DLI_NOTE_PRELOAD_LIBRARY, &info), nullptr);
  EXPECT_NE(cvn_xel_dll_module_dir(), 0);
}

}  // namespace
}  // namespace cvn::test
