#include "coinstaller/install_fixture.h"

namespace {

using Files = InstallFixture;

TEST_F(Files, WindowsPathsMatchEachComponentIgnoringCase) {
  WriteFile("C:\\Pkg\\Drv\\Setup.INI", "x");
  EXPECT_EQ(qarplat_map_path(u"c:\\PKG\\drv\\setup.ini"), (root_ / "C/Pkg/Drv/Setup.INI").string());
  EXPECT_EQ(qarplat_map_path(u"C:\\Pkg\\Tools\\..\\Drv\\.\\setup.ini"),
            (root_ / "C/Pkg/Drv/Setup.INI").string());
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

struct ListingCase {
  const char* label;
  std::vector<std::string> files;  // names in C:\\Src, UTF-8
  const char16_t* pattern;
  const char* first;
};

class Listing : public InstallFixture, public ::testing::WithParamInterface<ListingCase> {};

// NTFS lists a folder by upper-cased UTF-16 code units, so "_" (0x5F) sorts after "A" (0x41).
TEST_P(Listing, FirstMatchIsTheOneNtfsListsFirst) {
  const ListingCase& c = GetParam();
  for (const auto& name : c.files) WriteFile("C:\\Src\\" + name, "");
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((std::u16string(u"C:\\Src\\") + c.pattern).c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Utf8(found.cFileName), c.first);
  FindClose(find);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Listing,
    ::testing::Values(
        ListingCase{"UnderscoreAfterLetters", {"_setup.ini", "a.ini"}, u"*.ini", "a.ini"},
        ListingCase{"BracketAfterLetters", {"[x].ini", "Zeta.ini"}, u"*.ini", "Zeta.ini"},
        ListingCase{"MixedCase", {"b.ini", "A.Ini"}, u"*.INI", "A.Ini"},
        ListingCase{"CyrillicByUpperCase", {"а.ini", "ѐ.ini"}, u"*.ini", "ѐ.ini"},
        ListingCase{
            "CyrillicPatternIgnoresCase", {"принтер.ini", "a.ini"}, u"ПРИНТЕР.*", "принтер.ini"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
