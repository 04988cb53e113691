/*
 * Gives each test reset installation services and a fresh temporary folder, which the platform
 * layer treats as the root of the Windows drive; TearDown resets again and removes the folder.
 * Windows paths are mapped into that folder by dropping colons and turning backslashes into
 * slashes, and the file writers go through that mapping. Printers are scripted into the spooler,
 * and the registry is written and read through the same Win32-style calls the code under test
 * uses.
 */
#include "coinstaller/install_fixture.h"

#include "platform/setup/wide_text.h"

#include <sys/stat.h>
#include <unistd.h>

std::string Utf8(const std::u16string& text) { return qarplat_to_utf8(text); }
std::u16string Wide(const std::string& text) { return qarplat_from_utf8(text); }

void InstallFixture::SetUp() {
  // Clears registry, spooler and process records left by any earlier test.
  qarplat_install_services_reset();
  // mkdtemp replaces the trailing XXXXXX in place, which is why it gets the string's mutable
  // buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "setvane-XXXXXX").string();
  // If the folder cannot be made, the assertion stops the test before a root is set.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  qarplat_set_file_root(root_.string());
}

void InstallFixture::TearDown() {
  qarplat_install_services_reset();
  // A sleep hook installed by one test must not reach the next.
  qarplat_set_sleep_hook(nullptr);
  std::error_code ignored;
  // The error_code overload keeps TearDown from throwing if removal fails.
  std::filesystem::remove_all(root_, ignored);
}

// Only colons are dropped, so the drive letter becomes the top folder: "C:\\Pkg\\setup.ini" maps
// to <root>/C/Pkg/setup.ini.
std::filesystem::path InstallFixture::HostPath(const std::string& windows_path) const {
  std::string relative;
  for (char c : windows_path) {
    if (c == ':') continue;
    relative.push_back(c == '\\' ? '/' : c);
  }
  return root_ / relative;
}

void InstallFixture::WriteFile(const std::string& windows_path, const std::string& content) const {
  std::filesystem::path host = HostPath(windows_path);
  std::filesystem::create_directories(host.parent_path());
  // Binary mode writes "\r\n" and other bytes exactly as given.
  std::ofstream(host, std::ios::binary) << content;
}

void InstallFixture::WriteUtf16File(const std::string& windows_path,
                                    const std::u16string& content) const {
  // FF FE is the UTF-16LE byte-order mark; each unit then goes low byte first, so u'A' (0x0041)
  // becomes 0x41 0x00.
  std::string bytes = "\xFF\xFE";
  for (char16_t c : content) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  WriteFile(windows_path, bytes);
}

void InstallFixture::MakeExecutable(const std::string& windows_path,
                                    const std::string& script) const {
  WriteFile(windows_path, script);
  // Mode 0755 lets a test run the script as a real process.
  chmod(HostPath(windows_path).c_str(), 0755);
}

HDEVINFO InstallFixture::AddDevice(const std::u16string& inf_path, SP_DEVINFO_DATA* data,
                                   QarPlatDevice device) {
  // The device configuration is taken by value, so the caller's copy is left unchanged.
  device.inf_path = inf_path;
  return qarplat_setup_add_device(device, data);
}

void InstallFixture::ScriptPrinters(const std::vector<std::u16string>& before,
                                    const std::vector<std::u16string>& after) {
  // A snapshot with printers costs the spooler two calls (size, then fill), so the before-list is
  // queued twice only when non-empty. For before {A} and after {A, P1}, the answers are {A}, {A},
  // {A, P1}.
  std::vector<std::vector<std::u16string>> calls{before};
  if (!before.empty()) calls.push_back(before);
  calls.push_back(after);
  qarplat_spooler_script(calls);
}

std::optional<std::u16string> InstallFixture::ReadRegistryText(const std::u16string& key,
                                                               const std::u16string& value,
                                                               DWORD* type, DWORD* size) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return std::nullopt;
  // 1024 UTF-16 units, a 2048-byte buffer for the query.
  std::u16string data(1024, u'\0');
  DWORD bytes = static_cast<DWORD>(data.size() * sizeof(char16_t));
  DWORD kind = 0;
  LSTATUS status = RegQueryValueExW(handle, value.c_str(), nullptr, &kind,
                                    reinterpret_cast<BYTE*>(data.data()), &bytes);
  RegCloseKey(handle);
  if (status != ERROR_SUCCESS) return std::nullopt;
  if (type != nullptr) *type = kind;
  // Type and size are reported before trimming, so size is the stored byte count, including any
  // stored NUL.
  if (size != nullptr) *size = bytes;
  data.resize(bytes / sizeof(char16_t));
  while (!data.empty() && data.back() == 0) data.pop_back();
  return data;
}

void InstallFixture::WriteRegistry(const std::u16string& key, const std::u16string& value,
                                   DWORD type, const void* data, DWORD size) {
  HKEY handle = nullptr;
  // ASSERT in a void helper records the failure and leaves only this helper, not the calling test.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_WRITE, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(handle, value.c_str(), 0, type, static_cast<const BYTE*>(data), size),
            ERROR_SUCCESS);
  RegCloseKey(handle);
}
