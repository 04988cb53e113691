#include "coinstaller/install_fixture.h"

namespace {

using Files = InstallFixture;

TEST_F(Files, WindowsPathsMatchEachComponentIgnoringCase) {
  WriteFile("C:\\Pkg\\Drv\\Setup.INI", "x");
  EXPECT_EQ(qarplat_map_path(u"c:\\PKG\\drv\\setup.ini"), (root_ / "C/Pkg/Drv/Setup.INI").string());
  EXPECT_EQ(qarplat_map_path(u"C:\\Pkg\\Tools\\..\\Drv\\.\\setup.ini"), (root_ / "C/Pkg/Drv/Setup.INI").string());
  EXPECT_EQ(qarplat_map_path(u"C:\\..\\..\\Pkg"), (root_ / "C/Pkg").string());
  qarplat_set_file_root("");
  EXPECT_EQ(qarplat_map_path(u"C:\\Pkg"), "");
}

TEST_F(Files, FindFirstFileListsMatchesInNameOrder) {
  WriteFile("C:\\Src\\b.ini", "");
  WriteFile("C:\\Src\\A.Ini", "");
  WriteFile("C:\\Src\\c.inf", "");
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(u"C:\\src\\*.INI", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Utf8(found.cFileName), "A.Ini");
  EXPECT_TRUE(FindClose(find));
  EXPECT_FALSE(FindClose(find));

  find = FindFirstFileW(u"C:\\Src\\C.INF", &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Utf8(found.cFileName), "c.inf");
  FindClose(find);
  EXPECT_EQ(FindFirstFileW(u"C:\\Src\\*.exe", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFileW(u"C:\\None\\*.ini", &found), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
