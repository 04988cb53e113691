/*
 * Finds and starts the package installer for the printer just added, in two flows.
 * RunFinishInstallAction reads the name left in the registry, finds an INI in the INF's original
 * source folder, reads the installer's relative path from it, and runs the installer while waiting
 * for it. LaunchInstallerViaRundll32 instead takes the INI from the selected INF's own folder and
 * base name, and starts rundll32 from the system folder without waiting. Each step returns 0 at
 * its first failure.
 */
#include "coinstaller/installer_launcher.h"

#include "coinstaller/coinstaller_text.h"
#include "coinstaller/driver_inf.h"
#include "coinstaller/installer_command.h"
#include "coinstaller/new_printer_name.h"
#include "coinstaller/path_functions.h"
#include "coinstaller/process_start.h"
#include "platform/strsafe.h"
#include "platform/winbase.h"

namespace {

constexpr const WCHAR* kInstallerSection = TEXT("Installer");
constexpr const WCHAR* kInstallerKey = TEXT("Path");
constexpr const WCHAR* kGateLibrary = TEXT("telquist.dll");
// The parts of a path split as the C runtime splits it, each with its NUL.
constexpr size_t kDriveCapacity = 3;
constexpr size_t kPartCapacity = 256;

// The installer named by the INI, taken from `folder`; 1 or 0.
int FindInstaller(LPCWSTR ini_path, LPCWSTR folder, WCHAR* installer) {
  WCHAR relative[kTextCapacity] = {};
  if (ReadIniText(kInstallerSection, kInstallerKey, ini_path, relative) == 0) return 0;
  // Example: the value "..\Setup\setup.exe" with the folder "D:\Pkg\Driver\" gives
  // "D:\Pkg\Setup\setup.exe".
  return ResolveRelativePath(folder, relative, installer);
}

// Offset of the last "\" in `path`, or -1.
long LastBackslashAt(LPCWSTR path) {
  long last = -1;
  for (long i = 0; path[i] != 0; ++i) {
    if (path[i] == u'\\') last = i;
  }
  return last;
}

}  // namespace

int InstallerLauncher::RunFinishInstallAction(HDEVINFO device_info_set, PSP_DEVINFO_DATA device) {
  WCHAR key_path[kTextCapacity] = {};
  // Without a usable RegDriverRootPath in the INF, the default key is used, the same choice
  // StoreNewPrinterName makes when writing, so both sides meet at one key.
  if (!GetInfRegDriverRootPath(device_info_set, device, key_path, kTextCapacity)) {
    StringCchCopyW(key_path, kTextCapacity, kDefaultDriverKeyPath);
  }
  int started = 0;
  WCHAR printer_name[kTextCapacity] = {};
  if (ReadNewPrinterName(key_path, printer_name, sizeof(printer_name))) {
    started = StartFinishInstaller(device_info_set, device, printer_name);
  }
  // Runs whether or not the name was read or the installer started, so the value never outlives
  // this action.
  DeleteNewPrinterName(key_path);
  return started;
}

int InstallerLauncher::StartFinishInstaller(HDEVINFO device_info_set, PSP_DEVINFO_DATA device,
                                            LPCWSTR printer_name) {
  WCHAR source[kTextCapacity] = {};
  if (!GetInfSourcePath(device_info_set, device, source, kTextCapacity)) return 0;
  WCHAR ini_name[kTextCapacity] = {};
  // `source` ends with a backslash, added by GetInfSourcePath, so the INI's bare file name can be
  // appended directly.
  if (!FindFirstIniFile(source, ini_name)) return 0;
  WCHAR ini_path[kTextCapacity] = {};
  if (FAILED(StringCchCopyW(ini_path, kTextCapacity, source)) ||
      FAILED(StringCchCatW(ini_path, kTextCapacity, ini_name)) || !FileExists(ini_path)) {
    return 0;
  }
  WCHAR installer[kTextCapacity] = {};
  if (!FindInstaller(ini_path, source, installer)) return 0;
  WCHAR command[kCommandCapacity] = {};
  if (!FormatFinishInstallCommand(installer, printer_name, command, kCommandCapacity)) return 0;
  // The installer path is passed as the program, so the quoted command line is not used to find
  // it; the call returns only after the installer exits.
  return RunProcessAndWait(installer, command) ? 1 : 0;
}

