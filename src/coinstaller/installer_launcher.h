// Finds the package installer through the driver's INF and the package's INI files and starts it
// with the added printer's name.
#pragma once

#include "platform/setupapi.h"

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;

  // Windows 6: runs the installer with the name handed over in the registry and waits for it;
  // the registry value is deleted afterwards on every path. 1 when the installer was started.
  int RunFinishInstallAction(HDEVINFO device_info_set, PSP_DEVINFO_DATA device);
  // Other versions: starts the rundll32 launch command without waiting. 0 when a step before
  // the start failed, else 1.
  int LaunchInstallerViaRundll32(HDEVINFO device_info_set, PSP_DEVINFO_DATA device,
                                 LPCWSTR printer_name);

  // The INF's "OriginalInfSourcePath" with a trailing backslash; 1 or 0.
  int GetInfSourcePath(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, WCHAR* buffer,
                       size_t capacity);
  // <inf folder>\<inf base name>.INI into `result` (kTextCapacity); 1 or 0.
  int MakeInfIniPath(LPCWSTR inf_folder, LPCWSTR inf_path, WCHAR* result);
  // The path cut at its last backslash; 1 or 0.
  int GetParentFolder(LPCWSTR path, WCHAR* result);
  // The selected driver's INF path; 1 or 0.
  int GetInfFileName(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, WCHAR* result);

 private:
  // Steps of the finish-install action between reading the name and the delete.
  int StartFinishInstaller(HDEVINFO device_info_set, PSP_DEVINFO_DATA device, LPCWSTR printer_name);
};
