/*
 * Tests the helpers that store, read back and delete the NEWPrinterName value, which carries the
 * added printer's name under HKLM. StoreNewPrinterName writes under the key that the device INF
 * names in RegDriverRootPath, or under a fixed default key when the INF, the entry or its text is
 * missing. ReadNewPrinterName leaves an empty text unless the value is a REG_SZ that fits with its
 * terminator. It fails only when the key cannot be opened. DeleteNewPrinterName and OpenHklmKey
 * report success only when the value or key is there or is created.
 */
#include "coinstaller/new_printer_name.h"

#include "coinstaller/coinstaller_text.h"
#include "coinstaller/install_fixture.h"

#include <cstring>

namespace {

using NewPrinterName = InstallFixture;

// The key used when the INF names none.
const std::u16string kDefaultKey = u"SOFTWARE\\Varneth\\Varneth PCL6 Printer Driver";

struct StoreCase {
  const char* label;
  const char* inf;  // null: no INF file at all
  // The key under which the stored value is expected.
  std::u16string key;
};

class Store : public InstallFixture, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(Store, GoesUnderTheInfKeyOrTheDefaultWithItsNul) {
  const StoreCase& c = GetParam();
  // kInfVersion comes first so that the INF can be opened at all.
  if (c.inf != nullptr) WriteFile("C:\\Drv\\prn.inf", kInfVersion + std::string(c.inf));
  SP_DEVINFO_DATA device{};
  HDEVINFO set = AddDevice(u"C:\\Drv\\prn.inf", &device);
  ASSERT_TRUE(StoreNewPrinterName(set, &device, u"Printer 10"));
  DWORD type = 0;
  DWORD size = 0;
  // The value and key are read back with different case, since registry names match
  // case-insensitively.
  EXPECT_EQ(ReadRegistryText(c.key, u"newprintername", &type, &size), u"Printer 10");
  EXPECT_EQ(type, REG_SZ);
  // "Printer 10" is 10 characters plus the NUL, times 2 bytes: 22.
  EXPECT_EQ(size, 22u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Store,
    ::testing::Values(StoreCase{"InfKey", "[QvCoInfo]\nRegDriverRootPath=SOFTWARE\\Test\\Driver\n",
                                u"software\\test\\DRIVER"},
                      StoreCase{"EmptyInfKey", "[QvCoInfo]\nRegDriverRootPath=\n", kDefaultKey},
                      StoreCase{"NoInfKey", "[QvCoInfo]\nOther=1\n", kDefaultKey},
                      StoreCase{"NoInf", nullptr, kDefaultKey}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(NewPrinterName, AKeyThatCannotBeWrittenStoresNothing) {
  // The INF is missing, so storing falls back to the protected default key and must fail.
  qarplat_registry_protect(kDefaultKey.c_str());
  SP_DEVINFO_DATA device{};
  HDEVINFO set = AddDevice(u"C:\\Drv\\none.inf", &device);
  EXPECT_FALSE(StoreNewPrinterName(set, &device, u"P1"));
  EXPECT_FALSE(StoreNewPrinterName(set, &device, nullptr));
}

struct ReadCase {
  const char* label;
  DWORD type;
  std::u16string data;  // written as is, without an added NUL
  std::u16string expected;
};

class ReadBack : public InstallFixture, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadBack, IsAlwaysTerminatedAndEmptyUnlessAFittingText) {
  const ReadCase& c = GetParam();
  WriteRegistry(kDefaultKey, u"NEWPrinterName", c.type, c.data.data(),
                static_cast<DWORD>(c.data.size() * sizeof(char16_t)));
  WCHAR name[kTextCapacity];
  // Filling with 'x' exposes any text left without a terminator.
  std::fill(std::begin(name), std::end(name), u'x');
  // Every case succeeds because the key exists; only the resulting text differs.
  EXPECT_TRUE(ReadNewPrinterName(kDefaultKey.c_str(), name, sizeof(name)));
  EXPECT_EQ(std::u16string(name), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBack,
    ::testing::Values(ReadCase{"Terminated", REG_SZ, std::u16string(u"P1\0", 3), u"P1"},
                      ReadCase{"WithoutNul", REG_SZ, u"P1", u"P1"},
                      ReadCase{"Longest", REG_SZ, std::u16string(259, u'a') + u'\0',
                               std::u16string(259, u'a')},
                      ReadCase{"FillsBufferWithoutNul", REG_SZ, std::u16string(260, u'a'), u""},
                      ReadCase{"TooLong", REG_SZ, std::u16string(260, u'a') + u'\0', u""},
                      ReadCase{"OtherType", REG_EXPAND_SZ, std::u16string(u"P1\0", 3), u""},
                      ReadCase{"Binary", REG_BINARY, u"P1", u""},
                      ReadCase{"EmptyData", REG_SZ, u"", u""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(NewPrinterName, AMissingValueReadsEmptyAndAMissingKeyFails) {
  WCHAR name[kTextCapacity];
  std::fill(std::begin(name), std::end(name), u'x');
  EXPECT_FALSE(ReadNewPrinterName(kDefaultKey.c_str(), name, sizeof(name)));
  // 2 bytes is "x" without a NUL; the key now exists but holds no NEWPrinterName.
  WriteRegistry(kDefaultKey, u"Other", REG_SZ, u"x", 2);
  EXPECT_TRUE(ReadNewPrinterName(kDefaultKey.c_str(), name, sizeof(name)));
  // A missing value still counts as success and yields an empty text.
  EXPECT_EQ(name[0], 0);
  EXPECT_FALSE(ReadNewPrinterName(nullptr, name, sizeof(name)));
}

TEST_F(NewPrinterName, DeleteSucceedsOnlyWhenTheValueWasThere) {
  EXPECT_FALSE(DeleteNewPrinterName(kDefaultKey.c_str()));
  WriteRegistry(kDefaultKey, u"NEWPrinterName", REG_SZ, u"P1", 6);
  // 6 bytes is "P1" plus its NUL.
  EXPECT_TRUE(DeleteNewPrinterName(kDefaultKey.c_str()));
  EXPECT_FALSE(ReadRegistryText(kDefaultKey, u"NEWPrinterName"));
  // A second delete fails because the value is gone.
  EXPECT_FALSE(DeleteNewPrinterName(kDefaultKey.c_str()));
  EXPECT_FALSE(DeleteNewPrinterName(nullptr));
}

TEST_F(NewPrinterName, OpenHklmKeyOpensOrCreates) {
  HKEY key = nullptr;
  // Flag 0 only opens, so a missing key fails; flag 1 creates it.
  EXPECT_FALSE(OpenHklmKey(u"Software\\New", KEY_READ, 0, &key));
  ASSERT_TRUE(OpenHklmKey(u"Software\\New", KEY_WRITE, 1, &key));
  RegCloseKey(key);
  // The created key opens again under different case.
  ASSERT_TRUE(OpenHklmKey(u"software\\new", KEY_READ, 0, &key));
  RegCloseKey(key);
  EXPECT_FALSE(OpenHklmKey(nullptr, KEY_READ, 1, &key));
}

}  // namespace
