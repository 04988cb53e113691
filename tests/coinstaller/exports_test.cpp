// The library exports exactly its two entry points under plain names.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/elf_exports.h"

namespace {

TEST(Exports, OnlyTheTwoEntryPointsAreVisible) {
  EXPECT_EQ(dynamic_exports(SETVANE_LIBRARY_PATH),
            (std::set<std::string>{"CoInstallerMain", "LaunchSetupW"}));
  void* library = dlopen(SETVANE_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  EXPECT_NE(dlsym(library, "CoInstallerMain"), nullptr);
  EXPECT_NE(dlsym(library, "LaunchSetupW"), nullptr);
  EXPECT_EQ(dlsym(library, "GetWindowsKind"), nullptr);
  EXPECT_EQ(dlsym(library, "RegOpenKeyExW"), nullptr);
  // Left loaded: its process-wide singletons live until the process ends, as in a real host.
}

}  // namespace
