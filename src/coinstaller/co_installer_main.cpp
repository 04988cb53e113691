/*
 * A printer co-installer: around DIF_INSTALLDEVICE it lists printers before the install and
 * compares after it to find the one added. That printer's name is stored on NT6 Windows and handed
 * to the installer through rundll32 on other kinds. The snapshot travels from the pre-processing
 * call to the post-processing call in the context's PrivateData and is freed there. On NT6 the
 * finish-install wizard step also asks Setup for a later finish-install action.
 */
#include "setvane.h"

#include "coinstaller/coinstaller_text.h"
#include "coinstaller/installer_launcher.h"
#include "coinstaller/new_printer_name.h"
#include "coinstaller/printer_list_snapshot.h"
#include "coinstaller/setup_launch_gate.h"
#include "coinstaller/windows_kind.h"

namespace {

enum class AddedPrinterUse { kStoreName, kLaunchInstaller };

// DIF_INSTALLDEVICE: the snapshot before the step, the added printer after it.
DWORD HandleInstallDevice(HDEVINFO device_info_set, PSP_DEVINFO_DATA device,
                          PCOINSTALLER_CONTEXT_DATA context, AddedPrinterUse use) {
  // Without a context the snapshot has nowhere to travel, so the step passes unhandled.
  if (context == nullptr) return NO_ERROR;
  PrinterListSnapshot snapshots;
  if (!context->PostProcessing) {
    context->PrivateData = nullptr;
    PrinterSnapshot* snapshot = nullptr;
    // With no snapshot, NO_ERROR asks for no post-processing call, so nothing is left to free.
    if (!snapshots.TakePrinterSnapshot(&snapshot)) return NO_ERROR;
    context->PrivateData = snapshot;
    // Setup calls again after the install, with PostProcessing set and PrivateData as left here.
    return ERROR_DI_POSTPROCESSING_REQUIRED;
  }
  auto* snapshot = static_cast<PrinterSnapshot*>(context->PrivateData);
  // The install's own result is passed on unchanged, whatever the co-installer does with the
  // printer.
  DWORD result = context->InstallResult;
  if (result == NO_ERROR) {
    WCHAR name[kTextCapacity] = {};
    if (snapshots.FindAddedPrinter(snapshot, name)) {
      if (use == AddedPrinterUse::kStoreName) {
        StoreNewPrinterName(device_info_set, device, name);
      } else {
        InstallerLauncher launcher;
        launcher.LaunchInstallerViaRundll32(device_info_set, device, name);
      }
    }
  }
  snapshots.FreePrinterSnapshot(snapshot);
  context->PrivateData = nullptr;
  return result;
}

DWORD DispatchDifNt6(DI_FUNCTION install_function, HDEVINFO device_info_set,
                     PSP_DEVINFO_DATA device, PCOINSTALLER_CONTEXT_DATA context) {
  switch (install_function) {
    case DIF_INSTALLDEVICE:
      return HandleInstallDevice(device_info_set, device, context, AddedPrinterUse::kStoreName);
    case DIF_NEWDEVICEWIZARD_FINISHINSTALL: {
      SP_DEVINSTALL_PARAMS_W params{};
      params.cbSize = sizeof(params);
      if (SetupDiGetDeviceInstallParamsW(device_info_set, device, &params)) {
        // This flag makes Setup send DIF_FINISHINSTALL_ACTION later, handled below.
        params.FlagsEx |= DI_FLAGSEX_FINISHINSTALL_ACTION;
        SetupDiSetDeviceInstallParamsW(device_info_set, device, &params);
      }
      return NO_ERROR;
    }
    case DIF_FINISHINSTALL_ACTION: {
      InstallerLauncher launcher;
      launcher.RunFinishInstallAction(device_info_set, device);
      return NO_ERROR;
    }
    default: return NO_ERROR;
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

DWORD WINAPI CoInstallerMain(DI_FUNCTION install_function, HDEVINFO device_info_set,
                             PSP_DEVINFO_DATA device_info_data, PCOINSTALLER_CONTEXT_DATA context) {
  if (GetWindowsKind() == kWindowsNt6) {
    return DispatchDifNt6(install_function, device_info_set, device_info_data, context);
  }
  // Other Windows kinds handle only the install step itself.
  if (install_function != DIF_INSTALLDEVICE) return NO_ERROR;
  return HandleInstallDevice(device_info_set, device_info_data, context,
                             AddedPrinterUse::kLaunchInstaller);
}

void CALLBACK LaunchSetupW(HWND, HINSTANCE, LPWSTR command_line, int) {
  SetupLaunchGate gate;
  gate.RunGatedSetup(command_line);
}
