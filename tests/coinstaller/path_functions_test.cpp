#include "coinstaller/path_functions.h"

#include "coinstaller/coinstaller_text.h"
#include "coinstaller/install_fixture.h"
#include "coinstaller/installer_launcher.h"

namespace {

struct ResolveCase {
  std::u16string base;
  std::u16string relative;
  std::u16string expected;  // empty: cannot be resolved
};

TEST(PathFunctions, ResolveRelativePathClimbsOnlyLeadingSteps) {
  const ResolveCase cases[] = {
      {u"C:\\Pkg\\Drv\\x64\\", u"..\\..\\Setup\\setup.exe", u"C:\\Pkg\\Setup\\setup.exe"},
      {u"C:\\Pkg\\Drv\\x64\\", u"setup.exe", u"C:\\Pkg\\Drv\\x64\\setup.exe"},
      {u"C:\\Pkg\\Drv\\x64", u"setup.exe", u"C:\\Pkg\\Drv\\x64\\setup.exe"},
      {u"C:\\Pkg\\Drv\\x64\\", u"Tools\\..\\setup.exe", u"C:\\Pkg\\Drv\\x64\\Tools\\..\\setup.exe"},
      {u"C:\\Pkg", u"..\\..\\setup.exe", u""},
      {u"C:\\Pkg\\", u"..\\setup.exe", u"C:\\setup.exe"},
      {u"", u"setup.exe", u"\\setup.exe"},
      {u"C:\\" + std::u16string(250, u'p'), u"setup.exe", u""},
      {u"C:\\" + std::u16string(246, u'p'), u"setup.exe",
       u"C:\\" + std::u16string(246, u'p') + u"\\setup.exe"},
  };
  for (const ResolveCase& c : cases) {
    WCHAR result[kTextCapacity] = {};
    EXPECT_EQ(ResolveRelativePath(c.base.c_str(), c.relative.c_str(), result),
              c.expected.empty() ? 0 : 1)
        << Utf8(c.base) << " + " << Utf8(c.relative);
    if (!c.expected.empty()) {
      EXPECT_EQ(std::u16string(result), c.expected);
    }
  }
  WCHAR result[kTextCapacity];
  EXPECT_FALSE(ResolveRelativePath(nullptr, u"a", result));
  EXPECT_FALSE(ResolveRelativePath(u"C:\\", u"a", nullptr));
}

TEST(PathFunctions, MakeInfIniPathTakesTheInfBaseName) {
  struct Case {
    std::u16string folder;
    std::u16string inf;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"C:\\Drv", u"C:\\Drv\\prn.inf", u"C:\\Drv\\prn.INI"},
      {u"C:\\Drv\\", u"C:\\Drv\\prn.v2.inf", u"C:\\Drv\\prn.v2.INI"},
      {u"C:\\Other", u"C:/Drv/prn", u"C:\\Other\\prn.INI"},
      {u"C:\\Drv", u"C:\\Drv.d\\prn", u"C:\\Drv\\prn.INI"},
      {u"C:\\" + std::u16string(250, u'd'), u"C:\\x\\prn.inf", u""},
      {u"C:\\Drv", u"C:\\Drv\\" + std::u16string(256, u'n') + u".inf", u""},
  };
  InstallerLauncher launcher;
  for (const Case& c : cases) {
    WCHAR result[kTextCapacity] = {};
    EXPECT_EQ(launcher.MakeInfIniPath(c.folder.c_str(), c.inf.c_str(), result),
              c.expected.empty() ? 0 : 1)
        << Utf8(c.inf);
    if (!c.expected.empty()) {
      EXPECT_EQ(std::u16string(result), c.expected);
    }
  }
  EXPECT_FALSE(launcher.MakeInfIniPath(u"C:\\Drv", u"C:\\Drv\\prn.inf", nullptr));
}

TEST(PathFunctions, BackslashHelpersAndParentFolder) {
  WCHAR path[kTextCapacity] = u"C:\\Pkg";
  EXPECT_TRUE(AppendBackslash(path, kTextCapacity));
  EXPECT_EQ(std::u16string(path), u"C:\\Pkg\\");
  EXPECT_TRUE(AppendBackslash(path, kTextCapacity));
  EXPECT_EQ(std::u16string(path), u"C:\\Pkg\\");
  WCHAR empty[kTextCapacity] = {};
  EXPECT_TRUE(AppendBackslash(empty, kTextCapacity));
  EXPECT_EQ(std::u16string(empty), u"\\");
  WCHAR full[kTextCapacity] = {};
  std::fill(full, full + 259, u'a');
  EXPECT_FALSE(AppendBackslash(full, kTextCapacity));
  EXPECT_FALSE(AppendBackslash(nullptr, kTextCapacity));
  EXPECT_TRUE(StripTrailingBackslash(path));
  EXPECT_EQ(std::u16string(path), u"C:\\Pkg");
  EXPECT_FALSE(EndsWithBackslash(path));
  EXPECT_EQ(*PathCharAt(path, 2), u'\\');

  InstallerLauncher launcher;
  WCHAR parent[kTextCapacity] = {};
  EXPECT_TRUE(launcher.GetParentFolder(u"C:\\Drv\\prn.inf", parent));
  EXPECT_EQ(std::u16string(parent), u"C:\\Drv");
  EXPECT_FALSE(launcher.GetParentFolder(u"prn.inf", parent));
}

using IniFiles = InstallFixture;

TEST_F(IniFiles, FindFirstIniFileTakesTheFirstListedIni) {
  WriteFile("C:\\Src\\b.ini", "");
  WriteFile("C:\\Src\\a.ini", "");
  WriteFile("C:\\Src\\0.txt", "");
  WCHAR name[kTextCapacity] = {};
  EXPECT_TRUE(FindFirstIniFile(u"C:\\Src", name));
  EXPECT_EQ(std::u16string(name), u"a.ini");
  EXPECT_TRUE(FindFirstIniFile(u"C:\\Src\\", name));
  EXPECT_EQ(std::u16string(name), u"a.ini");
  EXPECT_FALSE(FindFirstIniFile(u"C:\\Empty", name));
  EXPECT_FALSE(FindFirstIniFile(nullptr, name));
  EXPECT_FALSE(FindFirstIniFile((u"C:\\" + std::u16string(252, u's')).c_str(), name));
  EXPECT_TRUE(FileExists(u"c:\\src\\B.INI"));
  EXPECT_FALSE(FileExists(u"C:\\Src\\c.ini"));
}

TEST_F(IniFiles, AnIniValueThatFillsTheBufferCountsAsMissing) {
  WriteFile("C:\\Pkg\\setup.ini", "[Installer]\nShort=" + std::string(258, 'a') +
                                      "\nLong=" + std::string(259, 'a') +
                                      "\nLonger=" + std::string(400, 'a') + "\n");
  WCHAR value[kTextCapacity];
  EXPECT_EQ(ReadIniText(u"Installer", u"Short", u"C:\\Pkg\\setup.ini", value), 258u);
  EXPECT_EQ(ReadIniText(u"Installer", u"Long", u"C:\\Pkg\\setup.ini", value), 0u);
  EXPECT_EQ(value[0], 0);
  EXPECT_EQ(ReadIniText(u"Installer", u"Longer", u"C:\\Pkg\\setup.ini", value), 0u);
  EXPECT_EQ(ReadIniText(u"Installer", u"Missing", u"C:\\Pkg\\setup.ini", value), 0u);
}

}  // namespace
