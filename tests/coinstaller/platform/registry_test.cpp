#include "coinstaller/install_fixture.h"

namespace {

using Registry = InstallFixture;

HKEY Open(const char16_t* path, REGSAM access, LSTATUS* status = nullptr) {
  HKEY key = nullptr;
  LSTATUS result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access, &key);
  if (status != nullptr) *status = result;
  return result == ERROR_SUCCESS ? key : nullptr;
}

TEST_F(Registry, KeyPathsIgnoreCaseAndCreateReportsDisposition) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Maker\\Driver", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\MAKER\\driver", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
  key = Open(u"Software\\Maker\\DRIVER", KEY_READ);
  EXPECT_NE(key, nullptr);
  RegCloseKey(key);
  LSTATUS status = 0;
  EXPECT_EQ(Open(u"Software\\Maker\\Other", KEY_READ, &status), nullptr);
  EXPECT_EQ(status, static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));
}

TEST_F(Registry, NamesIgnoreCaseBeyondLatin1) {
  const DWORD one = 1;
  WriteRegistry(u"SOFTWARE\\\u041f\u0440\u0438\u043d\u0442\u0435\u0440", u"\u0418\u043c\u044f",
                REG_DWORD, &one, sizeof(one));
  HKEY key = Open(u"software\\\u041f\u0420\u0418\u041d\u0422\u0415\u0420", KEY_READ);
  ASSERT_NE(key, nullptr);
  DWORD value = 0;
  DWORD size = sizeof(value);
  EXPECT_EQ(RegQueryValueExW(key, u"\u0438\u041c\u042f", nullptr, nullptr,
                             reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  RegCloseKey(key);
}

TEST_F(Registry, ValuesAreStoredVerbatimWithTheirType) {
  const BYTE odd[] = {'P', 0, '1'};  // an odd length and no terminator
  WriteRegistry(u"Software\\K", u"Name", REG_SZ, odd, sizeof(odd));
  HKEY key = Open(u"SOFTWARE\\k", KEY_READ);
  ASSERT_NE(key, nullptr);
  BYTE data[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
  DWORD size = sizeof(data);
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExW(key, u"NAME", nullptr, &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 3u);
  // clang-format off
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 4), std::string("P\0" "1\xAA", 4));
  // clang-format on

  // Too small: the size needed, the buffer untouched.
  BYTE small[2] = {7, 7};
  size = sizeof(small);
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, &type, small, &size),
            static_cast<LSTATUS>(ERROR_MORE_DATA));
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(small[0], 7);
  // No buffer: just the size.
  size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"Name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, data, &size),
            static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(key);
}

TEST_F(Registry, EachHandleHasOnlyItsAccessRights) {
  const char16_t text[] = u"x";
  WriteRegistry(u"Software\\K", u"V", REG_SZ, text, sizeof(text));
  HKEY reader = Open(u"Software\\K", KEY_READ);
  HKEY writer = Open(u"Software\\K", KEY_SET_VALUE);
  ASSERT_NE(reader, nullptr);
  ASSERT_NE(writer, nullptr);
  DWORD size = sizeof(text);
  BYTE data[sizeof(text)];
  const auto denied = static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
  EXPECT_EQ(
      RegSetValueExW(reader, u"V", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text)),
      denied);
  EXPECT_EQ(RegDeleteValueW(reader, u"V"), denied);
  EXPECT_EQ(RegQueryValueExW(writer, u"V", nullptr, nullptr, data, &size), denied);
  EXPECT_EQ(RegQueryValueExW(reader, u"V", nullptr, nullptr, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(writer, u"v"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(writer, u"v"), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
  RegCloseKey(reader);
  RegCloseKey(writer);
  EXPECT_EQ(qarplat_events(), std::vector<std::string>{"delete v"});
}

TEST_F(Registry, ProtectedKeysRefuseWritersAndAreNotCreated) {
  qarplat_registry_protect(u"Software\\Locked");
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\LOCKED\\Below", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr),
            static_cast<LSTATUS>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(key, nullptr);
  LSTATUS status = 0;
  EXPECT_EQ(Open(u"Software\\Locked", KEY_READ, &status), nullptr);
  EXPECT_EQ(status, static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
