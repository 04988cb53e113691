#include "coinstaller/install_fixture.h"

namespace {

class InfFile : public InstallFixture, public ::testing::WithParamInterface<bool> {
 protected:
  // The same INF, written as UTF-16LE with a BOM or as 8-bit text.
  void WriteInf(const std::string& text) {
    if (GetParam()) {
      WriteUtf16File("C:\\Drv\\prn.inf", Wide(text));
    } else {
      WriteFile("C:\\Drv\\prn.inf", text);
    }
  }

  std::string Field(HINF inf, const char16_t* section, const char16_t* key, DWORD index) {
    INFCONTEXT line{};
    if (!SetupFindFirstLineW(inf, section, key, &line))
      return "<no line " + std::to_string(GetLastError()) + ">";
    WCHAR buffer[64];
    DWORD required = 0;
    if (!SetupGetStringFieldW(&line, index, buffer, 64, &required)) return "<no field>";
    EXPECT_EQ(required, std::u16string(buffer).size() + 1);
    return Utf8(buffer);
  }
};

TEST_P(InfFile, ReadsFieldsWithStringsQuotesAndCommentsIgnoringCase) {
  WriteInf(
      "; a driver package\r\n"
      "[Version]\r\n"
      "Signature=\"$Windows NT$\"\r\n"
      "\r\n"
      "[qvcoinfo]\r\n"
      "RegDriverRootPath = %RegRoot%\\%Model% ; where the hand-off goes\r\n"
      "OriginalInfSourcePath=\"C:\\Pkg; with semicolon\"\r\n"
      "Empty =\r\n"
      "Pair = one , \"two, three\" , 100%%\r\n"
      "[Strings]\r\n"
      "RegRoot=\"SOFTWARE\\Varneth\"\r\n"
      "MODEL = Model 7\r\n");
  HINF inf = SetupOpenInfFileW(u"c:\\DRV\\PRN.INF", nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Field(inf, u"QvCoInfo", u"regdriverrootpath", 1), "SOFTWARE\\Varneth\\Model 7");
  EXPECT_EQ(Field(inf, u"QvCoInfo", u"RegDriverRootPath", 0), "RegDriverRootPath");
  EXPECT_EQ(Field(inf, u"QvCoInfo", u"OriginalInfSourcePath", 1), "C:\\Pkg; with semicolon");
  EXPECT_EQ(Field(inf, u"QvCoInfo", u"Empty", 1), "");
  EXPECT_EQ(Field(inf, u"QvCoInfo", u"Pair", 2), "two, three");
  EXPECT_EQ(Field(inf, u"QvCoInfo", u"Pair", 3), "100%");
  EXPECT_EQ(Field(inf, u"QvCoInfo", u"Pair", 4), "<no field>");
  EXPECT_EQ(Field(inf, u"QvCoInfo", u"Missing", 1),
            "<no line " + std::to_string(ERROR_LINE_NOT_FOUND) + ">");
  EXPECT_EQ(Field(inf, u"Other", u"Pair", 1),
            "<no line " + std::to_string(ERROR_SECTION_NOT_FOUND) + ">");
  SetupCloseInfFile(inf);
}

TEST_P(InfFile, AFieldThatDoesNotFitReportsTheSizeItNeeds) {
  WriteInf(kInfVersion + std::string("[QvCoInfo]\nRegDriverRootPath=ABCDEFGH\n"));
  HINF inf = SetupOpenInfFileW(u"C:\\Drv\\prn.inf", nullptr, INF_STYLE_WIN4, nullptr);
  ASSERT_NE(inf, INVALID_HANDLE_VALUE);
  INFCONTEXT line{};
  ASSERT_TRUE(SetupFindFirstLineW(inf, u"QvCoInfo", u"RegDriverRootPath", &line));
  WCHAR buffer[9];
  DWORD required = 0;
  EXPECT_FALSE(SetupGetStringFieldW(&line, 1, buffer, 8, &required));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(required, 9u);
  EXPECT_TRUE(SetupGetStringFieldW(&line, 1, buffer, 9, &required));
  SetupCloseInfFile(inf);
}

INSTANTIATE_TEST_SUITE_P(Encodings, InfFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Utf16" : "EightBit"; });

struct StyleCase {
  const char* label;
  const char* head;  // the INF before its [QvCoInfo] section
  bool opens;
};

class InfStyle : public InstallFixture, public ::testing::WithParamInterface<StyleCase> {};

// SetupAPI opens a file as INF_STYLE_WIN4 only when its [Version] section has such a signature.
TEST_P(InfStyle, Win4NeedsTheVersionSignature) {
  const StyleCase& c = GetParam();
  WriteFile("C:\\Drv\\prn.inf", std::string(c.head) + "[QvCoInfo]\r\nRegDriverRootPath=X\r\n");
  SetLastError(0);
  HINF inf = SetupOpenInfFileW(u"C:\\Drv\\prn.inf", nullptr, INF_STYLE_WIN4, nullptr);
  if (c.opens) {
    ASSERT_NE(inf, INVALID_HANDLE_VALUE);
    SetupCloseInfFile(inf);
  } else {
    EXPECT_EQ(inf, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_WRONG_INF_STYLE);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InfStyle,
    ::testing::Values(
        StyleCase{"WindowsNt", "[Version]\r\nSignature=\"$Windows NT$\"\r\n", true},
        StyleCase{"ChicagoAnyCaseUnquoted", "[version]\r\nsignature = $CHICAGO$ ; old\r\n", true},
        StyleCase{"Windows95", "[Version]\r\nClass=Printer\r\nSignature=\"$Windows 95$\"\r\n",
                  true},
        StyleCase{"NoVersionSection", "", false},
        StyleCase{"NoSignature", "[Version]\r\nClass=Printer\r\n", false},
        StyleCase{"OtherSignature", "[Version]\r\nSignature=\"$Windows 3.1$\"\r\n", false},
        StyleCase{"SignatureInAnotherSection", "[Strings]\r\nSignature=\"$Windows NT$\"\r\n",
                  false}),
    [](const auto& info) { return std::string(info.param.label); });

// As when Windows opens any file: a missing folder on the way is another error than the file alone.
TEST_F(InstallFixture, MissingInfIsAnInvalidHandle) {
  WriteFile("C:\\Drv\\prn.inf", kInfVersion);
  const std::pair<const char16_t*, DWORD> cases[] = {
      {u"C:\\Drv\\none.inf", ERROR_FILE_NOT_FOUND},
      {u"C:\\None\\prn.inf", ERROR_PATH_NOT_FOUND},
      {u"C:\\Drv\\prn.inf\\prn.inf", ERROR_PATH_NOT_FOUND},  // a file is no folder
      {u"D:\\prn.inf", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& [path, error] : cases) {
    SetLastError(0);
    EXPECT_EQ(SetupOpenInfFileW(path, nullptr, INF_STYLE_WIN4, nullptr), INVALID_HANDLE_VALUE)
        << Utf8(path);
    EXPECT_EQ(GetLastError(), error) << Utf8(path);
  }
}

}  // namespace
