#include "platform/winbase.h"

#include "platform/setup/install_services.h"
#include "platform/setup/reset_hooks.h"
#include "platform/setup/wide_text.h"

#include <atomic>
#include <cstring>

namespace {

struct Version {
  std::atomic<DWORD> platform_id{VER_PLATFORM_WIN32_NT};
  std::atomic<DWORD> major{6};
  std::atomic<DWORD> minor{2};
  std::atomic<bool> fails{false};
};

Version& version() {
  static Version instance;
  return instance;
}

constexpr DWORD kOsVersionInfoExSize = 284;
const std::u16string kSystemDirectory = u"C:\\Windows\\system32";

}  // namespace

int lstrlenW(LPCWSTR text) {
  if (text == nullptr) return 0;
  int n = 0;
  while (text[n] != 0) ++n;
  return n;
}

int lstrcmpiW(LPCWSTR first, LPCWSTR second) {
  if (first == nullptr || second == nullptr)
    return first == second ? 0 : (first == nullptr ? -1 : 1);
  return qarplat_icompare(first, second);
}

BOOL GetVersionExW(LPOSVERSIONINFOW info) {
  if (info == nullptr || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                          info->dwOSVersionInfoSize != kOsVersionInfoExSize)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  Version& v = version();
  if (v.fails) {
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
  }
  info->dwPlatformId = v.platform_id;
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = 9200;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  const auto length = static_cast<UINT>(kSystemDirectory.size());
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, kSystemDirectory.c_str(), (length + 1) * sizeof(WCHAR));
  return length;
}

void qarplat_set_version(DWORD platform_id, DWORD major, DWORD minor) {
  Version& v = version();
  v.platform_id = platform_id;
  v.major = major;
  v.minor = minor;
}

void qarplat_version_fails(bool fails) { version().fails = fails; }

void qarplat_version_reset() {
  qarplat_set_version(VER_PLATFORM_WIN32_NT, 6, 2);
  qarplat_version_fails(false);
}
