/*
 * Checks the CRT functions of the platform layer: _access modes on a temporary file, 64-bit seek
 * and tell, and case-insensitive compare and duplication of strings.
 */
#include "platform/crt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(Crt, AccessTellsWhetherAFileExistsAndAllowsTheMode) {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("crt-access-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  // Removing the file first lets the first check see no file, even if an earlier run left one.
  std::filesystem::remove(path);
  EXPECT_EQ(_access(path.c_str(), 0), -1);
  // Creates an empty file.
  std::fclose(std::fopen(path.c_str(), "wb"));
  EXPECT_EQ(_access(path.c_str(), 0), 0);
  // Mode 6 asks for both read and write, which a file just created by this process allows.
  EXPECT_EQ(_access(path.c_str(), 6), 0);
  EXPECT_EQ(_access(path.c_str(), 1), -1);  // no execute mode on Windows
  std::filesystem::remove(path);
}

TEST(Crt, SeekAndTellReachPast4GiB) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // 5 GiB + 3, beyond what a 32-bit offset holds; seeking past the end of a file needs no writes.
  const int64_t far = (int64_t{5} << 30) + 3;
  EXPECT_EQ(_fseeki64(file, far, SEEK_SET), 0);
  EXPECT_EQ(_ftelli64(file), far);
  EXPECT_EQ(_fseeki64(file, -3, SEEK_CUR), 0);
  EXPECT_EQ(_ftelli64(file), int64_t{5} << 30);
  std::fclose(file);
}

TEST(Crt, StringFunctions) {
  EXPECT_EQ(_stricmp("UDP6", "udp6"), 0);
  // Case is folded before comparing: 'i' sorts before 'u'.
  EXPECT_LT(_stricmp("ipx", "UDP"), 0);
  // "udp" is a prefix of "udp6", so the longer string sorts after.
  EXPECT_GT(_stricmp("udp6", "UDP"), 0);
  char* copy = _strdup("UDP: [127.0.0.1]:161");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "UDP: [127.0.0.1]:161");
  std::free(copy);
}

}  // namespace
