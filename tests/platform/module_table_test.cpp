/*
 * Tests the in-process module table behind LoadLibrary, GetProcAddress and FreeLibrary, using a
 * module Fake.dll registered at static initialization with one export. Loads are counted per
 * module and names match case-insensitively. FreeLibrary drops one count, and a handle at zero is
 * no longer valid. qarplat_modules_reset, run before and after each test, restores the
 * registrations, undoing test-control calls that replace or remove exports and modules.
 */
#include "platform/module_table.h"

#include <gtest/gtest.h>

namespace {

int answer() { return 42; }
int other_answer() { return 7; }

// Registration runs during static initialization, before any test; its result is kept so SetUp can
// assert it.
const bool registered = qarplat_register_module("Fake.dll", {{"answer", qarplat_proc(&answer)}});

// Casts through a plain function pointer type to call the export as int().
int call(FARPROC proc) { return reinterpret_cast<int (*)()>(reinterpret_cast<void (*)()>(proc))(); }

class ModuleTable : public ::testing::Test {
 protected:
  // Clears counts and test changes left by earlier tests.
  void SetUp() override {
    ASSERT_TRUE(registered);
    qarplat_modules_reset();
  }
  void TearDown() override { qarplat_modules_reset(); }
};

TEST_F(ModuleTable, LoadsCaseInsensitivelyAndCountsReferences) {
  HMODULE first = LoadLibraryA("fake.DLL");
  ASSERT_NE(first, nullptr);
  HMODULE second = LoadLibraryExA("FAKE.dll", nullptr, 0);
  // Names that differ only in case give the same handle, and the count reaches 2.
  EXPECT_EQ(first, second);
  EXPECT_EQ(qarplat_module_load_count("fake.dll"), 2);
  FARPROC proc = GetProcAddress(first, "answer");
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(call(proc), 42);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(qarplat_module_load_count("fake.dll"), 0);
  // A third FreeLibrary after the count reached 0 fails.
  EXPECT_FALSE(FreeLibrary(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ModuleTable, WideNamesLoadTheSameModule) {
  HMODULE module = LoadLibraryW(u"fake.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module, LoadLibraryA("fake.dll"));
  // Two loads, so two frees bring the count back to 0.
  FreeLibrary(module);
  FreeLibrary(module);
}

TEST_F(ModuleTable, MissingModulesAndExportsFailWithWindowsCodes) {
  EXPECT_EQ(LoadLibraryA("nothere.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);

  HMODULE module = LoadLibraryA("fake.dll");
  EXPECT_EQ(GetProcAddress(module, "missing"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  FreeLibrary(module);
  // Once the last reference is freed, even a known export is not found.
  EXPECT_EQ(GetProcAddress(module, "answer"), nullptr) << "an unloaded module has no exports";
}

TEST_F(ModuleTable, TestControlRemovesReplacesAndResets) {
  // A replacement made before loading applies to the module loaded afterwards.
  qarplat_export_replace("fake.dll", "answer", qarplat_proc(&other_answer));
  HMODULE module = LoadLibraryA("fake.dll");
  EXPECT_EQ(call(GetProcAddress(module, "answer")), 7);

  qarplat_export_remove("fake.dll", "answer");
  EXPECT_EQ(GetProcAddress(module, "answer"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  FreeLibrary(module);

  qarplat_module_remove("fake.dll");
  // A removed module cannot be loaded until the table is reset.
  EXPECT_EQ(LoadLibraryA("fake.dll"), nullptr);

  // The reset restores the module and its original export, 42.
  qarplat_modules_reset();
  module = LoadLibraryA("fake.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(call(GetProcAddress(module, "answer")), 42);
  FreeLibrary(module);
}

}  // namespace
