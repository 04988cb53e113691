/*
 * Maps the version that GetVersionExW reports to a WindowsKind, and gives kWindowsUnknown when the
 * call fails or the platform or version is not one it names.
 */
#include "coinstaller/windows_kind.h"

#include "platform/winbase.h"

WindowsKind GetWindowsKind() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  if (!GetVersionExW(&info)) return kWindowsUnknown;
  if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS) return kWindows9x;
  if (info.dwPlatformId != VER_PLATFORM_WIN32_NT) return kWindowsUnknown;
  switch (info.dwMajorVersion) {
    // Among version 3 only 3.51 is named; any other minor version gives kWindowsUnknown.
    case 3: return info.dwMinorVersion == 51 ? kWindowsNt351 : kWindowsUnknown;
    case 4: return kWindowsNt4;
    case 5: return kWindowsNt5;
    case 6: return kWindowsNt6;
    default: return kWindowsUnknown;
  }
}
