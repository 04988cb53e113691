#include "coinstaller/install_fixture.h"

namespace {

using Profile = InstallFixture;

std::string Read(const char16_t* section, const char16_t* key, DWORD size,
                 DWORD* copied = nullptr) {
  WCHAR buffer[64];
  DWORD n = GetPrivateProfileStringW(section, key, u"dflt", buffer, size, u"C:\\Pkg\\Setup.ini");
  if (copied != nullptr) *copied = n;
  return Utf8(buffer);
}

TEST_F(Profile, ReadsTheFileAsItIsAtEachCall) {
  WriteFile("C:\\Pkg\\setup.ini", "[Installer]\nPath = ..\\setup.exe \n");
  EXPECT_EQ(Read(u"installer", u"PATH", 64), "..\\setup.exe");
  WriteFile("C:\\Pkg\\setup.ini",
            "; changed\n[Other]\nPath=x\n[INSTALLER]\npath=\"quoted value\"\n");
  EXPECT_EQ(Read(u"Installer", u"Path", 64), "quoted value");
  EXPECT_EQ(Read(u"Installer", u"Missing", 64), "dflt");
  std::filesystem::remove(HostPath("C:\\Pkg\\setup.ini"));
  EXPECT_EQ(Read(u"Installer", u"Path", 64), "dflt");
}

TEST_F(Profile, ALongValueIsCutToTheBuffer) {
  WriteUtf16File("C:\\Pkg\\setup.ini", u"[Installer]\r\nPath=abcdefgh\r\n");
  DWORD copied = 0;
  EXPECT_EQ(Read(u"Installer", u"Path", 5, &copied), "abcd");
  EXPECT_EQ(copied, 4u);
  EXPECT_EQ(Read(u"Installer", u"Path", 9, &copied), "abcdefgh");
  EXPECT_EQ(copied, 8u);
}

TEST_F(Profile, IntegersReadLikeTheSystemReadsThem) {
  struct Case {
    const char* value;
    UINT expected;
  };
  const Case cases[] = {{"3", 3},
                        {" 12 ", 12},
                        {"7 windows", 7},
                        {"0x1F", 31},
                        {"-4", 0},
                        {"abc", 0},
                        {"99999999999", 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    WriteFile("C:\\Pkg\\telquist.ini", std::string("[APW Window Name]\nnumber=") + c.value + "\n");
    EXPECT_EQ(GetPrivateProfileIntW(u"APW Window Name", u"number", 5, u"C:\\Pkg\\telquist.ini"),
              c.expected)
        << c.value;
  }
  EXPECT_EQ(GetPrivateProfileIntW(u"APW Window Name", u"other", 5, u"C:\\Pkg\\telquist.ini"), 5u);
}

}  // namespace