int InstallerLauncher::LaunchInstallerViaRundll32(HDEVINFO device_info_set, PSP_DEVINFO_DATA device,
                                                  LPCWSTR printer_name) {
  if (printer_name == nullptr) return 0;
  WCHAR inf_path[kTextCapacity] = {};
  if (!GetSelectedDriverInfPath(device_info_set, device, inf_path, kTextCapacity)) return 0;
  WCHAR inf_folder[kTextCapacity] = {};
  StringCchCopyW(inf_folder, kTextCapacity, inf_path);
  // Cutting at the last backslash turns "C:\Drv\x.inf" into the folder "C:\Drv"; an INF path with
  // no backslash gives no folder.
  const long cut = LastBackslashAt(inf_folder);
  if (cut < 0) return 0;
  inf_folder[cut] = 0;
  WCHAR ini_path[kTextCapacity] = {};
  // This is the INI beside the INF with the same base name, so "C:\Drv\x.inf" gives
  // "C:\Drv\x.INI".
  if (!MakeInfIniPath(inf_folder, inf_path, ini_path) || !FileExists(ini_path)) return 0;
  WCHAR installer[kTextCapacity] = {};
  if (!FindInstaller(ini_path, inf_folder, installer)) return 0;
  WCHAR command[kCommandCapacity] = {};
  if (!FormatRundllCommand(kGateLibrary, installer, printer_name, command, kCommandCapacity))
    return 0;
  // Named with its full path, so that no other rundll32.exe can be picked up on the way.
  WCHAR rundll[kTextCapacity] = {};
  const UINT length = GetSystemDirectoryW(rundll, kTextCapacity);
  // `length` counts characters without the NUL; a value of kTextCapacity or more means the buffer
  // was too small and holds no path.
  if (length == 0 || length >= kTextCapacity || !AppendBackslash(rundll, kTextCapacity) ||
      FAILED(StringCchCatW(rundll, kTextCapacity, TEXT("rundll32.exe")))) {
    return 0;
  }
  // 1 is returned once the command is built; the start's own result does not change it.
  StartProcessNoWait(rundll, command);
  return 1;
}

int InstallerLauncher::GetInfSourcePath(HDEVINFO device_info_set, PSP_DEVINFO_DATA device,
                                        WCHAR* buffer, size_t capacity) {
  if (!GetInfCoInfoValue(device_info_set, device, TEXT("OriginalInfSourcePath"), buffer, capacity))
    return 0;
  // A source path that fills the buffer, leaving no room for the backslash, is rejected and
  // cleared.
  if (AppendBackslash(buffer, capacity)) return 1;
  buffer[0] = 0;
  return 0;
}

int InstallerLauncher::MakeInfIniPath(LPCWSTR inf_folder, LPCWSTR inf_path, WCHAR* result) {
  if (result == nullptr || inf_folder == nullptr || inf_path == nullptr) return 0;
  // Drive, folder, base name and extension as the C runtime splits a path: the last "\" or "/"
  // ends the folder, the last "." after it starts the extension.
  size_t name_start = 0;
  size_t length = 0;
  for (; inf_path[length] != 0; ++length) {
    if (inf_path[length] == u'\\' || inf_path[length] == u'/') name_start = length + 1;
  }
  size_t extension_start = length;
  for (size_t i = name_start; i < length; ++i) {
    // Only dots after name_start count, so a dot in a folder name never starts the extension, and
    // with no dot the extension is empty. For example, "C:\Drv\x.v2.inf" gives the base "x.v2" and
    // the extension ".inf".
    if (inf_path[i] == u'.') extension_start = i;
  }
  const size_t drive_length = length >= 2 && inf_path[1] == u':' ? 2 : 0;
  const size_t folder_length = name_start > drive_length ? name_start - drive_length : 0;
  const size_t base_length = extension_start - name_start;
  if (drive_length + 1 > kDriveCapacity || folder_length + 1 > kPartCapacity ||
      base_length + 1 > kPartCapacity || length - extension_start + 1 > kPartCapacity) {
    return 0;
  }
  WCHAR base[kPartCapacity] = {};
  for (size_t i = 0; i < base_length; ++i) base[i] = inf_path[name_start + i];
  // Joined in a buffer that holds every part, then checked against the result's capacity.
  WCHAR joined[kTextCapacity + kPartCapacity + 8] = {};
  if (FAILED(StringCchCopyW(joined, kTextCapacity, inf_folder))) return 0;
  if (!EndsWithBackslash(joined)) StringCchCatW(joined, kTextCapacity + 1, TEXT("\\"));
  if (FAILED(StringCchCatW(joined, sizeof(joined) / sizeof(WCHAR), base)) ||
      FAILED(StringCchCatW(joined, sizeof(joined) / sizeof(WCHAR), TEXT(".INI")))) {
    return 0;
  }
  // `joined` can exceed kTextCapacity, so the full length is checked before the copy into
  // `result`.
  if (static_cast<size_t>(lstrlenW(joined)) + 1 > kTextCapacity) return 0;
  return SUCCEEDED(StringCchCopyW(result, kTextCapacity, joined));
}

int InstallerLauncher::GetParentFolder(LPCWSTR path, WCHAR* result) {
  if (path == nullptr || result == nullptr) return 0;
  const long cut = LastBackslashAt(path);
  if (cut < 0 || static_cast<size_t>(cut) + 1 > kTextCapacity) return 0;
  for (long i = 0; i < cut; ++i) result[i] = path[i];
  result[cut] = 0;
  return 1;
}

int InstallerLauncher::GetInfFileName(HDEVINFO device_info_set, PSP_DEVINFO_DATA device,
                                      WCHAR* result) {
  return GetSelectedDriverInfPath(device_info_set, device, result, kTextCapacity);
}
